// Procurement commands: explode (the 所要展開 of the procurement support
// window), supply (its list, with the stock entry of Save) and report supply
// (its Print, repSup). UTF-8, TAB between the fields; messages on stderr,
// exit code 1 on failure.
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <tuple>

#include "cli/cli.h"
#include "cli/report_out.h"
#include "common/fileutil.h"
#include "common/formats/xlsxreader.h"
#include "common/ucommon.h"
#include "core/planning/explosion.h"
#include "core/planning/leadtime.h"
#include "core/planning/orderschedule.h"
#include "core/planning/planframe.h"
#include "core/planning/productionplan.h"
#include "core/planning/supplylist.h"
#include "datastore/engine.h"
#include "datastore/udao.h"

namespace {

// --month YYYYMM: six digits, month 01 to 12.
std::string MonthOption(const CliArgs& a, const std::string& usage) {
    std::string m = a.Get("--month");
    if (!a.Has("--month")) throw CliFailure{"usage: velmo-cli " + usage};
    bool digits = m.size() == 6 && m.find_first_not_of("0123456789") == std::string::npos;
    int month = digits ? std::stoi(m.substr(4)) : 0;
    if (!digits || month < 1 || month > 12)
        throw CliFailure{"velmo-cli: --month は年月を YYYYMM の形で指定してください。(" + m + ")"};
    return m;
}

const char* kExplodeUsage = "explode FILE --month YYYYMM";

int Explode(const CliArgs& a) {
    if (a.positional.size() != 1) throw CliFailure{std::string("usage: velmo-cli ") + kExplodeUsage};
    std::string month = MonthOption(a, kExplodeUsage);
    auto dao = OpenDataStore(a.positional[0]);
    clsExplosion e(dao.get());
    // Progress on stderr once the explosion has taken more than a second, at
    // most once a second.
    using Clock = std::chrono::steady_clock;
    auto start = Clock::now(), last = start;
    e.OnProgress = [&](const char* step, size_t done, size_t total) {
        auto now = Clock::now();
        if (now - start < std::chrono::seconds(1) || now - last < std::chrono::seconds(1)) return;
        last = now;
        CliMessage(std::string("所要展開: ") + step + " " + std::to_string(done) + "/" + std::to_string(total));
    };
    std::vector<clsExplosion::sSupplyRow> rows;
    try {
        rows = e.Explode(month, TodayKey());
    } catch (const ExplosionError& err) {
        throw CliFailure{err.what()};
    }
    for (const auto& r : rows)
        PrintLine({r.Code, std::to_string(r.Need), std::to_string(r.Stock), std::to_string(r.Supply)});
    return 0;
}

const char* kSupplyUsage =
    "supply FILE --month YYYYMM [--kbn 1,0] [--find PREFIX] [--set CODE=STOCK ...] [--csv OUT[.xlsx]]"
    " [--sheet-per-partner] [--dates]";

// --kbn: the categories of the boxes, 1 (ﾕﾆｯﾄ) and 0 (ﾊﾟｰﾂ); both by default.
std::pair<bool, bool> KbnOption(const CliArgs& a) {
    if (!a.Has("--kbn")) return {true, true};
    bool unit = false, parts = false;
    std::string list = a.Get("--kbn");
    size_t from = 0;
    while (true) {
        size_t comma = list.find(',', from);
        std::string k = Trim(list.substr(from, comma == std::string::npos ? std::string::npos : comma - from));
        if (k == "1")
            unit = true;
        else if (k == "0")
            parts = true;
        else
            throw CliFailure{"velmo-cli: --kbn は 1 (ﾕﾆｯﾄ) と 0 (ﾊﾟｰﾂ) を , で区切って指定してください。(" + list +
                             ")"};
        if (comma == std::string::npos) break;
        from = comma + 1;
    }
    return {unit, parts};
}

struct SupplySearch {
    std::unique_ptr<clsDao> dao;
    std::string month;
    bool unit = true, parts = true;
    std::string find;
};

// The window's two checks before its search: a category, a current month
// (decided from the data's own record of the month).
void CheckSupplySearch(const SupplySearch& s) {
    if (!s.unit && !s.parts) throw CliFailure{Trim(kSupNoCategory)};
    if (!IsSupplyCurrent(*s.dao->GetDatabase(), s.month)) throw CliFailure{kSupNotCurrent};
}

std::vector<std::vector<std::string>> RunSupplySearch(const SupplySearch& s, std::vector<PlanStamp>* stamps = nullptr) {
    CheckSupplySearch(s);
    return clsSupplyList(s.dao.get()).Search(s.month, s.unit, s.parts, s.find, stamps);
}

// "CODE=STOCK": the code and the stock, an integer (full-width digits read as
// the number fields read them) within what the column holds exactly.
std::pair<std::string, long long> ParseStockSet(const std::string& set) {
    size_t eq = set.find('=');
    if (eq == std::string::npos || eq == 0)
        throw CliFailure{"velmo-cli: --set は CODE=STOCK の形で指定してください。(" + set + ")"};
    std::string code = set.substr(0, eq);
    std::optional<long long> v;
    switch (ReadTypedInteger(set.substr(eq + 1), v)) {
        case TypedInteger::Whole:
            if (*v <= kMaxExactNeed && *v >= -kMaxExactNeed) return {code, *v};
            [[fallthrough]];
        case TypedInteger::OutOfRange: throw CliFailure{"velmo-cli: " + ExactRangeMessage(code, "在庫数")};
        case TypedInteger::NotInteger: break;
    }
    throw CliFailure{"velmo-cli: --set は CODE=在庫数 の形で、数は整数で指定してください: " + set};
}

SupplySearch SupplyArgs(const CliArgs& a, const std::string& usage) {
    if (a.positional.size() != 1) throw CliFailure{"usage: velmo-cli " + usage};
    SupplySearch s;
    s.month = MonthOption(a, usage);
    std::tie(s.unit, s.parts) = KbnOption(a);
    s.find = a.Get("--find");
    s.dao = OpenDataStore(a.positional[0]);
    return s;
}

int Supply(const CliArgs& a) {
    const bool perPartner = a.Has("--sheet-per-partner");
    if (perPartner && !IsXlsxPath(a.Get("--csv")))
        throw CliFailure{"velmo-cli: --sheet-per-partner は .xlsx の出力 (--csv OUT.xlsx) にだけ指定できます。"};
    // The stocks to set, every one checked before anything is read.
    std::vector<std::pair<std::string, long long>> sets;
    for (const auto& set : a.GetAll("--set")) sets.push_back(ParseStockSet(set));
    SupplySearch s = SupplyArgs(a, kSupplyUsage);
    // --dates: the order-by date of each row as a last field (YYYY-MM-DD),
    // and 発注期限 as a 14th column of the CSV output.
    const bool dates = a.Has("--dates");
    clsDueDates due;
    if (dates) {
        Database& db = *s.dao->GetDatabase();
        ReadTransaction tx(db);
        due.Load(db, s.month);
    }
    auto print = [&](std::vector<std::string> row) {
        if (dates) {
            row.resize(kSupColumnCount);
            row.push_back(DateText(due.Of(row[kSupCode]), '-'));
        }
        PrintLine(row);
    };
    if (sets.empty() && !a.Has("--csv")) {
        // The list alone: each row printed as it is read, none held.
        CheckSupplySearch(s);
        size_t count = 0;
        clsSupplyList(s.dao.get())
            .Each(s.month, s.unit, s.parts, s.find, [&](std::vector<std::string>& row, std::string&) {
                print(row);
                ++count;
            });
        PrintLine({"# 該当件数: " + std::to_string(count)});
        return 0;
    }
    std::vector<PlanStamp> stamps;
    auto rows = RunSupplySearch(s, &stamps);
    if (!sets.empty()) {
        // Every --set is a stock typed into its row; then Save writes the
        // rows whose stock changed, checked against what the list read.
        for (const auto& [code, stock] : sets) {
            bool found = false;
            for (auto& r : rows)
                if (r[kSupCode] == code) {
                    r[kSupStock] = std::to_string(stock);
                    SupRecompute(r);
                    found = true;
                }
            if (!found) throw CliFailure{"velmo-cli: 品番 " + code + " は一覧にありません。"};
        }
        std::string refused = clsSupplyList(s.dao.get()).SaveSupply(s.month, rows, &stamps);
        if (!refused.empty()) throw CliFailure{"velmo-cli: " + refused};
        // Saved: the list as stored now, whatever became of the month since.
        if (!IsSupplyCurrent(*s.dao->GetDatabase(), s.month))
            std::fprintf(stderr, "velmo-cli: 在庫数を保存しました。%s\n", kSupNotCurrent);
        rows = clsSupplyList(s.dao.get()).Search(s.month, s.unit, s.parts, s.find);
    }
    if (a.Has("--csv")) {
        // The window's CSV output of the list, or a workbook for a name
        // ending in .xlsx (one sheet per supplier with --sheet-per-partner).
        clsPlanFrame frame(dates ? SupplyFrameConfigWithDates() : SupplyFrameConfig());
        frame.SetEditState(true);
        if (dates) {
            auto withDates = rows;
            AddOrderByCells(*s.dao->GetDatabase(), s.month, withDates);
            frame.SetRows(withDates);
        } else {
            frame.SetRows(rows);
        }
        std::string out = a.Get("--csv"), bytes, error;
        if (!frame.FileBytes(out, bytes, error, perPartner ? PlanSheetOf(SupPartnerSheet) : nullptr))
            throw CliFailure{"velmo-cli: " + error + " " + out};
        if (!WriteFileAtomic(out, bytes)) throw CliFailure{"velmo-cli: " + PlanFileWriteError(out, errno)};
    }
    for (const auto& r : rows) print(r);
    PrintLine({"# 該当件数: " + std::to_string(rows.size())});
    return 0;
}

const char* kReportUsage = "report supply FILE --month YYYYMM [--kbn 1,0] [--find PREFIX] (-o OUT.pdf | --text)";

int ReportSupply(const CliArgs& a) {
    SupplySearch s = SupplyArgs(a, kReportUsage);
    auto rows = RunSupplySearch(s);
    // As Print: the month title, then the twelve texts of every row.
    return EmitReport(SupplyReport(rows, PlanMonthTitle(std::stoi(s.month.substr(0, 4)), std::stoi(s.month.substr(4)))),
                      a);
}

const char* kScheduleUsage = "report schedule FILE --month YYYYMM [--kbn 1,0] [--find PREFIX] (-o OUT.pdf | --text)";

// 発注予定表: the list's rows with their order-by dates, per supplier by
// date, the rows before today marked.
int ReportSchedule(const CliArgs& a) {
    SupplySearch s = SupplyArgs(a, kScheduleUsage);
    auto rows = RunSupplySearch(s);
    AddOrderByCells(*s.dao->GetDatabase(), s.month, rows);
    return EmitReport(
        ScheduleReport(rows, PlanMonthTitle(std::stoi(s.month.substr(0, 4)), std::stoi(s.month.substr(4))), TodayKey()),
        a);
}

CliRegistrar r1({"explode", kExplodeUsage, {"--month"}, Explode});
CliRegistrar r4({"report schedule", kScheduleUsage, {"-o", "--month", "--kbn", "--find"}, ReportSchedule});
CliRegistrar r2({"supply", kSupplyUsage, {"--month", "--kbn", "--find", "--set", "--csv"}, Supply});
CliRegistrar r3({"report supply", kReportUsage, {"-o", "--month", "--kbn", "--find"}, ReportSupply});

}  // namespace
