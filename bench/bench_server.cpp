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
//    of plan that changes every need; and with a yield on every line and a
//    lead time on every item beside without them, on each engine (goal
//    within 1.2x).
//
//
// With --commands N, velmo-cli's commands instead, each as a program of its
// own on a file and on a server database of the same N structure lines
// (shared shape), beside the query a user would write in psql for the same
// answer (psql's \copy for export, copy into a new file and import): wall
// time (best of three; import once) and peak memory of each, printed as
// ratios server / file and server / psql. Goals: every read within 2x the
// file and 1.5x psql; export, copy and import within 1.3x psql's \copy;
// every peak within 1.5x the file's.
//
// Usage: bench_server ADMIN_URI [--scale F]
//        bench_server ADMIN_URI --commands LINES
//   With VELMO_BENCH_KEEP set, --commands keeps its file and database.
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
#include "bench/benchserver.h"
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

// One velmo-cli command or psql run, best of `runs` (the least time; the
// least peak).
BenchRun Best(const std::string& program, const std::vector<std::string>& args, const std::string& out, int runs,
              const std::function<void()>& before = nullptr) {
    BenchRun best;
    for (int i = 0; i < runs; ++i) {
        if (before) before();
        BenchRun r = RunPeak(program, args, out);
        if (best.ms < 0 || r.ms < best.ms) best.ms = r.ms;
        if (best.peakKb < 0 || r.peakKb < best.peakKb) best.peakKb = r.peakKb;
        best.printed = r.printed;
    }
    return best;
}

