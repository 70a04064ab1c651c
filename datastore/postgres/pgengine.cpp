#include "datastore/postgres/pgengine.h"

#include <poll.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "datastore/jetsql.h"
#include "datastore/notify.h"

namespace {

std::string Upper(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Field(const PGresult* r, int code) {
    const char* v = PQresultErrorField(r, code);
    return v ? v : "";
}

// Type OIDs of the built-in types read as numbers.
enum : Oid { kBool = 16, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701, kNumeric = 1700 };

bool ParseDouble(std::string_view t, double* d) {
    const char* b = t.data();
    const char* e = b + t.size();
    while (b < e && (*b == ' ' || *b == '\t')) ++b;
    while (e > b && (e[-1] == ' ' || e[-1] == '\t')) --e;
    if (b < e && *b == '+') ++b;
    auto r = std::from_chars(b, e, *d);
    return r.ec == std::errc() && r.ptr == e;
}

// The engine type of a column from its named check ("<table>.<column>:<kind>")
// or, for a table this program did not make, from the server's type.
int TypeFromServer(const std::string& checkKind, const std::string& serverType, bool identity, int* size) {
    *size = 0;
    if (checkKind.rfind("text:", 0) == 0) {
        *size = std::atoi(checkKind.c_str() + 5);
        return jtText;
    }
    if (checkKind == "short") return jtShort;
    if (checkKind == "long") return identity ? jtCounter : jtLong;
    if (checkKind == "double") return jtDouble;
    if (checkKind == "boolean") return jtBoolean;
    if (serverType == "smallint") return jtShort;
    if (serverType == "integer" || serverType == "bigint") return identity ? jtCounter : jtLong;
    if (serverType == "double precision" || serverType == "real" || serverType == "numeric") return jtDouble;
    if (serverType == "boolean") return jtBoolean;
    if (serverType == "citext" || serverType == "text") return jtMemo;
    if (serverType.rfind("character", 0) == 0) {
        size_t open = serverType.find('(');
        *size = open == std::string::npos ? 255 : std::atoi(serverType.c_str() + open + 1);
        return jtText;
    }
    return 0;
}

// The server's own notices and warnings ("terminating connection ...") are
// details for a debug output; the user hears this program's message of what
// they lead to.
void NoticeToDebug(void*, const char* message) {
    std::string m = message ? message : "";
    while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
    NotifyDebug("server: " + m);
}

// libpq's connect_timeout of the connection (the address, PGCONNECT_TIMEOUT,
// a service file) in seconds, at least 2 as libpq takes it; 0 for none.
int ConnectTimeout(PGconn* conn) {
    int seconds = 0;
    if (PQconninfoOption* options = PQconninfo(conn)) {
        for (PQconninfoOption* o = options; o->keyword; ++o)
            if (std::strcmp(o->keyword, "connect_timeout") == 0 && o->val) seconds = std::atoi(o->val);
        PQconninfoFree(options);
    }
    return seconds <= 0 ? 0 : std::max(seconds, 2);
}

// Connects as PQconnectdbParams does, with this program's notice processor in
// place from the start: what the server says while the connection is made
// (a server being stopped warns that it terminates the connection) goes
// where everything it says later goes, never to stderr. Waits as PQconnectdb
// waits: without a bound, or connect_timeout for each host and address
// libpq tries. why gets the reason of a wait that ran out.
PGconn* Connect(const char* const* keys, const char* const* values, std::string* why) {
    PGconn* conn = PQconnectStartParams(keys, values, 1);
    if (!conn || PQstatus(conn) == CONNECTION_BAD) return conn;
    PQsetNoticeProcessor(conn, NoticeToDebug, nullptr);
    const int timeout = ConnectTimeout(conn);
    std::string tried;
    auto deadline = std::chrono::steady_clock::now();
    PostgresPollingStatusType state = PGRES_POLLING_WRITING;
    while (state != PGRES_POLLING_OK && state != PGRES_POLLING_FAILED) {
        if (timeout > 0) {
            const char* host = PQhost(conn);
            const char* port = PQport(conn);
            const char* hostaddr = PQhostaddr(conn);
            std::string now =
                std::string(host ? host : "") + "\n" + (port ? port : "") + "\n" + (hostaddr ? hostaddr : "");
            if (now != tried) {
                tried = now;
                deadline = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
            }
        }
        pollfd p{PQsocket(conn), static_cast<short>(state == PGRES_POLLING_READING ? POLLIN : POLLOUT), 0};
        if (p.fd < 0) break;  // libpq's own message says why
        int wait = -1;
        if (timeout > 0)
            wait = static_cast<int>(std::max<long long>(
                0, std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
                       .count()));
        int ready = poll(&p, 1, wait);
        if (ready < 0 && errno == EINTR) continue;
        if (ready == 0) {
            *why = "timeout expired";
            break;
        }
        state = PQconnectPoll(conn);
    }
    return conn;
}

}  // namespace

std::string ServerText(const Variant& v) {
    switch (v.GetType()) {
        case Variant::Type::Bool: return v.AsInt() ? "-1" : "0";
        case Variant::Type::Int: return std::to_string(v.AsInt());
        case Variant::Type::Double: {
            double d = v.AsDouble();
            if (!std::isfinite(d)) return std::isnan(d) ? "NaN" : (d > 0 ? "Infinity" : "-Infinity");
            char buf[64];
            auto r = std::to_chars(buf, buf + sizeof buf, d);
            return std::string(buf, r.ptr);
        }
        default: return v.AsText();
    }
}

Variant ServerValue(Oid type, const char* t, size_t length, bool null) {
    if (null) return Variant();
    switch (type) {
        case kInt2:
        case kInt4:
        case kInt8:
        case kOid: {
            long long v = 0;
            std::from_chars(t, t + length, v);
            return Variant(v);
        }
        case kBool: return Variant(static_cast<long long>(length && t[0] == 't' ? -1 : 0));
        case kFloat4:
        case kFloat8:
        case kNumeric: {
            double d = 0;
            std::string_view s(t, length);
            if (!ParseDouble(s, &d)) {
                if (s == "NaN")
                    d = std::nan("");
                else if (s == "Infinity")
                    d = HUGE_VAL;
                else if (s == "-Infinity")
                    d = -HUGE_VAL;
            }
            return Variant(d);
        }
        default: return Variant(std::string(t, length));
    }
}

namespace {

// How long a session of this program may stay idle inside a transaction
// before the server ends it (and with it the locks it holds): a minute, or
// the milliseconds of the environment variable VELMO_SERVER_IDLE_TIMEOUT_MS
// (for the tests, which cannot wait a minute for a frozen desk).
long long IdleInTransactionTimeoutMs() {
    const char* v = std::getenv("VELMO_SERVER_IDLE_TIMEOUT_MS");
    long long ms = 0;
    if (v && std::from_chars(v, v + std::strlen(v), ms).ec == std::errc() && ms > 0) return ms;
    return 60000;
}

}  // namespace

// ---------------------------------------------------------------- ServerConnection

ServerConnection::ServerConnection(const std::string& uri) : display_(DisplayPath(uri)) {
    std::string address = LibpqAddress(uri);
    if (!ReadsAsWritten(address)) throw DataFileError(UnreadableAddressMessage(display_));
    // TCP keepalives of this side (a desk notices within about a minute
    // that the server is gone), given before the address so that those the
    // address names itself win.
    const char* const keys[] = {"keepalives_idle", "keepalives_interval", "keepalives_count", "dbname", nullptr};
    const char* const values[] = {"30", "10", "3", address.c_str(), nullptr};
    std::string why;
    conn_ = Connect(keys, values, &why);
    if (!conn_ || PQstatus(conn_) != CONNECTION_OK) {
        std::string m = !why.empty() ? why : conn_ ? PQerrorMessage(conn_) : "out of memory";
        while (!m.empty() && (m.back() == '\n' || m.back() == ' ')) m.pop_back();
        if (conn_) PQfinish(conn_);
        conn_ = nullptr;
        throw DataFileError("サーバーのデータベース '" + display_ + "' に接続できません。(" + m + ")");
    }
    // Texts in UTF-8 as in the files; a wait for another user's lock is
    // bounded as a file's is; floats read back exactly.
    // A desk that stops answering (frozen, switched off, cut from the
    // network) must not keep its locks for ever: the server ends this
    // session when it stays idle inside a transaction for a minute
    // (IdleInTransactionTimeoutMs), and notices a desk that is gone within
    // about a minute (its own TCP keepalives, and data unacknowledged for a
    // minute). Each only where nothing set it yet: the address
    // (options=-c ...), the role, the database and the server's
    // configuration keep theirs.
    Command(
        "SET client_encoding = 'UTF8'; SET standard_conforming_strings = on; SET extra_float_digits = 1; "
        "SET client_min_messages = warning; SET lock_timeout = " +
        std::to_string(kBusyTimeoutMs) +
        "; SELECT set_config(d.name, d.value, false) FROM (VALUES ('idle_in_transaction_session_timeout', '" +
        std::to_string(IdleInTransactionTimeoutMs()) +
        "'), ('tcp_keepalives_idle', '30'), ('tcp_keepalives_interval', '10'), ('tcp_keepalives_count', '3'), "
        "('tcp_user_timeout', '60s')) AS d(name, value) JOIN pg_settings s ON s.name = d.name "
        "WHERE s.source = 'default'");
}

ServerConnection::~ServerConnection() {
    if (abandoned_) PQclear(abandoned_);
    if (conn_) PQfinish(conn_);
}

void ServerConnection::Abandoned(PGresult* error) {
    if (abandoned_) PQclear(abandoned_);
    abandoned_ = error;
}

void ServerConnection::Command(const std::string& sql) {
    Flush();
    PGresult* r = PQexec(conn_, sql.c_str());
    ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) Fail(r);
    PQclear(r);
}

