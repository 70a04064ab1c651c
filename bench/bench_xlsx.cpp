// Items as workbooks (.xlsx) against the same items as CSV files, both
// measured in the same run: the export of 100,000 items from a data file and
// their import into a new one. The CSV export and import are the baseline;
// the ratio says what the workbook costs on top.
// Usage: bench_xlsx [items]   (default 100000)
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
#include "core/exchange/csvexport.h"
#include "core/exchange/csvimport.h"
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

CsvRunOptions ItemRun(const std::string& mdb, const std::string& file) {
    CsvRunOptions o;
    o.mdbPath = mdb;
    o.chosen[1] = true;
    o.header[1] = true;
    o.csvPath[1] = file;
    return o;
}

std::string Fresh(const std::string& dir, const std::string& name) {
    std::string p = dir + "/" + name;
    std::filesystem::remove(p);
    CreateSchema(p, 0);
    return p;
}

// The peak of velmo-cli importing the items and the structure of shape (c)
// from CSV files and from workbooks, each into a new data file.
void StructurePeaks(const std::string& dir, size_t lines, CsvRunListener& quiet) {
    std::printf("\ngenerating shape (c) with %zu lines ...\n", lines);
    const std::string source = dir + "/shared.mdb";
    bench::MakeShared(source, lines, true);
    struct Peak {
        const char* ext;
        std::pair<long, long> run;
        double ms;
    };
    std::vector<Peak> peaks;
    for (const char* ext : {"csv", "xlsx"}) {
        CsvRunOptions o;
        o.mdbPath = source;
        for (CsvTable t : {CsvTable::Struct, CsvTable::Item}) {
            const int i = static_cast<int>(t);
            o.chosen[i] = true;
            o.csvPath[i] = dir + (t == CsvTable::Struct ? "/lines." : "/items.") + ext;
        }
        if (!clsCsvExport(quiet).Run(o)) return;
        const std::string target = Fresh(dir, std::string("import-") + ext + ".mdb");
        const auto t0 = std::chrono::steady_clock::now();
        auto run = bench::CliPeak({"import", target, "--items", o.csvPath[1], "--structure", o.csvPath[0]},
                                  dir + "/import.out");
        peaks.push_back(
            {ext, run, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count()});
    }
    if (peaks.size() != 2 || peaks[0].run.first <= 0) {
        std::printf("velmo-cli or /usr/bin/time not available: no peaks\n");
        return;
    }
    std::printf("%-22s %10s %10s\n", "velmo-cli import", "peak MB", "s");
    for (const Peak& p : peaks)
        std::printf("%-22s %10.1f %10.2f\n", p.ext, static_cast<double>(p.run.first) / 1024, p.ms / 1000);
    std::printf("workbook ÷ CSV peak: %.2f\n",
                static_cast<double>(peaks[1].run.first) / static_cast<double>(peaks[0].run.first));
}

}  // namespace

int main(int argc, char** argv) {
    long items = argc > 1 ? std::atol(argv[1]) : 100000;
    long lines = argc > 2 ? std::atol(argv[2]) : 200000;
    std::string tmpl = (std::filesystem::temp_directory_path() / "velmo-bench-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    const std::string dir = tmpl;
    SetSettingsPath(dir + "/Velmo.ini");
    Quiet quiet;

    std::printf("generating %ld items ...\n", items);
    std::string csv;
    for (long i = 0; i < items; ++i) {
        std::vector<std::string> values;
        for (const auto& v : bench::ItemRow(i)) values.push_back(ToSjis(v));
        csv += CsvJoinValues(values) + "\r\n";
    }
    WriteFileAtomic(dir + "/gen.csv", csv);
    const std::string source = Fresh(dir, "source.mdb");
    CsvRunOptions gen = ItemRun(source, dir + "/gen.csv");
    gen.header[1] = false;
    if (!clsCsvImport(quiet).Run(gen)) return 1;

    struct Row {
        const char* what;
        double xlsx, csv;
    };
    std::vector<Row> rows;
    // Export: the same data file to both formats.
    double ce = Seconds([&] { clsCsvExport(quiet).Run(ItemRun(source, dir + "/items.csv")); });
    double xe = Seconds([&] { clsCsvExport(quiet).Run(ItemRun(source, dir + "/items.xlsx")); });
    rows.push_back({"export", xe, ce});
    // Import: each file into a new data file.
    const std::string a = Fresh(dir, "a.mdb"), b = Fresh(dir, "b.mdb");
    double ci = Seconds([&] { clsCsvImport(quiet).Run(ItemRun(a, dir + "/items.csv")); });
    double xi = Seconds([&] { clsCsvImport(quiet).Run(ItemRun(b, dir + "/items.xlsx")); });
    rows.push_back({"import", xi, ci});

    // Both imports hold the same items: their CSV exports are the same bytes.
    clsCsvExport(quiet).Run(ItemRun(a, dir + "/a.csv"));
    clsCsvExport(quiet).Run(ItemRun(b, dir + "/b.csv"));
    std::string ta, tb;
    ReadFile(dir + "/a.csv", ta);
    ReadFile(dir + "/b.csv", tb);
    if (ta != tb || ta.empty()) std::fprintf(stderr, "the workbook imported other data than the CSV file\n");

    std::printf("\n%ld items; files: CSV %.1f MB, workbook %.1f MB\n", items,
                static_cast<double>(std::filesystem::file_size(dir + "/items.csv")) / 1e6,
                static_cast<double>(std::filesystem::file_size(dir + "/items.xlsx")) / 1e6);
    std::printf("%-10s %10s %10s %8s\n", "", "xlsx s", "CSV s", "ratio");
    for (const Row& r : rows) std::printf("%-10s %10.3f %10.3f %8.2f\n", r.what, r.xlsx, r.csv, r.xlsx / r.csv);
    if (lines > 0) StructurePeaks(dir, static_cast<size_t>(lines), quiet);
    std::filesystem::remove_all(dir);
    return 0;
}
