// Whether an exploded month stays current when the structure or the items
// change: every write of what the explosion reads beside the plan (structure
// lines; which items exist and their categories) makes every exploded month
// out of date on every desk, on a data file and on a server; a write of
// anything else leaves it current.
#include <gtest/gtest.h>

#include <functional>

#include "common/formats/sjis.h"
#include "common/settings.h"
#include "core/exchange/csvimport.h"
#include "core/master/itemmaster.h"
#include "core/planning/explosion.h"
#include "core/planning/planstate.h"
#include "core/shell/itemsearch.h"
#include "core/structure/structcopy.h"
#include "core/structure/structreplace.h"
#include "core/structure/structure.h"
#include "datastore/structversion.h"
#include "tests/core/exchange/csvfixture.h"
#include "tests/support/dbfixture.h"
#include "tests/support/structdata.h"

namespace {

class StructureCurrency : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        SetSettingsPath(dir.File("Velmo.ini"));
    }
    void TearDown() override { SetSettingsPath(""); }

    // The base data, exploded for 202405 and 202406 (both current).
    void Reset() {
        for (const char* t : {"MasItem", "iStruct", "OrderPlan", "Supply", "MasTori", "PlanState"})
            Exec(std::string("DELETE FROM ") + t);
        InsertItems(dao, "S:3 B:2 U:1 V:1 X:0 Y:0 P:0");
        InsertLines(dao, "S>B*1 S>U*2 B>X*3 U>X*1 U>Y*2");
        ExecAll(dao, {"INSERT INTO OrderPlan (OYM, CD, [ORDER], ZAIKO, SEISAN) VALUES ('202405', 'S', 10, 0, 10)",
                      "INSERT INTO OrderPlan (OYM, CD, [ORDER], ZAIKO, SEISAN) VALUES ('202406', 'S', 5, 0, 5)"});
        clsExplosion e(&dao);
        e.Explode("202405", "20240501");
        e.Explode("202406", "20240601");
    }
    bool Current(const std::string& month = "202405") { return IsSupplyCurrent(*dao.GetDatabase(), month); }
    // An item saved through the item dialog's rules, edited by edit.
    int SaveItem(int mode, const std::string& code, const std::function<void(sItemForm&)>& edit) {
        clsItemMaster items(dao);
        sItemForm f = mode == 0 ? sItemForm() : *items.LoadItem(code);
        edit(f);
        std::string saved;
        return items.SaveItem(mode, code, f, {[](const std::string&) {}, [](const std::string&) { return true; }},
                              saved);
    }
    // A CSV import of one table (0 lines, 1 items, 2 partners) with the text.
    bool Import(int table, const std::string& text) {
        std::string csv = dir.File("in.csv");
        WriteText(csv, ToSjis(text));
        CsvRunOptions o;
        o.mdbPath = path;
        o.chosen[table] = true;
        o.csvPath[table] = csv;
        RecordingListener l;
        bool ok = clsCsvImport(l).Run(o);
        EXPECT_TRUE(ok) << (l.messages.empty() ? "" : l.messages.back());
        return ok;
    }
};

