/*
 * Reads the recorded change history back from the HistChange and HistField tables, prunes old
 * changes and undoes one change. It also turns the rows into display texts and files. ReadHistory
 * builds a parameterised query from a filter that HistoryFilterMessage accepts, turning local days
 * into the stored UTC text; for an item code it also adds the field rows of lines whose child was
 * replaced by that item. UndoChange groups the rows of one change into records by kind and key,
 * and refuses when a later change or the current data differs from what the change left or a
 * normal edit would refuse the result. Only when every record passes does it write the old values
 * back, under one structure write.
 */
#include "core/history/changehistory.h"

#include <cstdio>
#include <ctime>
#include <map>
#include <set>
#include <tuple>

#include "common/formats/csv.h"
#include "common/formats/xlsxreader.h"
#include "common/formats/xlsxwriter.h"
#include "common/ucommon.h"
#include "core/exchange/csvexchange.h"
#include "core/planning/planstate.h"
#include "core/records/keys.h"
#include "core/records/reading.h"
#include "core/records/usersettings.h"
#include "core/shell/itemsearch.h"
#include "core/structure/lineedit.h"
#include "core/structure/structure.h"
#include "core/structure/structwrite.h"
#include "datastore/engine.h"
#include "datastore/jetsql.h"
#include "datastore/structversion.h"
#include "datastore/udao.h"
#include "datastore/udaors.h"

