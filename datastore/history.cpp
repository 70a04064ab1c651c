#include "datastore/history.h"

#include <pwd.h>
#include <strings.h>
#include <unistd.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <set>
#include <string_view>
#include <unordered_map>

#include "datastore/engine.h"
#include "datastore/historyoff.h"
#include "datastore/jetsql.h"

const SchemaTable& HistChangeTable() {
    static const SchemaTable table = {kHistChangeTable,
                                      {{"CHGNO", jtLong, 0, true},
                                       {"CHGTIME", jtText, 19, false},
                                       {"OSUSER", jtText, 64, false},
                                       {"HOST", jtText, 64, false},
                                       {"PROGRAM", jtText, 64, false},
                                       {"DBUSER", jtText, 64, false},
                                       {"UNDOOF", jtLong, 0, false}}};
    return table;
}

const SchemaTable& HistFieldTable() {
    static const SchemaTable table = {kHistFieldTable,
                                      {{"CHGNO", jtLong, 0, true},
                                       {"SEQ", jtLong, 0, true},
                                       {"KIND", jtText, 8, false},
                                       {"CODE1", jtText, 18, false},
                                       {"CODE2", jtText, 18, false},
                                       {"FIELD", jtText, 16, false},
                                       {"OLDVAL", jtMemo, 0, false},
                                       {"NEWVAL", jtMemo, 0, false}}};
    return table;
}

bool HasHistoryTables(Database& db) {
    return HasOptionalTable(db, kHistChangeTable) && HasOptionalTable(db, kHistFieldTable);
}

void AddHistoryTables(Database& db) {
    bool made = AddOptionalTable(db, HistChangeTable());
    made = AddOptionalTable(db, HistFieldTable()) || made;
    if (made) CreateHistoryIndexes(db);
}

void CreateHistoryIndexes(Database& db) {
    if (!db.HasTable(kHistFieldTable)) return;
    // history --code reads the rows of one item by code: its own fields and
    // plan rows (CODE1), the lines where it is the parent (CODE1) or the
    // child (CODE2).
    db.Prepare("CREATE INDEX IF NOT EXISTS \"HistFieldCD1\" ON HistField (CODE1)")->Step();
    db.Prepare("CREATE INDEX IF NOT EXISTS \"HistFieldCD2\" ON HistField (CODE2)")->Step();
    // A line whose child was replaced is one row under its old key, the new
    // child its new value: those rows alone by their new value.
    db.Prepare(std::string("CREATE INDEX IF NOT EXISTS \"HistFieldNew\" ON HistField (NEWVAL) WHERE ") +
               kHistRenameRows)
        ->Step();
}

namespace {

std::string& ProgramName() {
    static std::string name = "Velmo";
    return name;
}

// Key values compared as the key columns compare them: ASCII letters
// without regard to case.
std::string FoldKey(const std::vector<std::string>& keys) {
    std::string out;
    for (const auto& k : keys) {
        for (char c : k) out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
        out += '\x1f';
    }
    return out;
}

}  // namespace

HistoryProgram::HistoryProgram(std::string program) : earlier_(ProgramName()) { ProgramName() = std::move(program); }

HistoryProgram::~HistoryProgram() { ProgramName() = earlier_; }

const std::string& HistoryProgram::Current() { return ProgramName(); }

const std::vector<sHistoryKind>& HistoryKinds() {
    static const std::vector<sHistoryKind> kinds = [] {
        std::vector<sHistoryKind> k;
        auto columns = [](const char* table) {
            std::vector<const char*> out;
            for (const auto& t : VelmoSchema())
                if (std::string(t.name) == table)
                    for (const auto& c : t.columns)
                        if (!c.key) out.push_back(c.name);
            return out;
        };
        // An item's lead time and a line's yield are recorded as fields of
        // the item and the line, though kept in tables of their own.
        k.push_back({hist::kItem, "MasItem", {"CD"}, columns("MasItem"), "CD", {{kItemLeadTable, "LEADDAYS", "0"}}});
        k.push_back({hist::kPartner, "MasTori", {"CD", "KBN"}, columns("MasTori"), "CD"});
        k.push_back(
            {hist::kLine, "iStruct", {"CD1", "CD2"}, columns("iStruct"), "CD2", {{kLineYieldTable, "YIELD", "100"}}});
        k.push_back({hist::kPlan, "OrderPlan", {"CD", "OYM"}, columns("OrderPlan"), "CD"});
        // The stock save writes the stock of a month; the rest of Supply is
        // what the explosion regenerates.
        k.push_back({hist::kStock, "Supply", {"CD", "OYM"}, {"ZAIKO"}, "CD"});
        // The options of the data (the start day of production): a row only
        // for a value other than the default.
        k.push_back({hist::kOption, kDataOptionTable, {"NAME"}, {"VAL"}, "NAME"});
        return k;
    }();
    return kinds;
}

