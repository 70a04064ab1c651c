// 原価内訳 and 単価変更の影響 against small computations of their own: the
// roll-up by kind on hand-made structures, on the sample data and on a bench
// file; the effect of a new price against the 費用計 recomputed after the
// price is saved, on both engines.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "bench/benchdata.h"
#include "common/moneycents.h"
#include "common/ucommon.h"
#include "core/exchange/csvimport.h"
#include "core/master/itemmaster.h"
#include "core/structure/costbreakdown.h"
#include "core/structure/costimpact.h"
#include "datastore/udaors.h"
#include "tests/core/structure/structfixture.h"

namespace {

using Amounts = std::array<double, 5>;  // unit price, then the four costs

// The roll-up worked out on its own from the tables as the file holds them:
// an item's value plus, per line, quantity x the child's value, and with all
// levels quantity x what lies below the child (memoised by code).
class Reference {
public:
    explicit Reference(clsDao& dao) {
        Read(dao, "SELECT CD, TANKA, SYUZAIHI, KAKOUHI, GAICHUUHI, ETCHI FROM MasItem", [&](clsDaoRs& rs) {
            items_[rs.Text("CD")] = {rs.Double("TANKA"), rs.Double("SYUZAIHI"), rs.Double("KAKOUHI"),
                                     rs.Double("GAICHUUHI"), rs.Double("ETCHI")};
        });
        Read(dao, "SELECT CD1, CD2, INZU FROM iStruct", [&](clsDaoRs& rs) {
            lines_[rs.Text("CD1")].push_back({rs.Text("CD2"), rs.Double("INZU")});
        });
    }
    std::vector<std::string> Codes() const {
        std::vector<std::string> out;
        for (const auto& [c, v] : items_) out.push_back(c);
        return out;
    }
    // 費用計 and the five kinds, 差額 summed as a kind of its own.
    sCostSplit Total(const std::string& code, bool all) {
        Amounts t = Sum(Own(code), Below(code, all));
        sCostSplit s;
        s.Total = t[0];
        for (size_t k = 0; k < 4; ++k) s.Kinds[k] = t[k + 1];
        s.Kinds[4] = Sum(OwnDiff(code), BelowDiff(code, all));
        return s;
    }

private:
    static void Read(clsDao& dao, const std::string& sql, const std::function<void(clsDaoRs&)>& row) {
        clsDaoRs rs(dao.GetDatabase());
        rs.OpenRecordset(sql, 0);
        for (; !rs.IsEOF(); rs.MoveRecord(0)) row(rs);
        rs.Close();
    }
    static Amounts Sum(Amounts a, const Amounts& b) {
        for (size_t k = 0; k < a.size(); ++k) a[k] += b[k];
        return a;
    }
    static double Sum(double a, double b) { return a + b; }
    Amounts Own(const std::string& code) const {
        auto it = items_.find(code);
        return it == items_.end() ? Amounts{} : it->second;
    }
    double OwnDiff(const std::string& code) const {
        Amounts a = Own(code);
        return a[0] - a[1] - a[2] - a[3] - a[4];
    }
    Amounts Below(const std::string& code, bool all) {
        auto key = std::make_pair(code, all);
        if (auto m = memo_.find(key); m != memo_.end()) return m->second;
        Amounts t{};
        for (const auto& [child, q] : lines_[code]) {
            Amounts o = Own(child), b = all ? Below(child, true) : Amounts{};
            for (size_t k = 0; k < t.size(); ++k) t[k] += q * (o[k] + b[k]);
        }
        return memo_[key] = t;
    }
    double BelowDiff(const std::string& code, bool all) {
        auto key = std::make_pair(code, all);
        if (auto m = diffMemo_.find(key); m != diffMemo_.end()) return m->second;
        double t = 0;
        for (const auto& [child, q] : lines_[code]) t += q * (OwnDiff(child) + (all ? BelowDiff(child, true) : 0));
        return diffMemo_[key] = t;
    }
    std::map<std::string, Amounts> items_;
    std::map<std::string, std::vector<std::pair<std::string, double>>> lines_;
    std::map<std::pair<std::string, bool>, Amounts> memo_;
    std::map<std::pair<std::string, bool>, double> diffMemo_;
};

// Equal but for the rounding of sums of the size of `scale` (far below a cent).
void ExpectClose(double got, double want, const std::string& what, double scale = 0) {
    EXPECT_NEAR(got, want, 1e-12 * std::max({1.0, std::fabs(want), std::fabs(scale)})) << what;
}

// The breakdown of code agrees with the reference kind by kind, its 費用計 is
// the structure window's to the bit, and the five shown add up to the total
// shown to the cent.
void ExpectBreakdown(clsStructure& s, Reference& ref, const std::string& code, bool all) {
    std::string what = code + (all ? " all levels" : " one level");
    sCostBreakdown b = CostBreakdown(s, code, all);
    sCostSplit want = ref.Total(code, all);
    EXPECT_EQ(b.Total.Total, s.CostTotal(code, all)) << what;
    ExpectClose(b.Total.Total, want.Total, what + " total");
    for (size_t k = 0; k < kCostKinds; ++k)
        ExpectClose(b.Total.Kinds[k], want.Kinds[k], what + " kind " + std::to_string(k), want.Total);
    // What the lines and the item itself add is the whole.
    double parts = b.Own.Total;
    for (const sChildCost& c : b.Children) parts += c.Cost.Total;
    ExpectClose(parts, b.Total.Total, what + " children and own", b.Total.Total);
    for (size_t i = 1; i < b.Children.size(); ++i)
        EXPECT_GE(b.Children[i - 1].Cost.Total, b.Children[i].Cost.Total) << what << ": the dearest child first";
    sCostTexts t = CostTexts(b.Total);
    long long shown = 0;
    for (std::string a : t.Amounts) {
        a.erase(std::remove(a.begin(), a.end(), ','), a.end());
        std::optional<double> v = ParseFloat(a);
        ASSERT_TRUE(v) << a;
        shown += *MoneyCents(*v);
    }
    EXPECT_EQ(shown, *MoneyCents(b.Total.Total)) << what << ": " << t.Total;
    EXPECT_EQ(t.Total, FormatMoney(s.CostTotal(code, all))) << what;
}

// Items "CODE:KBN:PRICE:C1/C2/C3/C4" (costs 0 when left out).
void InsertCostItems(clsDao& dao, const std::string& spec) {
    std::vector<std::string> sql;
    for (const auto& w : SpecWords(spec)) {
        std::string costs = GetToken(w, 4, ":");
        std::string c[4];
        for (int k = 0; k < 4; ++k) c[k] = GetToken(costs, k + 1, "/").empty() ? "0" : GetToken(costs, k + 1, "/");
        sql.push_back("INSERT INTO MasItem (CD, KBN, NAME, TANKA, SYUZAIHI, KAKOUHI, GAICHUUHI, ETCHI) VALUES ('" +
                      GetToken(w, 1, ":") + "', " + GetToken(w, 2, ":") + ", 'name of " + GetToken(w, 1, ":") + "', " +
                      GetToken(w, 3, ":") + ", " + c[0] + ", " + c[1] + ", " + c[2] + ", " + c[3] + ")");
    }
    ExecAll(dao, sql);
}

class CostBreakdownTest : public StructFile {
protected:
    clsStructure& Open(const std::vector<std::string>& roots) {
        s = std::make_unique<clsStructure>(&dao);
        s->CdListInit(static_cast<int>(roots.size()));
        for (size_t i = 0; i < roots.size(); ++i) s->CdListAdd(static_cast<int>(i) + 1, roots[i]);
        s->LoadStructure();
        return *s;
    }
    // Opens the data file at file with every item as a root and checks the
    // breakdown of each one, one level and all levels.
    void ExpectEveryItem(const std::string& file, size_t items) {
        dao.Close();
        ASSERT_EQ(dao.OpenDatabase(file), 0);
        Reference ref(dao);
        std::vector<std::string> codes = ref.Codes();
        ASSERT_EQ(codes.size(), items);
        Open(codes);
        EXPECT_TRUE(s->Cycles().Empty());
        for (const std::string& code : codes)
            for (bool all : {false, true}) ExpectBreakdown(*s, ref, code, all);
    }
    std::unique_ptr<clsStructure> s;
};

struct RollUpCase {
    const char* what;
    const char* items;
    const char* lines;
    const char* root;
};

const RollUpCase kRollUps[] = {
    {"shared sub-assemblies", "S:3:5:1/1/1/2 B1:2:40:10/20/5/5 B2:2:30:30 U:1:12.5:2.5/10 P:0:1.25:1/0.25",
     "S>B1*1 S>B2*2 B1>U*2 B2>U*3 U>P*4 B1>P*1", "S"},
    {"prices that are not the sum of their costs", "B:2:100:10/20/30/35 U:1:7:9 P:0:0.1:0.03/0.03/0.03",
     "B>U*3 U>P*7 B>P*11", "B"},
    {"a part on two paths and directly", "B:2:0 U1:1:5:5 U2:1:6:1/1/1/1 P:0:7:1/2/3/1",
     "B>U1*2 B>U2*3 B>P*1 U1>P*4 U2>P*5", "B"},
    {"a child without an item record, holding lines", "B:2:10:10 P:0:3:3", "B>X*2 X>P*5", "B"},
};

TEST_F(CostBreakdownTest, KindsRollUpAsThePriceDoes) {
    for (const RollUpCase& c : kRollUps) {
        SCOPED_TRACE(c.what);
        Exec("DELETE FROM MasItem");
        Exec("DELETE FROM iStruct");
        InsertCostItems(dao, c.items);
        Lines(c.lines);
        Reference ref(dao);
        Open({c.root});
        for (bool all : {false, true}) ExpectBreakdown(*s, ref, c.root, all);
    }
}

TEST_F(CostBreakdownTest, ChildrenAreWhatTheirLinesAddTheDearestFirst) {
    // B holds U (3 x (own 7 + 7 x P)) and P (11 x 0.1) and has its own price.
    InsertCostItems(dao, "B:2:100:10/20/30/35 U:1:7:9 P:0:0.1:0.03/0.03/0.03");
    Lines("B>P*11 B>U*3 U>P*7");
    Open({"B"});
    sCostBreakdown all = CostBreakdown(*s, "B", true);
    ASSERT_EQ(all.Children.size(), 2u);
    EXPECT_EQ(all.Children[0].Code, "U");
    EXPECT_EQ(ChildCostRow(all.Children[0]),
              (std::vector<std::string>{"U", "3", "27.63", "0.63", "0.63", "0", "-5.79", "23.1"}));
    EXPECT_EQ(ChildCostRow(all.Children[1]),
              (std::vector<std::string>{"P", "11", "0.33", "0.33", "0.33", "0", "0.11", "1.1"}));
    EXPECT_TRUE(all.HasOwn());
    // One level: U counts its own price only, and P now costs less than U.
    sCostBreakdown one = CostBreakdown(*s, "B", false);
    EXPECT_EQ(ChildCostRow(one.Children[0]), (std::vector<std::string>{"U", "3", "27", "0", "0", "0", "-6", "21"}));
    auto rows = CostKindRows(one);
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"主材費", "37.33", "30.57%"}));
    EXPECT_EQ(rows[3], (std::vector<std::string>{"(その他費用)", "35", "28.67%"}));
    EXPECT_EQ(rows[4], (std::vector<std::string>{"差額", "-0.89", "-0.73%"}));
    EXPECT_EQ(CostTotalLine(one), "# 費用計: 122.1");  // 100 + 3 x 7 + 11 x 0.1
}

