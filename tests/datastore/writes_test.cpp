// The one way a write runs (WriteTransaction): whole or not at all, actions
// before and after the commit, savepoints inside a write, and keyed writes
// that refuse to miss the row they were meant for.
#include <gtest/gtest.h>

#include "common/verror.h"
#include "tests/support/dbfixture.h"

namespace {

using Writes = EngineTest;
VELMO_BOTH_ENGINES(Writes);

std::vector<std::string> Codes(clsDao& dao) {
    std::vector<std::string> out;
    auto st = dao.GetDatabase()->Prepare("SELECT CD FROM MasItem ORDER BY CD");
    while (st->Step()) out.push_back(st->ColumnText(0));
    return out;
}

void Insert(Database& db, const std::string& code) {
    auto st = db.Prepare("INSERT INTO MasItem (CD) VALUES (?)");
    st->BindText(1, code);
    st->Step();
}

TEST_P(Writes, AWriteIsWholeOrNothingAndItsActionsRunAroundTheCommit) {
    if (path.empty()) return;
    Database& db = *dao.GetDatabase();
    enum class End { Commit, Left, Thrown, MarkFails };
    struct Case {
        const char* what;
        End end;
        std::vector<std::string> stored;
        std::vector<std::string> ran;  // the actions, in the order they ran
        size_t errors;                 // reported
    };
    const Case cases[] = {
        {"committed", End::Commit, {"A", "BEFORE"}, {"before", "after"}, 0},
        {"left without a commit", End::Left, {}, {}, 0},
        {"an exception on its way", End::Thrown, {}, {}, 0},
        // What runs after the commit cannot take it back: reported, written.
        {"the settings mark fails", End::MarkFails, {"A", "BEFORE"}, {"before"}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        notes.errors.clear();
        std::vector<std::string> ran;
        try {
            WriteTransaction tx(db);
            Insert(db, "A");
            tx.BeforeCommit([&] {
                ran.push_back("before");
                Insert(db, "BEFORE");  // inside the transaction
            });
            tx.AfterCommit([&] {
                if (c.end == End::MarkFails) throw SettingsError("設定ファイル x.ini に書き込めません。");
                ran.push_back("after");
            });
            if (c.end == End::Thrown) throw EngineError("refused");
            if (c.end != End::Left) tx.Commit();
        } catch (const EngineError&) {}
        EXPECT_EQ(Codes(dao), c.stored);
        EXPECT_EQ(ran, c.ran);
        EXPECT_EQ(notes.errors.size(), c.errors);
        if (c.errors) {
            EXPECT_EQ(notes.errors[0], "EIniFileException: 設定ファイル x.ini に書き込めません。");
        }
        EXPECT_EQ(db.TransDepth(), 0);
        Exec("DELETE FROM MasItem");
    }
}

// Inside a write, a write is a savepoint: left uncommitted it undoes only
// itself; its actions after the commit wait for the outermost write, and go
// with it when that one is rolled back.
TEST_P(Writes, AWriteInsideAWriteIsASavepoint) {
    if (path.empty()) return;
    Database& db = *dao.GetDatabase();
    for (bool outerCommits : {true, false}) {
        SCOPED_TRACE(outerCommits);
        std::vector<std::string> ran;
        {
            WriteTransaction outer(db, "a lock");
            Insert(db, "OUTER");
            {
                WriteTransaction undone(db, "another lock");
                Insert(db, "UNDONE");
            }
            {
                WriteTransaction inner(db);
                Insert(db, "INNER");
                inner.AfterCommit([&] { ran.push_back("inner"); });
                inner.Commit();
                EXPECT_TRUE(ran.empty()) << "ran before the outermost write committed";
            }
            EXPECT_EQ(db.TransDepth(), 1);
            if (outerCommits) outer.Commit();
        }
        EXPECT_EQ(Codes(dao), outerCommits ? (std::vector<std::string>{"INNER", "OUTER"}) : std::vector<std::string>{});
        EXPECT_EQ(ran, outerCommits ? std::vector<std::string>{"inner"} : std::vector<std::string>{});
        Exec("DELETE FROM MasItem");
    }
    // A write may not begin inside a transaction that only read: on a file
    // it could not wait for the write lock.
    if (GetParam() == Engine::File) {
        ReadTransaction read(db);
        EXPECT_THROW(WriteTransaction{db}, EngineError);
    }
}

// A keyed update or delete meant for one row that finds none (another user
// removed it) or more raises StaleRowError, also queued, with its tag; the
// write it is part of is then rolled back.
TEST_P(Writes, AKeyedWriteThatMissesItsRowIsRefused) {
    if (path.empty()) return;
    Database& db = *dao.GetDatabase();
    Exec("INSERT INTO MasItem (CD, KBN) VALUES ('K1', 1)");
    Exec("INSERT INTO MasItem (CD, KBN) VALUES ('K2', 1)");
    using V = std::vector<std::string>;
    const V asItWas{"K1", "K2"};
    struct Case {
        const char* sql;
        const char* code;
        V stored;  // after the write; asItWas when it is refused
    };
    const Case cases[] = {
        {"UPDATE MasItem SET NAME = 'n' WHERE CD = ?", "k1", {"K1", "K2", "NEW"}},
        {"UPDATE MasItem SET NAME = 'n' WHERE CD = ?", "GONE", asItWas},
        {"DELETE FROM MasItem WHERE CD = ?", "K2", {"K1", "NEW"}},
        {"DELETE FROM MasItem WHERE CD = ?", "GONE", asItWas},
        // Meant for one row, finds two.
        {"UPDATE MasItem SET NAME = 'n' WHERE KBN = 1 AND CD <> ?", "", asItWas},
    };
    for (bool queued : {false, true})
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.sql) + " " + c.code + (queued ? " queued" : ""));
            bool stale = false;
            long long tag = -1;
            try {
                WriteTransaction tx(db);
                Insert(db, "NEW");
                auto st = db.Prepare(c.sql);
                st->BindText(1, c.code);
                st->ExpectChanges(1);
                if (queued)
                    st->StepQueued(7);
                else
                    st->Step();
                st.reset();
                tx.Commit();
            } catch (const StaleRowError& e) {
                stale = true;
                tag = db.FailedTag();
                EXPECT_EQ(std::string(e.what()), StaleRowMessage());
            }
            EXPECT_EQ(stale, c.stored == asItWas);
            if (queued && stale) {
                EXPECT_EQ(tag, 7);
            }
            // A refused write leaves everything as it was.
            EXPECT_EQ(Codes(dao), c.stored);
            Exec("DELETE FROM MasItem");
            Exec("INSERT INTO MasItem (CD, KBN) VALUES ('K1', 1)");
            Exec("INSERT INTO MasItem (CD, KBN) VALUES ('K2', 1)");
        }
}

