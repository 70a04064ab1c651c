// Data files and timing shared by the benchmarks: processor-time
// measurement, the realistic structure shape (a) and the shared shape (c), and
// the peak memory of a velmo-cli run.
#pragma once
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <sqlite3.h>

#include "common/settings.h"
#include "common/ucommon.h"
#include "core/exchange/csvexchange.h"
#include "datastore/engine.h"
#include "datastore/udao.h"
#include "datastore/udaoment.h"

extern char** environ;

namespace bench {

// The values of generated item i in the item layout (27 values): codes
// P0000000 on, six kinds of names, costs with decimals, some partners and
// memos; as the CSV and workbook benchmarks import and export them.
inline std::vector<std::string> ItemRow(long i) {
    static const char* names[] = {"六角ボルト", "ソケット", "表示パネル", "高機能ケーブル", "角パイプ", "制御基板"};
    static const char* kana[] = {"ﾎﾞﾙﾄ", "ｿｹｯﾄ", "ﾋｮｳｼﾞ", "ｹｰﾌﾞﾙ", "ｶｸﾊﾟｲﾌﾟ", "ｷﾊﾞﾝ"};
    auto text = [](double v) { return FloatToStr(v); };
    char code[32];
    std::snprintf(code, sizeof code, "P%07ld", i);
    int k = static_cast<int>(i % 6);
    double syu = static_cast<double>(i % 1000) * 1.25, kako = static_cast<double>(i % 37) * 10,
           gai = static_cast<double>(i % 5) * 100, etc = 0.5;
    return {code,
            std::to_string(i % 4),
            std::string(names[k]) + " " + std::to_string(i),
            kana[k],
            "部品",
            "M6×" + std::to_string(10 + i % 40) + ", ユニクロ",
            "HB-" + std::to_string(i),
            "",
            "0",
            "",
            "個",
            text(syu + kako + gai + etc),
            text(syu),
            text(kako),
            text(gai),
            text(etc),
            std::to_string(i % 3),
            i % 3 ? "S00" + std::to_string(i % 7) : "",
            "箱",
            "100",
            "部品倉庫",
            "組立",
            "Aﾗｲﾝ",
            "",
            "",
            "",
            i % 10 == 0 ? "ロット管理あり, 入荷検査要" : ""};
}

using Clock = std::chrono::steady_clock;

// The folder a benchmark works in: the folder of --keep (made when missing),
// else a new temporary one; the settings file is put there.
inline std::string BenchFolder(const std::string& keep) {
    std::string dir = keep;
    if (dir.empty()) {
        char tmpl[] = "/tmp/velmo-bench-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    std::filesystem::create_directories(dir);
    SetSettingsPath(dir + "/Velmo.ini");
    return dir;
}

// The sizes of a --lines option: "200000,1000000"; 0 or an empty item
// names no size (so "--lines 0" runs none).
inline std::vector<size_t> LineCounts(const std::string& option) {
    std::vector<size_t> sizes;
    for (std::string v = option; !v.empty();) {
        size_t comma = v.find(',');
        size_t n = static_cast<size_t>(std::atol(v.substr(0, comma).c_str()));
        if (n) sizes.push_back(n);
        v = comma == std::string::npos ? "" : v.substr(comma + 1);
    }
    return sizes;
}

// Processor time of this thread in milliseconds: other programs running on
// the machine at the same time disturb it far less than the wall clock.
inline double CpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// Best of n runs, in milliseconds of processor time; setup runs before each
// run and is not measured.
inline double Measure(int n, const std::function<void()>& f, const std::function<void()>& setup = nullptr) {
    double best = 1e300;
    for (int i = 0; i < n; ++i) {
        if (setup) setup();
        double t0 = CpuMs();
        f();
        best = std::min(best, CpuMs() - t0);
    }
    return best;
}

struct Item {
    std::string code;
    int kbn;
    std::string name;
    double price;
};
struct Line {
    std::string parent, child;
    int qty;
};

inline void WriteFile(const std::string& path, const std::vector<Item>& items, const std::vector<Line>& lines) {
    std::filesystem::remove(path);
    CreateSchema(path, 0);
    auto db = Database::Open(path);
    db->BeginTrans();
    auto ins = db->Prepare(
        "INSERT INTO MasItem (CD, KBN, NAME, KEITAI, KIKAKU, TANI, TANKA, SYUZAIHI, KAKOUHI, GAICHUUHI, ETCHI) "
        "VALUES (?, ?, ?, 'ﾌﾞﾛｯｸ', 'JIS', '個', ?, ?, ?, 0, 0)",
        true);
    for (const auto& it : items) {
        ins->Reset();
        ins->Bind(1, it.code);
        ins->Bind(2, it.kbn);
        ins->Bind(3, it.name);
        ins->Bind(4, it.price);
        ins->Bind(5, std::floor(it.price * 0.6 * 100) / 100);
        ins->Bind(6, it.price - std::floor(it.price * 0.6 * 100) / 100);
        ins->Step();
    }
    auto lin = db->Prepare("INSERT INTO iStruct (CD1, CD2, INZU, KFLG, CFLG) VALUES (?, ?, ?, 1, 0)", true);
    for (const auto& l : lines) {
        lin->Reset();
        lin->Bind(1, l.parent);
        lin->Bind(2, l.child);
        lin->Bind(3, l.qty);
        lin->Step();
    }
    ins.reset();
    lin.reset();
    db->CommitTrans();
    db->Close();
}

// The items of a generated shape: `tops` top items on level 0 (code and
// category from top(i)), `units` units spread over levels 1.. in turn, then
// parts up to `total` items; codes numbered from 1 in the printf formats
// given, prices drawn from rng. Then its lines, added by the shape.
struct ShapeItems {
    std::vector<Item> items;
    std::vector<std::vector<std::string>> levels;  // assemblies per level (0 = tops)
    std::vector<std::string> parts;
    std::vector<Line> lines;
    std::set<std::pair<std::string, std::string>> pairs;

    // Adds the line p -> c unless the shape holds that pair already.
    void Add(const std::string& p, const std::string& c, int q) {
        if (pairs.emplace(p, c).second) lines.push_back({p, c, q});
    }
    // Every assembly, level by level.
    std::vector<std::string> Assemblies() const {
        std::vector<std::string> all;
        for (const auto& lv : levels) all.insert(all.end(), lv.begin(), lv.end());
        return all;
    }
};
inline ShapeItems MakeItems(std::mt19937& rng, size_t tops, size_t units, size_t total, int levels,
                            const std::function<std::pair<std::string, int>(size_t)>& top, const char* unitFormat,
                            const char* partFormat) {
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    ShapeItems out;
    out.levels.resize(static_cast<size_t>(levels));
    char buf[32];
    for (size_t i = 0; i < tops; ++i) {
        auto [code, kbn] = top(i);
        out.items.push_back({code, kbn, "製品 " + std::to_string(i + 1), 0});
        out.levels[0].push_back(code);
    }
    for (size_t i = 0; i < units; ++i) {
        std::snprintf(buf, sizeof buf, unitFormat, i + 1);
        out.items.push_back({buf, 1, "ユニット " + std::to_string(i + 1), static_cast<double>(pick(5000)) / 4});
        out.levels[1 + i % static_cast<size_t>(levels - 1)].push_back(buf);
    }
    for (size_t i = out.items.size(); i < total; ++i) {
        std::snprintf(buf, sizeof buf, partFormat, out.parts.size() + 1);
        out.items.push_back(
            {buf, 0, "部品 " + std::to_string(out.parts.size() + 1), static_cast<double>(pick(100000)) / 100});
        out.parts.push_back(buf);
    }
    return out;
}

// Shape (a). Returns the top codes.
inline std::vector<std::string> MakeRealistic(const std::string& path, double scale) {
    std::mt19937 rng(20240601);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    const size_t kTops = static_cast<size_t>(200 * scale), kUnits = static_cast<size_t>(3000 * scale),
                 kItems = static_cast<size_t>(20000 * scale), kLines = static_cast<size_t>(100000 * scale);
    const int kLevels = 8;  // lines from the top down to the parts of the lowest units

    ShapeItems shape = MakeItems(
        rng, kTops, kUnits, kItems, kLevels,
        [](size_t i) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "%s%04zu", i % 4 == 0 ? "S" : "B", i + 1);
            return std::pair<std::string, int>(buf, i % 4 == 0 ? 3 : 2);
        },
        "U%05zu", "P%06zu");
    const auto& levels = shape.levels;
    const auto& parts = shape.parts;
    auto& lines = shape.lines;
    // Units: 1 to 3 parents on the level above.
    for (int lv = 1; lv < kLevels; ++lv)
        for (const auto& u : levels[static_cast<size_t>(lv)]) {
            int n = 1 + static_cast<int>(pick(3));
            for (int k = 0; k < n; ++k)
                shape.Add(levels[static_cast<size_t>(lv - 1)][pick(levels[lv - 1].size())], u,
                          1 + static_cast<int>(pick(3)));
        }
    // Parts: the rest of the lines, spread over every assembly; one pick in
    // five comes from the 100 most common parts (screws, washers).
    std::vector<std::string> assemblies = shape.Assemblies();
    while (lines.size() < kLines) {
        const std::string& a = assemblies[pick(assemblies.size())];
        const std::string& p =
            pick(5) == 0 ? parts[pick(std::min<size_t>(100, parts.size()))] : parts[pick(parts.size())];
        shape.Add(a, p, 1 + static_cast<int>(pick(8)));
    }
    // Insertion order like a file grown by imports: shuffled.
    std::shuffle(lines.begin(), lines.end(), rng);
    WriteFile(path, shape.items, lines);
    return levels[0];
}

