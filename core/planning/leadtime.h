// Lead times, yields and the start day of production, and the order-by
// dates they give.
//
// 手配日数 (lead time) of an item: whole days, 0 to 365, between ordering or
// starting to make it and having it. 歩留まり (yield) of a structure line: per
// cent, 1 to 100, the share of the children put in that ends up in good
// parents. 生産開始日 of the data: the day of a plan month on which
// production of the planned items starts, 1 to 28. Kept with the data (tables
// ItemLead, LineYield, DataOption; datastore/udaoment.h), a row only for a
// value other than the default (0, 100, 1), so data without the tables reads
// the defaults.
//
// Each write runs as a structure write (core/structure/structwrite.h): it
// gives the structure a new version, so every exploded month is out of date
// until it is exploded again, as after a change of a line.
//
// Order-by dates are counted in days before the month's start date (an
// offset): a planned item is due on the start date (offset 0); a child is due
// when its parent's making starts (the parent's due offset plus the parent's
// lead time); it is ordered its own lead time before that. Over several paths
// the earliest date wins. Calendar days: weekends and holidays are not
// modelled.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/verror.h"

class Database;
class Statement;

constexpr int kMaxLeadDays = 365;
constexpr int kMinYield = 1;
constexpr int kMaxYield = 100;
constexpr int kMaxStartDay = 28;
// The earliest order-by date an explosion gives: 1900-01-01.
constexpr int kEarliestDueYear = 1900;

// A value refused by a planning input write; the message is the one to show.
class PlanningInputError : public VelmoError {
public:
    explicit PlanningInputError(const std::string& message) : VelmoError("PlanningInputError", message) {}
};

// The checks of the typed texts (half-width digits only, within the range):
// "" when the text is a value, else the message naming the field. An empty
// text is the default (0, 100, 1).
std::string LeadDaysTextMessage(const std::string& text);
std::string YieldTextMessage(const std::string& text);
std::string StartDayTextMessage(const std::string& text);
// The value of a text the check accepted.
int PlanningInputValue(const std::string& text, int empty);

// Days since 1970-01-01 of a date of the proleptic Gregorian calendar, and
// back.
long long DaysFromCivil(int year, int month, int day);
void CivilFromDays(long long days, int& year, int& month, int& day);
// The date `offset` days before the start day of the month ("yyyymm") as
// "yyyymmdd".
std::string DateBefore(const std::string& monthKey, int startDay, long long offset);
// The greatest offset that stays at or after kEarliestDueYear.
long long MaxDueOffset(const std::string& monthKey, int startDay);
// "yyyymmdd" as "yyyy/mm/dd" (sep "/") or "yyyy-mm-dd"; other texts as they are.
std::string DateText(const std::string& yyyymmdd, char sep);

// The stored values (defaults where no row is).
int ReadStartDay(Database& db);
int ReadLeadTime(Database& db, const std::string& code);
int ReadYield(Database& db, const std::string& parent, const std::string& child);
// Every stored lead time (item code, days) and yield (parent, child, per
// cent), ordered by code(s): the rows other than the defaults (a yield only
// while its line is stored).
struct sLeadTime {
    std::string Code;
    int Days = 0;
};
struct sLineYield {
    std::string Parent, Child;
    int Percent = 100;
};
std::vector<sLeadTime> ReadLeadTimes(Database& db);
std::vector<sLineYield> ReadYields(Database& db);

// The writes, each a structure write of its own. The item must have an
// item record; the line must be stored. Refused (PlanningInputError, nothing
// written): a value out of range, an unknown item or line.
void WriteLeadTime(Database& db, const std::string& code, int days);
void WriteYield(Database& db, const std::string& parent, const std::string& child, int percent);
void WriteStartDay(Database& db, int day);
// A start day the data refused to store (locked, read-only, an engine
// error): "生産開始日を書き込めませんでした。" and the reason.
std::string StartDayWriteMessage(const std::string& reason);
// Inside the caller's write: the row of an item, of a line, removed, whatever
// it held; nothing when there is none (one prepared statement for a tool that
// drops many). The caller's write gives the structure its new version.
void DropLeadTime(Database& db, const std::string& code);
void DropYield(Database& db, const std::string& parent, const std::string& child);
// The statements DropLeadTime and DropYield run, bound (1) code, or (1)
// parent, (2) child: for a writer that drops the values of many items or
// lines without waiting for each (StepQueued).
std::unique_ptr<Statement> LeadDropStatement(Database& db);
// True when the data has the lead-time or yield table and it holds a row.
bool HasAdditiveRows(Database& db, const char* table);
std::unique_ptr<Statement> YieldDropStatement(Database& db);
// Inside the caller's write: the rows of every line of parent removed.
void DropYieldsOf(Database& db, const std::string& parent);
// Inside the caller's structure write (an import of many): the same checks
// and writes without a transaction of their own.
void PutLeadTime(Database& db, const std::string& code, int days);
void PutYield(Database& db, const std::string& parent, const std::string& child, int percent);

// The same for many values inside one write (an import): the checks of
// PutLeadTime and PutYield for each, the tables' presence asked once, the
// statements prepared once, and each value other than the default looked
// for and written by one statement sent without waiting for its outcome. A
// value of an unknown item or line refused that way is raised at a later
// call or at FlushQueued as StaleRowError, Database::FailedTag() being the
// number of the call (1 for the first) whose record is not there.
class clsPlanningInputPuts {
public:
    // queued: the writes sent without waiting (else each waits for its
    // outcome, a refusal raised by the call that made it).
    explicit clsPlanningInputPuts(Database& db, bool queued = true);
    ~clsPlanningInputPuts();
    void LeadTime(const std::string& code, int days);
    void Yield(const std::string& parent, const std::string& child, int percent);
    // The refusals of an unknown item and line.
    static std::string UnknownItem(const std::string& code);
    static std::string UnknownLine(const std::string& parent, const std::string& child);

private:
    struct sTable;
    // Writes the value of the record of key (its row removed for the
    // default); false when the record is not there.
    bool Write(sTable& t, const std::vector<std::string_view>& key, int value, int fallback);
    void Run(Statement& st);
    Database& db_;
    bool queued_;
    std::unique_ptr<sTable> lead_, yield_;
    long long tag_ = 0;
};

// The order-by dates the last explosion of a month gave, by code (as the
// key columns compare codes). A month exploded without dates (data made
// before them) has every date on its start day as stored now.
class clsDueDates {
public:
    void Load(Database& db, const std::string& monthKey);
    // "yyyymmdd" of the code.
    const std::string& Of(const std::string& code) const;
    const std::string& Start() const { return start_; }

private:
    std::string start_;
    std::unordered_map<std::string, std::string> dates_;  // folded code -> date
};

// What an explosion stores of the month's dates: the start date and
// "code\tyyyymmdd\n" for each code whose date differs from it.
void WriteDueDates(Database& db, const std::string& monthKey, const std::string& start, const std::string& dues);
