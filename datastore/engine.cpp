#include "datastore/engine.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sqlite3.h>
#include <stdexcept>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "datastore/jetsql.h"
#include "datastore/postgres/pgengine.h"

namespace {

bool SizeMatchesHeader(const std::string& path, unsigned long long fileSize);

constexpr int kApplicationId = 0x56454C4D;  // "VELM"
constexpr size_t kStatementCache = 64;

// like(pattern, text) with the Jet wildcards.
void LikeFunction(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (argc < 2 || sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const char* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const char* t = reinterpret_cast<const char*>(sqlite3_value_text(argv[1]));
    try {
        sqlite3_result_int(ctx, JetLike(p ? p : "", t ? t : "") ? 1 : 0);
    } catch (const std::exception& e) {
        sqlite3_result_error(ctx, e.what(), -1);
    }
}

std::string Upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The page size and page count of the header against the file's size. The
// count is only kept by writers that also keep the "valid for" number equal
// to the change counter; otherwise there is nothing to compare.
bool SizeMatchesHeader(const std::string& path, unsigned long long fileSize) {
    std::ifstream in(path, std::ios::binary);
    unsigned char h[100] = {};
    if (!in.read(reinterpret_cast<char*>(h), 100)) return false;
    auto be32 = [&](int o) {
        return (static_cast<unsigned long long>(h[o]) << 24) | (h[o + 1] << 16) | (h[o + 2] << 8) | h[o + 3];
    };
    unsigned long long pageSize = (h[16] << 8) | h[17];
    if (pageSize == 1) pageSize = 65536;
    unsigned long long pages = be32(28);
    if (pages == 0 || be32(24) != be32(92)) return true;
    return fileSize >= pageSize * pages;
}

}  // namespace

bool LooksLikeDataFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[16] = {};
    if (!in.read(head, 16)) return false;
    return std::memcmp(head, "SQLite format 3\0", 16) == 0;
}

std::string BusyMessage(const std::string& path) {
    return "データファイル '" + path + "' は他のプログラムが使用中です。しばらく待ってから、やり直してください。";
}

std::string CheckMessage(const std::string& name) {
    // Constraint names are "<table>.<column>:<kind>[:<limit>]".
    size_t colon = name.find(':');
    std::string where = name.substr(0, colon);
    std::string kind = colon == std::string::npos ? "" : name.substr(colon + 1);
    size_t dot = where.find('.');
    std::string table = where.substr(0, dot);
    std::string column = dot == std::string::npos ? "" : where.substr(dot + 1);
    std::string head = "テーブル " + table + " の列 " + column + ": ";
    if (kind.rfind("text:", 0) == 0) return head + "文字数が列の長さ " + kind.substr(5) + " 文字を超えています。";
    if (kind == "short") return head + "整数 (short) の範囲 -32768～32767 を超えているか、数値ではありません。";
    if (kind == "long")
        return head + "整数 (long) の範囲 -2147483648～2147483647 を超えているか、数値ではありません。";
    if (kind == "double") return head + "数値 (double) の列に数値以外の値は書き込めません。";
    if (kind == "boolean") return head + "真偽値の列に書き込めない値です。";
    return "制約に違反しています: " + name;
}

std::string DuplicateKeyMessage(const std::string& table, const std::string& keys) {
    return "テーブル " + table + " のキー (" + keys + ") が重複しています。同じキーの行がすでにあります。";
}

std::string MissingKeyMessage(const std::string& table, const std::string& column) {
    return "テーブル " + table + " の列 " + column + ": キーの列に値がありません。";
}

