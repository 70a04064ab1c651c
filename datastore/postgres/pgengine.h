// The server engine: a Velmo database in a PostgreSQL database, reached over
// libpq. Database::Open and Database::Create choose it for a server's address;
// nothing above the data store sees the difference. docs/datastore.md ("The
// server engine") records the decisions.
#pragma once
#include <libpq-fe.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "datastore/engine.h"

class PgStatement;

class ServerConnection {
public:
    // Connects; raises EngineError naming the database (without password).
    explicit ServerConnection(const std::string& uri);
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    const std::string& Display() const { return display_; }

    struct Column {
        std::string name;
        int type = 0;  // engine type code (jetsql.h)
        int size = 0;
        bool key = false;
        int attnum = 0;
    };
    struct Table {
        unsigned oid = 0;
        std::string name;
        std::vector<Column> columns;
    };
    // The tables of the current schema in the order they were made, read
    // once and again after a change of the schema.
    const std::vector<Table>& Tables();
    // A table by its name, ASCII case-insensitive: its columns' names (their
    // types and keys are read only by DescribedTable).
    const Table* FindTable(const std::string& name);
    // The same with every column's type and key.
    const Table* DescribedTable(const std::string& name);
    // Reads the columns' types and keys now (before a write, which may fail
    // in a transaction that then answers no query until it is rolled back).
    void Describe() { Load(true); }
    // The names of every table and column for ServerSql (jetsql.h).
    const std::unordered_map<std::string, std::string>& Names();
    // Engine type code of a column given by table oid and column number.
    int TypeOf(unsigned oid, int attnum);
    void SchemaChanged();

    // The name of the prepared statement of sql (server text), preparing it
    // the first time, and its description. At most kPreparedLimit are kept
    // on the server; a statement still in use whose name was given up is
    // prepared again when it runs (ServerStatement keeps its text).
    using Description = std::shared_ptr<const PGresult>;
    std::string PreparedName(const std::string& sql, Description* description);
    static constexpr size_t kPreparedLimit = 256;
    // The statement of sql is prepared on the server under name.
    bool Holds(const std::string& sql, const std::string& name) const;
    // Runs a statement without parameters; raises EngineError on failure.
    void Command(const std::string& sql);
    // Raises the error of a failed result in this program's words; params
    // and targets (may be null) name the column a refused value was meant for.
    [[noreturn]] void Fail(PGresult* r, const std::vector<std::optional<std::string>>* params = nullptr,
                           const std::vector<std::string>* targets = nullptr);

    PGconn* Conn() const { return conn_; }

