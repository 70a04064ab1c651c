// Benchmarks of the procurement explosion on generated data files, in
// milliseconds of processor time (best of five runs, or of --runs) and as ratios to baselines
// measured in the same run:
//  (a) the realistic shape of the structure benchmark (20,000 items, ~100,000
//      lines) with a plan for the 200 sets and bodies on top: the explosion
//      end to end against a full scan of iStruct, MasItem and OrderPlan; the
//      writing of the Supply rows against a plain prepared insert of the
//      same rows in one transaction;
//  (b) the diamond ladder: 30 levels of two units each holding both units of
//      the next level, a set with production 1000 on top and one part at the
//      bottom (2^30 paths); the part's need must be exactly 1000 x 2^30;
//  (c) the shared shape of the structure benchmark (depth 12, every unit held
//      by three parents) at each size of --lines, with a plan for every top
//      item: the explosion against the engine's own scan of the columns it
//      reads (an sqlite3_step loop, as the sqlite3 shell reads them), first
//      into an empty Supply, again over unchanged rows and again after a tenth
//      of the plan changed; and the peak memory of velmo-cli explode (into
//      an empty Supply, over rows unchanged, after a tenth of the plan
//      changed) and supply above that of velmo-cli info, beside the sqlite3
//      shell listing the same rows; and the explosion with a yield on every
//      line, a lead time on every item and a start day side by side with the
//      one without them.
//
// Usage: bench_explosion [--keep DIR] [--scale F] [--runs N] [--lines N,N,...]
// (--runs: the best of N runs, 5 by default; more on a busy machine;
// --lines: the sizes of shape (c), 50000 by default, 0 for none; with --keep
// a shape (c) file found in DIR from an earlier run is used again)
#include <sqlite3.h>
#include <unistd.h>

#include <cstdlib>

#include "bench/benchdata.h"
#include "common/settings.h"
#include "core/planning/explosion.h"
#include "datastore/udao.h"

namespace {

using namespace bench;

const char* kMonth = "202405";

void AddPlan(const std::string& path, const std::vector<std::pair<std::string, int>>& plan) {
    auto db = Database::Open(path);
    db->BeginTrans();
    {
        auto ins = db->Prepare("INSERT INTO OrderPlan (OYM, CD, \"ORDER\", ZAIKO, SEISAN) VALUES (?, ?, ?, 0, ?)");
        for (const auto& [code, n] : plan) {
            ins->Reset();
            ins->Bind(1, std::string(kMonth));
            ins->Bind(2, code);
            ins->Bind(3, n);
            ins->Bind(4, n);
            ins->Step();
        }
    }
    db->CommitTrans();
    db->Close();
}

// The baseline: every row and column of the explosion's three tables read once.
size_t FullScan(clsDao& dao) {
    size_t n = 0;
    for (const char* sql : {"SELECT * FROM iStruct", "SELECT * FROM MasItem", "SELECT * FROM OrderPlan"}) {
        auto st = dao.GetDatabase()->PrepareJet(sql);
        int cols = st->ColumnCount();
        while (st->Step())
            for (int c = 0; c < cols; ++c) n += st->Column(c).IsNull() ? 0 : 1;
    }
    return n;
}

void ClearSupply(clsDao& dao) { dao.Execute("DELETE FROM Supply"); }

// Whether the file holds a plan for the month (a file kept from another
// benchmark has none).
bool HasPlan(const std::string& path) {
    auto db = Database::Open(path);
    auto st = db->Prepare("SELECT COUNT(*) FROM OrderPlan WHERE OYM = ?");
    st->BindText(1, kMonth);
    bool has = st->Step() && st->Column(0).AsInt() > 0;
    st.reset();
    db->Close();
    return has;
}

// A tenth of the plan changed (every tenth row one more, or back): most
// needs change with it, parts being shared widely.
void ChangePlan(clsDao& dao, const std::vector<std::pair<std::string, int>>& plan, int turn) {
    auto db = dao.GetDatabase();
    db->BeginTrans();
    auto up = db->Prepare("UPDATE OrderPlan SET SEISAN = ? WHERE OYM = '202405' AND CD = ?");
    for (size_t i = 0; i < plan.size(); i += 10) {
        up->Reset();
        up->Bind(1, plan[i].second + turn % 2);
        up->Bind(2, plan[i].first);
        up->Step();
    }
    up.reset();
    db->CommitTrans();
}

// The engine's own floor for the explosion's reading: the columns it needs
// of iStruct, MasItem and the month's OrderPlan stepped through with the
// engine's C interface, each value read as the sqlite3 shell reads it.
size_t EngineScan(const std::string& path) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    size_t n = 0;
    for (const char* sql : {"SELECT CD1, CD2, INZU FROM iStruct", "SELECT CD, KBN FROM MasItem",
                            "SELECT CD, SEISAN FROM OrderPlan WHERE OYM = '202405'"}) {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
        int cols = sqlite3_column_count(st);
        while (sqlite3_step(st) == SQLITE_ROW)
            for (int c = 0; c < cols; ++c) n += static_cast<size_t>(sqlite3_column_bytes(st, c));
        sqlite3_finalize(st);
    }
    sqlite3_close(db);
    return n;
}