std::string EngineMessage(const std::string& msg, int code) {
    auto after = [&](const char* prefix) -> std::string {
        size_t p = msg.find(prefix);
        return p == std::string::npos ? std::string() : msg.substr(p + std::strlen(prefix));
    };
    if (code == SQLITE_CONSTRAINT_CHECK) return CheckMessage(after("CHECK constraint failed: "));
    if (code == SQLITE_CONSTRAINT_PRIMARYKEY || code == SQLITE_CONSTRAINT_UNIQUE) {
        std::string cols = after("constraint failed: ");
        std::string table = cols.substr(0, cols.find('.'));
        std::string keys;
        size_t pos = 0;
        while (pos < cols.size()) {
            size_t comma = cols.find(", ", pos);
            std::string part = cols.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos);
            size_t dot = part.find('.');
            if (!keys.empty()) keys += ", ";
            keys += dot == std::string::npos ? part : part.substr(dot + 1);
            if (comma == std::string::npos) break;
            pos = comma + 2;
        }
        return DuplicateKeyMessage(table, keys);
    }
    if (code == SQLITE_CONSTRAINT_NOTNULL) {
        std::string col = after("constraint failed: ");
        size_t dot = col.find('.');
        return MissingKeyMessage(col.substr(0, dot), dot == std::string::npos ? col : col.substr(dot + 1));
    }
    switch (code & 0xFF) {
        case SQLITE_READONLY: return "データファイルが読み取り専用のため、書き込めません。(" + msg + ")";
        case SQLITE_FULL: return "ディスクがいっぱいのため、書き込めません。(" + msg + ")";
        case SQLITE_CORRUPT: return "データファイルが壊れています。(" + msg + ")";
        case SQLITE_NOTADB: return "データファイルではありません。(" + msg + ")";
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return "データファイルが他で使用中です。(" + msg + ")";
        case SQLITE_CANTOPEN: return "データファイルを開けません。(" + msg + ")";
        case SQLITE_IOERR: return "データファイルの読み書きに失敗しました。(" + msg + ")";
        default: break;
    }
    if (msg.rfind("no such table: ", 0) == 0) return "テーブル " + msg.substr(15) + " がありません。";
    if (msg.rfind("no such column: ", 0) == 0) return "列 " + msg.substr(16) + " がありません。";
    if (msg.find("already exists") != std::string::npos) return "すでに存在します。(" + msg + ")";
    return msg;
}

// ---------------------------------------------------------------- Statement

Statement::Statement(std::shared_ptr<Database> db, sqlite3_stmt* stmt, std::string key)
    : db_(std::move(db)), stmt_(stmt), key_(std::move(key)) {}

Statement::~Statement() {
    if (server_) return;
    if (db_) db_->Release(stmt_, key_);
    else sqlite3_finalize(stmt_);
}

