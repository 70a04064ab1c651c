// velmo-cli compare, replace and copy-structure, end to end on real data
// files (and on a server database).
#include <gtest/gtest.h>

#include "common/formats/sjis.h"
#include "common/settings.h"
#include "datastore/udaoment.h"
#include "datastore/udaors.h"
#include "tests/support/clirun.h"
#include "tests/support/serverdb.h"
#include "tests/support/structdata.h"
#include "tests/support/testutil.h"

namespace {

// This month's file: body B1 holds unit U1 (x2, checked) and part P1; U1
// holds P2 (x3). Last month's copy: B1 held P1 twice, U1 held P3 as well,
// and its prices were other ones.
const char* kItems = "B1:2:1000 B2:2:0 U1:1:100 P1:0:10 P2:0:20 P3:0:30 PN:0:5";
const char* kLines = "B1>U1*2:1:1 B1>P1*1 U1>P2*3 B2>P1*4:0:0 B2>P2*1";

class CliStructTools : public ::testing::Test {
protected:
    void SetUp() override {
        path = MakeFile("data.mdb", kItems, kLines);
        last = MakeFile("last.mdb", "B1:2:900 U1:1:100 P1:0:10 P2:0:20 P3:0:30", "B1>U1*2:1:1 B1>P1*2 U1>P2*3 U1>P3*1");
        IniFile(dir.File("Velmo.ini")).WriteString("SupEnt", "YYYYMM", "20240101");
    }
    std::string MakeFile(const std::string& name, const char* items, const char* lines) {
        std::string p = dir.File(name);
        CreateSchema(p, 0);
        clsDao d;
        EXPECT_EQ(d.OpenDatabase(p), 0);
        InsertItems(d, items);
        InsertLines(d, lines);
        return p;
    }
    CliResult Run(std::vector<std::string> args) {
        args.push_back("--settings");
        args.push_back(dir.File("Velmo.ini"));
        return RunCli(args, dir.Path());
    }
    std::vector<std::string> Lines(const std::string& p) {
        clsDao d;
        EXPECT_EQ(d.OpenDatabase(p), 0);
        std::vector<std::string> out;
        clsDaoRs rs(d.GetDatabase());
        rs.OpenRecordset("SELECT * FROM iStruct ORDER BY CD1, CD2");
        for (; !rs.IsEOF(); rs.MoveRecord(0))
            out.push_back(rs.Text("CD1") + ">" + rs.Text("CD2") + "*" + std::to_string(rs.Int("INZU")) + ":" +
                          rs.Text("KFLG") + ":" + rs.Text("CFLG"));
        rs.Close();
        return out;
    }
    std::string Mark() { return IniFile(dir.File("Velmo.ini")).ReadString("SupEnt", "YYYYMM", "<none>"); }

