// The engine adapter: a data file is an SQLite database (sqlite/), a
// connection URI names a database on a PostgreSQL server (postgres/);
// statements arrive as Jet SQL text and are translated (jetsql.h). Errors
// raise EngineError with a message that names the table, the column and the
// limit where a constraint refused a value.
#pragma once
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/verror.h"
#include "datastore/variant.h"

struct TranslatedSql;
enum class SqlDialect;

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

// A write that did not find its row as it was read: a keyed update or delete
// changed another number of rows than the one it was meant for, because
// another user changed or removed the row since it was read (or added one
// where none was). The caller names the row; the write's transaction is
// rolled back, so nothing of it stays.
class StaleRowError : public EngineError {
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
// database's cache when destroyed. Each engine implements it (sqlite/,
// postgres/).
class Statement {
public:
    virtual ~Statement() = default;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    virtual void Bind(int index, const Variant& v) = 0;  // 1-based
    void BindAll(const std::vector<std::string>& texts);
    // Binds text without going through a Variant (the engine copies it).
    virtual void BindText(int index, std::string_view text) = 0;
    // Steps to the next row; false at the end. Raises EngineError on failure.
    virtual bool Step() = 0;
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
    virtual void StepQueued(long long tag) = 0;
    // The next run of this write (Step or StepQueued, after Reset and the
    // binding) must change exactly `rows` rows; when it changes another
    // number it raises StaleRowError (after StepQueued where the queued
    // write's outcome is read, with its tag as Database::FailedTag). What
    // it and the writes queued with it did is not undone: the transaction
    // is to be rolled back, as a WriteTransaction left uncommitted is. Every
    // keyed UPDATE and DELETE of a write says how many rows it is meant for,
    // so that a row another user changed or removed since it was read is
    // never silently missed.
    void ExpectChanges(long long rows) { expectChanges_ = rows; }
    // The rows of this read (without parameters) are many and are read to
    // their end, as an export reads a table: an engine may send them as a
    // bulk stream rather than as a query's result. The values read are the
    // same. Asked before the first Step.
    virtual void ReadInBulk() {}
    virtual void Reset() = 0;

    virtual int ColumnCount() const = 0;
    virtual std::string ColumnName(int i) const = 0;
    // Engine type code of result column i (from its declared type; 0 for an
    // expression).
    virtual int ColumnTypeCode(int i) const = 0;
    // The value of column i of the current row, by its stored type.
    virtual Variant Column(int i) const = 0;
    virtual bool ColumnIsNull(int i) const = 0;
    virtual long long ColumnInt(int i) const = 0;
    virtual double ColumnDouble(int i) const = 0;
    virtual std::string ColumnText(int i) const = 0;
    // The text of column i without a copy, valid until the next Step, Reset
    // or column call on the same column ("" for NULL).
    virtual std::string_view ColumnView(int i) const = 0;

protected:
    Statement() = default;
    // The count asked for by ExpectChanges (-1: none), forgotten as it is
    // taken: each run checks its own.
    long long TakeExpectedChanges() {
        long long n = expectChanges_;
        expectChanges_ = -1;
        return n;
    }

private:
    long long expectChanges_ = -1;
};

class WriteTransaction;

// An open database: a data file (sqlite/) or a database on a PostgreSQL
// server (postgres/), chosen once by Open and Create from the path.
class Database : public std::enable_shared_from_this<Database> {
public:
    // Opens an existing data file. Refuses, without touching the file, a path
    // that is missing, a file that is not a database and a damaged database.
    // A file opened read-only refuses every write. A server's address
    // (IsServerPath) opens the database on that server instead.
    static std::shared_ptr<Database> Open(const std::string& path, bool readOnly = false);
    // Makes a new empty data file at path; the path must not exist.
    static std::shared_ptr<Database> Create(const std::string& path);

    virtual ~Database() = default;
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    // The path, or for a server the URI without its password.
    const std::string& Path() const { return path_; }
    virtual bool IsOpen() const = 0;
    virtual void Close() = 0;

    // Runs a Jet statement (or several separated by ';').
    void Execute(const std::string& jetSql);
    // Prepares a Jet statement with its literal values bound; the prepared
    // form is cached and reused for statements that differ only in values.
    std::unique_ptr<Statement> PrepareJet(const std::string& jetSql);
    // Prepares SQLite text as written (parameters bound by the caller). A
    // cached statement is kept for reuse after it is destroyed.
    virtual std::unique_ptr<Statement> Prepare(const std::string& sql, bool cached = false) = 0;
    // The read of the rows whose column is one of count codes (at most
    // kInListMost), bound and ready to step: select is SQL that ends in
    // "<column> IN (" ("SELECT * FROM MasItem WHERE CD IN ("). On a file the
    // codes fill a list of 1, 4, 16, 64 or 256 places, the places left over
    // repeating the last code (which finds no row twice), each length
    // prepared once; on a server they go as one array value
    // ("<column> = ANY(?)"), one prepared statement for any number of codes,
    // whose plan the server keeps instead of planning every list anew.
    static constexpr size_t kInListMost = 256;
    virtual std::unique_ptr<Statement> PrepareInList(const std::string& select, const std::string* codes, size_t count);

