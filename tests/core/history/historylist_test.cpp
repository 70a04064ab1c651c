// The window 変更履歴 without its widgets: the filter as ReadHistory applies
// it (both engines), the list grouped by change, the printout.
#include <gtest/gtest.h>

#include "core/history/historylist.h"
#include "datastore/engine.h"
#include "datastore/history.h"
#include "tests/support/dbfixture.h"

namespace {

using V = std::vector<std::string>;

struct Field {
    const char *kind, *code1, *code2, *field, *oldValue, *newValue;
};

class HistoryList : public EngineTest {
protected:
    // A change as another desk would have recorded it; times at noon UTC so
    // that the local day is the same in any time zone of the tests.
    void AddChange(long long no, const std::string& day, const std::string& user, const std::string& host,
                   const std::vector<Field>& fields) {
        Database& db = *dao.GetDatabase();
        WriteTransaction tx(db);
        AddHistoryTables(db);
        auto c = db.Prepare(
            "INSERT INTO HistChange (CHGNO, CHGTIME, OSUSER, HOST, PROGRAM, DBUSER) VALUES (?, ?, ?, ?, ?, ?)");
        c->Bind(1, Variant(no));
        c->BindText(2, day + " 12:00:00");
        c->BindText(3, user);
        c->BindText(4, host);
        c->BindText(5, "velmo-cli item");
        c->BindText(6, "");
        c->Step();
        long long seq = 0;
        for (const auto& f : fields) {
            auto s = db.Prepare(
                "INSERT INTO HistField (CHGNO, SEQ, KIND, CODE1, CODE2, FIELD, OLDVAL, NEWVAL) VALUES (?, ?, ?, ?, ?, "
                "?, ?, ?)");
            s->Bind(1, Variant(no));
            s->Bind(2, Variant(++seq));
            int i = 3;
            for (const char* t : {f.kind, f.code1, f.code2, f.field, f.oldValue, f.newValue}) s->BindText(i++, t);
            s->Step();
        }
        tx.Commit();
    }
    void AddThree() {
        AddChange(1, "2026-03-01", "taro", "desk1",
                  {{"item", "P-100", "", "TANKA", "10", "12"}, {"item", "P-100", "", "NAME", "Bolt", "Bolt\nM6"}});
        AddChange(2, "2026-03-05", "hanako", "desk2", {{"line", "A-1", "P-100", "INZU", "1", "2"}});
        AddChange(3, "2026-03-09", "taro", "desk2", {{"partner", "P-100", "1", "NAME", "Acme", "ACME"}});
    }
    V Changes(const sHistoryFilter& f) {
        V out;
        long long last = 0;
        for (const auto& r : ReadHistory(*dao.GetDatabase(), f))
            if (r.change != last) out.push_back(std::to_string(last = r.change));
        return out;
    }
};

VELMO_BOTH_ENGINES(HistoryList);

// Each field of the window's filter chooses its changes; the fields together
// choose what all of them choose.
TEST_P(HistoryList, TheFilterChoosesTheChanges) {
    if (path.empty()) return;
    AddThree();
    // A line of A-2 whose child P-050 was replaced by P-100.
    AddChange(4, "2026-03-12", "jiro", "desk3",
              {{"line", "A-2", "P-050", "CD2", "P-050", "P-100"}, {"line", "A-2", "P-050", "INZU", "1", "3"}});
    struct Case {
        sHistoryFilter f;
        V changes;
    };
    auto host = [](const std::string& h) {
        sHistoryFilter f;
        f.host = h;
        return f;
    };
    const Case cases[] = {
        {{}, {"1", "2", "3", "4"}},
        {host("desk2"), {"2", "3"}},
        {{"", "", "", "", "taro", ""}, {"1", "3"}},
        {{"", "line", "", "", "", ""}, {"2", "4"}},
        {{"", "", "2026-03-05", "2026-03-05", "", ""}, {"2"}},
        {{"", "", "2026-03-02", "", "", ""}, {"2", "3", "4"}},
        {{"", "", "", "2026-03-04", "", ""}, {"1"}},
        // An item: its own fields and the lines where it is the child, also
        // as the new child of a replaced line; not a partner of the same code.
        {{"P-100", "", "", "", "", ""}, {"1", "2", "4"}},
        {{"p-050", "", "", "", "", ""}, {"4"}},
        {{"A-2", "", "", "", "", ""}, {"4"}},
        {{"P-100", "item", "", "", "", ""}, {"1"}},
        {{"P-100", "", "", "", "", "desk2"}, {"2"}},
        {{"", "", "", "", "taro", "desk2"}, {"3"}},
        {host("desk9"), {}},
    };
    for (const auto& c : cases) EXPECT_EQ(Changes(c.f), c.changes) << HistoryFilterText(c.f) << " host " << c.f.host;
    // Found by its new child, the replaced line comes with its other rows.
    V replaced;
    for (const auto& r : ReadHistory(*dao.GetDatabase(), {"p-100", "", "", "", "", ""}))
        if (r.change == 4) replaced.push_back(r.field);
    EXPECT_EQ(replaced, (V{"CD2", "INZU"}));
}

// A store that has never recorded a change: an empty list, no error.
TEST_P(HistoryList, AStoreWithoutTheTablesHasNoRows) {
    if (path.empty()) return;
    Database& db = *dao.GetDatabase();
    if (HasHistoryTables(db)) {
        db.Execute("DROP TABLE HistField");
        db.Execute("DROP TABLE HistChange");
        db.SchemaChanged();
    }
    EXPECT_TRUE(ReadHistory(db, {}).empty());
    EXPECT_TRUE(ReadHistory(db, {"P-100", "item", "2026-01-01", "2026-12-31", "taro", "desk1"}).empty());
}

TEST_P(HistoryList, TheListGroupsTheRowsOfAChange) {
    if (path.empty()) return;
    AddThree();
    auto rows = ReadHistory(*dao.GetDatabase(), {});
    auto texts = HistoryListTexts(rows);
    ASSERT_EQ(texts.size(), 4u);
    // The change's own columns on its first row only; the key, the field's
    // caption and a line break inside a value shown on one line.
    EXPECT_EQ(texts[0], (V{"1", HistoryLocalTime("2026-03-01 12:00:00"), "taro", "desk1", "velmo-cli item", "品目",
                           "P-100", "基準単価", "10", "12"}));
    EXPECT_EQ(texts[1], (V{"", "", "", "", "", "品目", "P-100", "通称名", "Bolt", "Bolt M6"}));
    EXPECT_EQ(texts[2][0], "2");
    EXPECT_EQ(texts[2][6], "A-1>P-100");
    EXPECT_EQ(texts[3][6], "1:P-100");
    EXPECT_EQ(HistoryCountText(rows), "変更: 3件 項目: 4件");

    sHistoryFilter f;
    f.code = "P-100";
    f.since = "2026-03-01";
    f.host = "desk1";
    ReportSnapshot rep = HistoryReport(rows, f);
    EXPECT_EQ(rep.id, ReportId::History);
    EXPECT_EQ(rep.title, "変更履歴");
    EXPECT_EQ(rep.subtitle, "期間: 2026-03-01 ～ 　品番: P-100　ホスト: desk1\n変更: 3件 項目: 4件");
    EXPECT_EQ(rep.lines, texts);
    EXPECT_EQ(HistoryReport({}, {}).subtitle, "変更: 0件 項目: 0件");
}

TEST(HistoryListChoices, EveryKindChoiceIsAKindOfTheFilter) {
    V choices = HistoryKindChoices();
    ASSERT_EQ(choices.size(), 7u);  // 全て and the six kinds, 設定 last
    EXPECT_EQ(choices[0], "全て");
    EXPECT_EQ(HistoryKindOfChoice(0), "");
    for (int i = 1; i < static_cast<int>(choices.size()); ++i) {
        std::string kind = HistoryKindOfChoice(i);
        EXPECT_EQ(HistoryKindWord(kind), choices[static_cast<size_t>(i)]);
        EXPECT_EQ(HistoryFilterMessage({"", kind, "", "", "", ""}), "");
    }
    EXPECT_EQ(choices.back(), "設定");
    EXPECT_EQ(HistoryKindOfChoice(7), "");
}

}  // namespace
