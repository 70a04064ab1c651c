// Layout of a new data file, limits enforced by the file, compaction and
// the refusal of files that are not data files.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <filesystem>
#include <functional>
#include <optional>

#include "common/fileutil.h"
#include "datastore/jetsql.h"
#include "tests/support/dbfixture.h"

using Schema = EngineTest;
VELMO_BOTH_ENGINES(Schema);

TEST_P(Schema, FiveTablesPlanStateAndThePlanningTablesWithTheirColumnsInOrder) {
    auto db = dao.GetDatabase();
    EXPECT_EQ(db->TableNames(),
              (std::vector<std::string>{"iStruct", "MasItem", "MasTori", "OrderPlan", "Supply", "PlanState", "ItemLead",
                                        "LineYield", "DataOption", "SupplyDue", "HistChange", "HistField"}));
    for (const auto& t : NewFileSchema()) {
        const TableInfo& info = db->Table(t.name);
        ASSERT_EQ(info.columns.size(), t.columns.size()) << t.name;
        for (size_t i = 0; i < t.columns.size(); ++i) {
            EXPECT_EQ(info.columns[i].name, t.columns[i].name);
            EXPECT_EQ(info.columns[i].type, t.columns[i].type) << t.columns[i].name;
            EXPECT_EQ(info.columns[i].key, t.columns[i].key) << t.columns[i].name;
            if (t.columns[i].type == jtText) {
                EXPECT_EQ(info.columns[i].size, t.columns[i].size);
            }
        }
    }
    EXPECT_EQ(db->Table("MasItem").columns.size(), 27u);
    EXPECT_EQ(db->Table("MasTori").columns.size(), 14u);
    EXPECT_EQ(db->Table("Supply").columns.size(), 12u);
}

TEST_P(Schema, TheFileRefusesValuesBeyondItsLimits) {
    Exec("INSERT INTO MasItem (CD) VALUES ('K1')");
    Exec("INSERT INTO iStruct (CD1, CD2) VALUES ('P', 'C')");
    struct {
        const char* sql;
        const char* mustName;
    } cases[] = {
        {"UPDATE MasItem SET TANI = '12345' WHERE CD = 'K1'", "MasItem の列 TANI: 文字数が列の長さ 4 文字"},
        {"UPDATE MasItem SET TANI = 'ｱｲｳｴｵ' WHERE CD = 'K1'", "TANI"},
        {"INSERT INTO OrderPlan (OYM, CD, ORDER) VALUES ('202601', 'K1', 40000)", "OrderPlan の列 ORDER"},
        {"UPDATE MasItem SET KBN = 'abc' WHERE CD = 'K1'", "MasItem の列 KBN"},
        {"UPDATE MasItem SET TANKA = '1.2.3' WHERE CD = 'K1'", "MasItem の列 TANKA"},
        {"INSERT INTO MasItem (CD) VALUES ('k1')", "MasItem のキー (CD) が重複"},
        {"INSERT INTO iStruct (CD1, CD2) VALUES ('P', 'C')", "iStruct のキー (CD1, CD2) が重複"},
        {"INSERT INTO MasItem (NAME) VALUES ('no key')", "MasItem の列 CD"},
        {"INSERT INTO MasItem (CD) VALUES ('1234567890123456789')", "CD: 文字数が列の長さ 18 文字"},
    };
    for (const auto& c : cases) {
        notes.errors.clear();
        EXPECT_EQ(dao.Execute(c.sql), 1) << c.sql;
        ASSERT_EQ(notes.errors.size(), 1u) << c.sql;
        EXPECT_NE(notes.errors[0].find(c.mustName), std::string::npos) << notes.errors[0];
    }
    // Exactly at the limits is fine.
    Exec("UPDATE MasItem SET TANI = 'ｱｲｳｴ', KBN = -32768 WHERE CD = 'K1'");
    Exec("INSERT INTO OrderPlan (OYM, CD, [ORDER]) VALUES ('202601', 'K1', 32767)");
}

