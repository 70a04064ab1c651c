#include "datastore/engine.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "datastore/jetsql.h"
#include "datastore/notify.h"

namespace {

std::string Upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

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
    if (kind == "long") return head + "整数 (long) の範囲 -2147483648～2147483647 を超えているか、数値ではありません。";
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

// ---------------------------------------------------------------- Statement

void Statement::BindAll(const std::vector<std::string>& texts) {
    for (size_t i = 0; i < texts.size(); ++i) BindText(static_cast<int>(i + 1), texts[i]);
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
    return OpenFile(path, readOnly);
}

std::shared_ptr<Database> Database::Create(const std::string& path) {
    // A server database is made by its administrator; its tables come later.
    if (IsServerPath(path)) return OpenServer(path, false);
    return CreateFile(path);
}

std::unique_ptr<Statement> Database::PrepareJet(const std::string& jetSql) {
    try {
        return PrepareTranslated(TranslateJetSql(jetSql, true, Dialect()));
    } catch (const std::invalid_argument& e) {
        throw EngineError(std::string("SQL 文の構文エラーです: ") + e.what() + " (" + jetSql + ")");
    }
}

void Database::Execute(const std::string& jetSql) {
    if (!IsOpen()) throw EngineError("データファイルが開かれていません。");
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
        bool blank =
            std::all_of(p.begin(), p.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)); });
        if (blank) continue;
        bool schema = IsSchemaStatement(p);
        // Prepared statements may refer to the old layout.
        if (schema) ForgetLayout();
        auto st = PrepareJet(p);
        while (st->Step()) {}
        if (schema) SchemaChanged();
    }
}

std::unique_ptr<Statement> Database::PrepareInList(const std::string& select, const std::string* codes, size_t count) {
    if (count == 0 || count > kInListMost) throw EngineError("コードの数が正しくありません。");
    size_t places = 1;
    while (places < count) places *= 4;
    std::string sql = select;
    for (size_t i = 0; i < places; ++i) sql += i ? ",?" : "?";
    sql += ")";
    auto st = Prepare(sql, true);
    for (size_t i = 0; i < places; ++i) st->Bind(static_cast<int>(i) + 1, Variant(codes[std::min(i, count - 1)]));
    return st;
}

void Database::InsertRows(const std::string& table, const std::vector<std::string>& columns,
                          const std::function<bool(std::vector<Variant>& row)>& next) {
    std::string cols, params;
    for (const auto& c : columns) {
        cols += (cols.empty() ? "" : ", ") + QuoteIdent(c);
        params += params.empty() ? "?" : ", ?";
    }
    auto put = Prepare("INSERT INTO " + QuoteIdent(table) + " (" + cols + ") VALUES (" + params + ")", true);
    // A savepoint (or a transaction of its own) undoes the rows before a
    // refused one.
    BeginTrans();
    try {
        std::vector<Variant> row;
        while (next(row)) {
            put->Reset();
            for (size_t i = 0; i < row.size(); ++i) put->Bind(static_cast<int>(i) + 1, row[i]);
            put->Step();
        }
        put.reset();
        CommitTrans();
    } catch (...) {
        put.reset();
        if (IsOpen() && transDepth_ > 0) {
            try {
                Rollback();
            } catch (...) {
                // The connection is gone; the outer error says so.
            }
        }
        throw;
    }
}

void Database::SchemaChanged() {
    tables_.clear();
    ForgetLayout();
}

const TableInfo& Database::Table(const std::string& table) {
    std::string key = Upper(table);
    auto it = tables_.find(key);
    if (it != tables_.end()) return it->second;
    TableInfo info = ReadTable(table);
    if (info.columns.empty()) throw EngineError("テーブル " + table + " がありません。");
    return tables_.emplace(key, std::move(info)).first->second;
}

