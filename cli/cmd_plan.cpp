// Production plan commands: plan (list and change a month's plan, CSV
// output) and report order (the printout). They run the code of the
// production plan window: the same search, the same save with its marks in
// the settings file, the same CSV lines and report lines.
#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>

#include "cli/cli.h"
#include "cli/report_out.h"
#include "common/fileutil.h"
#include "common/settings.h"
#include "common/ucommon.h"
#include "core/planning/productionplan.h"
#include "datastore/udao.h"

namespace {

// The usage text serves both the usage failures of plan and its registration below.
const char* kPlanUsage =
    "plan FILE --month YYYYMM [--kbn 2,3] [--find PREFIX] [--set CODE=SHIPMENTS,STOCK ...] [--csv OUT[.xlsx]]";
const char* kReportUsage = "report order FILE --month YYYYMM [--kbn 2,3] [--find PREFIX] (-o OUT.pdf | --text)";

// The month key as typed, its year and month as numbers, whether category 2 (body) and category 3
// (set) rows are searched (both when --kbn is absent), and the search prefix.
struct sPlanQuery {
    std::string monthKey;
    int year = 0, month = 0;
    bool body = true, set = true;
    std::string find;
};

sPlanQuery ReadQuery(const CliArgs& a) {
    sPlanQuery q;
    std::string m = a.Get("--month");
    // Six digits are split as YYYY and MM: "202413" gives month 13 and "000105" gives year 0, and
    // both are refused.
    bool digits = m.size() == 6 && m.find_first_not_of("0123456789") == std::string::npos;
    if (digits) {
        q.year = std::stoi(m.substr(0, 4));
        q.month = std::stoi(m.substr(4));
    }
    if (!digits || q.month < 1 || q.month > 12 || q.year < 1)
        throw CliFailure{"velmo-cli: --month には対象年月を YYYYMM の形で指定してください。" +
                         (m.empty() ? std::string() : " (" + m + ")")};
    q.monthKey = m;
    if (a.Has("--kbn")) {
        // With --kbn both categories start cleared, and each listed token turns one back on: "3"
        // searches set rows only, and a repeated "2,2" is harmless.
        q.body = q.set = false;
        std::string list = a.Get("--kbn");
        for (size_t start = 0;;) {
            size_t end = list.find(',', start);
            // Each token runs from start up to the next comma, or to the end, and is trimmed, so
            // "2, 3" is accepted; an empty token as in "2," matches neither and is refused.
            std::string t = Trim(list.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (t == "2")
                q.body = true;
            else if (t == "3")
                q.set = true;
            else
                throw CliFailure{"velmo-cli: --kbn に指定できる区分は 2 (本体) と 3 (ｾｯﾄ) です: " + list};
            if (end == std::string::npos) break;
            start = end + 1;
        }
        if (!q.body && !q.set) throw CliFailure{"velmo-cli: --kbn に区分がありません。"};
    }
    q.find = a.Get("--find");
    return q;
}

// "CODE=SHIPMENTS,STOCK" -> the values saved for the row.
sOrderValues ParseSet(const std::string& text) {
    // The last '=' separates the code, so "A=B=10,5" gives code "A=B"; an empty code fails, and
    // the values split at their first comma, each of which must read as a whole number.
    size_t eq = text.rfind('=');
    auto fail = [&] {
        throw CliFailure{"velmo-cli: --set は CODE=出荷数,在庫数 の形で、数は整数で指定してください: " + text};
    };
    if (eq == std::string::npos || eq == 0) fail();
    std::string values = text.substr(eq + 1);
    size_t comma = values.find(',');
    if (comma == std::string::npos) fail();
    std::optional<long long> shipments, stock;
    if (ReadTypedInteger(values.substr(0, comma), shipments) != TypedInteger::Whole ||
        ReadTypedInteger(values.substr(comma + 1), stock) != TypedInteger::Whole)
        fail();
    return OrderValues(text.substr(0, eq), *shipments, *stock);
}

// The plan rows of a set or body; refuses a code that is neither.
void CheckPlannedItem(clsDao& dao, const std::string& code) {
    if (!IsPlannedItem(dao, code))
        throw CliFailure{"velmo-cli: 品番[" + code + "]は登録されたｾｯﾄ/本体ではありません。"};
}

int Plan(const CliArgs& a) {
    if (a.positional.size() != 1 || !a.Has("--month")) throw CliFailure{std::string("usage: velmo-cli ") + kPlanUsage};
    sPlanQuery q = ReadQuery(a);
    std::vector<sOrderValues> sets;
    // Every --set is parsed before the data file is opened, so one malformed value stops the
    // command before anything is opened or written.
    for (const auto& s : a.GetAll("--set")) sets.push_back(ParseSet(s));
    auto dao = OpenDataStore(a.positional[0]);
    if (!sets.empty()) {
        // The save writes over exactly what this run read.
        for (auto& s : sets) {
            CheckPlannedItem(*dao, s.code);
            s.readStamp = OrderPlanStamp(*dao, q.monthKey, s.code);
        }
        IniFile ini = AppSettings();
        sPlanSaveResult r = SaveOrderPlan(*dao, ini, q.monthKey, sets, TodayKey());
        // A message from the save is passed on as it is; only an empty one gets the generic text.
        if (!r.ok) throw CliFailure{r.message.empty() ? "velmo-cli: 生産計画を保存できませんでした。" : r.message};
    }
    // The search runs after any save, so the listed rows and the CSV show the values just written.
    clsPlanFrame frame(OrderFrameConfig());
    frame.SetEditState(true);
    frame.SetRows(SearchOrderPlan(*dao, q.body, q.set, q.find, q.monthKey));
    if (a.Has("--csv")) {
        // CSV, or a workbook for a name ending in .xlsx.
        std::string out = a.Get("--csv"), bytes, error;
        // A failed conversion names the error followed by the output path.
        if (!frame.FileBytes(out, bytes, error)) throw CliFailure{"velmo-cli: " + error + " " + out};
        if (!WriteFileAtomic(out, bytes)) throw CliFailure{"velmo-cli: " + PlanFileWriteError(out, errno)};
    }
    std::string text;
    for (const auto& r : frame.Rows()) text += OutputLine(r);
    // After the rows comes a count line, e.g. "# 該当件数: 2" for two rows.
    text += "# 該当件数: " + std::to_string(frame.Rows().size()) + "\n";
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

// Takes the same query as plan but no --set; the found rows go straight into the report, titled
// with the parsed year and month.
int ReportOrder(const CliArgs& a) {
    if (a.positional.size() != 1 || !a.Has("--month"))
        throw CliFailure{std::string("usage: velmo-cli ") + kReportUsage};
    sPlanQuery q = ReadQuery(a);
    auto dao = OpenDataStore(a.positional[0]);
    std::vector<PlanRow> rows = SearchOrderPlan(*dao, q.body, q.set, q.find, q.monthKey);
    return EmitReport(OrderReport(rows, PlanMonthTitle(q.year, q.month)), a);
}

// The listed options are the ones the usage gives a value to.
CliRegistrar regPlan({"plan", kPlanUsage, {"--month", "--kbn", "--find", "--set", "--csv"}, Plan});
CliRegistrar regReport({"report order", kReportUsage, {"--month", "--kbn", "--find", "-o"}, ReportOrder});

}  // namespace
