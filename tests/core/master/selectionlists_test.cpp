// The selection lists and item field captions of the environment settings:
// the list operations and how they are read from and written to the
// settings file.
#include <gtest/gtest.h>

#include "common/formats/sjis.h"
#include "common/settings.h"
#include "common/ucommon.h"
#include "core/master/masterwrite.h"
#include "core/master/selectionlists.h"
#include "core/records/usersettings.h"
#include "tests/support/testutil.h"

namespace {

// Points the program's settings at a fresh file for one test.
struct ScopedSettings {
    // The directory is a member, so it lives as long as the struct; it is declared before path, so
    // it exists when path is built from it.
    TempDir dir;
    std::string path = dir.File("Velmo.ini");
    // The destructor body runs before the members are destroyed, so the settings path is reset
    // while the directory still exists.
    ScopedSettings() { SetSettingsPath(path); }
    ~ScopedSettings() { SetSettingsPath(""); }
};

// Chooses which clsSelectionList method the table loop calls; only Select uses the case's arg.
enum class Op { Select, Add, Replace, Delete, Up, Down };

// One table row holds the list's state before the call (entries, selection, edit text), the
// operation, the expected return value and the expected state after; a selection of -1 stands for
// none.
struct ListCase {
    const char* name;
    std::vector<std::string> entries;
    int selected;
    std::string edit;
    Op op;
    int arg;  // index for Select
    bool changed;
    std::vector<std::string> wantEntries;
    int wantSelected;
    std::string wantEdit;
};

}  // namespace