std::string Database::CreateTableSql(const std::string& table, const std::vector<ColumnInfo>& columns,
                                     SqlDialect dialect, const std::string& keyName) {
    std::string sql = "CREATE TABLE " + QuoteIdent(table) + " (";
    std::string keys;
    for (size_t i = 0; i < columns.size(); ++i) {
        const ColumnInfo& c = columns[i];
        if (i > 0) sql += ", ";
        sql += ColumnDefinition(table, c.name, c.type, c.size, c.key, dialect);
        if (c.key) keys += (keys.empty() ? "" : ", ") + QuoteIdent(c.name);
    }
    if (!keys.empty()) sql += ", CONSTRAINT " + QuoteIdent(keyName) + " PRIMARY KEY (" + keys + ")";
    return sql + ")";
}

// ---------------------------------------------------------------- Transactions

std::string StaleRowMessage() {
    return "書き込む行は、読み込んだ後で他のユーザーが変更または削除しました。何も書き込んでいません。"
           "読み込み直してください。";
}

namespace {

// Ends the transactions from depth on (the one begun at depth and any left
// open inside it) without writing anything. Never raises: it runs while
// another error is on its way, or in a destructor. A closed connection has
// ended them already.
void RollBackTo(Database& db, int depth) {
    while (db.IsOpen() && db.TransDepth() >= depth) {
        int before = db.TransDepth();
        try {
            db.Rollback();
        } catch (...) {
            // The server has gone, or the file refused: the engine ends the
            // transaction with the connection.
        }
        if (db.TransDepth() >= before) break;
    }
}

}  // namespace

WriteTransaction::WriteTransaction(Database& db) : db_(db) {
    db_.BeginWrite();
    depth_ = db_.TransDepth();
    outermost_ = depth_ == 1;
    outer_ = db_.write_;
    if (!outer_) db_.write_ = this;
}

WriteTransaction::WriteTransaction(Database& db, const std::string& lock) : db_(db) {
    if (db_.TransDepth() == 0)
        db_.BeginLocked(lock);
    else
        db_.BeginWrite();
    depth_ = db_.TransDepth();
    outermost_ = depth_ == 1;
    outer_ = db_.write_;
    if (!outer_) db_.write_ = this;
    if (!outermost_) {
        try {
            db_.AlsoLock(lock);
        } catch (...) {
            RollBackTo(db_, depth_);
            if (db_.write_ == this) db_.write_ = nullptr;
            throw;
        }
    }
}

WriteTransaction::~WriteTransaction() {
    if (db_.write_ == this) db_.write_ = nullptr;
    if (done_) return;
    RollBackTo(db_, depth_);
    // A table the write made (an additive table made with its first use) is
    // gone with it: the layout this connection read is read again, or its
    // next write would take the table for there (a server keeps what it
    // read).
    if (db_.IsOpen()) db_.SchemaChanged();
}

void WriteTransaction::Lock(const std::string& lock) { db_.AlsoLock(lock); }

void WriteTransaction::BeforeCommit(std::function<void()> action) { before_.push_back(std::move(action)); }

void WriteTransaction::AfterCommit(std::function<void()> action) {
    // A savepoint's actions wait for the commit of the write it is part of.
    if (outer_)
        outer_->AfterCommit(std::move(action));
    else
        after_.push_back(std::move(action));
}

void WriteTransaction::Commit() {
    if (done_) throw EngineError("トランザクションは終了しています。");
    for (auto& action : before_) action();
    db_.CommitTrans();
    done_ = true;
    if (db_.write_ == this) db_.write_ = nullptr;
    // Inside a transaction begun otherwise the actions run now: nothing
    // else would run them.
    for (auto& action : after_) {
        try {
            action();
        } catch (const VelmoError& e) {
            NotifyError(e.Kind(), e.what());
        } catch (const std::exception& e) {
            NotifyError("Exception", e.what());
        }
    }
}

ReadTransaction::ReadTransaction(Database& db) : db_(db) {
    db_.BeginTrans();
    depth_ = db_.TransDepth();
}

ReadTransaction::~ReadTransaction() {
    if (!db_.IsOpen() || db_.TransDepth() != depth_) return;
    try {
        db_.CommitTrans();
    } catch (...) {
        // Nothing was written: a read that cannot end as a commit ends as a
        // rollback.
        RollBackTo(db_, depth_);
    }
}
