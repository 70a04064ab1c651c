// velmo-cli loads PostgreSQL's client library (libpq.so.5) only when a server
// address is opened: a library that cannot be loaded, or lacks a function the
// server engine calls, makes opening an address fail with the engine's
// message naming the library and the loader's reason, without a password,
// while every command on a data file works as before.
#include <dlfcn.h>
#include <sqlite3.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "common/fileutil.h"
#include "tests/support/clirun.h"
#include "tests/support/testutil.h"

#if VELMO_HAVE_SERVER

namespace {

namespace fs = std::filesystem;

// A real shared library of this system that is not libpq: the SQLite library
// this test program runs with.
std::string SomeOtherLibrary() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&sqlite3_libversion), &info) || !info.dli_fname) return "";
    return info.dli_fname;
}

}  // namespace

TEST(CliServerLibrary, AnUnloadableLibpqFailsOnlyTheServerAddress) {
    TempDir dir;
    std::string data = dir.File("data.mdb");
    std::string settings = dir.File("Velmo.ini");
    auto run = [&](const std::string& libFolder, std::vector<std::string> args) {
        args.push_back("--settings");
        args.push_back(settings);
        std::vector<std::string> wrapper;
        if (!libFolder.empty()) wrapper = {"env", "LD_LIBRARY_PATH=" + libFolder};
        return RunCliProgram(VELMO_CLI_PATH, args, dir.Path(), wrapper);
    };
    ASSERT_EQ(
        run("", {"import", data, "--structure", Example("structure.csv"), "--items", Example("items.csv"), "--header"})
            .code,
        0);
    const CliResult infoAsIs = run("", {"info", data});
    const CliResult bomAsIs = run("", {"bom", data, "ED-1200-BK", "--all-levels"});
    ASSERT_EQ(infoAsIs.code, 0) << infoAsIs.err;

    std::string other = SomeOtherLibrary();
    ASSERT_FALSE(other.empty());
    struct Case {
        const char* name;
        std::string library;  // copied to FOLDER/libpq.so.5; "" writes text
        const char* reason;   // in the loader's words
    } cases[] = {
        {"damaged", "", "libpq.so.5: invalid ELF header"},
        {"without libpq's functions", other, "libpq.so.5: undefined symbol: PQ"},
    };
    // No server listens in the folder; the library decides first.
    const std::string uri = "postgresql://ann:PASSWORD@/velmo?host=" + dir.Path();
    const std::string shown = "postgresql://ann@/velmo?host=" + dir.Path();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string folder = dir.File(std::string("lib-") + (c.library.empty() ? "damaged" : "other"));
        fs::create_directories(folder);
        std::string text;
        for (int i = 0; i < 20; ++i) text += "not a library\n";
        if (c.library.empty())
            WriteText(folder + "/libpq.so.5", text);
        else
            fs::copy_file(c.library, folder + "/libpq.so.5");
        for (const auto& command : std::vector<std::vector<std::string>>{
                 {"info", uri},
                 {"bom", uri, "A"},
                 {"copy", data, uri},
                 {"info", "postgresql:///velmo?host=" + dir.Path() + "&pass%77ord=PASSWORD"},
             }) {
            SCOPED_TRACE(command[0] + " " + command[1]);
            CliResult r = run(folder, command);
            EXPECT_EQ(r.code, 1) << r.err;
            EXPECT_TRUE(r.out.empty()) << r.out;
            EXPECT_EQ(r.err.rfind("velmo-cli: サーバーのデータベース '", 0), 0u) << r.err;
            EXPECT_NE(r.err.find("' に接続できません。(libpq.so.5 を読み込めません: " + folder + "/"),
                      std::string::npos)
                << r.err;
            EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
            EXPECT_EQ(r.err.find("PASSWORD"), std::string::npos) << r.err;
            if (command[1] == uri) {
                EXPECT_NE(r.err.find(shown), std::string::npos) << r.err;
            }
        }
        // The data file is read and written as without the library.
        for (const auto& [command, asIs] : {std::pair{std::vector<std::string>{"info", data}, &infoAsIs},
                                            {{"bom", data, "ED-1200-BK", "--all-levels"}, &bomAsIs}}) {
            CliResult r = run(folder, command);
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(r.out, asIs->out);
            EXPECT_EQ(r.err, asIs->err);
        }
        EXPECT_EQ(run(folder, {"copy", data, folder + ".mdb"}).code, 0);
    }
}

#endif
