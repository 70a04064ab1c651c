// Structure benchmarks on generated data files. Every figure is reported in
// milliseconds and as a ratio to the engine's own scan of the columns the
// structure needs (an sqlite3_step loop reading them as the sqlite3 shell
// does), measured in the same run on the same file; the scan of every
// column through the wrapper is given beside it.
//
// Times are processor time of the measuring thread, best of five runs.
//
// Shapes:
//  (a) realistic: 20,000 items and 100,000 lines, 8 levels deep; units
//      shared by 1 to 3 parents, parts shared widely (a few very common).
//  (b) ladder: 30 levels of two items, each linked to both items of the next
//      level (2^30 paths from the root).
//  (c) shared: one item per four lines, depth 12, every unit held by three
//      parents (one on the level just above, two higher up), at each size
//      given by --lines. Besides the full scan, its figures are compared with
//      what the work has to read at least: the lines of one root read by key
//      (a prepared SELECT ... WHERE CD1 = ? over the codes below it), the
//      lines above one part read by key (WHERE CD2 = ? over the codes above
//      it), and for the listing and report commands of velmo-cli the peak
//      memory (maximum resident set) above that of `velmo-cli info` against
//      the bytes each prints; `bom ROOT` (one level) against the sqlite3
//      shell's one-level join, `info` on a new, empty data file against
//      `sqlite3 :memory: 'select 1'` (best of ten), and `info` on the file
//      against the shell's counts of the same tables (wall times, best of
//      three unless said, each started through GNU time).
//
// Usage: bench_structure [--keep DIR] [--scale F] [--lines N,N,...]
//   --keep DIR   writes the data files to DIR and keeps them; a shape (c)
//                file found there from an earlier run is used again (the
//                same seed makes the same file; delete it after changing
//                the shape)
//   --scale F    multiplies the item and line counts of shape (a)
//   --lines L    line counts of shape (c) (default 50000; the scaling run:
//                --lines 50000,200000,1000000)
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "bench/benchdata.h"
#include "common/settings.h"
#include "core/structure/parentsearch.h"
#include "core/structure/structure.h"
#include "datastore/engine.h"
#include "datastore/udao.h"
#include "datastore/udaoment.h"

extern char** environ;

namespace {

using namespace bench;

// Shape (b): root R above 30 levels La/Lb. Unit prices 1 at every level and
// quantity 1 everywhere, so the all-levels cost is 1 + 2 + 4 + ... + 2^30.
void MakeLadder(const std::string& path) {
    std::vector<Item> items{{"R", 2, "ラダー", 1}};
    std::vector<Line> lines;
    for (int lv = 1; lv <= 30; ++lv)
        for (char k : {'a', 'b'}) {
            std::string c = "L" + std::to_string(lv) + k;
            items.push_back({c, 1, "段 " + std::to_string(lv), 1});
            if (lv == 1)
                lines.push_back({"R", c, 1});
            else
                for (char p : {'a', 'b'}) lines.push_back({"L" + std::to_string(lv - 1) + p, c, 1});
        }
    WriteFile(path, items, lines);
}

// The lines below (or above) code read by key: one prepared statement run
// for every code met, each code once, every column of every row read.
size_t ReadByKey(clsDao& dao, const std::string& code, bool up) {
    auto st =
        dao.GetDatabase()->Prepare(up ? "SELECT * FROM iStruct WHERE CD2 = ?" : "SELECT * FROM iStruct WHERE CD1 = ?");
    std::unordered_set<std::string> seen{code};
    std::vector<std::string> todo{code};
    size_t n = 0;
    int cols = st->ColumnCount();
    while (!todo.empty()) {
        std::string c = std::move(todo.back());
        todo.pop_back();
        st->Reset();
        st->Bind(1, c);
        while (st->Step()) {
            for (int k = 0; k < cols; ++k) n += st->Column(k).IsNull() ? 0 : 1;
            std::string next = st->ColumnText(up ? 0 : 1);
            if (seen.insert(next).second) todo.push_back(std::move(next));
        }
    }
    return n;
}

// velmo-cli's run, best of three (wall time and peak).
BenchRun CliBestRun(const std::vector<std::string>& args, const std::string& outFile, int runs = 3) {
#ifdef VELMO_CLI_PATH
    BenchRun best;
    for (int i = 0; i < runs; ++i) {
        BenchRun r = RunPeak(VELMO_CLI_PATH, args, outFile);
        if (best.ms < 0 || r.ms < best.ms) best.ms = r.ms;
        if (best.peakKb < 0 || r.peakKb < best.peakKb) best.peakKb = r.peakKb;
        best.printed = r.printed;
    }
    return best;
#else
    (void)args;
    (void)outFile;
    (void)runs;
    return {};
#endif
}

void Open(clsStructure& s, const std::vector<std::string>& roots) {
    s.CdListInit(static_cast<int>(roots.size()));
    for (size_t i = 0; i < roots.size(); ++i) s.CdListAdd(static_cast<int>(i) + 1, roots[i]);
    s.LoadStructure();
}

}  // namespace

