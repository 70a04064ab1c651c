// velmo-cli killed in the middle of a run that writes a whole data store (a
// copy, an import into a database on a server): the target is left as it
// was, never as an empty or half-filled store.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "common/fileutil.h"
#include "tests/support/clirun.h"
#include "tests/support/dbfixture.h"
#include "tests/support/serverdb.h"

namespace {

// velmo-cli started in the background; its output goes to files in dir.
pid_t Start(const std::vector<std::string>& args, const std::string& dir) {
    const char* env = std::getenv("VELMO_CLI");
    std::string exe = env ? env : VELMO_CLI_PATH;
    pid_t pid = fork();
    if (pid == 0) {
        int out = open((dir + "/.run.out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err = open((dir + "/.run.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(out, 1);
        dup2(err, 2);
        std::vector<char*> argv;
        argv.push_back(exe.data());
        std::vector<std::string> copy = args;
        for (auto& a : copy) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// Waits until ready() (true) or the run pid (0: none) ended (false); at most
// a minute.
bool WaitFor(pid_t pid, const std::function<bool()>& ready) {
    auto end = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (std::chrono::steady_clock::now() < end) {
        if (ready()) return true;
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == pid) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void Kill(pid_t pid) {
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// True once a data file in dir (the one being built, under whatever name)
// has grown past its first megabyte: the run is writing rows.
bool FillingIn(const std::string& dir) {
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        std::string name = e.path().filename().string();
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".mdb") == 0 &&
            std::filesystem::file_size(e.path(), ec) > (1 << 20))
            return true;
    }
    return false;
}

// A data file with n structure lines, enough for a copy to take a while.
void MakeData(const std::string& path, int n) {
    CreateSchema(path, 0);
    auto db = Database::Open(path);
    db->BeginTrans();
    auto st = db->Prepare("INSERT INTO iStruct VALUES (?, ?, 2, 1, 0)", true);
    for (int i = 0; i < n; ++i) {
        st->Reset();
        st->Bind(1, Variant("P" + std::to_string(i / 10)));
        st->Bind(2, Variant("C" + std::to_string(i)));
        st->Step();
    }
    db->CommitTrans();
    db->Close();
}

// The connections to database name whose last statement matches the
// regular expression.
int Running(const std::string& admin, const std::string& name, const std::string& query) {
    std::vector<std::string> rows;
    ServerDatabase::Run(
        admin, "SELECT count(*) FROM pg_stat_activity WHERE datname = '" + name + "' AND query ~ '" + query + "'",
        &rows);
    return rows.empty() ? 0 : std::stoi(rows[0]);
}

// A statement of the writing of rows (the tables are made before, without
// savepoints).
const char* const kWritingRows = "^(INSERT|COPY|SAVEPOINT velmo_|RELEASE SAVEPOINT velmo_)";

std::vector<std::string> ServerTables(const std::string& uri) {
    std::vector<std::string> rows;
    ServerDatabase::Run(uri, "SELECT tablename::text FROM pg_tables WHERE schemaname = current_schema() ORDER BY 1",
                        &rows);
    return rows;
}

}  // namespace

// Killed while it fills the new file, a copy into a file leaves no file at
// the target: the file is built beside it and moved into place only when
// complete. The next run that makes a file there removes what was left.
TEST(InterruptedRuns, ACopyIntoAFileKilledMidwayLeavesNoTarget) {
    TempDir dir;
    std::string source = dir.File("source.mdb");
    MakeData(source, 200000);
    std::string folder = dir.File("out");
    std::filesystem::create_directory(folder);
    std::string target = folder + "/copy.mdb";
    pid_t pid = Start({"copy", source, target}, dir.Path());
    bool midway = WaitFor(pid, [&] { return FillingIn(folder); });
    if (!midway) GTEST_SKIP() << "the copy ended before it could be interrupted";
    Kill(pid);
    EXPECT_FALSE(FileExists(target));
    CliResult r = RunCli({"new", folder + "/other.mdb"}, dir.Path());
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(folder)) left.push_back(e.path().filename().string());
    EXPECT_EQ(left, std::vector<std::string>{"other.mdb"});
}

// Killed while it writes the rows, a copy or an import into an empty
// database on a server leaves it empty: the tables are made in the same
// transaction as the rows.
TEST(InterruptedRuns, AWriteIntoAServerKilledMidwayLeavesTheDatabaseAsItWas) {
    ServerDatabase server;
    std::string uri = server.Create();
    if (uri.empty()) return;
    std::string admin = ServerDatabase::AdminUri();
    TempDir dir;
    std::string source = dir.File("source.mdb");
    MakeData(source, 20000);
    std::string csv;
    for (int i = 0; i < 100000; ++i) csv += "P" + std::to_string(i / 10) + ",C" + std::to_string(i) + ",2,1,0\r\n";
    WriteText(dir.File("s.csv"), csv);
    const std::vector<std::pair<std::vector<std::string>, int>> runs = {
        {{"copy", source, uri}, 20000},
        {{"import", uri, "--structure", dir.File("s.csv")}, 100000},
    };
    for (const auto& [run, lines] : runs) {
        SCOPED_TRACE(run[0]);
        pid_t pid = Start(run, dir.Path());
        bool midway = WaitFor(pid, [&] { return Running(admin, server.Name(), kWritingRows) > 0; });
        if (!midway) {
            ADD_FAILURE() << "the run ended before it could be interrupted: " << ReadText(dir.File(".run.err"));
            continue;
        }
        Kill(pid);
        EXPECT_EQ(ServerTables(uri), std::vector<std::string>{});
        // The server ends the dead connection's transaction; then the
        // database takes the same run whole.
        WaitFor(0, [&] { return Running(admin, server.Name(), "") == 0; });
        CliResult r = RunCli(run, dir.Path());
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(RunCli({"info", uri}, dir.Path()).out, "version: 2\niStruct: " + std::to_string(lines) +
                                                             "\nMasItem: 0\nMasTori: 0\nOrderPlan: 0\nSupply: 0\n");
        ServerDatabase::Run(uri,
                            "DROP TABLE IF EXISTS \"iStruct\", \"MasItem\", \"MasTori\", \"OrderPlan\", \"Supply\", "
                            "\"PlanState\", \"HistChange\", \"HistField\"");
    }
}
