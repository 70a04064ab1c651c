// The line dialog's rules without its window, on both engines: the line as
// stored, the child search, the categories offered below a parent, and the
// save with its checks (no child, texts, loops, categories, limits, a line
// another desk changed or removed meanwhile).
#include "core/structure/lineedit.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/exactsum.h"
#include "common/settings.h"
#include "common/verror.h"
#include "core/records/changed.h"
#include "core/structure/structure.h"
#include "tests/core/structure/structfixture.h"

namespace {

using V = std::vector<std::string>;

TEST(LineCategories, WhatTheDialogOffersBelowEachParent) {
    // Rows: parent set, body, unit, part, no item; columns: child set, body, unit, part.
    struct Case {
        int parent;
        const char* offered;  // per child category 3, 2, 1, 0
    };
    const Case cases[] = {{kbnSet, "-+++"}, {kbnBody, "--++"}, {kbnUnit, "--++"}, {kbnParts, "--++"}, {-1, "--++"}};
    for (const Case& c : cases) {
        std::string got;
        for (int child : {kbnSet, kbnBody, kbnUnit, kbnParts}) got += ChildCategoryOffered(c.parent, child) ? '+' : '-';
        EXPECT_EQ(got, c.offered) << "parent " << c.parent;
    }
    struct Reason {
        int parent, child;
        std::string reason;
    };
    const Reason reasons[] = {
        {kbnSet, kbnBody, ""},
        {kbnBody, kbnUnit, ""},
        {-1, kbnParts, ""},
        {kbnSet, -1, ""},  // a child without an item has no category to judge
        {kbnBody, kbnBody, "本体はｾｯﾄの下にだけ追加できます。"},
        {-1, kbnBody, "本体はｾｯﾄの下にだけ追加できます。"},
        {kbnSet, kbnSet, "ｾｯﾄは構成の子にできません。"},
        {kbnUnit, kbnSet, "ｾｯﾄは構成の子にできません。"},
        {kbnParts, kbnParts, "ﾊﾟｰﾂの下には構成を追加できません。"},
        {kbnParts, -1, "ﾊﾟｰﾂの下には構成を追加できません。"},
    };
    for (const Reason& r : reasons)
        EXPECT_EQ(LineCategoryReason(r.parent, r.child), r.reason) << r.parent << " > " << r.child;
}

// Set S1 holds body B1, which holds unit U1, which holds part P1. OUT (a set
// outside any opened structure) holds S1.
const char* kItems = "S1:3:0 S2:3:0 OUT:3:0 B1:2:0 B2:2:0 U1:1:0 U2:1:0 P1:0:0 P2:0:0";
const char* kLines = "S1>B1*1 B1>U1*2 U1>P1*3 OUT>S1*1";

class LineEdit : public StructEdits {
protected:
    LineEdit() : StructEdits(kItems, kLines) {}
    void SetUp() override {
        StructEdits::SetUp();
        if (!path.empty()) SetMark();
    }