void Statement::Bind(int index, const Variant& v) {
    if (server_) {
        auto& p = server_->params;
        if (index < 1) throw EngineError("パラメータの番号が正しくありません。");
        if (p.size() < static_cast<size_t>(index)) p.resize(index);
        p[index - 1] = v.IsNull() ? std::nullopt : std::optional<std::string>(ServerText(v));
        return;
    }
    int rc = SQLITE_OK;
    switch (v.GetType()) {
        case Variant::Type::Null: rc = sqlite3_bind_null(stmt_, index); break;
        case Variant::Type::Bool: rc = sqlite3_bind_int(stmt_, index, v.AsInt() ? -1 : 0); break;
        case Variant::Type::Int: rc = sqlite3_bind_int64(stmt_, index, v.AsInt()); break;
        case Variant::Type::Double: rc = sqlite3_bind_double(stmt_, index, v.AsDouble()); break;
        case Variant::Type::Text: {
            std::string t = v.AsText();
            rc = sqlite3_bind_text(stmt_, index, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
            break;
        }
    }
    if (rc != SQLITE_OK) db_->Fail(rc);
}

void Statement::BindAll(const std::vector<std::string>& texts) {
    if (server_) {
        for (size_t i = 0; i < texts.size(); ++i) Bind(static_cast<int>(i + 1), Variant(texts[i]));
        return;
    }
    for (size_t i = 0; i < texts.size(); ++i) {
        int rc = sqlite3_bind_text(stmt_, static_cast<int>(i + 1), texts[i].data(), static_cast<int>(texts[i].size()),
                                   SQLITE_TRANSIENT);
        if (rc != SQLITE_OK) db_->Fail(rc);
    }
}

void Statement::BindText(int index, std::string_view text) {
    if (server_) {
        Bind(index, Variant(std::string(text)));
        return;
    }
    // An empty view may have no data: bound as empty text, never as NULL.
    int rc = sqlite3_bind_text(stmt_, index, text.data() ? text.data() : "", static_cast<int>(text.size()),
                               SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) db_->Fail(rc);
}

bool Statement::Step() {
    if (server_) return ServerStep();
    // Outside a transaction every statement is a transaction of its own.
    if (!sqlite3_stmt_busy(stmt_) && sqlite3_get_autocommit(db_->db_)) db_->NewWaitAllowance();
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    sqlite3_reset(stmt_);
    db_->Fail(rc);
}

void Statement::StepQueued(long long tag) {
    if (server_) {
        ServerQueue(tag);
        return;
    }
    db_->failedTag_ = -1;
    try {
        Step();
    } catch (...) {
        db_->failedTag_ = tag;
        throw;
    }
}

void Statement::Reset() {
    if (server_) {
        if (server_->result) PQclear(server_->result);
        server_->result = nullptr;
        server_->row = -1;
        server_->params.clear();
        return;
    }
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Statement::ColumnCount() const {
    if (server_) return PQnfields(server_->result ? server_->result : server_->description.get());
    return sqlite3_column_count(stmt_);
}

std::string Statement::ColumnName(int i) const {
    if (server_) return PQfname(server_->result ? server_->result : server_->description.get(), i);
    const char* n = sqlite3_column_name(stmt_, i);
    return n ? n : "";
}

int Statement::ColumnTypeCode(int i) const {
    if (server_) {
        const PGresult* r = server_->result ? server_->result : server_->description.get();
        return db_->server_->TypeOf(PQftable(r, i), PQftablecol(r, i));
    }
    const char* d = sqlite3_column_decltype(stmt_, i);
    return d ? TypeFromDeclared(d) : 0;
}

bool Statement::ColumnIsNull(int i) const {
    if (server_) return PQgetisnull(server_->result, server_->row, i) != 0;
    return sqlite3_column_type(stmt_, i) == SQLITE_NULL;
}
long long Statement::ColumnInt(int i) const {
    if (server_) return Column(i).AsInt();
    return sqlite3_column_int64(stmt_, i);
}
double Statement::ColumnDouble(int i) const {
    if (server_) return Column(i).AsDouble();
    return sqlite3_column_double(stmt_, i);
}

std::string Statement::ColumnText(int i) const {
    if (server_) return ColumnIsNull(i) ? std::string() : PQgetvalue(server_->result, server_->row, i);
    const unsigned char* t = sqlite3_column_text(stmt_, i);
    int n = sqlite3_column_bytes(stmt_, i);
    return t ? std::string(reinterpret_cast<const char*>(t), n) : std::string();
}

std::string_view Statement::ColumnView(int i) const {
    if (server_) {
        if (ColumnIsNull(i)) return std::string_view();
        return std::string_view(PQgetvalue(server_->result, server_->row, i),
                                static_cast<size_t>(PQgetlength(server_->result, server_->row, i)));
    }
    const unsigned char* t = sqlite3_column_text(stmt_, i);
    int n = sqlite3_column_bytes(stmt_, i);
    return t ? std::string_view(reinterpret_cast<const char*>(t), static_cast<size_t>(n)) : std::string_view();
}

Variant Statement::Column(int i) const {
    if (server_) return ServerValue(server_->result, server_->row, i);
    switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_NULL: return Variant();
        case SQLITE_INTEGER: return Variant(static_cast<long long>(sqlite3_column_int64(stmt_, i)));
        case SQLITE_FLOAT: return Variant(sqlite3_column_double(stmt_, i));
        default: return Variant(ColumnText(i));
    }
}

// ---------------------------------------------------------------- Database

const ColumnInfo* TableInfo::Find(const std::string& column) const {
    std::string u = Upper(column);
    for (const auto& c : columns)
        if (Upper(c.name) == u) return &c;
    return nullptr;
}

std::shared_ptr<Database> Database::Open(const std::string& path, bool readOnly) {
    if (IsServerPath(path)) return OpenServer(path, readOnly);
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0)
        throw EngineError("ファイル '" + path + "' が見つかりません。");
    if (!S_ISREG(st.st_mode)) throw EngineError("'" + path + "' はファイルではありません。");
    if (access(path.c_str(), R_OK) != 0) throw EngineError("ファイル '" + path + "' を読めません。");
    if (!LooksLikeDataFile(path))
        throw EngineError("'" + path + "' はデータファイルではないか、壊れています。");
    std::shared_ptr<Database> db(new Database(path));
    int flags = (readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE) | SQLITE_OPEN_NOMUTEX;
    int rc = sqlite3_open_v2(path.c_str(), &db->db_, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string m = db->db_ ? sqlite3_errmsg(db->db_) : "open failed";
        sqlite3_close_v2(db->db_);
        db->db_ = nullptr;
        throw EngineError("データファイル '" + path + "' を開けません。(" + m + ")");
    }
    try {
        db->Setup();
        // A file shorter than its header says was cut off.
        if (!SizeMatchesHeader(path, static_cast<unsigned long long>(st.st_size)))
            throw EngineError("データファイル '" + path + "' が壊れています。(ファイルが途中で切れています)");
        // Reading the schema checks the schema pages; reading the first row of
        // every table checks the tables' root pages. A full page check would
        // read the whole file on every open.
        std::vector<std::string> tables;
        auto schema = db->Prepare("SELECT name FROM sqlite_master WHERE type='table'");
        while (schema->Step()) tables.push_back(schema->ColumnText(0));
        schema.reset();
        for (const auto& t : tables) {
            auto first = db->Prepare("SELECT * FROM " + QuoteIdent(t) + " LIMIT 1");
            first->Step();
        }
    } catch (const DataFileError&) {
        db->Close();  // busy: the message names the file
        throw;
    } catch (const EngineError& e) {
        db->Close();
        std::string m = e.what();
        if (m.find(path) == std::string::npos) m = "データファイル '" + path + "' を開けません。" + m;
        throw EngineError(m);
    }
    return db;
}

