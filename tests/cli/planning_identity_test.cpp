// With every yield 100 and every lead time 0 the explosion and the
// procurement list give exactly what they gave before lead times and yields
// existed: the explosion's rows, the list, its CSV output and its printout
// on the sample data and on the benchmarks' shapes, on a data file and on a
// server, are compared with digests taken from the program before them, once
// as the data comes and once after yields of 100, lead times of 0 and start
// day 1 were set explicitly.
#include <gtest/gtest.h>

#include <cstdio>

#include "bench/benchdata.h"
#include "common/fileutil.h"
#include "datastore/engine.h"
#include "tests/support/clirun.h"
#include "tests/support/dbfixture.h"
#include "tests/support/serverdb.h"

namespace {

std::string Digest(const std::string& bytes) {
    unsigned long long h = 14695981039346656037ULL;
    for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ULL;
    char buf[24];
    std::snprintf(buf, sizeof buf, "%016llx", h);
    return buf;
}

class PlanningIdentity : public ::testing::Test {
protected:
    CliResult Run(std::vector<std::string> args) {
        args.push_back("--settings");
        args.push_back(dir.File("Velmo.ini"));
        CliResult r = RunCli(args, dir.Path());
        EXPECT_EQ(r.code, 0) << args[0] << ": " << r.err;
        return r;
    }
    // The outputs of the explosion and the list of the month, as one digest.
    std::string Outputs(const std::string& data) {
        std::string all = Run({"explode", data, "--month", "202601"}).out;
        all += Run({"supply", data, "--month", "202601"}).out;
        std::string csv = dir.File("supply.csv");
        Run({"supply", data, "--month", "202601", "--csv", csv});
        all += ReadText(csv);
        all += Run({"report", "supply", data, "--month", "202601", "--text"}).out;
        return Digest(all);
    }
    // Explicit defaults on one line and one item of every level.
    void SetDefaults(const std::string& data, const std::string& parent, const std::string& child) {
        Run({"yield", data, parent, child, "100"});
        Run({"lead-time", data, parent, "0"});
        Run({"lead-time", data, child, "0"});
        Run({"settings", data, "--start-day", "1"});
    }
    void Plan(const std::string& data, const std::vector<std::string>& codes) {
        clsDao dao;
        ASSERT_EQ(dao.OpenDatabase(data), 0);
        int n = 0;
        for (const auto& c : codes) {
            std::string q = std::to_string(10 + n++ % 7);
            ASSERT_EQ(dao.Execute("INSERT INTO OrderPlan (OYM, CD, [ORDER], ZAIKO, SEISAN) VALUES ('202601', '" + c +
                                  "', " + q + ", 0, " + q + ")"),
                      0);
        }
        dao.Close();
    }
    // The digest on the file, on a copy of it on a server, and after the
    // explicit defaults on both (on the first line stored).
    void Check(const std::string& file, const char* digest) {
        std::string parent, child;
        {
            auto db = Database::Open(file, true);
            auto st = db->Prepare("SELECT CD1, CD2 FROM iStruct ORDER BY CD1, CD2");
            ASSERT_TRUE(st->Step());
            parent = st->ColumnText(0);
            child = st->ColumnText(1);
        }
        EXPECT_EQ(Outputs(file), digest) << "file";
        ServerDatabase server;
        std::string uri = server.Create();
        if (!uri.empty()) {
            Run({"copy", file, uri});
            EXPECT_EQ(Outputs(uri), digest) << "server";
            SetDefaults(uri, parent, child);
            EXPECT_EQ(Outputs(uri), digest) << "server with explicit defaults";
        }
        SetDefaults(file, parent, child);
        EXPECT_EQ(Outputs(file), digest) << "file with explicit defaults";
    }
    TempDir dir;
};

TEST_F(PlanningIdentity, TheSampleData) {
    std::string data = dir.File("sample.mdb");
    Run({"import", data, "--structure", Example("structure.csv"), "--items", Example("items.csv"), "--partners",
         Example("partners.csv"), "--header"});
    Plan(data, {"SET-ED1200-BK", "SET-ED1400-WH", "ED-1200-WH", "ED-1400-WH"});
    Check(data, "c098660d1dd5b123");
}

TEST_F(PlanningIdentity, TheBenchmarkShapes) {
    std::string a = dir.File("a.mdb");
    auto tops = bench::MakeRealistic(a, 0.05);
    Plan(a, tops);
    Check(a, "4de26e05d21bf5e6");
    std::string c = dir.File("c.mdb");
    bench::Shared shared = bench::MakeShared(c, 20000, true);
    Plan(c, shared.tops);
    Check(c, "3b952460bcc95019");
}

}  // namespace
