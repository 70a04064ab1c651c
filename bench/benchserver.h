// The benchmarks' databases on a server: made for a run through a
// maintenance database of the server (ADMIN_URI) and dropped after it.
#pragma once
#include <libpq-fe.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace bench {

// Runs one statement on the server of uri; false (and the error on stderr)
// when it fails.
inline bool Admin(const std::string& uri, const std::string& sql) {
    PGconn* c = PQconnectdb(uri.c_str());
    PGresult* r = PQexec(c, sql.c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) std::fprintf(stderr, "%s: %s", sql.c_str(), PQerrorMessage(c));
    PQclear(r);
    PQfinish(c);
    return ok;
}

// The URI of database db on the server of admin.
inline std::string UriOf(const std::string& admin, const std::string& db) {
    size_t scheme = admin.find("://");
    size_t slash = admin.find('/', scheme + 3), query = admin.find('?', scheme + 3);
    return admin.substr(0, std::min(slash, query)) + "/" + db + (query == std::string::npos ? "" : admin.substr(query));
}

// A new empty database (an earlier one of the name dropped); its URI.
inline std::string NewDatabase(const std::string& admin, const std::string& name) {
    Admin(admin, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    Admin(admin, "CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
    return UriOf(admin, name);
}

}  // namespace bench
