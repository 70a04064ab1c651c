// Several desks (each a velmo-cli with its own settings file) on one data
// file or server database, planning the same month: whether the month's
// procurement rows are current is read from the data, and explosions, plan
// saves and stock saves running at once never leave stale needs marked
// current nor write over one another.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "common/settings.h"
#include "common/ucommon.h"
#include "core/planning/explosion.h"
#include "core/planning/planstate.h"
#include "tests/support/clirun.h"
#include "tests/support/dbfixture.h"
#include "tests/support/structdata.h"
#include "tests/support/v1fixture.h"

namespace {

const char* const kNotCurrent = "velmo-cli: 未更新です。展開処理を行ってください。\n";

// Quotes a velmo-cli command line for the shell.
std::string CliLine(const std::vector<std::string>& args) {
    std::string cmd = ShellQuote(VELMO_CLI_PATH);
    for (const auto& a : args) cmd += " " + ShellQuote(a);
    return cmd;
}

// Commands run by the shell in the background, as another desk's programs;
// their standard error goes to a file.
class Background {
public:
    Background(const std::string& script, const std::string& errFile) : err_(errFile) {
        std::string cmd = "exec 2>" + ShellQuote(errFile) + " >/dev/null; " + script;
        pid_ = fork();
        if (pid_ == 0) {
            execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    // Whether it is still running.
    bool Running() { return waitpid(pid_, &status_, WNOHANG) == 0; }
    // Its exit status (that of the last command) and standard error.
    CliResult Wait() {
        if (status_ < 0) waitpid(pid_, &status_, 0);
        CliResult r;
        r.code = WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
        r.err = ReadText(err_);
        return r;
    }

private:
    pid_t pid_ = -1;
    int status_ = -1;
    std::string err_;
};

// The lines of a text, without their line ends.
std::vector<std::string> SpecLines(const std::string& text) {
    std::vector<std::string> out;
    size_t from = 0;
    for (size_t nl; (nl = text.find('\n', from)) != std::string::npos; from = nl + 1)
        out.push_back(text.substr(from, nl - from));
    return out;
}

class PlanningDesks : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (path.empty()) return;
        InsertItems(dao, "S:3 B:2 U:1 X:0 Y:0");
        InsertLines(dao, "S>B*1 S>U*2 B>X*3 U>X*1 U>Y*2");
        ExecAll(dao, {"INSERT INTO OrderPlan (OYM, CD, [ORDER], ZAIKO, SEISAN) VALUES ('202405', 'S', 10, 0, 10)"});
    }
    // velmo-cli at desk `desk` (its own settings file).
    CliResult Run(const std::string& desk, std::vector<std::string> args) {
        args.push_back("--settings");
        args.push_back(dir.File(desk + ".ini"));
        return RunCli(args, dir.Path());
    }
    // The month's Supply rows "CD|NEED|ZAIKO|SUPPLY" in key order.
    std::vector<std::string> Supply() {
        return Rows("SELECT * FROM Supply WHERE OYM = '202405' ORDER BY CD", {"CD", "NEED", "ZAIKO", "SUPPLY"});
    }
    // Three rounds of an explosion at desk E and, begun a little later, the
    // write `other` runs at another desk: each ends in success or a refusal
    // with a message, and the month reads current only with the needs of
    // what is stored.
    void ExplodeBeside(const std::function<CliResult(int round)>& other) {
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            Background explode(CliLine({"explode", path, "--month", "202405", "--settings", dir.File("E.ini")}),
                               dir.File("explode.err"));
            std::this_thread::sleep_for(std::chrono::milliseconds(150 + 100 * round));
            auto write = other(round);
            auto ex = explode.Wait();
            for (const auto* r : {&write, &ex})
                if (r->code != 0) {
                    EXPECT_EQ(r->code, 1);
                    EXPECT_NE(r->err, "");
                }
            ExpectCurrentOnlyWhenTrue();
        }
    }
    // The month reads current only when a fresh explosion of the plan stored
    // now gives exactly the NEED of its Supply rows.
    void ExpectCurrentOnlyWhenTrue() {
        if (!IsSupplyCurrent(*dao.GetDatabase(), "202405")) return;
        clsExplosion e(&dao);
        std::vector<std::string> fresh;
        for (const auto& n : e.ComputeNeeds("202405")) fresh.push_back(n.Code + "|" + std::to_string(n.Need));
        std::sort(fresh.begin(), fresh.end());
        auto stored = Rows("SELECT CD, NEED FROM Supply WHERE OYM = '202405' ORDER BY CD", {"CD", "NEED"});
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(stored, fresh) << "the month reads current with needs of another plan";
    }
};