void ServerConnection::SchemaChanged() {
    loaded_ = false;
    described_ = false;
    tables_.clear();
    names_.clear();
    // Prepared statements may refer to the old layout.
    DropPrepared();
}

bool ServerConnection::Holds(const std::string& sql, const std::string& name) const {
    auto it = prepared_.find(sql);
    return it != prepared_.end() && it->second.name == name;
}

void ServerConnection::DropPrepared() {
    Flush();
    prepared_.clear();
    if (PQtransactionStatus(conn_) != PQTRANS_INERROR) PQclear(PQexec(conn_, "DEALLOCATE ALL"));
}

void ServerConnection::Load(bool described) {
    if (loaded_ && (described_ || !described)) return;
    Flush();
    // Opening a database asks only for names (which tables and columns it
    // has): the columns' kinds and keys are read when a write or a column's
    // type needs them. Their query reads the checks too and costs a new
    // session several times the names' query, most of a small command's time.
    const char* names =
        "SELECT c.oid, c.relname, a.attnum, a.attname FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid "
        "WHERE c.relnamespace = current_schema()::regnamespace AND c.relkind IN ('r', 'p') AND a.attnum > 0 "
        "AND NOT a.attisdropped ORDER BY c.oid, a.attnum";
    const char* full =
        // Joins rather than a subquery per column: the first query of a new
        // session is mostly planning over cold catalogs. A column with several
        // check constraints of its own name comes once per constraint, the
        // least name first.
        "SELECT c.oid, c.relname, a.attnum, a.attname, format_type(a.atttypid, a.atttypmod), k.conname, "
        "COALESCE(a.attnum = ANY (p.conkey), false), a.attidentity <> '' "
        "FROM pg_class c JOIN pg_attribute a ON a.attrelid = c.oid "
        "LEFT JOIN pg_constraint p ON p.conrelid = c.oid AND p.contype = 'p' "
        "LEFT JOIN pg_constraint k ON k.conrelid = c.oid AND k.contype = 'c' AND k.conkey = ARRAY[a.attnum] "
        "   AND k.conname LIKE c.relname || '.' || a.attname || ':%' "
        "WHERE c.relnamespace = current_schema()::regnamespace AND c.relkind IN ('r', 'p') AND a.attnum > 0 "
        "AND NOT a.attisdropped ORDER BY c.oid, a.attnum, k.conname";
    PGresult* r = PQexec(conn_, described ? full : names);
    if (PQresultStatus(r) != PGRES_TUPLES_OK) Fail(r);
    tables_.clear();
    names_.clear();
    for (int i = 0; i < PQntuples(r); ++i) {
        unsigned oid = static_cast<unsigned>(std::strtoul(PQgetvalue(r, i, 0), nullptr, 10));
        int attnum = std::atoi(PQgetvalue(r, i, 2));
        if (!tables_.empty() && tables_.back().oid == oid && !tables_.back().columns.empty() &&
            tables_.back().columns.back().attnum == attnum)
            continue;
        if (tables_.empty() || tables_.back().oid != oid) {
            tables_.push_back({oid, PQgetvalue(r, i, 1), {}});
            names_[" " + tables_.back().name] = tables_.back().name;
            names_["T:" + Upper(tables_.back().name)] = tables_.back().name;
        }
        Column c;
        c.attnum = attnum;
        c.name = PQgetvalue(r, i, 3);
        if (described) {
            std::string check = PQgetvalue(r, i, 5);
            std::string prefix = tables_.back().name + "." + c.name + ":";
            std::string kind = check.rfind(prefix, 0) == 0 ? check.substr(prefix.size()) : "";
            c.type = TypeFromServer(kind, PQgetvalue(r, i, 4), PQgetvalue(r, i, 7)[0] == 't', &c.size);
            c.key = PQgetvalue(r, i, 6)[0] == 't';
        }
        names_[" " + c.name] = c.name;
        names_.emplace("C:" + Upper(c.name), c.name);
        tables_.back().columns.push_back(std::move(c));
    }
    PQclear(r);
    loaded_ = true;
    described_ = described;
}

const std::vector<ServerConnection::Table>& ServerConnection::Tables() {
    Load();
    return tables_;
}

const ServerConnection::Table* ServerConnection::DescribedTable(const std::string& name) {
    Load(true);
    return FindTable(name);
}

const ServerConnection::Table* ServerConnection::FindTable(const std::string& name) {
    Load();
    std::string u = Upper(name);
    for (const auto& t : tables_)
        if (Upper(t.name) == u) return &t;
    return nullptr;
}

const std::unordered_map<std::string, std::string>& ServerConnection::Names() {
    Load();
    return names_;
}

int ServerConnection::TypeOf(unsigned oid, int attnum) {
    if (oid == 0 || attnum <= 0) return 0;
    Load(true);
    for (const auto& t : tables_)
        if (t.oid == oid)
            for (const auto& c : t.columns)
                if (c.attnum == attnum) return c.type;
    return 0;
}