// The list of the supply command as one statement of the sqlite3 shell: the
// month's Supply rows of units and parts that are the managed child of some
// line, with their item and partner, in the list's order.
const char* kShellSupplyList =
    "SELECT t.NAME, i.TEHAIKBN, t.CD, s.CD, i.NAME, s.NEED, s.ZAIKO, s.SUPPLY, i.TANKA, i.TEHAINI, i.TEHAINISU, "
    "i.KBN, i.SOUKO FROM (Supply s JOIN MasItem i ON s.CD = i.CD) LEFT JOIN MasTori t ON i.TEHAICD = t.CD AND "
    "i.TEHAIKBN = t.KBN WHERE i.KBN IN (1, 0) AND s.OYM = '202405' AND s.CD IN (SELECT CD2 FROM iStruct WHERE "
    "KFLG = 1) ORDER BY i.TEHAIKBN, t.CD, s.CD";

// The same rows written by a plain prepared insert in one transaction.
void PlainInsert(clsDao& dao, const std::vector<clsExplosion::sSupplyRow>& rows) {
    auto db = dao.GetDatabase();
    db->BeginTrans();
    {
        auto ins = db->Prepare("INSERT INTO Supply (OYM, CD, NEED, SUPPLY) VALUES (?, ?, ?, ?)");
        for (const auto& r : rows) {
            ins->Reset();
            ins->Bind(1, std::string(kMonth));
            ins->Bind(2, r.Code);
            ins->Bind(3, static_cast<double>(r.Need));
            ins->Bind(4, static_cast<double>(r.Supply));
            ins->Step();
        }
    }
    db->CommitTrans();
}

}  // namespace