    V FileLines() { return Rows("SELECT * FROM iStruct ORDER BY CD1, CD2", {"CD1", "CD2", "INZU", "KFLG", "CFLG"}); }
    static sLineSave Add(const std::string& parent, const std::string& child, const std::string& quantity = "1") {
        sLineSave s;
        s.parent = parent;
        s.child = child;
        s.quantity = quantity;
        return s;
    }
    // An edit of a stored line as the dialog loads it.
    sLineSave Edit(const std::string& parent, const std::string& child, const std::string& quantity) {
        std::optional<sStructLine> line = clsLineEdit(dao).ReadLine(parent, child);
        EXPECT_TRUE(line.has_value());
        sLineSave s = Add(parent, child, quantity);
        s.oldChild = child;
        s.readStamp = line ? line->stamp : "";
        s.kflg = line && line->kflg == 1;
        s.cflg = line && line->cflg == 1;
        if (line) s.yieldRead = line->yield;
        return s;
    }
};
VELMO_BOTH_ENGINES(LineEdit);

TEST_P(LineEdit, ReadsSearchesAndSavesLines) {
    if (path.empty()) return;
    clsLineEdit edit(dao);
    std::optional<sStructLine> line = edit.ReadLine("b1", "u1");
    ASSERT_TRUE(line.has_value());
    EXPECT_EQ(line->child, "U1");
    EXPECT_EQ(line->quantity, 2);
    EXPECT_EQ(line->kflg, 1);
    EXPECT_FALSE(line->stamp.empty());
    EXPECT_FALSE(edit.ReadLine("B1", "").has_value());

    // The child search: the categories asked for, codes beginning with the text.
    V found;
    for (const sItemRow& r : edit.SearchChildren(CheckedCategories(false, true, true, false), "  "))
        found.push_back(r.cd + ":" + std::to_string(r.image));
    EXPECT_EQ(found, (V{"P1:2", "P2:2", "U1:1", "U2:1"}));
    found.clear();
    for (const sItemRow& r : edit.SearchChildren(CheckedCategories(true, false, false, false), "B2"))
        found.push_back(r.cd);
    EXPECT_EQ(found, V{"B2"});

    // Add below the body (the child trimmed, the flags given), then an empty
    // quantity stored as 0; each save empties the procurement mark.
    sLineSave add = Add("B1", " U2 ", "5");
    add.kflg = true;
    sLineSaveResult r = edit.SaveLine(add);
    ASSERT_TRUE(r.saved) << r.message;
    EXPECT_EQ(r.child, "U2");
    EXPECT_EQ(Mark(), "");
    SetMark();
    r = edit.SaveLine(Add("S1", "B2", " "));
    ASSERT_TRUE(r.saved) << r.message;
    EXPECT_EQ(Mark(), "");
    // An edit rewrites quantity and flags of the line it loaded.
    sLineSave change = Edit("B1", "U1", "7");
    change.cflg = true;
    ASSERT_TRUE(edit.SaveLine(change).saved);
    EXPECT_EQ(FileLines(),
              (V{"B1|U1|7|1|1", "B1|U2|5|1|0", "OUT|S1|1|1|0", "S1|B1|1|1|0", "S1|B2|0|0|0", "U1|P1|3|1|0"}));
    // A line stored before the categories were checked (a body below a body)
    // can still be edited: its child does not change.
    Exec("INSERT INTO iStruct (CD1, CD2, INZU, KFLG, CFLG) VALUES ('B2', 'B1', 1, 1, 0)");
    EXPECT_TRUE(edit.SaveLine(Edit("B2", "B1", "4")).saved);
    // A code without an item has no category to judge: written as it stands.
    EXPECT_TRUE(edit.SaveLine(Add("S1", "NONE")).saved);
    EXPECT_EQ(dao.GetDatabase()->TransDepth(), 0);
}

TEST_P(LineEdit, RefusedSavesWriteNothing) {
    if (path.empty()) return;
    clsStructure held(&dao);
    held.CdListInit(1);
    held.CdListAdd(1, "B1");
    held.LoadStructure();
    struct Case {
        const char* what;
        sLineSave save;
        bool useHeld;
        std::string message;
    };
    const Case cases[] = {
        {"no child", Add("B1", "  "), false, "品番を入力してください。"},
        {"a code longer than the column", Add("B1", std::string(19, 'X')), false,
         "品番は18文字以内で入力してください。"},
        {"the parent itself", Add("B1", "b1"), false, kLineLoop},
        {"above the parent in the window", Add("U1", "B1"), true, kLineLoop},
        // OUT holds S1 only in the file: the window's lines do not show it.
        {"above the parent in the file only", Add("B1", "OUT"), false, kLineLoop},
        {"a body below a body", Add("B1", "B2"), false, "本体はｾｯﾄの下にだけ追加できます。"},
        {"a body below a unit", Add("U1", "B2"), false, "本体はｾｯﾄの下にだけ追加できます。"},
        {"a set below a set", Add("S1", "S2"), false, "ｾｯﾄは構成の子にできません。"},
        {"below a part", Add("P1", "P2"), false, "ﾊﾟｰﾂの下には構成を追加できません。"},
        {"a quantity beyond 2^53", Add("B1", "P2", "9007199254740993"), false, ExactRangeMessage("P2", "員数")},
    };
    const V before = FileLines();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sLineSaveResult r = clsLineEdit(dao).SaveLine(c.save, c.useHeld ? &held : nullptr);
        EXPECT_FALSE(r.saved);
        EXPECT_EQ(r.message, c.message);
        EXPECT_EQ(FileLines(), before);
        EXPECT_EQ(Mark(), "20240101");
        EXPECT_EQ(dao.GetDatabase()->TransDepth(), 0);
    }
    // The largest quantity held exactly is stored.
    EXPECT_TRUE(clsLineEdit(dao).SaveLine(Add("B1", "P2", "9007199254740992")).saved);
}

