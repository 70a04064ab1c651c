// velmo-cli plan and report order, run as a user's script runs them: the
// month's list, saving rows with their marks, the refusals, the CSV output
// and the printout.
#include <gtest/gtest.h>

#include "common/formats/sjis.h"
#include "common/formats/xlsxreader.h"
#include "common/settings.h"
#include "tests/support/clirun.h"
#include "tests/support/dbfixture.h"
#include "tests/support/zipfile.h"

// Fixture for the plan tests: a fresh data file with four items of kinds 3, 2, 2 and 1, and a
// single plan row for 202405 on S-1. Each run uses a settings file of its own inside the temporary
// folder.
class CliPlan : public ::testing::Test {
protected:
    void SetUp() override {
        data = dir.File("data.mdb");
        CreateSchema(data, 0);
        clsDao dao;
        ASSERT_EQ(dao.OpenDatabase(data), 0);
        // The name "Set, "one"" holds a comma and quotes, and 'B''2' is SQL for the code B'2. The
        // lists, CSV and workbook use them to test quoting and apostrophe search.
        for (const char* v :
             {"'S-1', 3, 'Set, \"one\"'", "'B-1', 2, 'Body one'", "'B''2', 2, 'Body two'", "'U-1', 1, 'Unit'"})
            ASSERT_EQ(dao.Execute(std::string("INSERT INTO MasItem (CD, KBN, NAME) VALUES (") + v + ")"), 0);
        // Only S-1 gets a plan row. B-1 and B'2 still appear in the month's list, with 0, 0, 0.
        ASSERT_EQ(
            dao.Execute("INSERT INTO OrderPlan (OYM, CD, [ORDER], ZAIKO, SEISAN) VALUES ('202405', 'S-1', 9, 2, 7)"),
            0);
        dao.Close();
    }
    // Every run gets --settings with the test's own ini, so marks written by plan land where the
    // tests read them.
    CliResult Run(std::vector<std::string> args) {
        args.push_back("--settings");
        args.push_back(ini);
        return RunCli(args, dir.Path());
    }
    CliResult Plan(std::vector<std::string> more) {
        std::vector<std::string> args = {"plan", data, "--month", "202405"};
        args.insert(args.end(), more.begin(), more.end());
        return Run(args);
    }
    TempDir dir;
    std::string data;
    // Initialised from dir, so it relies on dir being declared above it and constructed first.
    std::string ini = dir.File("Velmo.ini");
};

TEST_F(CliPlan, ListsTheMonthsPlan) {
    struct Case {
        std::vector<std::string> options;
        std::string out;
    };
    // B'2 sorts before B-1 because an apostrophe comes before a hyphen. U-1, of kind 1, never
    // appears, and --kbn 1 is refused.
    const Case cases[] = {
        {{}, "B'2\tBody two\t0\t0\t0\nB-1\tBody one\t0\t0\t0\nS-1\tSet, \"one\"\t9\t2\t7\n# 該当件数: 3\n"},
        {{"--kbn", "3"}, "S-1\tSet, \"one\"\t9\t2\t7\n# 該当件数: 1\n"},
        {{"--kbn", "2", "--find", "B'"}, "B'2\tBody two\t0\t0\t0\n# 該当件数: 1\n"},
        {{"--find", "Z"}, "# 該当件数: 0\n"},
    };
    for (const auto& c : cases) {
        auto r = Plan(c.options);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, "");
    }
    // Another month has no plan yet.
    auto r = Run({"plan", data, "--month", "202406", "--kbn", "3"});
    // A month with no plan rows still lists its items, with zero quantities.
    EXPECT_EQ(r.out, "S-1\tSet, \"one\"\t0\t0\t0\n# 該当件数: 1\n");
}

TEST_F(CliPlan, SetSavesRowsAndMarksTheMonth) {
    // The shipment date mark for the month is set first, so the test can show that a plan save
    // clears its value and keeps the key.
    IniFile(ini).WriteString("SupEnt", "202405", "20240501");
    auto r = Plan({"--set", "B-1=3,8", "--set", "B'2=10,0", "--kbn", "2"});
    ASSERT_EQ(r.code, 0) << r.err;
    // The production column is shipments minus stock: B-1=3,8 gives 3 − 8 = −5, and B'2=10,0 gives
    // 10.
    EXPECT_EQ(r.out, "B'2\tBody two\t10\t0\t10\nB-1\tBody one\t3\t8\t-5\n# 該当件数: 2\n");
    IniFile settings(ini);
    EXPECT_TRUE(settings.KeyExists("SupEnt", "202405"));
    EXPECT_EQ(settings.ReadString("SupEnt", "202405", "-"), "");
    // The plan-entry mark for the month gets an eight-character value.
    EXPECT_EQ(settings.ReadString("OdrEnt", "202405", "").size(), 8u);
    // The window's search sees the same data.
    r = Plan({});
    EXPECT_EQ(r.out, "B'2\tBody two\t10\t0\t10\nB-1\tBody one\t3\t8\t-5\nS-1\tSet, \"one\"\t9\t2\t7\n# 該当件数: 3\n");
}