// The recordset's edit and delete by row identity of a row another program
// deleted after it was read: refused naming the row, never a silent nothing.
TEST_P(Writes, ARecordsetRowDeletedByAnotherProgramIsNotWrittenOrDeletedSilently) {
    if (path.empty()) return;
    Exec("INSERT INTO MasItem (CD, NAME) VALUES ('R1', 'one')");
    clsDao other;
    ASSERT_EQ(other.OpenDatabase(path), 0);
    for (int op : {1, 3}) {  // Edit, Delete
        SCOPED_TRACE(op);
        clsDaoRs rs(dao.GetDatabase());
        rs.OpenRecordset("SELECT * FROM MasItem WHERE CD = 'R1'");
        rs.MoveRecord(3);  // read to the end: the read is over
        ASSERT_FALSE(rs.IsEOF());
        ASSERT_EQ(other.Execute("DELETE FROM MasItem WHERE CD = 'R1'"), 0);
        std::string refused;
        try {
            rs.EditMode(op);
            if (op == 1) {
                rs.SetField("NAME", Variant("mine"));
                rs.EditMode(2);
            }
        } catch (const EngineError& e) {
            refused = e.what();
        }
        rs.Close();
        EXPECT_NE(refused.find("テーブル MasItem の行 (CD=R1) は、読み込んだ後で他のユーザーが変更または削除した"),
                  std::string::npos)
            << refused;
        EXPECT_TRUE(Codes(dao).empty());
        Exec("INSERT INTO MasItem (CD, NAME) VALUES ('R1', 'one')");
    }
}

}  // namespace