int Commands(const std::string& admin, size_t lines) {
#ifndef VELMO_CLI_PATH
    (void)admin;
    (void)lines;
    std::fprintf(stderr, "built without velmo-cli\n");
    return 1;
#else
    const std::string cli = VELMO_CLI_PATH, psql = "/usr/bin/psql";
    char tmpl[] = "/tmp/velmo-bench-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::string ini = dir + "/Velmo.ini", file = dir + "/shared.mdb";
    Shared shape = MakeShared(file, lines, true);
    const std::string db = "velmo_bench_cmd_" + std::to_string(getpid());
    std::string server = NewDatabase(admin, db);
    BenchRun copy = RunPeak(cli, {"copy", file, server, "--settings", ini}, dir + "/copy.out");
    // A plan for every top and its explosion, for the supply list.
    for (const std::string& target : {file, server}) {
        auto d = Database::Open(target);
        d->BeginTrans();
        auto ins =
            d->Prepare("INSERT INTO OrderPlan (OYM, CD, \"ORDER\", ZAIKO, SEISAN) VALUES ('202405', ?, 5, 0, 5)");
        for (const auto& t : shape.tops) {
            ins->Reset();
            ins->Bind(1, t);
            ins->Step();
        }
        ins.reset();
        d->CommitTrans();
        RunPeak(cli, {"explode", target, "--month", "202405", "--settings", ini}, dir + "/explode.out");
    }
    RunPeak(cli, {"export", file, "--structure", dir + "/s.csv", "--items", dir + "/i.csv", "--settings", ini},
            dir + "/export.out");
    std::printf("%zu lines (shared shape), root %s (%zu lines below), part %s; copy into the server %.2f s\n", lines,
                shape.root.c_str(), shape.rootLines, shape.part.c_str(), copy.ms / 1000);
    std::printf("  %-28s %9s %8s %9s %8s %9s %8s %7s %7s %7s\n", "command", "file s", "MB", "server s", "MB", "psql s",
                "MB", "srv/fil", "srv/psq", "mem s/f");

    const std::string r = shape.root, part = shape.part;
    struct Row {
        std::string label;
        std::vector<std::string> args;  // FILE stands for the file or the server
        std::vector<std::string> psql;  // -c arguments
        int runs = 3;
        bool import = false;
    };
    const std::string down =
        "WITH RECURSIVE t(cd, q, lvl) AS (SELECT \"CD2\", \"INZU\"::float8, 1 FROM \"iStruct\" "
        "WHERE \"CD1\" = '" +
        r +
        "' UNION ALL SELECT s.\"CD2\", t.q * s.\"INZU\", t.lvl + 1 "
        "FROM \"iStruct\" s JOIN t ON s.\"CD1\" = t.cd) ";
    std::vector<Row> rows = {
        {"bom --all-levels",
         {"bom", "FILE", r, "--all-levels", "--max-rows", "100000000"},
         {down + "SELECT t.lvl, t.cd, m.\"NAME\", t.q FROM t LEFT JOIN \"MasItem\" m ON m.\"CD\" = t.cd"}},
        {"report cost --text",
         {"report", "cost", "FILE", "--root", r, "--text", "--max-rows", "100000000"},
         {down + "SELECT t.lvl, t.cd, m.\"NAME\", t.q, m.\"TANKA\", t.q * m.\"TANKA\" FROM t LEFT JOIN \"MasItem\" m "
                 "ON m.\"CD\" = t.cd"}},
        {"where-used --all-levels",
         {"where-used", "FILE", part, "--all-levels", "--max-rows", "100000000"},
         {"WITH RECURSIVE t(cd, lvl) AS (SELECT \"CD1\", 1 FROM \"iStruct\" WHERE \"CD2\" = '" + part +
          "' UNION ALL SELECT s.\"CD1\", t.lvl + 1 FROM \"iStruct\" s JOIN t ON s.\"CD2\" = t.cd) SELECT t.lvl, t.cd, "
          "m.\"NAME\" FROM t LEFT JOIN \"MasItem\" m ON m.\"CD\" = t.cd"}},
        {"bom CODE (one level)",
         {"bom", "FILE", r},
         {"SELECT s.\"CD2\", m.\"NAME\", s.\"INZU\" FROM \"iStruct\" s LEFT JOIN \"MasItem\" m ON m.\"CD\" = s.\"CD2\" "
          "WHERE s.\"CD1\" = '" +
          r + "' ORDER BY s.\"CD2\""}},
        {"info",
         {"info", "FILE"},
         {"SELECT (SELECT count(*) FROM \"iStruct\"), (SELECT count(*) FROM \"MasItem\"), (SELECT count(*) FROM "
          "\"MasTori\"), (SELECT count(*) FROM \"OrderPlan\"), (SELECT count(*) FROM \"Supply\")"}},
        {"supply --month",
         {"supply", "FILE", "--month", "202405"},
         {"SELECT s.*, m.\"NAME\" FROM \"Supply\" s LEFT JOIN \"MasItem\" m ON m.\"CD\" = s.\"CD\" WHERE s.\"OYM\" = "
          "'202405' ORDER BY s.\"CD\""}},
        {"export (CSV)",
         {"export", "FILE", "--structure", dir + "/xs.csv", "--items", dir + "/xi.csv"},
         {"\\copy \"iStruct\" TO '" + dir + "/ps.csv' CSV", "\\copy \"MasItem\" TO '" + dir + "/pi.csv' CSV"}},
        {"copy into a new file",
         {"copy", "FILE", "NEWFILE"},
         {"\\copy \"iStruct\" TO '" + dir + "/cs.txt'", "\\copy \"MasItem\" TO '" + dir + "/ci.txt'",
          "\\copy \"Supply\" TO '" + dir + "/cu.txt'", "\\copy \"OrderPlan\" TO '" + dir + "/co.txt'"}},
        {"import (CSV)",
         {"import", "FILE", "--structure", dir + "/s.csv", "--items", dir + "/i.csv"},
         {"\\copy \"MasItem\" FROM '" + dir + "/pi.csv' CSV", "\\copy \"iStruct\" FROM '" + dir + "/ps.csv' CSV"},
         1,
         true},
    };
    const std::string empty = "velmo_bench_empty_" + std::to_string(getpid());
    for (const Row& row : rows) {
        BenchRun on[2];
        for (int e = 0; e < 2; ++e) {
            std::string target = e == 0 ? file : server;
            std::function<void()> before;
            if (row.import) {
                // Into a new empty file and a new empty server database.
                target = e == 0 ? dir + "/import.mdb" : UriOf(admin, empty);
                before = [&, target, e] {
                    if (e == 0)
                        std::filesystem::remove(target);
                    else
                        NewDatabase(admin, empty);
                };
            }
            std::vector<std::string> args = row.args;
            const std::string fresh = dir + "/fresh.mdb";
            for (auto& a : args) {
                if (a == "FILE") a = target;
                if (a == "NEWFILE") {
                    // A new file each run.
                    a = fresh;
                    before = [fresh] { std::filesystem::remove(fresh); };
                }
            }
            args.insert(args.end(), {"--settings", ini});
            on[e] = Best(cli, args, dir + "/cmd.out", row.runs, before);
        }
        std::vector<std::string> pargs{"-X", "-q", "-A", "-t", "-d", row.import ? UriOf(admin, empty) : server};
        for (const auto& c : row.psql) pargs.insert(pargs.end(), {"-c", c});
        std::function<void()> before;
        if (row.import)
            before = [&] {
                NewDatabase(admin, empty);
                CreateSchema(UriOf(admin, empty), 0);
            };
        BenchRun p = Best(psql, pargs, dir + "/psql.out", row.runs, before);
        auto mb = [](const BenchRun& b) { return static_cast<double>(b.peakKb) / 1024; };
        std::printf("  %-28s %9.3f %8.1f %9.3f %8.1f %9.3f %8.1f %7.2f %7.2f %7.2f\n", row.label.c_str(),
                    on[0].ms / 1000, mb(on[0]), on[1].ms / 1000, mb(on[1]), p.ms / 1000, mb(p), on[1].ms / on[0].ms,
                    on[1].ms / p.ms, mb(on[1]) / mb(on[0]));
    }
    std::printf(
        "  goals: server / file <= 2 (reads), server / psql <= 1.5 (reads) and <= 1.3 (export, import), "
        "memory server / file <= 1.5\n");
    if (std::getenv("VELMO_BENCH_KEEP")) {
        // Kept for a closer look (EXPLAIN, a profiler): the file and the database.
        std::printf("  kept: %s and database %s\n", file.c_str(), db.c_str());
        Admin(admin, "DROP DATABASE IF EXISTS " + empty + " WITH (FORCE)");
        return 0;
    }
    Admin(admin, "DROP DATABASE IF EXISTS " + db + " WITH (FORCE)");
    Admin(admin, "DROP DATABASE IF EXISTS " + empty + " WITH (FORCE)");
    std::filesystem::remove_all(dir);
    return 0;
#endif
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: bench_server ADMIN_URI [--scale F | --commands LINES]\n");
        return 2;
    }
    std::string admin = argv[1];
    if (argc > 3 && std::string(argv[2]) == "--commands")
        return Commands(admin, static_cast<size_t>(std::atol(argv[3])));
    double scale = argc > 3 && std::string(argv[2]) == "--scale" ? std::atof(argv[3]) : 1;
    char tmpl[] = "/tmp/velmo-bench-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    SetSettingsPath(dir + "/Velmo.ini");
    QuietRun quiet;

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

    // The explosion with a yield on every line and a lead time on every item
    // beside the same explosion without them (over its rows unchanged), on
    // each engine (goal <= 1.2).
    double plain[2] = {1e9, 1e9}, inputs[2] = {1e9, 1e9};
    for (int e = 0; e < 2; ++e) {
        clsDao dao;
        dao.OpenDatabase(e == 0 ? file : server);
        clsExplosion x(&dao);
        for (int run = 0; run < 3; ++run)
            plain[e] = std::min(plain[e], Seconds([&] { x.Explode("202405", "20240517"); }));
        Database& db = *dao.GetDatabase();
        db.BeginTrans();
        AddAdditiveTable(db, kItemLeadTable);
        AddAdditiveTable(db, kLineYieldTable);
        db.Execute("INSERT INTO ItemLead (CD, LEADDAYS) SELECT CD, 1 + length(CD) % 30 FROM MasItem");
        db.Execute("INSERT INTO LineYield (CD1, CD2, YIELD) SELECT CD1, CD2, 90 + length(CD2) % 10 FROM iStruct");
        db.CommitTrans();
        for (int run = 0; run < 3; ++run)
            inputs[e] = std::min(inputs[e], Seconds([&] { x.Explode("202405", "20240517"); }));
        db.Execute("DELETE FROM ItemLead");
        db.Execute("DELETE FROM LineYield");
    }
    for (int e = 0; e < 2; ++e)
        std::printf(
            "  %-40s %8.3f without %8.3f with   %5.2f x without (goal <= 1.2)\n",
            e == 0 ? "explosion with yields and lead times, file" : "explosion with yields and lead times, server",
            plain[e], inputs[e], inputs[e] / plain[e]);

    Admin(admin, "DROP DATABASE velmo_bench_" + std::to_string(getpid()) + " WITH (FORCE)");
    Admin(admin, "DROP DATABASE velmo_bench_copy_" + std::to_string(getpid()) + " WITH (FORCE)");
    std::filesystem::remove_all(dir);
    return 0;
}
