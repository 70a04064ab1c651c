// Two programs editing the same items, partners and production plan at once,
// on a data file and on a server: a save over a record the other changed
// after it was read is refused naming the record, and nothing either of them
// saved is lost.
#include <gtest/gtest.h>

#include <memory>

#include <sys/wait.h>
#include <unistd.h>

#include "common/settings.h"
#include "core/master/itemmaster.h"
#include "core/master/partnermaster.h"
#include "core/planning/productionplan.h"
#include "tests/support/dbfixture.h"

namespace {

class TwoDesks : public ::testing::TestWithParam<Engine> {
protected:
    void SetUp() override {
        if (GetParam() == Engine::Server) {
            path = server.Create();
            if (path.empty()) return;
        } else {
            path = dir.File("data.mdb");
        }
        SetSettingsPath(dir.File("Velmo.ini"));
        CreateSchema(path, 0);
        clsDao dao;
        ASSERT_EQ(dao.OpenDatabase(path), 0);
        for (const char* sql : {"INSERT INTO MasItem (CD, NAME) VALUES ('E1', 'old')",
                                "INSERT INTO MasItem (CD, NAME) VALUES ('E2', 'old')",
                                "INSERT INTO MasTori (KBN, CD, NAME) VALUES (1, 'T1', 'old')"})
            ASSERT_EQ(dao.Execute(sql), 0) << sql;
    }
    void TearDown() override { SetSettingsPath(""); }

    std::string Name(const std::string& sql) {
        clsDao dao;
        dao.OpenDatabase(path);
        clsDaoRs rs(dao.GetDatabase());
        rs.OpenRecordset(sql);
        std::string n = rs.IsEOF() ? "(none)" : rs.Text("NAME");
        rs.Close();
        return n;
    }

    TempDir dir;
    ServerDatabase server;
    RecordedNotes notes;
    std::string path;
};

sItemSaveUi ItemUi() {
    return {[](const std::string&) {}, [](const std::string&) { return true; }};
}
sToriSaveUi ToriUi() {
    return {[](const std::string&) {}, [](const std::string&) { return true; }};
}

// The other desk, a separate process: waits until this one has read, then
// reads, edits and saves item E1, partner T1 and item E2 itself. Exit code 0
// when all three were saved.
int OtherDesk(const std::string& path, int wait) {
    char go;
    if (read(wait, &go, 1) != 1) return 2;
    clsDao dao;
    if (dao.OpenDatabase(path) != 0) return 3;
    clsItemMaster items(dao);
    clsPartnerMaster partners(dao);
    std::string code;
    int kbn = 0;
    for (const char* cd : {"E1", "E2"}) {
        sItemForm f = *items.LoadItem(cd);
        f.Name = std::string("theirs ") + cd;
        if (items.SaveItem(3, cd, f, ItemUi(), code) != 0) return 4;
    }
    sToriForm t = *partners.LoadTori("T1", 1);
    t.Name = "theirs";
    return partners.SaveTori(2, "T1", 1, t, ToriUi(), code, kbn) == 0 ? 0 : 5;
}

TEST_P(TwoDesks, ASaveOverTheOthersChangeIsRefusedAndNothingIsLost) {
    if (path.empty()) return;
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    // The other desk starts before this one opens anything, so it shares no
    // connection with it.
    pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        close(go[1]);
        _exit(OtherDesk(path, go[0]));
    }
    close(go[0]);