// Shape (c) with `lines` lines. Returns the top codes; root: an assembly
// whose structure needs about 0.3 % of the lines; part: a part of average
// use. write: false when the file at path holds this shape already.
struct Shared {
    std::vector<std::string> tops;
    std::string root;
    size_t rootLines = 0;
    std::string part;
};

inline Shared MakeShared(const std::string& path, size_t kLines, bool write) {
    std::mt19937 rng(20261211);
    auto pick = [&](size_t n) { return static_cast<size_t>(rng() % n); };
    const size_t kItems = kLines / 4, kTops = std::max<size_t>(kItems / 100, 4), kUnits = kItems * 3 / 20;
    const int kLevels = 12;
    ShapeItems shape = MakeItems(
        rng, kTops, kUnits, kItems, kLevels,
        [](size_t i) {
            char buf[32];
            std::snprintf(buf, sizeof buf, "T%06zu", i + 1);
            return std::pair<std::string, int>(buf, 2);
        },
        "U%06zu", "P%07zu");
    const auto& levels = shape.levels;
    const auto& parts = shape.parts;
    auto& lines = shape.lines;
    for (int lv = 1; lv < kLevels; ++lv)
        for (const auto& u : levels[static_cast<size_t>(lv)]) {
            const auto& above = levels[static_cast<size_t>(lv - 1)];
            shape.Add(above[pick(above.size())], u, 1 + static_cast<int>(pick(3)));
            for (int k = 0; k < 2; ++k) {
                const auto& higher = levels[pick(static_cast<size_t>(lv))];
                shape.Add(higher[pick(higher.size())], u, 1 + static_cast<int>(pick(3)));
            }
        }
    std::vector<std::string> assemblies = shape.Assemblies();
    while (lines.size() < kLines)
        shape.Add(assemblies[pick(assemblies.size())], parts[pick(parts.size())], 1 + static_cast<int>(pick(8)));
    std::shuffle(lines.begin(), lines.end(), rng);
    if (write) WriteFile(path, shape.items, lines);

    // The root: the assembly (from the lowest levels up) whose structure
    // needs closest to 0.3 % of the lines.
    std::unordered_map<std::string, std::vector<size_t>> below;
    for (size_t i = 0; i < lines.size(); ++i) below[lines[i].parent].push_back(i);
    auto need = [&](const std::string& code) {
        std::unordered_set<std::string> seen{code};
        std::vector<std::string> todo{code};
        size_t n = 0;
        while (!todo.empty()) {
            std::string c = todo.back();
            todo.pop_back();
            for (size_t i : below[c]) {
                ++n;
                if (seen.insert(lines[i].child).second) todo.push_back(lines[i].child);
            }
        }
        return n;
    };
    Shared out;
    out.tops = levels[0];
    const double goal = 0.003 * static_cast<double>(kLines);
    double best = 1e300;
    for (int lv = kLevels - 1; lv >= 0; --lv)
        for (size_t i = 0; i < std::min<size_t>(20, levels[static_cast<size_t>(lv)].size()); ++i) {
            const std::string& c = levels[static_cast<size_t>(lv)][i];
            size_t n = need(c);
            if (std::fabs(static_cast<double>(n) - goal) < best) {
                best = std::fabs(static_cast<double>(n) - goal);
                out.root = c;
                out.rootLines = n;
            }
        }
    out.part = parts[parts.size() / 2];
    return out;
}