    // Writes queued in pipeline mode (Statement::StepQueued). They run under
    // one savepoint per batch; a refused one is found when the batch's
    // outcomes are read: the batch is rolled back to its savepoint and the
    // writes before the refused one are run again, so that exactly those
    // stay written, as if each had waited for its outcome.
    struct Queued {
        long long tag = 0;
        std::string name;  // prepared statement
        std::vector<std::optional<std::string>> params;
        std::vector<std::string> targets;
        long long expect = -1;  // rows it must change (Statement::ExpectChanges); -1: any
    };
    // Sends a write without waiting; flushes every kQueueLimit writes. False
    // (nothing sent) when the connection cannot enter pipeline mode.
    bool Queue(Queued q);
    // Makes the connection free for another statement: the rows still to
    // come of a streamed read are held by its statement, and the outcomes of
    // the queued writes are read; raises the error of the first refused one
    // (FailedTag is then its tag). Every statement that waits for the server
    // calls it first, so a read sees the writes queued before it.
    void Flush();
    // The read whose rows are coming over the connection now (one at a time,
    // libpq's single-row mode), or none.
    void Streaming(PgStatement* st) { stream_ = st; }
    PgStatement* Stream() const { return stream_; }
    // A read given up before its end failed inside a transaction: the error
    // that every later statement of the transaction meets (the server then
    // refuses them as "in a failed transaction") is this one.
    void Abandoned(PGresult* error);
    // Forgets the queued writes (the transaction is being rolled back).
    void Discard();
    long long FailedTag() const { return failedTag_; }
    void ResetFailedTag() { failedTag_ = -1; }
    void MarkFailed(long long tag) { failedTag_ = tag; }
    static constexpr size_t kQueueLimit = 500;

private:
    std::vector<Queued> queued_;
    PgStatement* stream_ = nullptr;
    PGresult* abandoned_ = nullptr;
    long long failedTag_ = -1;
    // Ends the pipeline of the queued writes q: sends the batch's release
    // and the sync and reads every outcome. Returns the index of the first
    // refused write, -2 when the batch's savepoint was refused, -1 when all
    // went through; the refusal's result in *why (null for a write that ran
    // but changed another number of rows than it expected); *sent false when
    // the end could not be sent (a lost connection).
    int EndPipeline(const std::vector<Queued>& q, PGresult** why, bool* sent);
    // Reads the tables and columns (described: with their types and keys).
    void Load(bool described = false);
    PGconn* conn_ = nullptr;
    std::string display_;
    bool loaded_ = false;
    bool described_ = false;
    std::vector<Table> tables_;
    std::unordered_map<std::string, std::string> names_;
    struct Prepared {
        std::string name;
        Description description;
    };
    void DropPrepared();
    std::unordered_map<std::string, Prepared> prepared_;
    unsigned long long nextName_ = 0;
};

// A value as the server reads it from text: numbers in full precision with
// a '.' whatever the locale, booleans as -1/0 like the files keep them.
std::string ServerText(const Variant& v);
// The value of a field as the server sends it in text, by the column's type.
Variant ServerValue(Oid type, const char* text, size_t length, bool null);

// libpq reads the address as it is written (pgaddress.cpp): it can read it
// at all, and what it reads besides the password is what it reads from the
// address as shown (a password written with '@' or '/' in it would become
// part of the host, the port or the database name). Only then is libpq given
// the address, so that none of its messages quotes a password.
bool ReadsAsWritten(const std::string& address);
// The message for an address libpq would not read as written.
std::string UnreadableAddressMessage(const std::string& shown);

class PgDatabase;

// A statement on the server: its prepared statement, the values bound and the
// rows of the last run. A read's rows are taken as they arrive, one at a time
// (libpq's single-row mode): a large result is never held whole. When another
// statement needs the connection before a read has taken all its rows, the
// rest are read into the read's own compact store first (HoldRest), so reads
// may interleave as on a file. A write's rows (RETURNING) come at once.
class PgStatement final : public Statement {
public:
    PgStatement(std::shared_ptr<PgDatabase> db, std::string sql);
    ~PgStatement() override;

    void Bind(int index, const Variant& v) override;
    void BindText(int index, std::string_view text) override;
    bool Step() override;
    void StepQueued(long long tag) override;
    void ReadInBulk() override { bulk_ = true; }
    void Reset() override;

    int ColumnCount() const override;
    std::string ColumnName(int i) const override;
    int ColumnTypeCode(int i) const override;
    Variant Column(int i) const override;
    bool ColumnIsNull(int i) const override;
    long long ColumnInt(int i) const override;
    double ColumnDouble(int i) const override;
    std::string ColumnText(int i) const override;
    std::string_view ColumnView(int i) const override;