TEST(CostTexts, TheFiveShownAddUpToTheTotalShown) {
    struct Case {
        sCostSplit split;
        std::vector<std::string> amounts;
        std::string total;
    };
    const Case cases[] = {
        // Each cost rounds up; what rounding adds comes off 差額.
        {{0.25, {0.125, 0.125, 0, 0, 0}}, {"0.13", "0.13", "0", "0", "-0.01"}, "0.25"},
        {{1234.5, {1000, 200, 34.5, 0, 0}}, {"1,000", "200", "34.5", "0", "0"}, "1,234.5"},
        {{-3, {1, 1, 1, 1, -7}}, {"1", "1", "1", "1", "-7"}, "-3"},
        {{0, {0, 0, 0, 0, 0}}, {"0", "0", "0", "0", "0"}, "0"},
    };
    for (const Case& c : cases) {
        sCostTexts t = CostTexts(c.split);
        EXPECT_EQ(std::vector<std::string>(t.Amounts.begin(), t.Amounts.end()), c.amounts);
        EXPECT_EQ(t.Total, c.total);
    }
    EXPECT_EQ(CostTexts(cases[1].split).Shares[0], "81%");
    EXPECT_EQ(CostTexts(cases[3].split).Shares[0], "-");
}

TEST_F(CostBreakdownTest, EveryItemOfTheSampleData) {
    std::string sample = dir.File("sample.mdb");
    struct Quiet : CsvRunListener {
        void Status(const std::string&) override {}
        void Message(const std::string&) override {}
    } quiet;
    CsvRunOptions o;
    o.mdbPath = sample;
    const char* files[kCsvTableCount] = {"structure.csv", "items.csv", "partners.csv"};
    for (int t = 0; t < kCsvTableCount; ++t) {
        o.chosen[t] = o.header[t] = true;
        o.csvPath[t] = std::string(VELMO_SOURCE_DIR) + "/examples/" + files[t];
    }
    ASSERT_TRUE(clsCsvImport(quiet).Run(o));
    ExpectEveryItem(sample, 50);
}