    // Begins a transaction, or inside one a savepoint. Reads take their locks
    // as they go: a read transaction (ReadTransaction). A transaction that
    // writes begins as a write (BeginWrite, WriteTransaction).
    virtual void BeginTrans() = 0;
    // Begins a transaction that writes: on a file the write lock is taken
    // before anything is read (BEGIN IMMEDIATE), so another program's write
    // makes it wait, at most kBusyTimeoutMs, instead of refusing it when it
    // would write (a transaction that only read first cannot wait for the
    // lock: the file refuses it at once); on a server a transaction (its
    // writes lock their rows). Inside a transaction that already writes it
    // is a savepoint; inside one that only reads it is refused.
    virtual void BeginWrite() = 0;
    // Begins a transaction that holds the file's write lock at once, so no
    // other connection reads or writes until Rollback or Close. Waits at most
    // kBusyTimeoutMs for the transactions of other programs.
    virtual void LockExclusive() = 0;
    // Begins a transaction that reads and then writes what the lock `name`
    // guards (the plan and the procurement rows of one month, the structure
    // lines): on a file the file's write lock, taken before anything is read
    // (other connections read on, none writes until the end); on a server a
    // transaction-level advisory lock on the name (another transaction
    // asking for the same name waits; the rest go on). Two such transactions
    // of one name never interleave, and what the second reads includes what
    // the first wrote. Waits at most kBusyTimeoutMs, then raises the busy
    // message. Only as the outermost transaction.
    virtual void BeginLocked(const std::string& name) = 0;
    // Inside a transaction that writes: holds the lock `name` too, until the
    // transaction ends (on a file the write lock covers it).
    virtual void AlsoLock(const std::string& name) = 0;
    // The outermost WriteTransaction open on this database, or null.
    WriteTransaction* CurrentWrite() const { return write_; }
    // The end of a SELECT that locks the rows it reads until the transaction
    // ends, for the check of a write: on a server " FOR UPDATE" (a row
    // another user's transaction has changed and not yet committed is waited
    // for, at most kBusyTimeoutMs, and then read as committed), so the rows
    // are written as they were checked; "" on a file, whose write lock keeps
    // every row as it was read.
    virtual std::string RowLockClause() const = 0;
    // The columns of a SELECT that give the server's session user
    // (", session_user"), or "" where there is none (a file).
    virtual std::string SessionUserColumn() const = 0;
    virtual void CommitTrans() = 0;
    virtual void Rollback() = 0;
    int TransDepth() const { return transDepth_; }
    // Waits for the writes queued by Statement::StepQueued; raises the error
    // of a refused one (see there). Nothing to do on a file.
    virtual void FlushQueued() = 0;
    // The tag of the queued write whose refusal was raised since the last
    // StepQueued or FlushQueued; -1 when none was.
    virtual long long FailedTag() const = 0;

    virtual bool HasTable(const std::string& table) = 0;
    // The table has a column of this name (ASCII case-insensitive); an
    // engine may answer without reading the columns' types.
    virtual bool HasColumn(const std::string& table, const std::string& column) {
        return HasTable(table) && Table(table).Find(column) != nullptr;
    }
    // Columns of a table in their order; raises EngineError when it is missing.
    const TableInfo& Table(const std::string& table);
    virtual std::vector<std::string> TableNames() = 0;
    virtual bool HasIndex(const std::string& index) = 0;

    // Forgets what it knows of the layout after a CREATE, ALTER or DROP run
    // through Prepare (Execute does it itself).
    void SchemaChanged();

    // Makes a table with these columns (the key columns its primary key, a
    // counter column numbering added rows) under the same limits and
    // constraint names on either engine (ColumnDefinition, jetsql.h).
    virtual void CreateTable(const std::string& table, const std::vector<ColumnInfo>& columns) = 0;

