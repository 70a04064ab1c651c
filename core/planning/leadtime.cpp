/*
 * Reads and writes the per-item lead times, per-line yields and the data's start day, checks typed
 * values against their ranges, and turns a month key, start day and day offset into calendar
 * dates. Each stored value lives in an optional table that is created only when a non-default
 * value is first written, so every reader first asks whether the table is there and otherwise
 * falls back to the default. The Write* functions wrap the Put* calls in a structure write with a
 * history watch, while clsPlanningInputPuts does the checks and upserts, optionally sending them
 * without waiting. clsDueDates and WriteDueDates keep an explosion's order-by dates as one packed
 * text per month.
 */
#include "core/planning/leadtime.h"

#include <cstdio>

#include "core/records/keys.h"
#include "core/structure/structwrite.h"
#include "datastore/engine.h"
#include "datastore/history.h"
#include "datastore/udaoment.h"

namespace {

// The DataOption NAME under which the start day is kept; only days other than 1 get a row.
const char* const kStartDayOption = "STARTDAY";

std::string RangeMessage(const char* field, int low, int high) {
    return std::string(field) + "には " + std::to_string(low) + " から " + std::to_string(high) +
           " までの整数を入力してください。";
}

// The check of a typed whole number: "" or the message naming the field.
std::string RangeTextMessage(const std::string& text, const char* field, int low, int high) {
    // Empty text is accepted as the field's default, which the caller supplies through
    // PlanningInputValue.
    if (text.empty()) return "";
    // At most three characters, all ASCII digits: this refuses signs, spaces and full-width digits
    // and keeps std::stoi far from overflow; leading zeros pass, so "007" reads as 7 while "0007"
    // is refused.
    bool digits = text.size() <= 3;
    for (char c : text) digits = digits && c >= '0' && c <= '9';
    if (digits) {
        int v = std::stoi(text);
        if (v >= low && v <= high) return "";
    }
    return RangeMessage(field, low, high);
}

void CheckRange(int value, const char* field, int low, int high) {
    // Same message as the text check, raised as PlanningInputError so a write refuses before
    // touching the data.
    if (value < low || value > high) throw PlanningInputError(RangeMessage(field, low, high));
}

// Days of a whole number read from a row, the default when none is stored.
int IntOr(Statement& st, int col, int fallback) {
    // A NULL cell counts as the default, just as a missing row does.
    return st.ColumnIsNull(col) ? fallback : static_cast<int>(st.Column(col).AsInt());
}

}  // namespace

std::string LeadDaysTextMessage(const std::string& text) { return RangeTextMessage(text, "手配日数", 0, kMaxLeadDays); }
std::string YieldTextMessage(const std::string& text) {
    return RangeTextMessage(text, "歩留まり", kMinYield, kMaxYield);
}
std::string StartDayTextMessage(const std::string& text) {
    return RangeTextMessage(text, "生産開始日", 1, kMaxStartDay);
}
// Only for text the checks accepted; other text may make std::stoi throw.
int PlanningInputValue(const std::string& text, int empty) { return text.empty() ? empty : std::stoi(text); }