    clsDao dao;
    ASSERT_EQ(dao.OpenDatabase(path), 0);
    clsItemMaster items(dao);
    clsPartnerMaster partners(dao);
    sItemForm e1 = *items.LoadItem("E1");
    sToriForm t1 = *partners.LoadTori("T1", 1);
    ASSERT_EQ(write(go[1], "g", 1), 1);
    close(go[1]);
    int status = 0;
    ASSERT_EQ(waitpid(other, &status, 0), other);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0) << "the other desk could not save";

    // Both saves here began from what the other desk has since changed.
    std::string code;
    int kbn = 0;
    e1.Name = "mine";
    try {
        items.SaveItem(3, "E1", e1, ItemUi(), code);
        ADD_FAILURE() << "item E1 saved over the other desk's change";
    } catch (const EngineError& e) {
        EXPECT_NE(std::string(e.what()).find("品番 E1 は、読み込んだ後で他のユーザーが変更"), std::string::npos)
            << e.what();
    }
    t1.Name = "mine";
    try {
        partners.SaveTori(2, "T1", 1, t1, ToriUi(), code, kbn);
        ADD_FAILURE() << "partner T1 saved over the other desk's change";
    } catch (const EngineError& e) {
        EXPECT_NE(std::string(e.what()).find("取引先 T1 は、読み込んだ後で他のユーザーが変更"), std::string::npos)
            << e.what();
    }
    EXPECT_EQ(Name("SELECT NAME FROM MasItem WHERE CD = 'E1'"), "theirs E1");
    EXPECT_EQ(Name("SELECT NAME FROM MasTori WHERE CD = 'T1' AND KBN = 1"), "theirs");

    // Read again, the same edit is saved; so is one of a record read after
    // the other desk's change.
    sItemForm again = *items.LoadItem("E1");
    again.Name = "mine";
    EXPECT_EQ(items.SaveItem(3, "E1", again, ItemUi(), code), 0);
    sItemForm e2 = *items.LoadItem("E2");
    e2.Memo = "checked";
    EXPECT_EQ(items.SaveItem(1, "E2", e2, ItemUi(), code), 0);
    EXPECT_EQ(Name("SELECT NAME FROM MasItem WHERE CD = 'E1'"), "mine");
    EXPECT_EQ(Name("SELECT NAME FROM MasItem WHERE CD = 'E2'"), "theirs E2");
}

