// velmo-cli history, item and line end to end on real data files and on a
// server database: what each writer records, undo, two desks.
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <map>

#include "common/formats/sjis.h"
#include "common/settings.h"
#include "datastore/engine.h"
#include "datastore/udaoment.h"
#include "datastore/udaors.h"
#include "tests/support/clirun.h"
#include "tests/support/dbfixture.h"
#include "tests/support/serverdb.h"
#include "tests/support/structdata.h"
#include "tests/support/testutil.h"

namespace {

using V = std::vector<std::string>;

const char* kItems = "B1:2:1000 B2:2:0 U1:1:100 P1:0:10 P2:0:20 PN:0:5";
const char* kLines = "B1>U1*2:1:1 B1>P1*1 U1>P2*3";

// One line of `history` as its fields.
V Fields(const std::string& line) {
    V out;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        out.push_back(line.substr(start, tab - start));
    out.push_back(line.substr(start));
    return out;
}

class CliHistory : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (GetParam() == Engine::Server) {
            path = server.Create();
            if (path.empty()) return;
        } else {
            path = dir.File("data.mdb");
        }
        CreateSchema(path, 0);
        clsDao d;
        ASSERT_EQ(d.OpenDatabase(path), 0);
        InsertItems(d, kItems);
        InsertLines(d, kLines);
        // The items as the dialog saves them: 基準単価 the sum of the costs.
        ASSERT_EQ(d.Execute("UPDATE MasItem SET TANKA = SYUZAIHI + KAKOUHI + GAICHUUHI + ETCHI, TEHAINISU = 1"), 0);
    }
    // velmo-cli as the desk of user (its own settings file).
    CliResult Run(V args, const std::string& user = "alice") {
        args.push_back("--settings");
        args.push_back(dir.File(user + ".ini"));
        return RunCli(args, dir.Path(), {"env", "USER=" + user, "LOGNAME=" + user});
    }
    // The rows of `history` after its change `after`: "PROGRAM|KIND|KEY|FIELD|OLD|NEW" (USER too
    // when asked).
    V Rows(long long after, V filter = {}, bool withUser = false) {
        V args = {"history", path};
        args.insert(args.end(), filter.begin(), filter.end());
        CliResult r = Run(args);
        EXPECT_EQ(r.code, 0) << r.err;
        V out;
        size_t start = 0;
        for (size_t nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1) {
            std::string line = r.out.substr(start, nl - start);
            if (line.rfind("# ", 0) == 0) continue;
            V f = Fields(line);
            EXPECT_EQ(f.size(), 10u) << line;
            if (f.size() != 10 || std::stoll(f[0]) <= after) continue;
            std::string row = withUser ? f[2] + "|" : "";
            for (size_t i = 4; i < 10; ++i) row += (i > 4 ? "|" : "") + f[i];
            out.push_back(row);
        }
        return out;
    }
    long long LastChange() {
        CliResult r = Run({"history", path});
        long long last = 0;
        size_t start = 0;
        for (size_t nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1)
            if (r.out[start] != '#') last = std::stoll(r.out.substr(start, r.out.find('\t', start) - start));
        return last;
    }

    TempDir dir;
    ServerDatabase server;
    std::string path;
};

struct Edit {
    V args;
    int code;
    V rows;  // the rows of the change it makes ("PROGRAM|KIND|KEY|FIELD|OLD|NEW"); none for no change
};

