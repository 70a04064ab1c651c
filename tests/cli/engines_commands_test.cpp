// velmo-cli on a database on the server: every command given the URI where
// it takes a data file prints, reports and writes exactly what it does on a
// data file with the same data.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "common/fileutil.h"
#include "common/formats/sjis.h"
#include "datastore/copy.h"
#include "datastore/engine.h"
#include "datastore/udaoment.h"
#include "tests/support/clirun.h"
#include "tests/support/serverdb.h"
#include "tests/support/testutil.h"

namespace {

// One engine's side: its data path and its own folder (settings, outputs).
struct Side {
    std::string data;
    TempDir dir;
    CliResult Run(const std::vector<std::string>& command) {
        std::vector<std::string> args;
        for (std::string a : command) {
            if (a == "{DATA}") a = data;
            if (a.rfind("{DIR}", 0) == 0) a = dir.Path() + a.substr(5);
            args.push_back(a);
        }
        args.push_back("--settings");
        args.push_back(dir.File("Velmo.ini"));
        CliResult r = RunCli(args, dir.Path());
        // Messages naming the data or the folder name them in the same place.
        for (auto* text : {&r.out, &r.err}) {
            for (const auto& [from, to] : {std::pair{data, std::string("{DATA}")}, {dir.Path(), "{DIR}"}})
                for (size_t p; (p = text->find(from)) != std::string::npos;) text->replace(p, from.size(), to);
        }
        return r;
    }
};

TEST(CliEngines, ImportBomWhereUsedPlanAndExplodeGiveTheSameResultsOnAServer) {
    ServerDatabase server;
    Side file, db;
    file.data = file.dir.File("sample.mdb");
    db.data = server.Create();
    if (db.data.empty()) return;
    const std::vector<std::vector<std::string>> commands = {
        {"import", "{DATA}", "--structure", Example("structure.csv"), "--items", Example("items.csv"), "--partners",
         Example("partners.csv"), "--header"},
        {"info", "{DATA}"},
        {"bom", "{DATA}", "ED-1200-BK"},
        {"bom", "{DATA}", "ed-1200-bk", "--all-levels"},
        {"where-used", "{DATA}", "P-BOLT-M6", "--all-levels"},
        {"where-used", "{DATA}", "U-LEG-WH"},
        {"report", "cost", "{DATA}", "--root", "ED-1400-WH", "--root", "ED-1200-BK", "--text"},
        {"report", "parents", "{DATA}", "--code", "p-nut-m6", "--text"},
        {"report", "items", "{DATA}", "--find", "P-B", "--text"},
        {"plan", "{DATA}", "--month", "202405", "--set", "ED-1200-BK=5,1", "--set", "ed-1400-wh=3,0"},
        {"explode", "{DATA}", "--month", "202405"},
        {"supply", "{DATA}", "--month", "202405", "--find", "P-"},
        // Again after a stock and the plan changed: rows changed in place.
        {"supply", "{DATA}", "--month", "202405", "--set", "P-BOLT-M8=40"},
        {"plan", "{DATA}", "--month", "202405", "--set", "ED-1200-BK=9,1"},
        {"explode", "{DATA}", "--month", "202405"},
        {"supply", "{DATA}", "--month", "202405"},
        {"import", "{DATA}", "--items", Example("items.csv"), "--header", "--replace"},
        {"export", "{DATA}", "--structure", "{DIR}/s.csv", "--items", "{DIR}/i.csv", "--header"},
        {"bom", "{DATA}", "NO-SUCH"},
    };
    for (const auto& c : commands) {
        std::string line;
        for (const auto& a : c) line += a + " ";
        SCOPED_TRACE(line);
        CliResult f = file.Run(c), s = db.Run(c);
        EXPECT_EQ(f.code, 0) << f.err;
        EXPECT_EQ(s.code, f.code) << s.err;
        EXPECT_EQ(s.out, f.out);
        EXPECT_EQ(s.err, f.err);
    }
    EXPECT_EQ(ReadText(db.dir.File("s.csv")), ReadText(file.dir.File("s.csv")));
    EXPECT_EQ(ReadText(db.dir.File("i.csv")), ReadText(Example("items.csv")));
    EXPECT_EQ(file.Run({"info", "{DATA}"}).out,
              "version: 2\niStruct: 84\nMasItem: 50\nMasTori: 10\nOrderPlan: 2\nSupply: 35\n");
}

// Numbers are exported from a server in the same bytes as from a file:
// whole numbers, negative zero, the most digits a double holds exactly and
// one more, fractions.
TEST(CliEngines, ExportedNumbersAreTheSameBytesOnAServer) {
    ServerDatabase server;
    Side file, db;
    file.data = file.dir.File("numbers.mdb");
    db.data = server.Create();
    if (db.data.empty()) return;
    const std::vector<std::pair<std::string, std::string>> values = {
        {"0", "0"},     {"-0", "-7"},          {"123456789012345", "500"}, {"1234567890123456", "0"},
        {"-42", "1"},   {"0.5", "2147483647"}, {"0.00001", "-2147483647"}, {"999999999999999.5", "10"},
        {"-1e20", "0"}, {"100", "100"},
    };
    std::string csv;
    for (size_t i = 0; i < values.size(); ++i) {
        const auto& [cost, count] = values[i];
        csv += "N" + std::to_string(i) + ",0,ﾜｯｼｬｰ,,,,,,0,0490123456789,個,0," + cost + "," + cost + ",0," + cost +
               ",1,S003,袋," + count + ",部品倉庫,,,,,,\r\n";
    }
    WriteText(file.dir.File("n.csv"), ToSjis(csv));
    WriteText(db.dir.File("n.csv"), ToSjis(csv));
    for (Side* side : {&file, &db}) {
        SCOPED_TRACE(side->data);
        CliResult r = side->Run({"import", "{DATA}", "--items", "{DIR}/n.csv"});
        ASSERT_EQ(r.code, 0) << r.err;
        r = side->Run({"export", "{DATA}", "--items", "{DIR}/out.csv"});
        ASSERT_EQ(r.code, 0) << r.err;
    }
    EXPECT_EQ(ReadText(db.dir.File("out.csv")), ReadText(file.dir.File("out.csv")));
    EXPECT_NE(ReadText(file.dir.File("out.csv")).find(",123456789012345,"), std::string::npos);
}

TEST(CliEngines, TheUriIsShownWithoutItsPasswordAndNewNeedsAnEmptyDatabase) {
    ServerDatabase server;
    Side db;
    db.data = server.Create();
    if (db.data.empty()) return;
    // A password in the URI is used for connecting but never shown.
    std::string withPassword = db.data;
    withPassword.insert(withPassword.find("://") + 3, "postgres:topsecret@");
    // (postgresql://user:password@/db?host=... connects over the socket.)
    db.data = withPassword;
    CliResult r = db.Run({"new", "{DATA}"});
    EXPECT_EQ(r.code, 0) << r.err;
    r = db.Run({"new", "{DATA}", "--force"});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("すでにテーブル iStruct があります"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("topsecret"), std::string::npos) << r.err;
    r = db.Run({"compact", "{DATA}"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("VACUUM ANALYZE"), std::string::npos) << r.out;
    std::string unreachable = "postgresql://postgres:topsecret@/velmo_no_such_db?host=" + db.dir.Path();
    r = RunCli({"info", unreachable}, db.dir.Path());
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("postgresql://postgres@/velmo_no_such_db"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("topsecret"), std::string::npos) << r.err;
}

// Every command that opens a database it cannot reach says so in its own
// words: each message begins with "velmo-cli: ", none names an error class,
// and none shows a password, whatever spelling of it libpq would read.
TEST(CliEngines, NoMessageShowsAPasswordOrAnErrorClass) {
    TempDir dir;
    // No server listens in this folder.
    const std::string uri = "postgresql://ann:PASSWORD@/velmo?host=" + dir.Path();
    const std::string shown = "postgresql://ann@/velmo?host=" + dir.Path();
    const std::vector<std::vector<std::string>> commands = {
        {"plan", uri, "--month", "202405"},
        {"supply", uri, "--month", "202405"},
        {"report", "supply", uri, "--month", "202405", "--text"},
        {"bom", uri, "A"},
        {"where-used", uri, "A"},
        {"report", "order", uri, "--month", "202405", "--text"},
        {"report", "structure", uri, "--root", "A", "--text"},
        {"explode", uri, "--month", "202405"},
        {"info", uri},
        {"compact", uri},
        {"copy", uri, dir.File("copy.mdb")},
        {"info", "postgresql:///velmo?host=" + dir.Path() + "&pass%77ord=PASSWORD"},
        {"info", "postgresql:///velmo?host=" + dir.Path() + "&%70assword=PASSWORD&ssl%70assword=PASSWORD"},
    };
    for (auto command : commands) {
        SCOPED_TRACE(command[0] + " " + command[1]);
        command.push_back("--settings");
        command.push_back(dir.File("Velmo.ini"));
        CliResult r = RunCli(command, dir.Path());
        EXPECT_EQ(r.code, 1) << r.err;
        EXPECT_EQ(r.err.find("PASSWORD"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.rfind("velmo-cli: ", 0), 0u) << r.err;
        for (const char* cls : {"EngineError", "DataFileError", "Exception:", "error:"})
            EXPECT_EQ(r.err.find(cls), std::string::npos) << r.err;
        if (command[1] == uri || command[2] == uri) {
            EXPECT_NE(r.err.find(shown), std::string::npos) << r.err;
        }
    }
}

// What libpq reads as a server's address is one for every command, whatever
// spelling of it a user types: nothing of a password reaches stderr, neither
// through the address shown nor through a message of libpq's that quotes it,
// and "new" makes no file of that name. Nothing listens on port 1; the
// addresses libpq cannot read, or would read otherwise than written, are
// refused before anything is connected.
TEST(CliEngines, AddressesAsLibpqReadsThemShowNoPartOfAPassword) {
    TempDir dir;
    const struct {
        const char* address;
        const char* shown;
        const char* secret;  // no part of the password
    } cases[] = {
        {"postgresql://ann:secret%zz@127.0.0.1:1/velmo", "postgresql://ann@127.0.0.1:1/velmo", "secret"},
        {"postgresql://ann:secret%00@127.0.0.1:1/velmo", "postgresql://ann@127.0.0.1:1/velmo", "secret"},
        {"postgresql://127.0.0.1:1/velmo?password=secret%zz", "postgresql://127.0.0.1:1/velmo", "secret"},
        {"postgresql://127.0.0.1:1/velmo?PASSWORD=secret", "postgresql://127.0.0.1:1/velmo", "secret"},
        {"POSTGRESQL://ann:secret@127.0.0.1:1/velmo", "POSTGRESQL://ann@127.0.0.1:1/velmo", "secret"},
        {"hostaddr=127.0.0.1 port=1 password=secret dbname=velmo", "hostaddr=127.0.0.1 port=1 dbname=velmo", "secret"},
        {"hostaddr=127.0.0.1 port=1 password='secret", "hostaddr=127.0.0.1 port=1", "secret"},
        {"postgresql://ann:p@ss@host/velmo", "postgresql://ann@host/velmo", "ss"},
        {"postgresql://ann:pa/ss@host/velmo", "postgresql://ann@host/velmo", "ss"},
        {"postgresql://ann@127.0.0.1:1/velmo", "postgresql://ann@127.0.0.1:1/velmo", nullptr},
    };
    for (const auto& c : cases) {
        for (const char* command : {"info", "new"}) {
            SCOPED_TRACE(std::string(command) + " " + c.address);
            CliResult r = RunCli({command, c.address, "--settings", dir.File("Velmo.ini")}, dir.Path());
            EXPECT_EQ(r.code, 1) << r.err;
            EXPECT_NE(r.err.find("'" + std::string(c.shown) + "'"), std::string::npos) << r.err;
            if (c.secret) {
                EXPECT_EQ(r.err.find(c.secret), std::string::npos) << r.err;
            }
            EXPECT_EQ(r.err.rfind("velmo-cli: ", 0), 0u) << r.err;
            // velmo-cli runs in this program's folder: a file taken for the
            // address would be made there.
            bool made = FileExists(c.address);
            EXPECT_FALSE(made);
            if (made) std::filesystem::remove(c.address);
        }
    }
}

// A server that stops while a connection is being made says so in a warning
// before it closes the connection: the warning goes where the server's other
// notices go (the debug output), never as a line of its own on stderr.
TEST(CliEngines, AWarningOfAServerStoppingWhileConnectingIsNoLineOfItsOwn) {
    TempDir dir;
    int listener = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::string socketPath = dir.File(".s.PGSQL.5432");
    ASSERT_LT(socketPath.size(), sizeof addr.sun_path);
    std::strcpy(addr.sun_path, socketPath.c_str());
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    pid_t server = fork();
    if (server == 0) {
        // Each connection: its startup message read, authentication passed,
        // then what a server being stopped says, then the end.
        for (;;) {
            int c = accept(listener, nullptr, nullptr);
            if (c < 0) _exit(0);
            unsigned char length[4];
            if (read(c, length, 4) == 4) {
                std::vector<char> rest((length[0] << 24 | length[1] << 16 | length[2] << 8 | length[3]) - 4);
                for (size_t got = 0; got < rest.size();) {
                    ssize_t n = read(c, rest.data() + got, rest.size() - got);
                    if (n <= 0) break;
                    got += static_cast<size_t>(n);
                }
                std::string fields = std::string("SWARNING") + '\0' + "VWARNING" + '\0' + "C57P01" + '\0' +
                                     "Mterminating connection due to immediate shutdown command" + '\0' + '\0';
                uint32_t n = htonl(static_cast<uint32_t>(fields.size() + 4));
                std::string reply = std::string("R\0\0\0\x08\0\0\0\0", 9) + "N" +
                                    std::string(reinterpret_cast<const char*>(&n), 4) + fields;
                if (write(c, reply.data(), reply.size()) < 0) _exit(1);
            }
            close(c);
        }
    }
    close(listener);
    const std::string uri = "postgresql:///velmo?host=" + dir.Path() + "&user=ann";
    CliResult r = RunCli({"info", uri}, dir.Path());
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.err.find("WARNING"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.rfind("velmo-cli: ", 0), 0u) << r.err;
}

// copy moves the data to a server and back unchanged; a target with data is
// refused and keeps it.
TEST(CliEngines, CopyToTheServerAndBack) {
    ServerDatabase server;
    Side file;
    std::string uri = server.Create();
    if (uri.empty()) return;
    file.data = file.dir.File("sample.mdb");
    ASSERT_EQ(file.Run({"import", "{DATA}", "--structure", Example("structure.csv"), "--items", Example("items.csv"),
                        "--partners", Example("partners.csv"), "--header"})
                  .code,
              0);
    ASSERT_EQ(file.Run({"plan", "{DATA}", "--month", "202405", "--set", "ED-1200-BK=5,1"}).code, 0);
    ASSERT_EQ(file.Run({"explode", "{DATA}", "--month", "202405"}).code, 0);
    std::string back = file.dir.File("back.mdb");

    CliResult there = RunCli({"copy", file.data, uri}, file.dir.Path());
    ASSERT_EQ(there.code, 0) << there.err;
    CliResult again = RunCli({"copy", uri, back}, file.dir.Path());
    ASSERT_EQ(again.code, 0) << again.err;
    EXPECT_EQ(again.out, there.out);
    EXPECT_NE(there.out.find("iStruct: 84 "), std::string::npos) << there.out;
    EXPECT_NE(there.out.find("OrderPlan: 1 "), std::string::npos) << there.out;
    for (const auto& c : std::vector<std::vector<std::string>>{{"info", "{DATA}"}, {"bom", "{DATA}", "ED-1200-BK"}}) {
        std::vector<std::string> onBack = c;
        onBack[1] = back;
        EXPECT_EQ(RunCli(onBack, file.dir.Path()).out, file.Run(c).out);
    }

    // Targets with data are refused unchanged, whichever engine they are on.
    for (const std::string& target : {uri, back}) {
        CliResult r = RunCli({"copy", file.data, target}, file.dir.Path());
        EXPECT_EQ(r.code, 1) << target;
        EXPECT_NE(r.err.find("にデータがあります"), std::string::npos) << r.err;
    }
    EXPECT_EQ(RunCli({"info", uri}, file.dir.Path()).out, RunCli({"info", back}, file.dir.Path()).out);
    // A source of the previous layout is refused, and no target is left.
    std::string fresh = file.dir.File("fresh.mdb");
    CliResult old = RunCli({"copy", Example("sample-v1.mdb"), fresh}, file.dir.Path());
    EXPECT_EQ(old.code, 1);
    EXPECT_NE(old.err.find("旧形式"), std::string::npos) << old.err;
    EXPECT_FALSE(FileExists(fresh));
}

// velmo-cli convert with a database on a server on either side: the sample of
// the previous layout becomes the sample data set on a server, and the same
// rows of the previous layout on a server become it in a file.
TEST(CliEngines, ConvertFromAndToAServer) {
    ServerDatabase oldServer, newServer;
    std::string v1 = oldServer.Create(), v2 = newServer.Create();
    if (v1.empty() || v2.empty()) return;
    TempDir dir;
    auto run = [&](std::vector<std::string> args) {
        args.push_back("--settings");
        args.push_back(dir.File("Velmo.ini"));
        return RunCli(args, dir.Path());
    };
    auto sameAsTheSample = [&](const std::string& data) {
        SCOPED_TRACE(data);
        CliResult r = run({"export", data, "--structure", dir.File("s.csv"), "--items", dir.File("i.csv"), "--partners",
                           dir.File("t.csv"), "--header"});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(ReadText(dir.File("s.csv")), ReadText(Example("structure.csv")));
        EXPECT_EQ(ReadText(dir.File("i.csv")), ReadText(Example("items.csv")));
        EXPECT_EQ(ReadText(dir.File("t.csv")), ReadText(Example("partners.csv")));
        EXPECT_EQ(run({"info", data}).out,
                  "version: 2\niStruct: 84\nMasItem: 50\nMasTori: 10\nOrderPlan: 0\nSupply: 0\n");
    };

    CliResult r = run({"convert", Example("sample-v1.mdb"), v2});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "velmo-cli: 変換が実行されました。\n");
    sameAsTheSample(v2);

    ASSERT_EQ(run({"new", v1, "--version", "1"}).code, 0);
    {
        auto from = Database::Open(Example("sample-v1.mdb"), true);
        auto to = Database::Open(v1);
        to->BeginTrans();
        for (const auto& t : Version1Schema()) CopyTableRows(*from, *to, t);
        to->CommitTrans();
    }
    EXPECT_EQ(run({"info", v1}).out, "version: 1\niStruct: 84\nMasItem: 50\nMasTori: 10\n");
    std::string converted = dir.File("converted.mdb");
    r = run({"convert", v1, converted});
    ASSERT_EQ(r.code, 0) << r.err;
    sameAsTheSample(converted);
    EXPECT_EQ(run({"info", v1}).out, "version: 1\niStruct: 84\nMasItem: 50\nMasTori: 10\n") << "source unchanged";

    // A server database with data is no target: refused, its data as it was.
    r = run({"convert", Example("sample-v1.mdb"), v2});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("にデータがあります"), std::string::npos) << r.err;
    sameAsTheSample(v2);

    // A current database needs no conversion; one database is not its own target.
    r = run({"convert", v2, dir.File("again.mdb")});
    EXPECT_EQ(r.code, 2) << r.err;
    r = run({"convert", v1, v1});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find("同じﾌｧｲﾙ"), std::string::npos) << r.err;
}