// A run on shape (c) with the options [--keep DIR] [--lines N] (default
// 1,000,000 lines): its folder (BenchFolder) and the data file there, made,
// or found when --keep kept it from an earlier run (the same seed makes the
// same file).
struct SharedRun {
    std::string keep, dir, path;
    size_t lines = 1000000;
    bool reused = false;
    Clock::time_point started;  // before the file was made or found
    Shared shape;
    const char* HowMade() const { return reused ? "found (kept from an earlier run)" : "generated"; }
    double MsSinceStart() const { return std::chrono::duration<double, std::milli>(Clock::now() - started).count(); }
    // Removes the folder unless it is kept.
    void Finish() const {
        if (keep.empty()) std::filesystem::remove_all(dir);
    }
};

inline SharedRun StartSharedRun(int argc, char** argv) {
    SharedRun run;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--keep")
            run.keep = argv[i + 1];
        else if (a == "--lines")
            run.lines = static_cast<size_t>(std::atol(argv[i + 1]));
    }
    run.dir = BenchFolder(run.keep);
    run.path = run.dir + "/shared" + std::to_string(run.lines) + ".mdb";
    run.started = Clock::now();
    run.reused = !run.keep.empty() && std::filesystem::exists(run.path);
    run.shape = MakeShared(run.path, run.lines, !run.reused);
    return run;
}

