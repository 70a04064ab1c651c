// libpq for a program that must not pay for it at start-up: each function of
// libpq the server engine calls is defined here with libpq's own signature and
// forwards to libpq.so.5, which is loaded (with its many dependencies) the
// first time any of them is called, that is when a server address is opened.
// A program links this in place of libpq itself; the engine is the same code.
//
// When libpq.so.5 cannot be loaded, or lacks a function, connecting fails
// with libpq's usual pattern: PQconnectStartParams gives a connection whose
// status is CONNECTION_BAD and whose error message names the library and the
// loader's reason, so the engine reports it as any other failed connection.
#include <dlfcn.h>
#include <libpq-fe.h>

#include <string>
#include <type_traits>

#define VELMO_LIBPQ_FORWARDED(X)                                                                                      \
    X(PQfinish, void, (PGconn * conn), (conn))                                                                        \
    X(PQconnectPoll, PostgresPollingStatusType, (PGconn * conn), (conn))                                              \
    X(PQsocket, int, (const PGconn* conn), (conn))                                                                    \
    X(PQconninfo, PQconninfoOption*, (PGconn * conn), (conn))                                                         \
    X(PQhost, char*, (const PGconn* conn), (conn))                                                                    \
    X(PQport, char*, (const PGconn* conn), (conn))                                                                    \
    X(PQhostaddr, char*, (const PGconn* conn), (conn))                                                                \
    X(PQconninfoFree, void, (PQconninfoOption * connOptions), (connOptions))                                          \
    X(PQtransactionStatus, PGTransactionStatusType, (const PGconn* conn), (conn))                                     \
    X(PQsetNoticeProcessor, PQnoticeProcessor, (PGconn * conn, PQnoticeProcessor proc, void* arg), (conn, proc, arg)) \
    X(PQexec, PGresult*, (PGconn * conn, const char* query), (conn, query))                                           \
    X(PQprepare, PGresult*,                                                                                           \
      (PGconn * conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes),                   \
      (conn, stmtName, query, nParams, paramTypes))                                                                   \
    X(PQexecPrepared, PGresult*,                                                                                      \
      (PGconn * conn, const char* stmtName, int nParams, const char* const* paramValues, const int* paramLengths,     \
       const int* paramFormats, int resultFormat),                                                                    \
      (conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat))                               \
    X(PQsendQueryParams, int,                                                                                         \
      (PGconn * conn, const char* command, int nParams, const Oid* paramTypes, const char* const* paramValues,        \
       const int* paramLengths, const int* paramFormats, int resultFormat),                                           \
      (conn, command, nParams, paramTypes, paramValues, paramLengths, paramFormats, resultFormat))                    \
    X(PQsendQueryPrepared, int,                                                                                       \
      (PGconn * conn, const char* stmtName, int nParams, const char* const* paramValues, const int* paramLengths,     \
       const int* paramFormats, int resultFormat),                                                                    \
      (conn, stmtName, nParams, paramValues, paramLengths, paramFormats, resultFormat))                               \
    X(PQgetResult, PGresult*, (PGconn * conn), (conn))                                                                \
    X(PQsendQuery, int, (PGconn * conn, const char* query), (conn, query))                                            \
    X(PQgetCopyData, int, (PGconn * conn, char** buffer, int async), (conn, buffer, async))                           \
    X(PQsetSingleRowMode, int, (PGconn * conn), (conn))                                                               \
    X(PQputCopyData, int, (PGconn * conn, const char* buffer, int nbytes), (conn, buffer, nbytes))                    \
    X(PQputCopyEnd, int, (PGconn * conn, const char* errormsg), (conn, errormsg))                                     \
    X(PQenterPipelineMode, int, (PGconn * conn), (conn))                                                              \
    X(PQexitPipelineMode, int, (PGconn * conn), (conn))                                                               \
    X(PQpipelineSync, int, (PGconn * conn), (conn))                                                                   \
    X(PQdescribePrepared, PGresult*, (PGconn * conn, const char* stmt), (conn, stmt))                                 \
    X(PQsendPrepare, int,                                                                                             \
      (PGconn * conn, const char* stmtName, const char* query, int nParams, const Oid* paramTypes),                   \
      (conn, stmtName, query, nParams, paramTypes))                                                                   \
    X(PQsendDescribePrepared, int, (PGconn * conn, const char* stmt), (conn, stmt))                                   \
    X(PQresultStatus, ExecStatusType, (const PGresult* res), (res))                                                   \
    X(PQresultErrorField, char*, (const PGresult* res, int fieldcode), (res, fieldcode))                              \
    X(PQntuples, int, (const PGresult* res), (res))                                                                   \
    X(PQcmdTuples, char*, (PGresult * res), (res))                                                                    \
    X(PQnfields, int, (const PGresult* res), (res))                                                                   \
    X(PQnparams, int, (const PGresult* res), (res))                                                                   \
    X(PQfname, char*, (const PGresult* res, int field_num), (res, field_num))                                         \
    X(PQftable, Oid, (const PGresult* res, int field_num), (res, field_num))                                          \
    X(PQftablecol, int, (const PGresult* res, int field_num), (res, field_num))                                       \
    X(PQftype, Oid, (const PGresult* res, int field_num), (res, field_num))                                           \
    X(PQgetvalue, char*, (const PGresult* res, int tup_num, int field_num), (res, tup_num, field_num))                \
    X(PQgetlength, int, (const PGresult* res, int tup_num, int field_num), (res, tup_num, field_num))                 \
    X(PQgetisnull, int, (const PGresult* res, int tup_num, int field_num), (res, tup_num, field_num))                 \
    X(PQclear, void, (PGresult * res), (res))                                                                         \
    X(PQfreemem, void, (void* ptr), (ptr))