std::shared_ptr<Database> Database::Create(const std::string& path) {
    // A server database is made by its administrator; its tables come later.
    if (IsServerPath(path)) return OpenServer(path, false);
    struct stat st;
    if (stat(path.c_str(), &st) == 0) throw EngineError("ファイル '" + path + "' はすでに存在します。");
    std::shared_ptr<Database> db(new Database(path));
    int rc = sqlite3_open_v2(path.c_str(), &db->db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                             nullptr);
    if (rc != SQLITE_OK) {
        std::string m = db->db_ ? sqlite3_errmsg(db->db_) : "open failed";
        sqlite3_close_v2(db->db_);
        db->db_ = nullptr;
        throw EngineError("データファイル '" + path + "' を作成できません。(" + m + ")");
    }
    try {
        db->Setup();
        // Writing the application id makes the file a complete, empty database.
        db->Execute("PRAGMA application_id = " + std::to_string(kApplicationId));
    } catch (...) {
        db->Close();
        unlink(path.c_str());
        throw;
    }
    return db;
}

void Database::Setup() {
    sqlite3_extended_result_codes(db_, 1);
    sqlite3_busy_handler(db_, BusyWait, this);
    sqlite3_commit_hook(db_, CommitGuard, this);
    sqlite3_create_function(db_, "like", 2, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, LikeFunction, nullptr,
                            nullptr);
}

// Waits a little for a lock another connection holds, within the allowance
// of the current transaction. The engine also comes here when it would write
// out a full page cache in the middle of a transaction; that attempt failing
// is harmless (the cache grows), but without a shared allowance each of them
// would wait the whole bound again, page after page.
int Database::BusyWait(void* self, int count) {
    auto* d = static_cast<Database*>(self);
    using namespace std::chrono;
    long long now = duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    if (d->waitUntil_ == 0) d->waitUntil_ = now + kBusyTimeoutMs;
    if (now >= d->waitUntil_) return 0;
    long long pause = std::min<long long>({count < 5 ? 1LL << count : 20LL, d->waitUntil_ - now});
    std::this_thread::sleep_for(milliseconds(pause));
    return 1;
}

