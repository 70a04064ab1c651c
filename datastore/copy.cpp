#include "datastore/copy.h"

#include <charconv>
#include <cmath>

#include "datastore/engine.h"
#include "datastore/history.h"
#include "datastore/jetsql.h"
#include "datastore/store.h"
#include "datastore/udao.h"
#include "datastore/udaoment.h"

namespace {

// Adds one value to an FNV-1a hash, tagged by its kind so that 1, 1.0, "1"
// and null differ, and whole doubles equal to an integer column's value as
// read on either engine hash alike (both engines read numbers by the
// column's type).
void Hash(std::uint64_t& h, const Variant& v) {
    std::string t;
    switch (v.GetType()) {
        case Variant::Type::Null: t = "N"; break;
        case Variant::Type::Bool:
        case Variant::Type::Int: t = "I" + std::to_string(v.AsInt()); break;
        case Variant::Type::Double: {
            char buf[64];
            auto r = std::to_chars(buf, buf + sizeof buf, v.AsDouble());
            t = "D" + std::string(buf, r.ptr);
            break;
        }
        case Variant::Type::Text: t = "T" + v.AsText(); break;
    }
    t.push_back('\x1f');
    for (unsigned char c : t) {
        h ^= c;
        h *= 1099511628211ULL;
    }
}

// The columns of a table of the layout, quoted, and its key order.
std::string Columns(const SchemaTable& t) {
    std::string cols;
    for (const auto& c : t.columns) cols += (cols.empty() ? "" : ", ") + QuoteIdent(c.name);
    return cols;
}

std::string KeyOrder(const SchemaTable& t) {
    std::string keys;
    for (const auto& c : t.columns)
        if (c.key) keys += (keys.empty() ? "" : ", ") + QuoteIdent(c.name);
    return keys;
}

std::unique_ptr<Statement> SelectAll(Database& db, const SchemaTable& t) {
    auto st = db.Prepare("SELECT " + Columns(t) + " FROM " + QuoteIdent(t.name) + " ORDER BY " + KeyOrder(t));
    st->ReadInBulk();
    return st;
}

TableCopy Sum(Database& db, const SchemaTable& t) {
    TableCopy s{t.name, 0, 14695981039346656037ULL};
    auto st = SelectAll(db, t);
    int n = st->ColumnCount();
    while (st->Step()) {
        ++s.rows;
        for (int i = 0; i < n; ++i) Hash(s.checksum, st->Column(i));
    }
    return s;
}

// The tables of the data at db: the five, and PlanState and the planning
// tables where they are.
std::vector<SchemaTable> TablesOf(Database& db) {
    std::vector<SchemaTable> tables = VelmoSchema();
    if (HasPlanStateTable(db)) tables.push_back(PlanStateTable());
    for (const auto& t : PlanningTables())
        if (HasAdditiveTable(db, t.name)) tables.push_back(t);
    return tables;
}

std::vector<TableCopy> SumAll(Database& db, const std::vector<SchemaTable>& tables) {
    std::vector<TableCopy> out;
    for (const auto& t : tables) out.push_back(Sum(db, t));
    return out;
}

}  // namespace

void CopyTableRows(Database& from, Database& to, const SchemaTable& t) {
    // Streamed from the source's read into the target's bulk insert (a COPY
    // on a server).
    std::vector<std::string> columns;
    for (const auto& c : t.columns) columns.push_back(c.name);
    auto get = SelectAll(from, t);
    int n = get->ColumnCount();
    to.InsertRows(t.name, columns, [&](std::vector<Variant>& row) {
        if (!get->Step()) return false;
        row.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) row[static_cast<size_t>(i)] = get->Column(i);
        return true;
    });
}

std::vector<TableCopy> SumDataStore(const std::string& path) {
    auto db = OpenCheckedDataFile(path, true);
    if (DataFileVersion(*db) != 2) throw EngineError("'" + db->Path() + "' は旧形式のデータファイルです。");
    return SumAll(*db, TablesOf(*db));
}