TEST_F(CostBreakdownTest, EveryItemOfABenchFile) {
    // Shape (a) of the benchmarks, small: prices split into two costs whose
    // sum is not always the price to the last bit.
    std::string file = dir.File("bench.mdb");
    bench::MakeRealistic(file, 0.05);
    ExpectEveryItem(file, 1000);
}

TEST_F(CostBreakdownTest, AStoredLoopIsNamedAndEndsTheWalk) {
    InsertCostItems(dao, "A:2:1:1 B:1:2:2 P:0:3:3");
    Lines("A>B*2 B>A*1 B>P*4");
    Open({"A"});
    sCostBreakdown b = CostBreakdown(*s, "A", true);
    EXPECT_EQ(s->Cycles().Message(), "構成がループしています: A → B → A");
    EXPECT_EQ(b.Total.Total, s->CostTotal("A", true));
}

// ---------------------------------------------------------------------------
// 単価変更の影響

class PriceImpact : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        SetSettingsPath(dir.File("Velmo.ini"));
    }
    void TearDown() override { SetSettingsPath(""); }

    // The 費用計 (all levels) of code as the structure window shows it when
    // opened at code now.
    double Shown(const std::string& code) {
        clsStructure s(&dao);
        s.CdListInit(1);
        s.CdListAdd(1, code);
        s.LoadStructure();
        return s.CostTotal(code, true);
    }
    // Saves the costs through the item dialog's save (its price is their sum).
    void SaveCosts(const std::string& code, const std::array<std::string, 4>& costs) {
        std::optional<sItemForm> form = clsItemMaster(dao).LoadItem(code);
        ASSERT_TRUE(form);
        form->Costs = costs;
        std::string saved;
        sItemSaveUi ui{[](const std::string& m) { ADD_FAILURE() << m; }, [](const std::string&) { return true; }};
        ASSERT_EQ(clsItemMaster(dao).SaveItem(1, code, *form, ui, saved), 0);
    }
};
VELMO_BOTH_ENGINES(PriceImpact);

