// 構成比較 on both engines, against a small computation of its own: the
// totals by enumerating every path of the case's lines, the direct lines by
// reading them off the case.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "common/exactsum.h"
#include "common/formats/sjis.h"
#include "common/settings.h"
#include "core/records/keys.h"
#include "core/structure/structcompare.h"
#include "core/structure/structtools.h"
#include "datastore/udaoment.h"
#include "tests/support/dbfixture.h"
#include "tests/support/structdata.h"

namespace {

struct SpecLine {
    std::string parent, child;
    long long qty;
    int kflg, cflg;
};

std::vector<SpecLine> ParseLines(const std::string& spec) {
    std::vector<SpecLine> out;
    for (const auto& w : SpecWords(spec)) {
        std::string pc = GetToken(w, 1, "*"), rest = GetToken(w, 2, "*");
        std::string k = GetToken(rest, 2, ":"), c = GetToken(rest, 3, ":");
        out.push_back({GetToken(pc, 1, ">"), GetToken(pc, 2, ">"), std::stoll(GetToken(rest, 1, ":")),
                       k.empty() ? 1 : std::stoi(k), c.empty() ? 0 : std::stoi(c)});
    }
    return out;
}

std::map<std::string, double> ParsePrices(const std::string& spec) {
    std::map<std::string, double> out;
    for (const auto& w : SpecWords(spec)) out[FoldCode(GetToken(w, 1, ":"))] = std::stod(GetToken(w, 3, ":"));
    return out;
}

// One side as the comparison should see it, worked out from the case: per
// folded code its quantity (and the flags of its direct line).
struct Expected {
    long long qty = 0;
    int kflg = 0, cflg = 0;
};

// Every path below code, one by one (the cases are small and free of loops).
void EnumeratePaths(const std::vector<SpecLine>& lines, const std::string& code, __int128 product,
                    std::map<std::string, __int128>& totals) {
    for (const auto& l : lines)
        if (FoldCode(l.parent) == FoldCode(code)) {
            totals[FoldCode(l.child)] += product * l.qty;
            EnumeratePaths(lines, l.child, product * l.qty, totals);
        }
}

std::map<std::string, Expected> ExpectedSide(const std::vector<SpecLine>& lines, const std::string& root, bool all) {
    std::map<std::string, Expected> out;
    if (!all) {
        for (const auto& l : lines)
            if (FoldCode(l.parent) == FoldCode(root)) out[FoldCode(l.child)] = {l.qty, l.kflg, l.cflg};
        return out;
    }
    std::map<std::string, __int128> totals;
    EnumeratePaths(lines, root, 1, totals);
    for (const auto& [code, t] : totals) out[code] = {static_cast<long long>(t), 0, 0};
    return out;
}

double ExpectedCost(const std::vector<SpecLine>& lines, const std::map<std::string, double>& prices,
                    const std::string& root, bool all) {
    auto price = [&](const std::string& c) {
        auto it = prices.find(FoldCode(c));
        return it == prices.end() ? 0.0 : it->second;
    };
    double cost = price(root);
    for (const auto& [code, e] : ExpectedSide(lines, root, all)) cost += static_cast<double>(e.qty) * price(code);
    return cost;
}

// Rows as "MARK code qtyA qtyB [flags]" keyed by folded code (the names are
// checked on their own).
std::map<std::string, std::string> RowsByKey(const sCompareResult& r) {
    std::map<std::string, std::string> out;
    for (const auto& row : r.Rows) {
        std::vector<std::string> texts = CompareRowTexts(row, r.AllLevels);
        texts.erase(texts.begin() + 2);
        std::string t;
        for (const auto& x : texts) t += (t.empty() ? "" : " ") + x;
        out[FoldCode(row.Code)] = t;
    }
    return out;
}

std::map<std::string, std::string> ExpectedRows(const std::map<std::string, Expected>& a,
                                                const std::map<std::string, Expected>& b, bool all,
                                                const std::map<std::string, std::string>& shown) {
    std::map<std::string, std::string> out;
    std::map<std::string, int> keys;
    for (const auto& [k, e] : a) keys[k] |= 1;
    for (const auto& [k, e] : b) keys[k] |= 2;
    for (const auto& [k, in] : keys) {
        bool inA = in & 1, inB = in & 2;
        Expected ea = inA ? a.at(k) : Expected{}, eb = inB ? b.at(k) : Expected{};
        std::string mark = !inA                                                           ? "+"
                           : !inB                                                         ? "-"
                           : ea.qty != eb.qty || ea.kflg != eb.kflg || ea.cflg != eb.cflg ? "~"
                                                                                          : "=";
        auto n = [](bool in, long long v) { return in ? std::to_string(v) : std::string(); };
        std::string code = shown.count(k) ? shown.at(k) : k;  // the spelling is checked on its own
        std::string t = mark + " " + code + " " + n(inA, ea.qty) + " " + n(inB, eb.qty);
        if (!all) t += " " + n(inA, ea.kflg) + " " + n(inA, ea.cflg) + " " + n(inB, eb.kflg) + " " + n(inB, eb.cflg);
        out[k] = t;
    }
    return out;
}

class StructCompare : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        SetSettingsPath(dir.File("Velmo.ini"));
    }
    void TearDown() override { SetSettingsPath(""); }

    // A second data store of the same engine (last month's copy).
    clsDao& Second() {
        if (!path2.empty()) return dao2;
        path2 = GetParam() == Engine::File ? dir.File("last.mdb") : server2.Create();
        CreateSchema(path2, 0);
        EXPECT_EQ(dao2.OpenDatabase(path2), 0);
        return dao2;
    }

    ServerDatabase server2;
    std::string path2;
    clsDao dao2;
};
VELMO_BOTH_ENGINES(StructCompare);