const sHistoryKind* HistoryKind(const std::string& kind) {
    for (const auto& k : HistoryKinds())
        if (kind == k.kind) return &k;
    return nullptr;
}

const sHistoryExtra* HistoryExtra(const sHistoryKind& kind, const std::string& field) {
    for (const auto& e : kind.extras)
        if (field == e.field) return &e;
    return nullptr;
}

namespace {

// The additive tables (the options, the extra fields) may be missing; the
// five tables of the layout are always there.
bool KindTablePresent(Database& db, const char* table) {
    return std::string(table) != kDataOptionTable || HasAdditiveTable(db, table);
}

std::string WhereOf(const std::vector<std::pair<std::string, std::string>>& keys) {
    std::string sql;
    for (size_t i = 0; i < keys.size(); ++i) sql += (i == 0 ? " WHERE " : " AND ") + QuoteIdent(keys[i].first) + " = ?";
    return sql;
}

}  // namespace

std::string ReadHistoryExtra(Database& db, const sHistoryExtra& extra,
                             const std::vector<std::pair<std::string, std::string>>& keys) {
    if (!HasAdditiveTable(db, extra.table)) return extra.fallback;
    auto st = db.Prepare("SELECT " + QuoteIdent(extra.field) + " FROM " + QuoteIdent(extra.table) + WhereOf(keys));
    for (size_t i = 0; i < keys.size(); ++i) st->BindText(static_cast<int>(i) + 1, keys[i].second);
    if (!st->Step() || st->ColumnIsNull(0)) return extra.fallback;
    return st->Column(0).AsText();
}

void WriteHistoryExtra(Database& db, const sHistoryExtra& extra,
                       const std::vector<std::pair<std::string, std::string>>& keys, const std::string& value) {
    const bool fallback = value.empty() || value == extra.fallback;
    if (fallback && !HasAdditiveTable(db, extra.table)) return;
    AddAdditiveTable(db, extra.table);
    auto del = db.Prepare("DELETE FROM " + QuoteIdent(extra.table) + WhereOf(keys));
    for (size_t i = 0; i < keys.size(); ++i) del->BindText(static_cast<int>(i) + 1, keys[i].second);
    del->Step();
    if (fallback) return;
    std::string columns, marks;
    for (const auto& k : keys) columns += QuoteIdent(k.first) + ", ", marks += "?, ";
    auto ins = db.Prepare("INSERT INTO " + QuoteIdent(extra.table) + " (" + columns + QuoteIdent(extra.field) +
                          ") VALUES (" + marks + "?)");
    int at = 1;
    for (const auto& k : keys) ins->BindText(at++, k.second);
    ins->Bind(at, Variant(Variant(value).AsInt()));
    ins->Step();
}

const char* HistoryKindOfTable(const std::string& table) {
    for (const auto& k : HistoryKinds())
        if (strcasecmp(table.c_str(), k.table) == 0) return k.kind;
    return "";
}

void RecordFill(Database& db, const std::string& what, const std::vector<std::pair<const char*, long long>>& counts) {
    for (const auto& [table, rows] : counts) {
        const char* kind = HistoryKindOfTable(table);
        if (*kind && rows > 0) HistoryOf(db).Summary(kind, "", "", what + " " + std::to_string(rows) + "件");
    }
}

std::string HistoryUserName() {
    for (const char* v : {"USER", "LOGNAME"})
        if (const char* s = std::getenv(v); s && *s) return s;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_name) return pw->pw_name;
    return std::to_string(getuid());
}

std::string HistoryHostName() {
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0) return "";
    return host;
}

std::string HistoryUtcNow() {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&t, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &tm);
    return buf;
}

