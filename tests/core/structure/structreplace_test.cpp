// 一括置換 and 構成コピー on both engines: the preview and its refusals, the
// write in one transaction, and a second desk changing lines in between.
#include <gtest/gtest.h>
#include <libpq-fe.h>

#include "common/exactsum.h"
#include "common/settings.h"
#include "core/structure/structcopy.h"
#include "core/structure/structreplace.h"
#include "core/structure/structtools.h"
#include "tests/core/structure/structfixture.h"

namespace {

using V = std::vector<std::string>;

// Body B1 holds P twice over and unit U1; set S1 holds B1; P is held by B1,
// B2 (not managed, checked), U1 and U2, which holds PN as well.
const char* kItems = "S1:3:0 B1:2:0 B2:2:0 U1:1:0 U2:1:0 P:0:1 PN:0:2 X:0:3";
const char* kLines = "S1>B1*1 B1>P*2 B1>U1*1 B2>P*3:0:1 U1>P*4 U2>P*1 U2>PN*5";

class StructTools : public StructEdits {
protected:
    StructTools() : StructEdits(kItems, kLines) {}

    // Every stored line as "P>C*Q:K:C", in key order.
    V FileLines() { return Lines(dao); }
    static V Lines(clsDao& d) {
        V out;
        clsDaoRs rs(d.GetDatabase());
        rs.OpenRecordset("SELECT * FROM iStruct ORDER BY CD1, CD2");
        for (; !rs.IsEOF(); rs.MoveRecord(0))
            out.push_back(rs.Text("CD1") + ">" + rs.Text("CD2") + "*" + std::to_string(rs.Int("INZU")) + ":" +
                          rs.Text("KFLG") + ":" + rs.Text("CFLG"));
        rs.Close();
        return out;
    }
    // The preview as "PARENT kind newQuantity reason".
    static V Text(const sReplacePreview& p) {
        V out;
        for (const auto& l : p.lines) {
            const char* kind[] = {"replace", "merge", "remove", "refused"};
            out.push_back(
                l.parent + " " + kind[static_cast<int>(l.kind)] +
                (l.kind == sReplaceLine::Kind::Refused ? " " + l.reason : " " + std::to_string(l.newQuantity)));
        }
        return out;
    }
    sReplacePreview Preview(const std::string& oldCode, const std::string& newCode, bool remove = false, V parents = {},
                            std::optional<long long> quantity = {}, bool merge = false) {
        sReplaceRequest r;
        r.oldCode = oldCode;
        r.newCode = newCode;
        r.remove = remove;
        r.parents = std::move(parents);
        r.quantity = quantity;
        r.merge = merge;
        return clsStructReplace(&dao).Preview(r);
    }
    // The data refuses an update or delete of the line whose parent is
    // `parent` (an engine error in the middle of the writes).
    void RefuseWritesOf(const std::string& parent) {
        if (GetParam() == Engine::File) {
            for (const char* when : {"UPDATE", "DELETE"})
                dao.GetDatabase()
                    ->Prepare(std::string("CREATE TRIGGER refuse_") + when + " BEFORE " + when +
                              " ON iStruct WHEN OLD.CD1 = '" + parent + "' BEGIN SELECT RAISE(ABORT, 'refused'); END")
                    ->Step();
            return;
        }
        PGconn* c = PQconnectdb(path.c_str());
        std::string sql =
            "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "IF OLD.\"CD1\" = '" +
            parent +
            "' THEN RAISE EXCEPTION 'refused by the test'; END IF; "
            "RETURN COALESCE(NEW, OLD); END $$; "
            "CREATE TRIGGER refuse BEFORE UPDATE OR DELETE ON \"iStruct\" FOR EACH ROW "
            "EXECUTE FUNCTION refuse()";
        PGresult* r = PQexec(c, sql.c_str());
        EXPECT_EQ(PQresultStatus(r), PGRES_COMMAND_OK) << PQerrorMessage(c);
        PQclear(r);
        PQfinish(c);
    }
};
VELMO_BOTH_ENGINES(StructTools);

TEST_P(StructTools, PreviewListsEveryLineAndWhyLinesCannotChange) {
    if (path.empty()) return;
    const std::string has = ReplaceHasNewReason("PN"), loop = kReplaceLoop, body = "本体はｾｯﾄの下にだけ追加できます。";
    struct Case {
        const char* what;
        std::function<sReplacePreview()> preview;
        V expected;
    };
    const Case cases[] = {
        {"every parent; U2 has PN already",
         [&] { return Preview("P", "PN"); },
         {"B1 replace 2", "B2 replace 3", "U1 replace 4", "U2 refused " + has}},
        {"merge adds into the line of PN",
         [&] { return Preview("p", "pn", false, {}, {}, true); },
         {"B1 replace 2", "B2 replace 3", "U1 replace 4", "U2 merge 6"}},
        {"a new quantity, merged too",
         [&] { return Preview("P", "PN", false, {}, 7, true); },
         {"B1 replace 7", "B2 replace 7", "U1 replace 7", "U2 merge 12"}},
        // NEW is the parent itself (B1) or above the parent (U1 lies below B1).
        // A loop is named before the categories (a body below a body or a unit).
        {"loops, per parent",
         [&] { return Preview("P", "B1"); },
         {"B1 refused " + loop, "B2 refused " + body, "U1 refused " + loop, "U2 refused " + body}},
        {"ticked parents; one holds no P",
         [&] {
             return Preview("P", "X", false, {"u1", "NOPE", "B2", "U1"});
         },
         {"B2 replace 3", "NOPE refused " + ReplaceNoOldReason("P"), "U1 replace 4"}},
        {"remove",
         [&] { return Preview("P", "", true); },
         {"B1 remove 2", "B2 remove 3", "U1 remove 4", "U2 remove 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Text(c.preview()), c.expected);
    }
    // NEW as its item spells it, the parents' names; the preview writes nothing.
    sReplacePreview p = Preview("P", "pn");
    EXPECT_EQ(p.newCode, "PN");
    EXPECT_EQ(p.lines[0].parentName, "name of B1");
    EXPECT_EQ(p.Count(sReplaceLine::Kind::Refused), 1);
    EXPECT_EQ(FileLines().size(), 7u);
    // Requests that cannot be previewed.
    auto refusal = [&](const std::string& o, const std::string& n) {
        try {
            Preview(o, n);
        } catch (const StructToolError& e) {
            return std::string(e.what());
        }
        return std::string("(previewed)");
    };
    EXPECT_EQ(refusal("P", "NONE"), "品番[NONE]は登録されていません。");
    EXPECT_EQ(refusal("P", "p"), "置換前と置換後の品番が同じです。");
    EXPECT_EQ(refusal("X", "PN"), "子品番[X]を持つ構成はありません。");
}

// A merge adds the quantities exactly: a sum that a quantity cannot hold
// exactly (beyond ±2^53) refuses the line, naming NEW; the limit itself is
// merged.
TEST_P(StructTools, AMergeWhoseSumPassesTheExactRangeIsRefused) {
    if (path.empty()) return;
    const std::string range = ExactRangeMessage("PN", "員数");
    struct Case {
        const char* pn;  // U2's line of PN
        const char* p;   // U2's line of P
        std::string expected;
    };
    const Case cases[] = {
        {"9007199254740991", "1", "U2 merge 9007199254740992"},
        {"9007199254740992", "1", "U2 refused " + range},
        {"-9007199254740991", "-1", "U2 merge -9007199254740992"},
        {"-9007199254740992", "-1", "U2 refused " + range},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pn) + " + " + c.p);
        ExecAll(dao, {std::string("UPDATE iStruct SET INZU = ") + c.pn + " WHERE CD1 = 'U2' AND CD2 = 'PN'",
                      std::string("UPDATE iStruct SET INZU = ") + c.p + " WHERE CD1 = 'U2' AND CD2 = 'P'"});
        EXPECT_EQ(Text(Preview("P", "PN", false, {"U2"}, {}, true)), V{c.expected});
    }
}

TEST_P(StructTools, ApplyWritesTheChosenLinesOnlyWhenNoneIsRefused) {
    if (path.empty()) return;
    SetMark();
    sReplacePreview p = Preview("P", "PN");
    // A refused line still ticked: nothing is written.
    sReplaceResult r = clsStructReplace(&dao).Apply(p);
    EXPECT_FALSE(r.written);
    ASSERT_EQ(r.lines.size(), 1u);
    EXPECT_EQ(r.lines[0].parent, "U2");
    EXPECT_EQ(FileLines().size(), 7u);
    EXPECT_EQ(Mark(), "20240101");
    // Unticked (and B1 left out): the rest is written; quantities and flags kept.
    for (auto& l : p.lines) l.selected = l.parent != "U2" && l.parent != "B1";
    r = clsStructReplace(&dao).Apply(p);
    EXPECT_TRUE(r.written);
    EXPECT_EQ(r.lines.size(), 2u);
    EXPECT_EQ(FileLines(), (V{"B1>P*2:1:0", "B1>U1*1:1:0", "B2>PN*3:0:1", "S1>B1*1:1:0", "U1>PN*4:1:0", "U2>P*1:1:0",
                              "U2>PN*5:1:0"}));
    EXPECT_EQ(Mark(), "");
    // Merge, then remove.
    SetMark();
    p = Preview("P", "PN", false, {"U2"}, {}, true);
    EXPECT_TRUE(clsStructReplace(&dao).Apply(p).written);
    EXPECT_EQ(FileLines(),
              (V{"B1>P*2:1:0", "B1>U1*1:1:0", "B2>PN*3:0:1", "S1>B1*1:1:0", "U1>PN*4:1:0", "U2>PN*6:1:0"}));
    EXPECT_EQ(Mark(), "");
    EXPECT_TRUE(clsStructReplace(&dao).Apply(Preview("PN", "", true)).written);
    EXPECT_EQ(FileLines(), (V{"B1>P*2:1:0", "B1>U1*1:1:0", "S1>B1*1:1:0"}));
}

TEST_P(StructTools, LinesAnotherDeskChangedSinceThePreviewRefuseTheWrite) {
    if (path.empty()) return;
    struct Case {
        const char* what;
        const char* other;  // what the other desk does between preview and write
        bool merge;
        V refused;
        const char* reason;
    };
    const Case cases[] = {
        {"a quantity changed",
         "UPDATE iStruct SET INZU = 9 WHERE CD1 = 'B1' AND CD2 = 'P'",
         false,
         {"B1"},
         kReplaceChangedReason},
        {"a line removed", "DELETE FROM iStruct WHERE CD1 = 'U1' AND CD2 = 'P'", false, {"U1"}, kReplaceChangedReason},
        {"PN added to a parent",
         "INSERT INTO iStruct (CD1, CD2, INZU, KFLG, CFLG) VALUES ('B2', 'PN', 1, 1, 0)",
         false,
         {"B2"},
         kReplaceChangedReason},
        {"the line merged into changed",
         "UPDATE iStruct SET KFLG = 0 WHERE CD1 = 'U2' AND CD2 = 'PN'",
         true,
         {"U2"},
         kReplaceChangedReason},
        // A loop that appeared since: PN now holds U1.
        {"a loop since",
         "INSERT INTO iStruct (CD1, CD2, INZU, KFLG, CFLG) VALUES ('PN', 'U1', 1, 1, 0)",
         false,
         {"U1"},
         kReplaceLoop},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExecAll(dao, {"DELETE FROM iStruct"});
        InsertLines(dao, kLines);
        sReplacePreview p = Preview("P", "PN", false, {}, {}, c.merge);
        for (auto& l : p.lines) l.selected = c.merge || l.parent != "U2";
        ASSERT_EQ(Other().Execute(c.other), 0);
        V before = FileLines();
        sReplaceResult r = clsStructReplace(&dao).Apply(p);
        EXPECT_FALSE(r.written);
        V refused;
        for (const auto& l : r.lines) refused.push_back(l.parent);
        EXPECT_EQ(refused, c.refused);
        ASSERT_FALSE(r.lines.empty());
        EXPECT_EQ(r.lines[0].reason, c.reason);
        EXPECT_EQ(FileLines(), before);
        EXPECT_EQ(dao.GetDatabase()->TransDepth(), 0);
    }
}

TEST_P(StructTools, AnEngineErrorLeavesEveryLineAsItWas) {
    if (path.empty()) return;
    SetMark();
    RefuseWritesOf("U2");
    V before = FileLines();
    for (bool remove : {false, true}) {
        sReplacePreview p = Preview("P", remove ? "" : "PN", remove, {}, {}, true);
        EXPECT_THROW(clsStructReplace(&dao).Apply(p), EngineError);
        EXPECT_EQ(FileLines(), before);
        EXPECT_EQ(dao.GetDatabase()->TransDepth(), 0);
    }
    EXPECT_EQ(Mark(), "20240101");
}

TEST_P(StructTools, CopyStructureToAnItemWithoutLines) {
    if (path.empty()) return;
    InsertItems(dao, "B3:2:0 U3:1:0 U4:1:0");
    SetMark();
    clsStructCopy copy(&dao);
    sCopyPreview p = copy.Preview("b1", "b3");
    EXPECT_EQ(p.from, "B1");
    EXPECT_EQ(p.to, "B3");
    ASSERT_EQ(p.lines.size(), 2u);
    EXPECT_EQ(p.lines[1].childName, "name of U1");
    sCopyResult r = copy.Apply(p);
    EXPECT_TRUE(r.written);
    V lines = FileLines();
    EXPECT_EQ(V(lines.begin() + 3, lines.begin() + 5), (V{"B3>P*2:1:0", "B3>U1*1:1:0"}));
    EXPECT_EQ(Mark(), "");
    // Flags come along.
    EXPECT_TRUE(copy.Apply(copy.Preview("B2", "U3")).written);
    EXPECT_EQ(Lines(dao).back(), "U3>P*3:0:1");

    auto refusal = [&](const std::string& from, const std::string& to) {
        try {
            copy.Preview(from, to);
        } catch (const StructToolError& e) {
            return std::string(e.what());
        }
        return std::string("(previewed)");
    };
    EXPECT_EQ(refusal("B1", "B3"), "品番[B3]には既に構成があります。コピー先には構成のない品目を指定してください。");
    EXPECT_EQ(refusal("B1", "NONE"), "品番[NONE]は登録されていません。");
    EXPECT_EQ(refusal("P", "U4"), "品番[P]には構成がありません。");
    EXPECT_EQ(refusal("B1", "b1"), "コピー元とコピー先が同じです。");

    // S1 holds B1, which holds U1: S1's line to B1 copied to P (below U1 and
    // B1) would close a loop; nothing is copied.
    ExecAll(dao, {"DELETE FROM iStruct WHERE CD1 = 'U1'"});
    InsertItems(dao, "U9:1:0");
    ExecAll(dao, {"INSERT INTO iStruct (CD1, CD2, INZU, KFLG, CFLG) VALUES ('S1', 'X', 1, 1, 0)"});
    p = copy.Preview("S1", "U1");
    ASSERT_EQ(p.Refused(), 1);
    EXPECT_EQ(p.lines[0].child, "B1");
    EXPECT_EQ(p.lines[0].reason, kReplaceLoop);
    V before = FileLines();
    r = copy.Apply(p);
    EXPECT_FALSE(r.written);
    EXPECT_EQ(FileLines(), before);

    // Another desk changes the data between the preview and the write:
    // nothing is copied, and the copy says why.
    const std::string changed =
        "品番[B1]の構成は、プレビューの後で他のユーザーが変更しました。コピーしていません。"
        "もう一度プレビューしてください。";
    struct Case {
        const char* what;
        const char* other;
        std::string message;  // of the whole copy
        V refused;            // lines refused, "CHILD reason"
    };
    const Case cases[] = {
        {"the target got lines",
         "INSERT INTO iStruct (CD1, CD2, INZU, KFLG, CFLG) VALUES ('U9', 'X', 1, 1, 0)",
         "品番[U9]には既に構成があります。コピー先には構成のない品目を指定してください。",
         {}},
        {"a source line changed", "UPDATE iStruct SET INZU = 5 WHERE CD1 = 'B1' AND CD2 = 'P'", changed, {}},
        {"the last source line removed", "DELETE FROM iStruct WHERE CD1 = 'B1' AND CD2 = 'U1'", changed, {}},
        // P now holds U9, and U1 holds P: the lines U9 -> P and U9 -> U1
        // would close loops.
        {"a line that makes a loop",
         "INSERT INTO iStruct (CD1, CD2, INZU, KFLG, CFLG) VALUES ('P', 'U9', 1, 1, 0)",
         "",
         {std::string("P ") + kReplaceLoop, std::string("U1 ") + kReplaceLoop}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExecAll(dao, {"DELETE FROM iStruct"});
        InsertLines(dao, kLines);
        p = copy.Preview("B1", "U9");
        ASSERT_EQ(p.Refused(), 0);
        ASSERT_EQ(Other().Execute(c.other), 0);
        before = FileLines();
        r = copy.Apply(p);
        EXPECT_FALSE(r.written);
        EXPECT_EQ(r.message, c.message);
        V refused;
        for (const auto& l : r.lines) refused.push_back(l.child + " " + l.reason);
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(FileLines(), before);
        EXPECT_EQ(dao.GetDatabase()->TransDepth(), 0);
    }
}

TEST_P(StructTools, ToolsWriteOnlyLinesTheLineDialogWouldOffer) {
    if (path.empty()) return;
    // Part X holds PN; S2 and S3 are sets, U3 a unit, all without lines.
    InsertItems(dao, "S2:3:0 S3:3:0 U3:1:0");
    InsertLines(dao, "X>PN*1");
    const std::string body = "本体はｾｯﾄの下にだけ追加できます。", set = "ｾｯﾄは構成の子にできません。",
                      part = "ﾊﾟｰﾂの下には構成を追加できません。";
    struct Case {
        const char* what;
        std::function<sReplacePreview()> preview;
        V expected;
    };
    const Case cases[] = {
        {"a body below bodies and units",
         [&] {
             return Preview("P", "B2", false, {"B1", "U1"});
         },
         {"B1 refused " + body, "U1 refused " + body}},
        {"a body below a set", [&] { return Preview("B1", "B2"); }, {"S1 replace 1"}},
        {"a set below a set", [&] { return Preview("B1", "S2"); }, {"S1 refused " + set}},
        {"anything below a part", [&] { return Preview("PN", "P", false, {"X"}); }, {"X refused " + part}},
        {"removing is no new line", [&] { return Preview("PN", "", true, {"X"}); }, {"X remove 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Text(c.preview()), c.expected);
    }
    V before = FileLines();
    EXPECT_FALSE(clsStructReplace(&dao).Apply(Preview("P", "B2", false, {"B1", "U1"})).written);
    EXPECT_EQ(FileLines(), before);

    // 構成コピー: never to a part, and per line the categories offered below
    // the target (S1 holds body B1 and part P: copied to a unit, B1's line is
    // refused and nothing is written; copied to a set, both lines are).
    clsStructCopy copy(&dao);
    try {
        copy.Preview("B1", "x");
        ADD_FAILURE() << "copied to a part";
    } catch (const StructToolError& e) {
        EXPECT_EQ(std::string(e.what()), "品番[X]はﾊﾟｰﾂです。" + part);
    }
    InsertLines(dao, "S1>P*2");
    before = FileLines();
    sCopyPreview p = copy.Preview("S1", "U3");
    ASSERT_EQ(p.lines.size(), 2u);
    EXPECT_EQ(p.lines[0].child + " " + p.lines[0].reason, "B1 " + body);
    EXPECT_EQ(p.lines[1].child + " " + p.lines[1].reason, "P ");
    sCopyResult r = copy.Apply(p);
    EXPECT_FALSE(r.written);
    EXPECT_EQ(CopyRefusalMessage(r), "次の構成をコピーできないため、何も書き込んでいません。\n子[B1] " + body + "\n");
    EXPECT_EQ(FileLines(), before);
    EXPECT_TRUE(copy.Apply(copy.Preview("S1", "S3")).written);
}

}  // namespace