struct CompareCase {
    const char* what;
    const char* itemsA;
    const char* linesA;
    const char* itemsB;  // nullptr: B is in the same data
    const char* linesB;
    const char* a;
    const char* b;
};

const CompareCase kCases[] = {
    {"two products sharing sub-assemblies", "S1:3:100 S2:3:200 U1:1:10 U2:1:20 P1:0:1 P2:0:2 P3:0:3 P4:0:4",
     "S1>U1*2 S1>U2*1 S1>P3*1 U1>U2*3 U1>P2*1 U2>P1*2 S2>U1*2 S2>U2*2:0 S2>P4*5 S2>P3*1:1:1", nullptr, nullptr, "S1",
     "S2"},
    {"a part on two paths and directly", "B1:2:0 B2:2:0 U1:1:5 U2:1:6 P:0:7",
     "B1>U1*2 B1>U2*3 B1>P*1 U1>P*4 U2>P*5 B2>U1*2 B2>U2*1", nullptr, nullptr, "B1", "B2"},
    {"case-different spellings of one code", "A:2:1 B:2:1 P1:1:10 U:1:5 X:0:100",
     "A>p1*2 A>U*1 U>P1*3 P1>X*5 B>P1*5 B>u*1", nullptr, nullptr, "A", "B"},
    {"the same code in a second data file", "B001:2:1000 U1:1:100 P1:0:10 P2:0:20", "B001>U1*2 B001>P1*1 U1>P2*3",
     "B001:2:1200 U1:1:90 P1:0:11 P2:0:20 P3:0:30", "B001>U1*2:0 B001>P1*2 U1>P2*4 U1>P3*1", "B001", "b001"},
    {"a product with itself", "B:2:3 U:1:2 P:0:1", "B>U*2 U>P*3 B>P*1", nullptr, nullptr, "B", "B"},
};

TEST_P(StructCompare, RowsCountsAndCostsAgreeWithEveryPathCounted) {
    if (path.empty()) return;
    for (const CompareCase& c : kCases) {
        SCOPED_TRACE(c.what);
        // Each case on fresh tables.
        for (const char* t : {"iStruct", "MasItem"}) Exec(std::string("DELETE FROM ") + t);
        InsertItems(dao, c.itemsA);
        InsertLines(dao, c.linesA);
        clsDao* daoB = &dao;
        if (c.itemsB) {
            daoB = &Second();
            ExecAll(*daoB, {"DELETE FROM iStruct", "DELETE FROM MasItem"});
            InsertItems(*daoB, c.itemsB);
            InsertLines(*daoB, c.linesB);
        }
        std::vector<SpecLine> la = ParseLines(c.linesA), lb = ParseLines(c.itemsB ? c.linesB : c.linesA);
        auto pa = ParsePrices(c.itemsA), pb = ParsePrices(c.itemsB ? c.itemsB : c.itemsA);
        for (bool all : {false, true}) {
            SCOPED_TRACE(all ? "all levels" : "one level");
            sCompareResult r = CompareStructures({&dao, c.a, ""}, {daoB, c.b, c.itemsB ? "last" : ""}, all);
            std::map<std::string, std::string> shown;
            for (const auto& row : r.Rows) shown[FoldCode(row.Code)] = row.Code;
            auto ea = ExpectedSide(la, c.a, all), eb = ExpectedSide(lb, c.b, all);
            EXPECT_EQ(RowsByKey(r), ExpectedRows(ea, eb, all, shown));
            int counts[4] = {};
            for (const auto& row : r.Rows) ++counts[std::string("+-~=").find(row.Mark)];
            EXPECT_EQ(r.Added, counts[0]);
            EXPECT_EQ(r.Removed, counts[1]);
            EXPECT_EQ(r.Changed, counts[2]);
            EXPECT_EQ(r.Unchanged, counts[3]);
            EXPECT_EQ(r.Rows.size(), ea.size() + eb.size() - static_cast<size_t>(counts[2] + counts[3]));
            // Sorted as the lists sort (these codes are ASCII: byte order).
            std::vector<std::string> codes;
            for (const auto& row : r.Rows) codes.push_back(row.Code);
            EXPECT_TRUE(std::is_sorted(codes.begin(), codes.end()));
            // The window's roll-up in each side's own prices (no case variants
            // in the costed cases: the roll-up compares spellings exactly).
            if (std::string(c.what).find("case") == std::string::npos) {
                EXPECT_DOUBLE_EQ(r.CostA, ExpectedCost(la, pa, c.a, all));
                EXPECT_DOUBLE_EQ(r.CostB, ExpectedCost(lb, pb, c.b, all));
            }
        }
    }
}