namespace {

// A value packed into a record's buffer: a tag, then 8 bytes of a number, 1
// of a boolean, or a text's length (4 bytes) and bytes. Two values are the
// same stored value when their packed bytes are.
enum : char { kPackNull = 'n', kPackBool = 'b', kPackInt = 'i', kPackDouble = 'd', kPackText = 't' };

void PackText(std::string& out, std::string_view text) {
    const auto n = static_cast<uint32_t>(text.size());
    out += kPackText;
    out.append(reinterpret_cast<const char*>(&n), sizeof n);
    out.append(text);
}

void PackValue(std::string& out, const Variant& v) {
    switch (v.GetType()) {
        case Variant::Type::Null: out += kPackNull; return;
        case Variant::Type::Bool: out += kPackBool, out += v.AsInt() != 0 ? '1' : '0'; return;
        case Variant::Type::Int: {
            const long long i = v.AsInt();
            out += kPackInt;
            out.append(reinterpret_cast<const char*>(&i), sizeof i);
            return;
        }
        case Variant::Type::Double: {
            const double d = v.AsDouble();
            out += kPackDouble;
            out.append(reinterpret_cast<const char*>(&d), sizeof d);
            return;
        }
        case Variant::Type::Text: PackText(out, *v.TextIf()); return;
    }
}

// The packed value that starts at `at`, whole (tag and bytes).
std::string_view PackedAt(const std::string& packed, size_t at) {
    size_t size = 1;
    switch (packed[at]) {
        case kPackBool: size += 1; break;
        case kPackInt:
        case kPackDouble: size += 8; break;
        case kPackText: {
            uint32_t n = 0;
            std::memcpy(&n, packed.data() + at + 1, sizeof n);
            size += sizeof n + n;
            break;
        }
        default: break;
    }
    return std::string_view(packed).substr(at, size);
}

// The text form of a packed value, as Variant::AsText gives it.
std::string PackedText(std::string_view v) {
    switch (v[0]) {
        case kPackBool: return Variant(v[1] == '1').AsText();
        case kPackInt: {
            long long i = 0;
            std::memcpy(&i, v.data() + 1, sizeof i);
            return Variant(i).AsText();
        }
        case kPackDouble: {
            double d = 0;
            std::memcpy(&d, v.data() + 1, sizeof d);
            return Variant(d).AsText();
        }
        case kPackText: return std::string(v.substr(1 + sizeof(uint32_t)));
        default: return "";
    }
}

// The values of a record one after another, from its first key.
class PackedReader {
public:
    explicit PackedReader(const std::string& packed, size_t at = 0) : packed_(packed), at_(at) {}
    std::string_view Next() {
        std::string_view v = PackedAt(packed_, at_);
        at_ += v.size();
        return v;
    }

private:
    const std::string& packed_;
    size_t at_;
};

bool FoldLess(const std::string& a, const std::string& b) { return a < b; }

}  // namespace

