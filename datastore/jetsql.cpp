/*
 * Translates SQL written in Jet's style for the data store, either into the file store's SQL or
 * into the server's dialect, and matches Jet LIKE patterns in process. Tokenize splits a statement
 * into blanks, words, texts, quoted names and punctuation, and the other functions walk that token
 * list. TranslateJetSql rewrites ALTER TABLE through TranslateAlter, turns a LIKE with a literal
 * prefix into a key range plus the match, and can replace text literals with "?" parameters,
 * taking each one's target column from WriteTargets. ServerSql then maps that SQL onto server
 * names and parameter numbers. Compile turns a LIKE pattern into elements shared by JetLike and
 * JetLikeRegex, while ColumnDefinition and TypeFromDeclared map the type codes to column
 * declarations with named check constraints.
 */
#include "datastore/jetsql.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <stdexcept>

namespace {

// Space tokens keep the blanks as written, so the translated statement keeps the statement's own
// spacing between the tokens it copies.
enum class Tk { Space, Word, String, QIdent, Punct };

struct Token {
    Tk kind;
    std::string text;  // Word/Punct/Space: as written; String: the value; QIdent: the name
};

// Bytes of 0x80 and above count as word characters, so a UTF-8 name such as a Japanese column name
// stays one Word token instead of breaking into punctuation.
bool IsWordChar(unsigned char c) { return std::isalnum(c) || c == '_' || c == '$' || c >= 0x80; }

// dqIdent: "x" is a quoted name (SQL) rather than a text (Jet).
std::vector<Token> Tokenize(std::string_view s, bool dqIdent = false) {
    // Each branch consumes one token and leaves i just past it; an unclosed quote, bracket or
    // backtick throws invalid_argument rather than yielding a partial list.
    std::vector<Token> out;
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (std::isspace(c)) {
            size_t j = i;
            while (j < s.size() && std::isspace(static_cast<unsigned char>(s[j]))) ++j;
            out.push_back({Tk::Space, std::string(s.substr(i, j - i))});
            i = j;
        } else if (c == '"' && dqIdent) {
            // Only with dqIdent: a doubled quote inside stands for one, so "a""b" gives the name
            // a"b.
            std::string v;
            size_t j = i + 1;
            for (;;) {
                if (j >= s.size()) throw std::invalid_argument("名前の終わりの引用符がありません。");
                if (s[j] == '"') {
                    if (j + 1 < s.size() && s[j + 1] == '"') {
                        v.push_back('"');
                        j += 2;
                        continue;
                    }
                    break;
                }
                v.push_back(s[j++]);
            }
            out.push_back({Tk::QIdent, v});
            // j is on the closing quote, so i = j + 1 resumes after it.
            i = j + 1;
        } else if (c == '\'' || c == '"') {
            // A Jet text may use either quote; only the same quote closes it and doubling it
            // escapes it, so 'it''s' gives it's while a " inside it is plain.
            char q = static_cast<char>(c);
            std::string v;
            size_t j = i + 1;
            for (;;) {
                if (j >= s.size()) throw std::invalid_argument("文字列の終わりの引用符がありません。");
                if (s[j] == q) {
                    if (j + 1 < s.size() && s[j + 1] == q) {
                        v.push_back(q);
                        j += 2;
                        continue;
                    }
                    break;
                }
                v.push_back(s[j++]);
            }
            out.push_back({Tk::String, v});
            i = j + 1;
        } else if (c == '[') {
            // A bracketed name has no escape: the first ] ends it.
            size_t j = s.find(']', i + 1);
            if (j == std::string_view::npos) throw std::invalid_argument("名前の終わりの ] がありません。");
            out.push_back({Tk::QIdent, std::string(s.substr(i + 1, j - i - 1))});
            i = j + 1;
        } else if (c == '`') {
            size_t j = s.find('`', i + 1);
            if (j == std::string_view::npos) throw std::invalid_argument("名前の終わりの ` がありません。");
            out.push_back({Tk::QIdent, std::string(s.substr(i + 1, j - i - 1))});
            i = j + 1;
        } else if (IsWordChar(c)) {
            size_t j = i;
            while (j < s.size() && IsWordChar(static_cast<unsigned char>(s[j]))) ++j;
            out.push_back({Tk::Word, std::string(s.substr(i, j - i))});
            i = j;
        } else {
            // Two-character operators stay together.
            if (i + 1 < s.size()) {
                // These pairs must stay one token, since LIKE, WriteTargets and ServerSql compare
                // tokens by their text; "?" and every other mark are single-character tokens.
                std::string two(s.substr(i, 2));
                if (two == "<>" || two == "<=" || two == ">=" || two == "!=" || two == "||") {
                    out.push_back({Tk::Punct, two});
                    i += 2;
                    continue;
                }
            }
            out.push_back({Tk::Punct, std::string(1, static_cast<char>(c))});
            ++i;
        }
    }
    return out;
}

