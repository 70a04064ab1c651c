// velmo-cli history, item and line end to end on real data files and on a
// server database: what each writer records, undo, two desks.
#include <gtest/gtest.h>

#include <map>

#include "common/settings.h"
#include "datastore/udaoment.h"
#include "datastore/udaors.h"
#include "tests/support/clirun.h"
#include "tests/support/dbfixture.h"
#include "tests/support/serverdb.h"
#include "tests/support/structdata.h"
#include "tests/support/testutil.h"

namespace {

using V = std::vector<std::string>;

const char* kItems = "B1:2:1000 B2:2:0 U1:1:100 P1:0:10 P2:0:20 PN:0:5";
const char* kLines = "B1>U1*2:1:1 B1>P1*1 U1>P2*3";

// One line of `history` as its fields.
V Fields(const std::string& line) {
    V out;
    size_t start = 0;
    for (size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        out.push_back(line.substr(start, tab - start));
    out.push_back(line.substr(start));
    return out;
}

class CliHistory : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (GetParam() == Engine::Server) {
            path = server.Create();
            if (path.empty()) return;
        } else {
            path = dir.File("data.mdb");
        }
        CreateSchema(path, 0);
        clsDao d;
        ASSERT_EQ(d.OpenDatabase(path), 0);
        InsertItems(d, kItems);
        InsertLines(d, kLines);
        // The items as the dialog saves them: 基準単価 the sum of the costs.
        ASSERT_EQ(d.Execute("UPDATE MasItem SET TANKA = SYUZAIHI + KAKOUHI + GAICHUUHI + ETCHI, TEHAINISU = 1"), 0);
    }
    // velmo-cli as the desk of user (its own settings file).
    CliResult Run(V args, const std::string& user = "alice") {
        args.push_back("--settings");
        args.push_back(dir.File(user + ".ini"));
        return RunCli(args, dir.Path(), {"env", "USER=" + user, "LOGNAME=" + user});
    }
    // The rows of `history` after its change `after`: "PROGRAM|KIND|KEY|FIELD|OLD|NEW" (USER too
    // when asked).
    V Rows(long long after, V filter = {}, bool withUser = false) {
        V args = {"history", path};
        args.insert(args.end(), filter.begin(), filter.end());
        CliResult r = Run(args);
        EXPECT_EQ(r.code, 0) << r.err;
        V out;
        size_t start = 0;
        for (size_t nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1) {
            std::string line = r.out.substr(start, nl - start);
            if (line.rfind("# ", 0) == 0) continue;
            V f = Fields(line);
            EXPECT_EQ(f.size(), 10u) << line;
            if (f.size() != 10 || std::stoll(f[0]) <= after) continue;
            std::string row = withUser ? f[2] + "|" : "";
            for (size_t i = 4; i < 10; ++i) row += (i > 4 ? "|" : "") + f[i];
            out.push_back(row);
        }
        return out;
    }
    long long LastChange() {
        CliResult r = Run({"history", path});
        long long last = 0;
        size_t start = 0;
        for (size_t nl; (nl = r.out.find('\n', start)) != std::string::npos; start = nl + 1)
            if (r.out[start] != '#') last = std::stoll(r.out.substr(start, r.out.find('\t', start) - start));
        return last;
    }

    TempDir dir;
    ServerDatabase server;
    std::string path;
};

struct Edit {
    V args;
    int code;
    V rows;  // the rows of the change it makes ("PROGRAM|KIND|KEY|FIELD|OLD|NEW"); none for no change
};

