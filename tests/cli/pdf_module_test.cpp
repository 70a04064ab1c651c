// velmo-cli draws PDF through a module it loads only for -o (velmo-pdf.so):
// found beside the program or in an installed tree's module folder; without
// it -o fails with a message naming the module and every other output still
// works.
#include <filesystem>

#include <gtest/gtest.h>

#include "common/fileutil.h"
#include "common/installpaths.h"
#include "tests/support/clirun.h"
#include "tests/support/dbfixture.h"

#ifdef VELMO_HAVE_RENDER

namespace {

namespace fs = std::filesystem;

// Where a copy of the program finds (or misses) the module.
enum class Module { None, BesideDamaged, Beside, Installed };

class CliPdfModule : public DataFileTest {
protected:
    void SetUp() override {
        DataFileTest::SetUp();
        Exec("INSERT INTO MasTori (KBN, CD, NAME) VALUES (1, 'S02', '山田商店')");
        dao.Close();
    }
    // A copy of velmo-cli in its own folder with the module placed as asked.
    std::string CopyProgram(const std::string& folder, Module module) {
        std::string bin = dir.File(folder + "/bin");
        fs::create_directories(bin);
        fs::copy_file(VELMO_CLI_PATH, bin + "/velmo-cli");
        std::string built = DirName(VELMO_CLI_PATH) + "/velmo-pdf.so";
        switch (module) {
            case Module::None: break;
            case Module::BesideDamaged: WriteText(bin + "/velmo-pdf.so", "not a library"); break;
            case Module::Beside: fs::copy_file(built, bin + "/velmo-pdf.so"); break;
            case Module::Installed:
                fs::create_directories(InstalledModuleDir(bin));
                fs::copy_file(built, InstalledModuleDir(bin) + "/velmo-pdf.so");
                break;
        }
        return bin + "/velmo-cli";
    }
    CliResult Run(const std::string& program, std::vector<std::string> args) {
        args.insert(args.begin(), {"report", "partners", path});
        args.push_back("--settings");
        args.push_back(dir.File("Velmo.ini"));
        return RunCliProgram(program, args, dir.Path());
    }
};

}  // namespace

TEST_F(CliPdfModule, PdfNeedsTheModuleAndNothingElseDoes) {
    struct Case {
        const char* folder;
        Module module;
        const char* error;  // "" when the PDF is written
    } cases[] = {
        {"none", Module::None, "velmo-cli: PDF を出力できません (velmo-pdf.so が見つかりません: "},
        {"damaged", Module::BesideDamaged, "velmo-cli: PDF を出力できません ("},
        {"beside", Module::Beside, ""},
        {"installed", Module::Installed, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.folder);
        std::string program = CopyProgram(c.folder, c.module);
        std::string pdf = dir.File(std::string(c.folder) + ".pdf");
        auto r = Run(program, {"-o", pdf});
        if (*c.error == 0) {
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(ReadText(pdf).substr(0, 5), "%PDF-");
        } else {
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << r.err;
            // The message names the module file velmo-cli looked for or
            // could not load.
            std::string beside = DirName(program) + "/velmo-pdf.so";
            EXPECT_NE(r.err.find(beside), std::string::npos) << r.err;
            if (c.module == Module::None) {
                EXPECT_NE(r.err.find(InstalledModuleDir(DirName(program)) + "/velmo-pdf.so"), std::string::npos)
                    << r.err;
            }
            EXPECT_FALSE(fs::exists(pdf));
            EXPECT_TRUE(r.out.empty());
        }
        // The text form never needs the module.
        r = Run(program, {"--text"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "# report: repTori\n# title: 取引先リスト\nS02\t仕入先\t山田商店\t\t\t\t\n");
    }
}

#endif