TEST_P(PlanningDesks, WhetherAMonthIsCurrentIsReadFromTheDataWhateverTheDesk) {
    if (path.empty()) return;
    ASSERT_EQ(Run("A", {"explode", path, "--month", "202405"}).code, 0);
    // Desk B never exploded: its settings know nothing, the data says current.
    auto r = Run("B", {"supply", path, "--month", "202405"});
    EXPECT_EQ(r.code, 0) << r.err;
    // Desk A saves the plan; B's settings still say nothing, A's say
    // "not current"; for both the month is out of date.
    IniFile(dir.File("B.ini")).WriteString("SupEnt", "202405", "20240501");
    ASSERT_EQ(Run("A", {"plan", path, "--month", "202405", "--set", "S=20,0"}).code, 0);
    EXPECT_EQ(IniFile(dir.File("A.ini")).ReadString("SupEnt", "202405", "-"), "");
    for (const char* desk : {"A", "B"}) {
        SCOPED_TRACE(desk);
        r = Run(desk, {"supply", path, "--month", "202405"});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, kNotCurrent);
        // A stock save is refused before anything is written.
        r = Run(desk, {"supply", path, "--month", "202405", "--set", "X=1"});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, kNotCurrent);
    }
    EXPECT_EQ(Supply(), (std::vector<std::string>{"B|10|0|10", "U|20|0|20", "X|50|0|50", "Y|40|0|40"}));
    // Desk B explodes: current for both, with the new needs.
    ASSERT_EQ(Run("B", {"explode", path, "--month", "202405"}).code, 0);
    r = Run("A", {"supply", path, "--month", "202405", "--set", "X=1"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(Supply(), (std::vector<std::string>{"B|20|0|20", "U|40|0|40", "X|100|1|99", "Y|80|0|80"}));
    // The stock save made nothing current or out of date.
    EXPECT_TRUE(IsSupplyCurrent(*dao.GetDatabase(), "202405"));
}

TEST_P(PlanningDesks, AnotherDataFileOrAConvertedFileIsNotCurrentUntilExploded) {
    if (path.empty()) return;
    ASSERT_EQ(Run("A", {"explode", path, "--month", "202405"}).code, 0);
    ASSERT_EQ(IniFile(dir.File("A.ini")).ReadString("SupEnt", "202405", "").size(), 8u);
    // Another data file with the same month planned, on the same desk.
    std::string other = dir.File("other.mdb");
    CreateSchema(other, 0);
    {
        clsDao o;
        ASSERT_EQ(o.OpenDatabase(other), 0);
        InsertItems(o, "S:3 X:0");
        InsertLines(o, "S>X*2");
        ExecAll(o, {"INSERT INTO OrderPlan (OYM, CD, [ORDER], ZAIKO, SEISAN) VALUES ('202405', 'S', 10, 0, 10)"});
    }
    // A file converted from the previous layout, then planned.
    std::string v1 = dir.File("v1.mdb"), converted = dir.File("converted.mdb");
    MakeVersion1File(v1, {{"S", "X", Variant(2LL), Variant("1"), Variant("0")}}, {"S"});
    ASSERT_EQ(Run("A", {"convert", v1, converted}).code, 0);
    ASSERT_EQ(Run("A", {"plan", converted, "--month", "202405", "--set", "S=10,0"}).code, 0);
    IniFile(dir.File("A.ini")).WriteString("SupEnt", "202405", "20240501");
    for (const auto& file : {other, converted}) {
        SCOPED_TRACE(file);
        auto r = Run("A", {"supply", file, "--month", "202405"});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, kNotCurrent);
        ASSERT_EQ(Run("A", {"explode", file, "--month", "202405"}).code, 0);
        r = Run("A", {"supply", file, "--month", "202405"});
        EXPECT_EQ(r.code, 0) << r.err;
    }
    // The first data is as current as it was.
    EXPECT_EQ(Run("A", {"supply", path, "--month", "202405"}).code, 0);
}

