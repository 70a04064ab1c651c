// The history of changes (変更履歴), kept with the data: one change per save
// (time, OS user, host, program, the server's session user) in HistChange,
// one row per changed field (kind, key, field, old value, new value) in
// HistField. Written inside the transaction of the save it describes, just
// before its commit, so a save that rolls back leaves none. Additive: new
// data files and server databases have the tables; a data store without them
// works and gets them with its first recorded change.
#pragma once
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "datastore/uvelmodb.h"

class Database;

constexpr const char* kHistChangeTable = "HistChange";
constexpr const char* kHistFieldTable = "HistField";
const SchemaTable& HistChangeTable();
const SchemaTable& HistFieldTable();
// True when the database has both history tables.
bool HasHistoryTables(Database& db);
// Adds the history tables (and their indexes) when missing, inside the
// caller's write transaction.
void AddHistoryTables(Database& db);
// The indexes of HistField by item code, made when the tables are there.
void CreateHistoryIndexes(Database& db);
// The rows of a record whose key changed (clsHistoryRecorder::Renamed): the
// key field's row with both values. HistFieldNew indexes them by new value.
constexpr const char* kHistRenameRows = "FIELD = 'CD2' AND OLDVAL <> '' AND NEWVAL <> ''";

// The program and command recorded with this process's changes
// ("Velmo 品目", "velmo-cli import"). A scope sets it for the writes made
// inside it and puts the earlier one back at its end.
class HistoryProgram {
public:
    explicit HistoryProgram(std::string program);
    ~HistoryProgram();
    HistoryProgram(const HistoryProgram&) = delete;
    HistoryProgram& operator=(const HistoryProgram&) = delete;
    static const std::string& Current();

private:
    std::string earlier_;
};

// The kinds of record a change row is about, as stored in HistField.KIND.
namespace hist {
constexpr const char* kItem = "item";
constexpr const char* kPartner = "partner";
constexpr const char* kLine = "line";
constexpr const char* kPlan = "plan";
constexpr const char* kStock = "stock";
// The options of the data (DataOption): key the option's name.
constexpr const char* kOption = "option";
}  // namespace hist

// What a kind of record is in the data: its table, its key columns and the
// columns whose changes are recorded. Null for an unknown kind.
// A field of a kind kept in an additive table of its own, by the same key
// columns (an item's lead time in ItemLead, a line's yield in LineYield): a
// record without a row there reads the default. Recorded under the kind as
// one more field.
struct sHistoryExtra {
    const char* table;
    const char* field;
    const char* fallback;  // the value of a record without a row
};

struct sHistoryKind {
    const char* kind;
    const char* table;
    std::vector<const char*> keys;    // in the order of CODE1, CODE2
    std::vector<const char*> fields;  // recorded columns, in the layout's order
    // The key column whose row marks an added record (old value empty) or a
    // removed one (new value empty).
    const char* keyField;
    std::vector<sHistoryExtra> extras = {};
};
const sHistoryKind* HistoryKind(const std::string& kind);
const std::vector<sHistoryKind>& HistoryKinds();
// The extra field of a kind by name; null when the field is one of the
// kind's own table.
const sHistoryExtra* HistoryExtra(const sHistoryKind& kind, const std::string& field);
// An extra field of one record, as stored now (its fallback without a row)
// and written (the row removed for the fallback), inside the caller's
// write for the latter. keys: the kind's key columns and values.
std::string ReadHistoryExtra(Database& db, const sHistoryExtra& extra,
                             const std::vector<std::pair<std::string, std::string>>& keys);
void WriteHistoryExtra(Database& db, const sHistoryExtra& extra,
                       const std::vector<std::pair<std::string, std::string>>& keys, const std::string& value);

// One change as it is recorded. `undoOf` is the change it undoes (0: none).
class clsHistoryRecorder {
public:
    explicit clsHistoryRecorder(Database& db) : db_(db) {}
    // Reads the records of `kind` whose columns have the given values (key
    // columns of the kind; none for the whole table) as they are now. At
    // Write they are read again by the same condition, and every field that
    // differs is recorded: an added record with empty old values, a removed
    // one with empty new values. The first reading of a record counts.
    void Watch(const std::string& kind, const std::vector<std::pair<std::string, std::string>>& where);
    // A row that stands for regenerated or copied data (an explosion, a
    // first fill): field "*", the text as its new value.
    void Summary(const std::string& kind, const std::string& code1, const std::string& code2, const std::string& text);
    // A record of `kind` whose key changes from `from` to `to` (the key
    // columns' values; only the kind's keyField may differ), both keys
    // watched: when the record at `from` is gone and one at `to` has come,
    // the change is recorded as one row of the keyField under the old key
    // (old value the old code, new value the new one), and a row under the
    // old key for every other field that differs between the two, instead
    // of a removed and an added record.
    void Renamed(const std::string& kind, const std::vector<std::string>& from, const std::vector<std::string>& to);
    void SetUndoOf(long long change) { undoOf_ = change; }
    // Inside the transaction, before its commit: writes the change and its
    // rows; nothing when nothing changed. Returns the change's number (0 for
    // none). Runs once.
    long long Write();

private:
    struct sWatch {
        std::string kind;
        std::vector<std::pair<std::string, std::string>> where;
    };
    // A record as read: its folded key, by which records are found and
    // ordered, and one buffer holding the texts of its key columns and then
    // its fields as stored (type and bytes: a value is formatted as text only
    // where the two readings of a record differ).
    struct sRow {
        std::string fold;
        std::string packed;
        uint32_t fieldsAt = 0;
    };
    using Rows = std::vector<sRow>;  // by folded key
    void Read(const sWatch& w, Rows& into, bool keepFirst);

    Database& db_;
    std::vector<sWatch> watches_;
    std::map<std::string, Rows> before_;  // by kind
    struct sField {
        std::string kind, code1, code2, field, oldValue, newValue;
    };
    std::vector<sField> summaries_;
    std::map<std::string, std::map<std::string, std::string>> renames_;  // by kind: folded old key -> new key
    long long undoOf_ = 0;
    bool written_ = false;
};

// The kind of record of a table of the layout ("" for none).
const char* HistoryKindOfTable(const std::string& table);
// Inside a write that fills a store from empty (an import, a copy, a
// conversion): one change with a row per table filled, "<what> N件"
// (tables of no rows left out).
void RecordFill(Database& db, const std::string& what, const std::vector<std::pair<const char*, long long>>& counts);

// The recorder of the write open on db (its outermost WriteTransaction),
// written just before that write commits, after the write's own actions.
// Raises when no WriteTransaction is open.
clsHistoryRecorder& HistoryOf(Database& db);

// The OS user, the host and the time (UTC, "YYYY-MM-DD HH:MM:SS") a change
// made now is recorded with.
std::string HistoryUserName();
std::string HistoryHostName();
std::string HistoryUtcNow();