// Called before every commit that writes, while this connection holds the
// write lock: a file that is no longer the one at the path (deleted, or
// replaced by another file under the same name) receives no commit, which
// would otherwise vanish with it. Non-zero turns the commit into a rollback.
int Database::CommitGuard(void* self) {
    auto* d = static_cast<Database*>(self);
    int moved = 0;
    if (sqlite3_file_control(d->db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) moved = 0;
    d->replaced_ = moved != 0;
    return moved;
}

Database::Database(std::string path) : path_(std::move(path)) {}

Database::~Database() { Close(); }

void Database::Close() {
    if (server_) {
        server_->Discard();
        if (transDepth_ > 0) PQclear(PQexec(server_->Conn(), "ROLLBACK"));
        transDepth_ = 0;
        tables_.clear();
        server_.reset();
        return;
    }
    if (!db_) return;
    for (auto& [k, i] : idle_) sqlite3_finalize(i.stmt);
    idle_.clear();
    tables_.clear();
    if (transDepth_ > 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    transDepth_ = 0;
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void Database::Fail(int rc) const {
    std::string m = db_ ? sqlite3_errmsg(db_) : "データファイルが開かれていません。";
    int ext = db_ ? sqlite3_extended_errcode(db_) : rc;
    if (!ext) ext = rc;
    if ((ext == SQLITE_CONSTRAINT_COMMITHOOK && replaced_) || ext == SQLITE_READONLY_DBMOVED)
        throw DataFileError("データファイル '" + path_ +
                            "' は開いた後で削除されたか、別のファイルに置き換えられました。"
                            "変更は書き込まれていません。データファイルを開き直してください。");
    switch (ext & 0xFF) {
        case SQLITE_BUSY: throw DataFileError(BusyMessage(path_));
        case SQLITE_READONLY:
        case SQLITE_FULL:
        case SQLITE_IOERR:
        case SQLITE_CANTOPEN: throw DataFileError(EngineMessage(m, ext));
        default: break;
    }
    throw EngineError(EngineMessage(m, ext));
}

std::unique_ptr<Statement> Database::Prepare(const std::string& sql, bool cached) {
    if (server_) return PrepareServer(ServerSql(sql, server_->Names()));
    if (cached) return PrepareKeyed(sql);
    if (!db_) throw EngineError("データファイルが開かれていません。");
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr);
    if (rc != SQLITE_OK) Fail(rc);
    if (!st) throw EngineError("実行する文がありません。");
    return std::unique_ptr<Statement>(new Statement(shared_from_this(), st, std::string()));
}

std::unique_ptr<Statement> Database::PrepareKeyed(const std::string& sql) {
    if (!db_) throw EngineError("データファイルが開かれていません。");
    auto it = idle_.find(sql);
    if (it != idle_.end()) {
        sqlite3_stmt* st = it->second.stmt;
        idle_.erase(it);
        return std::unique_ptr<Statement>(new Statement(shared_from_this(), st, sql));
    }
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st,
                                nullptr);
    if (rc != SQLITE_OK) Fail(rc);
    if (!st) throw EngineError("実行する文がありません。");
    return std::unique_ptr<Statement>(new Statement(shared_from_this(), st, sql));
}

void Database::Release(sqlite3_stmt* stmt, const std::string& key) {
    if (!db_ || key.empty()) {
        sqlite3_finalize(stmt);
        return;
    }
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (idle_.size() >= kStatementCache) {
        // Make room by dropping the statement released longest ago.
        auto oldest = idle_.begin();
        for (auto it = idle_.begin(); it != idle_.end(); ++it)
            if (it->second.released < oldest->second.released) oldest = it;
        sqlite3_finalize(oldest->second.stmt);
        idle_.erase(oldest);
    }
    idle_.emplace(key, Idle{stmt, ++releases_});
}

std::unique_ptr<Statement> Database::PrepareJet(const std::string& jetSql) {
    TranslatedSql t;
    try {
        if (server_) {
            t = TranslateJetSql(jetSql, true, SqlDialect::Server);
            auto st = PrepareServer(ServerSql(t.sql, server_->Names()));
            st->BindAll(t.params);
            st->server_->targets = t.targets;
            return st;
        }
        t = TranslateJetSql(jetSql);
    } catch (const std::invalid_argument& e) {
        throw EngineError(std::string("SQL 文の構文エラーです: ") + e.what() + " (" + jetSql + ")");
    }
    auto st = PrepareKeyed(t.sql);
    st->BindAll(t.params);
    return st;
}

void Database::Execute(const std::string& jetSql) {
    if (!db_ && !server_) throw EngineError("データファイルが開かれていません。");
    // Statements are separated by ';' outside of quotes.
    std::vector<std::string> parts;
    std::string cur;
    char quote = 0;
    for (char c : jetSql) {
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"' || c == '[') {
            quote = c == '[' ? ']' : c;
        } else if (c == ';') {
            parts.push_back(cur);
            cur.clear();
            continue;
        }
        cur.push_back(c);
    }
    parts.push_back(cur);
    for (const auto& p : parts) {
        bool blank = std::all_of(p.begin(), p.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
        if (blank) continue;
        bool schema = IsSchemaStatement(p);
        if (schema) {
            // Cached statements may refer to the old layout.
            for (auto& [k, i] : idle_) sqlite3_finalize(i.stmt);
            idle_.clear();
            if (server_) server_->SchemaChanged();
        }
        auto st = PrepareJet(p);
        while (st->Step()) {
        }
        if (schema) SchemaChanged();
    }
}

void Database::SchemaChanged() {
    tables_.clear();
    if (server_) server_->SchemaChanged();
}

void Database::BeginTrans() {
    if (server_) {
        server_->Command(transDepth_ == 0 ? "BEGIN" : "SAVEPOINT velmo" + std::to_string(transDepth_));
        ++transDepth_;
        return;
    }
    if (!db_) throw EngineError("データファイルが開かれていません。");
    if (transDepth_ == 0) NewWaitAllowance();
    std::string sql = transDepth_ == 0 ? "BEGIN" : "SAVEPOINT velmo" + std::to_string(transDepth_);
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) Fail(rc);
    ++transDepth_;
}

