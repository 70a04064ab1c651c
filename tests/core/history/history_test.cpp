// The history of changes as the master writers record it, and a write that
// rolls back: on a data file and on a server database.
#include <gtest/gtest.h>

#include "core/history/changehistory.h"
#include "core/master/itemmaster.h"
#include "core/master/partnermaster.h"
#include "core/planning/leadtime.h"
#include "core/records/reading.h"
#include "core/shell/itemsearch.h"
#include "core/structure/lineedit.h"
#include "core/structure/structure.h"
#include "datastore/engine.h"
#include "datastore/history.h"
#include "tests/support/dbfixture.h"
#include "tests/support/structdata.h"

namespace {

using V = std::vector<std::string>;

class History : public EngineTest {
protected:
    // The rows recorded after change `after`: "KIND|KEY|FIELD|OLD|NEW".
    V Recorded(long long after) {
        V out;
        for (const auto& r : ReadHistory(*dao.GetDatabase(), {}))
            if (r.change > after)
                out.push_back(r.kind + "|" + HistoryKeyText(r) + "|" + r.field + "|" + r.oldValue + "|" + r.newValue);
        return out;
    }
    long long Last() {
        auto rows = ReadHistory(*dao.GetDatabase(), {});
        return rows.empty() ? 0 : rows.back().change;
    }
};

VELMO_BOTH_ENGINES(History);

TEST_P(History, PartnerAndItemDeletionsRecordTheirFields) {
    if (path.empty()) return;
    InsertItems(dao, "P1:0:10 P2:0:20");
    clsPartnerMaster partners(dao);
    sToriSaveUi ui{[](const std::string& m) { ADD_FAILURE() << m; }, [](const std::string&) { return true; }};
    std::string code;
    int kbn = 0;
    sToriForm f;
    f.Cd = "T01";
    f.Name = "Acme";
    f.Tel = {"03", "1234", "5678"};
    struct Step {
        std::function<void()> write;
        V rows;
    };
    const std::vector<Step> steps = {
        {[&] { ASSERT_EQ(partners.SaveTori(0, "", 0, f, ui, code, kbn), 0); },
         {"partner|1:T01|CD||T01", "partner|1:T01|NAME||Acme", "partner|1:T01|YUBIN||-",
          "partner|1:T01|TEL||03-1234-5678", "partner|1:T01|FAX||--"}},
        // A new code and category: the old record removed, the new one added.
        {[&] {
             sToriForm g = *partners.LoadTori("T01", 1);
             g.Cd = "T02";
             g.KbnIndex = 1;
             ASSERT_EQ(partners.SaveTori(2, "T01", 1, g, ui, code, kbn), 0);
         },
         {"partner|1:T01|CD|T01|", "partner|1:T01|NAME|Acme|", "partner|1:T01|YUBIN|-|",
          "partner|1:T01|TEL|03-1234-5678|", "partner|1:T01|FAX|--|", "partner|2:T02|CD||T02",
          "partner|2:T02|NAME||Acme", "partner|2:T02|YUBIN||-", "partner|2:T02|TEL||03-1234-5678",
          "partner|2:T02|FAX||--"}},
        {[&] {
             ASSERT_EQ(partners.DeleteTori({{"T02", 2}}), 0);
         },
         {"partner|2:T02|CD|T02|", "partner|2:T02|NAME|Acme|", "partner|2:T02|YUBIN|-|",
          "partner|2:T02|TEL|03-1234-5678|", "partner|2:T02|FAX|--|"}},
        {[&] { ASSERT_EQ(DeleteItemRecords(dao, {"P2"}), 0); },
         {"item|P2|CD|P2|", "item|P2|KBN|0|", "item|P2|NAME|name of P2|", "item|P2|KEITAI|F|", "item|P2|KIKAKU|S|",
          "item|P2|TANI|個|", "item|P2|TANKA|20|", "item|P2|SYUZAIHI|1|", "item|P2|KAKOUHI|2|", "item|P2|GAICHUUHI|3|",
          "item|P2|ETCHI|4|"}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        long long last = Last();
        steps[i].write();
        EXPECT_EQ(Recorded(last), steps[i].rows) << "step " << i;
    }
}

// The lead time of an item and the yield of a line are recorded as their
// fields, whichever write changes them, and go with the item or the line:
// a code change takes the lead time along, a removal drops it, so a line or
// an item added again starts at the default.
TEST_P(History, LeadTimesAndYieldsAreFieldsOfTheirItemAndLine) {
    if (path.empty()) return;
    InsertItems(dao, "U1:1:100 P1:0:10 P2:0:20");
    InsertLines(dao, "U1>P1*2");
    Database& db = *dao.GetDatabase();
    clsItemMaster items(dao);
    sItemSaveUi ui{[](const std::string& m) { ADD_FAILURE() << m; }, [](const std::string&) { return true; }};
    auto saveItem = [&](const std::string& from, const std::string& to, std::optional<std::string> lead) {
        sItemForm f = *items.LoadItem(from);
        f.Cd = to;
        f.LeadDays = lead;
        std::string saved;
        ASSERT_EQ(items.SaveItem(3, from, f, ui, saved), 0);
    };
    auto saveLine = [&](const std::string& child, std::optional<std::string> yield) {
        sLineSave s;
        std::optional<sStructLine> line = clsLineEdit(dao).ReadLine("U1", child);
        s.parent = "U1";
        s.oldChild = line ? line->child : "";
        s.readStamp = line ? line->stamp : "";
        s.child = child;
        s.quantity = "2";
        s.yield = yield;
        sLineSaveResult r = clsLineEdit(dao).SaveLine(s);
        ASSERT_TRUE(r.saved) << r.message;
    };
    struct Step {
        std::function<void()> write;
        V rows;  // the rows of LEADDAYS and YIELD
    };
    const std::vector<Step> steps = {
        {[&] { saveItem("P2", "P2", "5"); }, {"item|P2|LEADDAYS|0|5"}},
        {[&] { saveItem("P2", "P2", "5"); }, {}},
        // Saved without the field (velmo-cli item without it): kept.
        {[&] { saveItem("P2", "P2", std::nullopt); }, {}},
        {[&] { saveItem("P2", "P3", std::nullopt); }, {"item|P2|LEADDAYS|5|", "item|P3|LEADDAYS||5"}},
        {[&] { ASSERT_EQ(DeleteItemRecords(dao, {"P3"}), 0); }, {"item|P3|LEADDAYS|5|"}},
        {[&] { saveLine("P1", "80"); }, {"line|U1>P1|YIELD|100|80"}},
        {[&] { saveLine("P1", std::nullopt); }, {}},
        {[&] { ASSERT_EQ(clsStructure(&dao).DeleteLine("U1", "P1"), 0); }, {"line|U1>P1|YIELD|80|"}},
        // Added again: 100, whatever the removed line had.
        {[&] { saveLine("P1", std::nullopt); }, {}},
        {[&] { WriteYield(db, "U1", "P1", 70); }, {"line|U1>P1|YIELD|100|70"}},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        long long last = Last();
        steps[i].write();
        V rows;
        for (const auto& r : Recorded(last))
            if (r.find("|LEADDAYS|") != std::string::npos || r.find("|YIELD|") != std::string::npos) rows.push_back(r);
        EXPECT_EQ(rows, steps[i].rows) << "step " << i;
    }
    EXPECT_EQ(ReadLeadTimes(db).size(), 0u);
    EXPECT_EQ(ReadYield(db, "U1", "P1"), 70);
    // Undo of the line's addition removes its yield with it; undo of its
    // removal puts the yield back.
    long long removal = Last() + 1;
    ASSERT_EQ(clsStructure(&dao).DeleteLine("U1", "P1"), 0);
    EXPECT_TRUE(ReadYields(db).empty());
    sUndoResult undo = UndoChange(dao, removal);
    ASSERT_TRUE(undo.saved) << undo.message;
    EXPECT_EQ(ReadYield(db, "U1", "P1"), 70);
}

// The history is written inside the write: a write that fails at its commit
// (after the history was written) leaves neither its change nor its
// history, nor the history tables a store without them would have got.
TEST_P(History, AWriteThatRollsBackLeavesNoHistory) {
    if (path.empty()) return;
    InsertItems(dao, "P1:0:10");
    Database& db = *dao.GetDatabase();
    db.Execute("DROP TABLE HistField");
    db.Execute("DROP TABLE HistChange");
    db.SchemaChanged();
    {
        WriteTransaction tx(db);
        HistoryOf(db).Watch(hist::kItem, {{"CD", "P1"}});
        db.Execute("UPDATE MasItem SET NAME = 'changed' WHERE CD = 'P1'");
        tx.BeforeCommit([] { throw EngineError("refused at the commit"); });
        EXPECT_THROW(tx.Commit(), EngineError);
    }
    EXPECT_FALSE(HasHistoryTables(db));
    EXPECT_EQ(Rows("SELECT NAME FROM MasItem", {"NAME"}), V{"name of P1"});
    // The same write committed: the tables come with it.
    {
        WriteTransaction tx(db);
        HistoryOf(db).Watch(hist::kItem, {{"CD", "P1"}});
        db.Execute("UPDATE MasItem SET NAME = 'changed' WHERE CD = 'P1'");
        tx.Commit();
    }
    EXPECT_EQ(Recorded(0), V{"item|P1|NAME|name of P1|changed"});
}

// A replaced line as stores written before recorded it (the line removed and
// another added, no row of its child code changed) reads and undoes as
// before, its yield put back with it.
TEST_P(History, AReplacementRecordedAsARemovedAndAnAddedLineIsUndone) {
    if (path.empty()) return;
    InsertItems(dao, "U1:1:100 P1:0:10 PN:0:5");
    InsertLines(dao, "U1>P1*2");
    Database& db = *dao.GetDatabase();
    WriteYield(db, "U1", "P1", 90);
    {
        WriteTransaction tx(db);
        HistoryOf(db).Watch(hist::kLine, {{"CD2", "P1"}});
        HistoryOf(db).Watch(hist::kLine, {{"CD2", "PN"}});
        db.Execute("UPDATE iStruct SET CD2 = 'PN' WHERE CD1 = 'U1' AND CD2 = 'P1'");
        db.Execute("DELETE FROM LineYield");
        tx.Commit();
    }
    const long long replaced = Last();
    EXPECT_EQ(Recorded(replaced - 1), (V{"line|U1>P1|CD2|P1|", "line|U1>P1|INZU|2|", "line|U1>P1|KFLG|1|",
                                         "line|U1>P1|CFLG|0|", "line|U1>P1|YIELD|90|", "line|U1>PN|CD2||PN",
                                         "line|U1>PN|INZU||2", "line|U1>PN|KFLG||1", "line|U1>PN|CFLG||0"}));
    sHistoryFilter byNew;
    byNew.code = "PN";
    EXPECT_EQ(ReadHistory(db, byNew).size(), 4u);
    sUndoResult undo = UndoChange(dao, replaced);
    ASSERT_TRUE(undo.saved) << undo.message;
    EXPECT_EQ(Rows("SELECT CD1, CD2, INZU FROM iStruct", {"CD1", "CD2", "INZU"}), V{"U1|P1|2"});
    EXPECT_EQ(ReadYield(db, "U1", "P1"), 90);
}

}  // namespace