TEST_P(StructureCurrency, EveryWriteOfWhatTheExplosionReadsMakesExplodedMonthsOutOfDate) {
    if (path.empty()) return;
    // An item's code and a partner's category and code, the other values
    // empty.
    const std::string item = "Q" + std::string(26, ','), partner = "1,T1" + std::string(12, ',');
    struct Case {
        const char* what;
        std::function<void()> write;
        bool current;  // after the write
    };
    const Case cases[] = {
        {"a line replaced (replace)",
         [&] {
             sReplaceRequest r;
             r.oldCode = "Y";
             r.newCode = "P";
             clsStructReplace replace(&dao);
             ASSERT_TRUE(replace.Apply(replace.Preview(r)).written);
         },
         false},
        {"lines copied into an item without lines (copy-structure)",
         [&] {
             clsStructCopy copy(&dao);
             ASSERT_TRUE(copy.Apply(copy.Preview("U", "V")).written);
         },
         false},
        {"a line removed in the structure window",
         [&] {
             clsStructure s(&dao);
             ASSERT_EQ(s.DeleteLine("B", "X"), 0);
         },
         false},
        {"an item added", [&] { ASSERT_EQ(SaveItem(0, "N", [](sItemForm& f) { f.Cd = "N"; }), 0); }, false},
        {"an item's category changed",
         [&] { ASSERT_EQ(SaveItem(1, "B", [](sItemForm& f) { f.KbnIndex = ItemIndexFromKbn(1); }), 0); }, false},
        {"an item's code changed", [&] { ASSERT_EQ(SaveItem(3, "P", [](sItemForm& f) { f.Cd = "P2"; }), 0); }, false},
        {"an item deleted", [&] { ASSERT_EQ(DeleteItemRecords(dao, {"P"}), 0); }, false},
        {"structure lines imported", [&] { ASSERT_TRUE(Import(0, "B,P,1,1,0\r\n")); }, false},
        {"items imported", [&] { ASSERT_TRUE(Import(1, item + "\r\n")); }, false},
        {"an item's name and price changed: nothing the explosion reads",
         [&] {
             ASSERT_EQ(SaveItem(1, "X",
                                [](sItemForm& f) {
                                    f.Name = "new name";
                                    f.Costs[0] = "120";
                                }),
                       0);
         },
         true},
        {"an item saved again unchanged in a dialog that may change its code",
         [&] { ASSERT_EQ(SaveItem(3, "B", [](sItemForm&) {}), 0); }, true},
        {"partners imported", [&] { ASSERT_TRUE(Import(2, partner + "\r\n")); }, true},
        {"an import of no records", [&] { ASSERT_TRUE(Import(0, "")); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Reset();
        ASSERT_TRUE(Current("202405"));
        ASSERT_TRUE(Current("202406"));
        c.write();
        EXPECT_EQ(Current("202405"), c.current);
        EXPECT_EQ(Current("202406"), c.current);
        // Exploded again, the month is current with the data as it is now.
        clsExplosion(&dao).Explode("202405", "20240502");
        EXPECT_TRUE(Current("202405"));
    }
}

TEST_P(StructureCurrency, AWriteThatIsRefusedOrRolledBackLeavesTheMonthsCurrent) {
    if (path.empty()) return;
    Reset();
    // An item save over a record another desk changed meanwhile.
    clsItemMaster items(dao);
    sItemForm f = *items.LoadItem("B");
    Exec("UPDATE MasItem SET NAME = 'theirs' WHERE CD = 'B'");
    f.KbnIndex = ItemIndexFromKbn(1);
    std::string saved;
    EXPECT_THROW(items.SaveItem(1, "B", f, {[](const std::string&) {}, [](const std::string&) { return true; }}, saved),
                 EngineError);
    EXPECT_TRUE(Current());
    // A transaction that changed the structure and was rolled back.
    Database& db = *dao.GetDatabase();
    db.BeginTrans();
    Exec("DELETE FROM iStruct WHERE CD1 = 'B'");
    StructureChanged(db);
    db.Rollback();
    EXPECT_TRUE(Current());
}

// The record of an explosion made before the structure had a version (the
// plan's stamp alone, as earlier programs wrote it) cannot tell whether the
// structure changed since: the month reads out of date until exploded again.
TEST_P(StructureCurrency, AnExplosionRecordedWithoutTheStructureVersionIsOutOfDate) {
    if (path.empty()) return;
    Reset();
    Exec("UPDATE PlanState SET SUPSTAMP = '" + StoredPlanStamp(*dao.GetDatabase(), "202405") +
         "' WHERE OYM = '202405'");
    EXPECT_FALSE(Current("202405"));
    EXPECT_TRUE(Current("202406"));
    clsExplosion(&dao).Explode("202405", "20240502");
    EXPECT_TRUE(Current("202405"));
}

// Data made before PlanState existed gets the table with its first structure
// change, inside that change's transaction; a connection opened before sees
// it, and the months explode current.
TEST_P(StructureCurrency, DataWithoutPlanStateGetsItWithItsFirstStructureChange) {
    if (path.empty()) return;
    Reset();
    Exec("DROP TABLE PlanState");
    clsDao reader;
    ASSERT_EQ(reader.OpenDatabase(path), 0);
    EXPECT_FALSE(IsSupplyCurrent(*reader.GetDatabase(), "202405"));
    clsStructure s(&dao);
    ASSERT_EQ(s.DeleteLine("B", "X"), 0);
    EXPECT_EQ(Rows("SELECT OYM FROM PlanState", {"OYM"}), std::vector<std::string>{kStructureVersionKey});
    clsExplosion(&reader).Explode("202405", "20240502");
    EXPECT_TRUE(Current("202405"));
}

VELMO_BOTH_ENGINES(StructureCurrency);

}  // namespace