void Database::LockExclusive() {
    if (server_) {
        if (transDepth_ != 0) throw EngineError("トランザクションの途中ではファイルをロックできません。");
        server_->Command("BEGIN");
        ++transDepth_;
        for (const auto& t : server_->Tables())
            server_->Command("LOCK TABLE " + QuoteIdent(t.name) + " IN EXCLUSIVE MODE");
        return;
    }
    if (!db_) throw EngineError("データファイルが開かれていません。");
    if (transDepth_ != 0) throw EngineError("トランザクションの途中ではファイルをロックできません。");
    NewWaitAllowance();
    int rc = sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) Fail(rc);
    ++transDepth_;
}

void Database::CommitTrans() {
    if (server_) {
        if (transDepth_ == 0) throw EngineError("トランザクションが開始されていません。");
        try {
            server_->Command(transDepth_ == 1 ? "COMMIT" : "RELEASE SAVEPOINT velmo" + std::to_string(transDepth_ - 1));
        } catch (...) {
            if (PQtransactionStatus(server_->Conn()) == PQTRANS_IDLE) transDepth_ = 0;
            throw;
        }
        --transDepth_;
        return;
    }
    if (!db_) throw EngineError("データファイルが開かれていません。");
    if (transDepth_ == 0) throw EngineError("トランザクションが開始されていません。");
    std::string sql = transDepth_ == 1 ? "COMMIT" : "RELEASE velmo" + std::to_string(transDepth_ - 1);
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
        // A refused commit has rolled the transaction back; a busy one is
        // still open and ends with Rollback.
        if (sqlite3_get_autocommit(db_)) transDepth_ = 0;
        Fail(rc);
    }
    --transDepth_;
}

void Database::FlushQueued() {
    if (server_) {
        server_->ResetFailedTag();
        server_->Flush();
    }
    failedTag_ = -1;
}

long long Database::FailedTag() const { return server_ ? server_->FailedTag() : failedTag_; }