TEST_P(PlanningDesks, StockSetIsCheckedAsThePlanSetIs) {
    if (path.empty()) return;
    ASSERT_EQ(Run("A", {"explode", path, "--month", "202405"}).code, 0);
    const auto before = Supply();
    const std::string form = "velmo-cli: --set は CODE=在庫数 の形で、数は整数で指定してください: ";
    const std::string range = "velmo-cli: 品番 X の在庫数が扱える範囲(±9,007,199,254,740,992)を超えています。\n";
    struct Case {
        const char* set;
        std::string err;     // "" when saved
        std::string stored;  // "" when refused for the quantity to procure
    };
    const Case cases[] = {
        {"X=abc", form + "X=abc\n", ""},
        {"X=12.7", form + "X=12.7\n", ""},
        {"X=1e16", form + "X=1e16\n", ""},
        {"X=1,000", form + "X=1,000\n", ""},
        {"X=", form + "X=\n", ""},
        {"X=99999999999999999999", range, ""},
        {"X=9007199254740993", range, ""},
        {"X=-9007199254740993", range, ""},
        {"X=８", "", "X|50|8|42"},
        {"X=－３", "", "X|50|-3|53"},
        {"X=-9007199254740992", "", ""},
        // The limit itself is a stock.
        {"X=9007199254740992", "",
         "X|50|" + FloatToStr(9007199254740992.0) + "|" + FloatToStr(50 - 9007199254740992.0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.set);
        auto r = Run("A", {"supply", path, "--month", "202405", "--set", c.set});
        if (!c.err.empty()) {
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.err, c.err);
            EXPECT_EQ(Supply(), before);
            continue;
        }
        if (c.stored.empty()) {
            // Within the column, but the quantity to procure is not: refused
            // naming the item.
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.err, "velmo-cli: 品番 X の調達数が扱える範囲(±9,007,199,254,740,992)を超えています。\n");
            continue;
        }
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(Supply()[2], c.stored);
    }
}

// The month's plan large enough that an explosion takes a while: the set S
// holds `units` units, each holding `parts` parts of its own.
void MakeWidePlan(clsDao& dao, int units, int parts) {
    Database& db = *dao.GetDatabase();
    db.BeginTrans();
    auto item = db.Prepare("INSERT INTO MasItem (CD, KBN, NAME) VALUES (?, ?, 'n')");
    auto line = db.Prepare("INSERT INTO iStruct (CD1, CD2, INZU, KFLG, CFLG) VALUES (?, ?, ?, 1, 0)");
    auto add = [&](auto& st, const std::vector<Variant>& v) {
        st->Reset();
        for (size_t i = 0; i < v.size(); ++i) st->Bind(static_cast<int>(i) + 1, v[i]);
        st->Step();
    };
    for (int u = 0; u < units; ++u) {
        std::string uc = "WU" + std::to_string(u);
        add(item, {Variant(uc), Variant(1LL)});
        add(line, {Variant(std::string("S")), Variant(uc), Variant(static_cast<long long>(u % 7 + 1))});
        for (int p = 0; p < parts; ++p) {
            std::string pc = "WP" + std::to_string(u) + "_" + std::to_string(p);
            add(item, {Variant(pc), Variant(0LL)});
            add(line, {Variant(uc), Variant(pc), Variant(static_cast<long long>(p % 5 + 1))});
        }
    }
    item.reset();
    line.reset();
    db.CommitTrans();
}