    // Row identity for updatable recordsets: the expression that selects a
    // row's identity from table, the condition that finds the row again by it
    // (one parameter) and what an UPDATE returns as the row's new identity
    // ("" when it keeps it).
    virtual std::string RowIdColumn(const std::string& table) const = 0;
    virtual std::string RowIdMatch() const = 0;
    virtual std::string RowIdReturning() const = 0;
    // Writes number columns of many rows, each found by its identity (as
    // RowIdColumn reads it): the row ids[i] gets values[i * columns.size() +
    // k] in columns[k]. On a server a few set-based statements (the values
    // sent as arrays, joined to the table by row identity) instead of one
    // statement per row; on a file a prepared update per row, which is the
    // file's own floor. Inside the caller's transaction; raises the error of
    // a refused value, and StaleRowError when not every row was found.
    virtual void UpdateNumbersByRowId(const std::string& table, const std::vector<std::string>& columns,
                                      const std::vector<Variant>& ids, const std::vector<double>& values) = 0;
    // Adds many rows to a table, asking next for each until it returns false
    // (it fills the values of one row, in the order of columns). On a server
    // the rows go as one COPY ... FROM STDIN, streamed as next gives them; on
    // a file a prepared INSERT per row, which is the file's own floor. The
    // same checks refuse a value with the same message as an INSERT; a
    // refusal (or an error raised by next) leaves the table as it was before
    // the call, inside the caller's transaction.
    virtual void InsertRows(const std::string& table, const std::vector<std::string>& columns,
                            const std::function<bool(std::vector<Variant>& row)>& next);
    // InsertRows costs less than prepared statements of many rows each (a
    // server's COPY); on a file it costs more, and statements are the faster
    // way to write a batch.
    virtual bool InsertRowsPays() const { return false; }
    // A number of rows at least the table's row count, cheaply.
    virtual long long RowCountHint(const std::string& table) = 0;
    // What a bulk write (an import, a copy) wrote into one table: the rows
    // written, or kWholeTable when it filled the table as a whole (an empty
    // table, or one it emptied first).
    static constexpr long long kWholeTable = -1;
    struct TableWrite {
        std::string table;
        long long rows = kWholeTable;
    };
    // After a bulk write has been committed: a server renews its statistics
    // of a table (ANALYZE) when they no longer describe it, that is after a
    // fill (the whole table, or a table its statistics took for empty) or
    // when the rows written are at least a tenth of the rows its statistics
    // count, so that its next reads by key take the key's index instead of
    // scanning a table it still takes for small; a few rows written into a
    // large table leave them (renewing them costs more than the write, and
    // the server's own autovacuum renews them when enough has changed).
    // Nothing on a file. Best effort: a table another program is analysing
    // is skipped, and a server that refuses keeps its older statistics.
    virtual void RenewStatistics(const std::vector<TableWrite>& writes) = 0;
    // The reads that follow visit most pages once (a listing of a large
    // structure): a file keeps a small page cache for them, the pages the
    // key indexes share staying in it; nothing on a server.
    virtual void ReadingOnce() = 0;
    // The writes that follow go many rows to a statement inside one
    // transaction (an import): a file keeps what would undo a single
    // statement (its statement journal) in memory instead of writing it to a
    // temporary file; nothing on a server. Asked before the transaction.
    virtual void WritingMany() = 0;
    // Removes dead space and renews the statistics: VACUUM on a file (in
    // place), VACUUM ANALYZE of this program's tables on a server.
    virtual void Vacuum() = 0;

protected:
    explicit Database(std::string path) : path_(std::move(path)) {}
    // The engine's form of the statements TranslateJetSql makes.
    virtual SqlDialect Dialect() const = 0;
    // Prepares a translated Jet statement and binds its values.
    virtual std::unique_ptr<Statement> PrepareTranslated(const TranslatedSql& t) = 0;
    // The layout of a table read from the database; no columns when it has
    // no such table.
    virtual TableInfo ReadTable(const std::string& table) = 0;
    // Drops the prepared statements that may refer to the layout before a
    // change of it.
    virtual void ForgetLayout() = 0;
    // Forgets the layouts Table has read (the database is closed).
    void ForgetTables() { tables_.clear(); }
    // The CREATE TABLE text of CreateTable on an engine of dialect, its
    // primary key named keyName.
    static std::string CreateTableSql(const std::string& table, const std::vector<ColumnInfo>& columns,
                                      SqlDialect dialect, const std::string& keyName);

    std::string path_;
    int transDepth_ = 0;

private:
    friend class WriteTransaction;
    // The outermost WriteTransaction open on this database, if any.
    WriteTransaction* write_ = nullptr;
    // The engines: a data file (sqlite/) and a database on a server
    // (postgres/; without the server engine, one message refusing every URI).
    static std::shared_ptr<Database> OpenFile(const std::string& path, bool readOnly);
    static std::shared_ptr<Database> CreateFile(const std::string& path);
    static std::shared_ptr<Database> OpenServer(const std::string& uri, bool readOnly);