namespace {

// The result of the next query of a pipeline, up to the end of that query.
PGresult* NextResult(PGconn* conn) {
    PGresult* r = PQgetResult(conn);
    while (PGresult* extra = PQgetResult(conn)) PQclear(extra);
    return r;
}

}  // namespace

std::string ServerConnection::PreparedName(const std::string& sql, Description* description) {
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
        Flush();
        if (prepared_.size() >= kPreparedLimit) DropPrepared();
        std::string name = "velmo_" + std::to_string(++nextName_);
        // Prepared and described in one round trip.
        PGresult* r = nullptr;
        PGresult* d = nullptr;
        if (PQenterPipelineMode(conn_) == 1) {
            if (PQsendPrepare(conn_, name.c_str(), sql.c_str(), 0, nullptr) == 1 &&
                PQsendDescribePrepared(conn_, name.c_str()) == 1 && PQpipelineSync(conn_) == 1) {
                r = NextResult(conn_);
                d = NextResult(conn_);
                PQclear(PQgetResult(conn_));  // the sync
            }
            PQexitPipelineMode(conn_);
        }
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            PQclear(d);
            Fail(r);
        }
        PQclear(r);
        if (PQresultStatus(d) != PGRES_COMMAND_OK) Fail(d);
        it = prepared_
                 .emplace(sql,
                          Prepared{name, Description(d, [](const PGresult* p) { PQclear(const_cast<PGresult*>(p)); })})
                 .first;
    }
    *description = it->second.description;
    return it->second.name;
}

void ServerConnection::Fail(PGresult* r, const std::vector<std::optional<std::string>>* params,
                            const std::vector<std::string>* targets) {
    if (r && abandoned_ && Field(r, PG_DIAG_SQLSTATE) == "25P02") {
        // The transaction failed in a read given up before its end: that
        // failure is the one to report.
        PQclear(r);
        r = abandoned_;
        abandoned_ = nullptr;
    }
    std::string state = r ? Field(r, PG_DIAG_SQLSTATE) : "";
    std::string primary = r ? Field(r, PG_DIAG_MESSAGE_PRIMARY) : "";
    std::string table = r ? Field(r, PG_DIAG_TABLE_NAME) : "";
    std::string column = r ? Field(r, PG_DIAG_COLUMN_NAME) : "";
    std::string constraint = r ? Field(r, PG_DIAG_CONSTRAINT_NAME) : "";
    if (primary.empty()) {
        primary = PQerrorMessage(conn_);
        while (!primary.empty() && (primary.back() == '\n' || primary.back() == ' ')) primary.pop_back();
    }
    if (r) PQclear(r);
    // The connection is gone (the server stopped, or ended it): this
    // program's message; the server's own words go to the debug output.
    if (state.empty() || PQstatus(conn_) != CONNECTION_OK || state.rfind("08", 0) == 0 || state.rfind("57P", 0) == 0) {
        NotifyDebug("server: " + primary);
        throw DataFileError("サーバーのデータベース '" + display_ +
                            "' との接続が切れました。変更は書き込まれていない"
                            "ことがあります。開き直してください。");
    }
    // The columns' types and keys name the refused value's limit; a
    // transaction that failed answers no query, so without them the
    // message names less.
    auto table_of = [&](const std::string& name) {
        return described_ || PQtransactionStatus(conn_) != PQTRANS_INERROR ? DescribedTable(name) : FindTable(name);
    };
    if (state == "23514") throw EngineError(CheckMessage(constraint));
    if (state == "23505") {
        std::string keys;
        if (const Table* t = table_of(table))
            for (const auto& c : t->columns)
                if (c.key) keys += (keys.empty() ? "" : ", ") + c.name;
        throw EngineError(DuplicateKeyMessage(table, keys));
    }
    if (state == "23502") throw EngineError(MissingKeyMessage(table, column));
    if (state == "22P02" || state == "22003") {
        // A text or a number out of range meant for a number column: the
        // column it was written into names the limit, as the file's check.
        if (params && targets)
            for (size_t i = 0; i < targets->size() && i < params->size(); ++i) {
                const std::string& target = (*targets)[i];
                size_t dot = target.find('.');
                if (target.empty() || dot == std::string::npos || !(*params)[i]) continue;
                const Table* t = table_of(target.substr(0, dot));
                if (!t) continue;
                for (const auto& c : t->columns) {
                    if (Upper(c.name) != Upper(target.substr(dot + 1))) continue;
                    double d = 0;
                    bool number = ParseDouble(*(*params)[i], &d);
                    const char* kind = c.type == jtShort                         ? "short"
                                       : c.type == jtLong || c.type == jtCounter ? "long"
                                       : c.type == jtDouble || c.type == jtDate  ? "double"
                                       : c.type == jtBoolean                     ? "boolean"
                                                                                 : nullptr;
                    bool whole = c.type != jtDouble && c.type != jtDate;
                    double limit = c.type == jtShort                         ? 32768.0
                                   : c.type == jtLong || c.type == jtCounter ? 2147483648.0
                                                                             : HUGE_VAL;
                    bool outside = d >= limit || d < -limit;
                    if (kind && (!number || (whole && (d != std::floor(d) || outside))))
                        throw EngineError(CheckMessage(t->name + "." + c.name + ":" + kind));
                }
            }
        throw EngineError("数値の列に書き込めない値です。(" + primary + ")");
    }
    if (state == "55P03" || state == "40P01" || state == "40001") throw DataFileError(BusyMessage(display_));
    if (state == "42P01") {
        size_t a = primary.find('"'), b = primary.rfind('"');
        throw EngineError("テーブル " + (a != b ? primary.substr(a + 1, b - a - 1) : primary) + " がありません。");
    }
    if (state == "42703") {
        size_t a = primary.find('"'), b = primary.rfind('"');
        throw EngineError("列 " + (a != b ? primary.substr(a + 1, b - a - 1) : primary) + " がありません。");
    }
    if (state == "42P07") throw EngineError("すでに存在します。(" + primary + ")");
    if (state.rfind("42", 0) == 0) throw EngineError("SQL 文の構文エラーです: " + primary);
    if (state == "53100") throw DataFileError("サーバーのディスクがいっぱいのため、書き込めません。(" + primary + ")");
    if (state == "25006") throw DataFileError("データベースが読み取り専用のため、書き込めません。(" + primary + ")");
    if (state == "42501") throw DataFileError("サーバーのデータベースに書き込む権限がありません。(" + primary + ")");
    throw EngineError(primary);
}

namespace {

bool Succeeded(const PGresult* r) {
    ExecStatusType st = PQresultStatus(r);
    return r && (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK);
}

// The rows an INSERT, UPDATE or DELETE changed.
long long ChangedRows(PGresult* r) { return std::atoll(PQcmdTuples(r)); }

std::vector<const char*> Values(const std::vector<std::optional<std::string>>& params) {
    std::vector<const char*> values(params.size(), nullptr);
    for (size_t i = 0; i < params.size(); ++i)
        if (params[i]) values[i] = params[i]->c_str();
    return values;
}

}  // namespace

bool ServerConnection::Queue(Queued q) {
    failedTag_ = -1;
    if (queued_.empty()) {
        if (PQenterPipelineMode(conn_) != 1) return false;
        if (!PQsendQueryParams(conn_, "SAVEPOINT velmo_batch", 0, nullptr, nullptr, nullptr, nullptr, 0)) {
            PQexitPipelineMode(conn_);
            return false;
        }
    }
    std::vector<const char*> values = Values(q.params);
    bool sent = PQsendQueryPrepared(conn_, q.name.c_str(), static_cast<int>(values.size()), values.data(), nullptr,
                                    nullptr, 0) == 1;
    queued_.push_back(std::move(q));
    if (!sent || queued_.size() >= kQueueLimit) Flush();
    return true;
}

