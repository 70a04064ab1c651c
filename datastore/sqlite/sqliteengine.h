// The file engine: a data file is an SQLite database. Database::Open and
// Database::Create choose it for every path that is not a connection URI.
#pragma once
#include <sqlite3.h>

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "datastore/engine.h"

class SqliteDatabase;

class SqliteStatement final : public Statement {
public:
    // key: the text the statement is cached under; "" for one that is not.
    SqliteStatement(std::shared_ptr<SqliteDatabase> db, sqlite3_stmt* stmt, std::string key);
    ~SqliteStatement() override;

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

    sqlite3_stmt* Handle() const { return stmt_; }

private:
    std::shared_ptr<SqliteDatabase> db_;
    sqlite3_stmt* stmt_;
    std::string key_;
};

class SqliteDatabase final : public Database {
public:
    static std::shared_ptr<SqliteDatabase> Open(const std::string& path, bool readOnly);
    static std::shared_ptr<SqliteDatabase> Create(const std::string& path);
    ~SqliteDatabase() override;

    bool IsOpen() const override { return db_ != nullptr; }
    void Close() override;
    std::unique_ptr<Statement> Prepare(const std::string& sql, bool cached = false) override;

    void BeginTrans() override;
    void BeginWrite() override;
    void LockExclusive() override;
    void BeginLocked(const std::string& name) override;
    void AlsoLock(const std::string& name) override;
    std::string RowLockClause() const override { return ""; }
    std::string SessionUserColumn() const override { return ""; }
    void CommitTrans() override;
    void Rollback() override;
    void FlushQueued() override { failedTag_ = -1; }
    long long FailedTag() const override { return failedTag_; }

    bool HasTable(const std::string& table) override;
    std::vector<std::string> TableNames() override;
    bool HasIndex(const std::string& index) override;
    void CreateTable(const std::string& table, const std::vector<ColumnInfo>& columns) override;

    std::string RowIdColumn(const std::string& table) const override { return table + ".rowid"; }
    std::string RowIdMatch() const override { return "rowid = ?"; }
    std::string RowIdReturning() const override { return ""; }
    void UpdateNumbersByRowId(const std::string& table, const std::vector<std::string>& columns,
                              const std::vector<Variant>& ids, const std::vector<double>& values) override;
    long long RowCountHint(const std::string& table) override;
    void RenewStatistics(const std::vector<TableWrite>&) override {}
    void ReadingOnce() override;
    void WritingMany() override;
    void Vacuum() override;

    sqlite3* Handle() const { return db_; }

protected:
    SqlDialect Dialect() const override;
    std::unique_ptr<Statement> PrepareTranslated(const TranslatedSql& t) override;
    TableInfo ReadTable(const std::string& table) override;
    void ForgetLayout() override;

private:
    friend class SqliteStatement;
    explicit SqliteDatabase(std::string path) : Database(std::move(path)) {}
    std::shared_ptr<SqliteDatabase> Self() { return std::static_pointer_cast<SqliteDatabase>(shared_from_this()); }
    void Setup();
    // Raises EngineError for the last error of the connection (DataFileError
    // for an error of the whole file).
    [[noreturn]] void Fail(int rc) const;
    static int BusyWait(void* self, int count);
    static int CommitGuard(void* self);
    // A new transaction begins: its waits for locks get the whole bound again.
    void NewWaitAllowance() { waitUntil_ = 0; }
    void BeginWithLock(const char* begin);
    std::unique_ptr<SqliteStatement> PrepareKeyed(const std::string& sql);
    void Release(sqlite3_stmt* stmt, const std::string& key);

    sqlite3* db_ = nullptr;
    struct Idle {
        sqlite3_stmt* stmt;
        unsigned long long released;  // release number: smaller is older
    };
    std::multimap<std::string, Idle> idle_;  // cached statements not in use
    unsigned long long releases_ = 0;
    long long waitUntil_ = 0;   // end of the current wait allowance (ms of a steady clock); 0: none yet
    bool replaced_ = false;     // the last commit was refused: the file at the path is another one
    long long failedTag_ = -1;  // see FailedTag
};

// Message of an SQLite error in the words of this program: constraint
// failures name the table, the column and the limit.
std::string EngineMessage(const std::string& sqliteMessage, int extendedCode);