TEST_P(LineEdit, ALineAnotherDeskChangedOrRemovedIsNotWrittenOver) {
    if (path.empty()) return;
    const std::string changed = ChangedSinceReadMessage("構成 (親 B1 → 子 U1)");
    EXPECT_EQ(changed,
              "構成 (親 B1 → 子 U1) は、読み込んだ後で他のユーザーが変更または削除しました。保存していません。"
              "画面を閉じて、読み込み直してから入力してください。");
    struct Case {
        const char* what;
        const char* other;  // what the other desk does after the dialog loaded B1 > U1
        bool refused;
    };
    const Case cases[] = {
        {"the quantity changed", "UPDATE iStruct SET INZU = 9 WHERE CD1 = 'B1' AND CD2 = 'U1'", true},
        {"the line removed", "DELETE FROM iStruct WHERE CD1 = 'B1' AND CD2 = 'U1'", true},
        {"another line changed", "UPDATE iStruct SET INZU = 9 WHERE CD1 = 'U1' AND CD2 = 'P1'", false},
        // Kept beside the line: its stamp does not cover it.
        {"the yield changed", "INSERT INTO LineYield (CD1, CD2, YIELD) VALUES ('B1', 'U1', 90)", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExecAll(dao, {"DELETE FROM iStruct", "DELETE FROM LineYield"});
        InsertLines(dao, kLines);
        SetMark();
        sLineSave save = Edit("B1", "U1", "4");
        ASSERT_EQ(Other().Execute(c.other), 0);
        V before = FileLines();
        sLineSaveResult r = clsLineEdit(dao).SaveLine(save);
        EXPECT_EQ(r.saved, !c.refused);
        EXPECT_EQ(r.message, c.refused ? changed : "");
        if (c.refused) {
            EXPECT_EQ(FileLines(), before);
            EXPECT_EQ(Mark(), "20240101");
        } else {
            EXPECT_EQ(FileLines()[0], "B1|U1|4|1|0");
        }
        EXPECT_EQ(dao.GetDatabase()->TransDepth(), 0);
    }
}

TEST_P(LineEdit, ErrorsEndTheSaveWithNothingWritten) {
    if (path.empty()) return;
    const V before = FileLines();
    // A quantity that is not a whole number, and a second line of the same
    // parent and child (the key refuses it).
    EXPECT_THROW(clsLineEdit(dao).SaveLine(Add("B1", "P2", "12a")), ConvertError);
    EXPECT_THROW(clsLineEdit(dao).SaveLine(Add("B1", "u1")), EngineError);
    EXPECT_EQ(FileLines(), before);
    EXPECT_EQ(Mark(), "20240101");
    EXPECT_EQ(dao.GetDatabase()->TransDepth(), 0);

    // A settings file that cannot be written after the commit: the line is
    // saved, and the failure is reported rather than ending the save.
    std::string blocked = dir.File("Blocked.ini");
    ASSERT_EQ(mkdir(blocked.c_str(), 0755), 0);
    SetSettingsPath(blocked);
    sLineSaveResult r = clsLineEdit(dao).SaveLine(Add("B1", "P2", "2"));
    EXPECT_TRUE(r.saved);
    EXPECT_EQ(FileLines()[0], "B1|P2|2|0|0");
    ASSERT_EQ(notes.errors.size(), 1u);
}

}  // namespace
