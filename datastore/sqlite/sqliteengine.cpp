#include "datastore/sqlite/sqliteengine.h"

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>

#include "datastore/jetsql.h"

namespace {

constexpr int kApplicationId = 0x56454C4D;  // "VELM"
// The user version of a data file while it is being built under a temporary
// name ("VLBT"); a finished file has 0.
constexpr int kBuildingMark = 0x564C4254;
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

// The page size and page count of the header against the file's size,
// both read through the engine's own handle of the file while the caller
// holds its read lock, so that no writer is in the middle of growing the
// file. The count is only kept by writers that also keep the "valid for"
// number equal to the change counter; otherwise there is nothing to compare.
bool SizeMatchesHeader(sqlite3* db) {
    sqlite3_file* f = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &f) != SQLITE_OK || !f || !f->pMethods) return true;
    sqlite3_int64 fileSize = 0;
    unsigned char h[100] = {};
    if (f->pMethods->xFileSize(f, &fileSize) != SQLITE_OK) return true;
    if (f->pMethods->xRead(f, h, sizeof h, 0) != SQLITE_OK) return false;
    auto be32 = [&](int o) {
        return (static_cast<unsigned long long>(h[o]) << 24) | (h[o + 1] << 16) | (h[o + 2] << 8) | h[o + 3];
    };
    unsigned long long pageSize = (h[16] << 8) | h[17];
    if (pageSize == 1) pageSize = 65536;
    unsigned long long pages = be32(28);
    if (pages == 0 || be32(24) != be32(92)) return true;
    return static_cast<unsigned long long>(fileSize) >= pageSize * pages;
}

}  // namespace

bool LooksLikeDataFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[16] = {};
    if (!in.read(head, 16)) return false;
    return std::memcmp(head, "SQLite format 3\0", 16) == 0;
}

void FinishDataFile(const std::string& path) {
    auto db = SqliteDatabase::Open(path, false);
    db->Prepare("PRAGMA user_version = 0")->Step();
    db->Close();
}

std::string DataFileIntegrity(const std::string& path) {
    auto db = SqliteDatabase::Open(path, true);
    auto st = db->Prepare("PRAGMA integrity_check(10)");
    std::string found;
    while (st->Step()) {
        std::string line = st->ColumnText(0);
        if (line == "ok") continue;
        found += (found.empty() ? "" : "; ") + line;
    }
    st.reset();
    db->Close();
    return found;
}

bool IsUnfinishedDataFile(const std::string& path, int fd) {
    // A journal beside the file may hold its pages as they were before a
    // commit that never ended (the run was killed inside it): the engine puts
    // them back, as any connection does on its first read. Where it cannot,
    // the header is read as it is.
    struct stat journal;
    if (lstat((path + "-journal").c_str(), &journal) == 0 && journal.st_size > 0) {
        sqlite3* db = nullptr;
        if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) == SQLITE_OK)
            sqlite3_exec(db, "PRAGMA user_version", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    }
    unsigned char h[100] = {};
    if (pread(fd, h, sizeof h, 0) != static_cast<ssize_t>(sizeof h)) return false;
    if (std::memcmp(h, "SQLite format 3\0", 16) != 0) return false;
    unsigned long long mark = (static_cast<unsigned long long>(h[60]) << 24) | (h[61] << 16) | (h[62] << 8) | h[63];
    return mark == static_cast<unsigned long long>(kBuildingMark);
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

// ---------------------------------------------------------------- SqliteStatement

SqliteStatement::SqliteStatement(std::shared_ptr<SqliteDatabase> db, sqlite3_stmt* stmt, std::string key)
    : db_(std::move(db)), stmt_(stmt), key_(std::move(key)) {}

SqliteStatement::~SqliteStatement() { db_->Release(stmt_, key_); }

void SqliteStatement::Bind(int index, const Variant& v) {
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

void SqliteStatement::BindText(int index, std::string_view text) {
    // An empty view may have no data: bound as empty text, never as NULL.
    int rc = sqlite3_bind_text(stmt_, index, text.data() ? text.data() : "", static_cast<int>(text.size()),
                               SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) db_->Fail(rc);
}

bool SqliteStatement::Step() {
    // Outside a transaction every statement is a transaction of its own.
    if (!sqlite3_stmt_busy(stmt_) && sqlite3_get_autocommit(db_->db_)) db_->NewWaitAllowance();
    const long long expected = TakeExpectedChanges();
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) {
        if (expected >= 0 && sqlite3_changes64(db_->db_) != expected) {
            sqlite3_reset(stmt_);
            throw StaleRowError(StaleRowMessage());
        }
        return false;
    }
    sqlite3_reset(stmt_);
    db_->Fail(rc);
}