TEST_P(CliHistory, EachWriterRecordsTheFieldsItChanged) {
    if (path.empty()) return;
    const std::string csv = dir.File("items.csv");
    const std::string leads = dir.File("leads.csv"), yields = dir.File("yields.csv");
    const std::vector<Edit> edits = {
        // An item save as the dialog saves it: the cost, and 基準単価 as the sum of the costs.
        {{"item", path, "P1", "SYUZAIHI=5"},
         0,
         {"velmo-cli item|item|P1|TANKA|10|14", "velmo-cli item|item|P1|SYUZAIHI|1|5"}},
        // The same save again changes nothing and records nothing.
        {{"item", path, "P1", "SYUZAIHI=5"}, 0, {}},
        // A new item lists its fields with empty old values.
        {{"item", path, "PX", "--new", "NAME=x\ty", "KBN=0"},
         0,
         {"velmo-cli item|item|PX|CD||PX", "velmo-cli item|item|PX|KBN||0", "velmo-cli item|item|PX|NAME||x\\ty",
          "velmo-cli item|item|PX|JANKBN||0", "velmo-cli item|item|PX|TANKA||0", "velmo-cli item|item|PX|TEHAIKBN||0",
          "velmo-cli item|item|PX|TEHAINISU||1"}},
        {{"line", path, "B1", "P2", "--quantity", "2"},
         0,
         {"velmo-cli line|line|B1>P2|CD2||P2", "velmo-cli line|line|B1>P2|INZU||2", "velmo-cli line|line|B1>P2|KFLG||0",
          "velmo-cli line|line|B1>P2|CFLG||0"}},
        {{"line", path, "B1", "P2", "--quantity", "5", "--kflg", "1"},
         0,
         {"velmo-cli line|line|B1>P2|INZU|2|5", "velmo-cli line|line|B1>P2|KFLG|0|1"}},
        // A loop is refused: nothing written, nothing recorded.
        {{"line", path, "P2", "B1"}, 1, {}},
        {{"line", path, "B1", "P2", "--remove"},
         0,
         {"velmo-cli line|line|B1>P2|CD2|P2|", "velmo-cli line|line|B1>P2|INZU|5|", "velmo-cli line|line|B1>P2|KFLG|1|",
          "velmo-cli line|line|B1>P2|CFLG|0|"}},
        // A replaced line: its child code, one row under its old key, and
        // what else changed with it (a quantity given, the yield that went).
        {{"replace", path, "P1", "PN"}, 0, {"velmo-cli replace|line|B1>P1|CD2|P1|PN"}},
        {{"yield", path, "B1", "PN", "95"}, 0, {"velmo-cli yield|line|B1>PN|YIELD|100|95"}},
        {{"replace", path, "pn", "P1", "--quantity", "3"},
         0,
         {"velmo-cli replace|line|B1>PN|CD2|PN|P1", "velmo-cli replace|line|B1>PN|INZU|1|3",
          "velmo-cli replace|line|B1>PN|YIELD|95|100"}},
        // Merged into the line of the new child: the line removed, the
        // quantity of the other.
        {{"replace", path, "P1", "U1", "--merge"},
         0,
         {"velmo-cli replace|line|B1>P1|CD2|P1|", "velmo-cli replace|line|B1>P1|INZU|3|",
          "velmo-cli replace|line|B1>P1|KFLG|1|", "velmo-cli replace|line|B1>P1|CFLG|0|",
          "velmo-cli replace|line|B1>U1|INZU|2|5"}},
        {{"copy-structure", path, "U1", "B2"},
         0,
         {"velmo-cli copy-structure|line|B2>P2|CD2||P2", "velmo-cli copy-structure|line|B2>P2|INZU||3",
          "velmo-cli copy-structure|line|B2>P2|KFLG||1", "velmo-cli copy-structure|line|B2>P2|CFLG||0"}},
        {{"plan", path, "--month", "202612", "--set", "B1=10,2"},
         0,
         {"velmo-cli plan|plan|202612:B1|CD||B1", "velmo-cli plan|plan|202612:B1|ORDER||10",
          "velmo-cli plan|plan|202612:B1|ZAIKO||2", "velmo-cli plan|plan|202612:B1|SEISAN||8"}},
        // An explosion is one row, not its rows.
        {{"explode", path, "--month", "202612"}, 0, {"velmo-cli explode|stock|202612|*||所要展開 202612: 2件"}},
        {{"supply", path, "--month", "202612", "--set", "P2=7"}, 0, {"velmo-cli supply|stock|202612:P2|ZAIKO||7"}},
        // An import over the data records only what it changed.
        {{"export", path, "--items", csv}, 0, {}},
        {{"sed", "-i", "s/name of P2/P2 renamed/", csv}, 0, {}},
        {{"import", path, "--items", csv}, 0, {"velmo-cli import|item|P2|NAME|name of P2|P2 renamed"}},
        // Lead times and yields are fields of the item and the line; the
        // start day is the option STARTDAY, a row only while it is not 1.
        {{"lead-time", path, "U1", "7"}, 0, {"velmo-cli lead-time|item|U1|LEADDAYS|0|7"}},
        {{"lead-time", path, "U1", "7"}, 0, {}},
        {{"yield", path, "B1", "U1", "95"}, 0, {"velmo-cli yield|line|B1>U1|YIELD|100|95"}},
        {{"yield", path, "B1", "U9", "95"}, 1, {}},
        {{"settings", path, "--start-day", "5"},
         0,
         {"velmo-cli settings|option|STARTDAY|NAME||STARTDAY", "velmo-cli settings|option|STARTDAY|VAL||5"}},
        {{"settings", path, "--start-day", "9"}, 0, {"velmo-cli settings|option|STARTDAY|VAL|5|9"}},
        {{"settings", path, "--start-day", "1"},
         0,
         {"velmo-cli settings|option|STARTDAY|NAME|STARTDAY|", "velmo-cli settings|option|STARTDAY|VAL|9|"}},
        {{"import", path, "--lead-times", leads},
         0,
         {"velmo-cli import|item|B1|LEADDAYS|0|3", "velmo-cli import|item|U1|LEADDAYS|7|0"}},
        {{"import", path, "--yields", yields}, 0, {"velmo-cli import|line|B1>U1|YIELD|95|100"}},
    };
    WriteText(leads, "U1,0\r\nB1,3\r\n");
    WriteText(yields, "B1,U1,100\r\n");
    long long last = LastChange();
    for (const auto& e : edits) {
        CliResult r = e.args[0] == "sed" ? RunCliProgram("/bin/sed", V(e.args.begin() + 1, e.args.end()), dir.Path())
                                         : Run(e.args);
        ASSERT_EQ(r.code, e.code) << e.args[0] << " " << e.args[2] << "\n" << r.err;
        EXPECT_EQ(Rows(last), e.rows) << e.args[0] << " " << e.args[2];
        last = std::max(last, LastChange());
    }
    // --code: the item's own fields and the lines above and below it.
    EXPECT_EQ(Rows(0, {"--code", "p2", "--kind", "line"}).size(), 14u);
    EXPECT_EQ(Rows(0, {"--code", "P1", "--kind", "item"}).size(), 2u);
    // A replaced line under its old child, its new child and its parent;
    // found by the new child, the rest of its rows with it.
    const V replaced = {"velmo-cli replace|line|B1>PN|CD2|PN|P1", "velmo-cli replace|line|B1>PN|INZU|1|3",
                        "velmo-cli replace|line|B1>PN|YIELD|95|100"};
    V pn = {"velmo-cli replace|line|B1>P1|CD2|P1|PN", "velmo-cli yield|line|B1>PN|YIELD|100|95"};
    pn.insert(pn.end(), replaced.begin(), replaced.end());
    EXPECT_EQ(Rows(0, {"--code", "PN", "--kind", "line"}), pn);
    V p1 = Rows(0, {"--code", "p1", "--kind", "line"});
    ASSERT_EQ(p1.size(), 8u);
    EXPECT_EQ(V(p1.begin(), p1.begin() + 4),
              (V{"velmo-cli replace|line|B1>P1|CD2|P1|PN", replaced[0], replaced[1], replaced[2]}));
    for (const auto& code : {"B1", "P1", "PN"}) {
        V rows = Rows(0, {"--code", code});
        EXPECT_NE(std::find(rows.begin(), rows.end(), replaced[1]), rows.end()) << code;
    }
}