int ServerConnection::EndPipeline(const std::vector<Queued>& q, PGresult** why, bool* sent) {
    *why = nullptr;
    *sent = PQsendQueryParams(conn_, "RELEASE SAVEPOINT velmo_batch", 0, nullptr, nullptr, nullptr, nullptr, 0) &&
            PQpipelineSync(conn_);
    int failed = -1;
    if (*sent) {
        PGresult* r = NextResult(conn_);  // the savepoint
        if (!Succeeded(r)) {
            failed = -2;
            *why = r;
        } else {
            PQclear(r);
        }
        for (size_t i = 0; i < q.size(); ++i) {
            r = NextResult(conn_);
            if (failed == -1 && !Succeeded(r)) {
                failed = static_cast<int>(i);
                *why = r;
            } else {
                // A write that ran but missed its row is refused as well.
                if (failed == -1 && q[i].expect >= 0 && ChangedRows(r) != q[i].expect) failed = static_cast<int>(i);
                PQclear(r);
            }
        }
        PQclear(NextResult(conn_));   // the release
        PQclear(PQgetResult(conn_));  // the sync
    }
    PQexitPipelineMode(conn_);
    return failed;
}

void ServerConnection::Flush() {
    if (stream_) stream_->HoldRest();
    if (queued_.empty()) return;
    std::vector<Queued> q;
    q.swap(queued_);
    PGresult* why = nullptr;
    bool sent = false;
    int failed = EndPipeline(q, &why, &sent);
    if (!sent) Fail(why);  // the connection is gone
    if (failed == -1) return;
    if (failed == -2) Fail(why);
    if (!why) {
        // A write that ran but missed its row: the batch went through, and
        // the write's transaction is rolled back by its caller.
        failedTag_ = q[static_cast<size_t>(failed)].tag;
        throw StaleRowError(StaleRowMessage());
    }
    // The batch is undone to its savepoint; the writes before the refused
    // one are run again (each went through once, so they do again), so that
    // exactly they stay written, and then the refusal is raised.
    try {
        Command("ROLLBACK TO SAVEPOINT velmo_batch; RELEASE SAVEPOINT velmo_batch; SAVEPOINT velmo_batch");
        for (int i = 0; i < failed; ++i) {
            std::vector<const char*> values = Values(q[static_cast<size_t>(i)].params);
            PGresult* r = PQexecPrepared(conn_, q[static_cast<size_t>(i)].name.c_str(), static_cast<int>(values.size()),
                                         values.data(), nullptr, nullptr, 0);
            if (!Succeeded(r)) {
                if (PQstatus(conn_) == CONNECTION_OK)
                    PQclear(PQexec(conn_, "ROLLBACK TO SAVEPOINT velmo_batch; RELEASE SAVEPOINT velmo_batch"));
                failedTag_ = q[static_cast<size_t>(i)].tag;
                Fail(r, &q[static_cast<size_t>(i)].params, &q[static_cast<size_t>(i)].targets);
            }
            PQclear(r);
        }
        Command("RELEASE SAVEPOINT velmo_batch");
    } catch (...) {
        PQclear(why);
        throw;
    }
    const Queued& refused = q[static_cast<size_t>(failed)];
    failedTag_ = refused.tag;
    Fail(why, &refused.params, &refused.targets);
}

void ServerConnection::Discard() {
    if (queued_.empty()) return;
    std::vector<Queued> q;
    q.swap(queued_);
    PGresult* why = nullptr;
    bool sent = false;
    EndPipeline(q, &why, &sent);
    if (why) PQclear(why);
}

// ---------------------------------------------------------------- PgStatement

namespace {

// Appends the fields of one line of COPY's text format to texts and fields:
// tab-separated, \N for null, a backslash before a tab, line feed, carriage
// return, backspace, form feed, vertical tab or itself.
void AppendCopyLine(const char* p, size_t n, std::string& texts, std::vector<std::pair<long long, size_t>>& fields) {
    if (n && p[n - 1] == '\n') --n;
    const char* end = p + n;
    for (const char* at = p;;) {
        const char* tab = static_cast<const char*>(std::memchr(at, '\t', static_cast<size_t>(end - at)));
        const char* stop = tab ? tab : end;
        if (stop - at == 2 && at[0] == '\\' && at[1] == 'N') {
            fields.emplace_back(-1, 0);
        } else {
            const long long start = static_cast<long long>(texts.size());
            for (const char* q = at; q < stop;) {
                const char* slash = static_cast<const char*>(std::memchr(q, '\\', static_cast<size_t>(stop - q)));
                if (!slash) {
                    texts.append(q, static_cast<size_t>(stop - q));
                    break;
                }
                texts.append(q, static_cast<size_t>(slash - q));
                char c = slash + 1 < stop ? slash[1] : '\\';
                switch (c) {
                    case 'n': c = '\n'; break;
                    case 't': c = '\t'; break;
                    case 'r': c = '\r'; break;
                    case 'b': c = '\b'; break;
                    case 'f': c = '\f'; break;
                    case 'v': c = '\v'; break;
                    default: break;
                }
                texts += c;
                q = slash + 2;
            }
            fields.emplace_back(start, texts.size() - static_cast<size_t>(start));
        }
        if (!tab) break;
        at = tab + 1;
    }
}

// A query COPY can send: a SELECT, WITH or VALUES that locks no rows.
bool CopyableRead(const std::string& sql) {
    size_t i = sql.find_first_not_of(" \t\r\n(");
    std::string head = Upper(sql.substr(i == std::string::npos ? 0 : i, 6));
    if (head != "SELECT" && head.rfind("WITH", 0) != 0 && head != "VALUES") return false;
    std::string u = Upper(sql);
    return u.find(" FOR UPDATE") == std::string::npos && u.find(" FOR SHARE") == std::string::npos &&
           u.find(" FOR NO KEY") == std::string::npos && u.find(" FOR KEY") == std::string::npos;
}

}  // namespace

PgStatement::PgStatement(std::shared_ptr<PgDatabase> db, std::string sql) : db_(std::move(db)), sql_(std::move(sql)) {
    size_t i = sql_.find_first_not_of(" \t\r\n(");
    std::string head = Upper(sql_.substr(i == std::string::npos ? 0 : i, 6));
    write_ = head == "INSERT" || head == "UPDATE" || head == "DELETE";
}

PgStatement::~PgStatement() {
    try {
        Abandon();
    } catch (...) {
        // The connection is gone; nothing was left to read.
    }
    if (result_) PQclear(result_);
    if (held_ && held_->error) PQclear(held_->error);
}

void PgStatement::Bind(int index, const Variant& v) {
    if (index < 1) throw EngineError("パラメータの番号が正しくありません。");
    if (params_.size() < static_cast<size_t>(index)) params_.resize(index);
    params_[index - 1] = v.IsNull() ? std::nullopt : std::optional<std::string>(ServerText(v));
}

void PgStatement::BindText(int index, std::string_view text) { Bind(index, Variant(std::string(text))); }

