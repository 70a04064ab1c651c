// The structure window's all-levels list on the shared shape (c): the peak
// memory of the whole program showing the list below the top item with the
// longest list (that the window shows without asking), beside the peak of
// velmo-cli printing the same list (bom --all-levels) and of the sqlite3
// shell reading the columns the list needs; and the time to fill the list,
// to scroll it to its end and to sort it by a column, beside the engine's
// scan of the needed columns measured in the same run.
//
//   bench_structure_window [--keep DIR] [--lines N,N,...]   (default 200000)
//
// The window runs in a program of its own (this one, started again with
// --window FILE ROOT SETTINGS), so that its peak is that of a program doing
// just that; it prints its figures, which this run reads back.
//
// The start: the time from starting a program to the first paint of its main
// window, the window program (this one again with --start SETTINGS, starting
// as Velmo starts, with no file to reopen) beside the floor program showing
// its bare window (widgets_floor --start); the median of several runs.
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench/benchdata.h"
#include "common/settings.h"
#include "core/structure/structure.h"
#include "datastore/udao.h"

#ifdef VELMO_BENCH_APP
#include <QAction>
#include <QApplication>
#include <QScrollBar>
#include <QTreeWidget>

#include "app/platform/programstart.h"
#include "app/shell/globals.h"
#include "app/shell/ufitem.h"
#include "app/structure/ufparts.h"
#include "app/widgets/listmodel.h"
#include "bench/firstpaint.h"
#include "bench/quietplatform.h"
#endif

