// velmo-cli cost, report breakdown and impact, end to end on a real data
// file: the output formats, the caption of the fourth cost from the
// settings, the refusals and a stored loop.
#include <gtest/gtest.h>

#include <filesystem>

#include "common/settings.h"
#include "datastore/udaoment.h"
#include "tests/support/clirun.h"
#include "tests/support/pdfcheck.h"
#include "tests/support/structdata.h"
#include "tests/support/testutil.h"

namespace {

class CliCost : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.File("data.mdb");
        CreateSchema(path, 0);
        ASSERT_EQ(dao.OpenDatabase(path), 0);
        // Every item's costs are 1, 2, 3, 4 (sum 10): B's price holds 90
        // beyond them, U's 10.5, P's price is 9.875 below them.
        InsertItems(dao, "B:2:100 U:1:20.5 P:0:0.125 Z:2:7");
        InsertLines(dao, "B>U*2 B>P*4 U>P*3 Z>U*1");
    }
    void TearDown() override { SetSettingsPath(""); }
    CliResult Run(std::vector<std::string> args) {
        args.push_back("--settings");
        args.push_back(dir.File("Velmo.ini"));
        return RunCli(args, dir.Path());
    }

    TempDir dir;
    std::string path;
    clsDao dao;
};

TEST_F(CliCost, KindsSharesAndChildren) {
    // One level: 100 + 2 x 20.5 + 4 x 0.125; each cost k: (k + 1) x (1 + 2 + 4).
    auto r = Run({"cost", path, "B"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "主材費\t7\t4.95%\n"
              "加工費\t14\t9.89%\n"
              "外注費\t21\t14.84%\n"
              "(その他費用)\t28\t19.79%\n"
              "差額\t71.5\t50.53%\n"
              "# 費用計: 141.5\n");
    // All levels, the fourth under the user's caption: U adds 2 x (20.5 +
    // 3 x 0.125), P 4 x 0.125.
    SetSettingsPath(dir.File("Velmo.ini"));
    AppSettings().WriteString("MASITEM", "ETCHI", "梱包費");
    r = Run({"cost", path, "B", "--all-levels", "--by-child"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "主材費\t13\t9.14%\n"
              "加工費\t26\t18.28%\n"
              "外注費\t39\t27.42%\n"
              "梱包費\t52\t36.56%\n"
              "差額\t12.25\t8.61%\n"
              "U\t2\t8\t16\t24\t32\t-38.25\t41.75\n"
              "P\t4\t4\t8\t12\t16\t-39.5\t0.5\n"
              "# 費用計: 142.25\n");
    // The status bar's figure, to the cent.
    r = Run({"bom", path, "B", "--all-levels"});
    EXPECT_NE(r.out.find("費用計: 142.25\n"), std::string::npos) << r.out;
    // A code nothing knows: nothing to split.
    r = Run({"cost", path, "NONE", "--by-child"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "主材費\t0\t-\n加工費\t0\t-\n外注費\t0\t-\n梱包費\t0\t-\n差額\t0\t-\n# 費用計: 0\n");
}

TEST_F(CliCost, BreakdownReport) {
    auto r = Run({"report", "breakdown", path, "--root", "B", "--all-levels", "--text"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "# report: repBreakdown\n# title: 原価内訳表\n# total: 142.25\n# heading: (その他費用)\n"
              "# subtitle: 品番: B　name of B　(全階層)\n"
              "# subtitle: 主材費 13 (9.14%)　加工費 26 (18.28%)　外注費 39 (27.42%)　(その他費用) 52 (36.56%)　"
              "差額 12.25 (8.61%)\n"
              "# subtitle: 差額 = 単価 - 4つの費目の合計 (単価と費目が合わないデータの分)。表示の端数も差額に含め、"
              "5つの合計は費用計に一致します。\n"
              "U\tname of U\t2\t8\t16\t24\t32\t-38.25\t41.75\t29.35%\n"
              "P\tname of P\t4\t4\t8\t12\t16\t-39.5\t0.5\t0.35%\n"
              "B\t(自品目)\t1\t1\t2\t3\t4\t90\t100\t70.3%\n");
    std::string pdf = dir.File("breakdown.pdf");
    r = Run({"report", "breakdown", path, "--root", "B", "-o", pdf});
    ASSERT_EQ(r.code, 0) << r.err;
    PdfDoc doc = ReadPdf(pdf);
    ASSERT_TRUE(doc.ok);
    ASSERT_EQ(doc.pages.size(), 1u);
    for (const char* text : {"原価内訳表", "141.5", "-39.5", "内訳"}) EXPECT_TRUE(doc.pages[0].Has(text)) << text;
    r = Run({"report", "breakdown", path, "--text"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("usage: velmo-cli report breakdown", 0), 0u) << r.err;
}

TEST_F(CliCost, ImpactOfANewPriceOrNewCosts) {
    // P: 3 in U, 2 x 3 + 4 in B, 3 in Z (through U).
    auto r = Run({"impact", path, "P", "--price", "1.125"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "B\tname of B\t142.25\t152.25\t10\n"
              "U\tname of U\t20.88\t23.88\t3\n"
              "Z\tname of Z\t27.88\t30.88\t3\n"
              "# 影響: 3件\n");
    // 主材費 2 instead of 1, and ETCHI 4 as it is: the price becomes their
    // sum, 11 (10.875 more).
    r = Run({"impact", path, "P", "--cost", "主材費=2", "--cost", "etchi=4"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "B\tname of B\t142.25\t251\t108.75\n"
              "U\tname of U\t20.88\t53.5\t32.63\n"
              "Z\tname of Z\t27.88\t60.5\t32.63\n"
              "# 影響: 3件\n");
    // Nothing above, nothing written.
    r = Run({"impact", path, "B", "--price", "0"});
    EXPECT_EQ(r.out, "# 影響: 0件\n");
    r = Run({"cost", path, "B", "--all-levels"});
    EXPECT_NE(r.out.find("# 費用計: 142.25\n"), std::string::npos) << r.out;
}

TEST_F(CliCost, Refusals) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    const std::string usage =
        "usage: velmo-cli impact FILE CODE (--price P | --cost KIND=AMOUNT [--cost KIND=AMOUNT ...])\n";
    const Case cases[] = {
        {{"impact", path, "P"}, usage},
        {{"impact", path, "P", "--price", "1", "--cost", "主材費=1"}, usage},
        {{"impact", path, "P", "--price", "1,5"}, "velmo-cli: --price の単価が数値ではありません (1,5)。\n"},
        {{"impact", path, "P", "--cost", "材料費=1"},
         "velmo-cli: --cost の費目が違います (材料費)。主材費, 加工費, 外注費, (その他費用) "
         "のいずれかを指定してください。\n"},
        {{"impact", path, "P", "--cost", "加工費"}, "velmo-cli: --cost の金額が数値ではありません (加工費)。\n"},
        {{"cost", path}, "usage: velmo-cli cost FILE CODE [--all-levels] [--by-child]\n"},
    };
    for (const Case& c : cases) {
        CliResult r = Run(c.args);
        EXPECT_EQ(r.code, 1) << c.args.back();
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

TEST_F(CliCost, AStoredLoopIsNamed) {
    InsertItems(dao, "L1:1:1 L2:1:1");
    InsertLines(dao, "L1>L2*1 L2>L1*1 L2>P*2");
    for (std::vector<std::string> args : {std::vector<std::string>{"impact", path, "P", "--price", "2"},
                                          std::vector<std::string>{"cost", path, "L1", "--all-levels"}}) {
        CliResult r = Run(args);
        EXPECT_EQ(r.code, 1) << args[0];
        EXPECT_NE(r.err.find("velmo-cli: 構成がループしています: "), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "") << args[0];
    }
}

}  // namespace