// w must be given in upper case, since only the token's side is folded: "select" matches "SELECT".
// Quoted names never match, so [ORDER] is never read as a keyword.
bool WordIs(const Token& t, const char* w) {
    if (t.kind != Tk::Word) return false;
    size_t n = std::char_traits<char>::length(w);
    if (t.text.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(t.text[i])) != w[i]) return false;
    return true;
}

// Every String token leaves in this form, so a Jet text in double quotes becomes a single-quoted
// SQL text: "it's" becomes 'it''s'.
std::string QuoteString(std::string_view v) {
    std::string out = "'";
    for (char c : v) {
        out.push_back(c);
        if (c == '\'') out.push_back('\'');
    }
    out.push_back('\'');
    return out;
}

// Quoted names of every style are written back double-quoted, so [A B] and `A B` both become "A
// B".
std::string TokenText(const Token& t) {
    switch (t.kind) {
        case Tk::String: return QuoteString(t.text);
        case Tk::QIdent: return QuoteIdent(t.text);
        default: return t.text;
    }
}

// Index of the next/previous token that is not a blank, or -1.
long NextSolid(const std::vector<Token>& t, long i) {
    // NextSolid(t, -1) gives the first non-blank token, which is how callers find a statement's
    // leading keyword.
    for (long k = i + 1; k < static_cast<long>(t.size()); ++k)
        if (t[k].kind != Tk::Space) return k;
    return -1;
}
long PrevSolid(const std::vector<Token>& t, long i) {
    for (long k = i - 1; k >= 0; --k)
        if (t[k].kind != Tk::Space) return k;
    return -1;
}

bool IsIdent(const Token& t) { return t.kind == Tk::Word || t.kind == Tk::QIdent; }

// Literal beginning of a LIKE pattern, up to the first wildcard.
std::string PatternPrefix(const std::string& p) {
    // "AB*" gives "AB", "*AB" gives "", and an unclosed "[" also ends the prefix.
    size_t n = p.find_first_of("*?#[");
    return p.substr(0, n == std::string::npos ? p.size() : n);
}

// Smallest text above every text that starts with prefix, compared without
// regard to ASCII case (NOCASE folds to lower case).
std::string PrefixUpperBound(std::string prefix) {
    // Folds ASCII letters to lower case and raises the last byte: "Ab" gives "ac". A last byte of
    // 0xFF is dropped and the one before raised; a prefix made only of 0xFF bytes gives "".
    for (auto& ch : prefix) {
        unsigned char u = static_cast<unsigned char>(ch);
        if (u < 0x80) ch = static_cast<char>(std::tolower(u));
    }
    while (!prefix.empty()) {
        unsigned char last = static_cast<unsigned char>(prefix.back());
        if (last < 0xFF) {
            prefix.back() = static_cast<char>(last + 1);
            return prefix;
        }
        prefix.pop_back();
    }
    return prefix;
}

// Works on the non-blank tokens: w[0] and w[1] are ALTER TABLE, which the caller has checked, and
// w[2] is the table. "alter table T add column C text(20)" becomes ALTER TABLE "T" ADD COLUMN plus
// ColumnDefinition("T", "C", jtText, 20, false).
std::string TranslateAlter(const std::vector<Token>& t, SqlDialect dialect) {
    // alter table <T> add [column] <C> <type>[(n)] | drop [column] <C>
    std::vector<const Token*> w;
    for (const auto& tok : t)
        if (tok.kind != Tk::Space) w.push_back(&tok);
    auto fail = [] { throw std::invalid_argument("ALTER TABLE 文の構文が正しくありません。"); };
    // Five tokens is the shortest form ("ALTER TABLE T DROP C"); the ADD form's type is checked
    // further on.
    if (w.size() < 5 || !IsIdent(*w[2])) fail();
    std::string table = w[2]->text;
    size_t k = 3;
    bool add = WordIs(*w[k], "ADD");
    bool drop = WordIs(*w[k], "DROP");
    if (!add && !drop) fail();
    ++k;
    if (k < w.size() && WordIs(*w[k], "COLUMN")) ++k;
    if (k >= w.size() || !IsIdent(*w[k])) fail();
    std::string column = w[k]->text;
    ++k;
    if (drop) {
        // In the drop form nothing may follow the column's name.
        if (k != w.size()) fail();
        return "ALTER TABLE " + QuoteIdent(table) + " DROP COLUMN " + QuoteIdent(column);
    }
    if (k >= w.size()) fail();
    std::string typeName = w[k]->text;
    ++k;
    int size = 0;
    if (k < w.size() && w[k]->text == "(") {
        // A size must be exactly "(", one token and ")"; atoi gives 0 for anything that is not a
        // number.
        if (k + 2 >= w.size() || w[k + 2]->text != ")") fail();
        size = std::atoi(w[k + 1]->text.c_str());
        k += 3;
    }
    if (k != w.size()) fail();
    int type = TypeFromDeclared(typeName);
    if (type == 0) throw std::invalid_argument("列の型 " + typeName + " は使えません。");
    // A text without a size gets 255, as does "text(x)", whose atoi gave 0.
    if (type == jtText && size == 0) size = 255;
    return "ALTER TABLE " + QuoteIdent(table) + " ADD COLUMN " +
           ColumnDefinition(table, column, type, size, false, dialect);
}