// The number of the last change the output of `history` shows.
long long LastOf(const CliResult& r) {
    long long last = 0;
    size_t start = 0;
    for (size_t nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1)
        if (r.out[start] != '#') last = std::stoll(r.out.substr(start, r.out.find('\t', start) - start));
    return last;
}

TEST_P(CliHistory, UndoPutsBackOrRefusesWithTheDialogsMessage) {
    if (path.empty()) return;
    struct Step {
        V args;  // "@N" in args: the number of the change made by step N
        int code;
        std::string message;  // a part of the message on stderr
    };
    const std::vector<Step> steps = {
        /* 0 */ {{"item", path, "P1", "SYUZAIHI=5"}, 0, ""},
        /* 1 */ {{"history", path, "--undo", "@0"}, 0, ""},
        // Undone twice: the undo changed every field since.
        /* 2 */ {{"history", path, "--undo", "@0"}, 1, "その後の変更"},
        /* 3 */ {{"line", path, "B1", "P2", "--quantity", "2"}, 0, ""},
        /* 4 */ {{"line", path, "B1", "P2", "--quantity", "4"}, 0, ""},
        /* 5 */ {{"history", path, "--undo", "@3"}, 1, "構成 B1>P2 の INZU(員数) は、その後の変更 "},
        /* 6 */ {{"history", path, "--undo", "@4"}, 0, ""},
        // U1>P2 removed, then P2>U1 added: putting U1>P2 back closes a loop.
        // U1>U2 removed, then U2>U1 added: putting U1>U2 back closes a loop.
        /* 7 */ {{"item", path, "U2", "--new", "KBN=1"}, 0, ""},
        /* 8 */ {{"line", path, "U1", "U2"}, 0, ""},
        /* 9 */ {{"line", path, "U1", "U2", "--remove"}, 0, ""},
        /* 10 */ {{"line", path, "U2", "U1"}, 0, ""},
        /* 11 */ {{"history", path, "--undo", "@9"}, 1, "構成がループになるので、登録できません。"},
        // An added item that lines use since is not removed.
        /* 12 */ {{"item", path, "PX", "--new", "KBN=0"}, 0, ""},
        /* 13 */ {{"line", path, "B2", "PX"}, 0, ""},
        /* 14 */ {{"history", path, "--undo", "@12"}, 1, "構成表に使用されています。削除できません。"},
        /* 15 */ {{"explode", path, "--month", "202612"}, 0, ""},
        /* 16 */ {{"history", path, "--undo", "@15"}, 1, "所要展開"},
        /* 17 */ {{"history", path, "--undo", "999"}, 1, "変更 999 はありません。"},
        // Lead times, yields and the start day as the other fields.
        /* 18 */ {{"lead-time", path, "P2", "4"}, 0, ""},
        /* 19 */ {{"history", path, "--undo", "@18"}, 0, ""},
        /* 20 */ {{"yield", path, "B1", "U1", "90"}, 0, ""},
        /* 21 */ {{"yield", path, "B1", "U1", "80"}, 0, ""},
        /* 22 */ {{"history", path, "--undo", "@20"}, 1, "構成 B1>U1 の YIELD(歩留まり) は、その後の変更 "},
        /* 23 */ {{"history", path, "--undo", "@21"}, 0, ""},
        /* 24 */ {{"settings", path, "--start-day", "12"}, 0, ""},
        /* 25 */ {{"settings", path, "--start-day", "20"}, 0, ""},
        /* 26 */ {{"history", path, "--undo", "@25"}, 0, ""},
        // A replaced line: refused when its old key is taken again since, or
        // when putting it back closes a loop; put back with its quantity and
        // yield, once.
        /* 27 */ {{"replace", path, "P1", "PN"}, 0, ""},
        /* 28 */ {{"line", path, "B1", "P1"}, 0, ""},
        /* 29 */ {{"history", path, "--undo", "@27"}, 1, "構成 B1>P1 の CD2(子品番) は、その後の変更 "},
        /* 30 */ {{"item", path, "U3", "--new", "KBN=1"}, 0, ""},
        /* 31 */ {{"replace", path, "U1", "U3", "--parent", "U2"}, 0, ""},
        /* 32 */ {{"line", path, "U1", "U2"}, 0, ""},
        /* 33 */ {{"history", path, "--undo", "@31"}, 1, "構成がループになるので、登録できません。"},
        /* 34 */ {{"yield", path, "U1", "P2", "90"}, 0, ""},
        /* 35 */ {{"replace", path, "P2", "PN", "--parent", "U1", "--quantity", "4"}, 0, ""},
        /* 36 */ {{"history", path, "--undo", "@35"}, 0, ""},
        /* 37 */ {{"history", path, "--undo", "@35"}, 1, "その後の変更"},
    };
    std::vector<long long> made;
    for (size_t i = 0; i < steps.size(); ++i) {
        V args = steps[i].args;
        for (auto& a : args)
            if (a[0] == '@') a = std::to_string(made[std::stoul(a.substr(1))]);
        CliResult r = Run(args);
        EXPECT_EQ(r.code, steps[i].code) << "step " << i << ": " << r.err;
        EXPECT_NE(r.err.find(steps[i].message), std::string::npos) << "step " << i << ": " << r.err;
        if (steps[i].code == 1) {
            EXPECT_EQ(r.out, "") << "step " << i;
        }
        made.push_back(LastOf(Run({"history", path})));
        if (steps[i].code == 1) {
            EXPECT_EQ(made[i], made[i - 1]) << "step " << i << " recorded a change";
        }
    }
    // Put back: the item's costs and price, the line's quantity; each undo
    // a change of its own.
    CliResult item = Run({"item", path, "P1"});
    EXPECT_NE(item.out.find("TANKA\t10\n"), std::string::npos) << item.out;
    EXPECT_NE(item.out.find("SYUZAIHI\t1\n"), std::string::npos) << item.out;
    EXPECT_EQ(Rows(made[5], {"--code", "P2", "--kind", "line"}).at(0), "velmo-cli history --undo|line|B1>P2|INZU|4|2");
    EXPECT_EQ(Run({"lead-time", path, "P2"}).out, "P2\t0\n");
    EXPECT_EQ(Run({"yield", path, "B1", "U1"}).out, "B1\tU1\t90\n");
    EXPECT_EQ(Run({"settings", path}).out, "start-day\t12\n");
    EXPECT_EQ(Rows(made[25], {"--kind", "option"}), (V{"velmo-cli history --undo|option|STARTDAY|VAL|20|12"}));
    EXPECT_EQ(Run({"yield", path, "U1", "P2"}).out, "U1\tP2\t90\n");
    EXPECT_EQ(Rows(made[35]),
              (V{"velmo-cli history --undo|line|U1>PN|CD2|PN|P2", "velmo-cli history --undo|line|U1>PN|INZU|4|3",
                 "velmo-cli history --undo|line|U1>PN|YIELD|100|90"}));
}

