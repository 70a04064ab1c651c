// 発注期限 of the procurement list and the order schedule (発注予定表): the
// order-by date of each row of the month (core/planning/leadtime.h) as a
// 14th cell after 調達金額, the rows whose date has passed, and the printout
// of the rows per supplier in the order of their dates.
#pragma once
#include <string>
#include <vector>

#include "core/planning/planframe.h"
#include "core/planning/supplylist.h"
#include "core/reports/reportdata.h"

class Database;

// The 14th cell of a row of the list: the order-by date, "yyyy/mm/dd".
constexpr int kSupOrderBy = kSupColumnCount;

// Appends the order-by date of each row (by its code) as stored with the
// month's explosion.
void AddOrderByCells(Database& db, const std::string& monthKey, std::vector<std::vector<std::string>>& rows);

// The list's frame with the 14th column 発注期限 (a date, quoted in the CSV
// output): the window shows it; its CSV output holds it only when asked.
sPlanFrameConfig SupplyFrameConfigWithDates();

// True when the row's order-by date lies before today ("yyyymmdd").
bool IsOverdue(const std::vector<std::string>& row, const std::string& today);
size_t OverdueCount(const std::vector<std::vector<std::string>>& rows, const std::string& today);
// The status bar's text: "期限切れ: n件".
std::string OverdueText(size_t count);

// The mark of an overdue row in the printout.
extern const char* const kOverdueMark;

// 発注予定表 of the rows (14 cells each): per supplier (procurement category
// and source, as the list orders them), the rows by order-by date and code;
// per line 手配先区分, 手配先, 品番, 通称名, 調達数, 発注数, 手配荷姿, 発注期限
// and the overdue mark.
ReportSnapshot ScheduleReport(const std::vector<std::vector<std::string>>& rows, const std::string& monthTitle,
                              const std::string& today);