bool PgStatement::Step() {
    if (held_) {
        if (held_->next < held_->rows) {
            held_->current = static_cast<long long>(held_->next++);
            return true;
        }
        PGresult* error = held_->error;
        held_.reset();
        copied_.rows = 0;
        row_ = result_ ? PQntuples(result_) : 0;  // past the last row
        // The rows before a failure were taken; now the failure.
        if (error) db_->Conn().Fail(error, &params_, &targets_);
        return false;
    }
    if (copying_) return NextCopied();
    if (streaming_) return NextStreamed();
    if (result_) return ++row_ < PQntuples(result_);
    const long long expected = TakeExpectedChanges();
    ServerConnection& c = db_->Conn();
    c.Flush();  // the writes queued before it come first, a read before it holds its rows
    if (!c.Holds(sql_, name_)) name_ = c.PreparedName(sql_, &description_);
    int n = PQnparams(description_.get());
    std::vector<const char*> values(n, nullptr);
    for (int i = 0; i < n && i < static_cast<int>(params_.size()); ++i)
        if (params_[i]) values[i] = params_[i]->c_str();
    PGconn* conn = c.Conn();
    if (!write_ && bulk_ && n == 0 && CopyableRead(sql_)) {
        // A read in bulk: COPY sends the rows as lines of text, many to a
        // message, without a result object per row; they are taken as they
        // come, as a streamed read's.
        if (!PQsendQuery(conn, ("COPY (" + sql_ + ") TO STDOUT").c_str())) c.Fail(nullptr);
        PGresult* r = PQgetResult(conn);
        if (PQresultStatus(r) != PGRES_COPY_OUT) {
            while (PGresult* extra = PQgetResult(conn)) PQclear(extra);
            c.Fail(r, &params_, &targets_);
        }
        PQclear(r);
        copying_ = true;
        c.Streaming(this);
        return NextCopied();
    }
    if (!write_) {
        // A read: its rows are taken as they come.
        if (!PQsendQueryPrepared(conn, name_.c_str(), n, values.data(), nullptr, nullptr, 0)) c.Fail(nullptr);
        PQsetSingleRowMode(conn);
        streaming_ = true;
        c.Streaming(this);
        return NextStreamed();
    }
    // Inside a transaction a refused statement undoes only itself, as on a
    // file; the server would otherwise refuse everything up to the rollback.
    // The savepoint, the statement and its release go in one round trip.
    PGresult* r = nullptr;
    if (db_->transDepth_ > 0 && PQenterPipelineMode(conn) == 1) {
        PGresult* res[3] = {};
        bool sent =
            PQsendQueryParams(conn, "SAVEPOINT velmo_statement", 0, nullptr, nullptr, nullptr, nullptr, 0) &&
            PQsendQueryPrepared(conn, name_.c_str(), n, values.data(), nullptr, nullptr, 0) &&
            PQsendQueryParams(conn, "RELEASE SAVEPOINT velmo_statement", 0, nullptr, nullptr, nullptr, nullptr, 0) &&
            PQpipelineSync(conn);
        if (sent) {
            for (auto& q : res) {
                q = PQgetResult(conn);
                while (PGresult* extra = PQgetResult(conn)) PQclear(extra);  // up to the end of this query
            }
            PQclear(PQgetResult(conn));  // the sync
        }
        PQexitPipelineMode(conn);
        auto ok = [](PGresult* q) {
            ExecStatusType st = PQresultStatus(q);
            return q && (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK);
        };
        if (sent && ok(res[0]) && ok(res[1]) && ok(res[2])) {
            r = res[1];
            PQclear(res[0]);
            PQclear(res[2]);
        } else {
            int failed = !sent ? -1 : !ok(res[0]) ? 0 : !ok(res[1]) ? 1 : 2;
            PGresult* why = failed >= 0 ? res[failed] : nullptr;
            for (int q = 0; q < 3; ++q)
                if (q != failed && res[q]) PQclear(res[q]);
            if (failed > 0 && PQstatus(conn) == CONNECTION_OK)
                PQclear(PQexec(conn, "ROLLBACK TO SAVEPOINT velmo_statement; RELEASE SAVEPOINT velmo_statement"));
            c.Fail(why, &params_, &targets_);
        }
    } else {
        r = PQexecPrepared(conn, name_.c_str(), n, values.data(), nullptr, nullptr, 0);
        ExecStatusType st = PQresultStatus(r);
        if (st == PGRES_FATAL_ERROR && Field(r, PG_DIAG_SQLSTATE) == "26000") {
            // Its name was given up (too many statements, or a change of the
            // layout) while it was in use: prepared again under a new one.
            PQclear(r);
            name_ = c.PreparedName(sql_, &description_);
            r = PQexecPrepared(conn, name_.c_str(), n, values.data(), nullptr, nullptr, 0);
            st = PQresultStatus(r);
        }
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) c.Fail(r, &params_, &targets_);
    }
    result_ = r;
    row_ = 0;
    if (expected >= 0 && write_ && ChangedRows(r) != expected) throw StaleRowError(StaleRowMessage());
    return PQntuples(r) > 0;
}

bool PgStatement::NextStreamed() {
    ServerConnection& c = db_->Conn();
    PGconn* conn = c.Conn();
    PGresult* r = PQgetResult(conn);
    ExecStatusType st = PQresultStatus(r);
    if (r && st == PGRES_SINGLE_TUPLE) {
        if (result_) PQclear(result_);
        result_ = r;
        row_ = 0;
        return true;
    }
    // The end of the rows, or a failure: the connection is free once libpq
    // has said that the query is over.
    while (PGresult* extra = PQgetResult(conn)) PQclear(extra);
    streaming_ = false;
    c.Streaming(nullptr);
    if (r && (st == PGRES_TUPLES_OK || st == PGRES_COMMAND_OK)) {
        // No more rows (or none at all, a statement that returns none): it
        // still names the columns.
        if (result_) PQclear(result_);
        result_ = r;
        row_ = 0;
        return false;
    }
    if (r && Field(r, PG_DIAG_SQLSTATE) == "26000" && !result_) {
        // Its name was given up (too many statements, or a change of the
        // layout) while it was in use: prepared again under a new one.
        PQclear(r);
        name_ = c.PreparedName(sql_, &description_);
        return Step();
    }
    c.Fail(r, &params_, &targets_);
}

bool PgStatement::NextCopied() {
    ServerConnection& c = db_->Conn();
    PGconn* conn = c.Conn();
    char* line = nullptr;
    int length = PQgetCopyData(conn, &line, 0);
    copied_.texts.clear();
    copied_.fields.clear();
    copied_.rows = 0;
    if (length > 0) {
        AppendCopyLine(line, static_cast<size_t>(length), copied_.texts, copied_.fields);
        PQfreemem(line);
        copied_.rows = 1;
        return true;
    }
    if (line) PQfreemem(line);
    // The end of the rows, or a failure after them.
    PGresult* r = PQgetResult(conn);
    while (PGresult* extra = PQgetResult(conn)) PQclear(extra);
    copying_ = false;
    c.Streaming(nullptr);
    if (Succeeded(r)) {
        PQclear(r);
        return false;
    }
    c.Fail(r, &params_, &targets_);
}

