// Lead times, yields and the start day: the needs that allow for loss, the
// order-by dates, the writes and their refusals, and the month they make out
// of date; on a data file and on a server.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>

#include "common/fileutil.h"
#include "common/settings.h"
#include "core/exchange/planningexchange.h"
#include "core/planning/explosion.h"
#include "core/planning/leadtime.h"
#include "core/planning/orderschedule.h"
#include "core/planning/planstate.h"
#include "core/structure/structcopy.h"
#include "datastore/engine.h"
#include "datastore/udao.h"
#include "tests/support/dbfixture.h"
#include "tests/support/structdata.h"

namespace {

// A small model of the rules, computed the plain way (every path walked,
// nothing shared): the need of a code is the sum over the lines using it of
// ceil(quantity x the parent's demand x 100 / yield), the parent's demand
// being its own need, or its production when it is a body or a set without
// one; the order-by offset is the code's lead time plus the greatest sum of
// the lead times of the items above it on a path from a planned item.
struct Model {
    // One structure line. The yield is a percentage, and Load sets it to 100 when the spec gives
    // none.
    struct Line {
        std::string parent, child;
        long long qty;
        int yield;
    };
    // Only codes found in kbn count as parents in Demand. A code missing from lead has lead time
    // 0. production holds the SEISAN of each planned code.
    std::map<std::string, int> kbn, lead;
    std::map<std::string, long long> production;
    std::vector<Line> lines;

