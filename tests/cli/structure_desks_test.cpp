// Structure writes of several desks on one data file or server database:
// velmo-cli at one desk while a second connection (another desk) holds the
// structure lock or a line. A structure write waits for the other desk's
// within the bound, never writes over a change it did not read, never closes
// a loop with it, and a write that committed is reported as written.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "core/structure/structreplace.h"
#include "core/structure/structwrite.h"
#include "tests/support/clirun.h"
#include "tests/support/dbfixture.h"
#include "tests/support/structdata.h"

namespace {

using V = std::vector<std::string>;

// A run still going after this long hangs; it is ended so that the test fails.
const std::vector<std::string> kHangGuard = {"timeout", "-k", "10", "300"};

class StructureDesks : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (path.empty()) return;
        // U1 and U2: units, each of which may hold the other, not both.
        InsertItems(dao, "X:2:0 Y:2:0 A:2:0 B:2:0 OLD:0:1 NEW:0:1 P1:0:1 P2:0:1 U1:1:0 U2:1:0");
        ResetLines();
    }
    // The lines as the cases begin.
    void ResetLines() {
        ExecAll(dao, {"DELETE FROM iStruct"});
        InsertLines(dao, "X>OLD*1 X>P1*1 Y>P2*1 A>P1*2 A>P2*3");
    }
    // velmo-cli at `desk` (its own settings file).
    CliResult Run(const std::string& desk, std::vector<std::string> args) {
        args.push_back("--settings");
        args.push_back(dir.File(desk + ".ini"));
        // Its own working folder: the output is caught there.
        std::string work = dir.File(desk);
        std::filesystem::create_directories(work);
        return RunCli(args, work, kHangGuard);
    }
    // Every stored line as "P>C*Q", in key order.
    V Lines() {
        V out;
        auto st = dao.GetDatabase()->Prepare("SELECT CD1, CD2, INZU FROM iStruct ORDER BY CD1, CD2");
        while (st->Step()) out.push_back(st->ColumnText(0) + ">" + st->ColumnText(1) + "*" + st->Column(2).AsText());
        return out;
    }
    // The other desk: a second connection.
    std::shared_ptr<Database> OtherDesk() { return Database::Open(path); }
    // Returns once the commands started meanwhile wait for the other desk:
    // on a server when they wait for a lock; a data file tells no one, so
    // after a second (a command waits up to three).
    void UntilTheCommandWaits(int commands = 1) {
        if (GetParam() == Engine::File) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            return;
        }
        for (int i = 0; i < 200; ++i) {
            V rows;
            // Only the sessions of this test's database: other tests share the server.
            ServerDatabase::Run(path,
                                "SELECT count(*) FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
                                "WHERE NOT l.granted AND a.datname = current_database()",
                                &rows);
            if (!rows.empty() && std::stoi(rows[0]) >= commands) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "the commands never waited for the other desk";
    }
    // Runs velmo-cli at desk A while the other desk holds what it holds, and
    // ends the other desk's transaction (commit or rollback) once the command
    // waits for it.
    CliResult RunBeside(Database& other, bool commit, std::vector<std::string> args) {
        CliResult r;
        std::thread desk([&] { r = Run("A", args); });
        UntilTheCommandWaits();
        if (commit)
            other.CommitTrans();
        else
            other.Rollback();
        desk.join();
        return r;
    }
    // A structure CSV of one line.
    std::string LineCsv(const std::string& line) {
        std::string p = dir.File("line.csv");
        WriteText(p, line + "\r\n");
        return p;
    }
};
VELMO_BOTH_ENGINES(StructureDesks);

// While another desk's structure write holds the structure lock (on a file
// the write lock), an import, a replace and a structure copy wait for it:
// when it ends within the bound they go on and write; when it does not, they
// end with the busy message and write nothing.
TEST_P(StructureDesks, StructureWritesWaitForAnotherDesksWithinTheBound) {
    if (path.empty()) return;
    const V before = Lines();
    struct Case {
        const char* what;
        std::vector<std::string> args;
        V written;
    };
    const Case cases[] = {
        {"import", {"import", path, "--structure", LineCsv("Y,P1,4,1,0")}, {"Y>P1*4"}},
        {"replace", {"replace", path, "OLD", "NEW", "--parent", "X"}, {"X>NEW*1"}},
        {"copy-structure", {"copy-structure", path, "A", "B"}, {"B>P1*2", "B>P2*3"}},
    };
    for (const auto& c : cases) {
        for (bool released : {true, false}) {
            SCOPED_TRACE(std::string(c.what) + (released ? ", released within the bound" : ", held past it"));
            auto other = OtherDesk();
            other->BeginLocked(kStructureLock);
            CliResult r;
            if (released) {
                r = RunBeside(*other, false, c.args);
                EXPECT_EQ(r.code, 0) << r.err;
                V now = Lines();
                for (const auto& line : c.written)
                    EXPECT_NE(std::find(now.begin(), now.end(), line), now.end()) << line;
            } else {
                r = Run("A", c.args);
                other->Rollback();
                EXPECT_EQ(r.code, 1);
                EXPECT_NE(r.err.find("使用中"), std::string::npos) << r.err;
                EXPECT_EQ(Lines(), before);
            }
            other->Close();
            ResetLines();
        }
    }
}

