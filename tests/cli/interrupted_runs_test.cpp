// velmo-cli killed in the middle of a run that writes a whole data store (a
// copy, an import into a database on a server): the target is left as it
// was, never as an empty or half-filled store. And what killed runs leave
// under temporary names goes with the next run that writes there.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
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
        ServerDatabase::Run(
            uri,
            "DROP TABLE IF EXISTS \"iStruct\", \"MasItem\", \"MasTori\", \"OrderPlan\", \"Supply\", "
            "\"PlanState\", \"ItemLead\", \"LineYield\", \"DataOption\", \"SupplyDue\", \"HistChange\", "
            "\"HistField\"");
    }
}

namespace {

// The names in dir that begin with prefix and end with suffix.
std::vector<std::string> Named(const std::string& dir, const std::string& prefix, const std::string& suffix) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) {
        std::string n = e.path().filename().string();
        if (n.size() >= prefix.size() + suffix.size() && n.compare(0, prefix.size(), prefix) == 0 &&
            n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
            out.push_back(n);
    }
    std::sort(out.begin(), out.end());
    return out;
}

// An environment variable for the length of a scope (the runs started inherit
// it).
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name) {
        const char* old = std::getenv(name);
        if (old) old_ = old;
        had_ = old != nullptr;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had_)
            setenv(name_, old_.c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// The file as a later run finds it: its last change a minute ago.
void Age(const std::string& path) {
    struct timespec times[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace

// Killed while it writes a workbook, an export leaves its temporary workbook
// in the temporary folder; the next export removes it, but never the
// workbook another export is writing, nor one just made.
TEST(InterruptedRuns, AWorkbookOfAKilledExportGoesWithTheNextExport) {
    TempDir dir;
    std::string data = dir.File("data.mdb");
    MakeData(data, 200000);
    std::string tmp = dir.File("tmp");
    std::filesystem::create_directory(tmp);
    ScopedEnv tmpdir("TMPDIR", tmp);
    pid_t pid = Start({"export", data, "--structure", dir.File("s.xlsx"), "--xlsx"}, dir.Path());
    bool midway = WaitFor(pid, [&] { return !Named(tmp, "velmo-", ".xlsx").empty(); });
    if (!midway) GTEST_SKIP() << "the export ended before it could be interrupted";
    Kill(pid);
    std::vector<std::string> left = Named(tmp, "velmo-", ".xlsx");
    ASSERT_EQ(left.size(), 1u);
    Age(tmp + "/" + left[0]);
    std::string held;
    int lock = CreateLockedTempFile(tmp, "velmo-", ".xlsx", &held);
    ASSERT_GE(lock, 0);
    Age(held);
    WriteText(tmp + "/velmo-just00.xlsx", "");
    std::string small = dir.File("small.mdb");
    MakeData(small, 10);
    CliResult r = RunCli({"export", small, "--structure", dir.File("small.xlsx"), "--xlsx"}, dir.Path());
    close(lock);
    EXPECT_EQ(r.code, 0) << r.err;
    std::vector<std::string> expected = {held.substr(tmp.size() + 1), "velmo-just00.xlsx"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Named(tmp, "velmo-", ".xlsx"), expected);
}

// A write of the settings file killed before its copy was moved into place
// leaves that copy beside it; the next write of the settings file removes
// it, but never the copy another program is writing, nor one just made.
TEST(InterruptedRuns, CopiesOfTheSettingsFileLeftByKilledWritesGoWithTheNextWrite) {
    TempDir dir;
    std::string data = dir.File("data.mdb");
    MakeData(data, 10);
    std::string folder = dir.File("settings");
    std::filesystem::create_directory(folder);
    const std::string settings = folder + "/Velmo.ini";
    WriteText(folder + "/.velmo-tmp-k1L2m3", "[SupEnt]\n2024");  // killed halfway
    WriteText(folder + "/.velmo-tmp-k4L5m6", "");                // killed before it wrote
    Age(folder + "/.velmo-tmp-k4L5m6");
    std::string held;
    int lock = CreateLockedTempFile(folder, ".velmo-tmp-", "", &held);
    ASSERT_GE(lock, 0);
    WriteText(held, "[SupEnt]\n");
    WriteText(folder + "/.velmo-tmp-just00", "");
    CliResult r = RunCli({"explode", data, "--month", "202405", "--settings", settings}, dir.Path());
    close(lock);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(ReadText(settings).find("[SupEnt]"), std::string::npos);
    std::vector<std::string> expected = {held.substr(folder.size() + 1), ".velmo-tmp-just00"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Named(folder, ".velmo-tmp-", ""), expected);
}
