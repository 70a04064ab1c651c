// velmo-cli lead-time, yield, settings, supply --dates, report schedule and
// the lead times and yields in export and import, run as a script runs them
// on a real data file.
#include <gtest/gtest.h>

#include "common/fileutil.h"
#include "common/formats/sjis.h"
#include "tests/support/clirun.h"
#include "tests/support/dbfixture.h"

namespace {

class CliPlanningInputs : public ::testing::Test {
protected:
    void SetUp() override {
        data = dir.File("data.mdb");
        CreateSchema(data, 0);
        clsDao dao;
        ASSERT_EQ(dao.OpenDatabase(data), 0);
        for (const char* sql : {
                 "INSERT INTO MasItem (CD, KBN, NAME, TEHAIKBN, TEHAICD) VALUES ('S', 3, 'Set', 0, '')",
                 "INSERT INTO MasItem (CD, KBN, NAME, TEHAIKBN, TEHAICD) VALUES ('U', 1, 'Unit', 0, '')",
                 "INSERT INTO MasItem (CD, KBN, NAME, TEHAIKBN, TEHAICD) VALUES ('P', 0, 'Part', 1, 'S001')",
                 "INSERT INTO MasItem (CD, KBN, NAME, TEHAIKBN, TEHAICD) VALUES ('Q', 0, 'Other', 1, 'S001')",
                 "INSERT INTO iStruct (CD1, CD2, INZU, KFLG, CFLG) VALUES ('S', 'U', 2, 1, 0)",
                 "INSERT INTO iStruct (CD1, CD2, INZU, KFLG, CFLG) VALUES ('U', 'P', 3, 1, 0)",
                 "INSERT INTO iStruct (CD1, CD2, INZU, KFLG, CFLG) VALUES ('S', 'Q', 1, 1, 0)",
                 "INSERT INTO OrderPlan (OYM, CD, [ORDER], ZAIKO, SEISAN) VALUES ('209901', 'S', 10, 0, 10)",
             })
            ASSERT_EQ(dao.Execute(sql), 0) << sql;
        dao.Close();
    }
    // Each run reads its settings from a file inside the test's directory and runs there.
    CliResult Run(std::vector<std::string> args) {
        args.push_back("--settings");
        args.push_back(dir.File("Velmo.ini"));
        return RunCli(args, dir.Path());
    }
    // Every line of out that begins with prefix.
    static std::string Lines(const std::string& out, const std::string& prefix) {
        // Gathers, in order, the lines starting with prefix, each given a newline.
        std::string got;
        size_t at = 0;
        while (at < out.size()) {
            // When no newline is left, end is npos and substr takes the rest of out.
            size_t end = out.find('\n', at);
            std::string line = out.substr(at, end - at);
            // rfind at position 0 matches only at the start, a starts-with test.
            if (line.rfind(prefix, 0) == 0) got += line + "\n";
            at = end == std::string::npos ? out.size() : end + 1;
        }
        return got;
    }
    TempDir dir;
    std::string data;
};

// The fixture's structure gives S → U (2 each), U → P (3 each) and S → Q (1 each), and the plan
// asks 10 S in 209901, so the needs before any yield are U 20, P 60 and Q 10.
TEST_F(CliPlanningInputs, SetValuesGiveNeedsThatAllowForLossAndOrderByDates) {
    struct Step {
        std::vector<std::string> args;
        std::string out;
    };
    // The second step sets the lead time through the lower-case code "p", and the third reads it
    // back as P with 10, so a code is matched whatever its case.
    const Step steps[] = {
        {{"lead-time", data, "U", "5"}, "U\t5\n"},
        {{"lead-time", data, "p", "10"}, "p\t10\n"},
        {{"lead-time", data, "P"}, "P\t10\n"},
        {{"yield", data, "U", "P", "95"}, "U\tP\t95\n"},
        {{"settings", data, "--start-day", "15"}, "start-day\t15\n"},
        {{"settings", data}, "start-day\t15\n"},
    };
    for (const auto& s : steps) {
        CliResult r = Run(s.args);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, s.out) << s.args[0];
    }
    // Only U → P has a yield, 95: P's 60 becomes 60 / 0.95 = 63.16, raised to 64. U and Q keep 20
    // and 10. The explosion must succeed here, because supply and the schedule below read the
    // month it stored.
    ASSERT_EQ(Run({"explode", data, "--month", "209901"}).out, "Q\t10\t0\t10\nP\t64\t0\t64\nU\t20\t0\t20\n");
    CliResult r = Run({"supply", data, "--month", "209901", "--dates"});
    ASSERT_EQ(r.code, 0) << r.err;
    // U due on the 15th, ordered 5 days before; P due when U starts, ordered
    // 10 days before that.
    EXPECT_EQ(Lines(r.out, "仕入先"),
              "仕入先\t\tﾊﾟｰﾂ\tP\tPart\t64\t0\t64\t0\t0\t\t0\t0\t2098-12-31\n"
              "仕入先\t\tﾊﾟｰﾂ\tQ\tOther\t10\t0\t10\t0\t0\t\t0\t0\t2099-01-15\n");
    // U's line does not begin with the prefix Lines filters on, so it is found by its fields
    // instead.
    EXPECT_NE(r.out.find("\tU\tUnit\t20\t0\t20\t0\t0\t\t0\t0\t2099-01-10\n"), std::string::npos) << r.out;
    // Without --dates the lines keep their 13 fields.
    EXPECT_NE(Run({"supply", data, "--month", "209901"}).out.find("\tQ\tOther\t10\t0\t10\t0\t0\t\t0\t0\n"),
              std::string::npos);
    // The CSV output: the 14th column only with --dates.
    std::string csv = dir.File("s.csv");
    for (bool dates : {false, true}) {
        std::vector<std::string> args = {"supply", data, "--month", "209901", "--csv", csv};
        if (dates) args.push_back("--dates");
        ASSERT_EQ(Run(args).code, 0);
        // The CSV is read through FromSjis, so the file is Shift JIS. Its date is written with
        // slashes, unlike the dashes of the text output.
        std::string text = FromSjis(ReadText(csv));
        EXPECT_EQ(text.find("\"2099/01/15\"") != std::string::npos, dates) << text;
    }
    // 発注予定表: per supplier by date; every date in 2099 is still ahead.
    r = Run({"report", "schedule", data, "--month", "209901", "--text"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Lines(r.out, "仕入先"),
              "仕入先\t\tP\tPart\t64\t0\t\t2098/12/31\t\n"
              "仕入先\t\tQ\tOther\t10\t0\t\t2099/01/15\t\n");
    // The same schedule as PDF: only the file's existence is checked.
    EXPECT_EQ(Run({"report", "schedule", data, "--month", "209901", "-o", dir.File("s.pdf")}).code, 0);
    EXPECT_TRUE(FileExists(dir.File("s.pdf")));
    // A change of a lead time leaves the month out of date.
    Run({"lead-time", data, "Q", "1"});
    r = Run({"supply", data, "--month", "209901", "--dates"});
    // Exit code 1 without a new explode shows that supply refuses a month whose stored explosion
    // is older than the change.
    EXPECT_EQ(r.code, 1);
}

// No yield or lead time is set here, so 1 S gives P 1 × 2 × 3 = 6 and Q 1, both dated the first of
// 2020/01, a date already past, and so marked.
TEST_F(CliPlanningInputs, OverdueRowsAreMarkedInTheSchedule) {
    clsDao dao;
    ASSERT_EQ(dao.OpenDatabase(data), 0);
    ASSERT_EQ(dao.Execute("INSERT INTO OrderPlan (OYM, CD, [ORDER], ZAIKO, SEISAN) VALUES ('202001', 'S', 1, 0, 1)"),
              0);
    dao.Close();
    // The schedule reads the month's explosion, so the month is exploded first.
    ASSERT_EQ(Run({"explode", data, "--month", "202001"}).code, 0);
    CliResult r = Run({"report", "schedule", data, "--month", "202001", "--text"});
    EXPECT_EQ(Lines(r.out, "仕入先"),
              "仕入先\t\tP\tPart\t6\t0\t\t2020/01/01\t期限切れ\n"
              "仕入先\t\tQ\tOther\t1\t0\t\t2020/01/01\t期限切れ\n");
}

TEST_F(CliPlanningInputs, RefusalsNameTheValueAndWriteNothing) {
    struct Case {
        std::vector<std::string> args;
        std::string err;
    };
    // Each value case sits just past its bound: 366, 0 and 29. The codes case names an item that
    // does not exist, and the yield case names the line the wrong way round.
    const Case cases[] = {
        {{"lead-time", data, "P", "366"}, "velmo-cli: 手配日数には 0 から 365 までの整数を入力してください。 (366)\n"},
        {{"lead-time", data, "P", "x"}, "velmo-cli: 手配日数には 0 から 365 までの整数を入力してください。 (x)\n"},
        {{"lead-time", data, "NONE", "3"}, "velmo-cli: 品番[NONE]は登録されていません。\n"},
        {{"yield", data, "U", "P", "0"}, "velmo-cli: 歩留まりには 1 から 100 までの整数を入力してください。 (0)\n"},
        {{"yield", data, "P", "U", "50"}, "velmo-cli: 構成 (親 P → 子 U) は登録されていません。\n"},
        {{"settings", data, "--start-day", "29"},
         "velmo-cli: 生産開始日には 1 から 28 までの整数を入力してください。 (29)\n"},
        {{"lead-time", data, "P"}, ""},
    };
    for (const auto& c : cases) {
        CliResult r = Run(c.args);
        // Every case with a message must exit 1, and the last, a plain query, exit 0 with nothing
        // on stderr.
        EXPECT_EQ(r.code, c.err.empty() ? 0 : 1) << c.args[0];
        EXPECT_EQ(r.err, c.err);
    }
    // P still reads 0 after both refused attempts (366 and "x"), so a refusal stored nothing.
    EXPECT_EQ(Run({"lead-time", data, "P"}).out, "P\t0\n");
}

TEST_F(CliPlanningInputs, LeadTimesAndYieldsGoOutAndComeBackInTheirOwnLayouts) {
    Run({"lead-time", data, "P", "7"});
    Run({"lead-time", data, "U", "2"});
    Run({"yield", data, "U", "P", "80"});
    for (const char* ext : {".csv", ".xlsx"}) {
        SCOPED_TRACE(ext);
        std::string lead = dir.File(std::string("lead") + ext), yield = dir.File(std::string("yield") + ext);
        CliResult r = Run({"export", data, "--lead-times", lead, "--yields", yield, "--header"});
        ASSERT_EQ(r.code, 0) << r.err;
        // Only the CSV files are compared as text. Lead times and yields at their defaults (Q's 0,
        // the 100 of the other lines) do not appear, only the values set above.
        if (std::string(ext) == ".csv") {
            EXPECT_EQ(ReadText(lead), "CD,LEADDAYS\r\nP,7\r\nU,2\r\n");
            EXPECT_EQ(ReadText(yield), "CD1,CD2,YIELD\r\nU,P,80\r\n");
        }
        // Into a copy without them: the same values back.
        std::string other = dir.File(std::string("other") + ext + ".mdb");
        ASSERT_EQ(Run({"copy", data, other}).code, 0);
        // The copy's values are first put back to 0 and 100, so reading 7 and 80 afterwards can
        // only come from the import.
        Run({"lead-time", other, "P", "0"});
        Run({"yield", other, "U", "P", "100"});
        r = Run({"import", other, "--lead-times", lead, "--yields", yield, "--header"});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(Run({"lead-time", other, "P"}).out, "P\t7\n");
        EXPECT_EQ(Run({"yield", other, "U", "P"}).out, "U\tP\t80\n");
    }
    // A bad line refuses the whole file, naming the line.
    struct Case {
        const char* option;
        std::string text;
        std::string mustSay;
    };
    // Each file's first line is valid (Q,3 or S,Q,50); only a later line or the field count is
    // wrong.
    const Case cases[] = {
        {"--lead-times", "Q,3\r\nP,400\r\n", "2行目 2項目目 \"400\"]\n手配日数には 0 から 365"},
        {"--lead-times", "Q,3\r\nZZ,1\r\n", "2行目]\n品番[ZZ]は登録されていません。"},
        {"--lead-times", "Q,3,4\r\n", "1行に2個の値が必要ですが、3個あります。"},
        {"--yields", "S,Q,50\r\nS,U,0\r\n", "2行目 3項目目 \"0\"]\n歩留まりには 1 から 100"},
        {"--yields", "S,Q,50\r\nQ,S,50\r\n", "構成 (親 Q → 子 S) は登録されていません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Every case writes over the same file.
        std::string in = dir.File("bad.csv");
        WriteText(in, c.text);
        CliResult r = Run({"import", data, c.option, in});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.mustSay), std::string::npos) << r.err;
        // Q still 0 and S → Q still 100 show that even the valid first line was not written when a
        // later one was refused.
        EXPECT_EQ(Run({"lead-time", data, "Q"}).out, "Q\t0\n");
        EXPECT_EQ(Run({"yield", data, "S", "Q"}).out, "S\tQ\t100\n");
    }
}