namespace {

// True when day is exactly YYYY-MM-DD and names a real date. mktime normalises a copy, so
// 2025-02-30 becomes March 2 and fails the day and month check, and tm_isdst -1 lets mktime decide
// daylight saving. On success *tm gets the unnormalised fields, which equal the date given.
bool ValidDay(const std::string& day, std::tm* tm) {
    int y = 0, m = 0, d = 0;
    char tail = 0;
    // A fourth conversion (%c) means characters remain after the day fields, as in 2025-1-011, so
    // only a count of exactly 3 is accepted.
    if (day.size() != 10 || std::sscanf(day.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return false;
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    t.tm_isdst = -1;
    std::tm check = t;
    if (std::mktime(&check) == -1 || check.tm_mday != d || check.tm_mon != m - 1) return false;
    if (tm) *tm = t;
    return true;
}

// The start of a local day (plus `days`) as a stored UTC time.
std::string UtcOfLocalDay(const std::string& day, int days) {
    // The result of ValidDay is ignored here, so the day must already have passed it.
    std::tm t{};
    ValidDay(day, &t);
    // mktime normalises the added days across months and years: 2025-01-31 plus 1 gives 2025-02-01
    // 00:00 local.
    t.tm_mday += days;
    std::time_t when = std::mktime(&t);
    std::tm u{};
    // Converted to UTC because CHGTIME is stored as UTC text; nine hours ahead of UTC, local
    // 2025-03-10 00:00 becomes 2025-03-09 15:00:00. The fixed-width form compares as text in the
    // same order as time.
    gmtime_r(&when, &u);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &u);
    return buf;
}

// Columns in the order RowOf reads them by index; callers append their own WHERE and ORDER BY.
const char* const kSelectRows =
    "SELECT HistChange.CHGNO, HistChange.CHGTIME, HistChange.OSUSER, HistChange.HOST, HistChange.PROGRAM, "
    "HistChange.DBUSER, HistChange.UNDOOF, HistField.KIND, HistField.CODE1, HistField.CODE2, HistField.FIELD, "
    "HistField.OLDVAL, HistField.NEWVAL FROM HistField INNER JOIN HistChange ON HistChange.CHGNO = HistField.CHGNO";

sHistoryRow RowOf(Statement& st) {
    sHistoryRow r;
    r.change = st.ColumnInt(0);
    r.time = st.ColumnText(1);
    r.user = st.ColumnText(2);
    r.host = st.ColumnText(3);
    r.program = st.ColumnText(4);
    r.dbUser = st.ColumnText(5);
    // A change that undoes no other has a NULL UNDOOF, read as 0.
    r.undoOf = st.ColumnIsNull(6) ? 0 : st.ColumnInt(6);
    r.kind = st.ColumnText(7);
    r.code1 = st.ColumnText(8);
    r.code2 = st.ColumnText(9);
    r.field = st.ColumnText(10);
    r.oldValue = st.ColumnText(11);
    r.newValue = st.ColumnText(12);
    return r;
}

// All field rows of one change in recorded order (SEQ); empty when the change has no rows or the
// history tables are absent.
std::vector<sHistoryRow> ReadChange(Database& db, long long change) {
    std::vector<sHistoryRow> rows;
    if (!HasHistoryTables(db)) return rows;
    auto st = db.Prepare(std::string(kSelectRows) + " WHERE HistField.CHGNO = ? ORDER BY HistField.SEQ");
    st->Bind(1, Variant(change));
    while (st->Step()) rows.push_back(RowOf(*st));
    return rows;
}

// A line row whose child code went from one non-empty value to another: the child was replaced, as
// opposed to a line added (old empty) or removed (new empty).
bool IsRenameRow(const sHistoryRow& r) {
    return r.kind == hist::kLine && r.field == "CD2" && !r.oldValue.empty() && !r.newValue.empty();
}

// A line whose child was replaced by `code` is found by its row of the
// child code; the rest of its rows (a quantity given, a yield that went) are
// under its old key, and go right after that row, as recorded.
void AddRenamedFields(Database& db, const std::string& code, std::vector<sHistoryRow>& rows) {
    // By change and old child: the parents whose line was found only so.
    std::map<std::pair<long long, std::string>, std::set<std::string>> found;
    // Only renames found through the new-value condition alone are collected; when the parent or
    // the old child equals the code, ReadHistory already selected the line's other rows directly.
    for (const auto& r : rows)
        if (IsRenameRow(r) && FoldEqual(r.newValue, code) && !FoldEqual(r.code1, code) && !FoldEqual(r.code2, code))
            found[{r.change, FoldCode(r.code2)}].insert(FoldCode(r.code1));
    if (found.empty()) return;
    // The line's other rows under its old key: same change and old child, kind line, any field but
    // CD2; one statement is reset and reused for each (change, old child) pair.
    auto st = db.Prepare(std::string(kSelectRows) +
                         " WHERE HistField.CHGNO = ? AND HistField.CODE2 = ? AND HistField.KIND = 'line' AND "
                         "HistField.FIELD <> 'CD2' ORDER BY HistField.SEQ");
    std::map<std::tuple<long long, std::string, std::string>, std::vector<sHistoryRow>> more;
    for (const auto& [at, parents] : found) {
        st->Reset();
        st->Bind(1, Variant(at.first));
        st->BindText(2, at.second);
        while (st->Step()) {
            sHistoryRow r = RowOf(*st);
            // The query returns the rows of every parent of that old child in the change, so rows
            // of lines whose rename was not found are dropped.
            if (parents.count(FoldCode(r.code1)))
                more[{r.change, FoldCode(r.code1), FoldCode(r.code2)}].push_back(std::move(r));
        }
    }
    // Rebuilt in one pass so each rename row is followed by its own line's rows; erasing a group
    // once used keeps it from being added twice.
    std::vector<sHistoryRow> out;
    out.reserve(rows.size());
    for (auto& r : rows) {
        const bool renamed = IsRenameRow(r);
        out.push_back(std::move(r));
        if (!renamed) continue;
        // r has just been moved into out, so the key is read from out.back().
        const sHistoryRow& last = out.back();
        auto it = more.find({last.change, FoldCode(last.code1), FoldCode(last.code2)});
        if (it == more.end()) continue;
        for (auto& m : it->second) out.push_back(std::move(m));
        more.erase(it);
    }
    rows = std::move(out);
}

}  // namespace

std::string HistoryFilterMessage(const sHistoryFilter& f) {
    // An unknown kind and each non-empty date that fails ValidDay are refused here, since
    // ReadHistory converts the dates without checking them.
    if (!f.kind.empty() && !HistoryKind(f.kind))
        return "種類 '" + f.kind +
               "' はありません。(item, partner, line, plan, stock, option のどれかを指定してください)";
    for (const std::string* day : {&f.since, &f.until})
        if (!day->empty() && !ValidDay(*day, nullptr))
            return "日付 '" + *day + "' が正しくありません。(YYYY-MM-DD で指定してください)";
    return "";
}

std::vector<sHistoryRow> ReadHistory(Database& db, const sHistoryFilter& f) {
    std::vector<sHistoryRow> rows;
    // The check for the history tables and the query run inside the same read transaction.
    ReadTransaction view(db);
    if (!HasHistoryTables(db)) return rows;
    std::string sql = kSelectRows;
    std::vector<std::string> values;
    std::vector<std::string> where;
    if (!f.code.empty()) {
        // The item's own rows and its plan rows by CODE1, the lines above and
        // below it by CODE1 or CODE2, a line whose child was replaced by it
        // by the new value of that row (each indexed).
        where.push_back(
            "((HistField.CODE1 = ? AND HistField.KIND <> 'partner') OR (HistField.CODE2 = ? AND HistField.KIND = "
            "'line') OR (HistField.NEWVAL = ? AND HistField.KIND = 'line' AND " +
            std::string(kHistRenameRows) + "))");
        // The clause has three placeholders, so the code is bound three times in the same order.
        values.push_back(f.code);
        values.push_back(f.code);
        values.push_back(f.code);
    }
    if (!f.kind.empty()) where.push_back("HistField.KIND = ?"), values.push_back(f.kind);
    // since includes its whole day (CHGTIME >= its local midnight in UTC); until adds one day and
    // compares with <, so until 2025-03-31 keeps changes before 2025-04-01 00:00 local.
    if (!f.since.empty()) where.push_back("HistChange.CHGTIME >= ?"), values.push_back(UtcOfLocalDay(f.since, 0));
    if (!f.until.empty()) where.push_back("HistChange.CHGTIME < ?"), values.push_back(UtcOfLocalDay(f.until, 1));
    if (!f.user.empty()) {
        where.push_back("(HistChange.OSUSER = ? OR HistChange.DBUSER = ?)");
        values.push_back(f.user);
        values.push_back(f.user);
    }
    if (!f.host.empty()) where.push_back("HistChange.HOST = ?"), values.push_back(f.host);
    // Conditions are joined with AND in the order pushed, which is the order the values are bound
    // below.
    for (size_t i = 0; i < where.size(); ++i) sql += (i == 0 ? " WHERE " : " AND ") + where[i];
    sql += " ORDER BY HistField.CHGNO, HistField.SEQ";
    auto st = db.Prepare(sql);
    for (size_t i = 0; i < values.size(); ++i) st->BindText(static_cast<int>(i) + 1, values[i]);
    while (st->Step()) rows.push_back(RowOf(*st));
    // Rename rows matched by NEWVAL do not yet have the line's other field rows; AddRenamedFields
    // inserts them right after.
    if (!f.code.empty()) AddRenamedFields(db, f.code, rows);
    return rows;
}

std::string HistoryKeyText(const sHistoryRow& r) {
    if (r.code1.empty()) return r.code2;
    if (r.kind == hist::kLine) return r.code1 + ">" + r.code2;
    if (r.code2.empty()) return r.code1;
    return r.code2 + ":" + r.code1;
}

std::string HistoryLocalTime(const std::string& utc) {
    std::tm t{};
    // Text that does not parse as six numbers is returned unchanged.
    if (std::sscanf(utc.c_str(), "%d-%d-%d %d:%d:%d", &t.tm_year, &t.tm_mon, &t.tm_mday, &t.tm_hour, &t.tm_min,
                    &t.tm_sec) != 6)
        return utc;
    t.tm_year -= 1900;
    t.tm_mon -= 1;
    // timegm reads the fields as UTC and localtime_r turns that instant into local fields: nine
    // hours ahead, 2025-03-09 15:00:00 becomes 2025-03-10 00:00:00.
    std::time_t when = timegm(&t);
    std::tm l{};
    localtime_r(&when, &l);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &l);
    return buf;
}