// Add and Replace take the trimmed edit text and compare it exactly, so case and character width
// count, while the edit text itself keeps its blanks. Blank text or text equal to another entry is
// refused. Delete selects the entry before the deleted one, or the new first entry; with
// {"a","b","c"} and 1 selected the list becomes {"a","c"} with 0 selected and "a" copied into the
// edit text.
TEST(SelectionList, OperationsFollowTheirRules) {
    using V = std::vector<std::string>;
    const ListCase cases[] = {
        {"select copies the entry", {"個", "箱"}, 0, "x", Op::Select, 1, true, {"個", "箱"}, 1, "箱"},
        {"select outside the list", {"個"}, 0, "個", Op::Select, 3, false, {"個"}, 0, "個"},
        {"add appends trimmed and selects", {"個"}, 0, "  箱 ", Op::Add, 0, true, {"個", "箱"}, 1, "  箱 "},
        {"add to an empty list", {}, -1, "kg", Op::Add, 0, true, {"kg"}, 0, "kg"},
        {"add a duplicate", {"個", "箱"}, 1, "個", Op::Add, 0, false, {"個", "箱"}, 1, "個"},
        {"add a duplicate once trimmed", {"個"}, 0, " 個", Op::Add, 0, false, {"個"}, 0, " 個"},
        {"add blanks", {"個"}, 0, "   ", Op::Add, 0, false, {"個"}, 0, "   "},
        {"add is case-sensitive", {"kg"}, 0, "KG", Op::Add, 0, true, {"kg", "KG"}, 1, "KG"},
        {"add is width-sensitive", {"ｹｰｽ"}, 0, "ケース", Op::Add, 0, true, {"ｹｰｽ", "ケース"}, 1, "ケース"},
        {"replace the selected", {"個", "箱", "本"}, 1, " 袋 ", Op::Replace, 0, true, {"個", "袋", "本"}, 1, " 袋 "},
        {"replace with another entry", {"個", "箱"}, 1, "個", Op::Replace, 0, false, {"個", "箱"}, 1, "個"},
        {"replace with itself", {"個", "箱"}, 1, "箱", Op::Replace, 0, false, {"個", "箱"}, 1, "箱"},
        {"replace with blanks", {"個"}, 0, " ", Op::Replace, 0, false, {"個"}, 0, " "},
        {"replace without selection", {"個"}, -1, "箱", Op::Replace, 0, false, {"個"}, -1, "箱"},
        {"delete the middle selects the one before", {"a", "b", "c"}, 1, "x", Op::Delete, 0, true, {"a", "c"}, 0, "a"},
        {"delete the first selects the new first", {"a", "b", "c"}, 0, "x", Op::Delete, 0, true, {"b", "c"}, 0, "b"},
        {"delete the last", {"a", "b", "c"}, 2, "x", Op::Delete, 0, true, {"a", "b"}, 1, "b"},
        {"delete the only entry keeps the edit text", {"a"}, 0, "a", Op::Delete, 0, true, {}, -1, "a"},
        {"delete without selection", {"a"}, -1, "x", Op::Delete, 0, false, {"a"}, -1, "x"},
        {"up moves with the selection", {"a", "b", "c"}, 2, "c", Op::Up, 0, true, {"a", "c", "b"}, 1, "c"},
        {"up on the first", {"a", "b"}, 0, "a", Op::Up, 0, false, {"a", "b"}, 0, "a"},
        {"up without selection", {"a", "b"}, -1, "", Op::Up, 0, false, {"a", "b"}, -1, ""},
        {"down moves with the selection", {"a", "b", "c"}, 0, "a", Op::Down, 0, true, {"b", "a", "c"}, 1, "a"},
        {"down on the last", {"a", "b"}, 1, "b", Op::Down, 0, false, {"a", "b"}, 1, "b"},
        {"down without selection", {"a", "b"}, -1, "", Op::Down, 0, false, {"a", "b"}, -1, ""},
    };
    for (const auto& c : cases) {
        // A fresh list for every case, so no state carries from one row to the next.
        clsSelectionList l;
        l.Entries = c.entries;
        l.Selected = c.selected;
        l.EditText = c.edit;
        bool changed = false;
        switch (c.op) {
            case Op::Select: changed = l.Select(c.arg); break;
            case Op::Add: changed = l.Add(); break;
            case Op::Replace: changed = l.Replace(); break;
            case Op::Delete: changed = l.Delete(); break;
            case Op::Up: changed = l.Up(); break;
            case Op::Down: changed = l.Down(); break;
        }
        // Streaming the case name tags each failure with its row.
        EXPECT_EQ(changed, c.changed) << c.name;
        EXPECT_EQ(l.Entries, V(c.wantEntries)) << c.name;
        EXPECT_EQ(l.Selected, c.wantSelected) << c.name;
        EXPECT_EQ(l.EditText, c.wantEdit) << c.name;
    }
}

