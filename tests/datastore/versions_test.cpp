// The layout check shared by Velmo, Velmo1_2 and velmo-cli, and the files of
// the previous layout it recognises.
#include <gtest/gtest.h>

#include "datastore/jetsql.h"
#include "tests/support/dbfixture.h"

// Six files with their expected versions: a current file 2, a version-1 file 1, and 0 for an
// unrelated file, a version-1 file lacking MasTori, tables with the right names but other columns,
// and a current file lacking one column.
TEST(DataFileVersion, TellsTheLayoutFromTheTables) {
    TempDir d;
    RecordedNotes notes;
    std::string current = d.File("current.mdb"), old = d.File("old.mdb"), foreign = d.File("foreign.mdb"),
                partial = d.File("partial.mdb");
    CreateSchema(current, 0);
    CreateVersion1File(old);
    Database::Create(foreign)->Execute("CREATE TABLE notes (t text(10))");
    CreateVersion1File(partial);
    Database::Open(partial)->Prepare("DROP TABLE MasTori")->Step();
    // The three tables by their names, with other columns: not this
    // program's either.
    std::string lookalike = d.File("lookalike.mdb");
    Database::Create(lookalike)->Execute(
        "CREATE TABLE iStruct (a text); CREATE TABLE MasItem (CD text(18)); "
        "CREATE TABLE MasTori (c text)");
    // A current file that lost one column of a table of the current layout.
    std::string cut = d.File("cut.mdb");
    CreateSchema(cut, 0);
    Database::Open(cut)->Execute("alter table Supply drop TEHAISU");
    struct Case {
        std::string path;
        int version;
    };
    for (const auto& c :
         std::vector<Case>{{current, 2}, {old, 1}, {foreign, 0}, {partial, 0}, {lookalike, 0}, {cut, 0}}) {
        SCOPED_TRACE(c.path);
        clsDao dao;
        // The version is read once from a plain Database and again through clsDao, and both must
        // agree.
        EXPECT_EQ(DataFileVersion(*Database::Open(c.path)), c.version);
        if (c.version == 0) {
            // Not a data file of this program: the connection refuses it.
            EXPECT_NE(dao.OpenDatabase(c.path), 0);
            EXPECT_EQ(DataFileVersion(dao), 0);
            continue;
        }
        ASSERT_EQ(dao.OpenDatabase(c.path), 0);
        EXPECT_EQ(DataFileVersion(dao), c.version);
        dao.Close();
    }
    // A clsDao that never opened a file reports version 0.
    clsDao none;
    EXPECT_EQ(DataFileVersion(none), 0);
    // The four errors come from foreign, partial, lookalike and cut in that order, so index 2 is
    // the lookalike, whose iStruct lacks CD1.
    ASSERT_EQ(notes.errors.size(), 4u);
    // The refusal names what is missing.
    EXPECT_NE(notes.errors[2].find("(テーブル iStruct の列 CD1 がありません)"), std::string::npos) << notes.errors[2];
    EXPECT_NE(notes.errors[3].find("(テーブル Supply の列 TEHAISU がありません)"), std::string::npos)
        << notes.errors[3];
}

TEST(Version1File, OlderStructureTypesWithTheirOwnLimits) {
    TempDir d;
    RecordedNotes notes;
    std::string p = d.File("old.mdb");
    // The path holds plain text first, and the checks below show CreateVersion1File replacing it
    // with a data file of exactly three tables.
    WriteText(p, "replaced");
    CreateVersion1File(p);
    auto db = Database::Open(p);
    EXPECT_EQ(db->TableNames(), (std::vector<std::string>{"iStruct", "MasItem", "MasTori"}));
    std::vector<std::string> cols;
    for (const auto& c : db->Table("iStruct").columns)
        cols.push_back(c.name + ":" + std::to_string(c.type) + ":" + std::to_string(c.size) + (c.key ? ":key" : ""));
    // Only CD1 and CD2 carry the key flag.
    EXPECT_EQ(cols, (std::vector<std::string>{"CD1:10:18:key", "CD2:10:18:key", "INZU:4:0", "KFLG:10:1", "CFLG:10:1"}));
    EXPECT_EQ(db->Table("MasItem").columns.size(), 27u);
    EXPECT_EQ(db->Table("MasTori").columns.size(), 14u);
    db->Execute("INSERT INTO iStruct VALUES ('A', 'B', 2, '1', '0')");
    // Each differs from the accepted row in one value: 2.5 has a fraction, 3000000000 is above any
    // 32-bit signed integer, and '10' has two characters for a column of size 1.
    for (const char* refused : {"INSERT INTO iStruct VALUES ('A', 'C', 2.5, '1', '0')",
                                "INSERT INTO iStruct VALUES ('A', 'D', 3000000000, '1', '0')",
                                "INSERT INTO iStruct VALUES ('A', 'E', 1, '10', '0')"})
        EXPECT_THROW(db->Execute(refused), EngineError) << refused;
}

// A file opened with the read-only flag still reports version 2, but the insert and the alter each
// return 1 and record one error, and closing leaves the bytes unchanged.
TEST(ReadOnlyConnection, RefusesEveryWriteAndLeavesTheFileAsItWas) {
    TempDir d;
    RecordedNotes notes;
    std::string p = d.File("x.mdb");
    CreateSchema(p, 0);
    // The raw bytes are kept so the last check can compare the whole file afterwards.
    std::string before = ReadText(p);
    clsDao dao;
    ASSERT_EQ(dao.OpenDatabase(p, true), 0);
    EXPECT_EQ(DataFileVersion(dao), 2);
    EXPECT_EQ(dao.Execute("INSERT INTO MasItem (CD) VALUES ('A')"), 1);
    EXPECT_EQ(dao.Execute("alter table iStruct add buf double"), 1);
    EXPECT_EQ(notes.errors.size(), 2u);
    EXPECT_EQ(dao.Close(), 0);
    EXPECT_EQ(ReadText(p), before);
}