// An explosion and a plan save of the same month by two desks at once:
// both report what happened (a refusal with a message), every save reported
// is in the data, and the month never reads current with needs of another
// plan.
TEST_P(PlanningDesks, AnExplosionBesideAPlanSaveNeverLeavesStaleNeedsCurrent) {
    if (path.empty()) return;
    MakeWidePlan(dao, 150, 60);
    ExplodeBeside([&](int round) {
        std::string value = "S=" + std::to_string(100 + round) + ",0";
        auto plan = Run("P", {"plan", path, "--month", "202405", "--set", value});
        if (plan.code == 0) {
            EXPECT_EQ(Rows("SELECT SEISAN FROM OrderPlan WHERE OYM = '202405' AND CD = 'S'", {"SEISAN"})[0],
                      std::to_string(100 + round));
        }
        return plan;
    });
}

// An explosion and a structure change by two desks at once: both report
// what happened, and the month never reads current with needs of another
// structure.
TEST_P(PlanningDesks, AnExplosionBesideAStructureChangeNeverLeavesStaleNeedsCurrent) {
    if (path.empty()) return;
    MakeWidePlan(dao, 150, 60);
    ExplodeBeside([&](int round) {
        std::string unit = "WU" + std::to_string(round);
        return Run("R", {"replace", path, "WP" + std::to_string(round) + "_0", "X", "--parent", unit});
    });
}

// One desk's structure change makes the month out of date on every desk,
// as a plan save does; an explosion at any desk makes it current again.
TEST_P(PlanningDesks, OneDesksStructureChangeMakesTheMonthOutOfDateOnEveryDesk) {
    if (path.empty()) return;
    InsertItems(dao, "V:1 Z:0");
    ASSERT_EQ(Run("A", {"explode", path, "--month", "202405"}).code, 0);
    ASSERT_EQ(Run("B", {"supply", path, "--month", "202405"}).code, 0);
    struct Step {
        const char* desk;  // the desk that changes the structure
        std::vector<std::string> args;
        std::vector<std::string> needs;  // after exploding again
    };
    const Step steps[] = {
        {"A",
         {"replace", path, "X", "Z", "--parent", "B"},
         {"B|10|0|10", "U|20|0|20", "X|20|0|20", "Y|40|0|40", "Z|30|0|30"}},
        {"B", {"copy-structure", path, "U", "V"}, {"B|10|0|10", "U|20|0|20", "X|20|0|20", "Y|40|0|40", "Z|30|0|30"}},
        {"A",
         {"import", path, "--structure", dir.File("lines.csv")},
         {"B|10|0|10", "U|20|0|20", "X|20|0|20", "Y|40|0|40", "Z|130|0|130"}},
    };
    WriteText(dir.File("lines.csv"), "U,Z,5,1,0\r\n");
    for (const auto& step : steps) {
        SCOPED_TRACE(step.args[0]);
        auto r = Run(step.desk, step.args);
        ASSERT_EQ(r.code, 0) << r.err;
        for (const char* desk : {"A", "B"}) {
            SCOPED_TRACE(desk);
            r = Run(desk, {"supply", path, "--month", "202405"});
            EXPECT_EQ(r.code, 1);
            EXPECT_EQ(r.err, kNotCurrent);
        }
        // The other desk explodes: current for both, with the new needs.
        ASSERT_EQ(Run(std::string(step.desk) == "A" ? "B" : "A", {"explode", path, "--month", "202405"}).code, 0);
        for (const char* desk : {"A", "B"}) EXPECT_EQ(Run(desk, {"supply", path, "--month", "202405"}).code, 0);
        EXPECT_EQ(Supply(), step.needs);
        ExpectCurrentOnlyWhenTrue();
    }
}

