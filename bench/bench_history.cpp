// What recording the history of changes costs, each figure beside the same
// work without the history, measured in the same run (the recording switched
// off for the baseline's turns, which alternate with the measured ones):
//  - single edits: the item dialog's save (a cost changed) and the line
//    dialog's save (a quantity changed), median of --commits commits each
//    (goal: within 1.05x);
//  - an import over existing data: the items and the --lines structure lines
//    of the realistic shape imported over a copy of themselves in which a
//    tenth of the items' prices differ (goal: within 1.5x);
//  - 一括置換 of a part held by 1,000 parents (goal: within 1.5x);
//  - the size of the history on a file: the bytes the import's history adds
//    to the file (both copies compacted), per changed field recorded (goal:
//    at most 200 bytes);
//  - `velmo-cli history FILE --code CODE` of one item among --history-rows
//    history rows, beside the sqlite3 shell running the query that reads the
//    same rows (goal: within 50 ms).
// With --server ADMIN_URI the single edits and 一括置換 run a second time on
// a server database made for the run (and dropped after it).
//
// Times are wall clock (a commit waits for the disk or the server), in ms.
//
// Usage: bench_history [--lines N] [--commits N] [--history-rows N] [--server ADMIN_URI]
//                      [--only edits|replace|import|code]
//   --lines N         structure lines of the import (default 200000)
//   --commits N       commits of each single edit, each way (default 300)
//   --history-rows N  history rows of the --code figure (default 1000000)
//   --only FIGURE     that figure alone
//   ADMIN_URI: a maintenance database of a server this program may create
//   and drop databases on (scripts/test-server.sh's, database postgres).
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/benchdata.h"
#if VELMO_BENCH_SERVER
#include "bench/benchserver.h"
#endif
#include "common/settings.h"
#include "core/exchange/csvexport.h"
#include "core/exchange/csvimport.h"
#include "core/history/changehistory.h"
#include "core/master/itemmaster.h"
#include "core/structure/lineedit.h"
#include "core/structure/structreplace.h"
#include "datastore/copy.h"
#include "datastore/engine.h"
#include "datastore/history.h"
#include "datastore/historyoff.h"
#include "datastore/udao.h"

