// The main window's keys in the settings file and the moves of its one
// connection between data files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>

#include "common/fileutil.h"
#include "common/verror.h"
#include "core/shell/filecommands.h"
#include "core/shell/mainsettings.h"
#include "tests/support/dbfixture.h"
#include "tests/support/unprivileged.h"

// Checks how the main window's settings are read from and written to the PREFORM section of the
// settings file, and how the one clsDao connection moves between data files. The settings tests
// either write a file and load it with LoadMainSettings, or save with SaveMainSettings and read
// each key back. The DataFileMoves fixture builds files in a TempDir in four shapes: current
// schema, old schema, a database without this program's tables, and plain text. Its tests drive
// OpenDataFile, ReopenAtStart, SaveDataFileAs and DataFileMissing on the shared connection and
// count the errors and infos recorded in notes.
TEST(MainSettings, DefaultsWithoutAFile) {
    TempDir dir;
    sMainSettings s = LoadMainSettings(IniFile(dir.File("Velmo.ini")));
    EXPECT_EQ(s.path, "");
    EXPECT_TRUE(s.chkBody && s.chkUnit && s.chkParts && s.chkSet);
    EXPECT_TRUE(s.toolBarFirst);
    EXPECT_FALSE(s.break1 || s.break2);
    EXPECT_EQ(s.width1, 0);
    EXPECT_EQ(s.width2, 0);
    EXPECT_EQ(s.columns, (std::array<int, 4>{250, 200, 200, 200}));
}