// A long file (more records than the history compares one by one): the
// first bad record refuses all of it; into data with no value of its kind
// it is recorded as one row with its count, over stored values field by
// field.
TEST_F(CliPlanningInputs, ALongImportIsAllOrNothingAndItsHistoryFitsWhatItChanged) {
    // Items X10001 to X12500 are added, each a child of S with quantity 1, giving the long import
    // 2500 valid targets.
    const int kLines = 2500;
    {
        clsDao dao;
        ASSERT_EQ(dao.OpenDatabase(data), 0);
        // All 5000 inserts are committed together.
        dao.GetDatabase()->BeginTrans();
        for (int i = 1; i <= kLines; ++i) {
            std::string code = "X" + std::to_string(10000 + i);
            ASSERT_EQ(dao.Execute("INSERT INTO MasItem (CD, KBN, NAME) VALUES ('" + code + "', 0, 'x')"), 0);
            ASSERT_EQ(
                dao.Execute("INSERT INTO iStruct (CD1, CD2, INZU, KFLG, CFLG) VALUES ('S', '" + code + "', 1, 1, 0)"),
                0);
        }
        dao.GetDatabase()->CommitTrans();
        dao.Close();
    }
    // Writes one record per added item, prefixed by parent S for yields, then appends last as
    // record 2501, or nothing when last is empty.
    auto file = [&](const char* option, int value, const std::string& last) {
        std::string text;
        for (int i = 1; i <= kLines; ++i)
            text += std::string(option == std::string("--yields") ? "S," : "") + "X" + std::to_string(10000 + i) + "," +
                    std::to_string(value) + "\r\n";
        std::string path = dir.File("long.csv");
        WriteText(path, text + last);
        return path;
    };
    // Counts every position at which part appears in the history printout.
    auto historyLines = [&](const std::string& part) {
        std::string out = Run({"history", data}).out;
        int n = 0;
        for (size_t at = out.find(part); at != std::string::npos; at = out.find(part, at + 1)) ++n;
        return n;
    };
    struct Case {
        const char* option;
        const char* bad;  // the last record, refused
        std::string mustSay;
        const char* value;  // of the last good record once written
        const char* fill;   // the history row of the first import
        const char* field;  // the history row of each record of the second
    };
    // Each bad record is the 2501st: a yield on a line S → ZZ that does not exist, or a lead time
    // of 366. The last valid record is X12500.
    const Case cases[] = {
        {"--yields", "S,ZZ,50\r\n", "2501行目]\n構成 (親 S → 子 ZZ) は登録されていません。", "S\tX12500\t90\n",
         "歩留まり インポート 2500件", "\tYIELD\t90\t80"},
        {"--lead-times", "X12500,366\r\n", "2501行目 2項目目 \"366\"]\n手配日数には 0 から 365", "X12500\t90\n",
         "手配日数 インポート 2500件", "\tLEADDAYS\t90\t80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        const bool yields = c.option == std::string("--yields");
        auto shown = [&] {
            return Run(yields ? std::vector<std::string>{"yield", data, "S", "X12500"}
                              : std::vector<std::string>{"lead-time", data, "X12500"})
                .out;
        };
        CliResult r = Run({"import", data, c.option, file(c.option, 90, c.bad)});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find(c.mustSay), std::string::npos) << r.err;
        // X12500, the record just before the bad one, still has the default 100 or 0, so none of
        // the 2500 valid records was written.
        EXPECT_EQ(shown(), yields ? "S\tX12500\t100\n" : "X12500\t0\n");
        r = Run({"import", data, c.option, file(c.option, 90, "")});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(shown(), c.value);
        EXPECT_EQ(historyLines(c.fill), 1);
        r = Run({"import", data, c.option, file(c.option, 80, "")});
        ASSERT_EQ(r.code, 0) << r.err;
        // The second import changes each of the 2500 stored 90s to 80, so the history holds one
        // field row per record.
        EXPECT_EQ(historyLines(c.field), kLines);
    }
}

}  // namespace