// Two desks, two users, at once: every change numbered once, each under the
// name of the desk that made it, and each desk reads the other's.
TEST_P(CliHistory, TwoDesksSeeEachOthersChangesUnderTheirNames) {
    if (path.empty()) return;
    const std::string cli = std::getenv("VELMO_CLI") ? std::getenv("VELMO_CLI") : VELMO_CLI_PATH;
    auto loop = [&](const std::string& user, const std::string& code) {
        return "for i in 1 2 3 4 5 6 7 8; do env USER=" + user + " LOGNAME=" + user + " " + ShellQuote(cli) + " item " +
               ShellQuote(path) + " " + code + " NAME=$user$i --settings " + ShellQuote(dir.File(user + ".ini")) +
               " || exit 1; done";
    };
    std::string script =
        "user=a; (" + loop("alice", "P1") + ") & a=$!; user=b; (" + loop("bob", "P2") + ") & b=$!; wait $a && wait $b";
    CliResult r = RunCliProgram("/bin/sh", {"-c", script}, dir.Path());
    ASSERT_EQ(r.code, 0) << r.err;
    V rows = Rows(0, {"--kind", "item"}, true);
    ASSERT_EQ(rows.size(), 16u);
    int alice = 0, bob = 0;
    for (const auto& row : rows) {
        alice += row.rfind("alice|velmo-cli item|item|P1|NAME|", 0) == 0;
        bob += row.rfind("bob|velmo-cli item|item|P2|NAME|", 0) == 0;
    }
    EXPECT_EQ(alice, 8);
    EXPECT_EQ(bob, 8);
    EXPECT_EQ(LastChange(), 16);
    // Bob undoes Alice's last change; Alice reads it under Bob's name.
    CliResult mine = Run({"history", path, "--user", "alice", "--code", "P1"}, "bob");
    ASSERT_EQ(mine.code, 0) << mine.err;
    ASSERT_EQ(Run({"history", path, "--undo", std::to_string(LastOf(mine))}, "bob").code, 0);
    EXPECT_EQ(Rows(16, {}, true), (V{"bob|velmo-cli history --undo|item|P1|NAME|a8|a7"}));
}

