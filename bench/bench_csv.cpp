// CSV export and import on generated data: 100,000 items and 1,000,000
// structure lines. Baselines measured in the same run:
//  - import: the sqlite3 shell's ".import" of the same rows (as UTF-8 CSV)
//    into a data file of the same layout;
//  - export: a plain scan of the same ordered SELECT plus a raw write of the
//    column texts to a file (atomically, as the export writes).
// With --lines, the same for the CSV files of the shared shape (c) data file
// at each size, each import a velmo-cli run of its own started through GNU
// time: processor time against the sqlite3 shell's ".import" of the same rows
// (goal <= 1.1), and the peak memory above that of `velmo-cli info` (goal
// <= 64 MiB); best of three.
// With --lines, also the same rows as workbooks (.xlsx) imported by
// velmo-cli: peak memory against the CSV import's (goal <= 1.5); and the
// same rows with a yield on every line and a lead time on every item
// imported with them: processor time against the plain import's (goal < 1.5).
// With --long-line, one CSV line of that many MB read against short lines of
// the same bytes: the ratio stays flat when reading is linear.
// Usage: bench_csv [items] [lines] [--keep DIR] [--lines N,N,...] [--long-line MB,MB,...]
//   (defaults 100000 1000000; --keep: shape (c) files found there are reused)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "bench/benchdata.h"
#include "common/fileutil.h"
#include "common/formats/csv.h"
#include "common/formats/sjis.h"
#include "common/settings.h"
#include "common/ucommon.h"
#include "core/exchange/csvexport.h"
#include "core/exchange/csvimport.h"
#include "datastore/engine.h"
#include "datastore/udaoment.h"