TEST(MainSettings, ReadsTheStoredTexts) {
    struct Case {
        std::string value;  // of CHKS_SET, COOL_1, COOL_2B and COOL_1W; "<none>" = no key
        bool set, toolBarFirst, break2;
        int width1;
    };
    // Traced from the table: "0" turns the set box off, "2" turns toolBarFirst off and gives
    // width1 2, "1" sets break2, and "x" or an empty value falls back to the defaults like a
    // missing key.
    const std::vector<Case> cases = {
        {"<none>", true, true, false, 0}, {"", true, true, false, 0},   {"1", true, true, true, 1},
        {"0", false, true, false, 0},     {"2", true, false, false, 2}, {"x", true, true, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        TempDir dir;
        std::string ini = dir.File("Velmo.ini");
        std::string text = "[PREFORM]\r\n";
        if (c.value != "<none>")
            for (const char* k : {"CHKS_SET", "COOL_1", "COOL_2B", "COOL_1W"})
                text += std::string(k) + "=" + c.value + "\r\n";
        WriteText(ini, text);
        sMainSettings s = LoadMainSettings(IniFile(ini));
        EXPECT_EQ(s.chkSet, c.set);
        EXPECT_EQ(s.toolBarFirst, c.toolBarFirst);
        EXPECT_EQ(s.break2, c.break2);
        EXPECT_EQ(s.width1, c.width1);
    }
}

TEST(MainSettings, WritesEveryKeyAndReadsItBack) {
    TempDir dir;
    IniFile ini(dir.File("Velmo.ini"));
    sMainSettings s;
    s.path = "/data/品目.mdb";
    s.chkUnit = false;
    s.toolBarFirst = false;
    s.break1 = true;
    s.break2 = true;
    s.width1 = 310;
    s.width2 = 420;
    s.columns = {100, 90, 80, 70};
    SaveMainSettings(ini, s);
    // toolBarFirst false is stored as COOL_1=2 and COOL_2=1, so the key values are not plain
    // copies of the booleans; the four column widths go to MLIST1W to MLIST4W in order.
    const std::vector<std::pair<std::string, std::string>> keys = {
        {"CHKS_BODY", "1"}, {"CHKS_UNIT", "0"}, {"CHKS_PARTS", "1"}, {"CHKS_SET", "1"},  {"COOL_1", "2"},
        {"COOL_2", "1"},    {"COOL_1B", "1"},   {"COOL_2B", "1"},    {"COOL_1W", "310"}, {"COOL_2W", "420"},
        {"MLIST1W", "100"}, {"MLIST2W", "90"},  {"MLIST3W", "80"},   {"MLIST4W", "70"},
    };
    for (const auto& [k, v] : keys) EXPECT_EQ(ini.ReadString("PREFORM", k, "<missing>"), v) << k;
    sMainSettings back = LoadMainSettings(ini);
    EXPECT_EQ(back.path, s.path);
    EXPECT_FALSE(back.chkUnit);
    EXPECT_FALSE(back.toolBarFirst);
    EXPECT_TRUE(back.break2);
    EXPECT_EQ(back.width2, 420);
    EXPECT_EQ(back.columns, s.columns);

    // A regular file named "file" makes "file/Velmo.ini" impossible to create, so the write fails
    // and SaveMainSettings must throw SettingsError rather than return quietly.
    WriteText(dir.File("file"), "");
    IniFile unwritable(dir.File("file/Velmo.ini"));
    EXPECT_THROW(SaveMainSettings(unwritable, s), SettingsError);
}

class DataFileMoves : public ::testing::Test {
protected:
    std::string Current(const char* name) {
        std::string p = dir.File(name);
        CreateSchema(p, 0);
        return p;
    }
    // The current schema with OrderPlan and Supply dropped is what OpenDataFile reports as
    // OldVersion.
    std::string Old(const char* name) {
        std::string p = Current(name);
        auto db = Database::Open(p);
        db->Prepare("DROP TABLE OrderPlan")->Step();
        db->Prepare("DROP TABLE Supply")->Step();
        db->Close();
        return p;
    }
    // An SQLite file of another program: no tables of this one.
    std::string Foreign(const char* name) {
        std::string p = Current(name);
        auto db = Database::Open(p);
        db->Execute("DROP TABLE iStruct; DROP TABLE MasTori; DROP TABLE Supply");
        db->Close();
        return p;
    }
    // The name ends in .mdb but the content is CSV text, so opening it must fail.
    std::string Text(const char* name) {
        std::string p = dir.File(name);
        WriteText(p, "CD,NAME\r\n");
        return p;
    }
    TempDir dir;
    RecordedNotes notes;
    clsDao dao;
};

TEST_F(DataFileMoves, OpenKeepsOrRestoresThePreviousFile) {
    struct Case {
        const char* what;
        bool previousOpen;
        std::string target;
        OpenResult result;
        bool endsOnTarget;
        size_t errors;
    };
    std::string previous = Current("previous.mdb");
    const std::vector<Case> cases = {
        {"current file", true, Current("new.mdb"), OpenResult::Opened, true, 0},
        {"version 1", true, Old("old.mdb"), OpenResult::OldVersion, false, 0},
        {"version 1, nothing open before", false, Old("old.mdb"), OpenResult::OldVersion, false, 0},
        {"text file", true, Text("text.mdb"), OpenResult::Failed, false, 1},
        {"database of another program", true, Foreign("foreign.mdb"), OpenResult::Failed, false, 1},
        {"missing file", false, dir.File("gone.mdb"), OpenResult::Failed, false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        notes.errors.clear();
        // Closing only when a path is set lets each case start from exactly the state its
        // previousOpen asks for.
        if (!dao.GetPath().empty()) dao.Close();
        if (c.previousOpen) {
            ASSERT_EQ(dao.OpenDatabase(previous), 0);
        }
        EXPECT_EQ(OpenDataFile(dao, c.target), c.result);
        // On success the connection ends on the target; otherwise it must be back on the previous
        // file if one was open, or closed, so neither an old version nor a failed open is left as
        // the current file.
        std::string expected = c.endsOnTarget ? c.target : (c.previousOpen ? previous : "");
        EXPECT_EQ(dao.GetPath(), expected);
        EXPECT_EQ(notes.errors.size(), c.errors);
    }
}

TEST_F(DataFileMoves, ReopenAtStartTriesOnlyExistingFiles) {
    // An empty path and a missing file give false. An existing old-version file gives true but
    // leaves the connection closed. None of these calls records an error or info.
    EXPECT_FALSE(ReopenAtStart(dao, ""));
    EXPECT_FALSE(ReopenAtStart(dao, dir.File("gone.mdb")));
    EXPECT_TRUE(ReopenAtStart(dao, Old("old.mdb")));
    EXPECT_EQ(dao.GetPath(), "");
    std::string current = Current("current.mdb");
    EXPECT_TRUE(ReopenAtStart(dao, current));
    EXPECT_EQ(dao.GetPath(), current);
    EXPECT_TRUE(notes.errors.empty());
    EXPECT_TRUE(notes.infos.empty());
}

TEST_F(DataFileMoves, SaveAsOntoTheOpenFileLeavesItIntact) {
    std::string p = Current("data.mdb");
    ASSERT_EQ(dao.OpenDatabase(p), 0);
    ASSERT_EQ(dao.Execute("INSERT INTO MasItem (CD, KBN) VALUES ('A', 2)"), 0);
    // Bytes taken before the save; saving onto the file that is already open must leave its
    // content unchanged.
    std::string bytes = ReadText(p);
    std::string error;
    EXPECT_EQ(SaveDataFileAs(dao, p, &error), SaveAsResult::Saved);
    EXPECT_EQ(dao.GetPath(), p);
    EXPECT_EQ(ReadText(p), bytes);
    // A missing folder gives CopyFailed with a non-empty error text, and the connection stays on
    // p.
    EXPECT_EQ(SaveDataFileAs(dao, dir.File("no-such-folder/copy.mdb"), &error), SaveAsResult::CopyFailed);
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(dao.GetPath(), p);
}

// Save As into a folder that is missing or cannot be written says so in
// words, naming the user's file; the open file stays open and untouched, and
// nothing is left in the folder.
TEST_F(DataFileMoves, SaveAsIntoAFolderThatCannotBeWritten) {
    // When RerunAsNobody returns true this process stops here, so the checks below run only in the
    // run it starts.
    if (RerunAsNobody()) return;
    std::string p = Current("data.mdb");
    ASSERT_EQ(dao.OpenDatabase(p), 0);
    std::string ro = dir.File("ro");
    ASSERT_EQ(mkdir(ro.c_str(), 0755), 0);
    // Mode 0555 keeps the folder listable but not writable, which gives the first case its
    // message.
    ASSERT_EQ(chmod(ro.c_str(), 0555), 0);
    struct Case {
        std::string name, message;
    };
    const Case cases[] = {
        {ro + "/copy.mdb",
         "フォルダ '" + ro + "' に書き込めないため、データファイル '" + ro + "/copy.mdb' に保存できません。\n"},
        {dir.File("none/copy.mdb"), "フォルダ '" + dir.File("none") + "' がないため、データファイル '" +
                                        dir.File("none/copy.mdb") + "' に保存できません。\n"},
    };
    for (const Case& c : cases) {
        std::string error;
        EXPECT_EQ(SaveDataFileAs(dao, c.name, &error), SaveAsResult::CopyFailed);
        EXPECT_EQ(error, c.message);
        EXPECT_EQ(dao.GetPath(), p);
    }
    std::error_code ec;
    // An empty folder shows that the failed copy left no partial file behind.
    EXPECT_TRUE(std::filesystem::is_empty(ro, ec));
    // Write permission is given back so the TempDir can remove the folder.
    chmod(ro.c_str(), 0755);
}

TEST_F(DataFileMoves, MissingAndCaption) {
    std::string p = Current("data.mdb");
    ASSERT_EQ(dao.OpenDatabase(p), 0);
    EXPECT_FALSE(DataFileMissing(dao));
    // After the unlink the connection still holds the path, yet DataFileMissing must report the
    // file gone.
    ASSERT_EQ(unlink(p.c_str()), 0);
    EXPECT_TRUE(DataFileMissing(dao));
    EXPECT_EQ(DataFileCaption(p), "構成表管理ﾌﾟﾛｸﾞﾗﾑ [" + p + "]");
    EXPECT_EQ(DataFileCaption(""), "構成表管理ﾌﾟﾛｸﾞﾗﾑ []");
    // A server's URI without its password.
    EXPECT_EQ(DataFileCaption("postgresql://ann:pw@db/velmo"), "構成表管理ﾌﾟﾛｸﾞﾗﾑ [postgresql://ann@db/velmo]");
}
