// A data file with the full layout in a temporary folder (or a database on
// the test server), and a notifier that records what the data store reports.
#pragma once
#include <string>
#include <vector>

#include "datastore/notify.h"
#include "datastore/udao.h"
#include "datastore/udaoment.h"
#include "datastore/udaors.h"
#include "tests/support/serverdb.h"
#include "tests/support/testutil.h"

struct RecordedNotes {
    std::vector<std::string> infos;
    std::vector<std::string> errors;  // "kind: message"
    std::vector<std::string> debug;   // details never shown to the user
    RecordedNotes() {
        SetDataStoreNotifier({[this](const std::string& t) { infos.push_back(t); },
                              [this](const std::string& k, const std::string& m) { errors.push_back(k + ": " + m); },
                              [this](const std::string& t) { debug.push_back(t); }});
    }
    ~RecordedNotes() { SetDataStoreNotifier({}); }
};

// The two engines under the one data-store interface.
enum class Engine { File, Server };
inline std::string EngineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::File ? "File" : "Server";
}
inline void PrintTo(Engine e, std::ostream* os) { *os << (e == Engine::File ? "File" : "Server"); }

class DataFileTest : public ::testing::Test {
protected:
    virtual Engine engine() const { return Engine::File; }
    void SetUp() override {
        if (engine() == Engine::Server) {
            path = server.Create();
            if (path.empty()) return;  // skipped or failed: no server
        } else {
            path = dir.File("data.mdb");
        }
        CreateSchema(path, 0);
        ASSERT_EQ(dao.OpenDatabase(path), 0);
    }
    // Runs a statement that must succeed.
    void Exec(const std::string& sql) { ASSERT_EQ(dao.Execute(sql), 0) << sql << "\n" << LastError(); }
    std::string LastError() const { return notes.errors.empty() ? "" : notes.errors.back(); }
    // All rows of a statement, fields joined by '|'.
    std::vector<std::string> Rows(const std::string& sql, const std::vector<std::string>& cols) {
        std::vector<std::string> out;
        clsDaoRs rs(dao.GetDatabase());
        rs.OpenRecordset(sql, 0);
        while (!rs.IsEOF()) {
            std::string line;
            for (size_t i = 0; i < cols.size(); ++i) line += (i ? "|" : "") + rs.Text(cols[i]);
            out.push_back(line);
            rs.MoveRecord(0);
        }
        rs.Close();
        return out;
    }

    TempDir dir;
    ServerDatabase server;
    RecordedNotes notes;
    std::string path;
    clsDao dao;
};

// The same cases on a data file and on a server database.
class EngineTest : public DataFileTest, public ::testing::WithParamInterface<Engine> {
protected:
    Engine engine() const override { return GetParam(); }
};

#define VELMO_BOTH_ENGINES(suite) \
    INSTANTIATE_TEST_SUITE_P(Engines, suite, ::testing::Values(Engine::File, Engine::Server), EngineName)