TEST_P(StructCompare, SpellingNamesAndTextsOfTheRows) {
    if (path.empty()) return;
    InsertItems(dao, "A:2:1 B:2:2 p1:1:10 U:1:5 X:0:100");
    InsertLines(dao, "A>p1*2 A>U*1 U>P1*3 P1>X*5 B>P1*5 B>X*1:0:1");
    InsertItems(Second(), "B:2:3 P1:1:11 X:0:90");
    ExecAll(dao2, {"UPDATE MasItem SET NAME = 'new name of X' WHERE CD = 'X'"});
    InsertLines(dao2, "B>P1*5 B>X*2");
    // One level: paired by code as the key columns compare; the code as B
    // spells it; the name of B's item, else A's.
    sCompareResult one = CompareStructures({&dao, "a", ""}, {&dao, "B", ""}, false);
    EXPECT_EQ(one.CodeA, "A");
    std::vector<std::vector<std::string>> texts;
    for (const auto& row : one.Rows) texts.push_back(CompareRowTexts(row, false));
    EXPECT_EQ(texts, (std::vector<std::vector<std::string>>{{"~", "P1", "name of p1", "2", "5", "1", "0", "1", "0"},
                                                            {"-", "U", "name of U", "1", "", "1", "0", "", ""},
                                                            {"+", "X", "name of X", "", "1", "", "", "0", "1"}}));
    // All levels: p1 and P1 are one item below A (2 + 1 x 3).
    sCompareResult all = CompareStructures({&dao, "A", ""}, {&dao2, "B", "last.mdb"}, true);
    texts.clear();
    for (const auto& row : all.Rows) texts.push_back(CompareRowTexts(row, true));
    EXPECT_EQ(texts, (std::vector<std::vector<std::string>>{{"=", "P1", "name of P1", "5", "5"},
                                                            {"-", "U", "name of U", "1", ""},
                                                            {"~", "X", "new name of X", "25", "2"}}));
    EXPECT_EQ(CompareShownRows(all, false).size(), 2u);
    EXPECT_EQ(CompareShownRows(all, true).size(), 3u);
}

