/*
 * Runs one SELECT at a time and lets the caller walk, read and change its rows. Reading starts
 * lazily, stepping the statement row by row. Moving back, to the first or last row, or writing
 * switches to a copy of the rows in rows_, numbered from base_; position_ counts rows in both
 * modes. When the query reads one plain table, the engine's row identity is selected as an extra
 * column so that Update and Delete can address the row read. AddNew and Edit collect assignments
 * in changes_, and Update writes them in one statement.
 */
#include "datastore/udaors.h"

#include <cctype>
#include <cmath>
#include <cstdio>

#include "common/ucommon.h"
#include "datastore/jetsql.h"
#include "datastore/notify.h"

namespace {

std::string Upper(const std::string& s) {
    std::string u = s;
    for (auto& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return u;
}

// Alias of the added row-identity column; a result column with this name is left out of field
// lookup.
const char* kRowid = "__velmo_rowid__";

// The table of "SELECT <columns> FROM <table> [WHERE ...] [ORDER BY ...]"
// when the result rows are rows of that one table; "" for joins, groups,
// DISTINCT and computed columns.
std::string SingleTable(const std::string& sql) {
    // The scan runs on an upper-cased copy, but the name is cut from the original at the same
    // offsets, keeping its case: "select CD from MasItem where KBN=1" gives "MasItem".
    std::string u = Upper(sql);
    size_t i = u.find_first_not_of(" \t\r\n");
    if (i == std::string::npos || u.compare(i, 6, "SELECT") != 0) return "";
    size_t from = u.find(" FROM ", i);
    if (from == std::string::npos) return "";
    std::string cols = u.substr(i + 6, from - i - 6);
    // Any parenthesis in the column list, as in COUNT(*), means computed columns.
    if (cols.find('(') != std::string::npos || cols.find("DISTINCT") != std::string::npos) return "";
    size_t t = u.find_first_not_of(" \t\r\n", from + 6);
    if (t == std::string::npos) return "";
    size_t e = t;
    while (e < u.size() && (std::isalnum(static_cast<unsigned char>(u[e])) || u[e] == '_')) ++e;
    if (e == t) return "";
    std::string rest = u.substr(e);
    size_t r = rest.find_first_not_of(" \t\r\n;");
    if (r != std::string::npos) {
        // After the name only WHERE, ORDER or the end may follow, so a comma (a second table) or
        // an alias also gives "".
        if (rest.compare(r, 5, "WHERE") != 0 && rest.compare(r, 5, "ORDER") != 0) return "";
    }
    // Searched over the whole rest of the text, so JOIN or GROUP anywhere after the name rules the
    // table out.
    if (rest.find(" JOIN ") != std::string::npos || rest.find(" GROUP ") != std::string::npos) return "";
    return sql.substr(t, e - t);
}

[[noreturn]] void NoCurrent() { throw EngineError("カレント レコードがありません。"); }

}  // namespace

clsDaoRs::clsDaoRs(DatabaseHandle database) : database_(std::move(database)) {}

clsDaoRs::~clsDaoRs() = default;

int clsDaoRs::OpenRecordset(const std::string& sql, int maxRecords) {
    if (isOpen_ == 1) {
        NotifyInfo("Closeを行ってから、OpenRecordsetを行ってください。");
        return 1;
    }
    if (!database_ || !database_->IsOpen()) throw EngineError("データファイルが開かれていません。");
    std::string table = SingleTable(sql);
    std::string run = sql;
    if (!table.empty()) {
        size_t sel = Upper(sql).find("SELECT");
        // The identity goes right after SELECT: "SELECT CD FROM MasItem" runs as "SELECT <identity
        // column> AS __velmo_rowid__, CD FROM MasItem", so the caller's columns follow it.
        run =
            sql.substr(0, sel + 6) + " " + database_->RowIdColumn(table) + " AS " + kRowid + "," + sql.substr(sel + 6);
    }
    stmt_ = database_->PrepareJet(run);
    sql_ = sql;
    table_ = table;
    maxRecords_ = maxRecords;
    names_.clear();
    types_.clear();
    index_.clear();
    rowidCol_ = -1;
    int n = stmt_->ColumnCount();
    for (int c = 0; c < n; ++c) {
        std::string name = stmt_->ColumnName(c);
        names_.push_back(name);
        int type = stmt_->ColumnTypeCode(c);
        // Counter columns read as long integers from here on.
        types_.push_back(type == jtCounter ? jtLong : type);
        // The identity column gets no name entry, so GetField cannot reach it.
        if (!table.empty() && name == kRowid) {
            rowidCol_ = c;
            continue;
        }
        index_.emplace(Upper(name), c);  // the first column of a name wins
    }
    buffered_ = false;
    rows_.clear();
    base_ = 0;
    position_ = 0;
    fetched_ = 0;
    pending_ = Pending::None;
    changes_.clear();
    isOpen_ = 1;
    // Steps once so that IsEOF answers at once for an empty result; position_ 0 is then the first
    // row.
    Fetch();
    return 0;
}

void clsDaoRs::Fetch() {
    // The limit counts rows stepped: with maxRecords 2 the read ends after the second row, and a
    // buffered copy also holds at most two.
    if (maxRecords_ > 0 && fetched_ >= maxRecords_) {
        eof_ = true;
        return;
    }
    eof_ = !stmt_->Step();
    if (!eof_) ++fetched_;
}

int clsDaoRs::Close() {
    if (isOpen_ != 1) return 0;
    stmt_.reset();
    rows_.clear();
    pending_ = Pending::None;
    changes_.clear();
    isOpen_ = 0;
    return 0;
}

bool clsDaoRs::IsEOF() {
    if (isOpen_ != 1) throw EngineError("レコードセットが開かれていません。");
    // With base_ 0 and three buffered rows, EOF is reached at position_ 3.
    if (buffered_) return position_ - base_ >= static_cast<long long>(rows_.size());
    return eof_;
}

bool clsDaoRs::Current() const {
    if (buffered_) {
        long long k = position_ - base_;
        // A row removed by Delete stays in rows_ marked deleted, so it is not current but keeps
        // the numbering of later rows.
        return k >= 0 && k < static_cast<long long>(rows_.size()) && !rows_[k].deleted;
    }
    return !eof_;
}

clsDaoRs::Row clsDaoRs::ReadRow() const {
    Row r;
    int n = static_cast<int>(names_.size());
    r.values.reserve(n);
    for (int c = 0; c < n; ++c) r.values.push_back(stmt_->Column(c));
    // The identity is also kept in values at its own column; rowid holds it for writing.
    if (rowidCol_ >= 0) r.rowid = stmt_->Column(rowidCol_);
    return r;
}

void clsDaoRs::Buffer(bool fromStart) {
    // Already buffered: nothing is done unless rows before base_ are wanted and were never read.
    if (buffered_ && (!fromStart || base_ == 0)) return;
    std::vector<Row> rows;
    // Without a restart the copy begins with the row the statement is on; after two MoveNext calls
    // base_ is 2 and rows_[0] is that row.
    long long base = position_;
    if (fromStart && (buffered_ || position_ > 0)) {
        // Earlier rows are no longer at hand: run the statement again.
        stmt_->Reset();
        std::string table = table_;
        stmt_.reset();
        std::string run = sql_;
        if (!table.empty()) {
            size_t sel = Upper(sql_).find("SELECT");
            run = sql_.substr(0, sel + 6) + " " + database_->RowIdColumn(table) + " AS " + kRowid + "," +
                  sql_.substr(sel + 6);
        }
        stmt_ = database_->PrepareJet(run);
        fetched_ = 0;
        Fetch();
        // Rows now count from 0; position_ keeps its number, so the same row number stays current.
        base = 0;
    } else if (buffered_) {
        return;
    }
    while (!eof_) {
        rows.push_back(ReadRow());
        Fetch();
    }
    stmt_->Reset();
    rows_ = std::move(rows);
    base_ = base;
    buffered_ = true;
}

int clsDaoRs::MoveRecord(int op) {
    if (isOpen_ != 1) throw EngineError("レコードセットが開かれていません。");
    switch (op) {
        case 0:
            // In lazy mode MoveNext steps the statement; in buffered mode only the number moves.
            if (IsEOF()) NoCurrent();
            ++position_;
            if (!buffered_) Fetch();
            break;
        case 1:
            Buffer(true);
            // From row 0 there is no previous row: it fails with no current record, and position_
            // stays 0.
            if (position_ <= 0) NoCurrent();
            --position_;
            break;
        case 2:
            Buffer(true);
            position_ = 0;
            break;
        case 3:
            Buffer(true);
            // On an empty result position_ stays 0, where IsEOF is true.
            position_ = rows_.empty() ? 0 : static_cast<long long>(rows_.size()) - 1;
            break;
        default: break;
    }
    // Any move drops an unfinished AddNew or Edit with its assigned values.
    pending_ = Pending::None;
    changes_.clear();
    return 0;
}

int clsDaoRs::ColumnIndex(const std::string& name) const {
    auto it = index_.find(Upper(name));
    if (it != index_.end()) return it->second;
    // "table.column" names the column of that table in a join.
    size_t dot = name.rfind('.');
    if (dot != std::string::npos) {
        // Only the part after the last dot is looked up, so "t.CD" finds the first CD column
        // whichever table it came from.
        it = index_.find(Upper(name.substr(dot + 1)));
        if (it != index_.end()) return it->second;
    }
    return -1;
}

Variant clsDaoRs::NullFor(int col) const {
    int t = types_[col];
    // Types are grouped by code; a type in none of the groups keeps the null.
    if (t == jtBoolean) return Variant(false);
    if ((t >= 2 && t <= 8) || t == 15 || t == 16 || (t >= 19 && t <= 23)) return Variant(0);
    if (t == jtText || t == jtMemo || t == 18) return Variant(std::string());
    return Variant();
}

Variant clsDaoRs::ReadValue(int col) const {
    // Buffered mode reads rows_ at position_ minus base_; lazy mode reads the statement's current
    // row.
    Variant v = buffered_ ? rows_[position_ - base_].values[col] : stmt_->Column(col);
    if (v.IsNull()) return NullFor(col);
    switch (types_[col]) {
        case jtDouble:
        // Dates come back as numbers, like doubles.
        case jtDate: return Variant(v.AsDouble());
        case jtShort:
        case jtLong:
            if (v.GetType() == Variant::Type::Int) return v;
            return v;
        case jtBoolean: return Variant(v.AsInt() != 0);
        case jtText:
        // Text columns always give text, even where the engine stored a number.
        case jtMemo: return v.GetType() == Variant::Type::Text ? v : Variant(v.AsText());
        default: return v;
    }
}

void clsDaoRs::GetField(const std::string& name, Variant& value) {
    if (isOpen_ != 1) throw EngineError("レコードセットが開かれていません。");
    int c = ColumnIndex(name);
    if (c < 0) throw EngineError("項目 '" + name + "' はこのコレクションにありません。");
    // During AddNew there is no row yet: a field not yet assigned reads as its type's null value
    // instead of failing.
    if (pending_ == Pending::Add) {
        // The new row reads what has been assigned so far.
        for (auto it = changes_.rbegin(); it != changes_.rend(); ++it)
            if (Upper(it->first) == Upper(names_[c])) {
                // Matched ignoring case, since SetField stores the table's spelling of the name;
                // an assigned null reads as the type's null value.
                value = it->second.IsNull() ? NullFor(c) : it->second;
                return;
            }
        value = NullFor(c);
        return;
    }
    if (!Current()) NoCurrent();
    // During Edit an assigned value overrides the stored one; other fields fall through to the row
    // as read.
    if (pending_ == Pending::Edit) {
        for (auto it = changes_.rbegin(); it != changes_.rend(); ++it)
            if (Upper(it->first) == Upper(names_[c])) {
                value = it->second.IsNull() ? NullFor(c) : it->second;
                return;
            }
    }
    value = ReadValue(c);
}

Variant clsDaoRs::Field(const std::string& name) {
    Variant v;
    GetField(name, v);
    return v;
}

void clsDaoRs::RequireUpdatable() const {
    if (isOpen_ != 1) throw EngineError("レコードセットが開かれていません。");
    // Updatable only when SingleTable found one table and the identity came back as a column.
    if (table_.empty() || rowidCol_ < 0) throw EngineError("このレコードセットは更新できません。");
}

Variant clsDaoRs::Coerce(const ColumnInfo& c, const Variant& v) const {
    if (v.IsNull()) return v;
    // Declared as returning Variant so that "return fail();" compiles, though it always throws.
    auto fail = [&]() -> Variant {
        throw EngineError("テーブル " + table_ + " の列 " + c.name + ": '" + v.AsText() +
                          "' はこの列の型に変換できません。");
    };
    switch (c.type) {
        case jtShort:
        case jtLong:
        case jtCounter: {
            if (v.GetType() == Variant::Type::Int) return v;
            if (v.GetType() == Variant::Type::Bool) return Variant(v.AsInt());
            double d;
            if (v.GetType() == Variant::Type::Double)
                d = v.AsDouble();
            else {
                auto p = ParseFloat(v.AsText());
                if (!p) return fail();
                d = *p;
            }
            // Numbers above 1e15 in size, or not finite, are refused; others round in the current
            // rounding mode, so "2.5" gives 2 under the default round-half-to-even.
            if (!std::isfinite(d) || std::fabs(d) > 1e15) return fail();
            return Variant(static_cast<long long>(std::nearbyint(d)));
        }
        case jtDouble:
        case jtDate: {
            if (v.GetType() == Variant::Type::Double || v.GetType() == Variant::Type::Int ||
                v.GetType() == Variant::Type::Bool)
                return Variant(v.AsDouble());
            auto p = ParseFloat(v.AsText());
            if (!p) return fail();
            return Variant(*p);
        }
        case jtBoolean: {
            if (v.GetType() == Variant::Type::Text) {
                std::string u = Upper(Trim(v.AsText()));
                // Written as -1 for true and 0 for false; "TRUE" and "FALSE" match after trimming,
                // ignoring case, and other text must be a number, so " 2 " gives -1.
                if (u == "TRUE") return Variant(-1);
                if (u == "FALSE") return Variant(0);
                auto p = ParseFloat(u);
                if (!p) return fail();
                return Variant(*p != 0 ? -1 : 0);
            }
            return Variant(v.AsDouble() != 0 ? -1 : 0);
        }
        default: return Variant(v.AsText());
    }
}

void clsDaoRs::SetField(const std::string& name, const Variant& value) {
    if (isOpen_ != 1) throw EngineError("レコードセットが開かれていません。");
    if (pending_ == Pending::None)
        throw EngineError("AddNew または Edit を行わずに項目 '" + name + "' に値を設定しようとしました。");
    // Checked against the table's definition, not the result columns, so a column not selected can
    // still be set.
    const ColumnInfo* c = database_->Table(table_).Find(name);
    if (!c) throw EngineError("項目 '" + name + "' はテーブル " + table_ + " にありません。");
    Variant v = Coerce(*c, value);
    // Assigning a column again replaces the earlier value and keeps its first place in the
    // statement.
    for (auto& ch : changes_)
        if (Upper(ch.first) == Upper(c->name)) {
            ch.second = v;
            return;
        }
    changes_.emplace_back(c->name, v);
}

std::string clsDaoRs::ChangedByOthers(const Row& row) {
    std::string keys;
    for (const auto& c : database_->Table(table_).columns) {
        if (!c.key) continue;
        int col = ColumnIndex(c.name);
        // A key column missing from the result is shown as "?".
        keys += (keys.empty() ? "" : ", ") + c.name + "=" + (col >= 0 ? row.values[col].AsText() : std::string("?"));
    }
    return "テーブル " + table_ + " の行 (" + keys +
           ") は、読み込んだ後で他のユーザーが変更または削除したため、保存できません。読み込み直してください。";
}

std::string RowStampOf(const std::vector<Variant>& values) {
    // FNV-1a over each value's kind and text.
    unsigned long long h = 14695981039346656037ULL;
    for (const Variant& v : values) {
        // A kind letter starts each value and a 0x1F byte ends it, so "AB","C" and "A","BC" hash
        // differently.
        std::string t = (v.IsNull() ? "N" : v.GetType() == Variant::Type::Text ? "T" : "V") + v.AsText() + '\x1f';
        for (unsigned char ch : t) {
            h ^= ch;
            h *= 1099511628211ULL;
        }
    }
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", h);
    return buf;
}

std::string clsDaoRs::RowStamp() {
    if (isOpen_ != 1) throw EngineError("レコードセットが開かれていません。");
    if (!Current()) NoCurrent();
    std::vector<Variant> values;
    // The identity column is skipped, so the stamp depends only on the columns the query asked
    // for.
    for (int c = 0; c < static_cast<int>(names_.size()); ++c)
        if (c != rowidCol_) values.push_back(ReadValue(c));
    return RowStampOf(values);
}

int clsDaoRs::EditMode(int op) {
    switch (op) {
        case 0:
            RequireUpdatable();
            pending_ = Pending::Add;
            changes_.clear();
            return 0;
        case 1:
            RequireUpdatable();
            if (!Current()) NoCurrent();
            pending_ = Pending::Edit;
            changes_.clear();
            return 0;
        case 2: {
            RequireUpdatable();
            if (pending_ == Pending::None) throw EngineError("AddNew または Edit を行わずに Update が呼ばれました。");
            // Writes work on the buffered copy, starting at the current row if still lazy, so the
            // row's identity and values can be updated afterwards.
            Buffer(false);
            std::string sql;
            if (pending_ == Pending::Add) {
                std::string cols, vals;
                for (const auto& ch : changes_) {
                    if (!cols.empty()) cols += ",", vals += ",";
                    cols += QuoteIdent(ch.first);
                    vals += "?";
                }
                // With nothing assigned, the row is inserted with every column's default.
                sql = cols.empty() ? "INSERT INTO " + QuoteIdent(table_) + " DEFAULT VALUES"
                                   : "INSERT INTO " + QuoteIdent(table_) + " (" + cols + ") VALUES (" + vals + ")";
            } else {
                if (!Current()) NoCurrent();
                // An Edit with no assignments writes nothing and just ends.
                if (changes_.empty()) {
                    pending_ = Pending::None;
                    return 0;
                }
                std::string sets;
                for (const auto& ch : changes_) {
                    if (!sets.empty()) sets += ",";
                    sets += QuoteIdent(ch.first) + "=?";
                }
                sql = "UPDATE " + QuoteIdent(table_) + " SET " + sets + " WHERE " + database_->RowIdMatch() +
                      database_->RowIdReturning();
            }
            auto st = database_->Prepare(sql, true);
            int k = 1;
            for (const auto& ch : changes_) st->Bind(k++, ch.second);
            Row* row = nullptr;
            if (pending_ == Pending::Edit) {
                row = &rows_[position_ - base_];
                // The identity binds after the changed values: with two assignments they take
                // parameters 1 and 2, and the identity takes 3.
                st->Bind(k, row->rowid);
                st->ExpectChanges(1);
            }
            bool returned = false;
            try {
                returned = st->Step();
            } catch (const StaleRowError&) {
                // The row was deleted (or, on a server, changed) in between by
                // another user: nothing is written over their change.
                throw EngineError(ChangedByOthers(*row));
            }
            if (row && !database_->RowIdReturning().empty()) {
                // The row was deleted or changed in between by another user:
                // nothing is written over their change.
                if (!returned) throw EngineError(ChangedByOthers(*row));
                // The returned identity replaces the kept one, so a later Edit of this row
                // addresses it.
                row->rowid = st->Column(0);
            }
            // Only an Edit updates the copy; an added row is not put into rows_.
            if (row) {
                for (const auto& ch : changes_) {
                    int c = ColumnIndex(ch.first);
                    if (c >= 0) row->values[c] = ch.second;
                }
            }
            pending_ = Pending::None;
            changes_.clear();
            return 0;
        }
        case 3: {
            RequireUpdatable();
            if (!Current()) NoCurrent();
            Buffer(false);
            Row& row = rows_[position_ - base_];
            auto st =
                database_->Prepare("DELETE FROM " + QuoteIdent(table_) + " WHERE " + database_->RowIdMatch(), true);
            st->Bind(1, row.rowid);
            st->ExpectChanges(1);
            try {
                st->Step();
            } catch (const StaleRowError&) {
                throw EngineError(ChangedByOthers(row));
            }
            // Marked instead of erased, so position_ and the numbers of later rows stay valid.
            row.deleted = true;
            pending_ = Pending::None;
            changes_.clear();
            return 0;
        }
        // Unknown codes return 0 and leave a pending AddNew or Edit as it was.
        default: return 0;
    }
}
