// clsDao and clsDaoRs: return codes, messages, null reads, row operations.
#include <gtest/gtest.h>

#include "tests/support/dbfixture.h"

using Wrappers = EngineTest;
VELMO_BOTH_ENGINES(Wrappers);

TEST_P(Wrappers, NullReadsFollowTheDeclaredType) {
    Exec("INSERT INTO MasItem (CD) VALUES ('N1')");
    clsDaoRs rs(dao.GetDatabase());
    ASSERT_EQ(rs.OpenRecordset("SELECT * FROM MasItem WHERE CD = 'N1'", 0), 0);
    struct {
        const char* col;
        Variant want;
    } cases[] = {
        {"NAME", Variant(std::string())}, {"MEMO", Variant(std::string())}, {"KBN", Variant(0)}, {"TANKA", Variant(0)},
        {"JANKBN", Variant(0)},           {"TEHAINISU", Variant(0)},
    };
    for (const auto& c : cases) {
        Variant v;
        rs.GetField(c.col, v);
        EXPECT_EQ(v, c.want) << c.col;
    }
    rs.Close();
    // An expression of no declared type stays null.
    ASSERT_EQ(rs.OpenRecordset("SELECT NULL AS X FROM MasItem", 0), 0);
    EXPECT_TRUE(rs.Field("X").IsNull());
    rs.Close();
}

TEST_P(Wrappers, EmptyResultIsAtEofAtOnce) {
    clsDaoRs rs(dao.GetDatabase());
    rs.OpenRecordset("SELECT * FROM MasItem", 0);
    EXPECT_TRUE(rs.IsEOF());
    EXPECT_THROW(rs.Field("CD"), EngineError);
    EXPECT_EQ(rs.Close(), 0);
}

TEST_P(Wrappers, SecondOpenIsRefusedAndFirstStaysReadable) {
    Exec("INSERT INTO MasItem (CD, NAME) VALUES ('X1', 'first')");
    clsDaoRs rs(dao.GetDatabase());
    ASSERT_EQ(rs.OpenRecordset("SELECT * FROM MasItem", 0), 0);
    EXPECT_EQ(rs.OpenRecordset("SELECT * FROM iStruct", 0), 1);
    ASSERT_EQ(notes.infos.size(), 1u);
    EXPECT_EQ(notes.infos[0], "Closeを行ってから、OpenRecordsetを行ってください。");
    EXPECT_EQ(rs.Text("NAME"), "first");
    EXPECT_EQ(rs.Close(), 0);
    EXPECT_EQ(rs.Close(), 0);  // closing a closed recordset does nothing
}

TEST_P(Wrappers, AddEditDeleteInStatementOrder) {
    clsDaoRs rs(dao.GetDatabase());
    for (const char* cd : {"C3", "C1", "C2"}) {
        rs.OpenRecordset(std::string("SELECT * FROM MasItem WHERE CD = '") + cd + "'", 0);
        ASSERT_TRUE(rs.IsEOF());
        rs.EditMode(0);
        rs.SetField("CD", cd);
        rs.SetField("KBN", 1);
        rs.SetField("TANKA", "12.5");
        rs.EditMode(2);
        rs.Close();
    }
    rs.OpenRecordset("SELECT * FROM MasItem ORDER BY CD", 0);
    std::vector<std::string> seen;
    while (!rs.IsEOF()) {
        seen.push_back(rs.Text("CD"));
        if (rs.Text("CD") == "C2")
            rs.EditMode(3);
        else {
            rs.EditMode(1);
            // Changing the key of the row being visited must not visit it again.
            rs.SetField("CD", rs.Text("CD") + "Z");
            rs.EditMode(2);
        }
        rs.MoveRecord(0);
    }
    rs.Close();
    EXPECT_EQ(seen, (std::vector<std::string>{"C1", "C2", "C3"}));
    EXPECT_EQ(Rows("SELECT * FROM MasItem ORDER BY CD", {"CD", "TANKA"}),
              (std::vector<std::string>{"C1Z|12.5", "C3Z|12.5"}));
}