// A data file whose month was exploded by an earlier version of the program
// (its record names the plan only; the month read current there): it opens
// and reads as before, the month out of date until exploded again, then
// current until the structure changes. On a server, the same data copied
// there.
TEST_P(PlanningDesks, AMonthExplodedByAnEarlierVersionIsOutOfDateUntilExplodedAgain) {
    if (path.empty()) return;
    std::string data = dir.File("earlier.mdb");
    WriteText(data, ReadText(VELMO_SOURCE_DIR "/tests/data/planstate/exploded-before-structure-version.mdb"));
    ServerDatabase other;
    if (GetParam() == Engine::Server) {
        std::string uri = other.Create();
        ASSERT_FALSE(uri.empty());
        ASSERT_EQ(Run("A", {"copy", data, uri}).code, 0);
        data = uri;
    }
    auto r = Run("A", {"bom", data, "S"});
    EXPECT_EQ(r.code, 0) << r.err;
    r = Run("A", {"supply", data, "--month", "202405"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, kNotCurrent);
    ASSERT_EQ(Run("B", {"explode", data, "--month", "202405"}).code, 0);
    r = Run("A", {"supply", data, "--month", "202405"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("# 該当件数: 3\n"), std::string::npos) << r.out;
    ASSERT_EQ(Run("B", {"replace", data, "Y", "P", "--parent", "U"}).code, 0);
    r = Run("A", {"supply", data, "--month", "202405"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, kNotCurrent);
}

// Stock saves of 3,000 rows each, again and again at one desk, while
// another desk changes the plan and explodes: a stock save writes the stocks
// typed and nothing else (or is refused with a message, nothing written), so
// the needs are always those of the latest explosion, and the month reads
// current only with them.
TEST_P(PlanningDesks, AStockSaveBesideAnExplosionNeverWritesBackOldNeeds) {
    if (path.empty()) return;
    MakeWidePlan(dao, 150, 60);
    ASSERT_EQ(Run("E", {"explode", path, "--month", "202405"}).code, 0);
    std::vector<std::string> args{"supply", path, "--month", "202405", "--kbn", "0", "--settings", dir.File("S.ini")};
    for (int u = 0; u < 50; ++u)
        for (int p = 0; p < 60; ++p) {
            args.push_back("--set");
            args.push_back("WP" + std::to_string(u) + "_" + std::to_string(p) + "=1");
        }
    const std::string stop = dir.File("stop"), log = dir.File("stock.log");
    Background stock("while [ ! -e " + ShellQuote(stop) + " ]; do " + CliLine(args) + " 2>" +
                         ShellQuote(dir.File("stock.err")) + "; echo \"$?|$(tr '\\n' ' ' <" +
                         ShellQuote(dir.File("stock.err")) + ")\" >>" + ShellQuote(log) + "; done",
                     dir.File("background.err"));
    auto runs = [&] { return SpecLines(ReadText(log)).size(); };
    for (int i = 0; i < 4; ++i) {
        auto plan = Run("E", {"plan", path, "--month", "202405", "--set", "S=" + std::to_string(200 + i) + ",0"});
        EXPECT_EQ(plan.code, 0) << plan.err;
        auto ex = Run("E", {"explode", path, "--month", "202405"});
        EXPECT_EQ(ex.code, 0) << ex.err;
        // The stock save that ran beside the explosion has ended, and one
        // more that began after it: the needs are still the explosion's.
        const size_t before = runs();
        for (int wait = 0; runs() < before + 2 && wait < 600; ++wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        SCOPED_TRACE(i);
        ExpectCurrentOnlyWhenTrue();
    }
    WriteText(stop, "");
    stock.Wait();
    // Every stock save either saved or said why it did not.
    int saved = 0, refused = 0;
    for (const auto& line : SpecLines(ReadText(log))) {
        if (line.rfind("0|", 0) == 0) {
            ++saved;
        } else {
            ++refused;
            EXPECT_EQ(line.substr(0, 2), "1|") << line;
            EXPECT_GT(line.size(), 2u) << "a refusal without a message";
        }
    }
    EXPECT_GT(saved, 0) << ReadText(log);
    EXPECT_TRUE(IsSupplyCurrent(*dao.GetDatabase(), "202405"));
    ExpectCurrentOnlyWhenTrue();
    RecordProperty("stock_saves", std::to_string(saved) + " saved, " + std::to_string(refused) + " refused");
}

VELMO_BOTH_ENGINES(PlanningDesks);

}  // namespace