// The column each value of an INSERT ... (columns) VALUES (...), (...) or
// an UPDATE ... SET column = value writes into, as "table.column"; "" for the
// others. One entry per token. The values are text literals (Jet text), or
// with params the parameters "?" (SQL text).
bool IsValueToken(const Token& t, bool params) {
    // With params only a "?" counts, otherwise only a text literal; numbers, names and expressions
    // never get a target.
    return params ? t.kind == Tk::Punct && t.text == "?" : t.kind == Tk::String;
}

// Holds one entry per token, blanks included, so a caller indexes it by the same position as the
// token list. INSERT INTO T (A, B) VALUES ('x', 1) gives "T.A" at the token 'x' and "" at 1.
std::vector<std::string> WriteTargets(const std::vector<Token>& t, bool params = false) {
    std::vector<std::string> out(t.size());
    long first = NextSolid(t, -1);
    if (first < 0) return out;
    if (WordIs(t[first], "INSERT")) {
        long into = NextSolid(t, first);
        long tab = into >= 0 ? NextSolid(t, into) : -1;
        if (tab < 0 || !IsIdent(t[tab])) return out;
        std::string table = t[tab].text;
        long k = NextSolid(t, tab);
        if (k < 0 || t[k].text != "(") return out;
        std::vector<std::string> cols;
        // Every name between the parentheses is a column in order; the commas are skipped.
        for (k = NextSolid(t, k); k >= 0 && t[k].text != ")"; k = NextSolid(t, k))
            if (IsIdent(t[k])) cols.push_back(t[k].text);
        long values = k >= 0 ? NextSolid(t, k) : -1;
        if (values < 0 || !WordIs(t[values], "VALUES")) return out;
        long open = NextSolid(t, values);
        // Each row of values in turn.
        while (open >= 0 && t[open].text == "(") {
            size_t n = 0;
            int depth = 0;
            long start = -1;
            // depth keeps commas inside a nested call from splitting a value. A value is marked
            // only when it is the one token of its slot, so 'a' || 'b' marks neither; n counts
            // slots, so values beyond the column list get no target.
            for (k = NextSolid(t, open); k >= 0; k = NextSolid(t, k)) {
                if (t[k].text == "(") ++depth;
                if (depth == 0 && (t[k].text == "," || t[k].text == ")")) {
                    if (start >= 0 && PrevSolid(t, k) == start && IsValueToken(t[start], params) && n < cols.size())
                        out[start] = table + "." + cols[n];
                    ++n;
                    start = -1;
                    if (t[k].text == ")") break;
                    continue;
                }
                if (t[k].text == ")") --depth;
                if (start < 0) start = k;
            }
            // Rows go on only after a comma, so VALUES ('a'), ('b') marks both rows with the same
            // columns.
            long comma = k >= 0 ? NextSolid(t, k) : -1;
            if (comma < 0 || t[comma].text != ",") break;
            open = NextSolid(t, comma);
        }
    } else if (WordIs(t[first], "UPDATE")) {
        long tab = NextSolid(t, first);
        if (tab < 0 || !IsIdent(t[tab])) return out;
        std::string table = t[tab].text;
        long set = NextSolid(t, tab);
        if (set < 0 || !WordIs(t[set], "SET")) return out;
        // Marks each "name = value" whose value ends at a comma, WHERE or the statement's end. In
        // SET A = 'x', B = C || 'y' only 'x' gets "T.A"; texts after WHERE are never marked.
        for (long k = NextSolid(t, set); k >= 0 && !WordIs(t[k], "WHERE"); k = NextSolid(t, k)) {
            long eq = NextSolid(t, k);
            long val = eq >= 0 ? NextSolid(t, eq) : -1;
            if (val < 0 || !IsIdent(t[k]) || t[eq].text != "=" || !IsValueToken(t[val], params)) continue;
            long after = NextSolid(t, val);
            if (after < 0 || t[after].text == "," || WordIs(t[after], "WHERE")) out[val] = table + "." + t[k].text;
        }
    }
    return out;
}

}  // namespace

// The smallest text above every text that begins with prefix when texts
// compare by code point with ASCII letters folded to lower case (the
// server's key columns): the last character of the folded prefix plus one.
std::string ServerPrefixUpperBound(const std::string& prefix);

// Doubles each double quote: a"b becomes "a""b". Both dialects' names are written this way.
std::string QuoteIdent(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        out.push_back(c);
        if (c == '"') out.push_back('"');
    }
    out.push_back('"');
    return out;
}

// Only the first run of letters after leading blanks is read, folded to upper case, so "  drop
// table" counts and a statement opening with a parenthesis does not.
bool IsSchemaStatement(std::string_view sql) {
    size_t i = 0;
    while (i < sql.size() && std::isspace(static_cast<unsigned char>(sql[i]))) ++i;
    std::string w;
    while (i < sql.size() && std::isalpha(static_cast<unsigned char>(sql[i])))
        w.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(sql[i++]))));
    return w == "CREATE" || w == "ALTER" || w == "DROP";
}