    std::unordered_map<std::string, TableInfo> tables_;
};

// One write of the program: every change of the data runs in one, so that
// it is written as a whole or not at all, waits for other desks as documented
// and is checked against what was read.
//  - It begins as a write (Database::BeginWrite), or with a lock taken before
//    anything is read (Database::BeginLocked) for a write whose checks read
//    more than the rows it writes (the loop check of the structure lines, the
//    month of the planning writes), so that two such writes never
//    interleave. Inside a transaction that already writes it is a savepoint
//    (and holds the lock too).
//  - Its keyed updates and deletes say how many rows they are meant for
//    (Statement::ExpectChanges); its checks read the rows they write with
//    Database::RowLockClause.
//  - What the write records of itself in the data (a history of the change,
//    a version stamp of the data it changed) runs just before the commit, in
//    the transaction (BeforeCommit). What lives outside the data (a desk's
//    settings marks) runs after the commit of the outermost transaction
//    (AfterCommit): a failure there is reported and does not take the commit
//    back, so a write that committed is reported as written.
//  - Left without Commit (a refusal, an error, an exception) it is rolled
//    back, and nothing of it stays.
class WriteTransaction {
public:
    explicit WriteTransaction(Database& db);
    WriteTransaction(Database& db, const std::string& lock);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    Database& Db() const { return db_; }
    // Holds the lock `lock` too, until the transaction ends.
    void Lock(const std::string& lock);
    // Runs inside the transaction just before it commits.
    void BeforeCommit(std::function<void()> action);
    // Runs once the outermost transaction has committed (for a savepoint
    // inside a WriteTransaction: when that one has). A failure is reported
    // through the data store's error report (NotifyError); the data stays
    // written.
    void AfterCommit(std::function<void()> action);
    // Runs the BeforeCommit actions and commits; raises the engine's error
    // when the commit is refused (the transaction is then rolled back).
    void Commit();

private:
    Database& db_;
    int depth_ = 0;                      // the transaction depth it began at
    WriteTransaction* outer_ = nullptr;  // the WriteTransaction it is a savepoint of
    bool outermost_ = false;             // it is the outermost transaction
    bool done_ = false;
    std::vector<std::function<void()>> before_, after_;
};

// A read transaction for the length of a load: one consistent view of the
// data and one lock instead of one per statement. Inside a transaction it is
// a savepoint. It ends (nothing was written) when it goes out of scope.
class ReadTransaction {
public:
    explicit ReadTransaction(Database& db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    Database& db_;
    int depth_ = 0;
};

// The message of a StaleRowError the caller has not named the row for.
std::string StaleRowMessage();

// The address of a database on a PostgreSQL server rather than a file path:
// what libpq reads as one, a connection URI (postgresql://... or
// postgres://..., the scheme in any case) or keyword=value pairs with a
// keyword of libpq's ("host=db dbname=velmo"). Asked only by the factories
// of the engine (Database::Open) and of the store (DataStore::At).
bool IsServerPath(const std::string& path);
// The address as libpq takes it: a URI's scheme in lower case (libpq knows
// no other spelling), anything else as it is.
std::string LibpqAddress(const std::string& address);
// The path as shown to the user in every message, caption and settings
// value: a URI without anything libpq would take as a password (the one
// display function of an address).
std::string DisplayPath(const std::string& path);
// DisplayPath's text form of an address: the password of "user:password@"
// (up to the last '@' before the parameters, so that a password written with
// '@' or '/' goes whole) and the parameters password and sslpassword (their
// names as libpq decodes them, in any case) left out, everything else as
// written.
std::string UriWithoutPassword(const std::string& uri);
// The engine's part of DisplayPath: the URI as shown, given its text form
// without a password. The server engine checks it with libpq's own parser and
// rebuilds the URI from the parsed parameters when libpq would still find a
// password in it; without the server engine it is the text form.
std::string ServerAddressShown(const std::string& uri, const std::string& withoutPassword);
// A text as one part of a URI: every byte but letters, digits and -._~ as %XX.
std::string UriEscape(const std::string& s);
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

// True when the file begins with the SQLite header.
bool LooksLikeDataFile(const std::string& path);

// A new data file (Database::Create) bears a mark from its first write on
// until it is finished: a file found under a temporary name with the mark is
// the leftover of a run that ended before it was complete. The mark is read
// from the file as last committed: what a transaction that never ended left
// in its journal beside it (path, open at fd) is rolled back first.
void FinishDataFile(const std::string& path);
bool IsUnfinishedDataFile(const std::string& path, int fd);
// The engine's own check of every page and every limit of the data file at
// path: "" when it finds nothing, else what it found.
std::string DataFileIntegrity(const std::string& path);