    // Walks every line whose child is code and recurses into its parent, with no memo, so the cost
    // grows with the number of paths. Trace for S>U*3%90 with S planned at 10: no line has S as
    // child, so S's own demand is 0 and its production 10 is used. That gives ceil(3*10*100/90) =
    // ceil(3000/90) = 34 for U.
    long long Demand(const std::string& code) const {
        long long sum = 0;
        for (const auto& l : lines) {
            if (l.child != code || !kbn.count(l.parent)) continue;
            long long a = Demand(l.parent);
            int k = kbn.at(l.parent);
            // The production fallback applies only to kinds 2 and 3, and only when the item's own
            // demand is 0. A planned item that also hangs under another item is counted by its
            // parent's demand, not by its own plan. In the case "S=1 B=4", B gets 1, not 4.
            if (a == 0 && (k == 2 || k == 3)) a = production.count(l.parent) ? production.at(l.parent) : 0;
            long long p = l.qty * a * 100;
            // Positive products round up. Negative products truncate toward zero under C++
            // division. For S>P*-3%40 with demand 1: p = -300, and -300/40 = -7. The caller then
            // clamps this to 0.
            sum += p >= 0 ? (p + l.yield - 1) / l.yield : p / l.yield;
        }
        return sum;
    }
    int Lead(const std::string& code) const { return lead.count(code) ? lead.at(code) : 0; }
    // The greatest due offset of code over the paths down from `from` whose
    // due offset is `due`; -1 when no path reaches it.
    long long Due(const std::string& from, long long due, const std::string& code) const {
        // best starts at due only when from is the code itself, so -1 means no path down from
        // `from` reaches code.
        long long best = from == code ? due : -1;
        // Going down a line adds the lead time of the parent, not the child. The child's own lead
        // is added once, in Offset.
        for (const auto& l : lines)
            if (l.parent == from) best = std::max(best, Due(l.child, due + Lead(from), code));
        return best;
    }
    // Takes the greatest due over every planned item used as a root, then adds the code's own
    // lead. For the turn-of-year case (S=27, P=1, start day 28 of 202401), P's offset is 27+1 = 28
    // days before 20240128, which is 20231231.
    long long Offset(const std::string& code) const {
        long long due = -1;
        for (const auto& [p, n] : production) due = std::max(due, Due(p, 0, code));
        return due + Lead(code);
    }
};

// Parameterised fixture. SetUp points the settings at a Velmo.ini in the test's directory, and
// skips that when EngineTest leaves path empty. TearDown clears the settings path again.
class LeadTimes : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        if (path.empty()) return;
        SetSettingsPath(dir.File("Velmo.ini"));
    }
    void TearDown() override { SetSettingsPath(""); }

    Database& Db() { return *dao.GetDatabase(); }
    // Items "CODE:KBN", lines "P>C*QTY" with an optional "%YIELD", lead times
    // "CODE=DAYS", plan "CODE=SEISAN" of the month: written, and the model.
    Model Load(const std::string& items, const std::string& lines, const std::string& leads, const std::string& plan,
               const std::string& month) {
        // Empties the six tables first, so every case of a loop starts from the same empty data.
        for (const char* t : {"MasItem", "iStruct", "OrderPlan", "Supply", "ItemLead", "LineYield"})
            Exec(std::string("DELETE FROM ") + t);
        Model m;
        InsertItems(dao, items);
        // "S:3" gives kbn["S"] = 3.
        for (const auto& w : SpecWords(items)) m.kbn[GetToken(w, 1, ":")] = std::stoi(GetToken(w, 2, ":"));
        for (const auto& w : SpecWords(lines)) {
            // The "%" part is cut off before the line is inserted. A yield is written only when
            // one is given, so lines without one are read with the default that the model takes as
            // 100.
            std::string line = GetToken(w, 1, "%"), y = GetToken(w, 2, "%");
            InsertLines(dao, line);
            std::string pc = GetToken(line, 1, "*");
            Model::Line l{GetToken(pc, 1, ">"), GetToken(pc, 2, ">"), std::stoll(GetToken(line, 2, "*")),
                          y.empty() ? 100 : std::stoi(y)};
            m.lines.push_back(l);
            // Written after InsertLines, because WriteYield refuses a line that does not exist, as
            // the write test shows.
            if (!y.empty()) WriteYield(Db(), l.parent, l.child, l.yield);
        }
        for (const auto& w : SpecWords(leads)) {
            std::string code = GetToken(w, 1, "=");
            m.lead[code] = std::stoi(GetToken(w, 2, "="));
            // WriteLeadTime refuses unknown items, so this has to follow InsertItems.
            WriteLeadTime(Db(), code, m.lead[code]);
        }
        for (const auto& w : SpecWords(plan)) {
            std::string code = GetToken(w, 1, "="), se = GetToken(w, 2, "=");
            // The plan row carries the same figure in ORDER and SEISAN, with ZAIKO 0.
            m.production[code] = std::stoll(se);
            Exec("INSERT INTO OrderPlan (OYM, CD, [ORDER], ZAIKO, SEISAN) VALUES ('" + month + "', '" + code + "', " +
                 se + ", 0, " + se + ")");
        }
        return m;
    }
    bool Current(const std::string& month) { return IsSupplyCurrent(Db(), month); }
};