void SqliteStatement::StepQueued(long long tag) {
    db_->failedTag_ = -1;
    try {
        Step();
    } catch (...) {
        db_->failedTag_ = tag;
        throw;
    }
}

void SqliteStatement::Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int SqliteStatement::ColumnCount() const { return sqlite3_column_count(stmt_); }

std::string SqliteStatement::ColumnName(int i) const {
    const char* n = sqlite3_column_name(stmt_, i);
    return n ? n : "";
}

int SqliteStatement::ColumnTypeCode(int i) const {
    const char* d = sqlite3_column_decltype(stmt_, i);
    return d ? TypeFromDeclared(d) : 0;
}

bool SqliteStatement::ColumnIsNull(int i) const { return sqlite3_column_type(stmt_, i) == SQLITE_NULL; }
long long SqliteStatement::ColumnInt(int i) const { return sqlite3_column_int64(stmt_, i); }
double SqliteStatement::ColumnDouble(int i) const { return sqlite3_column_double(stmt_, i); }

std::string SqliteStatement::ColumnText(int i) const {
    const unsigned char* t = sqlite3_column_text(stmt_, i);
    int n = sqlite3_column_bytes(stmt_, i);
    return t ? std::string(reinterpret_cast<const char*>(t), n) : std::string();
}

std::string_view SqliteStatement::ColumnView(int i) const {
    const unsigned char* t = sqlite3_column_text(stmt_, i);
    int n = sqlite3_column_bytes(stmt_, i);
    return t ? std::string_view(reinterpret_cast<const char*>(t), static_cast<size_t>(n)) : std::string_view();
}

Variant SqliteStatement::Column(int i) const {
    switch (sqlite3_column_type(stmt_, i)) {
        case SQLITE_NULL: return Variant();
        case SQLITE_INTEGER: return Variant(static_cast<long long>(sqlite3_column_int64(stmt_, i)));
        case SQLITE_FLOAT: return Variant(sqlite3_column_double(stmt_, i));
        default: return Variant(ColumnText(i));
    }
}

// ---------------------------------------------------------------- SqliteDatabase

std::shared_ptr<Database> Database::OpenFile(const std::string& path, bool readOnly) {
    return SqliteDatabase::Open(path, readOnly);
}

std::shared_ptr<Database> Database::CreateFile(const std::string& path) { return SqliteDatabase::Create(path); }

std::shared_ptr<SqliteDatabase> SqliteDatabase::Open(const std::string& path, bool readOnly) {
    struct stat st;
    if (path.empty() || stat(path.c_str(), &st) != 0) throw EngineError("ファイル '" + path + "' が見つかりません。");
    if (!S_ISREG(st.st_mode)) throw EngineError("'" + path + "' はファイルではありません。");
    if (access(path.c_str(), R_OK) != 0) throw EngineError("ファイル '" + path + "' を読めません。");
    if (!LooksLikeDataFile(path)) throw EngineError("'" + path + "' はデータファイルではないか、壊れています。");
    std::shared_ptr<SqliteDatabase> db(new SqliteDatabase(path));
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
        // One read transaction for the checks: under its lock no other
        // program is in the middle of writing the file.
        db->NewWaitAllowance();
        if (sqlite3_exec(db->db_, "BEGIN", nullptr, nullptr, nullptr) != SQLITE_OK) db->Fail(SQLITE_ERROR);
        // Reading the schema checks the schema pages (and takes the lock);
        // reading the first row of every table checks the tables' root
        // pages. A full page check would read the whole file on every open.
        // A file shorter than its header says was cut off (the engine may
        // call it damaged first).
        const std::string cutOff = "データファイル '" + path + "' が壊れています。(ファイルが途中で切れています)";
        std::vector<std::string> tables;
        try {
            auto schema = db->Prepare("SELECT name FROM sqlite_master WHERE type='table'");
            while (schema->Step()) tables.push_back(schema->ColumnText(0));
        } catch (const DataFileError&) {
            throw;
        } catch (const EngineError&) {
            if (!SizeMatchesHeader(db->db_)) throw EngineError(cutOff);
            throw;
        }
        if (!SizeMatchesHeader(db->db_)) throw EngineError(cutOff);
        for (const auto& t : tables) {
            auto first = db->Prepare("SELECT * FROM " + QuoteIdent(t) + " LIMIT 1");
            first->Step();
        }
        sqlite3_exec(db->db_, "COMMIT", nullptr, nullptr, nullptr);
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

std::shared_ptr<SqliteDatabase> SqliteDatabase::Create(const std::string& path) {
    // An empty file is taken: a temporary name made and locked for the new file.
    struct stat st;
    if (stat(path.c_str(), &st) == 0 && !(S_ISREG(st.st_mode) && st.st_size == 0))
        throw EngineError("ファイル '" + path + "' はすでに存在します。");
    std::shared_ptr<SqliteDatabase> db(new SqliteDatabase(path));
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
        // Writing the application id makes the file a complete, empty
        // database; it bears the mark of a file being built from its first
        // write on (FinishDataFile takes it away).
        db->BeginTrans();
        db->Prepare("PRAGMA application_id = " + std::to_string(kApplicationId))->Step();
        db->Prepare("PRAGMA user_version = " + std::to_string(kBuildingMark))->Step();
        db->CommitTrans();
    } catch (...) {
        db->Close();
        unlink(path.c_str());
        throw;
    }
    return db;
}

