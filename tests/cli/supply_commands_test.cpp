// velmo-cli explode and supply, end to end on a real data file and settings file.
#include <gtest/gtest.h>

#include "common/fileutil.h"
#include "common/formats/sjis.h"
#include "common/formats/xlsxreader.h"
#include "common/settings.h"
#include "datastore/udaoment.h"
#include "datastore/udaors.h"
#include "tests/support/clirun.h"
#include "tests/support/structdata.h"
#include "tests/support/testutil.h"

namespace {

// Fixture for the end-to-end tests, rebuilt for each test in a fresh temporary folder: a data file
// from CreateSchema, five items, five structure lines, the order plan for 202405 and one Supply
// row for X, left there before any explode.
class CliSupply : public ::testing::Test {
protected:
    void SetUp() override {
        path = dir.File("data.mdb");
        CreateSchema(path, 0);
        // Every later step writes through dao, so a file that does not open stops the test here.
        ASSERT_EQ(dao.OpenDatabase(path), 0);
        InsertItems(dao, "S:3 B:2 U:1 X:0 Q'1:0");
        InsertLines(dao, "S>B*1 S>U*2 B>X*3 U>X*1 U>Q'1*2");
        // Only S's SEISAN of 10 shows up in the expected explode: B 10×1 = 10, U 10×2 = 20, X 10×3
        // + 20×1 = 50, Q'1 20×2 = 40; X's stock of 60 matches this seeded Supply row.
        ExecAll(dao, {"INSERT INTO OrderPlan (OYM, CD, [ORDER], ZAIKO, SEISAN) VALUES ('202405', 'S', 12, 2, 10)",
                      "INSERT INTO OrderPlan (OYM, CD, [ORDER], ZAIKO, SEISAN) VALUES ('202405', 'B', 4, 0, 4)",
                      "INSERT INTO Supply (OYM, CD, NEED, ZAIKO, SUPPLY) VALUES ('202405', 'X', 1, 60, -59)"});
    }
    // Each velmo-cli run reads and writes Velmo.ini in the test folder, so what one run stores
    // there (such as the SupEnt mark) is seen by the next run.
    CliResult Run(std::vector<std::string> args) {
        args.push_back("--settings");
        args.push_back(ini());
        return RunCli(args, dir.Path());
    }
    std::string ini() { return dir.File("Velmo.ini"); }
    // The Supply table sorted by CD, each row as "CD|NEED|SUPPLY" plus a trailing space, so a
    // whole table compares as one string.
    std::string Supply() {
        std::string out;
        clsDaoRs rs(dao.GetDatabase());
        rs.OpenRecordset("SELECT * FROM Supply ORDER BY CD", 0);
        for (; !rs.IsEOF(); rs.MoveRecord(0))
            out += rs.Text("CD") + "|" + rs.Text("NEED") + "|" + rs.Text("SUPPLY") + " ";
        rs.Close();
        return out;
    }