TEST_P(PriceImpact, EqualsThe費用計RecomputedAfterTheSave) {
    if (path.empty()) return;
    // P lies below U1 (twice per U1) and U2, both in B, and directly in B;
    // B is in the set S twice and in S2 once; Z holds nothing of P. The
    // prices are not the sums of their costs.
    InsertCostItems(dao,
                    "S:3:10.1:1 S2:3:3 B:2:100.3:50/50 U1:1:7.7:7 U2:1:0.3:0.1 P:0:1.1:0.5/0.25/0.25/0.1 Z:2:9 Q:0:2");
    InsertLines(dao, "S>B*2 S2>B*1 S2>Q*3 B>U1*3 B>U2*5 B>P*1 U1>P*2 U2>P*7 U1>U2*1 Z>Q*4");
    const std::vector<std::string> above{"S", "S2", "B", "U1", "U2"};
    std::map<std::string, double> before;
    for (const auto& c : above) before[c] = Shown(c);

    const std::array<std::string, 4> costs{"0.75", "0.3", "0.25", "0.1"};
    const double price = *CostTotal(costs);
    clsCostImpact impact(&dao);
    impact.Load("P");
    EXPECT_EQ(impact.OldPrice(), 1.1);
    std::vector<sImpactRow> rows = impact.Rows(price);
    EXPECT_EQ(impact.LoopMessage(), "");
    EXPECT_EQ(impact.OutOfRange, "");
    // Per one unit, over every path: U2 7; U1 2 + 7; B 1 + 3 x 9 + 5 x 7;
    // S 2 x B; S2 1 x B.
    std::map<std::string, double> quantity{{"U2", 7}, {"U1", 9}, {"B", 63}, {"S", 126}, {"S2", 63}};
    std::vector<std::string> order;
    for (const sImpactRow& r : rows) {
        order.push_back(r.Code);
        EXPECT_EQ(r.Name, "name of " + r.Code);
        EXPECT_EQ(r.Before, before[r.Code]) << r.Code;
        EXPECT_EQ(r.Quantity, quantity[r.Code]) << r.Code;
        EXPECT_EQ(r.Diff, (price - 1.1) * quantity[r.Code]) << r.Code;
        ExpectClose(r.After - r.Before, r.Diff, r.Code);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"S", "B", "S2", "U1", "U2"}));
    // Nothing was written.
    EXPECT_EQ(Shown("B"), before["B"]);

    // Saved through the item dialog, the window shows each After exactly.
    SaveCosts("P", costs);
    for (const sImpactRow& r : rows) EXPECT_EQ(Shown(r.Code), r.After) << r.Code;
    // Restored as it was stored (a price that is not the sum of its costs).
    Exec(
        "UPDATE MasItem SET TANKA = 1.1, SYUZAIHI = 0.5, KAKOUHI = 0.25, GAICHUUHI = 0.25, ETCHI = 0.1 WHERE CD = 'P'");
    for (const auto& c : above) EXPECT_EQ(Shown(c), before[c]) << c;
}