namespace {

// Whether the copy running now is recorded as a change of the target's
// history (not when it only puts a conversion's result in place).
bool& CopyRecorded() {
    static bool recorded = true;
    return recorded;
}

// Fills dst, whose tables are empty, from src inside dst's transaction and
// compares what would be committed with the source, table by table. The five
// tables, and PlanState and the planning tables the source has (a target
// without them gets them); the source's history, and the copy as one change
// of counts.
std::vector<TableCopy> FillAndCompare(Database& src, Database& dst) {
    const std::vector<SchemaTable> tables = TablesOf(src);
    std::vector<SchemaTable> targetTables = TablesOf(dst);
    if (HasHistoryTables(dst)) targetTables.insert(targetTables.end(), {HistChangeTable(), HistFieldTable()});
    for (const auto& t : targetTables) {
        auto count = dst.Prepare("SELECT count(*) FROM " + QuoteIdent(t.name));
        if (count->Step() && count->Column(0).AsInt() != 0)
            throw EngineError("コピー先 '" + dst.Path() + "' のテーブル " + t.name +
                              " にデータがあります。コピー先は新しいか空のデータにしてください。");
    }
    for (size_t i = VelmoSchema().size(); i < tables.size(); ++i) AddAdditiveTable(dst, tables[i].name);
    // One view of the source for the rows and their sums.
    ReadTransaction view(src);
    for (const auto& t : tables) CopyTableRows(src, dst, t);
    // Read back inside the transaction: what would be committed.
    std::vector<TableCopy> from = SumAll(src, tables), to = SumAll(dst, tables);
    for (size_t i = 0; i < from.size(); ++i)
        if (from[i].rows != to[i].rows || from[i].checksum != to[i].checksum)
            throw EngineError("テーブル " + from[i].table + " のコピーが一致しません。(コピー元 " +
                              std::to_string(from[i].rows) + " 行、コピー先 " + std::to_string(to[i].rows) +
                              " 行) コピー先には何も書き込んでいません。");
    // The history of the source goes along, and the copy is its next change.
    if (HasHistoryTables(src)) {
        AddHistoryTables(dst);
        CopyTableRows(src, dst, HistChangeTable());
        CopyTableRows(src, dst, HistFieldTable());
    }
    std::vector<std::pair<const char*, long long>> counts;
    for (const auto& s : from) counts.emplace_back(s.table.c_str(), s.rows);
    if (CopyRecorded()) RecordFill(dst, "コピー", counts);
    return from;
}

}  // namespace

bool CopyTargetIsBare(Database& dst) {
    if (dst.TableNames().empty()) return true;
    RequireDataLayout(dst);
    if (DataFileVersion(dst) != 2) throw EngineError("コピー先 '" + dst.Path() + "' は旧形式のデータファイルです。");
    return false;
}

std::vector<TableCopy> FillDataStore(Database& src, Database& dst, const std::function<void()>& first) {
    // The transaction holds the write lock (on a server the lock of
    // PlanState), so PlanState can be added inside it; left uncommitted (a
    // refusal, a lost connection) it is rolled back.
    WriteTransaction tx(dst, kPlanStateTable);
    if (first) first();
    auto sums = FillAndCompare(src, dst);
    tx.Commit();
    return sums;
}

std::vector<TableCopy> CopyDataStore(const std::string& source, const std::string& target, CopyTarget mode,
                                     bool recordCopy) {
    auto src = OpenCheckedDataFile(source, true);
    if (DataFileVersion(*src) != 2)
        throw EngineError("コピー元 '" + src->Path() +
                          "' は旧形式のデータファイルです。先に変換 (convert) してください。");
    if (DisplayPath(source) == DisplayPath(target))
        throw EngineError("コピー元とコピー先が同じです。(" + src->Path() + ")");
    struct Recorded {
        bool earlier = CopyRecorded();
        ~Recorded() { CopyRecorded() = earlier; }
    } restore;
    CopyRecorded() = recordCopy;
    std::vector<TableCopy> sums = DataStore::At(target)->CopyFrom(*src, mode);
    src->Close();
    return sums;
}
