// velmo-cli labels: item labels with bar codes on an A4 label sheet, as the
// label window prints them (core/labels), written to a PDF at actual size by
// the PDF module; velmo-cli labels --list-sheets: the sheets it knows.
//
// The items: the codes given, the items whose code begins with --find, or
// the procurement support list of a month (--from-supply, one label per
// package to order; --find then narrows the list as supply's does). The
// sheet and the layout default to the ones last used on this desk, the
// printer's correction is the desk's (settings file), --offset replaces its
// offset. A refused run (a wrong JAN code, a label too small for its bar
// code, a sheet off the page) writes no file and ends with status 1.
#include <cstdio>

#include "app/render/pdfmodule.h"
#include "cli/cli.h"
#include "cli/report_out.h"
#include "common/fileutil.h"
#include "common/settings.h"
#include "common/ucommon.h"
#include "core/labels/labelitems.h"
#include "core/labels/labeljob.h"
#include "core/labels/labelsheet.h"
#include "core/planning/planstate.h"
#include "core/planning/supplylist.h"
#include "core/shell/itemsearch.h"
#include "datastore/udao.h"

namespace {

const char* const kUsage =
    "labels FILE [CODE ...] [--find PREFIX] [--from-supply YYYYMM] [--layout small|standard|qr]"
    " [--sheet NAME | --sheet-file SPEC] [--start N] [--copies N] [--offset DX,DY] [--calibrate] -o OUT.pdf"
    " | labels --list-sheets";

CliFailure Usage() { return CliFailure{std::string("usage: velmo-cli ") + kUsage}; }

void Write(const std::string& s) { std::fwrite(s.data(), 1, s.size(), stdout); }

// A whole number of an option within [low, high].
long long IntOption(const CliArgs& a, const char* name, long long low, long long high) {
    auto v = ParseInt(a.Get(name));
    if (!v || *v < low || *v > high)
        throw CliFailure{std::string("velmo-cli: ") + name + " は " + std::to_string(low) + " から " +
                         std::to_string(high) + " の整数で指定してください。(" + a.Get(name) + ")"};
    return *v;
}

sLabelSheet SheetOption(const CliArgs& a, const sLabelDeskSettings& desk) {
    if (a.Has("--sheet") && a.Has("--sheet-file"))
        throw CliFailure{"velmo-cli: --sheet と --sheet-file は同時に指定できません。"};
    if (a.Has("--sheet-file")) {
        std::string path = a.Get("--sheet-file"), text, error;
        if (!ReadFile(path, text)) throw CliFailure{"velmo-cli: シートファイルを読めません: " + path};
        std::string name = path.substr(path.find_last_of('/') + 1);
        sLabelSheet sheet;
        if (!ParseLabelSheetFile(text, name.substr(0, name.rfind('.')), sheet, error))
            throw CliFailure{"velmo-cli: " + path + ": " + error};
        return sheet;
    }
    std::string name = a.Get("--sheet", desk.sheet);
    auto sheet = FindLabelSheet(name, ReadUserSheets(AppSettings()));
    // The desk's last sheet may have been removed since: the usual one then.
    if (!sheet && !a.Has("--sheet")) sheet = FindLabelSheet(sLabelDeskSettings{}.sheet, {});
    if (!sheet)
        throw CliFailure{"velmo-cli: シート " + name +
                         " はありません (velmo-cli labels --list-sheets が一覧を示します)。"};
    return *sheet;
}

// --offset DX,DY: millimetres right and down.
void OffsetOption(const CliArgs& a, sPrinterAdjust& adjust) {
    if (!a.Has("--offset")) return;
    std::string text = a.Get("--offset");
    auto dx = ParseFloat(GetToken(text, 1, ",")), dy = ParseFloat(GetToken(text, 2, ","));
    if (!dx || !dy || !GetToken(text, 3, ",").empty())
        throw CliFailure{"velmo-cli: --offset は右と下へのずれを mm で DX,DY の形で指定してください。(" + text + ")"};
    adjust.offsetX = *dx;
    adjust.offsetY = *dy;
}

// The items of the procurement support list of the month.
std::vector<sLabelItem> SupplyItems(clsDao& dao, const CliArgs& a) {
    std::string month = a.Get("--from-supply");
    bool digits = month.size() == 6 && month.find_first_not_of("0123456789") == std::string::npos;
    int m = digits ? std::stoi(month.substr(4)) : 0;
    if (m < 1 || m > 12)
        throw CliFailure{"velmo-cli: --from-supply は年月を YYYYMM の形で指定してください。(" + month + ")"};
    if (!IsSupplyCurrent(*dao.GetDatabase(), month)) throw CliFailure{std::string("velmo-cli: ") + kSupNotCurrent};
    return SupplyLabelItems(&dao, clsSupplyList(&dao).Search(month, true, true, a.Get("--find")));
}

// The items of the codes given and of the search for --find.
std::vector<sLabelItem> CodeItems(clsDao& dao, const CliArgs& a) {
    std::vector<std::string> codes(a.positional.begin() + 1, a.positional.end());
    if (a.Has("--find")) {
        std::vector<sItemRow> rows =
            RunItemSearch(dao.GetDatabase(), ItemSearchSql(CheckedCategories(true, true, true, true), a.Get("--find")));
        SortItemRows(rows, 1);
        for (const auto& r : rows) codes.push_back(r.cd);
    }
    std::vector<std::string> missing;
    std::vector<sLabelItem> items = ReadLabelItems(&dao, codes, &missing);
    if (!missing.empty()) {
        std::string list;
        for (const auto& c : missing) list += (list.empty() ? "" : ", ") + c;
        throw CliFailure{"velmo-cli: 品目がありません: " + list};
    }
    return items;
}

int Labels(const CliArgs& a) {
    if (a.Has("--list-sheets")) {
        if (!a.positional.empty()) throw Usage();
        for (const auto& s : LabelSheetPresets()) Write(LabelSheetListLine(s) + "\n");
        for (const auto& s : ReadUserSheets(AppSettings())) Write(LabelSheetListLine(s) + "\n");
        return 0;
    }
    sLabelJob job;
    job.calibrate = a.Has("--calibrate");
    if (!a.Has("-o") || (a.positional.empty() && !job.calibrate)) throw Usage();
    const sLabelDeskSettings desk = ReadLabelDeskSettings(AppSettings());
    job.sheet = SheetOption(a, desk);
    job.layout = desk.layout;
    if (a.Has("--layout") && !LabelLayoutOfKey(a.Get("--layout"), job.layout))
        throw CliFailure{"velmo-cli: --layout は small、standard、qr のどれかを指定してください。(" +
                         a.Get("--layout") + ")"};
    job.adjust = desk.adjust;
    OffsetOption(a, job.adjust);
    // The start's range is the sheet's, which the plan checks (0 for a text
    // that is no number in it).
    if (a.Has("--start")) {
        auto start = ParseInt(a.Get("--start"));
        job.start = start && *start >= 1 && *start <= 100000 ? static_cast<int>(*start) : 0;
    }
    if (!job.calibrate) {
        if (a.Has("--from-supply") && a.positional.size() > 1)
            throw CliFailure{"velmo-cli: 品番と --from-supply は同時に指定できません。"};
        if (a.positional.size() == 1 && !a.Has("--find") && !a.Has("--from-supply"))
            throw CliFailure{"velmo-cli: ラベルにする品目を、品番、--find または --from-supply で指定してください。"};
        auto dao = OpenDataStore(a.positional[0]);
        job.items = a.Has("--from-supply") ? SupplyItems(*dao, a) : CodeItems(*dao, a);
        if (a.Has("--copies")) {
            long long copies = IntOption(a, "--copies", 0, kMaxLabels);
            for (auto& it : job.items) it.count = copies;
        }
    }
    auto render = reinterpret_cast<LabelsModuleEntry>(PdfModuleSymbol(kLabelsModuleEntry));
    sLabelCount count;
    std::string error;
    if (!render(job, a.Get("-o"), &count, &error)) throw CliFailure{"velmo-cli: " + error};
    Write(LabelSummaryLine(count) + "\n");
    return 0;
}

CliRegistrar r({"labels",
                kUsage,
                {"-o", "--find", "--from-supply", "--layout", "--sheet", "--sheet-file", "--start", "--copies",
                 "--offset"},
                Labels});

}  // namespace
