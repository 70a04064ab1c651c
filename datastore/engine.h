// The engine adapter: a data file is an SQLite database (sqlite/), a
// connection URI names a database on a PostgreSQL server (postgres/);
// statements arrive as Jet SQL text and are translated (jetsql.h). Errors
// raise EngineError with a message that names the table, the column and the
// limit where a constraint refused a value.
#pragma once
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
};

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

    virtual void BeginTrans() = 0;
    // Begins a transaction that holds the file's write lock at once, so no
    // other connection reads or writes until Rollback or Close. Waits at most
    // kBusyTimeoutMs for the transactions of other programs.
    virtual void LockExclusive() = 0;
    // Begins a transaction that reads and then writes what the lock `name`
    // guards (the plan and the procurement rows of one month): on a file the
    // file's write lock, taken before anything is read (other connections
    // read on, none writes until the end); on a server a transaction-level
    // advisory lock on the name (another transaction asking for the same
    // name waits; the rest go on). Two such transactions of one name never
    // interleave, and what the second reads includes what the first wrote.
    // Waits at most kBusyTimeoutMs, then raises the busy message. Only as
    // the outermost transaction.
    virtual void BeginLocked(const std::string& name) = 0;
    // Inside a transaction begun by BeginLocked: holds the lock `name` too,
    // until the transaction ends (on a file the write lock covers it).
    virtual void AlsoLock(const std::string& name) = 0;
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
    // a refused value.
    virtual void UpdateNumbersByRowId(const std::string& table, const std::vector<std::string>& columns,
                                      const std::vector<Variant>& ids, const std::vector<double>& values) = 0;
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
    // The engines: a data file (sqlite/) and a database on a server
    // (postgres/; without the server engine, one message refusing every URI).
    static std::shared_ptr<Database> OpenFile(const std::string& path, bool readOnly);
    static std::shared_ptr<Database> CreateFile(const std::string& path);
    static std::shared_ptr<Database> OpenServer(const std::string& uri, bool readOnly);

    std::unordered_map<std::string, TableInfo> tables_;
};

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