// Each case is checked three ways: against the literal rows, against Model, and against the due
// dates another connection reads back. Worked trace for the third case: with S=1 A=3 B=10 P=2, the
// path S>A>P gives P a due of 1+3=4 and S>B>P gives 1+10=11. The larger, 11, plus P's own 2 is 13
// days before 20240501, which is 20240418.
TEST_P(LeadTimes, TheExplosionAllowsForYieldsAndDatesOrdersByTheLongestPath) {
    struct Case {
        const char* what;
        const char* items;
        const char* lines;
        const char* leads;
        const char* plan;
        const char* month;
        int startDay;
        const char* rows;  // CODE:NEED@ORDERBY as the explosion returns them
    };
    const Case cases[] = {
        {"yields on two levels round up at each line", "S:3 U:1 P:0", "S>U*3%90 U>P*7%95", "", "S=10", "202405", 1,
         "P:251@20240501 U:34@20240501"},
        {"yield 100 is the plain product", "S:3 U:1 P:0", "S>U*3%100 U>P*7", "", "S=10", "202405", 1,
         "P:210@20240501 U:30@20240501"},
        {"a part on two paths is ordered for the earlier one", "S:3 A:1 B:1 P:0", "S>A*1 S>B*1 A>P*1 B>P*1",
         "S=1 A=3 B=10 P=2", "S=4", "202405", 1, "P:8@20240418 A:4@20240427 B:4@20240420"},
        {"the deeper path wins even with shorter lead times", "S:3 A:1 B:1 P:0", "S>A*1 A>B*1 B>P*2 S>P*1",
         "A=1 B=1 P=1", "S=2", "202405", 1, "P:6@20240428 B:2@20240429 A:2@20240430"},
        {"production starts on day 28, back over the turn of the year", "S:3 P:0", "S>P*2", "S=27 P=1", "S=5", "202401",
         28, "P:10@20231231"},
        {"a planned item below another is due for the parent", "S:3 B:2 P:0", "S>B*1 B>P*1", "S=5 B=2 P=1", "S=1 B=4",
         "202403", 1, "P:1@20240222 B:1@20240223"},
        {"a negative quantity with a yield rounds toward zero", "S:3 P:0", "S>P*-3%40", "", "S=1", "202405", 1,
         "P:0@20240501"},
        {"a zero lead time everywhere keeps every date on the start day", "S:3 U:1 P:0", "S>U*1 U>P*1", "S=0", "S=1",
         "202402", 28, "P:1@20240228 U:1@20240228"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Each Load resets the tables, so the cases do not see one another's data.
        Model m = Load(c.items, c.lines, c.leads, c.plan, c.month);
        // Written before Explode, because the start day moves every order-by date.
        WriteStartDay(Db(), c.startDay);
        clsExplosion e(&dao);
        std::string got, model;
        for (const auto& r : e.Explode(c.month, "20240101")) {
            got += (got.empty() ? "" : " ") + r.Code + ":" + std::to_string(r.Need) + "@" + r.OrderBy;
            // The model's need is clamped at 0, as the negative-quantity case expects. The model
            // is looked up per returned code, so this comparison checks values. The row order is
            // checked only by c.rows.
            model += (model.empty() ? "" : " ") + r.Code + ":" + std::to_string(std::max(0LL, m.Demand(r.Code))) + "@" +
                     DateBefore(c.month, c.startDay, m.Offset(r.Code));
        }
        EXPECT_EQ(got, c.rows);
        EXPECT_EQ(got, model);
        // The dates as every desk reads them back from the month's rows.
        clsDao other;
        ASSERT_EQ(other.OpenDatabase(path), 0);
        clsDueDates stored;
        stored.Load(*other.GetDatabase(), c.month);
        std::string back;
        for (const auto& r : e.ComputeNeeds(c.month))
            back += (back.empty() ? "" : " ") + r.Code + ":" + std::to_string(r.Need) + "@" + stored.Of(r.Code);
        EXPECT_EQ(back, c.rows);
        other.Close();
    }
}

// The stored rows of yields and lead times as another program or an import
// may leave them: in any order, spelt in another case, among rows of lines
// and items that are gone; the lines themselves stored out of key order.
TEST_P(LeadTimes, YieldsAndLeadTimesCountWhateverTheOrderAndSpellingOfTheirRows) {
    struct Case {
        const char* what;
        const char* yields;  // "P>C%Y" rows in the order stored
        const char* leads;   // "CODE=DAYS" rows in the order stored
    };
    const Case cases[] = {
        {"in key order", "A>P%95 S>A%90 S>B%80 S>C%70 S>D%60", "A=2 B=3 C=4 D=5 P=1 S=1"},
        {"in reverse order, spelt otherwise", "s>d%60 S>c%70 s>B%80 S>a%90 a>p%95", "s=1 p=1 d=5 C=4 b=3 a=2"},
        {"a parent's rows in another order than its lines", "S>D%61 S>A%91 C>P%7 S>C%71 S>B%81", "P=2 S=1 D=9"},
        {"among rows of lines and items that are gone", "X>P%10 S>C%70 B>P%33 Y>Z%5 S>A%90 A>Q%20 S>Q%1",
         "X=7 B=3 Q=9 A=2 Z=1"},
        {"left empty by another program (the defaults)", "S>A%NULL S>B%80 A>P%NULL", "A=NULL B=3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Model m =
            Load("S:3 A:1 B:1 C:1 D:1 P:0", "A>P*5 S>D*4 S>B*2 D>P*8 S>A*1 C>P*7 S>C*3 B>P*6", "", "S=7", "202405");
        // Casting to unsigned char keeps std::toupper defined for any byte. The model's keys are
        // upper case, so a lower-case row must match the same model line.
        auto upper = [](std::string t) {
            for (char& ch : t) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
            return t;
        };
        for (const auto& w : SpecWords(c.yields)) {
            std::string pc = GetToken(w, 1, "%"), parent = GetToken(pc, 1, ">"), child = GetToken(pc, 2, ">");
            Exec("INSERT INTO LineYield (CD1, CD2, YIELD) VALUES ('" + parent + "', '" + child + "', " +
                 GetToken(w, 2, "%") + ")");
            // The model takes a yield only for a line that exists and only when the value is not
            // NULL. Rows for lines that are gone (X>P, Y>Z, A>Q, S>Q) leave it unchanged, and NULL
            // leaves 100.
            for (auto& l : m.lines)
                if (l.parent == upper(parent) && l.child == upper(child) && GetToken(w, 2, "%") != "NULL")
                    l.yield = std::stoi(GetToken(w, 2, "%"));
        }
        for (const auto& w : SpecWords(c.leads)) {
            std::string code = GetToken(w, 1, "=");
            Exec("INSERT INTO ItemLead (CD, LEADDAYS) VALUES ('" + code + "', " + GetToken(w, 2, "=") + ")");
            // A NULL lead time leaves the code out of the model, so Lead reads it as 0.
            if (GetToken(w, 2, "=") != "NULL") m.lead[upper(code)] = std::stoi(GetToken(w, 2, "="));
        }
        std::string got, model;
        for (const auto& r : clsExplosion(&dao).Explode("202405", "20240101")) {
            got += (got.empty() ? "" : " ") + r.Code + ":" + std::to_string(r.Need) + "@" + r.OrderBy;
            model += (model.empty() ? "" : " ") + r.Code + ":" + std::to_string(std::max(0LL, m.Demand(r.Code))) + "@" +
                     DateBefore("202405", 1, m.Offset(r.Code));
        }
        // No literal rows here: only agreement with the model, whatever order and spelling the
        // stored rows have.
        EXPECT_EQ(got, model);
    }
}

// An import refused by a record of an unknown item or line in its middle
// (on a server found by a write sent without waiting): named by its line,
// and nothing of the file written.
TEST_P(LeadTimes, AnImportNamesTheRecordOfAnUnknownItemOrLineAndWritesNothing) {
    // Loaded once for both cases. Each import is expected to write nothing, so the data stays the
    // same between them.
    Load("S:3 A:1 B:1 P:0", "S>A*1 S>B*1 A>P*1", "", "S=1", "202405");
    struct Case {
        PlanningLayout layout;
        const char* text;
        const char* mustSay;
    };
    const Case cases[] = {
        {PlanningLayout::Yields, "S,A,90\r\nS,Z,50\r\nA,P,80\r\n", "2行目]\n構成 (親 S → 子 Z) は登録されていません。"},
        {PlanningLayout::LeadTimes, "A,3\r\nZ,4\r\nB,5\r\n", "2行目]\n品番[Z]は登録されていません。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string csv = dir.File("in.csv");
        WriteText(csv, c.text);
        // The text carries its own CRLF line ends, so the failing record is the second of three.
        std::string m = ImportPlanning(Db(), c.layout, csv, false, true);
        EXPECT_NE(m.find(c.mustSay), std::string::npos) << m;
        // The first record (S,A,90 or A,3) is valid and comes before the bad one. Reading the
        // defaults back shows that not even it was written.
        EXPECT_EQ(ReadYield(Db(), "S", "A"), 100);
        EXPECT_EQ(ReadLeadTime(Db(), "A"), 0);
    }
}

TEST_P(LeadTimes, ValuesBeyondTheLimitsRefuseTheExplosionNamingTheItem) {
    struct Case {
        const char* what;
        const char* lines;
        const char* leads;
        const char* month;
        const char* mustName;
    };
    const Case cases[] = {
        {"a need beyond 2^53 through a yield", "S>P*9007199254740990%99", "", "202405", "品番 P の必要数"},
        {"an order-by date before 1900", "S>P*1", "S=365 P=365", "190003", "品番 P の発注期限"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Load("S:3 P:0", c.lines, c.leads, "S=1", c.month);
        // Seeds a Supply row for P. The final check shows that a refused explosion leaves it
        // unchanged.
        Exec("INSERT INTO Supply (OYM, CD, NEED, ZAIKO, SUPPLY) VALUES ('" + std::string(c.month) + "', 'P', 7, 0, 7)");
        try {
            clsExplosion(&dao).Explode(c.month, "20240101");
            // Reached only when Explode returns without throwing ExplosionError.
            ADD_FAILURE() << "not refused";
        } catch (const ExplosionError& e) {
            EXPECT_NE(std::string(e.what()).find(c.mustName), std::string::npos) << e.what();
        }
        // Rows joins the named columns of each row with "|".
        EXPECT_EQ(Rows("SELECT * FROM Supply", {"CD", "NEED"}), std::vector<std::string>{"P|7"});
    }
}

// Each change is preceded by an explosion, so the month is current before it. Setting the lead
// back to 0 after 4 still counts as a change.
TEST_P(LeadTimes, EveryChangeOfALeadTimeAYieldOrTheStartDayMakesTheMonthOutOfDate) {
    Load("S:3 U:1 P:0", "S>U*2 U>P*3", "", "S=5", "202405");
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"lead time", [&] { WriteLeadTime(Db(), "U", 4); }},
        {"lead time back to 0", [&] { WriteLeadTime(Db(), "U", 0); }},
        {"yield", [&] { WriteYield(Db(), "s", "u", 80); }},
        {"start day", [&] { WriteStartDay(Db(), 15); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        clsExplosion(&dao).Explode("202405", "20240101");
        ASSERT_TRUE(Current("202405"));
        change();
        EXPECT_FALSE(Current("202405"));
    }
    // The writes used "s"/"u" and the reads use "u" or "S"/"U", so codes match whatever their
    // case. The values are the last ones written.
    EXPECT_EQ(ReadLeadTime(Db(), "u"), 0);
    EXPECT_EQ(ReadYield(Db(), "S", "U"), 80);
    EXPECT_EQ(ReadStartDay(Db()), 15);
}

TEST_P(LeadTimes, WritesRefuseValuesOutOfRangeAndUnknownItemsOrLines) {
    // No plan, so the explosion gives nothing. It still makes the month current, which every
    // refused write must keep.
    Load("S:3 P:0", "S>P*1", "", "", "202405");
    clsExplosion(&dao).Explode("202405", "20240101");
    const std::vector<std::tuple<const char*, std::function<void()>, const char*>> cases = {
        {"lead time 366", [&] { WriteLeadTime(Db(), "P", 366); }, "手配日数には 0 から 365 までの整数"},
        {"negative lead time", [&] { WriteLeadTime(Db(), "P", -1); }, "手配日数"},
        {"lead time of an unknown item", [&] { WriteLeadTime(Db(), "Q", 1); }, "品番[Q]は登録されていません。"},
        {"yield 0", [&] { WriteYield(Db(), "S", "P", 0); }, "歩留まりには 1 から 100 までの整数"},
        {"yield 101", [&] { WriteYield(Db(), "S", "P", 101); }, "歩留まり"},
        {"yield of an unknown line", [&] { WriteYield(Db(), "P", "S", 50); }, "構成 (親 P → 子 S)"},
        {"start day 29", [&] { WriteStartDay(Db(), 29); }, "生産開始日には 1 から 28 までの整数"},
        {"start day 0", [&] { WriteStartDay(Db(), 0); }, "生産開始日"},
    };
    for (const auto& [what, write, mustName] : cases) {
        SCOPED_TRACE(what);
        try {
            write();
            ADD_FAILURE() << "not refused";
        } catch (const PlanningInputError& e) {
            EXPECT_NE(std::string(e.what()).find(mustName), std::string::npos) << e.what();
        }
        // A refused write leaves the month current.
        EXPECT_TRUE(Current("202405"));
    }
    // No refused write, not even the out-of-range lead 366, stored anything.
    EXPECT_TRUE(ReadLeadTimes(Db()).empty());
    EXPECT_TRUE(ReadYields(Db()).empty());
}

// Rows of lines that are gone, as an earlier version left them: they give
// no need, are not exported, and a line copied in anew starts at 100 %.
TEST_P(LeadTimes, YieldsLeftWithoutTheirLineCountNowhereAndGoWhenTheLineComesBack) {
    Load("S:3 U:1 T:1 P:0", "S>U*2 U>P*3%50", "", "S=5", "202405");
    // Leaves rows for T>P and S>P, where no such line exists. T is an item but has no line to P
    // yet.
    Exec("INSERT INTO LineYield (CD1, CD2, YIELD) VALUES ('T', 'P', 25)");
    Exec("INSERT INTO LineYield (CD1, CD2, YIELD) VALUES ('S', 'P', 10)");
    std::string got;
    // Only U>P is listed, because rows whose line is gone are left out.
    for (const auto& y : ReadYields(Db())) got += y.Parent + ">" + y.Child + "%" + std::to_string(y.Percent) + " ";
    EXPECT_EQ(got, "U>P%50 ");
    got.clear();
    for (const auto& r : clsExplosion(&dao).Explode("202405", "20240101"))
        got += r.Code + ":" + std::to_string(r.Need) + " ";
    // U = 5*2 = 10, and P = ceil(3*10*100/50) = 60. The S>P row of 10 % adds nothing.
    EXPECT_EQ(got, "P:60 U:10 ");
    clsStructCopy copy(&dao);
    // Once the copy has given T a line to P, the stale 25 row does not count: T>P reads 100, while
    // U>P keeps its 50.
    ASSERT_TRUE(copy.Apply(copy.Preview("U", "T")).written);
    EXPECT_EQ(ReadYield(Db(), "T", "P"), 100);
    EXPECT_EQ(ReadYield(Db(), "U", "P"), 50);
}

TEST_P(LeadTimes, DataWithoutThePlanningTablesReadsTheDefaultsAndExplodesAsBefore) {
    Load("S:3 U:1 P:0", "S>U*2 U>P*3", "", "S=5", "202405");
    // SchemaChanged is called after the drops and before any read.
    for (const char* t : {"ItemLead", "LineYield", "DataOption", "SupplyDue"}) Exec(std::string("DROP TABLE ") + t);
    dao.GetDatabase()->SchemaChanged();
    // Without the tables, the start day reads 1 and every yield reads 100.
    EXPECT_EQ(ReadStartDay(Db()), 1);
    EXPECT_EQ(ReadYield(Db(), "S", "U"), 100);
    std::string got;
    for (const auto& r : clsExplosion(&dao).Explode("202405", "20240101"))
        got += r.Code + ":" + std::to_string(r.Need) + "@" + r.OrderBy + " ";
    // U = 5*2 = 10 and P = 3*10 = 30. Both are due on the start day, 20240501.
    EXPECT_EQ(got, "P:30@20240501 U:10@20240501 ");
    // Nothing added for dates that are all on the start day.
    EXPECT_FALSE(HasAdditiveTable(Db(), kSupplyDueTable));
    clsDueDates d;
    d.Load(Db(), "202405");
    EXPECT_EQ(d.Of("P"), "20240501");
    // A first lead time adds its table inside its write.
    WriteLeadTime(Db(), "P", 3);
    EXPECT_EQ(ReadLeadTimes(Db()).size(), 1u);
}

// Each check returns an empty string for accepted text and a message otherwise. Empty lead days
// are accepted. A full-width digit, a decimal and a leading zero ("0100") are refused.
TEST(LeadTimeTexts, TypedValuesAreCheckedAsTheOtherNumberFields) {
    struct Case {
        std::string (*check)(const std::string&);
        const char* text;
        bool ok;
    };
    const Case cases[] = {
        {LeadDaysTextMessage, "", true},     {LeadDaysTextMessage, "365", true}, {LeadDaysTextMessage, "366", false},
        {LeadDaysTextMessage, "-1", false},  {LeadDaysTextMessage, "１", false}, {LeadDaysTextMessage, "1.5", false},
        {YieldTextMessage, "1", true},       {YieldTextMessage, "0", false},     {YieldTextMessage, "100", true},
        {YieldTextMessage, "0100", false},   {StartDayTextMessage, "28", true},  {StartDayTextMessage, "29", false},
        {StartDayTextMessage, "abc", false},
    };
    for (const auto& c : cases) EXPECT_EQ(c.check(c.text).empty(), c.ok) << c.text;
}

// DateBefore(month, day, n) gives the date n days before that day of the month. 2024 and 2000 are
// leap years; 2023 and 1900 are not. 366 days before 20240101 is 20221231, since 2023 has 365
// days.
TEST(LeadTimeDates, DaysCountOverMonthsYearsAndLeapDays) {
    EXPECT_EQ(DateBefore("202403", 1, 1), "20240229");
    EXPECT_EQ(DateBefore("202303", 1, 1), "20230228");
    EXPECT_EQ(DateBefore("202401", 1, 366), "20221231");
    EXPECT_EQ(DateBefore("200003", 1, 1), "20000229");
    EXPECT_EQ(DateBefore("190003", 1, 1), "19000228");
    EXPECT_EQ(DateText("20240105", '/'), "2024/01/05");
}

TEST(OrderSchedule, RowsBeforeTodayAreOverdueAndTheScheduleGoesBySupplierThenDate) {
    // Only the kind, source, code and order-by columns are filled; the rest stay empty.
    auto row = [](const char* kind, const char* source, const char* code, const char* date) {
        std::vector<std::string> r(kSupColumnCount + 1);
        r[kSupTehaiKbn] = kind;
        r[kSupTehaiSaki] = source;
        r[kSupCode] = code;
        r[kSupOrderBy] = date;
        return r;
    };
    const std::vector<std::vector<std::string>> rows = {
        row("仕入先", "S1", "B", "2024/05/03"), row("仕入先", "S2", "C", "2024/04/30"),
        row("仕入先", "S1", "A", "2024/05/01"), row("仕入先", "S1", "D", "2024/05/01"),
        row("自達", "", "E", "2024/05/02")};
    // Against 20240502, C (04/30), A and D (05/01) are overdue. B (05/03) is not, and E, dated the
    // day itself, is not either.
    EXPECT_EQ(OverdueCount(rows, "20240502"), 3u);
    EXPECT_EQ(OverdueText(3), "期限切れ: 3件");
    EXPECT_FALSE(IsOverdue(rows[4], "20240502"));
    std::string got;
    for (const auto& l : ScheduleReport(rows, "2024年05月", "20240502").lines)
        got += l[1] + ":" + l[2] + ":" + l[8] + " ";
    // Rows are grouped by supplier, then by date. A and D share a date and keep their input order.
    // The row with no supplier comes last, even though "" sorts before "S1" as a string.
    EXPECT_EQ(got, "S1:A:期限切れ S1:D:期限切れ S1:B: S2:C:期限切れ :E: ");
}

// Instantiates every TEST_P of LeadTimes for each engine parameter.
VELMO_BOTH_ENGINES(LeadTimes);

}  // namespace