void clsHistoryRecorder::Read(const sWatch& w, Rows& into, bool keepFirst) {
    const sHistoryKind* k = HistoryKind(w.kind);
    if (!k) throw EngineError("変更履歴の種類 '" + w.kind + "' はありません。");
    if (!KindTablePresent(db_, k->table)) return;
    std::string sql = "SELECT ";
    bool first = true;
    for (const char* c : k->keys) sql += (first ? "" : ", ") + QuoteIdent(c), first = false;
    for (const char* c : k->fields) sql += ", " + QuoteIdent(c);
    sql += " FROM " + QuoteIdent(k->table);
    for (size_t i = 0; i < w.where.size(); ++i)
        sql += (i == 0 ? " WHERE " : " AND ") + QuoteIdent(w.where[i].first) + " = ?";
    auto st = db_.Prepare(sql, true);
    const TableInfo& info = db_.Table(k->table);
    for (size_t i = 0; i < w.where.size(); ++i) {
        const ColumnInfo* c = info.Find(w.where[i].first);
        if (c && (c->type == jtShort || c->type == jtLong))
            st->Bind(static_cast<int>(i) + 1, Variant(Variant(w.where[i].second).AsInt()));
        else
            st->BindText(static_cast<int>(i) + 1, w.where[i].second);
    }
    const size_t nk = k->keys.size(), nf = k->fields.size();
    Rows read;
    std::vector<std::string> keys(nk);
    while (st->Step()) {
        sRow row;
        for (size_t i = 0; i < nk; ++i) {
            keys[i] = st->Column(static_cast<int>(i)).AsText();
            PackText(row.packed, keys[i]);
        }
        row.fold = FoldKey(keys);
        row.fieldsAt = static_cast<uint32_t>(row.packed.size());
        for (size_t i = 0; i < nf; ++i) PackValue(row.packed, st->Column(static_cast<int>(nk + i)));
        read.push_back(std::move(row));
    }
    // In key order; of two records of one key the later read counts.
    auto byFold = [](const sRow& a, const sRow& b) { return FoldLess(a.fold, b.fold); };
    if (!std::is_sorted(read.begin(), read.end(), byFold)) std::stable_sort(read.begin(), read.end(), byFold);
    for (size_t i = 1; i < read.size(); ++i)
        if (read[i - 1].fold == read[i].fold) {
            Rows unique;
            for (auto& row : read) {
                if (!unique.empty() && unique.back().fold == row.fold)
                    unique.back() = std::move(row);
                else
                    unique.push_back(std::move(row));
            }
            read.swap(unique);
            break;
        }
    // The extra fields of the records read, by the same condition (the key
    // columns have the same names there); a record without a row has the
    // default.
    for (const auto& e : k->extras) {
        std::map<std::string, std::string> stored;
        if (!read.empty() && HasAdditiveTable(db_, e.table)) {
            std::string q = "SELECT ";
            for (const char* c : k->keys) q += QuoteIdent(c) + ", ";
            auto x = db_.Prepare(q + QuoteIdent(e.field) + " FROM " + QuoteIdent(e.table) + WhereOf(w.where), true);
            for (size_t i = 0; i < w.where.size(); ++i) x->BindText(static_cast<int>(i) + 1, w.where[i].second);
            while (x->Step()) {
                for (size_t i = 0; i < nk; ++i) keys[i] = x->Column(static_cast<int>(i)).AsText();
                stored[FoldKey(keys)] = x->Column(static_cast<int>(nk)).AsText();
            }
        }
        for (auto& row : read) {
            auto found = stored.find(row.fold);
            PackText(row.packed, found == stored.end() ? std::string_view(e.fallback) : found->second);
        }
    }
    if (into.empty()) {
        into.swap(read);
        return;
    }
    // Both in key order: merged, a record read before keeping its first
    // reading when asked to.
    Rows merged;
    merged.reserve(into.size() + read.size());
    auto was = into.begin(), now = read.begin();
    while (was != into.end() || now != read.end()) {
        if (now == read.end() || (was != into.end() && FoldLess(was->fold, now->fold))) {
            merged.push_back(std::move(*was++));
        } else if (was == into.end() || FoldLess(now->fold, was->fold)) {
            merged.push_back(std::move(*now++));
        } else {
            merged.push_back(std::move(keepFirst ? *was : *now));
            ++was, ++now;
        }
    }
    into.swap(merged);
}

namespace {
// HistoryRecordingOff's count on this thread.
thread_local int recordingOff = 0;
}  // namespace

HistoryRecordingOff::HistoryRecordingOff() { ++recordingOff; }
HistoryRecordingOff::~HistoryRecordingOff() { --recordingOff; }

void clsHistoryRecorder::Watch(const std::string& kind, const std::vector<std::pair<std::string, std::string>>& where) {
    if (recordingOff) return;
    sWatch w{kind, where};
    for (const auto& seen : watches_)
        if (seen.kind == w.kind && seen.where == w.where) return;
    // A record read by an earlier watch keeps the values read then.
    Read(w, before_[kind], true);
    watches_.push_back(std::move(w));
}

void clsHistoryRecorder::Summary(const std::string& kind, const std::string& code1, const std::string& code2,
                                 const std::string& text) {
    summaries_.push_back({kind, code1, code2, "*", "", text});
}

void clsHistoryRecorder::Renamed(const std::string& kind, const std::vector<std::string>& from,
                                 const std::vector<std::string>& to) {
    if (recordingOff) return;
    renames_[kind][FoldKey(from)] = FoldKey(to);
}

