/*
 * Adds the order-by date column to the supply list rows, flags rows whose date is before today as
 * overdue, and builds the order schedule report from those rows. IsOverdue and ScheduleReport read
 * the date from column kSupOrderBy, and a row too short to have it counts as undated. Dates are
 * compared as text, which puts fixed-width digit dates in calendar order.
 */
#include "core/planning/orderschedule.h"

#include <algorithm>
#include <map>
#include <numeric>

#include "core/planning/leadtime.h"
#include "datastore/engine.h"

const char* const kOverdueMark = "期限切れ";

void AddOrderByCells(Database& db, const std::string& monthKey, std::vector<std::vector<std::string>>& rows) {
    clsDueDates dates;
    {
        // The dates are read under a read transaction that ends before the rows are touched.
        ReadTransaction tx(db);
        dates.Load(db, monthKey);
    }
    for (auto& r : rows) {
        // Each row is cut or padded to kSupColumnCount first, so the date lands at the same index
        // in every row.
        r.resize(kSupColumnCount);
        // Codes without a stored date get the month's start date, shown as "yyyy/mm/dd".
        r.push_back(DateText(dates.Of(r[kSupCode]), '/'));
    }
}

sPlanFrameConfig SupplyFrameConfigWithDates() {
    sPlanFrameConfig c = SupplyFrameConfig();
    c.columns.push_back({"発注期限", false, false, PlanCsv::Quoted, false});
    return c;
}

bool IsOverdue(const std::vector<std::string>& row, const std::string& today) {
    if (row.size() <= static_cast<size_t>(kSupOrderBy) || today.size() != 8) return false;
    std::string d = row[kSupOrderBy];
    // The '/' separators are removed so a shown date compares with today's "yyyymmdd"; an empty
    // date fails the size check and is never overdue.
    d.erase(std::remove(d.begin(), d.end(), '/'), d.end());
    return d.size() == 8 && d < today;
}

size_t OverdueCount(const std::vector<std::vector<std::string>>& rows, const std::string& today) {
    return static_cast<size_t>(
        std::count_if(rows.begin(), rows.end(), [&](const auto& r) { return IsOverdue(r, today); }));
}

std::string OverdueText(size_t count) { return "期限切れ: " + std::to_string(count) + "件"; }

ReportSnapshot ScheduleReport(const std::vector<std::vector<std::string>>& rows, const std::string& monthTitle,
                              const std::string& today) {
    ReportSnapshot r;
    r.id = ReportId::Schedule;
    r.title = GetReportInfo(ReportId::Schedule).title;
    r.month = monthTitle;
    // The suppliers in the order the list has them; within one, by date and
    // code.
    std::vector<size_t> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::vector<size_t> group(rows.size());
    std::map<std::pair<std::string, std::string>, size_t> first;
    for (size_t i = 0; i < rows.size(); ++i)
        group[i] = first.emplace(std::make_pair(rows[i][kSupTehaiKbn], rows[i][kSupTehaiSaki]), i).first->second;
    auto date = [&](size_t i) -> const std::string& {
        static const std::string none;
        // Rows without the date column sort as empty, ahead of the dated rows of their group.
        return rows[i].size() > static_cast<size_t>(kSupOrderBy) ? rows[i][kSupOrderBy] : none;
    };
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (group[a] != group[b]) return group[a] < group[b];
        // "yyyy/mm/dd" compares as text in date order; ties fall to the code, and stable_sort
        // keeps list order beyond that.
        if (date(a) != date(b)) return date(a) < date(b);
        return rows[a][kSupCode] < rows[b][kSupCode];
    });
    for (size_t i : order) {
        const auto& row = rows[i];
        r.lines.push_back({row[kSupTehaiKbn], row[kSupTehaiSaki], row[kSupCode], row[kSupName], row[kSupSupply],
                           row[kSupPackages], row[kSupPackageForm], date(i),
                           IsOverdue(row, today) ? kOverdueMark : ""});
    }
    return r;
}