// A data store made before the history (no history tables) works and gets
// them with its first change; a copy carries the history and adds itself;
// a fill of an empty store is one change of counts.
TEST_P(CliHistory, StoresWithoutHistoryAndFills) {
    if (path.empty()) return;
    {
        auto db = Database::Open(path);
        db->Execute("DROP TABLE HistField");
        db->Execute("DROP TABLE HistChange");
    }
    CliResult r = Run({"history", path});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "# 変更: 0件 項目: 0件\n");
    ASSERT_EQ(Run({"item", path, "P1", "NAME=first"}).code, 0);
    EXPECT_EQ(Rows(0), (V{"velmo-cli item|item|P1|NAME|name of P1|first"}));
    // As a CSV file: the caption of the field, the time in the same form.
    ASSERT_EQ(Run({"history", path, "--csv", dir.File("h.csv")}).code, 0);
    std::string csv = FromSjis(ReadText(dir.File("h.csv")));
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")), "変更,日時,ユーザー,ホスト,プログラム,種類,キー,項目,変更前,変更後");
    EXPECT_NE(csv.find(",alice,"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",\"velmo-cli item\",品目,P1,通称名,\"name of P1\",first\r\n"), std::string::npos) << csv;

    // Copied into a new file: the history and one change more.
    const std::string copy = dir.File("copy.mdb");
    ASSERT_EQ(Run({"copy", path, copy}).code, 0);
    CliResult copied = Run({"history", copy});
    EXPECT_NE(copied.out.find("\tvelmo-cli item\titem\tP1\tNAME\tname of P1\tfirst\n"), std::string::npos);
    EXPECT_NE(copied.out.find("\tvelmo-cli copy\titem\t\t*\t\tコピー 6件\n"), std::string::npos) << copied.out;
    EXPECT_NE(copied.out.find("\tvelmo-cli copy\tline\t\t*\t\tコピー 3件\n"), std::string::npos) << copied.out;
    EXPECT_NE(copied.out.find("# 変更: 2件"), std::string::npos) << copied.out;

    // An import into a new file: one change of counts.
    const std::string filled = dir.File("filled.mdb");
    ASSERT_EQ(
        Run({"import", filled, "--header", "--items", Example("items.csv"), "--structure", Example("structure.csv")})
            .code,
        0);
    CliResult fill = Run({"history", filled});
    EXPECT_NE(fill.out.find("\titem\t\t*\t\tインポート 50件\n"), std::string::npos) << fill.out;
    EXPECT_NE(fill.out.find("# 変更: 1件 項目: 2件\n"), std::string::npos) << fill.out;
    // A failed import (the structure written, then the items refused) leaves no history.
    WriteText(dir.File("bad.csv"), "heading\nX1,0\n");
    EXPECT_EQ(
        Run({"import", path, "--header", "--structure", Example("structure.csv"), "--items", dir.File("bad.csv")}).code,
        1);
    EXPECT_EQ(LastChange(), 1);
    // A conversion starts with the conversion alone.
    ServerDatabase target;
    const std::string converted = GetParam() == Engine::Server ? target.Create() : dir.File("converted.mdb");
    ASSERT_EQ(Run({"convert", Example("sample-v1.mdb"), converted}).code, 0);
    CliResult conv = Run({"history", converted});
    EXPECT_NE(conv.out.find("\tvelmo-cli convert\titem\t\t*\t\t変換 "), std::string::npos) << conv.out;
    EXPECT_EQ(LastOf(conv), 1);
}