    // Reads the rows still to come into this statement (another statement
    // needs the connection).
    void HoldRest();

private:
    friend class PgDatabase;
    // The result that names the columns: the last run's, or before any run
    // the prepared statement's description.
    const PGresult* Shape() const { return result_ ? result_ : description_.get(); }
    struct FieldText {
        const char* text;
        size_t length;
        bool null;
    };
    // Field i of the current row.
    FieldText Value(int i) const;
    // The next row of a streamed read; false at its end.
    bool NextStreamed();
    // The next row of a read in bulk (COPY ... TO STDOUT); false at its end.
    bool NextCopied();
    // Reads and drops the rows still to come (the statement is reset or
    // destroyed before its end).
    void Abandon();
    // Rows read ahead by HoldRest: their fields' texts one after another,
    // and per field its start in the texts (-1 for null) and its length.
    struct Held {
        std::string texts;
        std::vector<std::pair<long long, size_t>> fields;
        size_t rows = 0;
        long long current = -1;     // the row taken, -1 while it is still result_'s
        size_t next = 0;            // the row after it
        PGresult* error = nullptr;  // the stream ended in it after the rows
    };
    std::unique_ptr<Held> held_;
    bool streaming_ = false;
    // A read in bulk: its rows come as COPY's text lines, the current one
    // decoded into copied_ (rows 1 once a row was taken).
    bool bulk_ = false;
    bool copying_ = false;
    Held copied_;
    std::shared_ptr<PgDatabase> db_;
    std::string sql_;
    std::string name_;
    ServerConnection::Description description_;
    std::vector<std::optional<std::string>> params_;
    std::vector<std::string> targets_;
    bool write_ = false;  // INSERT, UPDATE or DELETE
    PGresult* result_ = nullptr;
    int row_ = -1;
};

class PgDatabase final : public Database {
public:
    // Connects; a read-only database refuses every write.
    static std::shared_ptr<PgDatabase> Open(const std::string& uri, bool readOnly);
    ~PgDatabase() override;

    bool IsOpen() const override { return conn_ != nullptr; }
    void Close() override;
    std::unique_ptr<Statement> Prepare(const std::string& sql, bool cached = false) override;
    std::unique_ptr<Statement> PrepareInList(const std::string& select, const std::string* codes,
                                             size_t count) override;

    void BeginTrans() override;
    void BeginWrite() override;
    void LockExclusive() override;
    void BeginLocked(const std::string& name) override;
    void AlsoLock(const std::string& name) override;
    std::string RowLockClause() const override { return " FOR UPDATE"; }
    std::string SessionUserColumn() const override { return ", session_user"; }
    void CommitTrans() override;
    void Rollback() override;
    void FlushQueued() override;
    long long FailedTag() const override;

    bool HasTable(const std::string& table) override;
    bool HasColumn(const std::string& table, const std::string& column) override;
    std::vector<std::string> TableNames() override;
    bool HasIndex(const std::string& index) override;
    void CreateTable(const std::string& table, const std::vector<ColumnInfo>& columns) override;

    std::string RowIdColumn(const std::string& table) const override { return table + ".ctid::text"; }
    std::string RowIdMatch() const override { return "ctid = ?::tid"; }
    std::string RowIdReturning() const override { return " RETURNING ctid::text"; }
    void UpdateNumbersByRowId(const std::string& table, const std::vector<std::string>& columns,
                              const std::vector<Variant>& ids, const std::vector<double>& values) override;
    void InsertRows(const std::string& table, const std::vector<std::string>& columns,
                    const std::function<bool(std::vector<Variant>& row)>& next) override;
    bool InsertRowsPays() const override { return true; }
    // The planner's estimate rather than a count (which reads the table):
    // near the count, not always at least it.
    long long RowCountHint(const std::string& table) override;
    void RenewStatistics(const std::vector<TableWrite>& writes) override;
    void ReadingOnce() override {}
    void WritingMany() override {}
    void Vacuum() override;

protected:
    SqlDialect Dialect() const override;
    std::unique_ptr<Statement> PrepareTranslated(const TranslatedSql& t) override;
    TableInfo ReadTable(const std::string& table) override;
    void ForgetLayout() override;

private:
    friend class PgStatement;
    explicit PgDatabase(std::string display) : Database(std::move(display)) {}
    // The connection; raises EngineError when the database was closed.
    ServerConnection& Conn() const;
    std::unique_ptr<PgStatement> PrepareServer(const std::string& serverSql);
    std::unique_ptr<ServerConnection> conn_;
};
