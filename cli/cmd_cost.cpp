// Cost commands: cost (原価内訳), report breakdown (原価内訳表) and impact
// (単価変更の影響). UTF-8, TAB between the fields; amounts in "#,##0.##".
// They run the code of the structure window's pane, printout and the
// impact window (core/structure/costbreakdown.h, costimpact.h). A stored
// loop ends the command with the loop named on stderr and exit code 1.
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>

#include "cli/cli.h"
#include "cli/report_out.h"
#include "common/exactsum.h"
#include "common/ucommon.h"
#include "core/records/keys.h"
#include "core/records/reading.h"
#include "core/structure/costbreakdown.h"
#include "core/structure/costimpact.h"
#include "core/structure/structure.h"
#include "datastore/udao.h"

namespace {

const char* kCostUsage = "cost FILE CODE [--all-levels] [--by-child]";
const char* kBreakdownUsage = "report breakdown FILE --root CODE (-o OUT.pdf | --text) [--all-levels]";
const char* kImpactUsage = "impact FILE CODE (--price P | --cost KIND=AMOUNT [--cost KIND=AMOUNT ...])";

std::unique_ptr<clsDao> OpenFile(const std::string& path) {
    auto dao = OpenDataStore(path);
    OpenDatabaseOf(dao.get()).ReadingOnce();
    return dao;
}

void ThrowOnLoops(const std::string& message) {
    if (!message.empty()) throw CliFailure{message};
}

// The structure below code as the structure window holds it: its own lines
// only for one level, everything below for all levels.
std::unique_ptr<clsStructure> LoadBelow(clsDao* dao, const std::string& code, bool allLevels) {
    auto s = std::make_unique<clsStructure>(dao);
    s->CdListInit(1);
    s->CdListAdd(1, code);
    if (allLevels)
        s->LoadStructure();
    else
        s->LoadOneLevel();
    return s;
}

int Cost(const CliArgs& a) {
    if (a.positional.size() != 2) throw CliFailure{std::string("usage: velmo-cli ") + kCostUsage};
    const std::string& code = a.positional[1];
    bool all = a.Has("--all-levels");
    auto dao = OpenFile(a.positional[0]);
    auto s = LoadBelow(dao.get(), code, all);
    sCostBreakdown b = CostBreakdown(*s, code, all);
    ThrowOnLoops(s->Cycles().Message());
    for (const auto& row : CostKindRows(b)) PrintLine(row);
    if (a.Has("--by-child"))
        for (const sChildCost& c : b.Children) PrintLine(ChildCostRow(c));
    std::string total = CostTotalLine(b) + "\n";
    std::fwrite(total.data(), 1, total.size(), stdout);
    return 0;
}

int ReportBreakdown(const CliArgs& a) {
    if (a.positional.size() != 1 || !a.Has("--root"))
        throw CliFailure{std::string("usage: velmo-cli ") + kBreakdownUsage};
    const std::string code = a.Get("--root");
    bool all = a.Has("--all-levels");
    auto dao = OpenFile(a.positional[0]);
    auto s = LoadBelow(dao.get(), code, all);
    ReportSnapshot r = BreakdownReport(*s, code, all);
    ThrowOnLoops(s->Cycles().Message());
    return EmitReport(r, a);
}

// --cost KIND=AMOUNT: the kind by its caption (主材費, 加工費, 外注費, the
// fourth's caption) or its column (SYUZAIHI, KAKOUHI, GAICHUUHI, ETCHI).
void ApplyCostOption(const std::string& option, std::array<double, 4>& costs) {
    size_t eq = option.find('=');
    std::string kind = option.substr(0, eq == std::string::npos ? option.size() : eq);
    std::array<std::string, kCostKinds> captions = CostKindCaptions();
    static const char* const columns[4] = {"SYUZAIHI", "KAKOUHI", "GAICHUUHI", "ETCHI"};
    int k = -1;
    for (int i = 0; i < 4 && k < 0; ++i)
        if (kind == captions[static_cast<size_t>(i)] || FoldEqual(kind, columns[i])) k = i;
    if (k < 0)
        throw CliFailure{"velmo-cli: --cost の費目が違います (" + kind + ")。" + captions[0] + ", " + captions[1] +
                         ", " + captions[2] + ", " + captions[3] + " のいずれかを指定してください。"};
    std::optional<double> v;
    if (eq != std::string::npos) v = ParseFloat(option.substr(eq + 1));
    if (!v || !std::isfinite(*v)) throw CliFailure{"velmo-cli: --cost の金額が数値ではありません (" + option + ")。"};
    costs[static_cast<size_t>(k)] = *v;
}

int Impact(const CliArgs& a) {
    bool price = a.Has("--price"), costs = a.Has("--cost");
    if (a.positional.size() != 2 || price == costs) throw CliFailure{std::string("usage: velmo-cli ") + kImpactUsage};
    const std::string& code = a.positional[1];
    auto dao = OpenFile(a.positional[0]);
    clsCostImpact impact(dao.get());
    impact.Load(code);
    double newPrice = 0;
    if (price) {
        std::optional<double> v = ParseFloat(a.Get("--price"));
        if (!v || !std::isfinite(*v))
            throw CliFailure{"velmo-cli: --price の単価が数値ではありません (" + a.Get("--price") + ")。"};
        newPrice = *v;
    } else {
        // The costs not given keep what the item holds; their sum becomes
        // the price, as the item dialog saves it.
        std::array<double, 4> c{};
        if (const auto& item = impact.Item()) c = {item->Syuzaihi, item->Kakouhi, item->Gaichuuhi, item->Etchi};
        for (const std::string& option : a.GetAll("--cost")) ApplyCostOption(option, c);
        newPrice = PriceOfCosts(c);
    }
    std::vector<sImpactRow> rows = impact.Rows(newPrice);
    ThrowOnLoops(impact.LoopMessage());
    if (!impact.OutOfRange.empty()) throw CliFailure{"velmo-cli: " + ExactRangeMessage(impact.OutOfRange, "員数")};
    for (const sImpactRow& r : rows)
        PrintLine({r.Code, r.Name, FormatMoney(r.Before), FormatMoney(r.After), FormatMoney(r.Diff)});
    std::string count = "# 影響: " + std::to_string(rows.size()) + "件\n";
    std::fwrite(count.data(), 1, count.size(), stdout);
    return 0;
}

CliRegistrar r1({"cost", kCostUsage, {}, Cost});
CliRegistrar r2({"report breakdown", kBreakdownUsage, {"--root"}, ReportBreakdown});
CliRegistrar r3({"impact", kImpactUsage, {"--price", "--cost"}, Impact});

}  // namespace