// Writes queued without waiting for each (a bulk run) are refused with the
// same message naming table, column and limit as a write that waits, on
// either engine, however far the value lies beyond the column's range.
TEST_P(Schema, QueuedWritesBeyondALimitNameTableColumnAndLimit) {
    struct {
        const char* sql;
        Variant value;
        std::string says;
    } cases[] = {
        {"INSERT INTO MasItem (CD, KBN) VALUES (?, ?)", Variant(40000LL), CheckMessage("MasItem.KBN:short")},
        {"INSERT INTO MasItem (CD, KBN) VALUES (?, ?)", Variant(3000000000LL), CheckMessage("MasItem.KBN:short")},
        {"INSERT INTO MasItem (CD, KBN) VALUES (?, ?)", Variant(-9000000000000000000LL),
         CheckMessage("MasItem.KBN:short")},
        {"INSERT INTO MasItem (CD, TANKA) VALUES (?, ?)", Variant(std::string("abc")),
         CheckMessage("MasItem.TANKA:double")},
        {"INSERT INTO MasItem (CD, NAME) VALUES (?, ?), ('Q2', 'x')", Variant(std::string(65, 'x')),
         CheckMessage("MasItem.NAME:text:64")},
    };
    auto db = dao.GetDatabase();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        db->BeginTrans();
        auto good = db->Prepare("INSERT INTO MasItem (CD) VALUES (?)");
        good->Bind(1, Variant(std::string("Q0")));
        good->StepQueued(1);
        auto bad = db->Prepare(c.sql);
        bad->Bind(1, Variant(std::string("Q1")));
        bad->Bind(2, c.value);
        try {
            bad->StepQueued(2);
            db->FlushQueued();
            ADD_FAILURE() << "written";
        } catch (const EngineError& e) {
            EXPECT_EQ(std::string(e.what()), c.says);
            EXPECT_EQ(db->FailedTag(), 2);
        }
        // The write queued before the refused one stays written.
        EXPECT_EQ(Rows("SELECT CD FROM MasItem", {"CD"}), std::vector<std::string>{"Q0"});
        db->Rollback();
    }
}

// A bulk insert (a COPY on a server) refuses a value with the same message
// as an INSERT of it, and leaves the table as it was before the call while
// the caller's transaction goes on; the values it takes read back exactly.
TEST_P(Schema, BulkInsertRefusesAsAnInsertAndKeepsValuesExact) {
    struct {
        const char* column;
        Variant value;
        std::string says;
    } cases[] = {
        {"KBN", Variant(40000LL), CheckMessage("MasItem.KBN:short")},
        {"KBN", Variant(3000000000LL), CheckMessage("MasItem.KBN:short")},
        {"TANKA", Variant(std::string("abc")), CheckMessage("MasItem.TANKA:double")},
        {"NAME", Variant(std::string(65, 'x')), CheckMessage("MasItem.NAME:text:64")},
        {"CD", Variant(std::string("b0")), DuplicateKeyMessage("MasItem", "CD")},
    };
    auto db = dao.GetDatabase();
    const std::vector<std::string> names = {"a\\b\tc", "line\nbreak\r", "\\N", "表示ｱ", ""};
    auto rows = [&](std::vector<std::pair<std::string, Variant>> last) {
        int i = 0;
        return [&db, i, last, &names](std::vector<Variant>& row) mutable {
            if (i > static_cast<int>(names.size())) return false;
            row = {Variant("B" + std::to_string(i)), Variant(static_cast<long long>(i % 4)), Variant(0.1 * i),
                   i < static_cast<int>(names.size()) ? Variant(names[static_cast<size_t>(i)]) : Variant()};
            if (i == static_cast<int>(names.size())) {
                if (last.empty()) return false;
                for (auto& [column, value] : last)
                    row[column == "CD" ? 0 : column == "KBN" ? 1 : column == "TANKA" ? 2 : 3] = value;
            }
            ++i;
            return true;
        };
    };
    const std::vector<std::string> columns = {"CD", "KBN", "TANKA", "NAME"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        db->BeginTrans();
        Exec("INSERT INTO MasItem (CD) VALUES ('Q0')");
        try {
            db->InsertRows("MasItem", columns, rows({{c.column, c.value}}));
            ADD_FAILURE() << "written";
        } catch (const EngineError& e) {
            EXPECT_EQ(std::string(e.what()), c.says);
        }
        EXPECT_EQ(Rows("SELECT CD FROM MasItem", {"CD"}), std::vector<std::string>{"Q0"});
        Exec("INSERT INTO MasItem (CD) VALUES ('Q1')");
        db->Rollback();
    }
    db->InsertRows("MasItem", columns, rows({}));
    auto st = db->Prepare("SELECT CD, KBN, TANKA, NAME FROM MasItem ORDER BY CD");
    for (size_t i = 0; i < names.size(); ++i) {
        ASSERT_TRUE(st->Step());
        EXPECT_EQ(st->ColumnText(0), "B" + std::to_string(i));
        EXPECT_EQ(st->ColumnInt(1), static_cast<long long>(i % 4));
        EXPECT_EQ(st->ColumnDouble(2), 0.1 * static_cast<double>(i));
        EXPECT_EQ(st->ColumnText(3), names[i]);
    }
    EXPECT_FALSE(st->Step());
}