std::string HistoryKindWord(const std::string& kind) {
    if (kind == hist::kItem) return "品目";
    if (kind == hist::kPartner) return "取引先";
    if (kind == hist::kLine) return "構成";
    if (kind == hist::kPlan) return "生産計画";
    if (kind == hist::kStock) return "在庫";
    if (kind == hist::kOption) return "設定";
    // Any other kind text is shown as it is.
    return kind;
}

std::string HistoryFieldCaption(const std::string& kind, const std::string& field) {
    // The captions of the import and export layouts (the user's own names of
    // the item fields included), and the plan grid's.
    if (field == "LEADDAYS") return "手配日数";
    if (field == "YIELD") return "歩留まり";
    // Option rows have a caption only for their VAL field.
    if (kind == hist::kOption) return field == "VAL" ? "値" : "";
    CsvTable table = CsvTable::Item;
    if (kind == hist::kLine)
        table = CsvTable::Struct;
    else if (kind == hist::kPartner)
        table = CsvTable::Tori;
    else if (kind != hist::kItem) {
        // Plan and stock rows, and any other kind, use the plan grid's captions.
        if (field == "ORDER") return "出荷数";
        if (field == "ZAIKO") return "在庫数";
        if (field == "SEISAN") return "生産数";
        return "";
    }
    for (const auto& c : GetCsvLayout(table).columns)
        if (field == c.column) return c.heading ? c.heading : ReadItemCaption(c.caption);
    return "";
}