TEST_P(StructCompare, RefusalsNameTheItemTheLoopAndTheData) {
    if (path.empty()) return;
    InsertItems(dao, "A:2:0 U:1:0 V:1:0 W:1:0 C:2:0 D:1:0 E:0:0 F:0:0 G:2:0 Q:1:0 R:1:0");
    InsertLines(dao,
                "A>U*1 U>V*1 V>W*1 W>U*1 "
                "C>D*134217728 D>E*67108864 D>F*67108865 "
                "G>Q*1 Q>r*1 R>q*1");
    auto refusal = [&](const std::string& a, const std::string& b, bool all, const std::string& where = "") {
        try {
            CompareStructures({&dao, a, ""}, {&dao, b, where}, all);
        } catch (const StructToolError& e) {
            return std::string(e.what());
        }
        return std::string("(compared)");
    };
    struct Case {
        std::string a, b;
        bool all;
        std::string where, message;
    };
    const Case cases[] = {
        {"A", "C", true, "", "構成がループしています: U → V → W → U"},
        {"A", "C", false, "", "(compared)"},  // one level reads the direct lines only
        // Totals are exact up to 2^53: E is, F is not.
        {"C", "C", true, "", "品番 F の員数が扱える範囲(±9,007,199,254,740,992)を超えています。"},
        // A loop through spellings of one code, which the key columns take for
        // one: it closes where the walk meets Q again, spelt q.
        {"G", "G", true, "", "構成がループしています: Q → r → Q"},
        {"A", "NONE", false, "", "品番[NONE]は登録されていません。"},
        {"A", "NONE", false, "last.mdb", "品番[NONE]は登録されていません。 (last.mdb)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.a + " " + c.b);
        EXPECT_EQ(refusal(c.a, c.b, c.all, c.where), c.message);
    }
    // E's total is 2^53 exactly.
    Exec("DELETE FROM iStruct WHERE CD2 = 'F'");
    sCompareResult r = CompareStructures({&dao, "C", ""}, {&dao, "C", ""}, true);
    EXPECT_EQ(RowsByKey(r)["e"], "= E 9007199254740992 9007199254740992");
}

TEST_P(StructCompare, CsvAndPrintoutOfTheShownRows) {
    if (path.empty()) return;
    InsertItems(dao, "A:2:1 B:2:2 P1:0:10 P2:0:20 P3:0:30");
    InsertLines(dao, "A>P1*1 A>P2*2 B>P2*3:0:1 B>P3*1");
    sCompareResult r = CompareStructures({&dao, "A", ""}, {&dao, "B", ""}, false);
    std::string bytes, error;
    ASSERT_TRUE(CompareCsvBytes(r, false, bytes, error)) << error;
    EXPECT_EQ(bytes, ToSjis("差異,品番,通称名,員数A,員数B,管理対象A,チェック済A,管理対象B,チェック済B\r\n") +
                         "-,P1,\"name of P1\",1,,1,0,,\r\n~,P2,\"name of P2\",2,3,1,0,0,1\r\n"
                         "+,P3,\"name of P3\",,1,,,1,0\r\n");
    ReportSnapshot rep = CompareReport(r, true, "data.mdb", "");
    EXPECT_EQ(ReportText(rep),
              "# report: repCompare\n# title: 構成比較\n"
              "# subtitle: A: A name of A [data.mdb]\n"
              "# subtitle: B: B name of B\n"
              "# subtitle: 一階層　追加: 1　削除: 1　変更: 1　費用計: 51 → 92\n"
              "-\tP1\tname of P1\t1\t\t○\t\t\t\n"
              "~\tP2\tname of P2\t2\t3\t○\t\t\t○\n"
              "+\tP3\tname of P3\t\t1\t\t\t○\t\n");
    // A name Shift-JIS cannot hold refuses the file.
    Exec("UPDATE MasItem SET NAME = '🙂' WHERE CD = 'P3'");
    r = CompareStructures({&dao, "A", ""}, {&dao, "B", ""}, false);
    EXPECT_FALSE(CompareCsvBytes(r, false, bytes, error));
    EXPECT_NE(error.find("Shift-JIS"), std::string::npos);
}

// Hostile shapes: a chain of 10,000 levels, and two units shared at every
// one of 60 levels (2^59 paths to the last), end in totals or a message.
TEST(StructCompareShapes, DeepChainsAndPathsBeyondExactEnd) {
    TempDir dir;
    SetSettingsPath(dir.File("Velmo.ini"));
    std::string path = dir.File("data.mdb");
    CreateSchema(path, 0);
    clsDao dao;
    ASSERT_EQ(dao.OpenDatabase(path), 0);
    InsertChain(dao, 10000);
    sCompareResult r = CompareStructures({&dao, ChainCode(0), ""}, {&dao, ChainCode(1), ""}, true);
    EXPECT_EQ(r.Rows.size(), 10000u);
    EXPECT_EQ(r.Removed, 1);  // D000001, below the first only
    EXPECT_EQ(r.Unchanged, 9999);
    EXPECT_DOUBLE_EQ(r.CostA, 10001);

    LatticeSpec l = Lattice("TOP", 60);
    InsertItems(dao, "TOP:2:0 " + l.items);
    InsertLines(dao, l.lines);
    try {
        CompareStructures({&dao, "TOP", ""}, {&dao, "TOP", ""}, true);
        ADD_FAILURE() << "compared";
    } catch (const StructToolError& e) {
        // Level 55 holds the first totals of 2^54.
        EXPECT_TRUE(std::string(e.what()) == ExactRangeMessage("L55a", "員数") ||
                    std::string(e.what()) == ExactRangeMessage("L55b", "員数"))
            << e.what();
    }
    // One level of the same: two lines.
    EXPECT_EQ(CompareStructures({&dao, "TOP", ""}, {&dao, "TOP", ""}, false).Rows.size(), 2u);
    SetSettingsPath("");
}

}  // namespace