// Each case: this desk searches the month, the other desk (a second
// connection) then writes the plan, and this desk saves its search. A save
// over a change is refused as a whole: no row of it written, the marks of the
// month as they were; searched again, the same edit is saved.
TEST_P(TwoDesks, APlanSavedFromAStaleSearchIsRefusedAndNothingIsWritten) {
    if (path.empty()) return;
    clsDao dao;
    ASSERT_EQ(dao.OpenDatabase(path), 0);
    for (const char* sql : {"INSERT INTO MasItem (CD, KBN, NAME) VALUES ('B1', 2, 'body')",
                            "INSERT INTO MasItem (CD, KBN, NAME) VALUES ('B2', 2, 'body')",
                            "INSERT INTO MasItem (CD, KBN, NAME) VALUES ('S1', 3, 'set')"})
        ASSERT_EQ(dao.Execute(sql), 0) << sql;
    clsDao other;
    ASSERT_EQ(other.OpenDatabase(path), 0);
    std::unique_ptr<IniFile> ini;
    auto plan = [&] {
        clsDaoRs rs(dao.GetDatabase());
        rs.OpenRecordset("SELECT * FROM OrderPlan WHERE OYM = '202405' ORDER BY CD");
        std::string out;
        for (; !rs.IsEOF(); rs.MoveRecord(0))
            out += rs.Text("CD") + "=" + rs.Text("ORDER") + "," + rs.Text("ZAIKO") + "," + rs.Text("SEISAN") + " ";
        rs.Close();
        return out;
    };
    // This desk's edit of what it searched: every row 9 shipped, 1 in stock.
    auto save = [&](const std::vector<PlanRow>& rows, const std::vector<PlanStamp>& stamps) {
        std::vector<sOrderValues> values;
        for (size_t i = 0; i < rows.size(); ++i) {
            PlanRow r = rows[i];
            r[ocShipments] = "9";
            r[ocStock] = "1";
            values.push_back(OrderValuesOf(r));
            values.back().readStamp = stamps[i];
        }
        return SaveOrderPlan(dao, *ini, "202405", values, "20240517");
    };
    struct Case {
        const char* what;
        std::vector<std::string> others;  // the other desk's statements after the search
        std::string code;                 // the record the refusal names; "" when the save goes through
        std::string after;                // OrderPlan of the month after this desk's save
    };
    const Case cases[] = {
        {"changed",
         {"UPDATE OrderPlan SET ZAIKO = 5, SEISAN = 5 WHERE OYM = '202405' AND CD = 'B1'"},
         "B1",
         "B1=10,5,5 "},
        {"changed where the grid shows nothing",
         {"UPDATE OrderPlan SET SEISAN = 0 WHERE CD = 'B1'"},
         "B1",
         "B1=10,0,0 "},
        {"deleted", {"DELETE FROM OrderPlan WHERE CD = 'B1'"}, "B1", ""},
        {"added where none was read",
         {"INSERT INTO OrderPlan (OYM, CD, [ORDER], ZAIKO, SEISAN) VALUES ('202405', 'S1', 3, 0, 3)"},
         "S1",
         "B1=10,0,10 S1=3,0,3 "},
        {"another month only",
         {"INSERT INTO OrderPlan (OYM, CD, [ORDER], ZAIKO, SEISAN) VALUES ('202406', 'S1', 3, 0, 3)"},
         "",
         "B1=9,1,8 B2=9,1,8 S1=9,1,8 "},
        {"nothing", {}, "", "B1=9,1,8 B2=9,1,8 S1=9,1,8 "},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ini = std::make_unique<IniFile>(dir.File("plan" + std::to_string(++n) + ".ini"));
        ASSERT_EQ(dao.Execute("DELETE FROM OrderPlan"), 0);
        ASSERT_EQ(
            dao.Execute("INSERT INTO OrderPlan (OYM, CD, [ORDER], ZAIKO, SEISAN) VALUES ('202405', 'B1', 10, 0, 10)"),
            0);
        ini->WriteString("SupEnt", "202405", "20240501");

        std::vector<PlanStamp> stamps;
        std::vector<PlanRow> rows = SearchOrderPlan(dao, true, true, "", "202405", &stamps);
        ASSERT_EQ(rows.size(), 3u);
        ASSERT_EQ(stamps.size(), 3u);
        for (const auto& sql : c.others) ASSERT_EQ(other.Execute(sql), 0) << sql;

        sPlanSaveResult r = save(rows, stamps);
        EXPECT_EQ(plan(), c.after);
        if (!c.code.empty()) {
            EXPECT_FALSE(r.ok);
            EXPECT_EQ(r.message, OrderChangedMessage("202405", c.code));
            EXPECT_EQ(r.message, "生産計画 202405 品番[" + c.code +
                                     "] は、読み込んだ後で他のユーザーが変更または削除しました。保存していません。"
                                     "検索し直してから入力してください。");
            EXPECT_EQ(ini->ReadString("SupEnt", "202405", "-"), "20240501");
            EXPECT_FALSE(ini->KeyExists("OdrEnt", "202405"));
            // Searched again, the edit goes through.
            rows = SearchOrderPlan(dao, true, true, "", "202405", &stamps);
            r = save(rows, stamps);
            EXPECT_EQ(plan(), "B1=9,1,8 B2=9,1,8 S1=9,1,8 ");
        }
        ASSERT_TRUE(r.ok) << r.message;
        EXPECT_EQ(ini->ReadString("SupEnt", "202405", "-"), "");
        EXPECT_EQ(ini->ReadString("OdrEnt", "202405", "-"), "20240517");

        // The stamps of the save check the next save from the same rows: the
        // desk's own save is no change by another user, the other's is.
        ASSERT_EQ(r.stamps.size(), rows.size());
        sPlanSaveResult again = save(rows, r.stamps);
        EXPECT_TRUE(again.ok) << again.message;
        ASSERT_EQ(other.Execute("UPDATE OrderPlan SET [ORDER] = 4 WHERE OYM = '202405' AND CD = 'B2'"), 0);
        r = save(rows, again.stamps);
        EXPECT_EQ(r.message, OrderChangedMessage("202405", "B2"));
        EXPECT_EQ(plan(), "B1=9,1,8 B2=4,1,8 S1=9,1,8 ");
    }

    // Rows saved without what was read are written over as before.
    std::vector<sOrderValues> blind{{"B2", 2, 2, 0}};
    EXPECT_TRUE(SaveOrderPlan(dao, *ini, "202405", blind, "20240517").ok);
    EXPECT_EQ(plan(), "B1=9,1,8 B2=2,2,0 S1=9,1,8 ");
}

VELMO_BOTH_ENGINES(TwoDesks);

}  // namespace