// A replace started while another desk's uncommitted change holds the line
// it replaces: it waits for that change and then refuses, naming the line;
// the other desk's change stays (it was written over, or the replace
// reported a line it never wrote).
TEST_P(StructureDesks, AReplaceNeverWritesOverAnotherDesksChangeOfItsLine) {
    if (path.empty()) return;
    struct Case {
        const char* what;
        const char* change;
        V lines;  // of X afterwards
    };
    const Case cases[] = {
        {"the quantity changed",
         "UPDATE iStruct SET INZU = 99 WHERE CD1 = 'X' AND CD2 = 'OLD'",
         {"X>OLD*99", "X>P1*1"}},
        {"the line replaced", "UPDATE iStruct SET CD2 = 'P2' WHERE CD1 = 'X' AND CD2 = 'OLD'", {"X>P1*1", "X>P2*1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto other = OtherDesk();
        other->BeginWrite();
        other->Execute(c.change);
        CliResult r = RunBeside(*other, true, {"replace", path, "OLD", "NEW", "--parent", "X"});
        EXPECT_EQ(r.code, 1) << r.out;
        EXPECT_EQ(r.out, std::string("!\tX\t") + kReplaceChangedReason + "\n# 置換: 0件\n");
        V now = Lines();
        EXPECT_EQ(V(now.begin() + 2, now.begin() + 4), c.lines);
        other->Close();
        ResetLines();
    }
}

// Structure writes that check for loops are serialised with the other
// desk's structure write: a line the other desk commits while the command
// waits is read by the command's check. Two replaces that would each close
// half of a loop: the second is refused. Two copies into one empty item: the
// second is refused.
TEST_P(StructureDesks, TwoDesksStructureWritesNeverCloseALoopOrMergeTwoCopies) {
    if (path.empty()) return;
    struct Case {
        const char* what;
        const char* otherWrites;  // under the structure lock
        std::vector<std::string> args;
        std::string out, err;
        const char* absent;  // the line that must not be stored
    };
    const Case cases[] = {
        {"replace closing a loop",
         "INSERT INTO iStruct (CD1, CD2, INZU, KFLG, CFLG) VALUES ('U2', 'U1', 1, 1, 0)",
         {"replace", path, "P1", "U2", "--parent", "U1"},
         std::string("!\tU1\t") + kReplaceLoop + "\n# 置換: 0件\n",
         "velmo-cli: 置換できない構成があるため、何も書き込んでいません。\n",
         "U1>U2*1"},
        {"a second copy into B",
         "INSERT INTO iStruct (CD1, CD2, INZU, KFLG, CFLG) VALUES ('B', 'OLD', 1, 1, 0)",
         {"copy-structure", path, "A", "B"},
         "",
         "velmo-cli: 品番[B]には既に構成があります。コピー先には構成のない品目を指定してください。\n",
         "B>P1*2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InsertLines(dao, "U1>P1*1");
        auto other = OtherDesk();
        other->BeginLocked(kStructureLock);
        other->Execute(c.otherWrites);
        CliResult r = RunBeside(*other, true, c.args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
        V now = Lines();
        EXPECT_EQ(std::find(now.begin(), now.end(), c.absent), now.end()) << c.absent;
        other->Close();
        ResetLines();
    }
}

// Two velmo-cli desks whose structure writes would each be right alone but
// together close a loop, or copy two structures into one empty item: both
// are started while a third desk holds the structure lock, so that they
// run at once when it lets go. One of them writes; the other is refused.
TEST_P(StructureDesks, OfTwoDesksWritesThatConflictOneIsRefused) {
    if (path.empty()) return;
    struct Case {
        const char* what;
        std::vector<std::string> a, b;
        std::string refusedA, refusedB;  // in what each says when refused
        V writtenA, writtenB;            // the lines each leaves when it writes
    };
    const std::string loop = std::string("\t") + kReplaceLoop + "\n# 置換: 0件\n";
    const Case cases[] = {
        {"replaces closing a loop",
         {"replace", path, "P1", "U2", "--parent", "U1"},
         {"replace", path, "P2", "U1", "--parent", "U2"},
         "!\tU1" + loop,
         "!\tU2" + loop,
         {"U1>U2*1"},
         {"U2>U1*1"}},
        {"copies into one empty item",
         {"copy-structure", path, "A", "B"},
         {"copy-structure", path, "X", "B"},
         "velmo-cli: 品番[B]には既に構成があります。",
         "velmo-cli: 品番[B]には既に構成があります。",
         {"B>P1*2", "B>P2*3"},
         {"B>OLD*1", "B>P1*1"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        InsertLines(dao, "U1>P1*1 U2>P2*1");
        auto holder = OtherDesk();
        holder->BeginLocked(kStructureLock);
        CliResult a, b;
        std::thread deskA([&] { a = Run("A", c.a); });
        std::thread deskB([&] { b = Run("B", c.b); });
        UntilTheCommandWaits(2);
        holder->Rollback();
        deskA.join();
        deskB.join();
        EXPECT_EQ((a.code == 0) + (b.code == 0), 1) << a.err << b.err;
        const CliResult& refused = a.code == 0 ? b : a;
        EXPECT_EQ(refused.code, 1) << refused.err;
        EXPECT_NE((refused.out + refused.err).find(a.code == 0 ? c.refusedB : c.refusedA), std::string::npos)
            << refused.out << refused.err;
        V now = Lines();
        const V& written = a.code == 0 ? c.writtenA : c.writtenB;
        const V& notWritten = a.code == 0 ? c.writtenB : c.writtenA;
        for (const auto& line : written) EXPECT_NE(std::find(now.begin(), now.end(), line), now.end()) << line;
        for (const auto& line : notWritten) {
            if (std::find(written.begin(), written.end(), line) == written.end()) {
                EXPECT_EQ(std::find(now.begin(), now.end(), line), now.end()) << line;
            }
        }
        holder->Close();
        ResetLines();
    }
}

// A settings file that cannot be written after the data was committed: the
// command prints its result, says that the settings file could not be
// written, and exits 0: the data is changed.
TEST_P(StructureDesks, ACommittedChangeIsReportedAsWrittenWhenTheSettingsFileIsNot) {
    if (path.empty()) return;
    WriteText(dir.File("plain-file"), "");
    const std::string unwritable = dir.File("plain-file/Velmo.ini");  // its folder is a file
    const std::string warning = "velmo-cli: 設定ファイル " + unwritable + " に書き込めません。(Not a directory)\n";
    struct Case {
        std::vector<std::string> args;
        std::string out;
        std::string sql;  // what is stored afterwards
        V stored;
    };
    const Case cases[] = {
        {{"plan", path, "--month", "202405", "--set", "X=5,0", "--kbn", "2", "--find", "X"},
         "X\tname of X\t5\t0\t5\n# 該当件数: 1\n",
         "SELECT CD FROM OrderPlan WHERE OYM = '202405'",
         {"X"}},
        {{"explode", path, "--month", "202405"},
         "OLD\t5\t0\t5\nP1\t5\t0\t5\n",
         "SELECT CD FROM Supply WHERE OYM = '202405' ORDER BY CD",
         {"OLD", "P1"}},
        {{"replace", path, "OLD", "NEW", "--parent", "X"},
         "X\tOLD\tNEW\t1\n# 置換: 1件\n",
         "SELECT CD2 FROM iStruct WHERE CD1 = 'X' ORDER BY CD2",
         {"NEW", "P1"}},
        {{"copy-structure", path, "A", "B"},
         "B\tP1\t2\t1\t0\nB\tP2\t3\t1\t0\n# コピー: 2件\n",
         "SELECT CD2 FROM iStruct WHERE CD1 = 'B' ORDER BY CD2",
         {"P1", "P2"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args[0]);
        std::vector<std::string> args = c.args;
        args.push_back("--settings");
        args.push_back(unwritable);
        CliResult r = RunCli(args, dir.Path(), kHangGuard);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, warning);
        V stored;
        auto st = dao.GetDatabase()->Prepare(c.sql);
        while (st->Step()) stored.push_back(st->ColumnText(0));
        EXPECT_EQ(stored, c.stored);
    }
}

}  // namespace