TEST_F(CliPlan, ACodeSetTwiceIsSavedInOrderNotTakenForAnotherUsersChange) {
    struct Case {
        std::vector<std::string> sets;
        const char* row;  // B-1's row afterwards
    };
    // Codes match without regard to case, and the last --set for a code wins. In the third case,
    // b-1=8,0 comes last and gives 8 − 0 = 8.
    const Case cases[] = {
        {{"B-1=3,8", "B-1=4,1"}, "B-1\tBody one\t4\t1\t3\n"},
        {{"B-1=3,8", "b-1=5,0"}, "B-1\tBody one\t5\t0\t5\n"},
        {{"b-1=6,0", "B-1=7,2", "b-1=8,0"}, "B-1\tBody one\t8\t0\t8\n"},
    };
    for (const auto& c : cases) {
        // --find "B-" keeps B'2 out, so the only row shown is B-1's.
        std::vector<std::string> args{"--kbn", "2", "--find", "B-"};
        for (const auto& set : c.sets) {
            args.push_back("--set");
            args.push_back(set);
        }
        SCOPED_TRACE(c.sets.back());
        auto r = Plan(args);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(r.out, std::string(c.row) + "# 該当件数: 1\n");
    }
}

TEST_F(CliPlan, RefusalsWriteNothing) {
    IniFile(ini).WriteString("SupEnt", "202405", "20240501");
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Each bad row comes after a good B-1=1,1. The checks after the loop show that the good row
    // was not saved either.
    const Case cases[] = {
        {{"plan", data, "--month", "202405", "--set", "B-1=1,1", "--set", "S-1=40000,0"}, "品番[S-1]の出荷数"},
        {{"plan", data, "--month", "202405", "--set", "B-1=1,1", "--set", "U-1=1,0"}, "品番[U-1]"},
        {{"plan", data, "--month", "202405", "--set", "B-1=1,1", "--set", "NOPE=1,0"}, "品番[NOPE]"},
        {{"plan", data, "--month", "202405", "--set", "B-1=1x,1"}, "--set"},
        {{"plan", data, "--month", "202405", "--set", "B-1"}, "--set"},
        {{"plan", data, "--month", "2024-5"}, "--month"},
        {{"plan", data, "--month", "202413"}, "--month"},
        {{"plan", data}, "usage"},
        {{"plan", data, "--month", "202405", "--kbn", "1"}, "--kbn"},
        {{"plan", dir.File("missing.mdb"), "--month", "202405"}, "missing.mdb"},
        // A malformed --set is refused before the data is opened.
        {{"plan", dir.File("missing.mdb"), "--month", "202405", "--set", "=5"},
         "--set は CODE=出荷数,在庫数 の形で、数は整数で指定してください: =5"},
        {{"supply", dir.File("missing.mdb"), "--month", "202405", "--set", "=5"},
         "--set は CODE=STOCK の形で指定してください。(=5)"},
        {{"report", "order", data, "--month", "202405"}, "-o"},
    };
    for (const auto& c : cases) {
        auto r = Run(c.args);
        EXPECT_EQ(r.code, 1) << c.args.back();
        EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    // After all the refusals, B-1 still shows zeros, the shipment mark keeps its date, and there
    // is no plan-entry mark.
    auto r = Plan({"--kbn", "2"});
    EXPECT_EQ(r.out, "B'2\tBody two\t0\t0\t0\nB-1\tBody one\t0\t0\t0\n# 該当件数: 2\n");
    EXPECT_EQ(IniFile(ini).ReadString("SupEnt", "202405", ""), "20240501");
    EXPECT_FALSE(IniFile(ini).KeyExists("OdrEnt", "202405"));
}

TEST_F(CliPlan, CsvAndPrintoutOfTheList) {
    std::string out = dir.File("plan.csv");
    auto r = Plan({"--kbn", "3", "--csv", out});
    ASSERT_EQ(r.code, 0) << r.err;
    // The CSV is Shift-JIS with CRLF line ends and a header row. Text fields are quoted and
    // numbers are bare.
    EXPECT_EQ(ReadText(out), ToSjis("品番,通称名,出荷数,在庫数,生産数\r\n\"S-1\", \"Set,  \"one\"\" ,9,2,7\r\n"));

    // A name ending in .xlsx: a workbook of the same columns, numbers as
    // number cells.
    r = Plan({"--kbn", "3", "--csv", dir.File("plan.xlsx")});
    ASSERT_EQ(r.code, 0) << r.err;
    XlsxReader book;
    ASSERT_TRUE(book.Open(dir.File("plan.xlsx")));
    EXPECT_EQ(book.SheetName(), "生産計画");
    XlsxRow row;
    std::vector<std::string> rows;
    while (book.Next(row)) {
        std::string s;
        for (const auto& c : row.cells) s += c + "|";
        rows.push_back(s);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"品番|通称名|出荷数|在庫数|生産数|", "S-1|Set, \"one\"|9|2|7|"}));
    // The raw sheet XML must hold C2 as a plain numeric value, not as a string cell.
    EXPECT_NE(ZipPart(dir.File("plan.xlsx"), "xl/worksheets/sheet1.xml").find("<c r=\"C2\"><v>9</v></c>"),
              std::string::npos);

    // The text report starts with report, title and month lines, then lists every planned item of
    // the month, with no count line.
    r = Run({"report", "order", data, "--month", "202405", "--text"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "# report: repOrder\n# title: 生産計画\n# month: 2024年05月\n"
              "B'2\tBody two\t0\t0\t0\nB-1\tBody one\t0\t0\t0\nS-1\tSet, \"one\"\t9\t2\t7\n");

    std::string pdf = dir.File("order.pdf");
    // With --find S, only S-1 is selected. The check is just that the file begins with a PDF
    // header.
    r = Run({"report", "order", data, "--month", "202405", "--find", "S", "-o", pdf});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadText(pdf).rfind("%PDF", 0), 0u);
}