// A yield belongs to its line: a line removed (line --remove, replace) and
// added again with the same codes starts at 100.
TEST_F(CliPlanningInputs, ALineAddedAgainDoesNotTakeTheYieldOfTheRemovedOne) {
    struct Step {
        std::vector<std::string> args;
        std::string out;
    };
    // replace Q P turns S → Q into S → P. Neither the line that goes nor the one that comes in
    // keeps Q's 80.
    const Step steps[] = {
        {{"yield", data, "U", "P", "95"}, "U\tP\t95\n"},
        {{"line", data, "U", "P", "--remove"}, ""},
        {{"yield", data, "U", "P"}, "U\tP\t100\n"},
        {{"line", data, "U", "P", "--quantity", "3"}, ""},
        {{"yield", data, "U", "P"}, "U\tP\t100\n"},
        {{"yield", data, "S", "Q", "80"}, "S\tQ\t80\n"},
        {{"replace", data, "Q", "P"}, ""},
        {{"yield", data, "S", "Q"}, "S\tQ\t100\n"},
        {{"yield", data, "S", "P"}, "S\tP\t100\n"},
    };
    for (const auto& s : steps) {
        CliResult r = Run(s.args);
        EXPECT_EQ(r.code, 0) << s.args[0] << ": " << r.err;
        // Only the yield steps print; the line and replace steps are checked just for their exit
        // code.
        if (s.args[0] == "yield") {
            EXPECT_EQ(r.out, s.out) << s.args[0] << " " << s.args[2] << " " << s.args[3];
        }
    }
    EXPECT_EQ(Run({"export", data, "--yields", dir.File("y.csv")}).code, 0);
    // An export leaves out yields of 100, and without --header it writes no header, so an empty
    // file shows that no line kept a stored yield.
    EXPECT_EQ(ReadText(dir.File("y.csv")), "");
}