void PgStatement::HoldRest() {
    if (copying_) {
        ServerConnection& c = db_->Conn();
        PGconn* conn = c.Conn();
        auto held = std::make_unique<Held>();
        char* line = nullptr;
        int length = 0;
        while ((length = PQgetCopyData(conn, &line, 0)) > 0) {
            AppendCopyLine(line, static_cast<size_t>(length), held->texts, held->fields);
            PQfreemem(line);
            line = nullptr;
            ++held->rows;
        }
        if (line) PQfreemem(line);
        PGresult* r = PQgetResult(conn);
        while (PGresult* extra = PQgetResult(conn)) PQclear(extra);
        if (!Succeeded(r))
            held->error = r;  // raised after the rows held
        else
            PQclear(r);
        copying_ = false;
        c.Streaming(nullptr);
        // The current row stays in copied_ until the next Step.
        held_ = std::move(held);
        return;
    }
    if (!streaming_) return;
    ServerConnection& c = db_->Conn();
    PGconn* conn = c.Conn();
    auto held = std::make_unique<Held>();
    for (;;) {
        PGresult* r = PQgetResult(conn);
        if (r && PQresultStatus(r) == PGRES_SINGLE_TUPLE) {
            int n = PQnfields(r);
            for (int i = 0; i < n; ++i) {
                if (PQgetisnull(r, 0, i)) {
                    held->fields.emplace_back(-1, 0);
                    continue;
                }
                size_t length = static_cast<size_t>(PQgetlength(r, 0, i));
                held->fields.emplace_back(static_cast<long long>(held->texts.size()), length);
                held->texts.append(PQgetvalue(r, 0, i), length);
            }
            ++held->rows;
            PQclear(r);
            continue;
        }
        while (PGresult* extra = PQgetResult(conn)) PQclear(extra);
        if (!Succeeded(r))
            held->error = r;  // raised after the rows held (a lost connection has none)
        else
            PQclear(r);
        break;
    }
    streaming_ = false;
    c.Streaming(nullptr);
    // The current row stays in result_ until the next Step takes the first
    // held one.
    held_ = std::move(held);
}

void PgStatement::Abandon() {
    if (!streaming_ && !copying_) return;
    ServerConnection& c = db_->Conn();
    PGconn* conn = c.Conn();
    if (copying_) {
        // The lines still to come are read and dropped.
        char* line = nullptr;
        while (PQgetCopyData(conn, &line, 0) > 0) {
            PQfreemem(line);
            line = nullptr;
        }
        if (line) PQfreemem(line);
        copying_ = false;
    }
    PGresult* failed = nullptr;
    while (PGresult* r = PQgetResult(conn)) {
        ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_SINGLE_TUPLE && !Succeeded(r) && !failed)
            failed = r;
        else
            PQclear(r);
    }
    streaming_ = false;
    c.Streaming(nullptr);
    if (failed && PQtransactionStatus(conn) == PQTRANS_INERROR)
        c.Abandoned(failed);
    else if (failed)
        PQclear(failed);
}
void PgStatement::StepQueued(long long tag) {
    ServerConnection& c = db_->Conn();
    bool queued = false;
    if (write_ && db_->transDepth_ > 0 && !result_) {
        if (!c.Holds(sql_, name_)) name_ = c.PreparedName(sql_, &description_);
        // The values go with the write (a bulk run binds thousands): the
        // statement keeps none and is bound again before its next run.
        ServerConnection::Queued q{tag, name_, std::move(params_), targets_, TakeExpectedChanges()};
        params_.clear();
        q.params.resize(static_cast<size_t>(PQnparams(description_.get())));
        queued = c.Queue(std::move(q));
    }
    if (queued) return;
    c.ResetFailedTag();
    try {
        Step();
    } catch (...) {
        if (c.FailedTag() < 0) c.MarkFailed(tag);
        throw;
    }
}

void PgStatement::Reset() {
    Abandon();
    if (held_ && held_->error) PQclear(held_->error);
    held_.reset();
    copied_.texts.clear();
    copied_.fields.clear();
    copied_.rows = 0;
    if (result_) PQclear(result_);
    result_ = nullptr;
    row_ = -1;
    params_.clear();
}

int PgStatement::ColumnCount() const { return PQnfields(Shape()); }

std::string PgStatement::ColumnName(int i) const { return PQfname(Shape(), i); }

int PgStatement::ColumnTypeCode(int i) const {
    const PGresult* r = Shape();
    return db_->Conn().TypeOf(PQftable(r, i), PQftablecol(r, i));
}

PgStatement::FieldText PgStatement::Value(int i) const {
    if (held_ && held_->current >= 0) {
        size_t columns = held_->fields.size() / held_->rows;
        size_t k = static_cast<size_t>(held_->current) * columns + static_cast<size_t>(i);
        if (i < 0 || static_cast<size_t>(i) >= columns) return {"", 0, true};
        const auto& [start, length] = held_->fields[k];
        if (start < 0) return {"", 0, true};
        return {held_->texts.data() + start, length, false};
    }
    if (copied_.rows) {
        if (i < 0 || static_cast<size_t>(i) >= copied_.fields.size()) return {"", 0, true};
        const auto& [start, length] = copied_.fields[static_cast<size_t>(i)];
        if (start < 0) return {"", 0, true};
        return {copied_.texts.data() + start, length, false};
    }
    if (!result_ || PQgetisnull(result_, row_, i)) return {"", 0, true};
    return {PQgetvalue(result_, row_, i), static_cast<size_t>(PQgetlength(result_, row_, i)), false};
}

bool PgStatement::ColumnIsNull(int i) const { return Value(i).null; }
long long PgStatement::ColumnInt(int i) const { return Column(i).AsInt(); }
double PgStatement::ColumnDouble(int i) const { return Column(i).AsDouble(); }

std::string PgStatement::ColumnText(int i) const {
    FieldText f = Value(i);
    return std::string(f.text, f.length);
}

std::string_view PgStatement::ColumnView(int i) const {
    FieldText f = Value(i);
    return std::string_view(f.text, f.length);
}

Variant PgStatement::Column(int i) const {
    FieldText f = Value(i);
    return ServerValue(PQftype(Shape(), i), f.text, f.length, f.null);
}

// ---------------------------------------------------------------- PgDatabase

std::shared_ptr<Database> Database::OpenServer(const std::string& uri, bool readOnly) {
    return PgDatabase::Open(uri, readOnly);
}

std::shared_ptr<PgDatabase> PgDatabase::Open(const std::string& uri, bool readOnly) {
    std::shared_ptr<PgDatabase> db(new PgDatabase(DisplayPath(uri)));
    db->conn_ = std::make_unique<ServerConnection>(uri);
    if (readOnly) db->conn_->Command("SET default_transaction_read_only = on");
    return db;
}

PgDatabase::~PgDatabase() { Close(); }

void PgDatabase::Close() {
    if (!conn_) return;
    if (PgStatement* st = conn_->Stream()) {
        // Its rows are not read any more (libpq drops them with the
        // connection).
        st->streaming_ = false;
        conn_->Streaming(nullptr);
    }
    conn_->Discard();
    if (transDepth_ > 0) PQclear(PQexec(conn_->Conn(), "ROLLBACK"));
    transDepth_ = 0;
    ForgetTables();
    conn_.reset();
}

ServerConnection& PgDatabase::Conn() const {
    if (!conn_) throw EngineError("データファイルが開かれていません。");
    return *conn_;
}

SqlDialect PgDatabase::Dialect() const { return SqlDialect::Server; }

std::unique_ptr<Statement> PgDatabase::Prepare(const std::string& sql, bool) {
    auto st = PrepareServer(ServerSql(sql, Conn().Names()));
    // The column each value is written into names a refused one, as a file's
    // check does.
    if (st->write_) {
        st->targets_ = ParameterTargets(sql);
        Conn().Describe();
    }
    return st;
}

