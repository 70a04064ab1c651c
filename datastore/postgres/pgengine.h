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
    const Table* FindTable(const std::string& name);  // ASCII case-insensitive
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
    };
    // Sends a write without waiting; flushes every kQueueLimit writes. False
    // (nothing sent) when the connection cannot enter pipeline mode.
    bool Queue(Queued q);
    // Reads the outcomes of the queued writes; raises the error of the first
    // refused one (FailedTag is then its tag). Every statement that waits for
    // the server calls it first, so a read sees the writes queued before it.
    void Flush();
    // Forgets the queued writes (the transaction is being rolled back).
    void Discard();
    long long FailedTag() const { return failedTag_; }
    void ResetFailedTag() { failedTag_ = -1; }
    void MarkFailed(long long tag) { failedTag_ = tag; }
    static constexpr size_t kQueueLimit = 500;

private:
    std::vector<Queued> queued_;
    long long failedTag_ = -1;
    // Ends the pipeline of count queued writes: sends the batch's release
    // and the sync and reads every outcome. Returns the index of the first
    // refused write, -2 when the batch's savepoint was refused, -1 when all
    // went through; the refusal's result in *why; *sent false when the end
    // could not be sent (a lost connection).
    int EndPipeline(size_t count, PGresult** why, bool* sent);
    void Load();
    PGconn* conn_ = nullptr;
    std::string display_;
    bool loaded_ = false;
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
// The value of a result field by the column's type.
Variant ServerValue(const PGresult* r, int row, int col);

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
// rows of the last run (read at once: one round trip).
class PgStatement final : public Statement {
public:
    PgStatement(std::shared_ptr<PgDatabase> db, std::string sql);
    ~PgStatement() override;

    void Bind(int index, const Variant& v) override;
    void BindText(int index, std::string_view text) override;
    bool Step() override;
    void StepQueued(long long tag) override;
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

private:
    friend class PgDatabase;
    // The result that names the columns: the last run's, or before any run
    // the prepared statement's description.
    const PGresult* Shape() const { return result_ ? result_ : description_.get(); }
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

    void BeginTrans() override;
    void LockExclusive() override;
    void BeginLocked(const std::string& name) override;
    void AlsoLock(const std::string& name) override;
    void CommitTrans() override;
    void Rollback() override;
    void FlushQueued() override;
    long long FailedTag() const override;

    bool HasTable(const std::string& table) override;
    std::vector<std::string> TableNames() override;
    bool HasIndex(const std::string& index) override;
    void CreateTable(const std::string& table, const std::vector<ColumnInfo>& columns) override;

    std::string RowIdColumn(const std::string& table) const override { return table + ".ctid::text"; }
    std::string RowIdMatch() const override { return "ctid = ?::tid"; }
    std::string RowIdReturning() const override { return " RETURNING ctid::text"; }
    void UpdateNumbersByRowId(const std::string& table, const std::vector<std::string>& columns,
                              const std::vector<Variant>& ids, const std::vector<double>& values) override;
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
