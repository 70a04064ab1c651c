// 原価内訳: what an item's 費用計 is made of, kind by kind and direct child by
// direct child. The four costs of the items (主材費 SYUZAIHI, 加工費 KAKOUHI,
// 外注費 GAICHUUHI and the fourth, ETCHI, whose caption is the user's) are
// rolled up in the walk of the unit price (clsStructure::CostParts); 差額 is
// what the unit prices hold beyond their four costs (imported data may hold
// a price that is not their sum), so that the five add up to 費用計. The
// structure window's pane, the printout 原価内訳表 and velmo-cli cost show it.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "core/reports/reportdata.h"
#include "core/structure/structure.h"

// 主材費, 加工費, 外注費, the fourth cost, 差額.
constexpr int kCostKinds = 5;
constexpr int kCostDiff = 4;
// The captions of the five kinds; the fourth is the user's caption of ETCHI
// (settings, section MASITEM).
std::array<std::string, kCostKinds> CostKindCaptions();
// Where the kinds are shown: how 差額 is meant.
extern const char* const kCostDiffNote;

// An amount by kind: 費用計 and the five parts of it.
struct sCostSplit {
    double Total = 0;
    std::array<double, kCostKinds> Kinds{};  // the four costs, then 差額 = Total - their sum
};
sCostSplit SplitOf(const clsStructure::sCostParts& parts);

// An amount by kind as shown ("#,##0.##"): the four costs each rounded to
// the cent and 差額 what the total shown leaves of them, so that the five
// shown add up to the total shown to the cent; each one's share of the total
// ("12.5%"; "-" for a total of 0).
struct sCostTexts {
    std::string Total;
    std::array<std::string, kCostKinds> Amounts;
    std::array<std::string, kCostKinds> Shares;
    std::array<double, kCostKinds> Shown{};  // the amounts shown, as numbers
};
sCostTexts CostTexts(const sCostSplit& split);

// What one live direct line adds to its parent's 費用計, by kind.
struct sChildCost {
    int Line = 0;      // position in Lines
    std::string Code;  // the child as the line spells it
    std::string Name;  // "" without an item record
    long long Quantity = 0;
    sCostSplit Cost;
};

struct sCostBreakdown {
    std::string Code;
    bool AllLevels = false;
    sCostSplit Total;  // 費用計 of Code: its own item and every line below as the switch counts them
    sCostSplit Own;    // Code's own item
    // One per live direct line, by what it adds (費用計), the largest first;
    // equal ones in the order of the lines.
    std::vector<sChildCost> Children;
    // The own item counts (some amount of it is not 0).
    bool HasOwn() const;
};
// The breakdown of code over the structure held (the direct lines, or with
// allLevels everything below them, as CostTotal counts it).
sCostBreakdown CostBreakdown(clsStructure& s, const std::string& code, bool allLevels);

// velmo-cli cost: "KIND\tAMOUNT\tSHARE" per kind, per direct child
// "CHILD\tQTY\tA1\tA2\tA3\tA4\tDIFF\tTOTAL", and the total line's text
// ("# 費用計: TOTAL").
std::vector<std::vector<std::string>> CostKindRows(const sCostBreakdown& b);
std::vector<std::string> ChildCostRow(const sChildCost& c);
std::string CostTotalLine(const sCostBreakdown& b);

// The printout 原価内訳表 of code: per direct child, in the order of the
// breakdown, the texts 0 code, 1 name, 2 quantity, 3-6 the four costs,
// 7 差額, 8 費用計, 9 share of the code's 費用計, then the code's own item as
// a last line when it counts (name "(自品目)"). Header: the total, the
// fourth caption and three lines: the code, its five totals, and how 差額
// is meant.
ReportSnapshot BreakdownReport(clsStructure& s, const std::string& code, bool allLevels);