namespace {

// Appends a value to the text of an array ("{...}") as an element in double
// quotes: a quote and a backslash escaped, anything else as it is (a comma,
// a brace, white space and the word NULL are then plain text).
void AppendArrayElement(std::string& array, std::string_view value) {
    if (array.size() > 1) array += ',';
    array += '"';
    for (char c : value) {
        if (c == '"' || c == '\\') array += '\\';
        array += c;
    }
    array += '"';
}

}  // namespace

std::unique_ptr<Statement> PgDatabase::PrepareInList(const std::string& select, const std::string* codes,
                                                     size_t count) {
    // "<column> IN (" becomes "<column> = ANY(?)": the codes go as one array,
    // whose element type the server takes from the column (a citext column
    // compares them as it compares its keys), and every list runs the one
    // prepared statement, whose plan the server keeps after its first runs.
    size_t end = select.find_last_not_of(" \t\r\n");
    size_t in = end == std::string::npos || select[end] != '(' ? std::string::npos
                                                               : select.find_last_not_of(" \t\r\n", end - 1);
    if (in == std::string::npos || in < 2 || Upper(select.substr(in - 1, 2)) != "IN" ||
        !std::isspace(static_cast<unsigned char>(select[in - 2])))
        return Database::PrepareInList(select, codes, count);
    if (count == 0 || count > kInListMost) throw EngineError("コードの数が正しくありません。");
    std::string array = "{";
    for (size_t i = 0; i < count; ++i) AppendArrayElement(array, codes[i]);
    array += '}';
    auto st = Prepare(select.substr(0, in - 1) + "= ANY(?)");
    st->Bind(1, Variant(std::move(array)));
    return st;
}

std::unique_ptr<PgStatement> PgDatabase::PrepareServer(const std::string& serverSql) {
    auto st = std::make_unique<PgStatement>(std::static_pointer_cast<PgDatabase>(shared_from_this()), serverSql);
    st->name_ = Conn().PreparedName(serverSql, &st->description_);
    return st;
}

std::unique_ptr<Statement> PgDatabase::PrepareTranslated(const TranslatedSql& t) {
    auto st = PrepareServer(ServerSql(t.sql, Conn().Names()));
    if (st->write_) Conn().Describe();
    st->BindAll(t.params);
    st->targets_ = t.targets;
    return st;
}

void PgDatabase::ForgetLayout() {
    if (conn_) conn_->SchemaChanged();
}

void PgDatabase::BeginTrans() {
    Conn().Command(transDepth_ == 0 ? "BEGIN" : "SAVEPOINT velmo" + std::to_string(transDepth_));
    ++transDepth_;
}

void PgDatabase::BeginWrite() {
    // The server locks the rows a transaction writes as it writes them: a
    // transaction that writes begins as any other.
    BeginTrans();
}

void PgDatabase::LockExclusive() {
    ServerConnection& c = Conn();
    if (transDepth_ != 0) throw EngineError("トランザクションの途中ではファイルをロックできません。");
    c.Command("BEGIN");
    ++transDepth_;
    for (const auto& t : c.Tables()) c.Command("LOCK TABLE " + QuoteIdent(t.name) + " IN EXCLUSIVE MODE");
}

namespace {

// The advisory lock key of a name: its 64-bit FNV-1a hash, with a prefix
// of this program so that other users of the server are not met by chance.
long long AdvisoryKey(const std::string& name) {
    unsigned long long h = 14695981039346656037ULL;
    for (unsigned char c : "velmo " + name) {
        h ^= c;
        h *= 1099511628211ULL;
    }
    return static_cast<long long>(h);
}

}  // namespace

void PgDatabase::BeginLocked(const std::string& name) {
    ServerConnection& c = Conn();
    if (transDepth_ != 0) throw EngineError("トランザクションの途中ではロックを取れません。");
    c.Command("BEGIN");
    ++transDepth_;
    try {
        AlsoLock(name);
    } catch (...) {
        Rollback();
        throw;
    }
}

void PgDatabase::AlsoLock(const std::string& name) {
    // Waits at most lock_timeout, then fails with the busy message.
    Conn().Command("SELECT pg_advisory_xact_lock(" + std::to_string(AdvisoryKey(name)) + ")");
}

void PgDatabase::UpdateNumbersByRowId(const std::string& table, const std::vector<std::string>& columns,
                                      const std::vector<Variant>& ids, const std::vector<double>& values) {
    // UPDATE t SET c0 = v.c0, ... FROM unnest($1::tid[], $2::float8[], ...)
    // AS v(id, c0, ...) WHERE t.ctid = v.id: the server finds every row by its
    // identity (a TID scan per row) in one statement per batch.
    const TableInfo& info = Table(table);
    std::string set, args = "$1::tid[]", names = "id";
    for (size_t k = 0; k < columns.size(); ++k) {
        const ColumnInfo* col = info.Find(columns[k]);
        if (!col) throw EngineError("列 " + columns[k] + " がありません。");
        std::string v = "c" + std::to_string(k);
        set += (k ? ", " : "") + QuoteIdent(col->name) + " = v." + v;
        args += ", $" + std::to_string(k + 2) + "::float8[]";
        names += ", " + v;
    }
    auto st = PrepareServer("UPDATE " + QuoteIdent(info.name) + " AS t SET " + set + " FROM unnest(" + args +
                            ") AS v(" + names + ") WHERE t.ctid = v.id");
    const size_t kBatch = 20000, n = columns.size();
    for (size_t from = 0; from < ids.size(); from += kBatch) {
        size_t to = std::min(ids.size(), from + kBatch);
        std::vector<std::string> arrays(n + 1, "{");
        for (size_t i = from; i < to; ++i) {
            const char* sep = i == from ? "" : ",";
            // A row identity "(page,item)" is quoted inside the array.
            AppendArrayElement(arrays[0], ids[i].AsText());
            for (size_t k = 0; k < n; ++k) arrays[k + 1] += sep + ServerText(Variant(values[i * n + k]));
        }
        st->Reset();
        for (size_t k = 0; k <= n; ++k) st->Bind(static_cast<int>(k) + 1, Variant(arrays[k] + "}"));
        st->ExpectChanges(static_cast<long long>(to - from));
        st->Step();
    }
}

void PgDatabase::CommitTrans() {
    ServerConnection& c = Conn();
    if (transDepth_ == 0) throw EngineError("トランザクションが開始されていません。");
    try {
        c.Command(transDepth_ == 1 ? "COMMIT" : "RELEASE SAVEPOINT velmo" + std::to_string(transDepth_ - 1));
    } catch (...) {
        if (PQtransactionStatus(c.Conn()) == PQTRANS_IDLE) transDepth_ = 0;
        throw;
    }
    --transDepth_;
}

void PgDatabase::Rollback() {
    ServerConnection& c = Conn();
    if (transDepth_ == 0) throw EngineError("トランザクションが開始されていません。");
    int depth = transDepth_--;
    // Writes still queued are undone with the rest.
    c.Discard();
    if (depth == 1)
        c.Command("ROLLBACK");
    else
        c.Command("ROLLBACK TO SAVEPOINT velmo" + std::to_string(depth - 1) + "; RELEASE SAVEPOINT velmo" +
                  std::to_string(depth - 1));
}

void PgDatabase::FlushQueued() {
    if (!conn_) return;
    conn_->ResetFailedTag();
    conn_->Flush();
}

long long PgDatabase::FailedTag() const { return conn_ ? conn_->FailedTag() : -1; }