TEST_P(PriceImpact, AnItemNothingHoldsAndALoopAbove) {
    if (path.empty()) return;
    InsertCostItems(dao, "A:2:1 B:1:2 P:0:3:3 Q:0:4");
    InsertLines(dao, "A>B*2 B>A*1 B>P*4");
    clsCostImpact none(&dao);
    none.Load("Q");
    EXPECT_TRUE(none.Rows(10).empty());
    EXPECT_EQ(none.LoopMessage(), "");

    clsCostImpact loop(&dao);
    loop.Load("P");
    std::vector<sImpactRow> rows = loop.Rows(5);
    EXPECT_EQ(rows.size(), 2u);
    EXPECT_EQ(loop.LoopMessage(), "構成がループしています: B → A → B");

    // A loop through the item itself, below a set: met going up from P (as
    // P → B → P) and again walking down from C (as B → P → B), named once.
    Exec("DELETE FROM iStruct");
    InsertCostItems(dao, "C:3:0");
    InsertLines(dao, "C>A*1 A>B*2 B>P*4 P>B*1");
    clsCostImpact through(&dao);
    through.Load("P");
    through.Rows(5);
    std::string message = through.LoopMessage();
    EXPECT_EQ(message.rfind("構成がループしています: ", 0), 0u) << message;
    EXPECT_EQ(message.find('\n'), std::string::npos) << message;
}

}  // namespace