namespace {

using namespace bench;

double WallMs(const std::function<void()>& f) {
    auto t0 = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// A figure with history beside its baseline without.
void Ratio(const char* what, double without, double with, double goal) {
    std::printf("  %-40s %10.3f ms without  %10.3f ms with  %6.3f x  (goal <= %.2f)\n", what, without, with,
                with / without, goal);
}

// Runs the work n times each way, the two ways taking turns; medians of the
// wall clock, and of the processor time of this thread, each way.
struct Turns {
    double off = 0, on = 0, cpuOff = 0, cpuOn = 0;
};
Turns Alternating(int n, const std::function<void()>& work) {
    std::vector<double> off, on, cpuOff, cpuOn;
    auto once = [&](std::vector<double>& wall, std::vector<double>& cpu) {
        double c0 = CpuMs();
        wall.push_back(WallMs(work));
        cpu.push_back(CpuMs() - c0);
    };
    for (int i = 0; i < n; ++i) {
        {
            HistoryRecordingOff quiet;
            once(off, cpuOff);
        }
        once(on, cpuOn);
    }
    return {Median(off), Median(on), Median(cpuOff), Median(cpuOn)};
}

// A figure with history beside its baseline without: the wall clock (the
// goal's), and the processor time, which the disk's and other programs'
// waits do not blur.
void Ratio(const char* what, const Turns& t, double goal) {
    Ratio(what, t.off, t.on, goal);
    std::printf("    processor time %.3f ms without, %.3f ms with: %.3f x\n", t.cpuOff, t.cpuOn, t.cpuOn / t.cpuOff);
}

// The item dialog's save of a cost and the line dialog's save of a
// quantity, each commit changing the value again.
void SingleEdits(const std::string& where, int commits) {
    clsDao dao;
    if (dao.OpenDatabase(where) != 0) return;
    std::string item, parent, child;
    {
        auto st = dao.GetDatabase()->Prepare("SELECT CD1, CD2 FROM iStruct ORDER BY CD1, CD2");
        for (int i = 0; i < 500 && st->Step(); ++i) parent = st->ColumnText(0), child = st->ColumnText(1);
        item = child;
    }
    clsItemMaster master(dao);
    sItemSaveUi ui{[](const std::string& m) { std::fprintf(stderr, "%s\n", m.c_str()); },
                   [](const std::string&) { return false; }};
    int k = 0;
    Turns items = Alternating(commits, [&] {
        std::optional<sItemForm> f = master.LoadItem(item);
        f->Costs[0] = std::to_string(100 + (++k % 50));
        std::string saved;
        if (master.SaveItem(1, item, *f, ui, saved) != 0) std::fprintf(stderr, "item save refused\n");
    });
    Ratio("item save (median)", items, 1.05);
    clsLineEdit edit(dao);
    Turns lines = Alternating(commits, [&] {
        std::optional<sStructLine> l = edit.ReadLine(parent, child);
        sLineSave s;
        s.parent = l->parent;
        s.oldChild = s.child = l->child;
        s.readStamp = l->stamp;
        s.quantity = std::to_string(1 + (++k % 9));
        s.kflg = l->kflg != 0;
        s.cflg = l->cflg != 0;
        if (!edit.SaveLine(s).saved) std::fprintf(stderr, "line save refused\n");
    });
    Ratio("line save (median)", lines, 1.05);
    dao.Close();
}

const char* kPart = "XPART-OLD";
const char* kNewPart = "XPART-NEW";

// 一括置換 of kPart, held by 1,000 parents, by kNewPart and back, the two
// ways taking turns.
void Replace(const std::string& where, int runs) {
    clsDao dao;
    if (dao.OpenDatabase(where) != 0) return;
    AddWidelyUsedPart(dao, kPart, kNewPart, 1000);
    bool forth = true;
    size_t written = 0;
    Turns t = Alternating(runs, [&] {
        sReplaceRequest r;
        r.oldCode = forth ? kPart : kNewPart;
        r.newCode = forth ? kNewPart : kPart;
        clsStructReplace replace(&dao);
        written = replace.Apply(replace.Preview(r)).lines.size();
        forth = !forth;
    });
    std::printf("    %zu lines replaced each time\n", written);
    Ratio("一括置換, 1,000 parents (median)", t, 1.5);
    dao.Close();
}

long long FileBytesCompacted(const std::string& path) {
    auto db = Database::Open(path);
    db->Execute("VACUUM");
    db->Close();
    return static_cast<long long>(std::filesystem::file_size(path));
}

long long CountOf(const std::string& path, const std::string& sql) {
    auto db = Database::Open(path);
    long long n = 0;
    {
        auto st = db->Prepare(sql);
        if (st->Step()) n = st->ColumnInt(0);
    }
    db->Close();
    return n;
}

// The import over existing data, and the size of its history.
void ImportOver(const std::string& dir, size_t lines) {
    QuietRun quiet;
    const std::string source = dir + "/import-source.mdb", base = dir + "/import-base.mdb";
    MakeRealistic(source, static_cast<double>(lines) / 100000);
    CsvRunOptions o;
    o.mdbPath = source;
    o.chosen[0] = o.chosen[1] = true;
    o.csvPath[0] = dir + "/s.csv";
    o.csvPath[1] = dir + "/i.csv";
    if (!clsCsvExport(quiet).Run(o)) return;
    // The data before the import: a tenth of the prices differ from the files.
    std::filesystem::copy_file(source, base, std::filesystem::copy_options::overwrite_existing);
    {
        auto db = Database::Open(base);
        db->Execute("UPDATE MasItem SET SYUZAIHI = SYUZAIHI + 1, TANKA = TANKA + 1 WHERE rowid % 10 = 0");
        db->Close();
    }
    const long long items = CountOf(base, "SELECT count(*) FROM MasItem");
    std::printf("  import over existing data: %lld items (a tenth with other prices), %zu lines\n", items, lines);
    std::vector<double> off, on;
    const std::string runOff = dir + "/import-off.mdb", runOn = dir + "/import-on.mdb";
    for (int i = 0; i < 3; ++i)
        for (bool recording : {false, true}) {
            const std::string& run = recording ? runOn : runOff;
            std::filesystem::copy_file(base, run, std::filesystem::copy_options::overwrite_existing);
            CsvRunOptions in = o;
            in.mdbPath = run;
            std::optional<HistoryRecordingOff> quietRun;
            if (!recording) quietRun.emplace();
            double ms = WallMs([&] {
                if (!clsCsvImport(quiet).Run(in)) std::fprintf(stderr, "import failed\n");
            });
            (recording ? on : off).push_back(ms);
        }
    Ratio("import over existing data (median of 3)", Median(off), Median(on), 1.5);

    const long long fields = CountOf(runOn, "SELECT count(*) FROM HistField");
    const long long withHistory = FileBytesCompacted(runOn), without = FileBytesCompacted(runOff);
    std::printf("  history size: %lld fields recorded, %lld bytes in the file (%lld with, %lld without)\n", fields,
                withHistory - without, withHistory, without);
    std::printf("  %-40s %10.1f bytes per field  (goal <= 200)\n", "history size on a file",
                fields ? static_cast<double>(withHistory - without) / static_cast<double>(fields) : 0.0);
}

// The read of one item's history among `rows` history rows: velmo-cli
// history --code beside the sqlite3 shell's query for the same rows.
void CodeRead(const std::string& dir, long long rows) {
    const std::string path = dir + "/history-rows.mdb";
    std::filesystem::remove(path);
    CreateSchema(path, 0);
    const long long kFields = 10, changes = rows / kFields, kItems = 20000;
    {
        auto db = Database::Open(path);
        WriteTransaction tx(*db);
        AddHistoryTables(*db);
        auto c = db->Prepare(
            "INSERT INTO HistChange (CHGNO, CHGTIME, OSUSER, HOST, PROGRAM, DBUSER) VALUES (?, ?, 'taro', 'desk1', "
            "'velmo-cli import', '')",
            true);
        auto f = db->Prepare(
            "INSERT INTO HistField (CHGNO, SEQ, KIND, CODE1, CODE2, FIELD, OLDVAL, NEWVAL) VALUES (?, ?, ?, ?, ?, ?, "
            "?, ?)",
            true);
        char code[32], child[32], time[32];
        for (long long n = 1; n <= changes; ++n) {
            std::snprintf(time, sizeof time, "2026-%02lld-%02lld 09:00:00", 1 + n % 12, 1 + n % 28);
            c->Reset();
            c->Bind(1, Variant(n));
            c->BindText(2, time);
            c->Step();
            for (long long s = 1; s <= kFields; ++s) {
                long long r = n * kFields + s;
                bool line = r % 3 == 0;
                std::snprintf(code, sizeof code, "P%06lld", r % kItems);
                std::snprintf(child, sizeof child, "P%06lld", (r * 7) % kItems);
                f->Reset();
                f->Bind(1, Variant(n));
                f->Bind(2, Variant(s));
                f->BindText(3, line ? "line" : "item");
                f->BindText(4, code);
                f->BindText(5, line ? child : "");
                f->BindText(6, line ? "INZU" : "TANKA");
                f->BindText(7, std::to_string(r % 1000));
                f->BindText(8, std::to_string(r % 1000 + 1));
                f->Step();
            }
        }
        c.reset();
        f.reset();
        tx.Commit();
        db->Close();
    }
    const std::string item = "P012345";
    std::printf("  history --code %s among %lld history rows (%lld changes)\n", item.c_str(), changes * kFields,
                changes);
    // The query the shell runs for the same rows: the item's own rows and
    // the lines above and below it, with their changes.
    const std::string query =
        "SELECT HistChange.CHGNO, HistChange.CHGTIME, HistChange.OSUSER, HistChange.HOST, HistChange.PROGRAM, "
        "HistField.KIND, HistField.CODE1, HistField.CODE2, HistField.FIELD, HistField.OLDVAL, HistField.NEWVAL "
        "FROM HistField JOIN HistChange ON HistChange.CHGNO = HistField.CHGNO WHERE (HistField.CODE1 = '" +
        item + "' AND HistField.KIND <> 'partner') OR (HistField.CODE2 = '" + item +
        "' AND HistField.KIND = 'line') ORDER BY HistField.CHGNO, HistField.SEQ;";
    const std::string out = dir + "/history.out";
    auto best = [&](const std::string& program, const std::vector<std::string>& args) {
        double b = 1e300;
        long printed = 0;
        for (int i = 0; i < 5; ++i) {
            BenchRun r = RunPeak(program, args, out);
            b = std::min(b, r.ms);
            printed = r.printed;
        }
        return std::pair<double, long>(b, printed);
    };
    auto [shell, shellBytes] = best("/usr/bin/sqlite3", {path, query});
    std::printf("  %-40s %10.3f ms  (%ld bytes printed)\n", "sqlite3 shell, the same rows (baseline)", shell,
                shellBytes);
#ifdef VELMO_CLI_PATH
    auto [cli, cliBytes] = best(VELMO_CLI_PATH, {"history", path, "--code", item});
    std::printf("  %-40s %10.3f ms  %6.2f x  (goal <= 50 ms; %ld bytes printed)\n", "velmo-cli history --code", cli,
                cli / shell, cliBytes);
#endif
    // In the program: ReadHistory beside the same query by sqlite3's API.
    sqlite3* raw = nullptr;
    sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READONLY, nullptr);
    size_t sink = 0;
    double api = Measure(5, [&] {
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(raw, query.c_str(), -1, &st, nullptr);
        while (sqlite3_step(st) == SQLITE_ROW) sink += static_cast<size_t>(sqlite3_column_bytes(st, 10));
        sqlite3_finalize(st);
    });
    sqlite3_close(raw);
    auto db = Database::Open(path);
    sHistoryFilter byCode;
    byCode.code = item;
    double read = Measure(5, [&] { sink += ReadHistory(*db, byCode).size(); });
    std::printf("  %-40s %10.3f ms\n", "sqlite3 API, the same query (cpu)", api);
    std::printf("  %-40s %10.3f ms  %6.2f x\n", "ReadHistory (cpu)", read, read / api);
    if (sink == 0) std::printf("(nothing read)\n");
}

}  // namespace