// item and line take the lead time and the yield as the dialogs do, and say
// what they wrote.
TEST_F(CliPlanningInputs, ItemAndLineSetTheLeadTimeAndTheYield) {
    struct Step {
        std::vector<std::string> args;
        int code;
        std::string out;  // stdout, or a part of stderr when refused
    };
    // LEADDAYS is also accepted in lower case and under its Japanese name with a full-width digit
    // ("３" stores 3). An edit of another field (NAME) or of the quantity keeps the lead time and
    // the yield.
    const Step steps[] = {
        {{"item", data, "P", "LEADDAYS=12"}, 0, "# 保存: 1件\n"},
        {{"lead-time", data, "P"}, 0, "P\t12\n"},
        {{"item", data, "P", "手配日数=３"}, 0, "# 保存: 1件\n"},
        {{"lead-time", data, "P"}, 0, "P\t3\n"},
        {{"item", data, "P", "leaddays=366"}, 1, "velmo-cli: 手配日数には 0 から 365 までの整数を入力してください。\n"},
        {{"item", data, "P", "NAME=Part 2"}, 0, "# 保存: 1件\n"},
        {{"lead-time", data, "P"}, 0, "P\t3\n"},
        {{"item", data, "N", "--new", "KBN=0", "LEADDAYS=4"}, 0, "# 保存: 1件\n"},
        {{"lead-time", data, "N"}, 0, "N\t4\n"},
        {{"line", data, "U", "P", "--yield", "90"}, 0, "# 保存: 1件\n"},
        {{"yield", data, "U", "P"}, 0, "U\tP\t90\n"},
        {{"line", data, "U", "P", "--quantity", "4"}, 0, "# 保存: 1件\n"},
        {{"yield", data, "U", "P"}, 0, "U\tP\t90\n"},
        {{"line", data, "U", "P", "--yield", "0"},
         1,
         "velmo-cli: 歩留まりには 1 から 100 までの整数を入力してください。\n"},
        {{"line", data, "U", "N", "--yield", "50"}, 0, "# 保存: 1件\n"},
        {{"yield", data, "U", "N"}, 0, "U\tN\t50\n"},
        {{"line", data, "U", "N", "--remove"}, 0, "# 削除: 1件\n"},
    };
    for (const auto& s : steps) {
        CliResult r = Run(s.args);
        EXPECT_EQ(r.code, s.code) << s.args[0] << " " << s.args[3] << ": " << r.err;
        // Successful steps are compared on stdout, refused ones on stderr.
        EXPECT_EQ(s.code == 0 ? r.out : r.err, s.out) << s.args[0] << " " << s.args[3];
    }
    // The item's fields, then LEADDAYS.
    CliResult shown = Run({"item", data, "P"});
    // Searching back from the second-to-last character skips the final newline, so the substring
    // is the printout's last line.
    EXPECT_EQ(shown.out.substr(shown.out.rfind("\n", shown.out.size() - 2) + 1), "LEADDAYS\t3\n");
    EXPECT_NE(shown.out.find("NAME\tPart 2\n"), std::string::npos);
}