TEST_P(Wrappers, MovesBackAndToTheEnds) {
    for (const char* cd : {"M1", "M2", "M3"}) Exec(std::string("INSERT INTO MasItem (CD) VALUES ('") + cd + "')");
    clsDaoRs rs(dao.GetDatabase());
    rs.OpenRecordset("SELECT * FROM MasItem ORDER BY CD", 0);
    rs.MoveRecord(0);
    rs.MoveRecord(0);
    EXPECT_EQ(rs.Text("CD"), "M3");
    rs.MoveRecord(1);
    EXPECT_EQ(rs.Text("CD"), "M2");
    rs.MoveRecord(2);
    EXPECT_EQ(rs.Text("CD"), "M1");
    rs.MoveRecord(3);
    EXPECT_EQ(rs.Text("CD"), "M3");
    rs.MoveRecord(0);
    EXPECT_TRUE(rs.IsEOF());
    rs.Close();
}

TEST_P(Wrappers, JoinsAreReadOnlyAndUpdateNeedsAddOrEdit) {
    Exec("INSERT INTO MasItem (CD) VALUES ('J1')");
    Exec("INSERT INTO iStruct VALUES ('J1', 'J2', 1, 1, 1)");
    clsDaoRs rs(dao.GetDatabase());
    rs.OpenRecordset("SELECT iStruct.CD1, MasItem.KBN FROM iStruct, MasItem WHERE iStruct.CD1 = MasItem.CD", 0);
    EXPECT_THROW(rs.EditMode(1), EngineError);
    rs.Close();
    rs.OpenRecordset("SELECT * FROM MasItem", 0);
    EXPECT_THROW(rs.SetField("NAME", "x"), EngineError);
    EXPECT_THROW(rs.EditMode(2), EngineError);
    EXPECT_EQ(rs.EditMode(7), 0);  // unknown operations do nothing
    rs.Close();
}

TEST_P(Wrappers, ARefusedStatementInATransactionUndoesOnlyItself) {
    {
        WriteTransaction tx(*dao.GetDatabase());
        Exec("INSERT INTO MasItem (CD) VALUES ('T1')");
    }  // left uncommitted: rolled back
    WriteTransaction tx(*dao.GetDatabase());
    Exec("INSERT INTO MasItem (CD) VALUES ('U1')");
    EXPECT_EQ(dao.Execute("INSERT INTO MasItem (CD) VALUES ('u1')"), 1);
    Exec("INSERT INTO MasItem (CD) VALUES ('U2')");
    tx.Commit();
    EXPECT_EQ(Rows("SELECT * FROM MasItem ORDER BY CD", {"CD"}), (std::vector<std::string>{"U1", "U2"}));
}

TEST_P(Wrappers, ConnectionReportsAndReturnsOne) {
    EXPECT_EQ(dao.Execute("SELEC nonsense"), 1);
    ASSERT_EQ(notes.errors.size(), 1u);
    EXPECT_EQ(notes.errors[0].rfind("EngineError: ", 0), 0u);
    EXPECT_EQ(dao.TableCheck("OrderPlan"), 0);
    EXPECT_EQ(dao.TableCheck("NoSuch"), 1);
    EXPECT_EQ(dao.Close(), 0);
    EXPECT_EQ(dao.GetPath(), "");
    size_t before = notes.errors.size();
    EXPECT_EQ(dao.TableCheck("OrderPlan"), 1);  // no file: silent
    EXPECT_EQ(notes.errors.size(), before);
    EXPECT_EQ(dao.Close(), 1);  // closing what never opened is reported
    EXPECT_EQ(notes.errors.size(), before + 1);
}

TEST_P(Wrappers, FailedOpenKeepsThePath) {
    WriteText(dir.File("text.mdb"), "this is not a data file\n");
    EXPECT_EQ(dao.OpenDatabase(dir.File("text.mdb")), 1);
    EXPECT_EQ(dao.GetPath(), path);
    EXPECT_EQ(dao.TableCheck("MasItem"), 0);  // still the old file
}

