// The engine adapter: a data file is an SQLite database; statements arrive as
// Jet SQL text and are translated (jetsql.h). Errors raise EngineError with a
// message that names the table, the column and the limit where a constraint
// refused a value.
#pragma once
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/verror.h"
#include "datastore/variant.h"

struct sqlite3;
struct sqlite3_stmt;
class ServerConnection;
struct ServerStatement;

class EngineError : public VelmoError {
public:
    explicit EngineError(const std::string& message) : VelmoError("EngineError", message) {}
};

// An error of the data file as a whole rather than of a value written: the
// file is in use by another program, was replaced under its path, is
// read-only, or the disk is full or failing.
class DataFileError : public EngineError {
public:
    using EngineError::EngineError;
};

// How long any wait for a lock on a data file may last, in milliseconds: one
// bound for every connection and every wait. The waits of one transaction
// share it, so a transaction that meets another program's lock again and
// again gives up after this long in all.
constexpr int kBusyTimeoutMs = 3000;

struct ColumnInfo {
    std::string name;
    int type = 0;  // engine type code (jetsql.h)
    int size = 0;  // text size in characters
    bool key = false;
};

struct TableInfo {
    std::string name;
    std::vector<ColumnInfo> columns;
    const ColumnInfo* Find(const std::string& column) const;  // ASCII case-insensitive
};

class Database;

// A prepared statement. Obtained from Database::Prepare; returns itself to the
// database's cache when destroyed.
class Statement {
public:
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void Bind(int index, const Variant& v);  // 1-based
    void BindAll(const std::vector<std::string>& texts);
    // Binds text without going through a Variant (the engine copies it).
    void BindText(int index, std::string_view text);
    // Steps to the next row; false at the end. Raises EngineError on failure.
    bool Step();
    // Runs a write (INSERT, UPDATE, DELETE) whose caller needs nothing back
    // from it and ends its work at the first refused write (a bulk run). On
    // a server inside a transaction the write is queued and sent without
    // waiting for its outcome (libpq's pipeline mode); outcomes are read at
    // the next statement that waits for the server (any read or other write,
    // the commit, Database::FlushQueued) or every few hundred writes.
    // Otherwise it is Step(). A refused write raises the same error as Step()
    // would, at that point: every write queued before it is then written,
    // it and every write queued after it are not, and Database::FailedTag()
    // is its tag. The values bound are used up: the statement is reset and
    // bound again before it runs again.
    void StepQueued(long long tag);
    void Reset();

    int ColumnCount() const;
    std::string ColumnName(int i) const;
    // Engine type code of result column i (from its declared type; 0 for an
    // expression).
    int ColumnTypeCode(int i) const;
    // The value of column i of the current row, by its stored type.
    Variant Column(int i) const;
    bool ColumnIsNull(int i) const;
    long long ColumnInt(int i) const;
    double ColumnDouble(int i) const;
    std::string ColumnText(int i) const;
    // The text of column i without a copy, valid until the next Step, Reset
    // or column call on the same column ("" for NULL).
    std::string_view ColumnView(int i) const;

    sqlite3_stmt* Handle() const { return stmt_; }

private:
    friend class Database;
    Statement(std::shared_ptr<Database> db, sqlite3_stmt* stmt, std::string key);
    Statement(std::shared_ptr<Database> db, std::unique_ptr<ServerStatement> server);
    bool ServerStep();
    void ServerQueue(long long tag);
    std::shared_ptr<Database> db_;
    sqlite3_stmt* stmt_;
    std::string key_;
    std::unique_ptr<ServerStatement> server_;  // the server engine's statement, or null
};

class Database : public std::enable_shared_from_this<Database> {
public:
    // Opens an existing data file. Refuses, without touching the file, a path
    // that is missing, a file that is not a database and a damaged database.
    // A file opened read-only refuses every write. A PostgreSQL connection URI
    // (IsServerPath) opens the database on that server instead.
    static std::shared_ptr<Database> Open(const std::string& path, bool readOnly = false);
    // Makes a new empty data file at path; the path must not exist.
    static std::shared_ptr<Database> Create(const std::string& path);

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The path, or for a server the URI without its password.
    const std::string& Path() const { return path_; }
    // The data lives on a server rather than in a file. Only the data store
    // asks: the few operations that differ are operations of this class.
    bool IsServer() const { return server_ != nullptr; }
    bool IsOpen() const { return db_ != nullptr || server_ != nullptr; }
    void Close();

    // Runs a Jet statement (or several separated by ';').
    void Execute(const std::string& jetSql);
    // Prepares a Jet statement with its literal values bound; the prepared
    // form is cached and reused for statements that differ only in values.
    std::unique_ptr<Statement> PrepareJet(const std::string& jetSql);
    // Prepares SQLite text as written (parameters bound by the caller). A
    // cached statement is kept for reuse after it is destroyed.
    std::unique_ptr<Statement> Prepare(const std::string& sql, bool cached = false);

