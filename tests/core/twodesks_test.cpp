// Two programs editing the same items and partners at once, on a data file
// and on a server: a save over a record the other changed after it was read
// is refused naming the record, and nothing either of them saved is lost.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "dbfixture.h"
#include "itemmaster.h"
#include "partnermaster.h"
#include "settings.h"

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

VELMO_BOTH_ENGINES(TwoDesks);

}  // namespace