namespace {

using bench::BenchRun;
using bench::Clock;

long PeakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// The resident set now, in KB.
long ResidentKb() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// What the resident set holds now, in KB: heap in use (malloc's count), and
// the resident pages that are anonymous (heap, stacks, Qt's buffers) and
// file-backed (program, libraries, fonts, the data file's pages).
std::string Holding() {
    long anon = 0, file = 0;
    if (FILE* f = std::fopen("/proc/self/smaps_rollup", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            long kb = 0;
            if (std::sscanf(line, "Anonymous: %ld", &kb) == 1) anon = kb;
            if (std::sscanf(line, "Rss: %ld", &kb) == 1) file += kb;
        }
        std::fclose(f);
    }
    struct mallinfo2 m = mallinfo2();
    char out[128];
    std::snprintf(out, sizeof out, "heap %zu arena %zu anon %ld file %ld", (m.uordblks + m.hblkhd) / 1024,
                  (m.arena + m.hblkhd) / 1024, anon, file - anon);
    return out;
}

double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

// A step's wall time and processor time (the second is far less disturbed
// by other programs on the machine; the window paints in this thread).
struct Step {
    Clock::time_point wall = Clock::now();
    double cpu = bench::CpuMs();
    void Print(const char* name) const {
        std::printf("%s_ms %.1f\n%s_cpu_ms %.1f\n", name, MsSince(wall), name, bench::CpuMs() - cpu);
    }
};

#ifdef VELMO_BENCH_APP

// The measured program: opens the structure window on root as the main
// window's 構成表 command does, shows the all-levels list, scrolls it to its
// end and sorts it by 通称名, printing "name value" lines.
int RunWindow(int argc, char** argv, const std::string& path, const std::string& root, const std::string& ini) {
    SetSettingsPath(ini);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    SetUpProgram(QStringLiteral("Velmo"));
    std::printf("app_kb %ld\n", PeakKb());
    std::printf("holding_app %s\n", Holding().c_str());
    QuietPlatform platform;
    SetPlatform(&platform);
    CreateWindows(false);
    std::printf("windows_kb %ld\n", PeakKb());
    std::printf("holding_windows %s\n", Holding().c_str());
    if (frmItem->Dao->OpenDatabase(path) != 0) return 1;
    std::printf("start_kb %ld\n", PeakKb());
    std::printf("holding_start %s\n", Holding().c_str());
    Step open;
    frmParts->CdListInit(1);
    frmParts->CdListAdd(1, QString::fromStdString(root));
    frmParts->LoadStructure();
    frmParts->show();
    app.processEvents();
    open.Print("open");
    std::printf("open_kb %ld\nopen_rss_kb %ld\n", PeakKb(), ResidentKb());
    std::printf("holding_open %s\n", Holding().c_str());
    Step fill;
    frmParts->actAllDsp->setChecked(true);
    frmParts->actAllDspExecute();
    app.processEvents();
    TListView* list = frmParts->lvMain;
    fill.Print("fill");
    std::printf("rows %d\nlist_kb %ld\nlist_rss_kb %ld\n", list->Model()->Count(), PeakKb(), ResidentKb());
    std::printf("holding_list %s\n", Holding().c_str());
    Step scroll;
    list->scrollToBottom();
    list->viewport()->repaint();
    app.processEvents();
    scroll.Print("scroll");
    TListModel* model = list->Model();
    std::string last = model->data(model->index(model->Count() - 1, 0), Qt::DisplayRole).toString().toStdString();
    Step sort;
    frmParts->lvMainColumnClick(3);
    list->viewport()->repaint();
    app.processEvents();
    sort.Print("sort");
    Step resort;
    frmParts->lvMainColumnClick(3);
    list->viewport()->repaint();
    app.processEvents();
    resort.Print("resort");
    std::printf("holding_sorted %s\n", Holding().c_str());
    std::printf("last %s\nend_kb %ld\n", last.c_str(), PeakKb());
    std::fflush(stdout);
    frmItem->Dao->Close();
    DestroyWindows();
    SetPlatform(nullptr);
    return 0;
}

// The measured start: what Velmo's main does up to its main window's first
// paint (a settings file without a file to reopen), then the end.
int RunStart(int argc, char** argv, const std::string& ini) {
    SetSettingsPath(ini);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    SetUpProgram(QStringLiteral("Velmo"));
    QGuiApplication::setDesktopFileName(QStringLiteral("velmo"));
    QuietPlatform platform;
    SetPlatform(&platform);
    CreateWindows(true);
    FirstPaint painted(frmItem);
    app.installEventFilter(&painted);
    frmItem->show();
    int rc = app.exec();
    app.removeEventFilter(&painted);
    DestroyWindows();
    SetPlatform(nullptr);
    return rc;
}
#endif

// The "name value" lines a window run printed.
std::map<std::string, std::string> ReadFigures(const std::string& file) {
    std::map<std::string, std::string> out;
    std::ifstream in(file);
    for (std::string line; std::getline(in, line);) {
        size_t sp = line.find(' ');
        if (sp != std::string::npos) out[line.substr(0, sp)] = line.substr(sp + 1);
    }
    return out;
}

double Number(const std::map<std::string, std::string>& f, const std::string& key) {
    auto it = f.find(key);
    return it == f.end() ? -1 : std::atof(it->second.c_str());
}

// The time from starting program to the first paint of its window, in ms
// (it prints "painted_ns" on the monotonic clock); -1 when it failed.
double StartToPaintMs(const std::string& program, const std::vector<std::string>& args, const std::string& out) {
    std::vector<std::string> all{program};
    all.insert(all.end(), args.begin(), args.end());
    timespec t0{};
    clock_gettime(CLOCK_MONOTONIC, &t0);
    if (!bench::RunInto(std::move(all), out, true)) return -1;
    std::map<std::string, std::string> f = ReadFigures(out);
    if (!f.count("painted_ns")) return -1;
    long long painted = std::atoll(f["painted_ns"].c_str());
    return static_cast<double>(painted - (static_cast<long long>(t0.tv_sec) * 1000000000LL + t0.tv_nsec)) / 1e6;
}

// The median of that many starts.
double MedianStartMs(const std::string& program, const std::vector<std::string>& args, const std::string& out,
                     int runs) {
    std::vector<double> ms;
    for (int i = 0; i < runs; ++i)
        if (double m = StartToPaintMs(program, args, out); m >= 0) ms.push_back(m);
    if (ms.empty()) return -1;
    std::sort(ms.begin(), ms.end());
    return ms[ms.size() / 2];
}

// The top item whose all-levels list has the most rows (one row per path
// below it), counted over the file's lines as the list counts them; at most
// the rows the window shows without asking first; and its row count.
std::pair<std::string, unsigned long long> LargestList(const std::string& path, const std::vector<std::string>& tops) {
    clsDao dao;
    if (dao.OpenDatabase(path) != 0) return {tops.front(), 0};
    clsStructure s(&dao);
    s.CdListInit(static_cast<int>(tops.size()));
    for (size_t i = 0; i < tops.size(); ++i) s.CdListAdd(static_cast<int>(i) + 1, tops[i]);
    s.LoadStructure();
    std::string best = tops.front();
    unsigned long long most = 0;
    for (const std::string& t : tops)
        if (unsigned long long n = s.CountListRows(t, true); n > most && n <= kRowsAskAbove) {
            most = n;
            best = t;
        }
    dao.Close();
    return {best, most};
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--window") {
#ifdef VELMO_BENCH_APP
        return RunWindow(argc, argv, argv[2], argv[3], argv[4]);
#else
        return 1;
#endif
    }
    if (argc == 3 && std::string(argv[1]) == "--start") {
#ifdef VELMO_BENCH_APP
        return RunStart(argc, argv, argv[2]);
#else
        return 1;
#endif
    }
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::printf(
            "usage: bench_structure_window [--keep DIR] [--lines N,N,...]   (default 200000)\n"
            "  --keep DIR   reuses DIR/sharedN.mdb when it is there, else writes it there and keeps it\n");
        return 0;
    }
    std::string keep;
    std::vector<size_t> sizes{200000};
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--keep")
            keep = argv[i + 1];
        else if (a == "--lines") {
            sizes = bench::LineCounts(argv[i + 1]);
        }
    }