VELMO_BOTH_ENGINES(CliHistory);

// On a server the desks' role may only add to the history (docs/history.md):
// every command works under those grants, and pruning needs the owner.
TEST(CliHistoryGrants, EveryCommandWorksWhenTheDesksMayOnlyAddToTheHistory) {
    ServerDatabase server;
    std::string owner = server.Create();
    if (owner.empty()) return;
    CreateSchema(owner, 0);
    {
        clsDao d;
        ASSERT_EQ(d.OpenDatabase(owner), 0);
        InsertItems(d, kItems);
        InsertLines(d, kLines);
    }
    const std::string role = "velmo_desk_" + std::to_string(getpid());
    ASSERT_TRUE(server.Admin("CREATE ROLE " + role + " LOGIN"));
    ASSERT_TRUE(ServerDatabase::Run(
        owner,
        "REVOKE ALL ON \"HistChange\", \"HistField\" FROM PUBLIC; GRANT SELECT, INSERT ON \"HistChange\", "
        "\"HistField\" TO " +
            role +
            "; GRANT SELECT, INSERT, UPDATE, DELETE ON \"iStruct\", \"MasItem\", \"MasTori\", \"OrderPlan\", "
            "\"Supply\", \"PlanState\", \"ItemLead\", \"LineYield\", \"DataOption\", \"SupplyDue\" TO " +
            role));
    // The same database as the desk's role.
    std::string desk = owner;
    size_t user = desk.find("user=");
    if (user == std::string::npos)
        desk += (desk.find('?') == std::string::npos ? "?user=" : "&user=") + role;
    else
        desk.replace(user + 5,
                     desk.find('&', user) == std::string::npos ? std::string::npos : desk.find('&', user) - user - 5,
                     role);
    TempDir dir;
    const std::string csv = dir.File("items.csv");
    const std::vector<V> commands = {
        {"item", desk, "P1", "SYUZAIHI=5"},
        {"item", desk, "PX", "--new", "KBN=0"},
        {"line", desk, "B2", "PX", "--quantity", "2"},
        {"line", desk, "B2", "PX", "--remove"},
        {"replace", desk, "P1", "PN"},
        {"copy-structure", desk, "U1", "B2"},
        {"plan", desk, "--month", "202612", "--set", "B1=10,2"},
        {"explode", desk, "--month", "202612"},
        {"supply", desk, "--month", "202612", "--set", "P2=7"},
        {"export", desk, "--items", csv},
        {"import", desk, "--items", csv, "--replace"},
        {"history", desk, "--undo", "1"},
        {"history", desk, "--code", "P1"},
    };
    for (const auto& c : commands) {
        CliResult r = RunCli(c, dir.Path());
        EXPECT_EQ(r.code, 0) << c[0] << " " << c[2] << ": " << r.err;
    }
    CliResult r = RunCli({"history", desk}, dir.Path());
    EXPECT_NE(r.out.find("# 変更: 11件"), std::string::npos) << r.out;
    // Pruning: refused to the desk, nothing removed; done by the owner.
    r = RunCli({"history", desk, "--prune-before", "2999-01-01"}, dir.Path());
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    r = RunCli({"history", owner, "--prune-before", "2999-01-01"}, dir.Path());
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "# 削除: 11件\n");
    ServerDatabase::Run(owner, "DROP OWNED BY " + role);
    server.Admin("DROP ROLE " + role);
}

}  // namespace