TEST_P(Schema, RecordsetWritesAreRefusedWithTableAndColumn) {
    clsDaoRs rs(dao.GetDatabase());
    rs.OpenRecordset("SELECT * FROM MasItem WHERE CD = 'R1'", 0);
    rs.EditMode(0);
    rs.SetField("CD", "R1");
    rs.SetField("TANI", "ABCDE");
    try {
        rs.EditMode(2);
        FAIL() << "a unit of five characters was written";
    } catch (const EngineError& e) {
        EXPECT_NE(std::string(e.what()).find("MasItem の列 TANI"), std::string::npos) << e.what();
    }
    EXPECT_THROW(rs.SetField("TANKA", "1.2.3"), EngineError);
    rs.Close();
    EXPECT_TRUE(Rows("SELECT * FROM MasItem", {"CD"}).empty());
}

TEST(CreateSchemaMode, ReplacesAnExistingFileAndAddsPlanTablesToOldFiles) {
    TempDir d;
    RecordedNotes notes;
    std::string p = d.File("x.mdb");
    WriteText(p, "old content");
    CreateSchema(p, 0);
    clsDao dao;
    ASSERT_EQ(dao.OpenDatabase(p), 0);
    EXPECT_EQ(dao.TableCheck("OrderPlan"), 0);
    // Make a file of the old layout: without OrderPlan and Supply.
    ASSERT_EQ(dao.Execute("INSERT INTO MasItem (CD) VALUES ('OLD')"), 0);
    dao.GetDatabase()->Prepare("DROP TABLE OrderPlan")->Step();
    dao.GetDatabase()->Prepare("DROP TABLE Supply")->Step();
    dao.Close();
    CreateSchema(p, 1);
    ASSERT_EQ(dao.OpenDatabase(p), 0);
    EXPECT_EQ(dao.TableCheck("OrderPlan"), 0);
    EXPECT_EQ(dao.TableCheck("Supply"), 0);
    clsDaoRs rs(dao.GetDatabase());
    rs.OpenRecordset("SELECT * FROM MasItem", 0);
    EXPECT_EQ(rs.Text("CD"), "OLD");
    rs.Close();
    EXPECT_TRUE(notes.errors.empty());
}

TEST(CreateSchemaMode, FailureLeavesTheExistingFileAlone) {
    TempDir d;
    std::string p = d.File("missing-folder/x.mdb");
    EXPECT_THROW(CreateSchema(p, 0), EngineError);
    EXPECT_FALSE(FileExists(p));
}