#if !VELMO_HAVE_SERVER
// Built without the server engine, the commands that take a data file refuse
// a URI in its place with the data store's one message, without the
// password, and make nothing.
TEST(CliEngines, WithoutTheServerEngineAUriIsRefusedWithOneMessage) {
    TempDir dir;
    const std::string uri = "postgresql://ann:topsecret@db.example/velmo";
    const std::string message =
        "サーバーのデータベース 'postgresql://ann@db.example/velmo' を開けません。このプログラムはサーバーの"
        "データベースに対応していません。(PostgreSQL のサーバーエンジンなしでビルドされています)";
    const std::string file = dir.File("data.mdb");
    CreateSchema(file, 0);
    const std::vector<std::vector<std::string>> commands = {
        {"info", uri},
        {"new", uri},
        {"import", uri, "--items", Example("items.csv"), "--header"},
        {"compact", uri},
        {"copy", uri, dir.File("from.mdb")},
        {"copy", file, uri},
        {"convert", uri, dir.File("converted.mdb")},
        {"convert", Example("sample-v1.mdb"), uri},
    };
    for (auto command : commands) {
        command.push_back("--settings");
        command.push_back(dir.File("Velmo.ini"));
        CliResult r = RunCli(command, dir.Path());
        EXPECT_EQ(r.code, 1) << command[0] << " " << command[1];
        EXPECT_NE(r.err.find(message), std::string::npos) << command[0] << ": " << r.err;
        EXPECT_EQ(r.err.find("topsecret"), std::string::npos) << r.err;
    }
    for (const char* made : {"from.mdb", "converted.mdb"}) EXPECT_FALSE(FileExists(dir.File(made))) << made;
}
#endif

}  // namespace
