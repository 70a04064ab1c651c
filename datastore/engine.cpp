#include "datastore/engine.h"

#include <algorithm>
#include <cctype>
#include <stdexcept>

#include "datastore/jetsql.h"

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
