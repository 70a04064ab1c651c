// A data file and a settings file per test, with the small structures of
// structdata.h.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "common/settings.h"
#include "tests/support/dbfixture.h"
#include "tests/support/structdata.h"

class StructFile : public DataFileTest {
protected:
    void SetUp() override {
        DataFileTest::SetUp();
        SetSettingsPath(dir.File("Velmo.ini"));
    }
    void TearDown() override { SetSettingsPath(""); }

    void Items(const std::string& spec) { InsertItems(dao, spec); }
    void Lines(const std::string& spec) { InsertLines(dao, spec); }
};

// The same on both engines, filled with items and lines in the forms of
// structdata.h, for the edits of lines: the procurement mark they empty,
// and a second desk on the same data.
class StructEdits : public EngineTest {
protected:
    StructEdits(const char* items, const char* lines) : items_(items), lines_(lines) {}
    void SetUp() override {
        EngineTest::SetUp();
        if (path.empty()) return;
        SetSettingsPath(dir.File("Velmo.ini"));
        InsertItems(dao, items_);
        InsertLines(dao, lines_);
    }
    void TearDown() override { SetSettingsPath(""); }

    // Section SupEnt, key "YYYYMM" of the settings file.
    std::string Mark() { return IniFile(dir.File("Velmo.ini")).ReadString("SupEnt", "YYYYMM", "<none>"); }
    void SetMark() { IniFile(dir.File("Velmo.ini")).WriteString("SupEnt", "YYYYMM", "20240101"); }
    clsDao& Other() {
        if (!other.GetDatabase()) {
            EXPECT_EQ(other.OpenDatabase(path), 0);
        }
        return other;
    }
    clsDao other;

private:
    const char* items_;
    const char* lines_;
};

// A tree walk (WalkTree of the structure or the parent search) as text: one
// line per node, indented by depth; codeOf names the node of a line.
template <class Walker>
std::string TreeText(Walker& w, const std::string& root, const std::function<std::string(int line)>& codeOf) {
    std::vector<int> depth{0};
    std::string out = root + "\n";
    w.WalkTree(root, 0, [&](int node, int line) {
        int d = depth[static_cast<size_t>(node)] + 1;
        depth.push_back(d);
        out += std::string(static_cast<size_t>(d), ' ') + codeOf(line) + "\n";
        return static_cast<int>(depth.size()) - 1;
    });
    return out;
}