TEST_P(CliHistory, EachWriterRecordsTheFieldsItChanged) {
    if (path.empty()) return;
    const std::string csv = dir.File("items.csv");
    const std::vector<Edit> edits = {
        // An item save as the dialog saves it: the cost, and 基準単価 as the sum of the costs.
        {{"item", path, "P1", "SYUZAIHI=5"},
         0,
         {"velmo-cli item|item|P1|TANKA|10|14", "velmo-cli item|item|P1|SYUZAIHI|1|5"}},
        // The same save again changes nothing and records nothing.
        {{"item", path, "P1", "SYUZAIHI=5"}, 0, {}},
        // A new item lists its fields with empty old values.
        {{"item", path, "PX", "--new", "NAME=x\ty", "KBN=0"},
         0,
         {"velmo-cli item|item|PX|CD||PX", "velmo-cli item|item|PX|KBN||0", "velmo-cli item|item|PX|NAME||x\\ty",
          "velmo-cli item|item|PX|JANKBN||0", "velmo-cli item|item|PX|TANKA||0", "velmo-cli item|item|PX|TEHAIKBN||0",
          "velmo-cli item|item|PX|TEHAINISU||1"}},
        {{"line", path, "B1", "P2", "--quantity", "2"},
         0,
         {"velmo-cli line|line|B1>P2|CD2||P2", "velmo-cli line|line|B1>P2|INZU||2", "velmo-cli line|line|B1>P2|KFLG||0",
          "velmo-cli line|line|B1>P2|CFLG||0"}},
        {{"line", path, "B1", "P2", "--quantity", "5", "--kflg", "1"},
         0,
         {"velmo-cli line|line|B1>P2|INZU|2|5", "velmo-cli line|line|B1>P2|KFLG|0|1"}},
        // A loop is refused: nothing written, nothing recorded.
        {{"line", path, "P2", "B1"}, 1, {}},
        {{"line", path, "B1", "P2", "--remove"},
         0,
         {"velmo-cli line|line|B1>P2|CD2|P2|", "velmo-cli line|line|B1>P2|INZU|5|", "velmo-cli line|line|B1>P2|KFLG|1|",
          "velmo-cli line|line|B1>P2|CFLG|0|"}},
        {{"replace", path, "P1", "PN"},
         0,
         {"velmo-cli replace|line|B1>P1|CD2|P1|", "velmo-cli replace|line|B1>P1|INZU|1|",
          "velmo-cli replace|line|B1>P1|KFLG|1|", "velmo-cli replace|line|B1>P1|CFLG|0|",
          "velmo-cli replace|line|B1>PN|CD2||PN", "velmo-cli replace|line|B1>PN|INZU||1",
          "velmo-cli replace|line|B1>PN|KFLG||1", "velmo-cli replace|line|B1>PN|CFLG||0"}},
        {{"copy-structure", path, "U1", "B2"},
         0,
         {"velmo-cli copy-structure|line|B2>P2|CD2||P2", "velmo-cli copy-structure|line|B2>P2|INZU||3",
          "velmo-cli copy-structure|line|B2>P2|KFLG||1", "velmo-cli copy-structure|line|B2>P2|CFLG||0"}},
        {{"plan", path, "--month", "202612", "--set", "B1=10,2"},
         0,
         {"velmo-cli plan|plan|202612:B1|CD||B1", "velmo-cli plan|plan|202612:B1|ORDER||10",
          "velmo-cli plan|plan|202612:B1|ZAIKO||2", "velmo-cli plan|plan|202612:B1|SEISAN||8"}},
        // An explosion is one row, not its rows.
        {{"explode", path, "--month", "202612"}, 0, {"velmo-cli explode|stock|202612|*||所要展開 202612: 3件"}},
        {{"supply", path, "--month", "202612", "--set", "P2=7"}, 0, {"velmo-cli supply|stock|202612:P2|ZAIKO||7"}},
        // An import over the data records only what it changed.
        {{"export", path, "--items", csv}, 0, {}},
        {{"sed", "-i", "s/name of P2/P2 renamed/", csv}, 0, {}},
        {{"import", path, "--items", csv}, 0, {"velmo-cli import|item|P2|NAME|name of P2|P2 renamed"}},
    };
    long long last = LastChange();
    for (const auto& e : edits) {
        CliResult r = e.args[0] == "sed" ? RunCliProgram("/bin/sed", V(e.args.begin() + 1, e.args.end()), dir.Path())
                                         : Run(e.args);
        ASSERT_EQ(r.code, e.code) << e.args[0] << " " << e.args[2] << "\n" << r.err;
        EXPECT_EQ(Rows(last), e.rows) << e.args[0] << " " << e.args[2];
        last = std::max(last, LastChange());
    }
    // --code: the item's own fields and the lines above and below it.
    EXPECT_EQ(Rows(0, {"--code", "p2", "--kind", "line"}).size(), 14u);
    EXPECT_EQ(Rows(0, {"--code", "P1", "--kind", "item"}).size(), 2u);
}

VELMO_BOTH_ENGINES(CliHistory);

}  // namespace