#ifndef VELMO_BENCH_APP
    std::printf("built without the windows: nothing to measure\n");
    return 0;
#else
    std::string dir = keep;
    if (dir.empty()) {
        char tmpl[] = "/tmp/velmo-bench-XXXXXX";
        dir = mkdtemp(tmpl);
    }
    std::filesystem::create_directories(dir);
    const std::string ini = dir + "/Velmo-window.ini";
    SetSettingsPath(ini);
    const std::string self = std::filesystem::canonical("/proc/self/exe").string();
    const int kRuns = 3;
#ifdef VELMO_WIDGETS_FLOOR_PATH
    {
        // Taken in turn, so that a load on the machine falls on both alike.
        const int kStarts = 9;
        const std::string startIni = dir + "/Velmo-start.ini";
        std::vector<double> window, floor;
        for (int i = 0; i < kStarts; ++i) {
            std::filesystem::remove(startIni);
            floor.push_back(MedianStartMs(VELMO_WIDGETS_FLOOR_PATH, {"--start"}, dir + "/start-floor.out", 1));
            window.push_back(MedianStartMs(self, {"--start", startIni}, dir + "/start-window.out", 1));
        }
        auto median = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        double w = median(window), f = median(floor);
        std::printf(
            "start to the first paint of the main window (median of %d): window program %.1f ms, floor program "
            "%.1f ms, ratio %.2f\n",
            kStarts, w, f, w / f);
    }
