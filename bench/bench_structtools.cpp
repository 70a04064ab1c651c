// The structure tools on shape (c) of bench_structure (one item per four
// lines, depth 12, every unit held by three parents), at 1,000,000 lines by
// default:
//  - 構成比較 of two top items, all levels and one level, against the loads
//    of the two structures it compares (clsStructure, as the structure
//    window opens them);
//  - 一括置換 of a part held by 1,000 parents (added to the file for the
//    purpose), the preview alone and preview plus write, against what it
//    reads: the parent search's load of the structure above the part, and
//    the lines holding the part read by key.
// Every figure is also given as a ratio to the engine's own scan of the
// columns the structure needs (an sqlite3_step loop, as the sqlite3 shell
// reads them) on the same file, measured first.
//
// Times are processor time of the measuring thread, best of three runs (the
// write's wait for the disk is not in them).
//
// Usage: bench_structtools [--keep DIR] [--lines N]
//   --keep DIR   keeps the data file in DIR and uses it again (the same seed
//                makes the same file; bench_structure --keep uses the same
//                name)
//   --lines N    lines of the shape (default 1000000)
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/benchdata.h"
#include "common/settings.h"
#include "core/structure/parentsearch.h"
#include "core/structure/structcompare.h"
#include "core/structure/structreplace.h"
#include "core/structure/structure.h"
#include "datastore/engine.h"
#include "datastore/udao.h"

namespace {

using namespace bench;

const char* kPart = "XPART-OLD";
const char* kNewPart = "XPART-NEW";
const size_t kParents = 1000;

sReplacePreview PreviewReplace(clsDao& dao, const char* from, const char* to) {
    sReplaceRequest r;
    r.oldCode = from;
    r.newCode = to;
    return clsStructReplace(&dao).Preview(r);
}

}  // namespace

int main(int argc, char** argv) {
    const SharedRun run = StartSharedRun(argc, argv);
    const std::string& path = run.path;
    const Shared& sh = run.shape;
    const int kRuns = 3;
    clsDao dao;
    if (dao.OpenDatabase(path) != 0) return 1;
    AddWidelyUsedPart(dao, kPart, kNewPart, kParents);
    std::printf("shape (c) shared, %zu lines and %zu lines of the part %s: %s in %.0f ms\n", run.lines, kParents, kPart,
                run.HowMade(), run.MsSinceStart());

    Report r;
    size_t sink = 0;
    r.Base("engine scan of the needed columns", Measure(kRuns, [&] { sink += EngineScanStructureTables(path); }));
    r.Row("full scan through the wrapper (every column)", Measure(kRuns, [&] { sink += ScanStructureTables(dao); }));

    // 構成比較 of two tops.
    const std::string a = sh.tops[0], b = sh.tops[1];
    auto load = [&](const std::string& code) {
        clsStructure s(&dao);
        s.CdListInit(1);
        s.CdListAdd(1, code);
        s.LoadStructure();
        return s.Lines().size();
    };
    size_t heldA = 0, heldB = 0;
    double loads = Measure(kRuns, [&] {
        heldA = load(a);
        heldB = load(b);
    });
    r.Row("load of the two tops' structures (baseline)", loads);
    std::printf("    %s holds %zu lines, %s %zu\n", a.c_str(), heldA - 2, b.c_str(), heldB - 2);
    sCompareResult c;
    double all = Measure(kRuns, [&] { c = CompareStructures({&dao, a, ""}, {&dao, b, ""}, true); });
    r.Row("compare, all levels", all);
    std::printf("    %zu items: +%d -%d ~%d =%d; compare / loads %.2f\n", c.Rows.size(), c.Added, c.Removed, c.Changed,
                c.Unchanged, all / loads);
    double one = Measure(kRuns, [&] { c = CompareStructures({&dao, a, ""}, {&dao, b, ""}, false); });
    r.Row("compare, one level", one);
    std::printf("    %zu items; compare / loads %.2f\n", c.Rows.size(), one / loads);

    // 一括置換 of the part held by 1,000 parents.
    clsParentSearch ps(&dao);
    size_t above = 0;
    double whereUsed = Measure(kRuns, [&] {
        ps.SearchParents(kPart);
        above = ps.Lines().size();
    });
    r.Row("where-used load of the part (baseline)", whereUsed);
    double byKey = Measure(kRuns, [&] {
        auto st = dao.GetDatabase()->Prepare("SELECT * FROM iStruct WHERE CD2 = ?");
        st->Bind(1, std::string(kPart));
        int cols = st->ColumnCount();
        while (st->Step())
            for (int k = 0; k < cols; ++k) sink += st->Column(k).IsNull() ? 0 : 1;
    });
    r.Row("the part's lines read by key", byKey);
    std::printf("    lines above the part: %zu\n", above - 2);
    sReplacePreview p;
    double preview = Measure(kRuns, [&] { p = PreviewReplace(dao, kPart, kNewPart); });
    r.Row("replace, preview", preview);
    std::printf("    %zu lines to change; preview / where-used %.2f, / by key %.2f\n", p.lines.size(),
                preview / whereUsed, preview / byKey);
    // Each write on the file as it was: the replacement undone before the
    // next run (not measured).
    bool replaced = false;
    sReplaceResult written;
    double write = Measure(
        kRuns,
        [&] {
            written = clsStructReplace(&dao).Apply(PreviewReplace(dao, kPart, kNewPart));
            replaced = written.written;
        },
        [&] {
            if (replaced) clsStructReplace(&dao).Apply(PreviewReplace(dao, kNewPart, kPart));
            replaced = false;
        });
    r.Row("replace, preview and write", write);
    std::printf("    %zu lines written; replace / where-used %.2f, / by key %.2f\n", written.lines.size(),
                write / whereUsed, write / byKey);
    if (replaced) clsStructReplace(&dao).Apply(PreviewReplace(dao, kNewPart, kPart));
    if (sink == 0) std::printf("(empty scan)\n");
    dao.Close();
    run.Finish();
    return written.lines.size() == kParents ? 0 : 1;
}
