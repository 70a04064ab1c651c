// CSV exchange: export and import of structure lines, items and partners,
// through the same runs as the import/export dialog. A file whose name ends
// in .xlsx is a workbook; export --xlsx writes workbooks whatever the names.
#include <unistd.h>
#include <cstdio>

#include "cli/cli.h"
#include "common/formats/xlsxreader.h"
#include "core/exchange/csvexport.h"
#include "core/exchange/csvimport.h"
#include "core/exchange/planningexchange.h"
#include "datastore/engine.h"
#include "datastore/udao.h"

namespace {

// Messages go to stderr as the dialog would show them; status texts are not
// shown.
class StderrListener : public CsvRunListener {
public:
    void Status(const std::string&) override {}
    void Progress(const char*, long long, long long) override {}
    void Message(const std::string& text) override { CliMessage(text); }
};

// The dialog's paths come from file dialogs and are absolute; a relative path
// on the command line is taken from the current folder.
std::string Absolute(const std::string& path) {
    if (path.empty() || path[0] == '/') return path;
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return path;
    return std::string(buf) + "/" + path;
}

CsvRunOptions Options(const CliArgs& a, const char* usage) {
    if (a.positional.size() != 1) throw CliFailure{std::string("usage: velmo-cli ") + usage};
    CsvRunOptions o;
    o.mdbPath = AbsoluteDataPath(a.positional[0]);
    const char* names[kCsvTableCount] = {"--structure", "--items", "--partners"};
    for (int t = 0; t < kCsvTableCount; ++t) {
        o.chosen[t] = a.Has(names[t]);
        o.csvPath[t] = Absolute(a.Get(names[t]));
        o.header[t] = a.Has("--header");
    }
    o.deleteFirst = a.Has("--replace");
    o.quoteText = a.Has("--quote-text");
    o.xlsx = a.Has("--xlsx");
    // The message is all a script's user sees: it names the file.
    o.nameFiles = true;
    return o;
}

const char* kExportUsage =
    "export FILE [--structure CSV] [--items CSV] [--partners CSV] [--lead-times CSV] [--yields CSV] [--header]"
    " [--quote-text] [--xlsx]";
const char* kImportUsage =
    "import FILE [--structure CSV] [--items CSV] [--partners CSV] [--lead-times CSV] [--yields CSV] [--header]"
    " [--replace]";

// The lead times and the yields, each in its own small layout, after the
// three tables (an import: after the lines and items they refer to).
const std::pair<const char*, PlanningLayout> kPlanningFiles[] = {{"--lead-times", PlanningLayout::LeadTimes},
                                                                 {"--yields", PlanningLayout::Yields}};

bool AnyTable(const CsvRunOptions& o) {
    for (int t = 0; t < kCsvTableCount; ++t)
        if (o.chosen[t]) return true;
    return false;
}

bool AnyPlanningFile(const CliArgs& a) { return a.Has("--lead-times") || a.Has("--yields"); }

int Export(const CliArgs& a) {
    StderrListener l;
    CsvRunOptions o = Options(a, kExportUsage);
    if ((AnyTable(o) || !AnyPlanningFile(a)) && !clsCsvExport(l).Run(o)) return 1;
    if (!AnyPlanningFile(a)) return 0;
    auto dao = OpenDataStore(a.positional[0]);
    for (const auto& [option, layout] : kPlanningFiles) {
        if (!a.Has(option)) continue;
        std::string out = Absolute(a.Get(option));
        std::string m =
            ExportPlanning(*dao->GetDatabase(), layout, out, a.Has("--header"), a.Has("--xlsx") || IsXlsxPath(out));
        if (!m.empty()) throw CliFailure{m};
    }
    return 0;
}

int Import(const CliArgs& a) {
    StderrListener l;
    CsvRunOptions o = Options(a, kImportUsage);
    if (AnyPlanningFile(a) && a.Has("--replace"))
        throw CliFailure{"velmo-cli: --replace は --lead-times と --yields には指定できません。"};
    if ((AnyTable(o) || !AnyPlanningFile(a)) && !clsCsvImport(l).Run(o)) return 1;
    if (!AnyPlanningFile(a)) return 0;
    auto dao = OpenDataStore(a.positional[0]);
    for (const auto& [option, layout] : kPlanningFiles) {
        if (!a.Has(option)) continue;
        std::string m = ImportPlanning(*dao->GetDatabase(), layout, Absolute(a.Get(option)), a.Has("--header"), true);
        if (!m.empty()) throw CliFailure{m};
    }
    return 0;
}

const std::vector<std::string> kValueOptions = {"--structure", "--items", "--partners", "--lead-times", "--yields"};
CliRegistrar r1({"export", kExportUsage, kValueOptions, Export});
CliRegistrar r2({"import", kImportUsage, kValueOptions, Import});

}  // namespace