// A program's run, started through GNU time: its peak resident set in KB,
// its processor time, the bytes it printed and the wall time in ms (-1 each when it could not be
// started). The peak comes from /usr/bin/time, which starts the program from
// a process of its own: a child started from this process directly would
// count this process's memory in its peak.
struct BenchRun {
    long peakKb = -1;
    long printed = -1;
    double ms = -1;
    double cpuSeconds = -1;  // user + system
};

// Runs the program all[0] with the arguments after it, its output into
// outFile (and its errors to /dev/null when quiet), and waits for its end;
// false when it could not be started.
inline bool RunInto(std::vector<std::string> all, const std::string& outFile, bool quiet = false) {
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (quiet) posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    int rc = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    if (rc != 0) return false;
    int status = 0;
    waitpid(pid, &status, 0);
    return true;
}

inline BenchRun RunPeak(const std::string& program, const std::vector<std::string>& args, const std::string& outFile) {
    const std::string peakFile = outFile + ".peak";
    std::vector<std::string> all{"/usr/bin/time", "-f", "%M %U %S", "-o", peakFile, program};
    all.insert(all.end(), args.begin(), args.end());
    auto t0 = Clock::now();
    if (!RunInto(std::move(all), outFile)) return {};
    BenchRun run;
    run.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    if (FILE* f = std::fopen(peakFile.c_str(), "r")) {
        double user = 0, sys = 0;
        int got = std::fscanf(f, "%ld %lf %lf", &run.peakKb, &user, &sys);
        if (got < 1) run.peakKb = -1;
        if (got == 3) run.cpuSeconds = user + sys;
        std::fclose(f);
    }
    struct stat st {};
    stat(outFile.c_str(), &st);
    run.printed = static_cast<long>(st.st_size);
    return run;
}

// The peak in KB and the bytes printed of one run ({-1, -1} when it cannot be
// started or without GNU time).
inline std::pair<long, long> ProgramPeak(const std::string& program, const std::vector<std::string>& args,
                                         const std::string& outFile) {
    BenchRun r = RunPeak(program, args, outFile);
    return {r.peakKb, r.printed};
}