TEST(EnvSettings, GapsCloseUpAndKeysAboveTheCountStay) {
    ScopedSettings s;
    // TANI claims 3 keys but key 2 is empty and key 4 lies above the count. SOUKO claims 2 but has
    // only key 1. FLOW has no CNT and LINEN's CNT is not a number.
    WriteText(s.path, ToSjis("[TANI]\r\nCNT=3\r\n1=個\r\n2=\r\n3=箱\r\n4=古い\r\n[SOUKO]\r\nCNT=2\r\n1=第1倉庫\r\n"
                             "[FLOW]\r\n1=無視\r\n[LINEN]\r\nCNT=abc\r\n1=L1\r\n"));
    clsEnvSettings env;
    env.Load();
    // The Lists indices follow TANI, SOUKO, FLOW, LINEN. Empty values are dropped, a loaded list
    // selects its first entry, and that entry is copied into the edit text.
    EXPECT_EQ(env.Lists[0].Entries, (std::vector<std::string>{"個", "箱"}));
    EXPECT_EQ(env.Lists[0].Selected, 0);
    EXPECT_EQ(env.Lists[0].EditText, "個");
    EXPECT_EQ(env.Lists[1].Entries, (std::vector<std::string>{"第1倉庫"}));  // key 2 missing
    EXPECT_TRUE(env.Lists[2].Entries.empty());                               // no CNT
    EXPECT_EQ(env.Lists[2].Selected, -1);
    // A CNT that is not a number yields an empty list, as a missing CNT does.
    EXPECT_TRUE(env.Lists[3].Entries.empty());  // CNT not a number
    // The item dialog takes every value as read, gaps included.
    EXPECT_EQ(ReadSelectionList(SelectionListId::Tani, false), (std::vector<std::string>{"個", "", "箱"}));

    // Save writes CNT and keys 1 to CNT only. Keys above the count are not removed, so TANI's old
    // key 3 still reads "箱" and key 4 "古い"; readers must stop at CNT, as ReadSelectionList does
    // afterwards.
    env.Save();
    IniFile ini(s.path);
    EXPECT_EQ(ini.ReadString("TANI", "CNT", ""), "2");
    EXPECT_EQ(ini.ReadString("TANI", "1", ""), "個");
    EXPECT_EQ(ini.ReadString("TANI", "2", ""), "箱");
    EXPECT_EQ(ini.ReadString("TANI", "3", ""), "箱");    // above the count: left in place
    EXPECT_EQ(ini.ReadString("TANI", "4", ""), "古い");  // likewise
    EXPECT_EQ(ini.ReadString("SOUKO", "CNT", ""), "1");
    // FLOW gets CNT=0 while its key 1 stays in the file.
    EXPECT_EQ(ini.ReadString("FLOW", "CNT", ""), "0");
    EXPECT_EQ(ini.ReadString("FLOW", "1", ""), "無視");
    EXPECT_EQ(ReadSelectionList(SelectionListId::Tani, false), (std::vector<std::string>{"個", "箱"}));

    // Deleting the only entry and saving writes CNT = 0.
    env.Lists[1].Delete();
    env.Save();
    // The IniFile built before this second save still reads the new value.
    EXPECT_EQ(ini.ReadString("SOUKO", "CNT", ""), "0");
}

// A list takes no entry longer than the item column it ends up in (counted
// in characters as the data file counts them), so every entry can be saved
// with an item. Entries already in the file stay as they are.
TEST(EnvSettings, EntriesNoLongerThanTheirItemColumn) {
    ScopedSettings s;
    WriteText(s.path, ToSjis("[FLOW]\r\nCNT=1\r\n1=ABCDEFGHIJ\r\n"));
    clsEnvSettings env;
    // Load keeps this 10-character entry although the FLOW limit is 8.
    env.Load();
    EXPECT_EQ(env.Lists[2].Entries, std::vector<std::string>{"ABCDEFGHIJ"});
    struct Case {
        int list;
        const char* fits;
        const char* tooLong;
        const char* message;
    };
    // The limits are 4 characters for TANI and 8 for the others. Each fits value is exactly at the
    // limit once trimmed (" ｹｰｽ箱 " is 6 with its blanks, 4 without), and each tooLong value is one
    // character over.
    const Case cases[] = {
        {0, " ｹｰｽ箱 ", "ｹｰｽ箱入", "単位は4文字以内で入力してください。"},
        {1, "第一倉庫東棟一階", "第一倉庫東棟一階奥", "倉庫は8文字以内で入力してください。"},
        {2, "ABCDEFGH", "ABCDEFGHI", "工程は8文字以内で入力してください。"},
        {3, "LINE-001", "LINE-0001", "ラインは8文字以内で入力してください。"},
    };
    // Per list: a too-long Add is refused, a fitting Add succeeds, and a too-long Replace of that
    // new entry fails. Exactly one entry is gained, and its length is that of the trimmed fits
    // text.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        clsSelectionList& l = env.Lists[c.list];
        // The cast relies on SelectionListId sharing the order of the Lists indices.
        EXPECT_EQ(SelectionListTooLongMessage(static_cast<SelectionListId>(c.list)), c.message);
        size_t before = l.Entries.size();
        l.EditText = c.tooLong;
        EXPECT_TRUE(l.EditTextTooLong());
        EXPECT_FALSE(l.Add());
        l.EditText = c.fits;
        EXPECT_FALSE(l.EditTextTooLong());
        EXPECT_TRUE(l.Add());
        l.EditText = c.tooLong;
        EXPECT_FALSE(l.Replace());
        EXPECT_EQ(l.Entries.size(), before + 1);
        EXPECT_EQ(CharCount(l.Entries.back()), CharCount(Trim(c.fits)));
    }
}