#endif
    for (size_t n : sizes) {
        std::string path = dir + "/shared" + std::to_string(n) + ".mdb";
        bool reuse = !keep.empty() && std::filesystem::exists(path);
        bench::Shared sh = bench::MakeShared(path, n, !reuse);
        const auto [top, listRows] = LargestList(path, sh.tops);
        std::printf("shape (c) shared, %zu lines (%s), root %s\n", n, reuse ? "kept file" : "generated", top.c_str());

        // Baselines: the engine's scan of the needed columns (time), and the
        // peaks of the sqlite3 shell reading them and of velmo-cli printing
        // the same list.
        double scan = bench::Measure(kRuns, [&] { bench::EngineScanStructureTables(path); });
        // The least of several runs' peaks (the least disturbed).
        auto leastPeak = [&](const std::string& program, const std::vector<std::string>& args, const std::string& out) {
            BenchRun best;
            for (int i = 0; i < kRuns; ++i) {
                BenchRun r = bench::RunPeak(program, args, out);
                if (best.peakKb < 0 || (r.peakKb >= 0 && r.peakKb < best.peakKb)) best = r;
            }
            return best;
        };
        BenchRun shell = leastPeak(
            "/usr/bin/sqlite3",
            {"-readonly", path, "SELECT CD1, CD2, INZU FROM iStruct;", "SELECT CD, KBN, NAME, TANKA FROM MasItem;"},
            dir + "/window-shell.out");
        BenchRun cli, info;
#ifdef VELMO_CLI_PATH
        cli =
            leastPeak(VELMO_CLI_PATH, {"bom", path, top, "--all-levels", "--max-rows", "1000000000", "--settings", ini},
                      dir + "/window-cli.out");
        info = leastPeak(VELMO_CLI_PATH, {"info", path, "--settings", ini}, dir + "/window-info.out");
#endif
        BenchRun floor;
#ifdef VELMO_WIDGETS_FLOOR_PATH
        floor = leastPeak(VELMO_WIDGETS_FLOOR_PATH, {std::to_string(listRows)}, dir + "/window-floor.out");
#endif
        // The window: best of the runs (least disturbed), each figure alone.
        std::map<std::string, double> best;
        std::string rows, last;
        std::vector<std::string> holding;
        for (int i = 0; i < kRuns; ++i) {
            const std::string out = dir + "/window-run.out";
            BenchRun r = bench::RunPeak(self, {"--window", path, top, ini}, out);
            auto f = ReadFigures(out);
            if (f.empty()) {
                std::printf("  the window run failed\n");
                return 1;
            }
            rows = f["rows"];
            last = f["last"];
            holding = {f["holding_open"], f["holding_list"]};
            for (const char* k :
                 {"open_ms", "fill_ms", "scroll_ms", "sort_ms", "resort_ms", "open_cpu_ms", "fill_cpu_ms",
                  "scroll_cpu_ms", "sort_cpu_ms", "resort_cpu_ms", "app_kb", "windows_kb", "start_kb", "open_kb",
                  "list_kb", "end_kb", "open_rss_kb", "list_rss_kb"}) {
                double v = Number(f, k);
                if (!best.count(k) || v < best[k]) best[k] = v;
            }
            double peak = static_cast<double>(r.peakKb);
            if (!best.count("peak_kb") || peak < best["peak_kb"]) best["peak_kb"] = peak;
        }
        auto mib = [](double kb) { return kb / 1024.0; };
        std::printf("  engine scan of the needed columns (time baseline): %8.1f ms\n", scan);
        std::printf("  sqlite3 shell reading them: peak %6.1f MiB\n", mib(static_cast<double>(shell.peakKb)));
        std::printf("  velmo-cli bom --all-levels (memory baseline): peak %6.1f MiB, %ld bytes printed, %.0f ms\n",
                    mib(static_cast<double>(cli.peakKb)), cli.printed, cli.ms);
        std::printf("  window, all-levels list of %s rows (last row %s):\n", rows.c_str(), last.c_str());
        std::printf("    peak of the program: %6.1f MiB  ratio to velmo-cli %.2f\n", mib(best["peak_kb"]),
                    best["peak_kb"] / static_cast<double>(cli.peakKb));
        std::printf(
            "    peaks by stage: Qt started %.1f, windows made %.1f, file open %.1f, window open (one level) %.1f, "
            "list shown %.1f, sorted %.1f MiB\n",
            mib(best["app_kb"]), mib(best["windows_kb"]), mib(best["start_kb"]), mib(best["open_kb"]),
            mib(best["list_kb"]), mib(best["end_kb"]));
        std::printf("    resident after the window opened %.1f MiB, with the list shown %.1f MiB\n",
                    mib(best["open_rss_kb"]), mib(best["list_rss_kb"]));
        std::printf("    held (KiB) after the window opened: %s; with the list shown: %s\n", holding[0].c_str(),
                    holding[1].c_str());
        // What Qt Widgets itself needs for such a window, and what velmo-cli
        // needs for the structure (its peak above that of info: loading the
        // program and opening the file).
        if (floor.peakKb >= 0 && info.peakKb >= 0) {
            double structure = static_cast<double>(cli.peakKb - info.peakKb);
            std::printf(
                "    toolkit floor (Qt Widgets only: a window, a tree and a list of the same %llu rows, no data): "
                "peak %.1f MiB\n",
                listRows, mib(static_cast<double>(floor.peakKb)));
            std::printf(
                "    velmo-cli info: peak %.1f MiB, so velmo-cli holds %.1f MiB for the structure; floor + that "
                "%.1f MiB = %.2f x velmo-cli's peak\n",
                mib(static_cast<double>(info.peakKb)), mib(structure),
                mib(static_cast<double>(floor.peakKb) + structure),
                (static_cast<double>(floor.peakKb) + structure) / static_cast<double>(cli.peakKb));
            double above = best["peak_kb"] - static_cast<double>(floor.peakKb);
            std::printf("    window program's peak above the floor: %.1f MiB = %.2f x velmo-cli's structure\n",
                        mib(above), above / structure);
        }
        // Wall time, then processor time of the window's thread.
        auto timed = [&](const char* what, const std::string& k, bool ratio) {
            std::printf("    %-38s %8.1f ms  (processor %8.1f ms)", what, best[k + "_ms"], best[k + "_cpu_ms"]);
            if (ratio) std::printf("  processor / scan %.2f", best[k + "_cpu_ms"] / scan);
            std::printf("\n");
        };
        timed("open (load, tree, one-level list):", "open", true);
        timed("all-levels list shown:", "fill", true);
        timed("scroll to the end:", "scroll", false);
        timed("sort by 通称名:", "sort", false);
        timed("sort by 通称名 again (descending):", "resort", false);
    }
    if (keep.empty()) std::filesystem::remove_all(dir);
    return 0;
#endif
}