int main(int argc, char** argv) {
    std::string keep;
    double scale = 1;
    std::vector<size_t> sizes{50000};
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--keep")
            keep = argv[i + 1];
        else if (a == "--scale")
            scale = std::atof(argv[i + 1]);
        else if (a == "--lines") {
            sizes = bench::LineCounts(argv[i + 1]);
        }
    }
    const std::string dir = BenchFolder(keep);
    const int kRuns = 5;

    // (a) realistic
    std::string pathA = dir + "/realistic.mdb";
    auto t0 = Clock::now();
    std::vector<std::string> tops = MakeRealistic(pathA, scale);
    std::printf("shape (a) realistic: generated in %.0f ms\n",
                std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    {
        clsDao dao;
        dao.OpenDatabase(pathA);
        Report r;
        size_t sink = 0;
        r.Base("engine scan of the needed columns", Measure(kRuns, [&] { sink += EngineScanStructureTables(pathA); }));
        r.Row("full scan through the wrapper (every column)",
              Measure(kRuns, [&] { sink += ScanStructureTables(dao); }));

        // Each load on a fresh structure, as at the first opening; the
        // roll-ups are measured cold, right after a load.
        std::unique_ptr<clsStructure> all;
        r.Row("load, every top item as root",
              Measure(
                  kRuns, [&] { Open(*all, tops); }, [&] { all = std::make_unique<clsStructure>(&dao); }));
        size_t held = 0;
        for (const auto& l : all->Lines()) held += l.Removed ? 0 : 1;
        std::printf("    held lines %zu, items %zu, parent codes read %d\n", held - 1, all->Items().size() - 1,
                    all->LoadCount);

        std::unique_ptr<clsStructure> one;
        const std::string& root = tops.front();
        auto openOne = [&] {
            one = std::make_unique<clsStructure>(&dao);
            Open(*one, {root});
        };
        r.Row("load, one root",
              Measure(
                  kRuns, [&] { Open(*one, {root}); }, [&] { one = std::make_unique<clsStructure>(&dao); }));
        size_t rows1 = 0, rowsAll = 0;
        r.Row("fill one level (list rows, counts, cost)",
              Measure(
                  kRuns, [&] { rows1 = one->FillList(root, false).Rows.size(); }, openOne));
        r.Row("fill all levels", Measure(
                                     kRuns, [&] { rowsAll = one->FillList(root, true).Rows.size(); }, openOne));
        std::printf("    rows: one level %zu, all levels %zu\n", rows1, rowsAll);
        double cost = 0;
        r.Row("CostTotal, all levels, one root", Measure(
                                                     kRuns, [&] { cost = one->CostTotal(root, true); }, openOne));
        r.Row("CostTotal, all levels, every top", Measure(
                                                      kRuns,
                                                      [&] {
                                                          for (const auto& t : tops) cost += all->CostTotal(t, true);
                                                      },
                                                      [&] { Open(*all, tops); }));
        size_t printLines = 0;
        r.Row("print list (structure table), one root",
              Measure(kRuns, [&] { printLines = one->PartsReportLines().size(); }));
        std::printf("    print lines %zu\n", printLines);

        clsParentSearch ps(&dao);
        size_t psLines = 0;
        r.Row("where-used of a common part (load)", Measure(kRuns, [&] {
                  ps.SearchParents("P000001");
                  psLines = ps.Lines().size() - 1;
              }));
        std::printf("    lines above P000001: %zu\n", psLines);
        if (sink == 0) std::printf("(empty scan)\n");
    }

    // (b) ladder
    std::string pathB = dir + "/ladder.mdb";
    MakeLadder(pathB);
    std::printf("shape (b) ladder of 30 levels (2^30 paths)\n");
    {
        clsDao dao;
        dao.OpenDatabase(pathB);
        Report r;
        size_t sink = 0;
        r.Base("engine scan of the needed columns", Measure(kRuns, [&] { sink += EngineScanStructureTables(pathB); }));
        r.Row("full scan through the wrapper (every column)",
              Measure(kRuns, [&] { sink += ScanStructureTables(dao); }));
        std::unique_ptr<clsStructure> s;
        auto open = [&] {
            s = std::make_unique<clsStructure>(&dao);
            Open(*s, {"R"});
        };
        r.Row("load", Measure(
                          kRuns, [&] { Open(*s, {"R"}); }, [&] { s = std::make_unique<clsStructure>(&dao); }));
        r.Row("fill one level", Measure(
                                    kRuns, [&] { s->FillList("R", false); }, open));
        double total = 0;
        r.Row("CostTotal, all levels", Measure(
                                           kRuns, [&] { total = s->CostTotal("R", true); }, open));
        const double expect = 2147483647.0;
        std::printf("    total %.0f (%s)\n", total, total == expect ? "exact" : "WRONG");
        if (total != expect) return 1;
        if (sink == 0) std::printf("(empty scan)\n");
    }

    // (c) shared, at each size
    for (size_t n : sizes) {
        std::string pathC = dir + "/shared" + std::to_string(n) + ".mdb";
        auto g0 = Clock::now();
        bool reuse = !keep.empty() && std::filesystem::exists(pathC);
        Shared sh = MakeShared(pathC, n, !reuse);
        std::printf("shape (c) shared, %zu lines: %s in %.0f ms\n", n,
                    reuse ? "found (kept from an earlier run)" : "generated",
                    std::chrono::duration<double, std::milli>(Clock::now() - g0).count());
        clsDao dao;
        dao.OpenDatabase(pathC);
        Report r;
        size_t sink = 0;
        r.Base("engine scan of the needed columns", Measure(3, [&] { sink += EngineScanStructureTables(pathC); }));
        r.Row("full scan through the wrapper (every column)", Measure(3, [&] { sink += ScanStructureTables(dao); }));
        std::unique_ptr<clsStructure> all;
        double tAll = Measure(
            3, [&] { Open(*all, sh.tops); }, [&] { all = std::make_unique<clsStructure>(&dao); });
        r.Row("load, every top item as root", tAll);
        std::printf("    per line held: %.2f us\n", tAll * 1e3 / static_cast<double>(all->Lines().size()));
        all.reset();

        double key = Measure(3, [&] { sink += ReadByKey(dao, sh.root, false); });
        std::unique_ptr<clsStructure> one;
        double tOne = Measure(
            3, [&] { Open(*one, {sh.root}); }, [&] { one = std::make_unique<clsStructure>(&dao); });
        r.Row("load, one root", tOne);
        std::printf("    root %s needs %zu lines; its lines by key %.3f ms; load / by key %.2f\n", sh.root.c_str(),
                    sh.rootLines, key, tOne / key);

        double keyUp = Measure(3, [&] { sink += ReadByKey(dao, sh.part, true); });
        clsParentSearch ps(&dao);
        size_t rowsUp = 0;
        double tUp = Measure(3, [&] {
            ps.SearchParents(sh.part);
            rowsUp = ps.FillList(sh.part, true).Rows.size();
        });
        r.Row("where-used of one part, all levels", tUp);
        std::printf(
            "    part %s: %zu lines above, %zu rows; the lines above by key %.3f ms; where-used / by key %.2f\n",
            sh.part.c_str(), ps.Lines().size() - 2, rowsUp, keyUp, tUp / keyUp);

        // velmo-cli's peak memory above that of `info` (loading the program
        // and opening the file), against the bytes each command prints.
        std::string top = sh.tops.front();
        const std::string ini = dir + "/Velmo.ini";
        BenchRun info = CliBestRun({"info", pathC, "--settings", ini}, dir + "/info.out");
        if (info.peakKb >= 0) {
            std::printf("    velmo-cli info: peak %ld KB, %.1f ms\n", info.peakKb, info.ms);
            const std::string many = "1000000000";
            const std::vector<std::pair<std::string, std::vector<std::string>>> commands{
                {"bom --all-levels", {"bom", pathC, top, "--all-levels", "--max-rows", many}},
                {"where-used --all-levels", {"where-used", pathC, sh.part, "--all-levels", "--max-rows", many}},
                {"report structure --text",
                 {"report", "structure", pathC, "--root", top, "--text", "--max-rows", many}},
                {"report cost --text", {"report", "cost", pathC, "--root", top, "--text", "--max-rows", many}},
                {"report parents --text",
                 {"report", "parents", pathC, "--code", sh.part, "--text", "--max-rows", many}},
            };
            for (const auto& [what, args] : commands) {
                std::vector<std::string> all = args;
                all.insert(all.end(), {"--settings", ini});
                BenchRun run = CliBestRun(all, dir + "/cli.out");
                std::printf(
                    "    velmo-cli %-24s %10ld bytes printed, peak %7ld KB; above info / printed %.2f "
                    "(goal <= 3)\n",
                    what.c_str(), run.printed, run.peakKb,
                    static_cast<double>(run.peakKb - info.peakKb) * 1024.0 /
                        static_cast<double>(std::max(1L, run.printed)));
            }
            // One level: the root's own lines and their items, against the
            // sqlite3 shell's join giving the same rows.
            BenchRun one = CliBestRun({"bom", pathC, top, "--settings", ini}, dir + "/one.out");
            const std::string join =
                "SELECT s.CD2, m.KBN, s.INZU, m.NAME, m.TANKA FROM iStruct s LEFT JOIN MasItem m "
                "ON m.CD = s.CD2 WHERE s.CD1 = '" +
                top + "' ORDER BY s.CD2";
            BenchRun shell;
            for (int i = 0; i < 3; ++i) {
                BenchRun r = RunPeak("/usr/bin/sqlite3", {"-readonly", pathC, join}, dir + "/join.out");
                if (shell.ms < 0 || r.ms < shell.ms) shell = r;
            }
            std::printf(
                "    velmo-cli bom %s (one level): %.1f ms, peak %ld KB; sqlite3 shell join %.1f ms, peak %ld KB; "
                "ratio %.2f (goal <= 3)\n",
                top.c_str(), one.ms, one.peakKb, shell.ms, shell.peakKb, one.ms / shell.ms);
            // Start-up: info on a new, empty data file (nothing to read)
            // against the shell's start with nothing to read, best of ten.
            const std::string empty = dir + "/startup.mdb";
            std::filesystem::remove(empty);
            CliBestRun({"new", empty, "--settings", ini}, dir + "/new.out", 1);
            BenchRun infoEmpty = CliBestRun({"info", empty, "--settings", ini}, dir + "/info.out", 10);
            BenchRun select1;
            for (int i = 0; i < 10; ++i) {
                BenchRun r = RunPeak("/usr/bin/sqlite3", {":memory:", "select 1"}, dir + "/select1.out");
                if (select1.ms < 0 || r.ms < select1.ms) select1 = r;
            }
            std::filesystem::remove(empty);
            std::printf(
                "    velmo-cli info on a new, empty file %.1f ms; sqlite3 :memory: 'select 1' %.1f ms; ratio %.2f "
                "(goal <= 5)\n",
                infoEmpty.ms, select1.ms, infoEmpty.ms / select1.ms);
            // The same answer from the shell: the row counts of the five
            // tables info prints.
            BenchRun counts;
            const std::string count =
                "SELECT COUNT(*) FROM iStruct; SELECT COUNT(*) FROM MasItem; "
                "SELECT COUNT(*) FROM MasTori; SELECT COUNT(*) FROM OrderPlan; "
                "SELECT COUNT(*) FROM Supply;";
            for (int i = 0; i < 3; ++i) {
                BenchRun r = RunPeak("/usr/bin/sqlite3", {"-readonly", pathC, count}, dir + "/counts.out");
                if (counts.ms < 0 || r.ms < counts.ms) counts = r;
            }
            std::printf(
                "    velmo-cli info on this file %.1f ms; sqlite3 shell's counts of the same tables %.1f ms; "
                "ratio %.2f; against 'select 1' %.2f\n",
                info.ms, counts.ms, info.ms / counts.ms, info.ms / select1.ms);
        }
        if (sink == 0) std::printf("(empty scan)\n");
    }

    if (keep.empty()) std::filesystem::remove_all(dir);
    return 0;
}
