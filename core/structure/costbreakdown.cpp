/*
 * Splits an item's unit price into four cost kinds plus a difference, and turns the split into the
 * texts of the cost breakdown view and report. CostBreakdown asks clsStructure for the total over
 * one or all levels, for the item's own figures and for the cost of each child line. CostTexts
 * formats any split in whole cents, so the five shown amounts add up to the shown total. The row,
 * line and report builders all format through CostTexts.
 */
#include "core/structure/costbreakdown.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "common/moneycents.h"
#include "common/ucommon.h"
#include "core/records/usersettings.h"

const char* const kCostDiffNote =
    "差額 = 単価 - 4つの費目の合計 (単価と費目が合わないデータの分)。表示の端数も差額に含め、"
    "5つの合計は費用計に一致します。";

std::array<std::string, kCostKinds> CostKindCaptions() {
    return {"主材費", "加工費", "外注費", ReadItemCaption(ItemCaption::Etchi), "差額"};
}

sCostSplit SplitOf(const clsStructure::sCostParts& parts) {
    sCostSplit s;
    s.Total = parts.Price;
    double costs = 0;
    for (int k = 0; k < 4; ++k) {
        s.Kinds[static_cast<size_t>(k)] = parts.Costs[static_cast<size_t>(k)];
        costs += parts.Costs[static_cast<size_t>(k)];
    }
    // Example: price 100 with costs 30, 20, 10 and 5 gives a difference of 35; a negative value
    // means the costs exceed the price.
    s.Kinds[kCostDiff] = parts.Price - costs;
    return s;
}

namespace {

std::string ShareText(double part, double total) {
    // A zero total shows "-" instead of dividing by zero.
    if (total == 0) return "-";
    return FormatMoney(part / total * 100) + "%";
}

}  // namespace

sCostTexts CostTexts(const sCostSplit& split) {
    sCostTexts t;
    // In cents, so that 差額 takes up what rounding each amount leaves.
    std::optional<long long> total = MoneyCents(split.Total);
    std::array<std::optional<long long>, 4> cents;
    // The cent path is taken only when the total and all four amounts convert.
    bool exact = total.has_value();
    for (size_t k = 0; k < 4; ++k) {
        cents[k] = MoneyCents(split.Kinds[k]);
        exact = exact && cents[k].has_value();
    }
    if (exact) {
        // 差額 is recomputed from the rounded cents, not taken from Kinds[kCostDiff]: a total of
        // 1000 cents with 300, 200, 100 and 50 leaves 350.
        long long rest = *total;
        for (size_t k = 0; k < 4; ++k) {
            t.Amounts[k] = FormatCents(*cents[k]);
            t.Shown[k] = static_cast<double>(*cents[k]) / 100;
            rest -= *cents[k];
        }
        t.Amounts[kCostDiff] = FormatCents(rest);
        t.Shown[kCostDiff] = static_cast<double>(rest) / 100;
        t.Total = FormatCents(*total);
        for (size_t k = 0; k < kCostKinds; ++k) t.Shares[k] = ShareText(t.Shown[k], static_cast<double>(*total) / 100);
        return t;
    }
    // Amounts beyond 10^15 (or not numbers): as they are.
    for (size_t k = 0; k < kCostKinds; ++k) {
        t.Amounts[k] = FormatMoney(split.Kinds[k]);
        t.Shown[k] = split.Kinds[k];
        t.Shares[k] = ShareText(split.Kinds[k], split.Total);
    }
    t.Total = FormatMoney(split.Total);
    return t;
}

bool sCostBreakdown::HasOwn() const {
    // True when any own figure is nonzero, which is when the report adds the "(自品目)" line.
    return Own.Total != 0 || std::any_of(Own.Kinds.begin(), Own.Kinds.end(), [](double v) { return v != 0; });
}