long long clsHistoryRecorder::Write() {
    if (written_) return 0;
    written_ = true;
    std::vector<sField> rows = summaries_;
    std::map<std::string, Rows> after;
    for (const auto& w : watches_) Read(w, after[w.kind], false);
    for (const auto& [kind, was] : before_) {
        const sHistoryKind* k = HistoryKind(kind);
        const Rows& now = after[kind];
        // A number column read as nothing or as 0 shows 0 to the user (the
        // dialogs, the lists): a save that writes 0 over nothing changes
        // nothing the user sees.
        std::vector<bool> number;
        std::vector<const char*> names = k->fields;
        // The value of a field that an added or removed record may leave
        // unsaid (an extra field at its default).
        std::vector<const char*> quiet(k->fields.size(), nullptr);
        if (KindTablePresent(db_, k->table)) {
            const TableInfo& info = db_.Table(k->table);
            for (const char* f : k->fields) {
                const ColumnInfo* c = info.Find(f);
                number.push_back(c && c->type != jtText && c->type != jtMemo);
            }
        } else {
            number.assign(k->fields.size(), false);
        }
        for (const auto& e : k->extras) {
            names.push_back(e.field);
            number.push_back(true);
            quiet.push_back(e.fallback);
        }
        // The key texts of a record (key column i).
        auto keyOf = [&](const sRow& r, size_t i) {
            PackedReader at(r.packed);
            for (size_t j = 0; j < i; ++j) at.Next();
            return PackedText(at.Next());
        };
        auto code1Of = [&](const sRow& r) { return keyOf(r, 0); };
        auto code2Of = [&](const sRow& r) { return k->keys.size() > 1 ? keyOf(r, 1) : std::string(); };
        auto fieldsOf = [](const sRow& r) { return std::string_view(r.packed).substr(r.fieldsAt); };
        // The fields of one record that differ between two readings (either
        // may be missing: an added or a removed record).
        // keyed: the reading whose key the rows are recorded under.
        auto differing = [&](const sRow* b, const sRow* a, const sRow& keyed) {
            // A record read the same twice (most of a large import's).
            if (b && a && fieldsOf(*b) == fieldsOf(*a)) return;
            std::optional<PackedReader> bAt, aAt;
            if (b) bAt.emplace(b->packed, b->fieldsAt);
            if (a) aAt.emplace(a->packed, a->fieldsAt);
            std::string code1, code2;
            for (size_t i = 0; i < names.size(); ++i) {
                const std::string_view bv = b ? bAt->Next() : std::string_view();
                const std::string_view av = a ? aAt->Next() : std::string_view();
                // The same stored value has the same text.
                if (b && a && bv == av) continue;
                const std::string oldText = b ? PackedText(bv) : std::string();
                const std::string newText = a ? PackedText(av) : std::string();
                const std::string* o = b ? &oldText : nullptr;
                const std::string* n = a ? &newText : nullptr;
                if (o && n && (*o == *n || (number[i] && (*o + *n == "0")))) continue;
                // An added record lists its fields with empty old values, a
                // removed one with empty new values; an empty field of either
                // says nothing, nor does an extra field at its default.
                if ((!o && n->empty()) || (!n && o->empty())) continue;
                if (quiet[i] && (!o || !n) && *(o ? o : n) == quiet[i]) continue;
                if (code1.empty()) code1 = code1Of(keyed), code2 = code2Of(keyed);
                rows.push_back({kind, code1, code2, names[i], oldText, newText});
            }
        };
        auto find = [](const Rows& in, const std::string& fold) -> const sRow* {
            auto at = std::lower_bound(in.begin(), in.end(), fold,
                                       [](const sRow& r, const std::string& f) { return FoldLess(r.fold, f); });
            return at != in.end() && at->fold == fold ? &*at : nullptr;
        };
        // The records whose key was changed (Renamed): gone from the old key,
        // come to the new one, neither there before.
        size_t keyAt = 0;
        while (keyAt + 1 < k->keys.size() && std::string(k->keys[keyAt]) != k->keyField) ++keyAt;
        std::map<std::string, std::string> renamed;
        std::set<std::string> renamedTo;
        if (auto r = renames_.find(kind); r != renames_.end())
            for (const auto& [from, to] : r->second)
                if (find(was, from) && !find(now, from) && find(now, to) && !find(was, to) &&
                    renamedTo.insert(to).second)
                    renamed[from] = to;
        // Both readings in key order at once (an import may have read every
        // record of a table twice: no third set of their keys).
        auto wasAt = was.begin();
        auto nowAt = now.begin();
        while (wasAt != was.end() || nowAt != now.end()) {
            const bool inWas = wasAt != was.end() && (nowAt == now.end() || !FoldLess(nowAt->fold, wasAt->fold));
            const bool inNow = nowAt != now.end() && (wasAt == was.end() || !FoldLess(wasAt->fold, nowAt->fold));
            const sRow* b = inWas ? &*wasAt : nullptr;
            const sRow* a = inNow ? &*nowAt : nullptr;
            if (inWas) ++wasAt;
            if (inNow) ++nowAt;
            const sRow& any = a ? *a : *b;
            if (!renamedTo.empty() && renamedTo.count(any.fold)) continue;
            if (auto to = renamed.find(any.fold); to != renamed.end()) {
                // One row of the key field, old code to new, under the old
                // key; then what else differs, under the same key.
                const sRow& moved = *find(now, to->second);
                rows.push_back({kind, code1Of(any), code2Of(any), k->keyField, keyOf(*b, keyAt), keyOf(moved, keyAt)});
                differing(b, &moved, any);
                continue;
            }
            // An added or removed record: first the row of its key.
            if (!b || !a) {
                const std::string code2 = code2Of(any);
                const std::string keyValue = k->keyField == k->keys[0] ? code1Of(any) : code2;
                rows.push_back({kind, code1Of(any), code2, k->keyField, b ? keyValue : "", a ? keyValue : ""});
            }
            differing(b, a, any);
        }
    }
    if (rows.empty()) return 0;

    AddHistoryTables(db_);
    // Changes are numbered one after another: two desks saving at once take
    // their numbers one after the other (on a file the write lock does it).
    db_.AlsoLock(kHistChangeTable);
    long long no = 1;
    std::string dbUser;
    {
        // On a server the session user comes with the last number, in the
        // same round trip.
        const std::string user = db_.SessionUserColumn();
        auto st = db_.Prepare("SELECT max(CHGNO)" + user + " FROM HistChange", true);
        if (st->Step()) {
            if (!st->ColumnIsNull(0)) no = st->ColumnInt(0) + 1;
            if (!user.empty()) dbUser = st->ColumnText(1);
        }
    }
    {
        auto st = db_.Prepare(
            "INSERT INTO HistChange (CHGNO, CHGTIME, OSUSER, HOST, PROGRAM, DBUSER, UNDOOF) VALUES (?, ?, ?, ?, ?, ?, "
            "?)",
            true);
        st->Bind(1, Variant(no));
        st->BindText(2, HistoryUtcNow());
        st->BindText(3, HistoryUserName().substr(0, 64));
        st->BindText(4, HistoryHostName().substr(0, 64));
        st->BindText(5, HistoryProgram::Current());
        st->BindText(6, dbUser);
        if (undoOf_ > 0)
            st->Bind(7, Variant(undoOf_));
        else
            st->Bind(7, Variant());
        // Sent with the rows below, without waiting for its outcome.
        st->StepQueued(0);
    }
    // The rows go many to a statement (a replace of a part used by a
    // thousand parents records thousands): one statement runs, and on a
    // server one message goes, per batch instead of per row.
    const size_t kBatch = 64;
    auto insert = [&](size_t n) {
        std::string sql = "INSERT INTO HistField (CHGNO, SEQ, KIND, CODE1, CODE2, FIELD, OLDVAL, NEWVAL) VALUES ";
        for (size_t i = 0; i < n; ++i) sql += i ? ", (?, ?, ?, ?, ?, ?, ?, ?)" : "(?, ?, ?, ?, ?, ?, ?, ?)";
        return db_.Prepare(sql, true);
    };
    long long seq = 0;
    for (size_t at = 0; at < rows.size(); at += kBatch) {
        const size_t n = std::min(kBatch, rows.size() - at);
        auto st = insert(n);
        int p = 0;
        for (size_t i = at; i < at + n; ++i) {
            const sField& r = rows[i];
            st->Bind(++p, Variant(no));
            st->Bind(++p, Variant(++seq));
            st->BindText(++p, r.kind);
            st->BindText(++p, r.code1);
            st->BindText(++p, r.code2);
            st->BindText(++p, r.field);
            st->BindText(++p, r.oldValue);
            st->BindText(++p, r.newValue);
        }
        st->StepQueued(seq);
    }
    db_.FlushQueued();
    return no;
}

clsHistoryRecorder& HistoryOf(Database& db) {
    WriteTransaction* tx = db.CurrentWrite();
    if (!tx) throw EngineError("変更履歴は書き込みのトランザクションの中で記録します。");
    if (recordingOff) {
        // A recorder that watches nothing and is never written.
        thread_local std::unique_ptr<clsHistoryRecorder> idle;
        if (!idle) idle = std::make_unique<clsHistoryRecorder>(db);
        return *idle;
    }
    // One recorder per write: kept alive by the action that writes it, so it
    // goes with the transaction (a rollback drops what it had read).
    static std::unordered_map<WriteTransaction*, std::weak_ptr<clsHistoryRecorder>> open;
    for (auto it = open.begin(); it != open.end();) it = it->second.expired() ? open.erase(it) : std::next(it);
    if (auto found = open.find(tx); found != open.end())
        if (auto r = found->second.lock()) return *r;
    auto recorder = std::make_shared<clsHistoryRecorder>(db);
    open[tx] = recorder;
    tx->BeforeCommit([recorder] { recorder->Write(); });
    return *recorder;
}