TEST(TableDefs, AddBeforeInitShowsTheMessage) {
    RecordedNotes notes;
    clsDaoMent m;
    m.TableDefAdd(1, "A", 0, 0, jtShort);
    ASSERT_EQ(notes.infos.size(), 1u);
    EXPECT_EQ(notes.infos[0], "TableDefInitを行ってから、TableDefAddを行ってください。");
    EXPECT_EQ(m.Count(), 0);
    EXPECT_EQ(m.TableDefInit(2), 0);
    EXPECT_EQ(m.Count(), 3);
}

TEST(TableDefs, CounterColumnNumbersRows) {
    TempDir d;
    std::string p = d.File("c.mdb");
    clsDaoMent m;
    m.CreateDatabase(p);
    m.TableDefInit(2);
    m.TableDefAdd(1, "ID", 1, 0, jtCounter);
    m.TableDefAdd(2, "T", 0, 0, jtText);
    m.CreateTableDef(p, "Seq");
    EXPECT_EQ(m.Count(), 0);
    auto db = Database::Open(p);
    db->Execute("INSERT INTO Seq (T) VALUES ('a')");
    db->Execute("INSERT INTO Seq (T) VALUES ('b')");
    clsDaoRs rs(db);
    rs.OpenRecordset("SELECT * FROM Seq ORDER BY ID", 0);
    EXPECT_EQ(rs.Int("ID"), 1);
    rs.MoveRecord(0);
    EXPECT_EQ(rs.Int("ID"), 2);
    rs.Close();
}

TEST(Compaction, SamePathKeepsDataAndLeavesNoTemporaryFile) {
    TempDir d;
    std::string p = d.File("c.mdb");
    CreateSchema(p, 0);
    {
        clsDao dao;
        dao.OpenDatabase(p);
        WriteTransaction tx(*dao.GetDatabase());
        for (int i = 0; i < 2000; ++i)
            dao.Execute("INSERT INTO MasItem (CD, NAME) VALUES ('I" + std::to_string(i) + "', 'xxxxxxxxxxxxxxxx')");
        tx.Commit();
        dao.Execute("DELETE FROM MasItem WHERE CD LIKE 'I1*'");
        dao.Close();
    }
    struct stat before, after;
    stat(p.c_str(), &before);
    clsDaoMent m;
    m.CompactDatabase(p);
    stat(p.c_str(), &after);
    EXPECT_LT(after.st_size, before.st_size);
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(d.Path())) (void)e, ++files;
    EXPECT_EQ(files, 1);
    clsDao dao;
    ASSERT_EQ(dao.OpenDatabase(p), 0);
    clsDaoRs rs(dao.GetDatabase());
    rs.OpenRecordset("SELECT COUNT(*) AS RECCNT FROM MasItem", 0);
    EXPECT_EQ(rs.Int("RECCNT"), 2000 - 1111);
    rs.Close();
}

TEST(Compaction, FailureLeavesTheOriginalIntact) {
    TempDir d;
    std::string p = d.File("text.mdb");
    WriteText(p, "not a data file");
    clsDaoMent m;
    EXPECT_THROW(m.CompactDatabase(p), EngineError);
    EXPECT_EQ(ReadText(p), "not a data file");
    // The copy cannot be written (as on a full disk).
    std::string q = d.File("data.mdb");
    CreateSchema(q, 0);
    std::string bytes = ReadText(q);
    {
        FileSizeLimit limit(4096);
        EXPECT_THROW(m.CompactDatabase(q), EngineError);
    }
    EXPECT_EQ(ReadText(q), bytes);
    int files = 0;
    for (auto& e : std::filesystem::directory_iterator(d.Path())) (void)e, ++files;
    EXPECT_EQ(files, 2);  // no temporary file left behind
}