// ALTER TABLE returns at once with no parameters; every other statement is copied token by token
// with the rewrites below.
TranslatedSql TranslateJetSql(std::string_view jetSql, bool parameterize, SqlDialect dialect) {
    std::vector<Token> t = Tokenize(jetSql);
    TranslatedSql out;
    const bool server = dialect == SqlDialect::Server;

    long first = NextSolid(t, -1);
    if (first >= 0 && WordIs(t[first], "ALTER")) {
        long second = NextSolid(t, first);
        if (second >= 0 && WordIs(t[second], "TABLE")) {
            out.sql = TranslateAlter(t, dialect);
            return out;
        }
    }
    bool dataStatement = first >= 0 && (WordIs(t[first], "SELECT") || WordIs(t[first], "INSERT") ||
                                        WordIs(t[first], "UPDATE") || WordIs(t[first], "DELETE"));
    // Schema statements keep their texts inline; only SELECT, INSERT, UPDATE and DELETE get
    // parameters.
    parameterize = parameterize && dataStatement;
    const std::vector<std::string> targets = parameterize ? WriteTargets(t) : std::vector<std::string>();

    std::string& s = out.sql;
    s.reserve(jetSql.size() + 32);
    for (long i = 0; i < static_cast<long>(t.size()); ++i) {
        const Token& tok = t[i];
        // ORDER without BY is read as a name (a column called ORDER), so it is quoted; ORDER BY is
        // copied as written.
        if (WordIs(tok, "ORDER")) {
            long n = NextSolid(t, i);
            if (n < 0 || !WordIs(t[n], "BY")) {
                s += QuoteIdent("ORDER");
                continue;
            }
        }
        // A LIKE whose pattern is not a text literal falls through and is copied like any word.
        if (WordIs(tok, "LIKE")) {
            long pat = NextSolid(t, i);
            if (pat >= 0 && t[pat].kind == Tk::String) {
                // The left operand: a column, possibly table-qualified.
                long e = PrevSolid(t, i);
                long b = e;
                if (e >= 0 && IsIdent(t[e])) {
                    long dot = PrevSolid(t, e);
                    if (dot >= 0 && t[dot].text == "." && dot == e - 1) {
                        long tb = PrevSolid(t, dot);
                        if (tb == dot - 1 && IsIdent(t[tb])) b = tb;
                    }
                }
                long before = b >= 0 ? PrevSolid(t, b) : -1;
                std::string prefix = PatternPrefix(t[pat].text);
                // negated means a NOT before the operand ("NOT C LIKE 'x*'"); both dialects then
                // skip the range form.
                bool negated = before >= 0 && WordIs(t[before], "NOT");
                if (server) {
                    // A regular expression that matches what the pattern
                    // matches; a literal prefix adds a range on the key
                    // column's own order, which its index answers.
                    bool not_ = e >= 0 && WordIs(t[e], "NOT");
                    if (not_) s.erase(s.rfind(t[e].text));
                    // JetLikeRegex gives the regular expression: 'Ab*' becomes ~ '^[aA][bB].*$'.
                    std::string re = " " + std::string(not_ ? "!~ " : "~ ") + QuoteString(JetLikeRegex(t[pat].text));
                    // C LIKE 'Ab*' becomes (C >= 'ab' AND C < 'ac' AND C ~ '^[aA][bB].*$'); the
                    // low bound is the prefix folded as the server's key columns fold it.
                    if (!not_ && !negated && e >= 0 && IsIdent(t[e]) && !prefix.empty()) {
                        std::string lhs;
                        for (long k = b; k <= e; ++k) lhs += TokenText(t[k]);
                        // The operand and its following blank are the last text written, so
                        // cutting from the operand's last occurrence removes exactly them before
                        // the range form is written.
                        size_t cut = s.rfind(lhs);
                        if (cut != std::string::npos) {
                            s.erase(cut);
                            std::string low = prefix;
                            for (auto& ch : low)
                                if (static_cast<unsigned char>(ch) < 0x80)
                                    ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                            s += "(" + lhs + " >= " + QuoteString(low) + " AND " + lhs + " < " +
                                 QuoteString(ServerPrefixUpperBound(prefix)) + " AND " + lhs + re + ")";
                            i = pat;
                            continue;
                        }
                    }
                    // Without a prefix (a pattern that opens with a wildcard), negated or with an
                    // operand that is not a name, only LIKE and its pattern are replaced and the
                    // operand stays.
                    s += re;
                    i = pat;
                    continue;
                }
                // C LIKE 'Ab*' becomes (C >= 'Ab' COLLATE NOCASE AND C < 'ac' COLLATE NOCASE AND C
                // LIKE 'Ab*'): the range narrows the rows and the LIKE still decides each one.
                if (e >= 0 && IsIdent(t[e]) && !negated && !prefix.empty()) {
                    std::string lhs;
                    for (long k = b; k <= e; ++k) lhs += TokenText(t[k]);
                    // Drop the operand already written and write the range form.
                    size_t cut = s.rfind(lhs);
                    if (cut != std::string::npos) {
                        s.erase(cut);
                        s += "(" + lhs + " >= " + QuoteString(prefix) + " COLLATE NOCASE AND " + lhs + " < " +
                             QuoteString(PrefixUpperBound(prefix)) + " COLLATE NOCASE AND " + lhs + " LIKE " +
                             QuoteString(t[pat].text) + ")";
                        i = pat;
                        continue;
                    }
                }
                // The LIKE keeps its own spelling and its pattern stays inline even when
                // parameterizing, so a pattern never becomes a parameter and gets no target.
                s += tok.text;
                s += " ";
                s += QuoteString(t[pat].text);
                i = pat;
                continue;
            }
        }
        // params and targets grow together, one entry for each "?" written, in the order the marks
        // appear in the statement.
        if (tok.kind == Tk::String && parameterize) {
            s += "?";
            out.params.push_back(tok.text);
            out.targets.push_back(targets[i]);
            continue;
        }
        s += TokenText(tok);
    }
    return out;
}

