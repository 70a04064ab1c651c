// Structure commands: bom, where-used, report structure, report cost,
// report parents. The rows are those the structure window and the parent
// search show; UTF-8, TAB between the fields. A stored loop ends the command
// with the loop named on stderr and exit code 1. Output of more than
// kRowsAskAbove rows (rows per path explode on shared sub-assemblies in many
// levels) is refused with the count, exit code 1, unless --max-rows allows
// it; the rows are counted before any is made.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "cli/cli.h"
#include "cli/report_out.h"
#include "common/formats/sjis.h"
#include "common/ucommon.h"
#include "core/records/reading.h"
#include "core/structure/parentsearch.h"
#include "core/structure/structure.h"
#include "datastore/udao.h"

namespace {

std::unique_ptr<clsDao> OpenFile(const std::string& path) {
    auto dao = OpenDataStore(path);
    // Each command reads a code's lines and items once: a small page cache,
    // in which the pages the key indexes share stay.
    OpenDatabaseOf(dao.get()).ReadingOnce();
    return dao;
}

void ThrowOnLoops(clsCycleLog& cycles) {
    if (!cycles.Empty()) throw CliFailure{cycles.Message()};
}

std::pair<std::string, std::string> FileAndCode(const CliArgs& a, const char* usage) {
    if (a.positional.size() != 2) throw CliFailure{std::string("usage: velmo-cli ") + usage};
    return {a.positional[0], a.positional[1]};
}

const char* kBomUsage = "bom FILE CODE [--all-levels] [--max-rows N]";
const char* kWhereUsage = "where-used FILE CODE [--all-levels] [--max-rows N]";

// Refuses output of more rows than --max-rows (default kRowsAskAbove). A
// stored loop is named first: it ends the command whatever the count.
void CheckRowCount(unsigned long long rows, const CliArgs& a, clsCycleLog& cycles) {
    unsigned long long limit = kRowsAskAbove;
    if (a.Has("--max-rows")) {
        std::string v = a.Get("--max-rows");
        bool digits = !v.empty() && v.find_first_not_of("0123456789") == std::string::npos;
        errno = 0;
        unsigned long long n = digits ? std::strtoull(v.c_str(), nullptr, 10) : 0;
        if (!digits || errno == ERANGE)
            throw CliFailure{"velmo-cli: --max-rows には 0 以上の整数を指定してください (" + v + ")。"};
        limit = n;
    }
    if (rows <= limit) return;
    ThrowOnLoops(cycles);
    throw CliFailure{"velmo-cli: 出力は " + GroupedCount(rows) + " 行になります (上限 " + GroupedCount(limit) +
                     " 行)。出力するには --max-rows " + std::to_string(rows) + " を指定してください。"};
}

int Bom(const CliArgs& a) {
    auto [path, code] = FileAndCode(a, kBomUsage);
    auto dao = OpenFile(path);
    clsStructure s(dao.get());
    s.ListItemsOnly = true;  // the list prints code, category, name and price only
    s.CdListInit(1);
    s.CdListAdd(1, code);
    bool all = a.Has("--all-levels");
    // One level lists the root's own lines: only they and their items are read.
    if (all)
        s.LoadStructure();
    else
        s.LoadOneLevel();
    CheckRowCount(s.CountListRows(code, all), a, s.Cycles());
    // The rows of FillList, printed as the walk's counts give them: no row
    // is held, and each output line is made once per item and kind of row
    // (direct or not), then written as many times as it repeats.
    clsStructure::ListStream list = s.StreamList(code, all);
    ThrowOnLoops(s.Cycles());
    list.ForEach([](const clsStructure::sListRow& row, unsigned long long n) {
        std::string line =
            OutputLine({row.Code, row.KbnText, row.Quantity, row.Name, row.Price, row.Direct ? "1" : "0"});
        for (; n > 0; --n) std::fwrite(line.data(), 1, line.size(), stdout);
    });
    PrintLine({"# Unit: " + std::to_string(list.UnitCount), "Parts: " + std::to_string(list.PartsCount),
               "費用計: " + FormatMoney(list.CostTotal)});
    return 0;
}

int WhereUsed(const CliArgs& a) {
    auto [path, code] = FileAndCode(a, kWhereUsage);
    auto dao = OpenFile(path);
    clsParentSearch p(dao.get());
    p.SearchParents(code);
    CheckRowCount(p.CountListRows(code, a.Has("--all-levels")), a, p.Cycles());
    // The rows of FillList sorted as the window first shows them, printed as
    // the walk's counts give them: no row is held.
    clsParentSearch::ListStream list = p.StreamList(code, a.Has("--all-levels"));
    ThrowOnLoops(p.Cycles());
    list.ForEach([](const clsParentSearch::sListRow& row, unsigned long long n) {
        std::string line = OutputLine({row.Code, row.KbnText, row.Name, row.Quantity, row.Direct ? "1" : "0"});
        for (; n > 0; --n) std::fwrite(line.data(), 1, line.size(), stdout);
    });
    PrintLine({"# Unit: " + std::to_string(list.UnitCount), "Parts: " + std::to_string(list.PartsCount)});
    return 0;
}

std::string OneFile(const CliArgs& a, const std::string& usage) {
    if (a.positional.size() != 1) throw CliFailure{"usage: velmo-cli " + usage};
    return a.positional[0];
}

const std::string kRootsUsage = "FILE --root CODE [--root CODE ...] (-o OUT.pdf | --text) [--max-rows N]";
const std::string kParentsUsage = "report parents FILE --code CODE (-o OUT.pdf | --text) [--max-rows N]";

// The structure below the --root codes, in their order.
std::unique_ptr<clsStructure> LoadRoots(clsDao* dao, const CliArgs& a, const std::string& usage) {
    std::vector<std::string> roots = a.GetAll("--root");
    if (roots.empty()) throw CliFailure{"usage: velmo-cli " + usage};
    auto s = std::make_unique<clsStructure>(dao);
    s->CdListInit(static_cast<int>(roots.size()));
    for (size_t i = 0; i < roots.size(); ++i) s->CdListAdd(static_cast<int>(i) + 1, roots[i]);
    s->LoadStructure();
    CheckRowCount(s->CountPrintLines(), a, s->Cycles());
    return s;
}

// The reports are written as their lines are made, none held. A stored loop
// ends the command before anything is written: a load that met no loop
// leaves none for the printout's walk to meet; one that met a loop has the
// printout made first (unwritten), so that the message names every loop the
// printout meets, as the windows name them.

int ReportStructure(const CliArgs& a) {
    const std::string usage = "report structure " + kRootsUsage;
    auto dao = OpenFile(OneFile(a, usage));
    auto s = LoadRoots(dao.get(), a, usage);
    if (!s->Cycles().Empty()) {
        s->ForEachPartsLine([](const std::vector<std::string>&) {});
        ThrowOnLoops(s->Cycles());
    }
    return EmitReport(s->StructureReportHead("構成表"), a, [&](const auto& line) { s->ForEachPartsLine(line); });
}

int ReportCost(const CliArgs& a) {
    const std::string usage = "report cost " + kRootsUsage;
    auto dao = OpenFile(OneFile(a, usage));
    auto s = LoadRoots(dao.get(), a, usage);
    if (!s->Cycles().Empty()) {
        s->CostReport();
        ThrowOnLoops(s->Cycles());
    }
    return EmitReport(s->CostReportHead(), a, [&](const auto& line) { s->ForEachGenkaLine(line); });
}

int ReportParents(const CliArgs& a) {
    const std::string& usage = kParentsUsage;
    auto dao = OpenFile(OneFile(a, usage));
    if (!a.Has("--code")) throw CliFailure{"usage: velmo-cli " + usage};
    clsParentSearch p(dao.get());
    p.SearchParents(a.Get("--code"));
    CheckRowCount(p.CountPrintLines(), a, p.Cycles());
    if (!p.Cycles().Empty()) {
        p.ForEachReportLine([](const std::vector<std::string>&) {});
        ThrowOnLoops(p.Cycles());
    }
    return EmitReport(p.ReportHead(), a, [&](const auto& line) { p.ForEachReportLine(line); });
}

CliRegistrar r1({"bom", kBomUsage, {"--max-rows"}, Bom});
CliRegistrar r2({"where-used", kWhereUsage, {"--max-rows"}, WhereUsed});
CliRegistrar r3({"report structure", "report structure " + kRootsUsage, {"--root", "--max-rows"}, ReportStructure});
CliRegistrar r4({"report cost", "report cost " + kRootsUsage, {"--root", "--max-rows"}, ReportCost});
CliRegistrar r5({"report parents", kParentsUsage, {"--code", "--max-rows"}, ReportParents});

}  // namespace
