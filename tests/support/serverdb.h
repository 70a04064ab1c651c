// A fresh database on the test server for one test, dropped afterwards, so
// that tests running side by side never meet. scripts/test.sh starts the
// server and exports VELMO_TEST_PG_URI (a URI of its maintenance database).
// Without it a test that needs the server is skipped with a message; under
// CI=true it fails, so a broken server start can never pass as green. A build
// without the server engine (VELMO_SERVER=OFF) skips every such test.
#pragma once
#if VELMO_HAVE_SERVER
#include <libpq-fe.h>
#endif
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <gtest/gtest.h>

class ServerDatabase {
public:
    ServerDatabase() = default;
    ~ServerDatabase() { Drop(); }
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;

    // The URI of the test server's maintenance database, or "" after
    // skipping (a developer's run, a build without the server engine) or
    // failing (CI) the current test.
    static std::string AdminUri() {
#if !VELMO_HAVE_SERVER
        NoServerEngine();
        return "";
#endif
        const char* uri = std::getenv("VELMO_TEST_PG_URI");
        if (uri && *uri) return uri;
        const char* ci = std::getenv("CI");
        if (ci && std::string(ci) == "true") {
            ADD_FAILURE() << "VELMO_TEST_PG_URI is not set: scripts/test.sh starts the test server";
        } else {
            Skip();
        }
        return "";
    }

    // Makes an empty database (UTF-8, byte order "C") and returns its URI;
    // "" when there is no server (the test is then skipped or failed).
    std::string Create() {
        admin_ = AdminUri();
        if (admin_.empty()) return "";
        static std::atomic<int> counter{0};
        name_ = "velmo_t" + std::to_string(getpid()) + "_" + std::to_string(++counter) + "_" +
                std::to_string(std::chrono::steady_clock::now().time_since_epoch().count() % 1000000);
        if (!Admin("CREATE DATABASE " + name_ + " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'")) {
            name_.clear();
            return "";
        }
        return UriOf(name_);
    }

    // The URI of another database on the same server.
    std::string UriOf(const std::string& db) const {
        // postgresql://[authority]/dbname[?params]
        size_t scheme = admin_.find("://");
        size_t slash = admin_.find('/', scheme + 3);
        size_t query = admin_.find('?', scheme + 3);
        std::string head = admin_.substr(0, std::min(slash, query));
        std::string tail = query == std::string::npos ? "" : admin_.substr(query);
        return head + "/" + db + tail;
    }

    // Runs a statement on the maintenance database; false (and a failure)
    // when it is refused.
    bool Admin(const std::string& sql) const { return Run(admin_, sql); }

    // Runs statements on the database at uri past the data store (what the
    // program itself never writes: a trigger function); false (and a
    // failure) when they are refused. The rows of a query's first column go
    // to *rows when given.
    static bool Run(const std::string& uri, const std::string& sql, std::vector<std::string>* rows = nullptr) {
#if VELMO_HAVE_SERVER
        PGconn* c = PQconnectdb(uri.c_str());
        bool ok = PQstatus(c) == CONNECTION_OK;
        if (!ok) ADD_FAILURE() << "cannot reach the test server: " << PQerrorMessage(c);
        if (ok) {
            PGresult* r = PQexec(c, sql.c_str());
            ok = PQresultStatus(r) == PGRES_COMMAND_OK || PQresultStatus(r) == PGRES_TUPLES_OK;
            if (!ok) ADD_FAILURE() << sql << ": " << PQresultErrorMessage(r);
            if (ok && rows)
                for (int i = 0; i < PQntuples(r); ++i) rows->push_back(PQgetvalue(r, i, 0));
            PQclear(r);
        }
        PQfinish(c);
        return ok;
#else
        (void)rows;
        ADD_FAILURE() << "built without the server engine: cannot run " << sql << " on " << uri;
        return false;
#endif
    }

    const std::string& Name() const { return name_; }

private:
    static void NoServerEngine() {
        GTEST_SKIP() << "built without the server engine (VELMO_SERVER=OFF): this case needs it";
    }
    static void Skip() {
        GTEST_SKIP() << "VELMO_TEST_PG_URI is not set: this case needs the PostgreSQL test server "
                        "(scripts/test.sh starts one)";
    }
    void Drop() {
        if (name_.empty()) return;
        Admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        name_.clear();
    }
    std::string admin_;
    std::string name_;
};