long long PruneHistory(Database& db, const std::string& day) {
    // Unlike the filter check, a bad day here is thrown as an EngineError.
    if (!ValidDay(day, nullptr))
        throw EngineError("日付 '" + day + "' が正しくありません。(YYYY-MM-DD で指定してください)");
    WriteTransaction tx(db);
    // Without history tables nothing is removed and 0 is returned, the transaction left
    // uncommitted.
    if (!HasHistoryTables(db)) return 0;
    const std::string before = UtcOfLocalDay(day, 0);
    long long n = 0;
    {
        // Counted before the deletes, so the result is the number of changes removed.
        auto count = db.Prepare("SELECT count(*) FROM HistChange WHERE CHGTIME < ?");
        count->BindText(1, before);
        if (count->Step()) n = count->ColumnInt(0);
    }
    // Field rows go first: their subquery finds change numbers in HistChange, which would no
    // longer return them once those HistChange rows were deleted, leaving the field rows behind.
    auto rows = db.Prepare("DELETE FROM HistField WHERE CHGNO IN (SELECT CHGNO FROM HistChange WHERE CHGTIME < ?)");
    rows->BindText(1, before);
    rows->Step();
    auto changes = db.Prepare("DELETE FROM HistChange WHERE CHGTIME < ?");
    changes->BindText(1, before);
    changes->Step();
    // Both deletes commit together or not at all.
    tx.Commit();
    return n;
}

namespace {

// The records of one change, each with its rows.
struct sUndoRecord {
    // The kind's description from HistoryKind; its keys, table, key field and extra fields drive
    // the SQL below.
    const sHistoryKind* kind;
    std::string code1, code2;
    // Pointers into the rows vector of UndoChange, which outlives the records.
    std::vector<const sHistoryRow*> rows;
    // Set from the key field's row: added when its old value was empty, removed when its new value
    // was empty.
    bool added = false, removed = false;
    // A record whose key field changed (a line whose child was replaced):
    // the key field's new value; it is now at NewKeyOf.
    std::string renamedFrom, renamedTo;
};

using KeyValues = std::vector<std::pair<std::string, std::string>>;

// The record's key as recorded: the first key column with code1, and a second with code2 when the
// kind has two.
KeyValues KeyOf(const sUndoRecord& r) {
    KeyValues key = {{r.kind->keys[0], r.code1}};
    if (r.kind->keys.size() > 1) key.push_back({r.kind->keys[1], r.code2});
    return key;
}

// Where the record is now: its key, the key field's value the new one of a
// renamed record.
KeyValues NewKeyOf(const sUndoRecord& r) {
    KeyValues key = KeyOf(r);
    if (!r.renamedTo.empty())
        for (auto& [column, value] : key)
            if (column == r.kind->keyField) value = r.renamedTo;
    return key;
}

std::vector<std::string> ValuesOf(const KeyValues& key) {
    std::vector<std::string> out;
    for (const auto& kv : key) out.push_back(kv.second);
    return out;
}

// Values are written into the text with SqlEsc quoting, since the recordset is opened from SQL
// text; every key column must match.
std::string SelectOf(const sUndoRecord& r, const KeyValues& key) {
    std::string sql = std::string("SELECT * FROM ") + r.kind->table;
    bool first = true;
    for (const auto& [column, value] : key) {
        sql += (first ? " WHERE " : " AND ") + std::string(column) + " = '" + SqlEsc(value) + "'";
        first = false;
    }
    return sql;
}

std::string FieldName(const sUndoRecord& r, const std::string& field) {
    std::string caption = HistoryFieldCaption(r.kind->kind, field);
    sHistoryRow key;
    key.kind = r.kind->kind;
    key.code1 = r.code1;
    key.code2 = r.code2;
    return HistoryKindWord(r.kind->kind) + " " + HistoryKeyText(key) + " の " + field +
           (caption.empty() ? "" : "(" + caption + ")");
}

}  // namespace