// Counts years from March (month 3 maps to index 0, month 2 to 11), so the leap day ends the
// shifted year and leap days within a 400-year era are counted by yoe/4 - yoe/100; the era is
// floored for negative years so yoe stays 0 to 399.
long long DaysFromCivil(int year, int month, int day) {
    // Howard Hinnant's days_from_civil.
    long long y = year - (month <= 2 ? 1 : 0);
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    long long doy = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil with the same March-based year: the count is split into 146097-day eras
// and a day of era, from which the year of era, day of year and month follow; January and February
// then belong to the next civil year.
void CivilFromDays(long long z, int& year, int& month, int& day) {
    z += 719468;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long y = yoe + era * 400;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(y + (month <= 2 ? 1 : 0));
}

namespace {
long long StartDays(const std::string& monthKey, int startDay) {
    int y = 0, m = 0;
    // The key must be exactly six characters read as a four-digit year and a two-digit month from
    // 1 to 12; startDay is not checked here, and every month has days 1 to kMaxStartDay.
    if (monthKey.size() != 6 || std::sscanf(monthKey.c_str(), "%4d%2d", &y, &m) != 2 || m < 1 || m > 12)
        throw PlanningInputError("年月 " + monthKey + " は正しい年月ではありません。");
    return DaysFromCivil(y, m, startDay);
}
}  // namespace

std::string DateBefore(const std::string& monthKey, int startDay, long long offset) {
    int y = 0, m = 0, d = 0;
    // Offsets count backwards: offset 0 is the start day itself, start day 5 with offset 3 gives
    // day 2 of the same month, and an offset past the start day rolls into the previous month or
    // year.
    CivilFromDays(StartDays(monthKey, startDay) - offset, y, m, d);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", y, m, d);
    return buf;
}

long long MaxDueOffset(const std::string& monthKey, int startDay) {
    // The offset of the start date from the first day of kEarliestDueYear; a larger offset passed
    // to DateBefore would give an earlier date.
    return StartDays(monthKey, startDay) - DaysFromCivil(kEarliestDueYear, 1, 1);
}

std::string DateText(const std::string& d, char sep) {
    // Anything other than eight characters, such as an empty date, passes through unchanged.
    if (d.size() != 8) return d;
    return d.substr(0, 4) + sep + d.substr(4, 2) + sep + d.substr(6, 2);
}

int ReadStartDay(Database& db) {
    // A missing DataOption table, a missing row, or a value outside 1 to kMaxStartDay all read as
    // day 1.
    if (!HasAdditiveTable(db, kDataOptionTable)) return 1;
    auto st = db.Prepare("SELECT VAL FROM DataOption WHERE NAME = ?");
    st->BindText(1, kStartDayOption);
    if (!st->Step()) return 1;
    std::string v = st->ColumnText(0);
    // A value another program left out of range reads as the default.
    if (!StartDayTextMessage(v).empty()) return 1;
    return PlanningInputValue(v, 1);
}

int ReadLeadTime(Database& db, const std::string& code) {
    // A missing table, no row for the code, or a NULL value all mean 0 days.
    if (!HasAdditiveTable(db, kItemLeadTable)) return 0;
    auto st = db.Prepare("SELECT LEADDAYS FROM ItemLead WHERE CD = ?");
    st->BindText(1, code);
    return st->Step() ? IntOr(*st, 0, 0) : 0;
}

int ReadYield(Database& db, const std::string& parent, const std::string& child) {
    // A missing table, row or value means full yield, kMaxYield.
    if (!HasAdditiveTable(db, kLineYieldTable)) return kMaxYield;
    auto st = db.Prepare("SELECT YIELD FROM LineYield WHERE CD1 = ? AND CD2 = ?");
    st->BindText(1, parent);
    st->BindText(2, child);
    return st->Step() ? IntOr(*st, 0, kMaxYield) : kMaxYield;
}

std::vector<sLeadTime> ReadLeadTimes(Database& db) {
    std::vector<sLeadTime> out;
    if (!HasAdditiveTable(db, kItemLeadTable)) return out;
    auto st = db.Prepare("SELECT CD, LEADDAYS FROM ItemLead ORDER BY CD");
    while (st->Step()) out.push_back({st->ColumnText(0), IntOr(*st, 1, 0)});
    return out;
}

std::vector<sLineYield> ReadYields(Database& db) {
    std::vector<sLineYield> out;
    if (!HasAdditiveTable(db, kLineYieldTable)) return out;
    // A row whose line is gone (left by an earlier version of the program)
    // yields nothing: only the rows of stored lines.
    auto st = db.Prepare(
        "SELECT y.CD1, y.CD2, y.YIELD FROM LineYield y WHERE EXISTS (SELECT 1 FROM iStruct s WHERE s.CD1 = y.CD1 AND "
        "s.CD2 = y.CD2) ORDER BY y.CD1, y.CD2");
    while (st->Step()) out.push_back({st->ColumnText(0), st->ColumnText(1), IntOr(*st, 2, kMaxYield)});
    return out;
}

// One additive table of values by key: whether it is there (asked once),
// and its two writes.
struct clsPlanningInputPuts::sTable {
    const char* name;
    std::vector<const char*> keys;
    const char* column;
    const char* source;  // the table whose record the key must name
    // Builds the statement that removes one key's row, bound in the same order as the existence
    // lookup.
    std::unique_ptr<Statement> (*dropStatement)(Database&);
    int state = 0;  // 0 not asked, 1 missing, 2 there
    // Prepared on first use and reused by every later call on this instance.
    std::unique_ptr<Statement> exists, put, drop;
};

clsPlanningInputPuts::clsPlanningInputPuts(Database& db, bool queued)
    : db_(db),
      queued_(queued),
      lead_(new sTable{kItemLeadTable, {"CD"}, "LEADDAYS", "MasItem", LeadDropStatement, 0, nullptr, nullptr, nullptr}),
      yield_(new sTable{
          kLineYieldTable, {"CD1", "CD2"}, "YIELD", "iStruct", YieldDropStatement, 0, nullptr, nullptr, nullptr}) {}

clsPlanningInputPuts::~clsPlanningInputPuts() = default;

bool clsPlanningInputPuts::Write(sTable& t, const std::vector<std::string_view>& key, int value, int fallback) {
    // Asked at most once per instance; when this instance creates the table, the state is set to 2
    // there.
    if (t.state == 0) t.state = HasAdditiveTable(db_, t.name) ? 2 : 1;
    Statement* st = nullptr;
    // A default value is stored as the absence of a row.
    if (value == fallback) {
        // The default: the record is looked for, and its row removed.
        std::string where;
        for (const char* k : t.keys) where += std::string(where.empty() ? "" : " AND ") + k + " = ?";
        // For a yield the condition reads "CD1 = ? AND CD2 = ?" against iStruct; for a lead time,
        // "CD = ?" against MasItem.
        if (!t.exists) t.exists = db_.Prepare(std::string("SELECT 1 FROM ") + t.source + " WHERE " + where);
        t.exists->Reset();
        for (size_t i = 0; i < key.size(); ++i) t.exists->BindText(static_cast<int>(i) + 1, key[i]);
        const bool found = t.exists->Step();
        // Reset again so the lookup does not stay open between calls.
        t.exists->Reset();
        // Unknown item or line; the caller turns false into its refusal.
        if (!found) return false;
        // On data without the table: nothing to store.
        if (t.state == 1) return true;
        if (!t.drop) t.drop = t.dropStatement(db_);
        st = t.drop.get();
    } else {
        if (t.state == 1) {
            // The first non-default value creates the table.
            AddAdditiveTable(db_, t.name);
            t.state = 2;
        }
        if (!t.put) {
            // The row written only when the record is there (one statement
            // both looks for it and writes); a row there (its key spelt alike
            // or otherwise) takes the key as spelt now and the value, as a
            // removal and an insert would.
            std::string columns, marks, set, where;
            for (const char* k : t.keys) {
                columns += std::string(k) + ", ";
                marks += "?, ";
                set += std::string(k) + " = excluded." + k + ", ";
                where += std::string(where.empty() ? "" : " AND ") + k + " = ?";
            }
            std::string conflict = columns.substr(0, columns.size() - 2);
            // For a yield this gives INSERT INTO the table (CD1, CD2, YIELD) SELECT ?, ?, ? FROM
            // iStruct WHERE CD1 = ? AND CD2 = ? ON CONFLICT (CD1, CD2) DO UPDATE SET CD1, CD2 and
            // YIELD from excluded; with no source record the SELECT yields no row and nothing
            // changes.
            t.put = db_.Prepare(std::string("INSERT INTO ") + t.name + " (" + columns + t.column + ") SELECT " + marks +
                                "? FROM " + t.source + " WHERE " + where + " ON CONFLICT (" + conflict +
                                ") DO UPDATE SET " + set + t.column + " = excluded." + t.column);
        }
        st = t.put.get();
        st->Reset();
        // Binding follows the text: the key at 1..n, the value at n+1, the key again at n+2..2n+1;
        // for a yield that is parent 1, child 2, per cent 3, parent 4, child 5.
        for (size_t i = 0; i < key.size(); ++i) st->BindText(static_cast<int>(i) + 1, key[i]);
        st->Bind(static_cast<int>(key.size()) + 1, static_cast<long long>(value));
        for (size_t i = 0; i < key.size(); ++i) st->BindText(static_cast<int>(key.size() + i) + 2, key[i]);
        // A missing source record inserts nothing, so zero changes become a StaleRowError, raised
        // now or, when queued, at a later step.
        st->ExpectChanges(1);
        try {
            Run(*st);
        } catch (const StaleRowError&) {
            // Not written: the record is not there, unless the refusal is
            // that of an earlier value written without waiting.
            if (db_.FailedTag() >= 0 && db_.FailedTag() != tag_) throw;
            return false;
        }
        return true;
    }
    // Drop path: the delete binds only the key, at positions 1..n.
    st->Reset();
    for (size_t i = 0; i < key.size(); ++i) st->BindText(static_cast<int>(i) + 1, key[i]);
    Run(*st);
    return true;
}

void clsPlanningInputPuts::Run(Statement& st) {
    // Queued steps carry the call's tag, so a later failure can be traced to the call that sent
    // it.
    if (queued_)
        st.StepQueued(tag_);
    else
        st.Step();
}

std::string clsPlanningInputPuts::UnknownItem(const std::string& code) {
    return "品番[" + code + "]は登録されていません。";
}

std::string clsPlanningInputPuts::UnknownLine(const std::string& parent, const std::string& child) {
    return StructLineName(parent, child) + " は登録されていません。";
}

void clsPlanningInputPuts::LeadTime(const std::string& code, int days) {
    // Incremented before the range check, so every call, refused or not, has its number (1 for the
    // first), matching FailedTag.
    ++tag_;
    CheckRange(days, "手配日数", 0, kMaxLeadDays);
    // The default of 0 days removes the row.
    if (!Write(*lead_, {code}, days, 0)) throw PlanningInputError(UnknownItem(code));
}

void clsPlanningInputPuts::Yield(const std::string& parent, const std::string& child, int percent) {
    ++tag_;
    CheckRange(percent, "歩留まり", kMinYield, kMaxYield);
    // The default of kMaxYield per cent removes the row.
    if (!Write(*yield_, {parent, child}, percent, kMaxYield)) throw PlanningInputError(UnknownLine(parent, child));
}

// One value: its write done before the caller goes on.
void PutLeadTime(Database& db, const std::string& code, int days) {
    // A fresh non-queued instance: its statements are prepared for this call only, and a missing
    // record is refused here rather than later.
    clsPlanningInputPuts(db, false).LeadTime(code, days);
}

void PutYield(Database& db, const std::string& parent, const std::string& child, int percent) {
    clsPlanningInputPuts(db, false).Yield(parent, child, percent);
}

bool HasAdditiveRows(Database& db, const char* table) {
    // Short-circuits, so data without the table is never queried for it.
    return HasAdditiveTable(db, table) && db.Prepare(std::string("SELECT 1 FROM ") + table + " LIMIT 1")->Step();
}

std::unique_ptr<Statement> LeadDropStatement(Database& db) {
    return db.Prepare("DELETE FROM ItemLead WHERE CD = ?", true);
}

void DropLeadTime(Database& db, const std::string& code) {
    // Without the table there is no row to remove.
    if (!HasAdditiveTable(db, kItemLeadTable)) return;
    auto del = LeadDropStatement(db);
    del->BindText(1, code);
    del->Step();
}

std::unique_ptr<Statement> YieldDropStatement(Database& db) {
    return db.Prepare("DELETE FROM LineYield WHERE CD1 = ? AND CD2 = ?", true);
}

void DropYield(Database& db, const std::string& parent, const std::string& child) {
    if (!HasAdditiveTable(db, kLineYieldTable)) return;
    auto del = YieldDropStatement(db);
    del->BindText(1, parent);
    del->BindText(2, child);
    del->Step();
}

void DropYieldsOf(Database& db, const std::string& parent) {
    if (!HasAdditiveTable(db, kLineYieldTable)) return;
    // Removes every yield row whose parent is parent, whatever its child.
    auto del = db.Prepare("DELETE FROM LineYield WHERE CD1 = ?");
    del->BindText(1, parent);
    del->Step();
}

void WriteLeadTime(Database& db, const std::string& code, int days) {
    // The structure write opens before anything is written; if PutLeadTime throws, Commit is not
    // reached.
    StructureWrite w(db);
    HistoryOf(db).Watch(hist::kItem, {{"CD", code}});
    PutLeadTime(db, code, days);
    w.Commit();
}

void WriteYield(Database& db, const std::string& parent, const std::string& child, int percent) {
    StructureWrite w(db);
    HistoryOf(db).Watch(hist::kLine, {{"CD1", parent}, {"CD2", child}});
    PutYield(db, parent, child, percent);
    w.Commit();
}

void WriteStartDay(Database& db, int day) {
    // Checked before the write opens, so a refused day touches nothing.
    CheckRange(day, "生産開始日", 1, kMaxStartDay);
    StructureWrite w(db);
    HistoryOf(db).Watch(hist::kOption, {{"NAME", kStartDayOption}});
    // Day 1 on data without the table needs neither table nor row; otherwise the old row is
    // deleted first, so at most one row remains, and day 1 leaves none.
    if (day != 1 || HasAdditiveTable(db, kDataOptionTable)) {
        AddAdditiveTable(db, kDataOptionTable);
        auto del = db.Prepare("DELETE FROM DataOption WHERE NAME = ?");
        del->BindText(1, kStartDayOption);
        del->Step();
        if (day != 1) {
            auto ins = db.Prepare("INSERT INTO DataOption (NAME, VAL) VALUES (?, ?)");
            ins->BindText(1, kStartDayOption);
            ins->BindText(2, std::to_string(day));
            ins->Step();
        }
    }
    w.Commit();
}

std::string StartDayWriteMessage(const std::string& reason) { return "生産開始日を書き込めませんでした。\n" + reason; }

void clsDueDates::Load(Database& db, const std::string& monthKey) {
    // Cleared first, so reloading for another month keeps nothing from the last one.
    dates_.clear();
    start_.clear();
    if (HasAdditiveTable(db, kSupplyDueTable)) {
        auto st = db.Prepare("SELECT START, DUES FROM SupplyDue WHERE OYM = ?");
        st->BindText(1, monthKey);
        if (st->Step()) {
            start_ = st->ColumnText(0);
            std::string dues = st->ColumnText(1);
            size_t at = 0;
            while (at < dues.size()) {
                // Each entry is the code, a tab and the date, ended by a newline; the last entry
                // may lack its newline, and an entry with no tab before its end is skipped.
                size_t tab = dues.find('\t', at), end = dues.find('\n', at);
                if (end == std::string::npos) end = dues.size();
                if (tab != std::string::npos && tab < end)
                    dates_[FoldCode(dues.substr(at, tab - at))] = dues.substr(tab + 1, end - tab - 1);
                at = end + 1;
            }
        }
    }
    // With no stored row, or a start that is not eight characters, the start is computed from the
    // start day as stored now, at offset 0.
    if (start_.size() != 8) start_ = DateBefore(monthKey, ReadStartDay(db), 0);
}

const std::string& clsDueDates::Of(const std::string& code) const {
    // With no stored entries, every code shares the start date.
    if (dates_.empty()) return start_;
    auto it = dates_.find(FoldCode(code));
    return it == dates_.end() ? start_ : it->second;
}

void WriteDueDates(Database& db, const std::string& monthKey, const std::string& start, const std::string& dues) {
    if (!HasAdditiveTable(db, kSupplyDueTable)) {
        // Data without the table and without a date off the start day stays
        // as it is: it reads every date on the start day anyway.
        if (dues.empty()) return;
        AddAdditiveTable(db, kSupplyDueTable);
    }
    // One row per month: a later explosion replaces both the start and the packed dates.
    auto st = db.Prepare(
        "INSERT INTO SupplyDue (OYM, START, DUES) VALUES (?, ?, ?) ON CONFLICT (OYM) DO UPDATE SET START = "
        "excluded.START, DUES = excluded.DUES");
    st->BindText(1, monthKey);
    st->BindText(2, start);
    st->BindText(3, dues);
    st->Step();
}
