// The server engine beside the file engine, in the same run, in seconds of
// wall clock (the server's work is done in another process, so processor time
// of this program would hide it):
//  - import: the CSV import of the items and the structure lines of the
//    realistic shape into a new file and into an empty server database,
//    beside the server's own COPY of the same rows (goal: the server import
//    within 2x of COPY);
//  - load: the structure below every top code (clsStructure::LoadStructure),
//    file and server (goal: server within 3x of file);
//  - explosion: end to end for a plan of every top code, file and server
//    (goal: server within 3x of file), again unchanged, and after a change
//    of plan that changes every need.
//
// Usage: bench_server ADMIN_URI [--scale F]
//   ADMIN_URI: a URI of a maintenance database of a server this program may
//   create and drop databases on, e.g. the test server of
//   scripts/test-server.sh ("postgresql:///postgres?host=DIR&user=postgres").
//   The default scale 1 is 20,000 items and 100,000 lines; --scale 10 gives
//   the 200,000 items / 1,000,000 lines of the goal's size.
#include <libpq-fe.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

#include "bench/benchdata.h"
#include "common/fileutil.h"
#include "common/settings.h"
#include "core/exchange/csvexport.h"
#include "core/exchange/csvimport.h"
#include "core/planning/explosion.h"
#include "core/structure/structure.h"
#include "datastore/udao.h"
#include "datastore/udaoment.h"

namespace {

using namespace bench;

double Seconds(const std::function<void()>& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

struct Quiet : CsvRunListener {
    void Message(const std::string& text) override {
        if (text.find("終了しました") == std::string::npos) std::fprintf(stderr, "%s", text.c_str());
    }
    void Status(const std::string&) override {}
};

bool Admin(const std::string& uri, const std::string& sql) {
    PGconn* c = PQconnectdb(uri.c_str());
    PGresult* r = PQexec(c, sql.c_str());
    bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok) std::fprintf(stderr, "%s: %s", sql.c_str(), PQerrorMessage(c));
    PQclear(r);
    PQfinish(c);
    return ok;
}

std::string UriOf(const std::string& admin, const std::string& db) {
    size_t scheme = admin.find("://");
    size_t slash = admin.find('/', scheme + 3), query = admin.find('?', scheme + 3);
    return admin.substr(0, std::min(slash, query)) + "/" + db + (query == std::string::npos ? "" : admin.substr(query));
}

std::string NewDatabase(const std::string& admin, const std::string& name) {
    Admin(admin, "DROP DATABASE IF EXISTS " + name + " WITH (FORCE)");
    Admin(admin, "CREATE DATABASE " + name + " TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'");
    return UriOf(admin, name);
}

// The rows of a table of the file as the server's COPY text format.
std::string CopyText(const std::string& file, const char* table) {
    auto db = Database::Open(file);
    auto st = db->PrepareJet(std::string("SELECT * FROM ") + table);
    std::string out;
    int n = st->ColumnCount();
    while (st->Step()) {
        for (int i = 0; i < n; ++i) {
            if (i) out += '\t';
            if (st->ColumnIsNull(i))
                out += "\\N";
            else
                for (char c : st->ColumnText(i)) {
                    if (c == '\\' || c == '\t' || c == '\n' || c == '\r') out += '\\';
                    out += c;
                }
        }
        out += '\n';
    }
    return out;
}

double ServerCopy(const std::string& uri, const char* table, const std::string& text) {
    PGconn* c = PQconnectdb(uri.c_str());
    double s = Seconds([&] {
        PQclear(PQexec(c, "BEGIN"));
        PGresult* r = PQexec(c, (std::string("COPY \"") + table + "\" FROM STDIN").c_str());
        PQclear(r);
        PQputCopyData(c, text.data(), static_cast<int>(text.size()));
        PQputCopyEnd(c, nullptr);
        while ((r = PQgetResult(c))) {
            if (PQresultStatus(r) != PGRES_COMMAND_OK) std::fprintf(stderr, "COPY: %s", PQresultErrorMessage(r));
            PQclear(r);
        }
        PQclear(PQexec(c, "COMMIT"));
    });
    PQfinish(c);
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_server ADMIN_URI [--scale F]\n");
        return 2;
    }
    std::string admin = argv[1];
    double scale = argc > 3 && std::string(argv[2]) == "--scale" ? std::atof(argv[3]) : 1;
    char tmpl[] = "/tmp/velmo-bench-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    SetSettingsPath(dir + "/Velmo.ini");
    Quiet quiet;

    std::string source = dir + "/source.mdb";
    std::vector<std::string> tops = MakeRealistic(source, scale);
    CsvRunOptions out;
    out.mdbPath = source;
    out.chosen[0] = out.chosen[1] = true;
    out.csvPath[0] = dir + "/s.csv";
    out.csvPath[1] = dir + "/i.csv";
    if (!clsCsvExport(quiet).Run(out)) return 1;

    std::string file = dir + "/file.mdb";
    std::string server = NewDatabase(admin, "velmo_bench_" + std::to_string(getpid()));
    std::string copied = NewDatabase(admin, "velmo_bench_copy_" + std::to_string(getpid()));
    CreateSchema(copied, 0);
    std::printf("%zu tops; seconds of wall clock\n", tops.size());