// Refusals return before the commit, so a refused undo writes nothing.
sUndoResult UndoChange(clsDao& dao, long long change) {
    sUndoResult result;
    Database& db = OpenDatabaseOf(&dao);
    const std::string name = "変更 " + std::to_string(change);
    // Under the structure lock (the loop check reads lines beyond those
    // written), with the months of plan and stock rows locked too.
    StructureWrite write(db);
    std::vector<sHistoryRow> rows = ReadChange(db, change);
    // Rows are empty both for an unknown change number and when the history tables are absent.
    if (rows.empty()) {
        result.message = name + " はありません。";
        return result;
    }
    // A row with field "*" stands for a whole table or month written at once, with no per-field
    // old values, so the change is refused; rfind(..., 0) == 0 tests whether the text starts with
    // "所要展開", telling an explosion from a first import.
    for (const auto& r : rows)
        if (r.field == "*") {
            result.message = r.newValue.rfind("所要展開", 0) == 0
                                 ? name + " は所要展開の記録です。所要展開で作り直したデータは元に戻せません。"
                                 : name + " は空のデータへの取り込み (" + r.newValue +
                                       ") の記録です。最初の取り込みは元に戻せません。";
            return result;
        }
    std::vector<sUndoRecord> records;
    // Rows are grouped into records by kind and both codes, in first-seen order.
    for (const auto& r : rows) {
        sUndoRecord* rec = nullptr;
        for (auto& x : records)
            if (x.kind->kind == r.kind && x.code1 == r.code1 && x.code2 == r.code2) rec = &x;
        if (!rec) {
            // A kind HistoryKind does not know stops the undo before any check.
            const sHistoryKind* k = HistoryKind(r.kind);
            if (!k) {
                result.message = name + " の種類 '" + r.kind + "' は元に戻せません。";
                return result;
            }
            records.push_back({k, r.code1, r.code2, {}, false, false, "", ""});
            // rec is taken after push_back, so a reallocation of records cannot leave it dangling;
            // the row pointers point into rows, which does not move.
            rec = &records.back();
        }
        rec->rows.push_back(&r);
        // Only the key field's row tells add, removal or rename: a line's CD2 going "" to "B" is
        // an add, "B" to "" a removal, "B" to "C" a rename from B to C.
        if (r.field == rec->kind->keyField) {
            rec->added = r.oldValue.empty();
            rec->removed = r.newValue.empty();
            if (!rec->added && !rec->removed) rec->renamedFrom = r.oldValue, rec->renamedTo = r.newValue;
        }
    }
    // A field changed since: named with the later change that changed it.
    {
        // The smallest later change to the same record at this field or at its key field; the key
        // field counts because a later add, removal or rename also makes the recorded value stale.
        auto later = db.Prepare(
            "SELECT min(CHGNO) FROM HistField WHERE CHGNO > ? AND KIND = ? AND CODE1 = ? AND CODE2 = ? AND (FIELD = ? "
            "OR "
            "FIELD = ?)");
        for (const auto& rec : records)
            for (const sHistoryRow* r : rec.rows)
                // A renamed record: its old key taken again, or the record
                // changed at its new key.
                for (const KeyValues& key : {KeyOf(rec), NewKeyOf(rec)}) {
                    later->Reset();
                    later->Bind(1, Variant(change));
                    later->BindText(2, r->kind);
                    later->BindText(3, key[0].second);
                    // A kind with one key column binds the row's own code2 as the second code.
                    later->BindText(4, key.size() > 1 ? key[1].second : r->code2);
                    later->BindText(5, r->field);
                    later->BindText(6, rec.kind->keyField);
                    if (later->Step() && !later->ColumnIsNull(0)) {
                        result.message = FieldName(rec, r->field) + " は、その後の変更 " +
                                         std::to_string(later->ColumnInt(0)) + " で変更されています。" + name +
                                         " は元に戻せません。";
                        return result;
                    }
                    // A record that was not renamed is checked only at its recorded key.
                    if (rec.renamedTo.empty()) break;
                }
    }
    // The data as the change left it (a write without history since would
    // differ), then the checks of a normal edit, then the write.
    for (const auto& rec : records) {
        // Plan and stock records carry their month in code2, and that month's lock is taken in the
        // same transaction.
        if (rec.kind->kind == std::string(hist::kPlan) || rec.kind->kind == std::string(hist::kStock))
            write.Transaction().Lock(MonthLockName(rec.code2));
        // HistoryOf(db).Watch gets each key the undo will write before anything is written.
        HistoryOf(db).Watch(rec.kind->kind, KeyOf(rec));
        if (!rec.renamedTo.empty()) {
            // Put back under its old key: recorded as the same kind of row.
            HistoryOf(db).Watch(rec.kind->kind, NewKeyOf(rec));
            HistoryOf(db).Renamed(rec.kind->kind, ValuesOf(NewKeyOf(rec)), ValuesOf(KeyOf(rec)));
        }
        clsDaoRs rs(dao.GetDatabase());
        rs.OpenRecordset(SelectOf(rec, NewKeyOf(rec)) + db.RowLockClause());
        // The record must stand as the change left it: absent if the change removed it, present
        // otherwise, and each recorded non-key field equal to its recorded new value. A price
        // recorded as 100 to 120 that now reads 130 refuses the undo.
        bool same = rs.IsEOF() == rec.removed;
        for (const sHistoryRow* r : rec.rows)
            if (same && !rs.IsEOF() && r->field != rec.kind->keyField) {
                const sHistoryExtra* extra = HistoryExtra(*rec.kind, r->field);
                same =
                    (extra ? ReadHistoryExtra(db, *extra, NewKeyOf(rec)) : rs.Field(r->field).AsText()) == r->newValue;
            }
        rs.Close();
        if (same && !rec.renamedTo.empty()) {
            // The old key free again.
            clsDaoRs old(dao.GetDatabase());
            old.OpenRecordset(SelectOf(rec, KeyOf(rec)) + db.RowLockClause());
            same = old.IsEOF();
            old.Close();
        }
        if (!same) {
            result.message = HistoryKindWord(rec.kind->kind) + " " + HistoryKeyText(*rec.rows[0]) + " は、" + name +
                             " の後で変更されています。" + name + " は元に戻せません。";
            return result;
        }
        // Putting back a removed line, or a line's old child, adds the line from parent code1 to
        // child code2. ReachesInFile(child, parent) refuses a loop, and LineCategoryReason refuses
        // a pair of categories a normal edit would not accept.
        if (rec.kind->kind == std::string(hist::kLine) && (rec.removed || !rec.renamedTo.empty())) {
            if (clsStructure(&dao).ReachesInFile(rec.code2, rec.code1)) {
                result.message = kLineLoop;
                return result;
            }
            result.message = LineCategoryReason(KbnOf(dao, rec.code1), KbnOf(dao, rec.code2));
            if (!result.message.empty()) return result;
        }
        // Undoing an added item deletes it, which is refused while lines still use the item.
        if (rec.kind->kind == std::string(hist::kItem) && rec.added && UsedInStructure(dao.GetDatabase(), rec.code1)) {
            result.message = "品番: " + rec.code1 + "\n" + kMsgUsedInStructure;
            return result;
        }
    }
    // Every record has passed every check before this loop, so no refusal can leave a partial
    // write.
    for (const auto& rec : records) {
        if (!rec.renamedTo.empty()) {
            // The key field put back; the extra fields go with the record
            // (those the change recorded are put back below).
            const KeyValues now = NewKeyOf(rec);
            // The key column set back to renamedFrom at the record's current key, with
            // ExpectChanges(1) for the one row it must change.
            std::string sql =
                "UPDATE " + QuoteIdent(rec.kind->table) + " SET " + QuoteIdent(rec.kind->keyField) + " = ?";
            for (size_t i = 0; i < now.size(); ++i)
                sql += (i ? " AND " : " WHERE ") + QuoteIdent(now[i].first) + " = ?";
            auto st = db.Prepare(sql);
            st->BindText(1, rec.renamedFrom);
            for (size_t i = 0; i < now.size(); ++i) st->BindText(static_cast<int>(i) + 2, now[i].second);
            st->ExpectChanges(1);
            st->Step();
            // Each extra field moves from the new key to the old: read, cleared at the new key,
            // written at the old.
            for (const auto& e : rec.kind->extras) {
                const std::string value = ReadHistoryExtra(db, e, now);
                WriteHistoryExtra(db, e, now, "");
                WriteHistoryExtra(db, e, KeyOf(rec), value);
            }
        }
        clsDaoRs rs(dao.GetDatabase());
        rs.OpenRecordset(SelectOf(rec, KeyOf(rec)));
        // An added record gets EditMode(3) at its old key, and none of its field rows are applied.
        if (rec.added) {
            rs.EditMode(3);
            rs.Close();
            // The record's extra fields go with it.
            for (const auto& e : rec.kind->extras) WriteHistoryExtra(db, e, KeyOf(rec), "");
            continue;
        }
        // A removed record is opened with EditMode(0) and given its key columns, an existing one
        // with EditMode(1); each recorded field then gets its old value, and EditMode(2) comes
        // before the close.
        rs.EditMode(rec.removed ? 0 : 1);
        if (rec.removed)
            for (const auto& [column, value] : KeyOf(rec)) rs.SetField(column, value);
        const TableInfo& info = db.Table(rec.kind->table);
        for (const sHistoryRow* r : rec.rows) {
            if (r->field == rec.kind->keyField) continue;
            if (const sHistoryExtra* extra = HistoryExtra(*rec.kind, r->field)) {
                WriteHistoryExtra(db, *extra, KeyOf(rec), r->oldValue);
                continue;
            }
            const ColumnInfo* c = info.Find(r->field);
            // In a column that is neither text nor memo an empty old value is written as an empty
            // Variant, while text columns get the empty string; a column not in the table info
            // counts as text.
            bool number = c && c->type != jtText && c->type != jtMemo;
            rs.SetField(r->field, number && r->oldValue.empty() ? Variant() : Variant(r->oldValue));
        }
        rs.EditMode(2);
        rs.Close();
    }
    // The new change is marked as the undo of this one before the commit.
    HistoryOf(db).SetUndoOf(change);
    write.Commit();
    result.saved = true;
    result.change = change;
    return result;
}