// The same for velmo-cli (a benchmark built with VELMO_CLI_PATH).
inline std::pair<long, long> CliPeak(const std::vector<std::string>& args, const std::string& outFile) {
#ifdef VELMO_CLI_PATH
    return ProgramPeak(VELMO_CLI_PATH, args, outFile);
#else
    (void)args;
    (void)outFile;
    return {-1, -1};
#endif
}

// The baseline: the engine's own scan of the columns a structure answer
// needs (parent, child, quantity; item code, category, name, price), each
// value read as text by an sqlite3_step loop, as the sqlite3 shell reads it.
inline size_t EngineScanStructureTables(const std::string& path) {
    sqlite3* db = nullptr;
    size_t n = 0;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK)
        for (const char* sql : {"SELECT CD1, CD2, INZU FROM iStruct", "SELECT CD, KBN, NAME, TANKA FROM MasItem"}) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) continue;
            int cols = sqlite3_column_count(st);
            while (sqlite3_step(st) == SQLITE_ROW)
                for (int c = 0; c < cols; ++c) n += sqlite3_column_text(st, c) ? 1 : 0;
            sqlite3_finalize(st);
        }
    sqlite3_close(db);
    return n;
}

// Every row and column of iStruct and MasItem read once through the
// wrapper's variant values: a second column beside the engine's scan.
inline size_t ScanStructureTables(clsDao& dao) {
    size_t n = 0;
    for (const char* sql : {"SELECT * FROM iStruct", "SELECT * FROM MasItem"}) {
        auto st = dao.GetDatabase()->PrepareJet(sql);
        int cols = st->ColumnCount();
        while (st->Step()) {
            for (int c = 0; c < cols; ++c) n += st->Column(c).IsNull() ? 0 : 1;
        }
    }
    return n;
}

// Timings printed with their ratio to the baseline measured first.
// A CSV run that reports only what goes wrong (on stderr).
struct QuietRun : CsvRunListener {
    void Message(const std::string& text) override {
        if (text.find("終了しました") == std::string::npos) std::fprintf(stderr, "%s", text.c_str());
    }
    void Status(const std::string&) override {}
};

// A part held by `parents` assemblies spread over the file (each k-th parent
// code in key order), and a second part to replace it with; added once.
inline void AddWidelyUsedPart(clsDao& dao, const char* part, const char* newPart, size_t parents) {
    auto db = dao.GetDatabase();
    {
        auto st = db->Prepare("SELECT 1 FROM MasItem WHERE CD = ?");
        st->Bind(1, std::string(part));
        if (st->Step()) return;
    }
    std::vector<std::string> codes;
    {
        auto st = db->Prepare("SELECT DISTINCT CD1 FROM iStruct ORDER BY CD1");
        while (st->Step()) codes.push_back(st->ColumnText(0));
    }
    db->BeginTrans();
    auto item = db->Prepare("INSERT INTO MasItem (CD, KBN, NAME, TANKA) VALUES (?, 0, ?, 12.5)");
    for (const char* code : {part, newPart}) {
        item->Reset();
        item->Bind(1, std::string(code));
        item->Bind(2, std::string("共通部品 ") + code);
        item->Step();
    }
    auto line = db->Prepare("INSERT INTO iStruct (CD1, CD2, INZU, KFLG, CFLG) VALUES (?, ?, ?, 1, 0)");
    size_t step = codes.size() / parents;
    for (size_t i = 0; i < parents; ++i) {
        line->Reset();
        line->Bind(1, codes[i * step]);
        line->Bind(2, std::string(part));
        line->Bind(3, static_cast<long long>(1 + i % 5));
        line->Step();
    }
    item.reset();
    line.reset();
    db->CommitTrans();
}

struct Report {
    double base = 0;
    void Base(const char* what, double ms) {
        base = ms;
        std::printf("  %-44s %10.3f ms   1.00\n", what, ms);
    }
    void Row(const char* what, double ms) { std::printf("  %-44s %10.3f ms %6.2f\n", what, ms, ms / base); }
};

}  // namespace bench