// How an entry box takes an edit: within the length, or not longer than
// before, it is taken; one character past the limit stops there; more at
// once is refused (and the window says why).
TEST(EnvSettings, EntryBoxEditsStopOrAreRefusedAtTheLength) {
    struct Case {
        SelectionListId id;
        const char* before;
        const char* after;
        EntryEdit want;
    };
    // With TANI's limit of 4, going from "ｹｰｽ箱" (4) to "ｹｰｽ箱入" (5) is one past the limit and
    // Stops. Reaching 5 from "" or from "ｹｰ" (2) is Refused. An old 10-character FLOW entry may be
    // shortened or changed at the same length, even though its limit is 8; growing it to 11 Stops.
    const Case cases[] = {
        {SelectionListId::Tani, "ｹｰｽ", "ｹｰｽ箱", EntryEdit::Take},
        {SelectionListId::Tani, "ｹｰｽ箱", "ｹｰｽ箱入", EntryEdit::Stop},  // a typed key
        {SelectionListId::Tani, "", "ｹｰｽ箱入", EntryEdit::Refuse},     // a paste
        {SelectionListId::Tani, "ｹｰ", "ｹｰｽ箱入", EntryEdit::Refuse},   // two at once
        {SelectionListId::Souko, "", "第一倉庫東棟一階", EntryEdit::Take},
        {SelectionListId::Souko, "", "第一倉庫東棟一階奥", EntryEdit::Refuse},
        {SelectionListId::Linen, "LINE-001", "LINE-0010", EntryEdit::Stop},
        {SelectionListId::Flow, "ABCDEFGHIJ", "ABCDEFGHI", EntryEdit::Take},  // an old long entry shortened
        {SelectionListId::Flow, "ABCDEFGHIJ", "ABCDEFGHIK", EntryEdit::Take},
        {SelectionListId::Flow, "ABCDEFGHIJ", "ABCDEFGHIJK", EntryEdit::Stop},
    };
    for (const Case& c : cases)
        EXPECT_EQ(JudgeEntryEdit(c.id, c.before, c.after), c.want) << c.before << " -> " << c.after;
}

// HINBAN is present but empty and stays empty, MCODE is read as stored, and the missing keys get
// their parenthesized defaults. Save trims each caption ("  送料 " becomes "送料") and writes an
// emptied caption as an empty key. That caption then reads back empty rather than as the default,
// while YOBI2, left alone, reads back as its default.
TEST(EnvSettings, CaptionsDefaultOnlyWhenMissingAndSaveTrimmed) {
    ScopedSettings s;
    WriteText(s.path, ToSjis("[MASITEM]\r\nHINBAN=\r\nMCODE=メーカー品番\r\n"));
    clsEnvSettings env;
    env.Load();
    EXPECT_EQ(env.Captions,
              (std::array<std::string, 6>{"(その他費用)", "", "メーカー品番", "(予備1)", "(予備2)", "(予備3)"}));
    env.Captions[0] = "  送料 ";
    env.Captions[3] = "";
    env.Save();
    EXPECT_EQ(ReadItemCaption(ItemCaption::Etchi), "送料");
    EXPECT_EQ(ReadItemCaption(ItemCaption::Hinban), "");
    EXPECT_EQ(ReadItemCaption(ItemCaption::Yobi1), "");  // saved empty, not the default
    EXPECT_TRUE(IniFile(s.path).KeyExists("MASITEM", "YOBI1"));
    EXPECT_EQ(ReadItemCaption(ItemCaption::Yobi2), "(予備2)");
}