// Built once; its order is the order of HistoryRowTexts.
const std::vector<std::string>& HistoryHeadings() {
    static const std::vector<std::string> headings{"変更", "日時", "ユーザー", "ホスト", "プログラム",
                                                   "種類", "キー", "項目",     "変更前", "変更後"};
    return headings;
}

std::vector<std::string> HistoryRowTexts(const sHistoryRow& r) {
    std::string caption = HistoryFieldCaption(r.kind, r.field);
    return {std::to_string(r.change),
            HistoryLocalTime(r.time),
            r.user,
            r.host,
            r.program,
            HistoryKindWord(r.kind),
            HistoryKeyText(r),
            caption.empty() ? r.field : caption,
            r.oldValue,
            r.newValue};
}

bool HistoryFileBytes(const std::vector<sHistoryRow>& rows, const std::string& path, std::string& bytes,
                      std::string& error) {
    const std::vector<std::string>& header = HistoryHeadings();
    if (IsXlsxPath(path)) {
        XlsxBook book;
        book.AddSheet("変更履歴");
        book.Headings(header);
        for (const auto& r : rows) {
            for (const auto& t : HistoryRowTexts(r))
                if (!book.Text(t)) {
                    error = "変更 " + std::to_string(r.change) + " の値は" + std::to_string(kXlsxMaxText) +
                            "文字を超えるため、ｾﾙに入りません。";
                    return false;
                }
            book.EndRow();
        }
        return book.Finish(bytes, error);
    }
    // CSV: the heading line, then one line per row through CsvTextLine, which stops on its first
    // error; bytes is set only when every line was written.
    CsvWriter w;
    if (!CsvTextLine(w, header, error)) return false;
    for (const auto& r : rows)
        if (!CsvTextLine(w, HistoryRowTexts(r), error)) return false;
    bytes = w.TakeBytes();
    return true;
}