bool PgDatabase::HasTable(const std::string& table) { return conn_ && conn_->FindTable(table) != nullptr; }

bool PgDatabase::HasColumn(const std::string& table, const std::string& column) {
    const ServerConnection::Table* t = conn_ ? conn_->FindTable(table) : nullptr;
    if (!t) return false;
    std::string u = Upper(column);
    for (const auto& c : t->columns)
        if (Upper(c.name) == u) return true;
    return false;
}

std::vector<std::string> PgDatabase::TableNames() {
    std::vector<std::string> out;
    for (const auto& t : Conn().Tables()) out.push_back(t.name);
    return out;
}

bool PgDatabase::HasIndex(const std::string& index) {
    auto st = Prepare("SELECT 1 FROM pg_indexes WHERE schemaname = current_schema() AND indexname = ?");
    st->Bind(1, Variant(index));
    return st->Step();
}

TableInfo PgDatabase::ReadTable(const std::string& table) {
    TableInfo info;
    const ServerConnection::Table* t = Conn().DescribedTable(table);
    if (!t) return info;
    info.name = t->name;
    for (const auto& c : t->columns) info.columns.push_back({c.name, c.type, c.size, c.key});
    return info;
}

void PgDatabase::CreateTable(const std::string& table, const std::vector<ColumnInfo>& columns) {
    // Texts compare as the files' NOCASE columns with citext under the byte
    // order "C" (docs/datastore.md). Index names are the server's per
    // schema. A counter column is the server's own identity column.
    Prepare("CREATE EXTENSION IF NOT EXISTS citext")->Step();
    Prepare(CreateTableSql(table, columns, SqlDialect::Server, table + "_PKey"))->Step();
    SchemaChanged();
}

namespace {

// A value in COPY's text format: \N for null; a backslash, tab, line feed
// and carriage return escaped.
void AppendCopyValue(std::string& out, const Variant& v) {
    if (v.IsNull()) {
        out += "\\N";
        return;
    }
    if (v.GetType() != Variant::Type::Text) {
        out += ServerText(v);
        return;
    }
    for (char c : v.AsText()) {
        switch (c) {
            case '\\': out += "\\\\"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            default: out += c;
        }
    }
}

}  // namespace

void PgDatabase::InsertRows(const std::string& table, const std::vector<std::string>& columns,
                            const std::function<bool(std::vector<Variant>& row)>& next) {
    ServerConnection& c = Conn();
    std::string name = Table(table).name, cols;
    for (const auto& col : columns) cols += (cols.empty() ? "" : ", ") + QuoteIdent(col);
    // Under a savepoint (or a transaction of its own): a refused COPY leaves
    // the rows before it unwritten and the caller's transaction usable.
    BeginTrans();
    bool copying = false;
    try {
        c.Flush();
        PGconn* conn = c.Conn();
        PGresult* r = PQexec(conn, ("COPY " + QuoteIdent(name) + " (" + cols + ") FROM STDIN").c_str());
        if (PQresultStatus(r) != PGRES_COPY_IN) c.Fail(r);
        PQclear(r);
        copying = true;
        std::string buffer;
        auto send = [&] {
            if (PQputCopyData(conn, buffer.data(), static_cast<int>(buffer.size())) != 1) c.Fail(nullptr);
            buffer.clear();
        };
        std::vector<Variant> row;
        while (next(row)) {
            for (size_t i = 0; i < row.size(); ++i) {
                if (i) buffer += '\t';
                AppendCopyValue(buffer, row[i]);
            }
            buffer += '\n';
            if (buffer.size() >= (256u << 10)) send();
        }
        if (!buffer.empty()) send();
        copying = false;
        if (PQputCopyEnd(conn, nullptr) != 1) c.Fail(nullptr);
        r = PQgetResult(conn);
        while (PGresult* extra = PQgetResult(conn)) PQclear(extra);
        if (PQresultStatus(r) != PGRES_COMMAND_OK) {
            // A value the server could not read for a number column names
            // that column's limit, as an INSERT's does: the column and the
            // value from the COPY's context ("COPY t, line n, column c: \"v\"").
            std::vector<std::optional<std::string>> value;
            std::vector<std::string> target;
            std::string context = Field(r, PG_DIAG_CONTEXT);
            size_t at = context.find(", column ");
            size_t colon = at == std::string::npos ? at : context.find(": \"", at);
            if (colon != std::string::npos && context.size() > colon + 4 && context.back() == '"') {
                target.push_back(name + "." + context.substr(at + 9, colon - at - 9));
                value.emplace_back(context.substr(colon + 3, context.size() - colon - 4));
            }
            c.Fail(r, &value, &target);
        }
        PQclear(r);
        CommitTrans();
    } catch (...) {
        if (conn_ && copying && PQstatus(conn_->Conn()) == CONNECTION_OK) {
            // The rows' source failed: the COPY is ended as refused.
            PQputCopyEnd(conn_->Conn(), "velmo: cancelled");
            while (PGresult* extra = PQgetResult(conn_->Conn())) PQclear(extra);
        }
        if (conn_ && transDepth_ > 0) {
            try {
                Rollback();
            } catch (...) {
                // The connection is gone; the error raised says so.
            }
        }
        throw;
    }
}

long long PgDatabase::RowCountHint(const std::string& table) {
    // The planner's own estimate: the rows of the last statistics, scaled by
    // the pages the table has now (a count(*) reads the whole table, a tenth
    // of a second at a million lines). Without statistics of a table that
    // has pages, the count.
    std::string name = QuoteIdent(Table(table).name);
    auto est = PrepareServer(
        "SELECT c.reltuples, c.relpages, pg_relation_size(c.oid) / current_setting('block_size')::int "
        "FROM pg_class c WHERE c.oid = to_regclass($1)");
    est->BindText(1, name);
    if (est->Step()) {
        double tuples = est->ColumnDouble(0), pages = est->ColumnDouble(1), now = est->ColumnDouble(2);
        est.reset();
        if (now <= 0) return 0;
        if (tuples >= 0 && pages > 0) return static_cast<long long>(std::ceil(tuples / pages * now));
    } else {
        est.reset();
    }
    auto st = Prepare("SELECT count(*) FROM " + name);
    return st->Step() ? st->Column(0).AsInt() : 0;
}

void PgDatabase::RenewStatistics(const std::vector<TableWrite>& writes) {
    if (!conn_) return;
    for (const auto& w : writes) {
        if (w.rows == 0) continue;
        try {
            std::string table = QuoteIdent(Table(w.table).name);
            if (w.rows != kWholeTable) {
                // The rows the statistics count (reltuples: -1 never analysed,
                // 0 empty when last analysed).
                auto st = PrepareServer("SELECT reltuples FROM pg_class WHERE oid = to_regclass($1)");
                st->BindText(1, table);
                double counted = st->Step() ? st->ColumnDouble(0) : -1;
                if (counted > 0 && static_cast<double>(w.rows) * 10 < counted) continue;
            }
            // SKIP_LOCKED: a table another program is analysing gets its
            // statistics from that run; no import waits for it.
            conn_->Command("ANALYZE (SKIP_LOCKED) " + table);
        } catch (const EngineError&) {
            // Statistics only speed reads up; the server renews them itself later.
        }
    }
}

void PgDatabase::Vacuum() {
    ServerConnection& c = Conn();
    for (const auto& t : c.Tables()) c.Command("VACUUM ANALYZE " + QuoteIdent(t.name));
}