namespace {

double Seconds(const std::function<void()>& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

class Quiet : public CsvRunListener {
public:
    void Status(const std::string&) override {}
    void Progress(const char*, long long, long long) override {}
    void Message(const std::string& text) override {
        if (text.find("終了しました") == std::string::npos) std::fprintf(stderr, "%s", text.c_str());
    }
};

std::string Code(const char* prefix, long i) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%s%07ld", prefix, i);
    return buf;
}

// The same rows as CP932 for the import and as UTF-8 for sqlite3's .import
// (which quotes by the usual CSV rules; every value is quoted there).
struct Files {
    std::string sjis, utf8;
};

void AddRow(Files& f, const std::vector<std::string>& values) {
    std::vector<std::string> sj;
    sj.reserve(values.size());
    for (const auto& v : values) sj.push_back(ToSjis(v));
    f.sjis += CsvJoinValues(sj);
    f.sjis += "\r\n";
    for (size_t i = 0; i < values.size(); ++i) {
        if (i) f.utf8 += ',';
        f.utf8 += '"';
        for (char c : values[i]) {
            if (c == '"') f.utf8 += '"';
            f.utf8 += c;
        }
        f.utf8 += '"';
    }
    f.utf8 += "\n";
}

Files Items(long n) {
    Files f;
    for (long i = 0; i < n; ++i) AddRow(f, bench::ItemRow(i));
    return f;
}

// Lines in the order the export writes them: by parent, then child.
Files Lines(long items, long n) {
    Files f;
    long perParent = n / items + 1;
    long made = 0;
    std::vector<long> children;
    for (long p = 0; made < n; ++p) {
        children.clear();
        for (long k = 0; k < perParent; ++k) children.push_back((p * 7 + k * 13 + 1) % items);
        std::sort(children.begin(), children.end());
        for (long k = 0; k < perParent && made < n; ++k, ++made)
            AddRow(f, {Code("P", p % items), Code("P", children[k]), std::to_string(1 + k % 8), std::to_string(k % 2),
                       "1"});
    }
    return f;
}

std::string Fresh(const std::string& dir, const std::string& name) {
    std::string p = dir + "/" + name;
    std::filesystem::remove(p);
    CreateSchema(p, 0);
    return p;
}

double SqliteImport(const std::string& db, const std::string& csv, const std::string& table) {
    std::string cmd = "sqlite3 '" + db + "' \".import --csv '" + csv + "' " + table + "\"";
    int rc = 0;
    double s = Seconds([&] { rc = std::system(cmd.c_str()); });
    if (rc != 0) std::fprintf(stderr, "sqlite3 .import failed (%d)\n", rc);
    return s;
}

double ScanAndWrite(const std::string& db, const std::string& table, const std::string& order, const std::string& out) {
    return Seconds([&] {
        auto d = Database::Open(db);
        auto st = d->PrepareJet("SELECT * FROM " + table + " ORDER BY " + order);
        std::string buf;
        int n = st->ColumnCount();
        while (st->Step()) {
            for (int i = 0; i < n; ++i) {
                if (i) buf += ',';
                buf += st->ColumnText(i);
            }
            buf += "\r\n";
        }
        if (!WriteFileAtomic(out, buf)) std::fprintf(stderr, "write failed\n");
    });
}

// The import of the CSV files of shape (c) at n lines by velmo-cli, against
// the sqlite3 shell's .import of the same rows, both into a new data file.
void SharedImport(const std::string& dir, const std::string& keep, size_t n) {
#ifdef VELMO_CLI_PATH
    const std::string cli = VELMO_CLI_PATH;
#else
    const std::string cli;
    std::printf("shape (c): built without velmo-cli\n");
    return;
#endif
    std::string pathC = (keep.empty() ? dir : keep) + "/shared" + std::to_string(n) + ".mdb";
    bool reuse = !keep.empty() && std::filesystem::exists(pathC);
    bench::MakeShared(pathC, n, !reuse);
    std::printf("\nshape (c), %zu lines (%s)\n", n, reuse ? "kept from an earlier run" : "generated");
    Quiet quiet;
    CsvRunOptions o;
    o.mdbPath = pathC;
    const std::string csv[2] = {dir + "/c-struct.csv", dir + "/c-items.csv"};
    for (int t = 0; t < 2; ++t) {
        o.chosen[t] = true;
        o.csvPath[t] = csv[t];
    }
    if (!clsCsvExport(quiet).Run(o)) return;
    // The shell takes the same rows as UTF-8.
    const std::string csv8[2] = {dir + "/c-struct8.csv", dir + "/c-items8.csv"};
    for (int t = 0; t < 2; ++t) {
        std::string bytes;
        ReadFile(csv[t], bytes);
        WriteFileAtomic(csv8[t], FromSjis(bytes));
    }
    const std::string ini = dir + "/Velmo.ini";
    bench::BenchRun info, ours, shell;
    auto best = [](bench::BenchRun& b, const bench::BenchRun& r) {
        if (b.peakKb < 0 || (r.peakKb >= 0 && r.peakKb < b.peakKb)) b.peakKb = r.peakKb;
        if (b.cpuSeconds < 0 || (r.cpuSeconds >= 0 && r.cpuSeconds < b.cpuSeconds)) b.cpuSeconds = r.cpuSeconds;
    };
    for (int run = 0; run < 3; ++run) {
        best(info, bench::RunPeak(cli, {"info", pathC, "--settings", ini}, dir + "/info.out"));
        std::string target = Fresh(dir, "c-ours.mdb");
        best(ours, bench::RunPeak(cli, {"import", target, "--structure", csv[0], "--items", csv[1], "--settings", ini},
                                  dir + "/import.out"));
        std::string base = Fresh(dir, "c-base.mdb");
        best(shell, bench::RunPeak(
                        "/usr/bin/sqlite3",
                        {base, ".import --csv '" + csv8[0] + "' iStruct", ".import --csv '" + csv8[1] + "' MasItem"},
                        dir + "/shell.out"));
    }
    std::printf("  velmo-cli info: peak %ld KB\n", info.peakKb);
    std::printf("  velmo-cli import: %.2f s processor, peak %ld KB, %.1f MiB above info (goal <= 64)\n",
                ours.cpuSeconds, ours.peakKb, static_cast<double>(ours.peakKb - info.peakKb) / 1024.0);
    std::printf("  sqlite3 .import of the same rows: %.2f s processor, peak %ld KB\n", shell.cpuSeconds, shell.peakKb);
    std::printf("  import / sqlite3 .import (processor time): %.2f (goal <= 1.1)\n",
                ours.cpuSeconds / shell.cpuSeconds);

    // The same rows with a yield on every line and a lead time on every
    // item, in their own files (as exported: by code), imported with them:
    // against the import above.
    const std::string planning[2] = {dir + "/c-yields.csv", dir + "/c-leads.csv"};
    for (int t = 0; t < 2; ++t) {
        std::string bytes, out;
        ReadFile(csv[t], bytes);
        std::vector<std::string> rows;
        for (size_t at = 0, k = 0; at < bytes.size(); ++k) {
            size_t end = bytes.find("\r\n", at);
            if (end == std::string::npos) end = bytes.size();
            std::string line = bytes.substr(at, end - at);
            at = end + 2;
            size_t c1 = line.find(','), c2 = line.find(',', c1 + 1);
            rows.push_back(t == 0 ? line.substr(0, c2) + "," + std::to_string(90 + k % 10)
                                  : line.substr(0, c1) + "," + std::to_string(1 + k % 30));
        }
        std::sort(rows.begin(), rows.end());
        for (const auto& r : rows) out += r + "\r\n";
        WriteFileAtomic(planning[t], out);
    }
    bench::BenchRun withInputs;
    for (int run = 0; run < 3; ++run) {
        std::string target = Fresh(dir, "c-inputs.mdb");
        best(withInputs, bench::RunPeak(cli,
                                        {"import", target, "--structure", csv[0], "--items", csv[1], "--lead-times",
                                         planning[1], "--yields", planning[0], "--settings", ini},
                                        dir + "/import-inputs.out"));
    }
    std::printf("  velmo-cli import with --yields and --lead-times: %.2f s processor, peak %ld KB\n",
                withInputs.cpuSeconds, withInputs.peakKb);
    std::printf("  with yields and lead times / without (processor time): %.2f (goal < 1.5)\n",
                withInputs.cpuSeconds / ours.cpuSeconds);

    // The same rows as workbooks, imported by velmo-cli: its peak against
    // that of the CSV import above.
    const std::string book[2] = {dir + "/c-struct.xlsx", dir + "/c-items.xlsx"};
    o.csvPath[0] = book[0];
    o.csvPath[1] = book[1];
    if (!clsCsvExport(quiet).Run(o)) return;
    bench::BenchRun sheet;
    for (int run = 0; run < 3; ++run) {
        std::string target = Fresh(dir, "c-book.mdb");
        best(sheet,
             bench::RunPeak(cli, {"import", target, "--structure", book[0], "--items", book[1], "--settings", ini},
                            dir + "/import-xlsx.out"));
    }
    std::printf("  velmo-cli import of the same rows as .xlsx: %.2f s processor, peak %ld KB, %.1f MiB above info\n",
                sheet.cpuSeconds, sheet.peakKb, static_cast<double>(sheet.peakKb - info.peakKb) / 1024.0);
    std::printf("  .xlsx import / CSV import: peak %.2f (goal <= 1.5), processor time %.2f\n",
                static_cast<double>(sheet.peakKb) / static_cast<double>(ours.peakKb),
                sheet.cpuSeconds / ours.cpuSeconds);
}

// One CSV line of n bytes (a memo that long), read by the import's reader,
// against the same bytes in lines of about 100 bytes: linear reading keeps
// the ratio flat as n grows.
void LongLine(const std::string& dir, const std::vector<size_t>& megabytes) {
    std::printf("\none long line against short lines of the same bytes (CsvFileReader)\n");
    std::printf("%10s %12s %12s %8s\n", "MB", "long s", "short s", "ratio");
    auto read = [](const std::string& path) {
        return Seconds([&] {
            CsvFileReader r;
            if (!r.Open(path)) return;
            std::string_view line;
            std::vector<std::string> values;
            int n = 0;
            while (r.NextLine(line, n)) r.Values(line, values);
        });
    };
    for (size_t mb : megabytes) {
        const size_t n = mb << 20;
        std::string longLine = "P1,0,name,,,,,,0,,,0,0,0,0,0,0,,,0,,,,,,,";
        longLine.append(n, 'm');
        longLine += "\r\n";
        WriteFileAtomic(dir + "/long.csv", longLine);
        std::string shortLines;
        shortLines.reserve(longLine.size() + 200);
        while (shortLines.size() < longLine.size())
            shortLines += "P1,0,name,,,,,,0,,,0,0,0,0,0,0,,,0,,,,,,," + std::string(60, 'm') + "\r\n";
        WriteFileAtomic(dir + "/short.csv", shortLines);
        double a = read(dir + "/long.csv"), b = read(dir + "/short.csv");
        std::printf("%10zu %12.3f %12.3f %8.2f\n", mb, a, b, a / b);
    }
    std::printf("(goal: the ratio does not grow with the size)\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args;
    std::string keep;
    std::vector<size_t> sizes, longLines;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--keep" && i + 1 < argc)
            keep = argv[++i];
        else if (a == "--long-line" && i + 1 < argc) {
            auto more = bench::LineCounts(argv[++i]);
            longLines.insert(longLines.end(), more.begin(), more.end());
        } else if (a == "--lines" && i + 1 < argc) {
            auto more = bench::LineCounts(argv[++i]);
            sizes.insert(sizes.end(), more.begin(), more.end());
        } else
            args.push_back(a);
    }
    long items = args.size() > 0 ? std::atol(args[0].c_str()) : 100000;
    long lines = args.size() > 1 ? std::atol(args[1].c_str()) : 1000000;
    std::string tmpl = (std::filesystem::temp_directory_path() / "velmo-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    std::string dir = tmpl;
    SetSettingsPath(dir + "/Velmo.ini");
    Quiet quiet;

    // The generated files; left out when only shape (c) sizes or long lines
    // are asked for.
    if (!args.empty() || (sizes.empty() && longLines.empty())) {
        std::printf("generating %ld items and %ld structure lines ...\n", items, lines);
        Files it = Items(items), st = Lines(items, lines);
        WriteFileAtomic(dir + "/items.csv", it.sjis);
        WriteFileAtomic(dir + "/items8.csv", it.utf8);
        WriteFileAtomic(dir + "/struct.csv", st.sjis);
        WriteFileAtomic(dir + "/struct8.csv", st.utf8);

        struct Row {
            const char* what;
            double ours, base;
        };
        std::vector<Row> rows;
        const struct {
            const char* name;
            const char* table;
            const char* order;
            int index;  // CsvTable
            std::string csv, csv8;
        } tables[] = {
            {"structure", "iStruct", "CD1,CD2", 0, dir + "/struct.csv", dir + "/struct8.csv"},
            {"items", "MasItem", "CD", 1, dir + "/items.csv", dir + "/items8.csv"},
        };
        for (const auto& t : tables) {
            double base = SqliteImport(Fresh(dir, "base.mdb"), t.csv8, t.table);
            std::string db = Fresh(dir, "ours.mdb");
            CsvRunOptions o;
            o.mdbPath = db;
            o.chosen[t.index] = true;
            o.csvPath[t.index] = t.csv;
            double ours = Seconds([&] {
                if (!clsCsvImport(quiet).Run(o)) std::fprintf(stderr, "import failed\n");
            });
            rows.push_back({t.name, ours, base});

            double scan = ScanAndWrite(db, t.table, t.order, dir + "/raw.csv");
            o.csvPath[t.index] = dir + "/out.csv";
            double exp = Seconds([&] {
                if (!clsCsvExport(quiet).Run(o)) std::fprintf(stderr, "export failed\n");
            });
            rows.push_back({t.name, exp, scan});
            std::string a, b;
            ReadFile(t.csv, a);
            ReadFile(dir + "/out.csv", b);
            if (a != b) std::fprintf(stderr, "%s: the export differs from the imported file\n", t.name);
        }

        std::printf("\n%-22s %10s %10s %8s\n", "", "velmo s", "base s", "ratio");
        for (size_t i = 0; i < rows.size(); ++i) {
            const Row& r = rows[i];
            std::string what = std::string(i % 2 ? "export " : "import ") + r.what;
            std::printf("%-22s %10.3f %10.3f %8.2f   (%s)\n", what.c_str(), r.ours, r.base, r.ours / r.base,
                        i % 2 ? "scan + raw write; goal <= 1.5" : "sqlite3 .import; goal <= 2");
        }
    }
    for (size_t n : sizes) SharedImport(dir, keep, n);
    if (!longLines.empty()) LongLine(dir, longLines);
    std::filesystem::remove_all(dir);
    return 0;
}