sCostBreakdown CostBreakdown(clsStructure& s, const std::string& code, bool allLevels) {
    sCostBreakdown b;
    b.Code = code;
    b.AllLevels = allLevels;
    b.Total = SplitOf(s.CostParts(code, allLevels));
    // Without an item record, Own stays all zero.
    if (auto item = s.FindItem(code)) {
        clsStructure::sCostParts own;
        own.Price = item->Tanka;
        own.Costs = {item->Syuzaihi, item->Kakouhi, item->Gaichuuhi, item->Etchi};
        b.Own = SplitOf(own);
    }
    for (int line : s.LinesOfParent(code)) {
        clsStructure::sData l = s.Lines()[static_cast<size_t>(line)];
        // Lines marked Removed are left out of the children.
        if (l.Removed) continue;
        sChildCost c;
        c.Line = line;
        c.Code = l.ChildCode;
        c.Quantity = l.Quantity;
        if (auto item = s.FindItem(l.ChildCode)) c.Name = item->Name;
        c.Cost = SplitOf(s.LineCostParts(line, allLevels));
        b.Children.push_back(std::move(c));
    }
    // Largest total first; stable_sort keeps the LinesOfParent order among equal totals.
    std::stable_sort(b.Children.begin(), b.Children.end(),
                     [](const sChildCost& x, const sChildCost& y) { return x.Cost.Total > y.Cost.Total; });
    return b;
}

std::vector<std::vector<std::string>> CostKindRows(const sCostBreakdown& b) {
    std::array<std::string, kCostKinds> captions = CostKindCaptions();
    sCostTexts t = CostTexts(b.Total);
    std::vector<std::vector<std::string>> rows;
    for (size_t k = 0; k < kCostKinds; ++k) rows.push_back({captions[k], t.Amounts[k], t.Shares[k]});
    return rows;
}

std::vector<std::string> ChildCostRow(const sChildCost& c) {
    sCostTexts t = CostTexts(c.Cost);
    std::vector<std::string> row{c.Code, std::to_string(c.Quantity)};
    row.insert(row.end(), t.Amounts.begin(), t.Amounts.end());
    row.push_back(t.Total);
    return row;
}

std::string CostTotalLine(const sCostBreakdown& b) { return "# 費用計: " + CostTexts(b.Total).Total; }

ReportSnapshot BreakdownReport(clsStructure& s, const std::string& code, bool allLevels) {
    sCostBreakdown b = CostBreakdown(s, code, allLevels);
    std::array<std::string, kCostKinds> captions = CostKindCaptions();
    sCostTexts total = CostTexts(b.Total);
    ReportSnapshot r;
    r.id = ReportId::Breakdown;
    r.title = GetReportInfo(ReportId::Breakdown).title;
    r.genkaTotal = total.Total;
    // The heading is the fourth caption, the one read from the item captions.
    r.genkaHeading = captions[3];
    std::string name;
    if (auto item = s.FindItem(code)) name = item->Name;
    r.subtitle = "品番: " + code + (name.empty() ? "" : "　" + name) + (allLevels ? "　(全階層)" : "　(1階層)") + "\n";
    for (size_t k = 0; k < kCostKinds; ++k)
        r.subtitle += (k ? "　" : "") + captions[k] + " " + total.Amounts[k] + " (" + total.Shares[k] + ")";
    r.subtitle += std::string("\n") + kCostDiffNote;
    auto line = [&](const std::string& c, const std::string& n, const std::string& qty, const sCostSplit& split) {
        sCostTexts t = CostTexts(split);
        std::vector<std::string> texts{c, n, qty};
        texts.insert(texts.end(), t.Amounts.begin(), t.Amounts.end());
        texts.push_back(t.Total);
        // Each line's share is taken against the breakdown's total, not against the line's own
        // total.
        texts.push_back(ShareText(split.Total, b.Total.Total));
        r.lines.push_back(std::move(texts));
    };
    for (const sChildCost& c : b.Children) line(c.Code, c.Name, std::to_string(c.Quantity), c.Cost);
    // The own line always comes after the sorted children.
    if (b.HasOwn()) line(code, "(自品目)", "1", b.Own);
    return r;
}