int main(int argc, char** argv) {
    size_t lines = 200000;
    int commits = 300;
    long long historyRows = 1000000;
    std::string admin, only;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--lines")
            lines = static_cast<size_t>(std::atol(argv[i + 1]));
        else if (a == "--commits")
            commits = std::atoi(argv[i + 1]);
        else if (a == "--history-rows")
            historyRows = std::atoll(argv[i + 1]);
        else if (a == "--server")
            admin = argv[i + 1];
        else if (a == "--only")
            only = argv[i + 1];
    }
    const std::string dir = BenchFolder("");
    HistoryProgram program("bench_history");

    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // The edits on a file of the realistic shape (3,200 assemblies: the
    // part of 一括置換 finds its 1,000 parents).
    const std::string edits = dir + "/edits.mdb";
    MakeRealistic(edits, 1);
    auto run = [&](const char* figure) { return only.empty() || only == figure; };
    std::printf("file (%s)\n", edits.c_str());
    if (run("edits")) SingleEdits(edits, commits);
    if (run("replace")) Replace(edits, 11);
    if (!admin.empty()) {
#if VELMO_BENCH_SERVER
        const std::string name = "velmo_bench_history_" + std::to_string(getpid());
        std::string server = NewDatabase(admin, name);
        CopyDataStore(edits, server);
        std::printf("server\n");
        if (run("edits")) SingleEdits(server, commits);
        if (run("replace")) Replace(server, 11);
        Admin(admin, "DROP DATABASE " + name + " WITH (FORCE)");
#else
        std::fprintf(stderr, "built without the server engine: --server ignored\n");
#endif
    }
    if (run("import")) ImportOver(dir, lines);
    if (run("code")) CodeRead(dir, historyRows);
    std::filesystem::remove_all(dir);
    return 0;
}