// Those written out below: they answer for a library that could not be
// loaded.
#define VELMO_LIBPQ_OWN(X)  \
    X(PQconnectStartParams) \
    X(PQstatus)             \
    X(PQerrorMessage)       \
    X(PQconninfoParse)

namespace {

constexpr const char* kLibrary = "libpq.so.5";

// libpq's functions once loaded; every pointer is null when loading failed.
struct Api {
#define VELMO_LIBPQ_POINTER(name, ...) decltype(&::name) name = nullptr;
    VELMO_LIBPQ_FORWARDED(VELMO_LIBPQ_POINTER)
    VELMO_LIBPQ_OWN(VELMO_LIBPQ_POINTER)
#undef VELMO_LIBPQ_POINTER
    bool loaded = false;
    std::string error;  // why not, as the connection's error message
};

Api LoadApi() {
    Api api;
    void* handle = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        api.error = std::string(kLibrary) + " を読み込めません: " + (why ? why : "");
        return api;
    }
    bool complete = true;
    auto find = [&](auto& pointer, const char* name) {
        if (!complete) return;
        dlerror();
        void* p = dlsym(handle, name);
        if (!p) {
            const char* why = dlerror();
            api.error = std::string(kLibrary) + " を読み込めません: " + (why ? why : name);
            complete = false;
            return;
        }
        pointer = reinterpret_cast<std::remove_reference_t<decltype(pointer)>>(p);
    };
#define VELMO_LIBPQ_FIND(name, ...) find(api.name, #name);
    VELMO_LIBPQ_FORWARDED(VELMO_LIBPQ_FIND)
    VELMO_LIBPQ_OWN(VELMO_LIBPQ_FIND)
#undef VELMO_LIBPQ_FIND
    if (!complete) {
        dlclose(handle);
        std::string error = api.error;
        api = Api();
        api.error = error;
        return api;
    }
    // The library stays loaded for the life of the program.
    api.loaded = true;
    return api;
}

// Loaded on the first call; every later call (one per field of every row
// read) costs only the check that it was.
const Api& Libpq() {
    static const Api api = LoadApi();
    return api;
}

// The connection PQconnectStartParams gives when libpq could not be loaded: never a
// libpq object, only compared by address.
struct Unloaded {
} unloadedConnection;

PGconn* UnloadedConnection() { return reinterpret_cast<PGconn*>(&unloadedConnection); }

template <typename R>
R Nothing() {
    if constexpr (!std::is_void_v<R>) return R{};
}

}  // namespace

// Without libpq no connection exists, so no result or connection of libpq
// reaches these; they only answer the unloaded connection.
#define VELMO_LIBPQ_DEFINE(name, ret, params, args) \
    ret name params {                               \
        const Api& api = Libpq();                   \
        if (!api.loaded) return Nothing<ret>();     \
        return api.name args;                       \
    }
VELMO_LIBPQ_FORWARDED(VELMO_LIBPQ_DEFINE)
#undef VELMO_LIBPQ_DEFINE

PGconn* PQconnectStartParams(const char* const* keywords, const char* const* values, int expand_dbname) {
    const Api& api = Libpq();
    return api.loaded ? api.PQconnectStartParams(keywords, values, expand_dbname) : UnloadedConnection();
}

ConnStatusType PQstatus(const PGconn* conn) {
    const Api& api = Libpq();
    return api.loaded ? api.PQstatus(conn) : CONNECTION_BAD;
}

char* PQerrorMessage(const PGconn* conn) {
    const Api& api = Libpq();
    return api.loaded ? api.PQerrorMessage(conn) : const_cast<char*>(api.error.c_str());
}

// Nothing is read without libpq: what libpq would take from the text is
// unknown.
PQconninfoOption* PQconninfoParse(const char* conninfo, char** errmsg) {
    const Api& api = Libpq();
    if (api.loaded) return api.PQconninfoParse(conninfo, errmsg);
    if (errmsg) *errmsg = nullptr;
    return nullptr;
}

// Each definition above is libpq-fe.h's declaration: one that differed would
// be a second function of that name, and &name ambiguous.
#define VELMO_LIBPQ_SAME(name, ...) static_assert(std::is_same_v<decltype(&::name), decltype(Api::name)>, #name);
VELMO_LIBPQ_FORWARDED(VELMO_LIBPQ_SAME)
VELMO_LIBPQ_OWN(VELMO_LIBPQ_SAME)
#undef VELMO_LIBPQ_SAME