// Writes of a bulk run sent without waiting for each (on a server inside a
// transaction) end as if each had waited: a refused one raises the message
// Step() gives, with its tag, wherever its refusal arrives; the writes before
// it stay, it and the later ones are not written, and the transaction goes on.
// Reads in between see the writes queued before them.
TEST_P(Wrappers, QueuedWritesEndAtTheFirstRefusedOneAsStepsWould) {
    auto db = dao.GetDatabase();
    Exec("INSERT INTO MasItem (CD) VALUES ('Q0003')");
    auto count = [&] {
        auto st = db->Prepare("SELECT COUNT(*) FROM MasItem WHERE CD >= 'Q' AND CD < 'R'");
        st->Step();
        return st->ColumnInt(0);
    };
    // What Step() says about a refused write, in a transaction of its own.
    auto stepMessage = [&](const std::string& code, const std::string& tani) {
        db->BeginTrans();
        std::string m = "(written)";
        try {
            auto st = db->Prepare("INSERT INTO MasItem (CD, TANI) VALUES (?, ?)");
            st->BindText(1, code);
            st->BindText(2, tani);
            st->Step();
        } catch (const EngineError& e) {
            m = e.what();
        }
        db->Rollback();
        return m;
    };
    struct Case {
        int refused;      // index of the refused write; -1: none
        const char* why;  // duplicate key or too long a text
    };
    // Past the first batch of queued writes too.
    const Case cases[] = {{-1, ""}, {0, "long"}, {3, "duplicate"}, {40, "long"}, {777, "long"}};
    const int n = 900;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        auto code = [](int i) {
            std::string digits = std::to_string(i);
            return "Q" + std::string(4 - digits.size(), '0') + digits;
        };
        auto tani = [&](int i) { return i == c.refused && std::string(c.why) == "long" ? "12345" : "pc"; };
        std::string expected = c.refused < 0 ? "" : stepMessage(code(c.refused), tani(c.refused));
        ASSERT_NE(expected, "(written)");

        db->BeginTrans();
        auto st = db->Prepare("INSERT INTO MasItem (CD, TANI) VALUES (?, ?)", true);
        std::string message;
        long long tag = -2;
        try {
            for (int i = 0; i < n; ++i) {
                if (i == 3 && c.refused != 3) continue;  // stored before the run
                st->Reset();
                st->BindText(1, code(i));
                st->BindText(2, tani(i));
                st->StepQueued(i);
                if (i == 20 && c.refused < 0) {
                    EXPECT_EQ(count(), 21);  // a read sees them
                }
            }
            db->FlushQueued();
        } catch (const EngineError& e) {
            message = e.what();
            tag = db->FailedTag();
        }
        // Q0003 and exactly the writes before the refused one.
        const long long kept = c.refused < 0 ? n : 1 + c.refused - (c.refused > 3 ? 1 : 0);
        if (c.refused >= 0) {
            EXPECT_EQ(message, expected);
            EXPECT_EQ(tag, c.refused);
            EXPECT_EQ(count(), kept);
        } else {
            EXPECT_EQ(message, "");
            EXPECT_EQ(db->FailedTag(), -1);
            EXPECT_EQ(count(), n);
        }
        st.reset();
        Exec("INSERT INTO MasItem (CD) VALUES ('R1')");
        db->CommitTrans();
        EXPECT_EQ(count(), kept);  // and the transaction took a further write
        EXPECT_EQ(Rows("SELECT CD FROM MasItem WHERE CD = 'R1'", {"CD"}).size(), 1u);
        Exec("DELETE FROM MasItem WHERE CD <> 'Q0003'");
    }

    // A rollback takes the queued writes with it.
    db->BeginTrans();
    auto st = db->Prepare("INSERT INTO MasItem (CD) VALUES (?)");
    for (int i = 10; i < 20; ++i) {
        st->Reset();
        st->BindText(1, "Q00" + std::to_string(i));
        st->StepQueued(i);
    }
    st.reset();
    db->Rollback();
    EXPECT_EQ(count(), 1);
}