    TempDir dir;
    std::string path, last;
};

using V = std::vector<std::string>;

TEST_F(CliStructTools, CompareWithLastMonthsCopy) {
    auto r = Run({"compare", path, "B1", "--with", last});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "~\tP1\tname of P1\t1\t2\t1\t0\t1\t0\n"
              "# 追加: 0\t削除: 0\t変更: 1\t費用計: 1,210 → 1,120\n");
    r = Run({"compare", path, "B1", "b1", "--with", last, "--all-levels", "--all"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "~\tP1\tname of P1\t1\t2\n"
              "=\tP2\tname of P2\t6\t6\n"
              "+\tP3\tname of P3\t\t2\n"
              "=\tU1\tname of U1\t2\t2\n"
              "# 追加: 1\t削除: 0\t変更: 1\t費用計: 1,330 → 1,300\n");
    // Two products of one file, written to CSV as well.
    r = Run({"compare", path, "B1", "B2", "--csv", dir.File("diff.csv")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "~\tP1\tname of P1\t1\t4\t1\t0\t0\t0\n"
              "+\tP2\tname of P2\t\t1\t\t\t1\t0\n"
              "-\tU1\tname of U1\t2\t\t1\t1\t\t\n"
              "# 追加: 1\t削除: 1\t変更: 1\t費用計: 1,210 → 60\n");
    EXPECT_EQ(ReadText(dir.File("diff.csv")),
              ToSjis("差異,品番,通称名,員数A,員数B,管理対象A,チェック済A,管理対象B,チェック済B\r\n"
                     "~,P1,\"name of P1\",1,4,1,0,0,0\r\n+,P2,\"name of P2\",,1,,,1,0\r\n"
                     "-,U1,\"name of U1\",2,,1,1,,\r\n"));
    // No difference: the summary only, exit 0.
    r = Run({"compare", path, "B1"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.out, "# 追加: 0\t削除: 0\t変更: 0\t費用計: 1,210 → 1,210\n");
}

TEST_F(CliStructTools, CompareFailuresExitOne) {
    clsDao d;
    ASSERT_EQ(d.OpenDatabase(path), 0);
    InsertItems(d, "L1:1:0 L2:1:0 T:2:0");
    InsertLines(d, "T>L1*1 L1>L2*1 L2>L1*1");
    struct Case {
        V args;
        std::string err;
    };
    const Case cases[] = {
        {{"compare", path, "NONE"}, "velmo-cli: 品番[NONE]は登録されていません。\n"},
        {{"compare", path, "T", "--all-levels"}, "velmo-cli: 構成がループしています: L1 → L2 → L1\n"},
        {{"compare", path}, "usage: velmo-cli compare FILE A [B] [--with FILE2] [--all-levels] [--all] [--csv OUT]\n"},
        {{"compare", path, "B1", "--csv", dir.File("no/such/dir.csv")}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.back());
        auto r = Run(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        if (c.err.empty())
            EXPECT_EQ(r.err.rfind("velmo-cli: ", 0), 0u) << r.err;
        else
            EXPECT_EQ(r.err, c.err);
    }
    // The last side named in a refusal when it lies in another file.
    auto r = Run({"compare", path, "B1", "NONE", "--with", last});
    EXPECT_EQ(r.err, "velmo-cli: 品番[NONE]は登録されていません。 (" + last + ")\n");
    // A server that cannot be reached is named without the password.
    r = Run({"compare", path, "B1", "--with", "postgresql://ann:secret@127.0.0.1:1/nodb"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.find("secret"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("velmo-cli: postgresql://ann@127.0.0.1:1/nodb を開けません。\n"), std::string::npos) << r.err;
}

TEST_F(CliStructTools, ReplaceAfterADryRun) {
    auto r = Run({"replace", path, "P1", "PN", "--dry-run"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "B1\tP1\tPN\t1\nB2\tP1\tPN\t4\n# 置換: 2件\n");
    EXPECT_EQ(Lines(path).size(), 5u);
    EXPECT_EQ(Mark(), "20240101");
    r = Run({"replace", path, "p1", "pn", "--quantity", "7", "--parent", "B2"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "B2\tP1\tPN\t7\n# 置換: 1件\n");
    EXPECT_EQ(Lines(path), (V{"B1>P1*1:1:0", "B1>U1*2:1:1", "B2>P2*1:1:0", "B2>PN*7:0:0", "U1>P2*3:1:0"}));
    EXPECT_EQ(Mark(), "");
    // B2 holds PN now: refused unless merged; nothing written, exit 1.
    r = Run({"replace", path, "P2", "PN"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "!\tB2\t既に子品番[PN]があります。\n# 置換: 0件\n");
    EXPECT_EQ(r.err, "velmo-cli: 置換できない構成があるため、何も書き込んでいません。\n");
    EXPECT_EQ(Lines(path).size(), 5u);
    r = Run({"replace", path, "P2", "PN", "--merge"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "B2\tP2\tPN\t8\nU1\tP2\tPN\t3\n# 置換: 2件\n");
    // A loop per parent (U1 lies below B1), and a body that the line dialog
    // offers below a set only.
    r = Run({"replace", path, "PN", "B1", "--dry-run"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out,
              "!\tB2\t本体はｾｯﾄの下にだけ追加できます。\n!\tU1\t構成がループになるので、登録できません。\n"
              "# 置換: 0件\n");
    // Remove, in the parents asked for; one of them holds no PN.
    r = Run({"replace", path, "PN", "--remove", "--parent", "U1", "--parent", "B1"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "!\tB1\t子品番[PN]がありません。\n# 削除: 0件\n");
    r = Run({"replace", path, "PN", "--remove", "--parent", "U1"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "U1\tPN\t\t3\n# 削除: 1件\n");
    EXPECT_EQ(Lines(path), (V{"B1>P1*1:1:0", "B1>U1*2:1:1", "B2>PN*8:0:0"}));
}

TEST_F(CliStructTools, ReplaceUsageAndRequestRefusals) {
    struct Case {
        V args;
        std::string err;
    };
    const std::string usage =
        "usage: velmo-cli replace FILE OLD (NEW [--quantity N] [--merge] | --remove) "
        "[--parent P ...] [--dry-run]\n";
    const Case cases[] = {
        {{"replace", path, "P1"}, usage},
        {{"replace", path, "P1", "PN", "--remove"}, usage},
        {{"replace", path, "P1", "--remove", "--merge"}, usage},
        {{"replace", path, "P1", "PN", "--quantity", "-1"},
         "velmo-cli: --quantity には 0 から 9,007,199,254,740,992 までの整数を指定してください (-1)。\n"},
        {{"replace", path, "P1", "NONE"}, "velmo-cli: 品番[NONE]は登録されていません。\n"},
        {{"replace", path, "P3", "PN"}, "velmo-cli: 子品番[P3]を持つ構成はありません。\n"},
    };
    for (const auto& c : cases) {
        auto r = Run(c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, c.err);
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(Lines(path).size(), 5u);
}

TEST_F(CliStructTools, CopyStructureToANewItem) {
    clsDao d;
    ASSERT_EQ(d.OpenDatabase(path), 0);
    InsertItems(d, "B1-COPY:2:0");
    auto r = Run({"copy-structure", path, "B1", "b1-copy"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "B1-COPY\tP1\t1\t1\t0\nB1-COPY\tU1\t2\t1\t1\n# コピー: 2件\n");
    EXPECT_EQ(Mark(), "");
    r = Run({"copy-structure", path, "B2", "B1-COPY"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err,
              "velmo-cli: 品番[B1-COPY]には既に構成があります。コピー先には構成のない品目を指定してください。\n");
    // B1's line to U1 copied below U5, which U1 holds, would close a loop.
    InsertItems(d, "U5:1:0");
    InsertLines(d, "U1>U5*1");
    r = Run({"copy-structure", path, "B1", "U5"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "!\tU1\t構成がループになるので、登録できません。\n# コピー: 0件\n");
    EXPECT_EQ(Lines(path).size(), 8u);
}

TEST_F(CliStructTools, ToolsWriteOnlyLinesTheLineDialogWouldOffer) {
    // A body below a body, and anything below a part: refused, nothing written.
    auto r = Run({"replace", path, "U1", "B2"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "!\tB1\t本体はｾｯﾄの下にだけ追加できます。\n# 置換: 0件\n");
    EXPECT_EQ(r.err, "velmo-cli: 置換できない構成があるため、何も書き込んでいません。\n");
    r = Run({"copy-structure", path, "B1", "P3"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "velmo-cli: 品番[P3]はﾊﾟｰﾂです。ﾊﾟｰﾂの下には構成を追加できません。\n");
    // B2's lines (parts) go to a unit; B1's (a unit and a part) to a unit too,
    // but B1 itself below a unit is refused, named.
    clsDao d;
    ASSERT_EQ(d.OpenDatabase(path), 0);
    InsertItems(d, "U7:1:0 S7:3:0 U8:1:0");
    InsertLines(d, "S7>B1*1");
    d.Close();
    r = Run({"copy-structure", path, "S7", "U8"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, "!\tB1\t本体はｾｯﾄの下にだけ追加できます。\n# コピー: 0件\n");
    r = Run({"copy-structure", path, "B2", "U7"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "U7\tP1\t4\t0\t0\nU7\tP2\t1\t1\t0\n# コピー: 2件\n");
}

TEST(CliStructToolsServer, CompareAFileWithAServerAndReplaceOnTheServer) {
    ServerDatabase server;
    std::string uri = server.Create();
    if (uri.empty()) return;
    TempDir dir;
    std::string file = dir.File("data.mdb");
    for (const std::string& p : {file, uri}) {
        CreateSchema(p, 0);
        clsDao d;
        ASSERT_EQ(d.OpenDatabase(p), 0);
        InsertItems(d, kItems);
        InsertLines(d, kLines);
    }
    std::string ini = dir.File("Velmo.ini");
    auto r = RunCli({"replace", uri, "P1", "PN", "--parent", "B1", "--settings", ini}, dir.Path());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "B1\tP1\tPN\t1\n# 置換: 1件\n");
    r = RunCli({"compare", file, "B1", "--with", uri, "--settings", ini}, dir.Path());
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out,
              "-\tP1\tname of P1\t1\t\t1\t0\t\t\n"
              "+\tPN\tname of PN\t\t1\t\t\t1\t0\n"
              "# 追加: 1\t削除: 1\t変更: 0\t費用計: 1,210 → 1,205\n");
}

}  // namespace