namespace {

// One element of a compiled LIKE pattern.
struct PatElem {
    // Any is '*', One '?', Digit '#', Class a bracketed set and Lit every other character.
    enum Kind { Any, One, Digit, Class, Lit } kind;
    bool negate = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;  // Class
    char32_t ch = 0;                                    // Lit
};

// Only ASCII A to Z fold, so 'É' and 'é' stay different.
char32_t Fold(char32_t c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Next code point of UTF-8 text (stray bytes stand for themselves).
char32_t NextCp(std::string_view s, size_t& i) {
    // The lead byte sets the length; a stray byte or a sequence cut short by the text's end is
    // read as one code point of its own value.
    unsigned char b = static_cast<unsigned char>(s[i]);
    int n = b < 0x80 ? 1 : (b & 0xE0) == 0xC0 ? 2 : (b & 0xF0) == 0xE0 ? 3 : (b & 0xF8) == 0xF0 ? 4 : 1;
    if (i + n > s.size()) n = 1;
    char32_t c = n == 1 ? b : (n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07);
    for (int k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    i += n;
    return c;
}

// Runs of '*' collapse into one Any, which keeps JetLike from backtracking over several stars in a
// row.
std::vector<PatElem> Compile(std::string_view p) {
    std::vector<PatElem> out;
    size_t i = 0;
    while (i < p.size()) {
        char32_t c = NextCp(p, i);
        PatElem e;
        if (c == '*') {
            e.kind = PatElem::Any;
            if (!out.empty() && out.back().kind == PatElem::Any) continue;
        } else if (c == '?') {
            e.kind = PatElem::One;
        } else if (c == '#') {
            e.kind = PatElem::Digit;
        } else if (c == '[') {
            // '!' negates only as the class's first character, and a ']' right after "[" or "[!"
            // is a member, so "[]]" matches ']' and "[!]" is an empty negated class.
            e.kind = PatElem::Class;
            size_t j = i;
            bool closed = false;
            bool firstInClass = true;
            while (j < p.size()) {
                char32_t d = NextCp(p, j);
                if (d == ']' && !firstInClass) {
                    closed = true;
                    break;
                }
                if (d == '!' && firstInClass) {
                    e.negate = true;
                    firstInClass = false;
                    continue;
                }
                firstInClass = false;
                char32_t hi = d;
                size_t save = j;
                // A '-' followed by anything but ']' makes a range; before ']' it is read on the
                // next turn as a member, so [a-c-] holds a to c and '-'.
                if (j < p.size() && p[j] == '-') {
                    size_t k = j + 1;
                    if (k < p.size() && p[k] != ']') {
                        hi = NextCp(p, k);
                        j = k;
                    } else {
                        j = save;
                    }
                }
                // Each bound is folded by itself, so [A-Z] is stored as a to z and matches either
                // case.
                e.ranges.push_back({Fold(d), Fold(hi)});
            }
            // An unclosed class leaves i just after the '[', so the characters that follow are
            // compiled as ordinary elements.
            if (closed) {
                i = j;
            } else {
                // A '[' without its ']' is no class: it stands for itself.
                e = PatElem{};
                e.kind = PatElem::Lit;
                e.ch = '[';
            }
        } else {
            e.kind = PatElem::Lit;
            e.ch = Fold(c);
        }
        out.push_back(std::move(e));
    }
    return out;
}

// Text characters are folded here to meet the pattern, which was folded at compile; a class's
// result is flipped by negate.
bool MatchOne(const PatElem& e, char32_t c) {
    switch (e.kind) {
        case PatElem::One: return true;
        case PatElem::Digit: return c >= '0' && c <= '9';
        case PatElem::Lit: return e.ch == Fold(c);
        case PatElem::Class: {
            char32_t f = Fold(c);
            bool in = false;
            for (auto [lo, hi] : e.ranges)
                if (f >= lo && f <= hi) in = true;
            return in != e.negate;
        }
        case PatElem::Any: return true;
    }
    return false;
}

}  // namespace

// The text is decoded into code points first, so '?', '#' and a class each consume one whole
// character. The empty text matches only a pattern of stars: "" matches "*" but not "?".
bool JetLike(std::string_view pattern, std::string_view text) {
    std::vector<PatElem> pat = Compile(pattern);
    std::vector<char32_t> str;
    for (size_t i = 0; i < text.size();) str.push_back(NextCp(text, i));
    // Greedy match with one backtrack point per '*'; every other element
    // consumes exactly one character.
    size_t p = 0, s = 0, starP = SIZE_MAX, starS = 0;
    while (s < str.size()) {
        if (p < pat.size() && pat[p].kind == PatElem::Any) {
            starP = p++;
            starS = s;
        } else if (p < pat.size() && MatchOne(pat[p], str[s])) {
            ++p;
            ++s;
        } else if (starP != SIZE_MAX) {
            p = starP + 1;
            s = ++starS;
        } else {
            return false;
        }
    }
    while (p < pat.size() && pat[p].kind == PatElem::Any) ++p;
    return p == pat.size();
}

// Constraints are named "table.column:kind" in both dialects ("T.C:text:20"), so either store's
// refusal names the same limit.
std::string ColumnDefinition(const std::string& table, const std::string& column, int type, int size, bool notNull,
                             SqlDialect dialect) {
    std::string c = QuoteIdent(column);
    std::string name = table + "." + column;
    if (dialect == SqlDialect::Server) {
        // The same limits under the same constraint names. Whole numbers are
        // kept wider than their range, so that a value beyond it reaches the
        // named check instead of failing as the type's own overflow. Texts
        // are citext under the byte order "C": compared and sorted with ASCII
        // letters folded, as the files' NOCASE does (docs/datastore.md).
        std::string def = c + " ", check;
        auto range = [&](const char* kind, const char* lo, const char* hi) {
            check = "CONSTRAINT " + QuoteIdent(name + ":" + kind) + " CHECK (" + c + " IS NULL OR " + c + " BETWEEN " +
                    lo + " AND " + hi + ")";
        };
        switch (type) {
            case jtShort:
                def += "integer";
                range("short", "-32768", "32767");
                break;
            case jtLong:
                def += "bigint";
                range("long", "-2147483648", "2147483647");
                break;
            case jtCounter:
                def += "integer GENERATED BY DEFAULT AS IDENTITY";
                range("long", "-2147483648", "2147483647");
                break;
            case jtBoolean:
                def += "smallint";
                check = "CONSTRAINT " + QuoteIdent(name + ":boolean") + " CHECK (" + c + " IS NULL OR " + c +
                        " IN (0,-1,1))";
                break;
            case jtDouble:
            case jtDate:
                def += "double precision";
                check = "CONSTRAINT " + QuoteIdent(name + ":double") + " CHECK (" + c + " IS NULL OR " + c + " = " + c +
                        ")";
                break;
            case jtMemo: def += "citext COLLATE \"C\""; break;
            case jtText:
            default: {
                // A size of 0 or less means 255; char_length counts characters of the value read
                // as text.
                int n = size > 0 ? size : 255;
                def += "citext COLLATE \"C\"";
                check = "CONSTRAINT " + QuoteIdent(name + ":text:" + std::to_string(n)) + " CHECK (" + c +
                        " IS NULL OR char_length(" + c + "::text) <= " + std::to_string(n) + ")";
                break;
            }
        }
        // A counter is never declared NOT NULL in either dialect.
        if (notNull && type != jtCounter) def += " NOT NULL";
        if (!check.empty()) def += " " + check;
        return def;
    }
    std::string def = c + " ";
    std::string check;
    switch (type) {
        case jtShort:
            def += "SMALLINT";
            // The typeof test refuses a stored value of any other type, so a text or a fraction
            // written into a SMALLINT column fails this check.
            check = "CONSTRAINT " + QuoteIdent(name + ":short") + " CHECK (" + c + " IS NULL OR (typeof(" + c +
                    ")='integer' AND " + c + " BETWEEN -32768 AND 32767))";
            break;
        case jtLong:
        case jtCounter:
            def += type == jtCounter ? "COUNTER" : "INTEGER";
            check = "CONSTRAINT " + QuoteIdent(name + ":long") + " CHECK (" + c + " IS NULL OR (typeof(" + c +
                    ")='integer' AND " + c + " BETWEEN -2147483648 AND 2147483647))";
            break;
        case jtBoolean:
            def += "BOOLEAN";
            check =
                "CONSTRAINT " + QuoteIdent(name + ":boolean") + " CHECK (" + c + " IS NULL OR " + c + " IN (0,-1,1))";
            break;
        case jtDouble:
        case jtDate:
            def += type == jtDate ? "DATETIME" : "DOUBLE";
            // Dates and doubles share one check, which accepts integers as well as reals.
            check = "CONSTRAINT " + QuoteIdent(name + ":double") + " CHECK (" + c + " IS NULL OR typeof(" + c +
                    ") IN ('real','integer'))";
            break;
        case jtMemo: def += "LONGTEXT COLLATE NOCASE"; break;
        case jtText:
        default: {
            int n = size > 0 ? size : 255;
            // The check uses length() on the column, so a value longer than n is refused with the
            // constraint "table.column:text:n".
            def += "TEXT(" + std::to_string(n) + ") COLLATE NOCASE";
            check = "CONSTRAINT " + QuoteIdent(name + ":text:" + std::to_string(n)) + " CHECK (" + c +
                    " IS NULL OR length(" + c + ") <= " + std::to_string(n) + ")";
            break;
        }
    }
    // A counter key gets its number after the insert, so it may not refuse null.
    if (notNull && type != jtCounter) def += " NOT NULL";
    if (!check.empty()) def += " " + check;
    return def;
}

// Prefixes are tested in order on the upper-cased text, so LONGTEXT and MEMO must come before
// LONG, and SMALLINT before INT. "varchar(40)" gives jtText with size 40, "text" gives 255, and an
// unknown type gives 0.
int TypeFromDeclared(std::string_view declared, int* size) {
    std::string d;
    for (char c : declared) d.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
    if (size) *size = 0;
    auto starts = [&](const char* w) { return d.rfind(w, 0) == 0; };
    if (starts("SMALLINT") || starts("SHORT")) return jtShort;
    if (starts("COUNTER")) return jtCounter;
    if (starts("LONGTEXT") || starts("MEMO")) return jtMemo;
    if (starts("INTEGER") || starts("LONG") || starts("INT")) return jtLong;
    if (starts("DOUBLE") || starts("REAL") || starts("FLOAT")) return jtDouble;
    if (starts("DATETIME") || starts("DATE")) return jtDate;
    if (starts("BOOLEAN") || starts("BIT") || starts("YESNO")) return jtBoolean;
    if (starts("LONGTEXT") || starts("MEMO")) return jtMemo;
    if (starts("TEXT") || starts("VARCHAR") || starts("CHAR")) {
        if (size) {
            size_t open = d.find('(');
            *size = open == std::string::npos ? 255 : std::atoi(d.c_str() + open + 1);
        }
        return jtText;
    }
    return 0;
}

namespace {

// Appends the UTF-8 form of code point c.
void PutCp(std::string& out, char32_t c) {
    // Writes one to four bytes by the value's size; surrogates and values above 0x10FFFF are not
    // checked.
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// A character of a regular expression, standing for itself.
void PutLiteral(std::string& out, char32_t c, bool inClass) {
    const char* special = inClass ? "\\]^-[" : "\\^$.|?*+()[]{}";
    if (c < 0x80 && std::strchr(special, static_cast<int>(c)) && c != 0) out.push_back('\\');
    PutCp(out, c);
}

}  // namespace

// Folds and raises the last code point: "Ab" gives "ac". U+D7FF raised skips the surrogates to
// U+E000, U+10FFFF is dropped and the one before it raised, and an empty prefix gives "".
std::string ServerPrefixUpperBound(const std::string& prefix) {
    std::vector<char32_t> cps;
    for (size_t i = 0; i < prefix.size();) cps.push_back(Fold(NextCp(prefix, i)));
    while (!cps.empty()) {
        char32_t last = cps.back() + 1;
        if (last >= 0xD800 && last <= 0xDFFF) last = 0xE000;
        if (last <= 0x10FFFF) {
            cps.back() = last;
            std::string out;
            for (char32_t c : cps) PutCp(out, c);
            return out;
        }
        cps.pop_back();
    }
    return std::string();
}

std::string JetLikeRegex(std::string_view pattern) {
    // Anchored at both ends, since LIKE must match the whole text and not only a part.
    std::string re = "^";
    for (const PatElem& e : Compile(pattern)) {
        switch (e.kind) {
            case PatElem::Any: re += ".*"; break;
            case PatElem::One: re += "."; break;
            case PatElem::Digit: re += "[0-9]"; break;
            case PatElem::Lit:
                // A letter reaches this point folded to lower case, and [aA] matches either case;
                // every other character must match exactly.
                if (e.ch >= 'a' && e.ch <= 'z') {
                    re += "[";
                    re.push_back(static_cast<char>(e.ch));
                    re.push_back(static_cast<char>(e.ch - 32));
                    re += "]";
                } else {
                    PutLiteral(re, e.ch, false);
                }
                break;
            case PatElem::Class: {
                // The characters whose folded form lies in a range: ASCII one
                // by one, the rest as the ranges' parts above ASCII.
                std::string cls = e.negate ? "[^" : "[";
                bool any = false;
                for (char32_t c = 1; c < 0x80; ++c) {
                    bool in = false;
                    for (auto [lo, hi] : e.ranges)
                        if (Fold(c) >= lo && Fold(c) <= hi) in = true;
                    if (in) PutLiteral(cls, c, true), any = true;
                }
                for (auto [lo, hi] : e.ranges) {
                    // Ranges wholly in ASCII were covered by the loop above; reversed ones add
                    // nothing.
                    if (hi < 0x80 || hi < lo) continue;
                    char32_t from = std::max<char32_t>(lo, 0x80);
                    PutLiteral(cls, from, true);
                    if (hi > from) cls += "-", PutLiteral(cls, hi, true);
                    any = true;
                }
                if (!any) {
                    // An empty class matches nothing; negated, any character.
                    re += e.negate ? "." : "[^\\x01-\\x10ffff]";
                    break;
                }
                re += cls + "]";
                break;
            }
        }
    }
    return re + "$";
}

// The input is already SQL: double quotes mark names and "?" marks parameters. Each "?" becomes a
// numbered $ parameter, COLLATE NOCASE is dropped, and names are resolved through knownNames.
std::string ServerSql(std::string_view sql, const std::unordered_map<std::string, std::string>& knownNames) {
    std::vector<Token> t = Tokenize(sql, true);
    std::string s;
    s.reserve(sql.size() + 32);
    int next = 0;
    for (long i = 0; i < static_cast<long>(t.size()); ++i) {
        const Token& tok = t[i];
        // A plain "?" takes the next number after the highest seen, and "?N" keeps N: "? ?5 ?"
        // becomes $1 $5 $6.
        if (tok.kind == Tk::Punct && tok.text == "?") {
            if (i + 1 < static_cast<long>(t.size()) && t[i + 1].kind == Tk::Word &&
                t[i + 1].text.find_first_not_of("0123456789") == std::string::npos) {
                s += "$" + t[i + 1].text;
                next = std::max(next, std::atoi(t[i + 1].text.c_str()));
                ++i;
            } else {
                s += "$" + std::to_string(++next);
            }
            continue;
        }
        // Both words are dropped, as the server's text columns already compare with ASCII letters
        // folded.
        if (WordIs(tok, "COLLATE")) {
            long n = NextSolid(t, i);
            if (n >= 0 && WordIs(t[n], "NOCASE")) {
                i = n;
                continue;
            }
        }
        if (tok.kind == Tk::Word || tok.kind == Tk::QIdent) {
            std::string u;
            for (char c : tok.text) u.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
            long n = NextSolid(t, i);
            long p = PrevSolid(t, i);
            bool call = n >= 0 && t[n].text == "(";
            // ORDER BY is copied before the name lookup below, so it is never taken for a column
            // named ORDER.
            if (tok.kind == Tk::Word && u == "ORDER" && n >= 0 && WordIs(t[n], "BY")) {
                s += tok.text;
                continue;
            }
            if (tok.kind == Tk::Word && u == "ROWID" && !call) {
                s += "ctid";
                continue;
            }
            if (tok.kind == Tk::Word && u == "IFNULL" && call) {
                s += "COALESCE";
                continue;
            }
            // A name as created is taken as written; otherwise by its upper
            // case, where a table and a column may share one ("Supply" and
            // "SUPPLY"): a table stands after FROM, JOIN, INTO, UPDATE, TABLE
            // or ON and before a '.'. (A table name may stand before its
            // column list: "ON t (c)".)
            if (knownNames.count(" " + tok.text)) {
                s += QuoteIdent(tok.text);
                continue;
            }
            bool tableContext = (n >= 0 && t[n].text == ".") ||
                                (p >= 0 && (WordIs(t[p], "FROM") || WordIs(t[p], "JOIN") || WordIs(t[p], "INTO") ||
                                            WordIs(t[p], "UPDATE") || WordIs(t[p], "TABLE") || WordIs(t[p], "ON")));
            auto it = knownNames.find((tableContext ? "T:" : "C:") + u);
            if (it == knownNames.end()) it = knownNames.find((tableContext ? "C:" : "T:") + u);
            if (it != knownNames.end()) {
                s += QuoteIdent(it->second);
                continue;
            }
            // An alias keeps the case it is written in, as in a file.
            bool alias = p >= 0 && WordIs(t[p], "AS") && !(n >= 0 && t[n].text == ")");
            // Unknown bare words, such as keywords and functions, are copied as written; a quoted
            // unknown name stays quoted.
            if (tok.kind == Tk::QIdent || (alias && tok.kind == Tk::Word)) {
                s += QuoteIdent(tok.text);
                continue;
            }
        }
        // Texts are written back single-quoted, with their quotes doubled.
        s += tok.kind == Tk::String ? QuoteString(tok.text) : tok.text;
    }
    return s;
}

// Gives one entry per "?" in order, the target column or "" (see WriteTargets); an empty list when
// the statement does not tokenize.
std::vector<std::string> ParameterTargets(std::string_view sql) {
    std::vector<Token> t;
    try {
        t = Tokenize(sql, true);
    } catch (const std::invalid_argument&) {
        return {};
    }
    std::vector<std::string> marks = WriteTargets(t, true), out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i].kind != Tk::Punct || t[i].text != "?") continue;
        // Numbered parameters (?N) are not counted in order.
        if (i + 1 < t.size() && t[i + 1].kind == Tk::Word) return {};
        out.push_back(marks[i]);
    }
    return out;
}