    auto import = [&](const std::string& target) {
        CsvRunOptions o = out;
        o.mdbPath = target;
        return Seconds([&] {
            if (!clsCsvImport(quiet).Run(o)) std::fprintf(stderr, "import failed\n");
        });
    };
    double fileImport = import(file), serverImport = import(server);
    std::string items = CopyText(source, "MasItem"), lines = CopyText(source, "iStruct");
    double copy = ServerCopy(copied, "MasItem", items) + ServerCopy(copied, "iStruct", lines);
    std::printf("  %-40s %8.3f\n", "import into a file", fileImport);
    std::printf("  %-40s %8.3f   %5.2f x file   %5.2f x COPY (goal <= 2)\n", "import into the server", serverImport,
                serverImport / fileImport, serverImport / copy);
    std::printf("  %-40s %8.3f\n", "the server's COPY of the same rows", copy);

    // One item imported into the filled data, as a desk adds one: the
    // server's floor is a connection of its own writing that row in one
    // transaction (best of five, the engines taking turns).
    CsvRunOptions one;
    one.mdbPath = file;
    one.chosen[1] = true;
    one.csvPath[1] = dir + "/one.csv";
    WriteFileAtomic(one.csvPath[1], "ONE-ITEM,0" + std::string(25, ',') + "\r\n");
    double oneImport[2] = {1e9, 1e9}, oneFloor = 1e9;
    for (int run = 0; run < 5; ++run) {
        for (int e = 0; e < 2; ++e) {
            one.mdbPath = e == 0 ? file : server;
            oneImport[e] = std::min(oneImport[e], Seconds([&] {
                                        if (!clsCsvImport(quiet).Run(one)) std::fprintf(stderr, "import failed\n");
                                    }));
        }
        oneFloor =
            std::min(oneFloor, Seconds([&] {
                         PGconn* c = PQconnectdb(server.c_str());
                         PQclear(PQexec(c,
                                        "BEGIN; INSERT INTO \"MasItem\" (\"CD\", \"KBN\") VALUES ('ONE-FLOOR', 0) "
                                        "ON CONFLICT (\"CD\") DO UPDATE SET \"KBN\" = 0; COMMIT"));
                         PQfinish(c);
                     }));
    }
    std::printf("  %-40s %8.3f file %8.3f server   %5.2f x floor (%.3f)  %5.2f x file\n", "one item imported",
                oneImport[0], oneImport[1], oneImport[1] / oneFloor, oneFloor, oneImport[1] / oneImport[0]);

    // A plan for every top code, on both.
    for (const std::string& target : {file, server}) {
        auto db = Database::Open(target);
        db->BeginTrans();
        auto ins =
            db->Prepare("INSERT INTO OrderPlan (OYM, CD, \"ORDER\", ZAIKO, SEISAN) VALUES ('202405', ?, 5, 0, 5)");
        for (const auto& t : tops) {
            ins->Reset();
            ins->Bind(1, t);
            ins->Step();
        }
        ins.reset();
        db->CommitTrans();
    }

    // Best of three runs each, the engines taking turns, so that neither
    // pays alone for a cold cache or a busy moment of the machine.
    double times[2][2] = {{1e9, 1e9}, {1e9, 1e9}};
    for (int run = 0; run < 3; ++run)
        for (int e = 0; e < 2; ++e) {
            clsDao dao;
            dao.OpenDatabase(e == 0 ? file : server);
            times[e][0] = std::min(times[e][0], Seconds([&] {
                                       clsStructure s(&dao);
                                       s.CdListInit(static_cast<int>(tops.size()));
                                       for (size_t i = 0; i < tops.size(); ++i)
                                           s.CdListAdd(static_cast<int>(i) + 1, tops[i]);
                                       s.LoadStructure();
                                   }));
            clsExplosion x(&dao);
            times[e][1] = std::min(times[e][1], Seconds([&] { x.Explode("202405", "20240517"); }));
        }
    // After a change of plan every need changes: each explosion writes all
    // its rows again (on the server a few set-based statements, not one per
    // row).
    double changed[2] = {1e9, 1e9};
    for (int run = 0; run < 3; ++run)
        for (int e = 0; e < 2; ++e) {
            clsDao dao;
            dao.OpenDatabase(e == 0 ? file : server);
            dao.GetDatabase()->Execute("UPDATE OrderPlan SET SEISAN = " + std::to_string(6 + run));
            clsExplosion x(&dao);
            changed[e] = std::min(changed[e], Seconds([&] { x.Explode("202405", "20240517"); }));
        }
    const char* what[2] = {"structure load below every top", "explosion end to end"};
    for (int k = 0; k < 2; ++k)
        std::printf("  %-40s %8.3f file %8.3f server   %5.2f x file (goal <= 3)\n", what[k], times[0][k], times[1][k],
                    times[1][k] / times[0][k]);
    std::printf("  %-40s %8.3f file %8.3f server   %5.2f x file (goal <= 3)\n", "explosion after a plan change",
                changed[0], changed[1], changed[1] / changed[0]);

    Admin(admin, "DROP DATABASE velmo_bench_" + std::to_string(getpid()) + " WITH (FORCE)");
    Admin(admin, "DROP DATABASE velmo_bench_copy_" + std::to_string(getpid()) + " WITH (FORCE)");
    std::filesystem::remove_all(dir);
    return 0;
}
