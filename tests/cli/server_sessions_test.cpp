// velmo-cli's sessions on a server: a desk that stops answering loses its
// locks after the idle timeout, settings the address or the database gives
// are kept, and an import renews the server's statistics only when they no
// longer describe the table.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "core/planning/explosion.h"
#include "core/planning/planstate.h"
#include "datastore/engine.h"
#include "tests/support/clirun.h"
#include "tests/support/dbfixture.h"

namespace {

// The first column of a query's rows, run past the program.
std::vector<std::string> Query(const std::string& uri, const std::string& sql) {
    std::vector<std::string> rows;
    ServerDatabase::Run(uri, sql, &rows);
    return rows;
}

// Items (CD,KBN) and structure lines (parent,child,quantity) as CSV: set S
// with `units` units of `parts` parts each.
void WriteWideData(const std::string& items, const std::string& lines, int units, int parts) {
    std::string i = "S,3" + std::string(25, ',') + "\r\n", l;
    for (int u = 0; u < units; ++u) {
        std::string uc = "U" + std::to_string(u);
        i += uc + ",1" + std::string(25, ',') + "\r\n";
        l += "S," + uc + ",1,1,0\r\n";
        for (int p = 0; p < parts; ++p) {
            std::string pc = "P" + std::to_string(u) + "_" + std::to_string(p);
            i += pc + ",0" + std::string(25, ',') + "\r\n";
            l += uc + "," + pc + ",2,1,0\r\n";
        }
    }
    WriteText(items, i);
    WriteText(lines, l);
}

TEST(ServerSessions, IdleTimeoutIsSetWhereNothingElseSetsIt) {
    ServerDatabase server;
    std::string uri = server.Create();
    if (uri.empty()) return;
    auto timeout = [](const std::string& address) {
        auto db = Database::Open(address);
        auto st = db->Prepare("SELECT current_setting('idle_in_transaction_session_timeout')");
        return st->Step() ? st->ColumnText(0) : std::string();
    };
    EXPECT_EQ(timeout(uri), "1min");
    // The address's own options, then the database's setting, are kept.
    EXPECT_EQ(timeout(uri + "&options=-c%20idle_in_transaction_session_timeout%3D5s"), "5s");
    ASSERT_TRUE(server.Admin("ALTER DATABASE " + server.Name() + " SET idle_in_transaction_session_timeout = '7s'"));
    EXPECT_EQ(timeout(uri), "7s");
}

// A desk frozen (SIGSTOP) in the middle of its explosion, while the server
// waits for it inside the transaction that holds the month's lock: the
// server ends that session after the idle timeout (shortened to 2 s here),
// so another desk's explosion of the month, begun at once, waits for it and
// succeeds instead of being refused; the frozen desk, woken, reports a
// failure and the month is current with the other desk's needs.
TEST(ServerSessions, AFrozenDeskLosesItsMonthLockAfterTheIdleTimeout) {
    ServerDatabase server;
    std::string uri = server.Create();
    if (uri.empty()) return;
    TempDir dir;
    WriteWideData(dir.File("items.csv"), dir.File("lines.csv"), 200, 100);
    auto r =
        RunCli({"import", uri, "--items", dir.File("items.csv"), "--structure", dir.File("lines.csv")}, dir.Path());
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(RunCli({"plan", uri, "--month", "202405", "--set", "S=10,0"}, dir.Path()).code, 0);

    // The month lock's holder and the state of its session.
    const std::string holder =
        "SELECT a.state FROM pg_locks l JOIN pg_stat_activity a ON a.pid = l.pid "
        "WHERE l.locktype = 'advisory' AND l.granted AND a.datname = current_database()";
    pid_t frozen = -1;
    bool caught = false;
    for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
        frozen = fork();
        ASSERT_GE(frozen, 0);
        if (frozen == 0) {
            setenv("VELMO_SERVER_IDLE_TIMEOUT_MS", "2000", 1);
            std::string out = dir.File("frozen.out"), err = dir.File("frozen.err");
            if (!freopen(out.c_str(), "w", stdout) || !freopen(err.c_str(), "w", stderr)) _exit(126);
            execl(VELMO_CLI_PATH, VELMO_CLI_PATH, "explode", uri.c_str(), "--month", "202405", "--settings",
                  dir.File("F.ini").c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        // Stopped while it holds the lock; kept stopped only when the server
        // waits for it (not in the middle of sending it rows).
        for (int poll = 0; poll < 5000 && !caught; ++poll) {
            if (waitpid(frozen, nullptr, WNOHANG) == frozen) {
                frozen = -1;
                break;
            }
            if (Query(uri, holder).empty()) continue;
            kill(frozen, SIGSTOP);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            auto state = Query(uri, holder);
            caught = state.size() == 1 && state[0] == "idle in transaction";
            if (!caught) kill(frozen, SIGCONT);
        }
        if (!caught && frozen > 0) {
            kill(frozen, SIGKILL);
            waitpid(frozen, nullptr, 0);
        }
    }
    ASSERT_TRUE(caught) << "the explosion was never caught holding the month's lock";

    auto start = std::chrono::steady_clock::now();
    r = RunCli({"explode", uri, "--month", "202405", "--settings", dir.File("B.ini")}, dir.Path());
    double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.code, 0) << r.err;
    RecordProperty("waited_s", std::to_string(waited));

    kill(frozen, SIGCONT);
    int status = 0;
    ASSERT_EQ(waitpid(frozen, &status, 0), frozen);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
    std::string err = ReadText(dir.File("frozen.err"));
    EXPECT_EQ(err.rfind("velmo-cli: ", 0), 0u) << err;

    clsDao dao;
    ASSERT_EQ(dao.OpenDatabase(uri), 0);
    EXPECT_TRUE(IsSupplyCurrent(*dao.GetDatabase(), "202405"));
    auto needs = clsExplosion(&dao).ComputeNeeds("202405");
    EXPECT_EQ(Query(uri, "SELECT count(*) FROM \"Supply\" WHERE \"OYM\" = '202405' AND \"NEED\" > 0"),
              std::vector<std::string>{std::to_string(needs.size())});
}

// An import into a server renews the statistics of a table only after a
// fill (the whole table, or one the statistics took for empty) or when it
// wrote at least a tenth of the rows they count: a one-row import into a
// populated table runs no ANALYZE.
TEST(ServerSessions, AnImportRenewsStatisticsAfterAFillOrALargeShareOnly) {
    ServerDatabase server;
    std::string uri = server.Create();
    if (uri.empty()) return;
    TempDir dir;
    auto analyses = [&](const char* table) {
        auto n =
            Query(uri, std::string("SELECT analyze_count FROM pg_stat_user_tables WHERE relname = '") + table + "'");
        return n.empty() ? -1 : std::stoi(n[0]);
    };
    auto items = [&](const std::string& prefix, int n) {
        std::string text;
        for (int i = 0; i < n; ++i) text += prefix + std::to_string(i) + ",0" + std::string(25, ',') + "\r\n";
        std::string file = dir.File(prefix + ".csv");
        WriteText(file, text);
        return file;
    };
    auto import = [&](const std::string& file, bool replace) {
        std::vector<std::string> args{"import", uri, "--items", file};
        if (replace) args.push_back("--replace");
        auto r = RunCli(args, dir.Path());
        ASSERT_EQ(r.code, 0) << r.err;
    };
    // The fill of an empty database.
    import(items("A", 2000), false);
    EXPECT_EQ(analyses("MasItem"), 1);
    // From now on only this program analyses the table.
    ASSERT_TRUE(ServerDatabase::Run(uri, "ALTER TABLE \"MasItem\" SET (autovacuum_enabled = off)"));
    struct Case {
        const char* what;
        std::string file;
        bool replace;
        int analysed;  // ANALYZEs of MasItem it runs
    };
    const Case cases[] = {
        {"one new row", items("B", 1), false, 0},
        {"one row written over", items("A", 1), false, 0},
        {"less than a tenth of the rows", items("C", 150), false, 0},
        {"a tenth of the rows", items("D", 220), false, 1},
        {"the table replaced by one row (--replace)", items("E", 1), true, 1},
        {"one row into the table the statistics count one row in", items("F", 1), false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        int before = analyses("MasItem");
        import(c.file, c.replace);
        EXPECT_EQ(analyses("MasItem") - before, c.analysed);
    }
    // A table the import did not write is never analysed.
    EXPECT_EQ(analyses("iStruct"), 0);
}

}  // namespace