TEST(TempNames, UniqueWhateverEarlierRunsLeftBehind) {
    TempDir d;
    for (int i = 0; i < 1000; ++i) WriteText(d.File("TMP" + std::to_string(i) + ".mdb"), "left");
    clsDaoMent m;
    std::string a = m.MakeTempName(d.Path()), b = m.MakeTempName(d.Path());
    EXPECT_NE(a, b);
    for (const auto& n : {a, b}) {
        EXPECT_EQ(DirName(n), d.Path());
        EXPECT_EQ(ReadText(n), "") << n;  // a new file, not one of the leftovers
    }
}

TEST(CreateSchemaMode, FailuresLeaveNoTemporaryFileBehind) {
    struct Case {
        const char* what;
        std::function<void(const std::string& target)> setUp;
        bool fullDisk;
    };
    const Case cases[] = {
        {"a folder stands at the name", [](const std::string& t) { std::filesystem::create_directory(t); }, false},
        {"the disk is full", [](const std::string&) {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir d;
        std::string target = d.File("new.mdb");
        c.setUp(target);
        auto before = std::distance(std::filesystem::directory_iterator(d.Path()), {});
        {
            std::optional<FileSizeLimit> limit;
            if (c.fullDisk) limit.emplace(2048);
            EXPECT_THROW(CreateSchema(target, 0), EngineError);
        }
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(d.Path()), {}), before);
    }
}

TEST(OpeningBadFiles, RefusedWithoutCreatingOrChangingAnything) {
    TempDir d;
    RecordedNotes notes;
    std::string good = d.File("good.mdb");
    CreateSchema(good, 0);
    std::string bytes = ReadText(good);
    std::string truncated = d.File("trunc.mdb");
    WriteText(truncated, bytes.substr(0, 100));
    std::string damaged = d.File("damaged.mdb");
    std::string dmg = bytes;
    for (size_t i = 4096; i < dmg.size(); i += 7) dmg[i] = static_cast<char>(0xA5);
    WriteText(damaged, dmg);
    WriteText(d.File("text.mdb"), "[DATABASE]\nPATH=x\n");
    WriteText(d.File("empty.mdb"), "");
    for (const char* name : {"missing.mdb", "text.mdb", "empty.mdb", "trunc.mdb", "damaged.mdb"}) {
        std::string p = d.File(name);
        bool existed = FileExists(p);
        std::string before = existed ? ReadText(p) : "";
        clsDao dao;
        notes.errors.clear();
        EXPECT_EQ(dao.OpenDatabase(p), 1) << name;
        EXPECT_EQ(notes.errors.size(), 1u) << name;
        EXPECT_EQ(dao.GetPath(), "");
        EXPECT_EQ(FileExists(p), existed) << name;
        if (existed) {
            EXPECT_EQ(ReadText(p), before) << name;
        }
    }
    EXPECT_FALSE(FileExists(d.File("missing.mdb")));
}

TEST(SchemaIndexes, NewFilesHaveTheChildCodeIndexAndCompactionAddsItToOlderFiles) {
    TempDir d;
    std::string p = d.File("i.mdb");
    CreateSchema(p, 0);
    auto childIndex = [&] {
        auto db = Database::Open(p);
        bool has = HasStructChildIndex(*db);
        auto plan = db->Prepare("EXPLAIN QUERY PLAN SELECT * FROM iStruct WHERE CD2 = 'x'");
        std::string detail;
        while (plan->Step()) detail += plan->ColumnText(3);
        db->Close();
        EXPECT_EQ(has, detail.find("iStructCD2") != std::string::npos) << detail;
        return has;
    };
    EXPECT_TRUE(childIndex());
    {
        auto db = Database::Open(p);
        db->Prepare("DROP INDEX iStructCD2")->Step();
        db->Close();
    }
    EXPECT_FALSE(childIndex());
    clsDaoMent m;
    m.CompactDatabase(p);
    EXPECT_TRUE(childIndex());
}