    void BeginTrans();
    // Begins a transaction that holds the file's write lock at once, so no
    // other connection reads or writes until Rollback or Close. Waits at most
    // kBusyTimeoutMs for the transactions of other programs.
    void LockExclusive();
    void CommitTrans();
    void Rollback();
    int TransDepth() const { return transDepth_; }
    // Waits for the writes queued by Statement::StepQueued; raises the error
    // of a refused one (see there). Nothing to do on a file.
    void FlushQueued();
    // The tag of the queued write whose refusal was raised since the last
    // StepQueued or FlushQueued; -1 when none was.
    long long FailedTag() const;

    bool HasTable(const std::string& table);
    // Columns of a table in their order; raises EngineError when it is missing.
    const TableInfo& Table(const std::string& table);
    std::vector<std::string> TableNames();

    sqlite3* Handle() const { return db_; }
    // Forgets what it knows of the layout after a CREATE, ALTER or DROP run
    // through Prepare (Execute does it itself).
    void SchemaChanged();

    // Row identity for updatable recordsets: the expression that selects a
    // row's identity from table, the condition that finds the row again by it
    // (one parameter) and what an UPDATE returns as the row's new identity
    // ("" when it keeps it).
    std::string RowIdColumn(const std::string& table) const;
    std::string RowIdMatch() const;
    std::string RowIdReturning() const;
    // A number of rows at least the table's row count, cheaply.
    long long RowCountHint(const std::string& table);
    // After a bulk write (an import, a copy) has been committed: a server
    // renews its statistics of these tables at once (ANALYZE), so that its
    // next reads by key take the key's index at once instead of scanning a
    // table it still takes for small; nothing on a file. Best effort: a
    // server that refuses keeps its older statistics.
    void RenewStatistics(const std::vector<std::string>& tables);
    // The reads that follow visit most pages once (a listing of a large
    // structure): a file keeps a small page cache for them, the pages the
    // key indexes share staying in it; nothing on a server.
    void ReadingOnce();
    // Removes dead space and renews the statistics: VACUUM on a file (in
    // place), VACUUM ANALYZE of this program's tables on a server.
    void Vacuum();

    // Raises EngineError for the last error of the connection (DataFileError
    // for an error of the whole file).
    [[noreturn]] void Fail(int rc) const;

private:
    friend class Statement;
    explicit Database(std::string path);
    static std::shared_ptr<Database> OpenServer(const std::string& uri, bool readOnly);
    std::unique_ptr<Statement> PrepareServer(const std::string& serverSql);
    void Setup();
    static int BusyWait(void* self, int count);
    static int CommitGuard(void* self);
    // A new transaction begins: its waits for locks get the whole bound again.
    void NewWaitAllowance() { waitUntil_ = 0; }
    std::unique_ptr<Statement> PrepareKeyed(const std::string& sql);
    void Release(sqlite3_stmt* stmt, const std::string& key);

    std::string path_;
    sqlite3* db_ = nullptr;
    int transDepth_ = 0;
    struct Idle {
        sqlite3_stmt* stmt;
        unsigned long long released;  // release number: smaller is older
    };
    std::multimap<std::string, Idle> idle_;  // cached statements not in use
    unsigned long long releases_ = 0;
    std::unordered_map<std::string, TableInfo> tables_;
    long long waitUntil_ = 0;  // end of the current wait allowance (ms of a steady clock); 0: none yet
    bool replaced_ = false;    // the last commit was refused: the file at the path is another one
    long long failedTag_ = -1;  // file: see FailedTag
    std::unique_ptr<ServerConnection> server_;  // the server engine, or null for a file
};

// A PostgreSQL connection URI (postgresql://... or postgres://...) rather
// than a file path.
bool IsServerPath(const std::string& path);
// The path as shown to the user: a URI without its password.
std::string DisplayPath(const std::string& path);
// The connection URI of a database on a server: host a name or address, or
// the folder of the server's Unix socket (beginning with '/'); port and user
// may be empty (libpq's defaults). No password: libpq takes it from
// ~/.pgpass or PGPASSWORD.
std::string ServerUri(const std::string& host, const std::string& port, const std::string& database,
                      const std::string& user);

// Messages of refused values, one wording for both engines: a named check
// "<table>.<column>:<kind>[:<limit>]", a duplicate key, a key column left
// empty.
std::string CheckMessage(const std::string& constraintName);
std::string DuplicateKeyMessage(const std::string& table, const std::string& keyColumns);
std::string MissingKeyMessage(const std::string& table, const std::string& column);

// The message for a data file that another program keeps locked.
std::string BusyMessage(const std::string& path);

// Message of an SQLite error in the words of this program: constraint
// failures name the table, the column and the limit.
std::string EngineMessage(const std::string& sqliteMessage, int extendedCode);

// True when the file begins with the SQLite header.
bool LooksLikeDataFile(const std::string& path);