void Database::Rollback() {
    if (server_) {
        if (transDepth_ == 0) throw EngineError("トランザクションが開始されていません。");
        int depth = transDepth_--;
        // Writes still queued are undone with the rest.
        server_->Discard();
        if (depth == 1) server_->Command("ROLLBACK");
        else
            server_->Command("ROLLBACK TO SAVEPOINT velmo" + std::to_string(depth - 1) + "; RELEASE SAVEPOINT velmo" +
                             std::to_string(depth - 1));
        return;
    }
    if (!db_) throw EngineError("データファイルが開かれていません。");
    if (transDepth_ == 0) throw EngineError("トランザクションが開始されていません。");
    std::string sql = transDepth_ == 1
                          ? std::string("ROLLBACK")
                          : "ROLLBACK TO velmo" + std::to_string(transDepth_ - 1) + "; RELEASE velmo" +
                                std::to_string(transDepth_ - 1);
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    --transDepth_;
    if (rc != SQLITE_OK) Fail(rc);
}

bool Database::HasTable(const std::string& table) {
    if (server_) return server_->FindTable(table) != nullptr;
    if (!db_) return false;
    auto st = Prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE");
    st->Bind(1, Variant(table));
    return st->Step();
}

std::vector<std::string> Database::TableNames() {
    std::vector<std::string> out;
    if (server_) {
        for (const auto& t : server_->Tables()) out.push_back(t.name);
        return out;
    }
    auto st = Prepare("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite%' ORDER BY rowid");
    while (st->Step()) out.push_back(st->ColumnText(0));
    return out;
}

const TableInfo& Database::Table(const std::string& table) {
    std::string key = Upper(table);
    auto it = tables_.find(key);
    if (it != tables_.end()) return it->second;
    if (server_) {
        const ServerConnection::Table* t = server_->FindTable(table);
        if (!t) throw EngineError("テーブル " + table + " がありません。");
        TableInfo info;
        info.name = t->name;
        for (const auto& c : t->columns) info.columns.push_back({c.name, c.type, c.size, c.key});
        return tables_.emplace(key, std::move(info)).first->second;
    }
    auto st = Prepare("SELECT name, type, pk FROM pragma_table_info(?)");
    st->Bind(1, Variant(table));
    TableInfo info;
    info.name = table;
    while (st->Step()) {
        ColumnInfo c;
        c.name = st->ColumnText(0);
        c.type = TypeFromDeclared(st->ColumnText(1), &c.size);
        c.key = st->ColumnInt(2) > 0;
        info.columns.push_back(c);
    }
    if (info.columns.empty()) throw EngineError("テーブル " + table + " がありません。");
    return tables_.emplace(key, std::move(info)).first->second;
}

// ---------------------------------------------------------------- engine operations

std::string Database::RowIdColumn(const std::string& table) const {
    return server_ ? table + ".ctid::text" : table + ".rowid";
}

std::string Database::RowIdMatch() const { return server_ ? "ctid = ?::tid" : "rowid = ?"; }

std::string Database::RowIdReturning() const { return server_ ? " RETURNING ctid::text" : ""; }

long long Database::RowCountHint(const std::string& table) {
    // A file numbers its rows: the largest number is the count or more after
    // deletes, read from the end of the table at once.
    auto st = Prepare(server_ ? "SELECT count(*) FROM " + QuoteIdent(Table(table).name)
                              : "SELECT max(rowid) FROM " + QuoteIdent(table));
    return st->Step() ? st->Column(0).AsInt() : 0;
}

void Database::RenewStatistics(const std::vector<std::string>& tables) {
    if (!server_) return;
    for (const auto& t : tables) {
        try {
            server_->Command("ANALYZE " + QuoteIdent(Table(t).name));
        } catch (const EngineError&) {
            // Statistics only speed reads up; the server renews them itself later.
        }
    }
}

void Database::ReadingOnce() {
    if (server_) return;
    Prepare("PRAGMA cache_size = -256")->Step();
}

void Database::Vacuum() {
    if (server_) {
        for (const auto& t : server_->Tables()) server_->Command("VACUUM ANALYZE " + QuoteIdent(t.name));
        return;
    }
    Prepare("VACUUM")->Step();
}
