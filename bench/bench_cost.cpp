// 原価内訳 and 単価変更の影響 on shape (c) of bench_structure (one item per four
// lines, depth 12, every unit held by three parents), at 1,000,000 lines by
// default, each against the structure load it needs, measured in the same
// run on the same file:
//  - velmo-cli cost --all-levels --by-child of the largest root (the top item
//    whose structure holds the most lines): the load of that structure
//    (clsStructure, as the structure window opens it), then the breakdown by
//    kind and by child and the lines of the output;
//  - velmo-cli impact of the most used part (the part of the most lines): the
//    load it needs is the search upward (the lines above the part) and the
//    structure below the items found there; then the one walk that gives
//    every item above its 費用計 before and after, and the rows.
// Every figure is also given as a ratio to the engine's own scan of the
// columns the structure needs (an sqlite3_step loop, as the sqlite3 shell
// reads them) on the same file.
//
// Times are processor time of the measuring thread, best of three runs.
//
// Usage: bench_cost [--keep DIR] [--lines N]
//   --keep DIR   keeps the data file in DIR and uses it again (the same seed
//                makes the same file; bench_structure --keep uses the same
//                name)
//   --lines N    lines of the shape (default 1000000)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bench/benchdata.h"
#include "common/settings.h"
#include "core/structure/costbreakdown.h"
#include "core/structure/costimpact.h"
#include "core/structure/parentsearch.h"
#include "core/structure/structure.h"
#include "datastore/engine.h"
#include "datastore/udao.h"

namespace {

using namespace bench;

// The top whose structure holds the most lines (every line below it once),
// over every top: the lines by number, each top's walk marking what it met.
std::string LargestRoot(clsDao& dao, const std::vector<std::string>& tops, size_t& held) {
    std::unordered_map<std::string, int> number;
    std::vector<std::vector<int>> below;
    auto id = [&](const std::string& code) {
        auto [it, fresh] = number.try_emplace(code, static_cast<int>(below.size()));
        if (fresh) below.emplace_back();
        return it->second;
    };
    auto st = dao.GetDatabase()->Prepare("SELECT CD1, CD2 FROM iStruct");
    while (st->Step()) {
        int parent = id(st->ColumnText(0)), child = id(st->ColumnText(1));
        below[static_cast<size_t>(parent)].push_back(child);
    }
    std::vector<size_t> seen(below.size(), 0);
    std::string best;
    held = 0;
    for (size_t t = 0; t < tops.size(); ++t) {
        auto found = number.find(tops[t]);
        if (found == number.end()) continue;
        size_t mark = t + 1, n = 0;
        std::vector<int> todo{found->second};
        seen[static_cast<size_t>(found->second)] = mark;
        while (!todo.empty()) {
            int c = todo.back();
            todo.pop_back();
            for (int child : below[static_cast<size_t>(c)]) {
                ++n;
                if (seen[static_cast<size_t>(child)] != mark) {
                    seen[static_cast<size_t>(child)] = mark;
                    todo.push_back(child);
                }
            }
        }
        if (n > held) {
            held = n;
            best = tops[t];
        }
    }
    return best;
}

// The part of the most lines.
std::string MostUsedPart(clsDao& dao, long long& uses) {
    auto st = dao.GetDatabase()->Prepare(
        "SELECT s.CD2, COUNT(*) FROM iStruct s JOIN MasItem m ON m.CD = s.CD2 WHERE m.KBN = 0 "
        "GROUP BY s.CD2 ORDER BY COUNT(*) DESC, s.CD2 LIMIT 1");
    if (!st->Step()) return "";
    uses = st->ColumnInt(1);
    return st->ColumnText(0);
}

}  // namespace

int main(int argc, char** argv) {
    const SharedRun run = StartSharedRun(argc, argv);
    const std::string& path = run.path;
    const Shared& sh = run.shape;
    const int kRuns = 3;
    clsDao dao;
    if (dao.OpenDatabase(path) != 0) return 1;
    std::printf("shape (c) shared, %zu lines: %s in %.0f ms\n", run.lines, run.HowMade(), run.MsSinceStart());

    Report r;
    size_t sink = 0;
    r.Base("engine scan of the needed columns", Measure(kRuns, [&] { sink += EngineScanStructureTables(path); }));

    // cost --all-levels --by-child of the largest root.
    size_t rootLines = 0;
    const std::string root = LargestRoot(dao, sh.tops, rootLines);
    std::unique_ptr<clsStructure> s;
    auto open = [&] {
        s = std::make_unique<clsStructure>(&dao);
        s->CdListInit(1);
        s->CdListAdd(1, root);
        s->LoadStructure();
    };
    double load = Measure(kRuns, open);
    r.Row("load of the largest root's structure", load);
    size_t children = 0, out = 0;
    double cost = Measure(kRuns, [&] {
        open();
        sCostBreakdown b = CostBreakdown(*s, root, true);
        for (const auto& row : CostKindRows(b)) out += row.size();
        for (const sChildCost& c : b.Children) out += ChildCostRow(c).size();
        out += CostTotalLine(b).size();
        children = b.Children.size();
    });
    r.Row("cost --all-levels --by-child", cost);
    std::printf("    root %s holds %zu lines, %zu children; cost / load %.2f (goal <= 2)\n", root.c_str(), rootLines,
                children, cost / load);

    // impact of the most used part.
    long long uses = 0;
    const std::string part = MostUsedPart(dao, uses);
    clsCostImpact probe(&dao);
    probe.Load(part);
    const std::vector<std::string> roots = probe.Roots();
    double needed = Measure(kRuns, [&] {
        clsParentSearch up(&dao);
        up.LoadParentLines(part);
        sink += up.Lines().size();
        clsStructure below(&dao);
        below.CdListInit(static_cast<int>(roots.size()));
        for (size_t i = 0; i < roots.size(); ++i) below.CdListAdd(static_cast<int>(i) + 1, roots[i]);
        below.LoadStructure();
        sink += below.Lines().size();
    });
    r.Row("load: lines above the part, structure below", needed);
    size_t rows = 0;
    double impact = Measure(kRuns, [&] {
        clsCostImpact i(&dao);
        i.Load(part);
        rows = 0;
        for (const sImpactRow& row : i.Rows(i.OldPrice() + 1)) {
            out += FormatMoney(row.Before).size() + FormatMoney(row.After).size() + FormatMoney(row.Diff).size();
            ++rows;
        }
    });
    r.Row("impact --price", impact);
    std::printf("    part %s in %lld lines: %zu items above, opened at %zu; impact / load %.2f (goal <= 2)\n",
                part.c_str(), uses, rows, roots.size(), impact / needed);
    if (sink == 0 || out == 0) std::printf("(nothing read)\n");
    dao.Close();
    run.Finish();
    return 0;
}
