// Jet SQL text as the windows build it, turned into SQL that SQLite runs with
// the same results:
//  - LIKE with the wildcards * ? # and [...] classes, ASCII case-insensitive;
//    a literal prefix adds a range condition so an index on the column is used;
//  - the column name ORDER (not followed by BY) and [bracketed] names quoted;
//  - "double quoted" texts read as texts;
//  - alter table ... add <column> <type> / drop <column> with Jet type names;
//  - text literals of data statements become bound parameters, so that
//    statements differing only in their values share one prepared statement.
#pragma once
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct TranslatedSql {
    std::string sql;                  // SQLite text
    std::vector<std::string> params;  // values of the ? parameters, in order
    // For each parameter, "table.column" when it is the value an INSERT or
    // UPDATE writes into that column, else "" (names the column when the
    // server refuses the value).
    std::vector<std::string> targets;
};

// The engine a statement is written for: a data file (SQLite) or a
// PostgreSQL server (postgres/pgengine.h).
enum class SqlDialect { File, Server };

TranslatedSql TranslateJetSql(std::string_view jetSql, bool parameterize = true, SqlDialect dialect = SqlDialect::File);

// SQLite-style text (as TranslateJetSql makes it, or as the data store and
// core write it) for the server: ? and ?N parameters become $N, table and
// column names known to the database and aliases are quoted as written
// (knownNames: " " + name as created, "T:" + upper-case table name and
// "C:" + upper-case column name -> name as created), COLLATE NOCASE is dropped (the
// server's text columns compare that way already), rowid is the row's ctid
// and IFNULL is COALESCE.
std::string ServerSql(std::string_view sql, const std::unordered_map<std::string, std::string>& knownNames);

// For each "?" parameter of SQL text, in order, "table.column" when it is
// the value an INSERT ... (columns) VALUES (...), (...) or an UPDATE ... SET
// column = ? writes into that column, else "" (as TranslatedSql::targets;
// empty for numbered parameters).
std::vector<std::string> ParameterTargets(std::string_view sql);

// Jet LIKE pattern as a regular expression of the server that matches the
// same texts (whole text, ASCII letters in either case).
std::string JetLikeRegex(std::string_view pattern);

// Jet LIKE: * any characters, ? one character, # one digit, [abc] [a-z] [!a-z]
// classes; letters compare without regard to ASCII case. Throws
// std::invalid_argument on a pattern with an unclosed '['.
bool JetLike(std::string_view pattern, std::string_view text);

// Engine type codes of the original engine.
enum JetType : int {
    jtBoolean = 1,
    jtShort = 3,
    jtLong = 4,
    jtDouble = 7,
    jtDate = 8,
    jtText = 10,
    jtMemo = 12,
    jtCounter = 'c',  // auto-increment 32-bit integer
};

// SQLite column definition of a column of the given engine type, with the
// constraints that make the file itself refuse out-of-range values: text
// length in characters, the 16-bit range of short columns, text in numeric
// columns. size 0 = the engine's default size.
std::string ColumnDefinition(const std::string& table, const std::string& column, int type, int size, bool notNull,
                             SqlDialect dialect = SqlDialect::File);

// Engine type code and size from a column's declared type (0 when unknown).
int TypeFromDeclared(std::string_view declared, int* size = nullptr);

// A statement that changes the schema (CREATE, ALTER, DROP).
bool IsSchemaStatement(std::string_view sql);

// Double-quoted SQL identifier.
std::string QuoteIdent(std::string_view name);