void SqliteDatabase::Setup() {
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
int SqliteDatabase::BusyWait(void* self, int count) {
    auto* d = static_cast<SqliteDatabase*>(self);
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
int SqliteDatabase::CommitGuard(void* self) {
    auto* d = static_cast<SqliteDatabase*>(self);
    int moved = 0;
    if (sqlite3_file_control(d->db_, "main", SQLITE_FCNTL_HAS_MOVED, &moved) != SQLITE_OK) moved = 0;
    d->replaced_ = moved != 0;
    return moved;
}

SqliteDatabase::~SqliteDatabase() { Close(); }

void SqliteDatabase::Close() {
    if (!db_) return;
    for (auto& [k, i] : idle_) sqlite3_finalize(i.stmt);
    idle_.clear();
    ForgetTables();
    if (transDepth_ > 0) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    transDepth_ = 0;
    sqlite3_close_v2(db_);
    db_ = nullptr;
}

void SqliteDatabase::Fail(int rc) const {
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

std::unique_ptr<Statement> SqliteDatabase::Prepare(const std::string& sql, bool cached) {
    if (cached) return PrepareKeyed(sql);
    if (!db_) throw EngineError("データファイルが開かれていません。");
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &st, nullptr);
    if (rc != SQLITE_OK) Fail(rc);
    if (!st) throw EngineError("実行する文がありません。");
    return std::make_unique<SqliteStatement>(Self(), st, std::string());
}

std::unique_ptr<SqliteStatement> SqliteDatabase::PrepareKeyed(const std::string& sql) {
    if (!db_) throw EngineError("データファイルが開かれていません。");
    auto it = idle_.find(sql);
    if (it != idle_.end()) {
        sqlite3_stmt* st = it->second.stmt;
        idle_.erase(it);
        return std::make_unique<SqliteStatement>(Self(), st, sql);
    }
    sqlite3_stmt* st = nullptr;
    int rc =
        sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK) Fail(rc);
    if (!st) throw EngineError("実行する文がありません。");
    return std::make_unique<SqliteStatement>(Self(), st, sql);
}

void SqliteDatabase::Release(sqlite3_stmt* stmt, const std::string& key) {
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

std::unique_ptr<Statement> SqliteDatabase::PrepareTranslated(const TranslatedSql& t) {
    auto st = PrepareKeyed(t.sql);
    st->BindAll(t.params);
    return st;
}

SqlDialect SqliteDatabase::Dialect() const { return SqlDialect::File; }

void SqliteDatabase::ForgetLayout() {
    for (auto& [k, i] : idle_) sqlite3_finalize(i.stmt);
    idle_.clear();
}

void SqliteDatabase::BeginTrans() {
    if (!db_) throw EngineError("データファイルが開かれていません。");
    if (transDepth_ == 0) NewWaitAllowance();
    std::string sql = transDepth_ == 0 ? "BEGIN" : "SAVEPOINT velmo" + std::to_string(transDepth_);
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) Fail(rc);
    ++transDepth_;
}

void SqliteDatabase::BeginWrite() {
    if (transDepth_ == 0) return BeginWithLock("BEGIN IMMEDIATE");
    // A savepoint of a transaction that holds the write lock already: one
    // that only read could not wait for it.
    AlsoLock(std::string());
    BeginTrans();
}

// An outermost transaction that takes its lock at once (begin: "BEGIN
// EXCLUSIVE" or "BEGIN IMMEDIATE").
void SqliteDatabase::BeginWithLock(const char* begin) {
    if (!db_) throw EngineError("データファイルが開かれていません。");
    if (transDepth_ != 0) throw EngineError("トランザクションの途中ではファイルをロックできません。");
    NewWaitAllowance();
    int rc = sqlite3_exec(db_, begin, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) Fail(rc);
    ++transDepth_;
}

void SqliteDatabase::LockExclusive() { BeginWithLock("BEGIN EXCLUSIVE"); }

// One write lock for the whole file: every name is covered by it.
void SqliteDatabase::BeginLocked(const std::string&) { BeginWithLock("BEGIN IMMEDIATE"); }

void SqliteDatabase::AlsoLock(const std::string&) {
    if (!db_ || sqlite3_txn_state(db_, "main") != SQLITE_TXN_WRITE)
        throw EngineError("ファイルの書き込みロックを持たないトランザクションです。");
}

void SqliteDatabase::UpdateNumbersByRowId(const std::string& table, const std::vector<std::string>& columns,
                                          const std::vector<Variant>& ids, const std::vector<double>& values) {
    std::string sql = "UPDATE " + QuoteIdent(table) + " SET ";
    for (size_t k = 0; k < columns.size(); ++k) sql += (k ? ", " : "") + QuoteIdent(columns[k]) + " = ?";
    sql += " WHERE rowid = ?";
    auto st = Prepare(sql, true);
    const int n = static_cast<int>(columns.size());
    for (size_t i = 0; i < ids.size(); ++i) {
        st->Reset();
        for (int k = 0; k < n; ++k) st->Bind(k + 1, Variant(values[i * columns.size() + static_cast<size_t>(k)]));
        st->Bind(n + 1, ids[i]);
        st->ExpectChanges(1);
        st->Step();
    }
}

void SqliteDatabase::CommitTrans() {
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

void SqliteDatabase::Rollback() {
    if (!db_) throw EngineError("データファイルが開かれていません。");
    if (transDepth_ == 0) throw EngineError("トランザクションが開始されていません。");
    std::string sql = transDepth_ == 1 ? std::string("ROLLBACK")
                                       : "ROLLBACK TO velmo" + std::to_string(transDepth_ - 1) + "; RELEASE velmo" +
                                             std::to_string(transDepth_ - 1);
    int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    --transDepth_;
    if (rc != SQLITE_OK) Fail(rc);
}

bool SqliteDatabase::HasTable(const std::string& table) {
    if (!db_) return false;
    // Cached: every recorded save asks for the history tables.
    auto st = Prepare("SELECT 1 FROM sqlite_master WHERE type='table' AND name=? COLLATE NOCASE", true);
    st->Bind(1, Variant(table));
    return st->Step();
}

std::vector<std::string> SqliteDatabase::TableNames() {
    std::vector<std::string> out;
    auto st = Prepare("SELECT name FROM sqlite_master WHERE type='table' AND name NOT LIKE 'sqlite%' ORDER BY rowid");
    while (st->Step()) out.push_back(st->ColumnText(0));
    return out;
}

bool SqliteDatabase::HasIndex(const std::string& index) {
    auto st = Prepare("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?");
    st->Bind(1, Variant(index));
    return st->Step();
}

TableInfo SqliteDatabase::ReadTable(const std::string& table) {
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
    return info;
}

void SqliteDatabase::CreateTable(const std::string& table, const std::vector<ColumnInfo>& columns) {
    // Index names are a file's per table.
    Prepare(CreateTableSql(table, columns, SqlDialect::File, "PKey"))->Step();
    SchemaChanged();
    for (const auto& c : columns) {
        if (c.type != jtCounter) continue;
        // An added row without a value gets the next number.
        std::string q = QuoteIdent(table), col = QuoteIdent(c.name);
        Prepare("CREATE TRIGGER " + QuoteIdent(table + "_" + c.name + "_counter") + " AFTER INSERT ON " + q +
                " WHEN NEW." + col + " IS NULL BEGIN UPDATE " + q + " SET " + col + " = (SELECT IFNULL(MAX(" + col +
                "), 0) + 1 FROM " + q + ") WHERE rowid = NEW.rowid; END")
            ->Step();
    }
}

long long SqliteDatabase::RowCountHint(const std::string& table) {
    // A file numbers its rows: the largest number is the count or more after
    // deletes, read from the end of the table at once.
    auto st = Prepare("SELECT max(rowid) FROM " + QuoteIdent(table));
    return st->Step() ? st->Column(0).AsInt() : 0;
}

void SqliteDatabase::ReadingOnce() { Prepare("PRAGMA cache_size = -256")->Step(); }

// A statement of many rows inside a transaction keeps a statement journal
// (the pages it changes, as they were) so that a refused row undoes that
// statement alone; held in memory it costs a few pages per statement instead
// of a write to a temporary file for most rows written.
void SqliteDatabase::WritingMany() { Prepare("PRAGMA temp_store = MEMORY")->Step(); }

void SqliteDatabase::Vacuum() { Prepare("VACUUM")->Step(); }