    TempDir dir;
    std::string path;
    clsDao dao;
};

TEST_F(CliSupply, ExplodePrintsTheRowsWrittenAndMarksTheMonth) {
    auto r = Run({"explode", path, "--month", "202405"});
    ASSERT_EQ(r.code, 0) << r.err;
    // X's supply is its need minus its stock: 50 − 60 = −10.
    EXPECT_EQ(r.out, "X\t50\t60\t-10\nB\t10\t0\t10\nQ'1\t40\t0\t40\nU\t20\t0\t20\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Supply(), "B|10|10 Q'1|40|40 U|20|20 X|50|-10 ");
    // Only the length of the value explode stores for the month is checked, not its content.
    EXPECT_EQ(IniFile(ini()).ReadString("SupEnt", "202405", "").size(), 8u);
}

TEST_F(CliSupply, ExplodeRefusals) {
    // X>S closes two loops, B→X→S→B and X→S→U→X, and explode must report both.
    ExecAll(dao, {"INSERT INTO iStruct (CD1, CD2, INZU, KFLG, CFLG) VALUES ('X', 'S', 1, 1, 0)"});
    // The month's mark is blanked first, so that a refused explode that wrote it would fail the
    // check at the end.
    IniFile(ini()).WriteString("SupEnt", "202405", "");
    struct Case {
        std::vector<std::string> args;
        const char* err;
    };
    const Case cases[] = {
        {{"explode", path, "--month", "202405"},
         "velmo-cli: 構成がループしています: B → X → S → B\n構成がループしています: X → S → U → X\n"},
        {{"explode", path, "--month", "202413"},
         "velmo-cli: --month は年月を YYYYMM の形で指定してください。(202413)\n"},
        {{"explode", path, "--month", "2024-5"},
         "velmo-cli: --month は年月を YYYYMM の形で指定してください。(2024-5)\n"},
        {{"explode", path}, "usage: velmo-cli explode FILE --month YYYYMM\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        auto r = Run(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
    EXPECT_EQ(Supply(), "X|1|-59 ");
    // The default "x" is returned only if the key is missing, so "" here means the entry is still
    // present and still blank.
    EXPECT_EQ(IniFile(ini()).ReadString("SupEnt", "202405", "x"), "");

    auto r = Run({"explode", dir.File("missing.mdb"), "--month", "202405"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("missing.mdb"), std::string::npos);
}

// Every item gets TEHAIKBN 0 and warehouse W; X then gets supplier S1, a pack of 10 and a unit
// price of 120, which is why X alone is listed under 仕入先.
TEST_F(CliSupply, SupplyListsAndSavesStock) {
    ExecAll(dao, {"UPDATE MasItem SET TEHAIKBN = 0, SOUKO = 'W'",
                  "UPDATE MasItem SET TEHAIKBN = 1, TEHAICD = 'S1', TEHAINI = '箱', TEHAINISU = 10, TANKA = 120 "
                  "WHERE CD = 'X'",
                  "INSERT INTO MasTori (KBN, CD, NAME) VALUES (1, 'S1', '東海ネジ')"});
    // Not exploded yet: refused.
    auto r = Run({"supply", path, "--month", "202405"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "velmo-cli: 未更新です。展開処理を行ってください。\n");
    ASSERT_EQ(Run({"explode", path, "--month", "202405"}).code, 0);

    const std::string q = "自達\tW\tﾊﾟｰﾂ\tQ'1\tname of Q'1\t40\t0\t40\t0\t0\t\t0\t0\n",
                      u = "自達\tW\tﾕﾆｯﾄ\tU\tname of U\t20\t0\t20\t0\t0\t\t0\t0\n";
    r = Run({"supply", path, "--month", "202405"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              q + u + "仕入先\tS1:東海ネジ\tﾊﾟｰﾂ\tX\tname of X\t50\t60\t-10\t10\t0\t箱\t120\t0\n# 該当件数: 3\n");
    r = Run({"supply", path, "--month", "202405", "--kbn", "1"});
    EXPECT_EQ(r.out, u + "# 該当件数: 1\n");
    // A lowercase pattern still finds Q'1, so --find ignores case, and the quote in it reaches the
    // search intact.
    r = Run({"supply", path, "--month", "202405", "--kbn", "0", "--find", "q'"});
    EXPECT_EQ(r.out, q + "# 該当件数: 1\n");

    // A stock of 20 for X gives supply 50 − 20 = 30, an order of 30 / 10 = 3 packs and an amount
    // of 30 × 120 = 3,600, and SUPPLY in the Supply table becomes 30.
    r = Run({"supply", path, "--month", "202405", "--find", "X", "--set", "X=20"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "仕入先\tS1:東海ネジ\tﾊﾟｰﾂ\tX\tname of X\t50\t20\t30\t10\t3\t箱\t120\t3,600\n# 該当件数: 1\n");
    EXPECT_EQ(Supply(), "B|10|10 Q'1|40|40 U|20|20 X|50|30 ");

    // The window's CSV output of the list.
    r = Run({"supply", path, "--month", "202405", "--find", "X", "--csv", dir.File("sup.csv")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(
        FromSjis(ReadText(dir.File("sup.csv"))),
        "手配先区分,手配先,品区分,品番,通称名,必要数,在庫数,調達数,荷姿入り数,発注数,手配荷姿,調達単価,調達金額\r\n"
        "\"仕入先\",\"S1:東海ネジ\",\"ﾊﾟｰﾂ\",\"X\", \"name  of  X\" ,50,20,30,10,3,\"箱\",120,3600\r\n");

    // Print: the twelve texts, the mark before the code.
    r = Run({"report", "supply", path, "--month", "202405", "--kbn", "0", "--text"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "# report: repSup\n# title: 発注支援\n# month: 2024年05月\n"
              "自達\tW\t＊ Q'1\tname of Q'1\t40\t0\t40\t0\t0\t\t0\t0\n"
              "仕入先\tS1:東海ネジ\t＊ X\tname of X\t50\t20\t30\t120\t3,600\t箱\t10\t3\n");

    // A code that is not listed, and a month whose plan changed since.
    r = Run({"supply", path, "--month", "202405", "--find", "X", "--set", "U=1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "velmo-cli: 品番 U は一覧にありません。\n");
    EXPECT_EQ(Supply(), "B|10|10 Q'1|40|40 U|20|20 X|50|30 ");
    // Changing the month's plan makes supply refuse again until explode is run once more.
    ASSERT_EQ(Run({"plan", path, "--month", "202405", "--set", "S=13,2"}).code, 0);
    r = Run({"supply", path, "--month", "202405"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "velmo-cli: 未更新です。展開処理を行ってください。\n");
}

}  // namespace

// The list as a workbook: one sheet, or one per supplier named by the
// partner's code and name, numbers as number cells.
TEST_F(CliSupply, SupplyListAsAWorkbookOneSheetPerPartner) {
    // A price of 120.5 shows that number cells keep their fraction: 30 × 120.5 = 3615.
    ExecAll(dao, {"UPDATE MasItem SET TEHAIKBN = 0, SOUKO = 'W'",
                  "UPDATE MasItem SET TEHAIKBN = 1, TEHAICD = 'S1', TEHAINI = '箱', TEHAINISU = 10, TANKA = 120.5 "
                  "WHERE CD = 'X'",
                  "INSERT INTO MasTori (KBN, CD, NAME) VALUES (1, 'S1', '東海ネジ')"});
    ASSERT_EQ(Run({"explode", path, "--month", "202405"}).code, 0);
    // Rows of one sheet as "|"-joined cells; a file that does not open yields a single "error: "
    // row, so the failed expectation shows the reason.
    auto sheet = [](const std::string& file, const std::string& name) {
        XlsxReader r;
        if (!r.Open(file, name)) return std::vector<std::string>{"error: " + r.Error()};
        std::vector<std::string> out;
        XlsxRow row;
        while (r.Next(row)) {
            std::string s;
            for (size_t i = 0; i < row.cells.size(); ++i) s += (i ? "|" : "") + row.cells[i];
            out.push_back(s);
        }
        return out;
    };
    const std::string head =
        "手配先区分|手配先|品区分|品番|通称名|必要数|在庫数|調達数|荷姿入り数|発注数|手配荷姿|調達単価|調達金額";
    const std::string one = dir.File("sup.xlsx"), per = dir.File("per.xlsx");
    auto r = Run({"supply", path, "--month", "202405", "--csv", one});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(sheet(one, ""),
              (std::vector<std::string>{head, "自達|W|ﾊﾟｰﾂ|Q'1|name of Q'1|40|0|40|0|0||0|0",
                                        "自達|W|ﾕﾆｯﾄ|U|name of U|20|0|20|0|0||0|0",
                                        "仕入先|S1:東海ネジ|ﾊﾟｰﾂ|X|name of X|50|60|-10|10|0|箱|120.5|0"}));
    // The single sheet is named 発注支援: a header and three rows.
    EXPECT_EQ(sheet(one, "発注支援").size(), 4u);
    // The result is not checked; this run only stores X's stock of 20 for the per-partner workbook
    // below.
    r = Run({"supply", path, "--month", "202405", "--find", "X", "--set", "X=20"});
    r = Run({"supply", path, "--month", "202405", "--csv", per, "--sheet-per-partner"});
    ASSERT_EQ(r.code, 0) << r.err;
    XlsxReader book;
    ASSERT_TRUE(book.Open(per));
    // Each sheet is named by the partner's code and name, with a space between them.
    EXPECT_EQ(book.SheetNames(), (std::vector<std::string>{"自達 W", "S1 東海ネジ"}));
    EXPECT_EQ(sheet(per, "S1 東海ネジ"),
              (std::vector<std::string>{head, "仕入先|S1:東海ネジ|ﾊﾟｰﾂ|X|name of X|50|20|30|10|3|箱|120.5|3615"}));
    EXPECT_EQ(sheet(per, "自達 W").size(), 3u);

    // --sheet-per-partner is refused for a .csv output, and no file is left behind.
    r = Run({"supply", path, "--month", "202405", "--csv", dir.File("per.csv"), "--sheet-per-partner"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "velmo-cli: --sheet-per-partner は .xlsx の出力 (--csv OUT.xlsx) にだけ指定できます。\n");
    EXPECT_FALSE(FileExists(dir.File("per.csv")));

    // A file that cannot be written names its kind, the file and why.
    for (const char* file : {"missing/sup.xlsx", "missing/sup.csv"}) {
        r = Run({"supply", path, "--month", "202405", "--csv", dir.File(file)});
        EXPECT_EQ(r.code, 1);
        const std::string kind = std::string(file).find(".xlsx") != std::string::npos ? "Excel" : "CSV";
        // rfind from position 0 checks a prefix: the kind, a newline, the file, a newline, then
        // "(".
        EXPECT_EQ(r.err.rfind("velmo-cli: " + kind + "ﾌｧｲﾙを書き込めませんでした。\n" + dir.File(file) + "\n(", 0), 0u)
            << r.err;
        // The reason in the error message ends with ")" and a newline.
        EXPECT_EQ(r.err.substr(r.err.size() - 2), ")\n");
    }
}