int main(int argc, char** argv) {
    std::string keep;
    double scale = 1;
    int runs = 5;
    std::vector<size_t> sizes{50000};
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--keep")
            keep = argv[i + 1];
        else if (a == "--scale")
            scale = std::atof(argv[i + 1]);
        else if (a == "--runs")
            runs = std::max(1, std::atoi(argv[i + 1]));
        else if (a == "--lines") {
            sizes = bench::LineCounts(argv[i + 1]);
        }
    }
    const std::string dir = BenchFolder(keep);
    const int kRuns = runs;

    // (a) realistic
    std::string pathA = dir + "/realistic.mdb";
    std::vector<std::string> tops = MakeRealistic(pathA, scale);
    std::vector<std::pair<std::string, int>> plan;
    std::mt19937 rng(20240517);
    for (const auto& t : tops) plan.emplace_back(t, 1 + static_cast<int>(rng() % 500));
    AddPlan(pathA, plan);
    std::printf("shape (a) realistic, %zu sets and bodies planned\n", plan.size());
    {
        clsDao dao;
        dao.OpenDatabase(pathA);
        Report r;
        size_t sink = 0;
        r.Base("full scan of iStruct, MasItem and OrderPlan", Measure(kRuns, [&] { sink += FullScan(dao); }));
        clsExplosion e(&dao);
        std::vector<clsExplosion::sHatData> needs;
        double compute = Measure(kRuns, [&] { needs = e.ComputeNeeds(kMonth); });
        r.Row("needs (read and compute, no write)", compute);
        std::vector<clsExplosion::sSupplyRow> rows;
        double fresh = Measure(
            kRuns, [&] { rows = e.Explode(kMonth, "20240517"); }, [&] { ClearSupply(dao); });
        r.Row("explosion end to end, Supply empty", fresh);
        double again = Measure(kRuns, [&] { rows = e.Explode(kMonth, "20240517"); });
        r.Row("explosion end to end, rows present", again);
        std::printf("    Supply rows written %zu\n", rows.size());
        // Where one explosion spends its time: reading, computing, writing
        // (the progress steps), best of the runs.
        for (bool empty : {true, false}) {
            double read = 1e300, calc = 1e300, write = 1e300, mark[3] = {0, 0, 0};
            e.OnProgress = [&](const char* step, size_t done, size_t) {
                int k = std::string(step) == "読込" ? 0 : std::string(step) == "計算" ? 1 : 2;
                if (k < 2 || done == 0) mark[k] = CpuMs();
            };
            for (int i = 0; i < kRuns; ++i) {
                if (empty) ClearSupply(dao);
                rows = e.Explode(kMonth, "20240517");
                double end = CpuMs();
                read = std::min(read, mark[1] - mark[0]);
                calc = std::min(calc, mark[2] - mark[1]);
                write = std::min(write, end - mark[2]);
            }
            e.OnProgress = nullptr;
            std::printf("    of which reading %.3f ms, computing %.3f ms, writing %.3f ms (%s)\n", read, calc, write,
                        empty ? "Supply empty" : "rows present");
        }

        Report w;
        w.Base("plain prepared insert of the same rows",
               Measure(
                   kRuns, [&] { PlainInsert(dao, rows); }, [&] { ClearSupply(dao); }));
        w.Row("explosion's write (end to end - needs)", std::max(0.0, fresh - compute));
        if (sink == 0) std::printf("(empty scan)\n");
    }

    // (b) diamond ladder
    std::string pathB = dir + "/ladder.mdb";
    {
        std::vector<Item> items{{"S", 3, "セット", 0}, {"P", 0, "部品", 1}};
        std::vector<Line> lines{{"S", "L1a", 1}, {"S", "L1b", 1}};
        for (int lv = 1; lv <= 30; ++lv)
            for (char k : {'a', 'b'}) {
                std::string c = "L" + std::to_string(lv) + k;
                items.push_back({c, 1, "段 " + std::to_string(lv), 1});
                if (lv < 30)
                    for (char n : {'a', 'b'}) lines.push_back({c, "L" + std::to_string(lv + 1) + n, 1});
                else
                    lines.push_back({c, "P", 1});
            }
        WriteFile(pathB, items, lines);
        AddPlan(pathB, {{"S", 1000}});
    }
    std::printf("shape (b) diamond ladder of 30 levels (2^30 paths)\n");
    {
        clsDao dao;
        dao.OpenDatabase(pathB);
        clsExplosion e(&dao);
        std::vector<clsExplosion::sSupplyRow> rows;
        double ms = Measure(kRuns, [&] { rows = e.Explode(kMonth, "20240517"); });
        long long part = rows.empty() ? 0 : rows.front().Need;
        const long long expect = 1000LL << 30;
        std::printf("  %-44s %10.3f ms\n", "explosion end to end", ms);
        std::printf("    need of P %lld (%s)\n", part, part == expect ? "exact" : "WRONG");
        if (part != expect) return 1;
    }

    // (c) shared, at each size
    for (size_t n : sizes) {
        std::string pathC = dir + "/shared" + std::to_string(n) + ".mdb";
        bool reuse = !keep.empty() && std::filesystem::exists(pathC);
        Shared sh = MakeShared(pathC, n, !reuse);
        std::vector<std::pair<std::string, int>> planC;
        std::mt19937 rngC(20240518);
        for (const auto& t : sh.tops) planC.emplace_back(t, 1 + static_cast<int>(rngC() % 500));
        if (!reuse || !HasPlan(pathC)) AddPlan(pathC, planC);
        std::printf("shape (c) shared, %zu lines, %zu top items planned (%s)\n", n, planC.size(),
                    reuse ? "file kept from an earlier run" : "generated");
        int turn = 0;
        {
            clsDao dao;
            dao.OpenDatabase(pathC);
            ClearSupply(dao);
            Report r;
            size_t sink = 0;
            r.Base("engine's scan of the columns read", Measure(kRuns, [&] { sink += EngineScan(pathC); }));
            clsExplosion e(&dao);
            std::vector<clsExplosion::sSupplyRow> rows;
            r.Row("explosion, Supply empty",
                  Measure(
                      kRuns, [&] { rows = e.Explode(kMonth, "20240517"); }, [&] { ClearSupply(dao); }));
            r.Row("explosion again, rows unchanged", Measure(kRuns, [&] { rows = e.Explode(kMonth, "20240517"); }));
            // A tenth of the plan changes between two explosions.
            auto changePlan = [&] { ChangePlan(dao, planC, ++turn); };
            r.Row("explosion again, a tenth of the plan changed",
                  Measure(
                      kRuns, [&] { rows = e.Explode(kMonth, "20240517"); }, changePlan));
            std::printf("    Supply rows written %zu\n", rows.size());
            if (sink == 0) std::printf("(empty scan)\n");
            // Side by side: the same explosion without and with a yield on
            // every line, a lead time on every item and a start day (the
            // plan as it is now), each into an empty Supply.
            double plain = Measure(
                kRuns, [&] { rows = e.Explode(kMonth, "20240517"); }, [&] { ClearSupply(dao); });
            for (const char* sql :
                 {"INSERT INTO ItemLead (CD, LEADDAYS) SELECT CD, 1 + abs(random()) % 30 FROM MasItem",
                  "INSERT INTO LineYield (CD1, CD2, YIELD) SELECT CD1, CD2, 90 + abs(random()) % 10 FROM iStruct",
                  "INSERT INTO DataOption (NAME, VAL) VALUES ('STARTDAY', '10')"})
                dao.Execute(sql);
            double inputs = Measure(
                kRuns, [&] { rows = e.Explode(kMonth, "20240517"); }, [&] { ClearSupply(dao); });
            std::printf("  %-44s %10.3f ms\n", "explosion, no yields or lead times", plain);
            std::printf("  %-44s %10.3f ms  x%.2f of the one without (goal <= 1.2)\n",
                        "explosion, yields and lead times everywhere", inputs, inputs / plain);
            for (const char* t : {"ItemLead", "LineYield", "DataOption", "SupplyDue"})
                dao.Execute(std::string("DELETE FROM ") + t);
        }
        // Peak memory of velmo-cli (a process of its own) above the peak of
        // velmo-cli info on the same file.
        std::string ini = dir + "/Velmo.ini";
        auto [infoKb, infoOut] = CliPeak({"info", pathC, "--settings", ini}, dir + "/info.out");
        (void)infoOut;
        if (infoKb < 0) continue;
        std::printf("  velmo-cli info: peak %ld KB\n", infoKb);
        // The explosion's three cases: into an empty Supply (every row
        // inserted), over rows unchanged (none written), after a tenth of
        // the plan changed (most rows changed in place).
        for (const char* when : {"Supply empty", "rows unchanged", "a tenth of the plan changed"}) {
            {
                clsDao dao;
                dao.OpenDatabase(pathC);
                if (std::string(when) == "Supply empty") ClearSupply(dao);
                if (std::string(when) == "a tenth of the plan changed") ChangePlan(dao, planC, ++turn);
            }
            auto [explodeKb, explodeOut] =
                CliPeak({"explode", pathC, "--month", kMonth, "--settings", ini}, dir + "/explode.out");
            std::printf(
                "  velmo-cli explode, %s: peak %ld KB, %.1f MiB above info (goal <= 64 MiB); %ld bytes "
                "printed\n",
                when, explodeKb, (explodeKb - infoKb) / 1024.0, explodeOut);
        }
        auto [supplyKb, supplyOut] =
            CliPeak({"supply", pathC, "--month", kMonth, "--settings", ini}, dir + "/supply.out");
        auto [shellKb, shellOut] = ProgramPeak("sqlite3", {pathC, kShellSupplyList}, dir + "/shell.out");
        std::printf("  velmo-cli supply: peak %ld KB, %ld bytes printed; above info / printed %.2f (goal <= 3)\n",
                    supplyKb, supplyOut, (supplyKb - infoKb) * 1024.0 / static_cast<double>(supplyOut));
        std::printf("  sqlite3 shell, the same list: peak %ld KB, %ld bytes printed\n", shellKb, shellOut);
    }

    if (keep.empty()) std::filesystem::remove_all(dir);
    return 0;
}
