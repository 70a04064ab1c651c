// The main window: start-up and settings, the search list and the item
// commands, driven offscreen through the platform fake.
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <cerrno>
#include <cstring>
#include <map>

#include "app/dialogs/ufmsg.h"
#include "app/widgets/fracommon.h"
#include "common/fileutil.h"
#include "datastore/udaors.h"
#include "tests/app/mainwindow_fixture.h"

namespace {

// Eight items covering all four KBN values, with a code holding a quote to test escaping and a
// full-width code to test Shift-JIS ordering.
const std::vector<TestItem> kItems = {
    {"B-200", 2, "本体B", "箱", "L"}, {"B-100", 2, "本体A", "箱", "M"}, {"U-1", 1, "ﾕﾆｯﾄ1", "組", ""},
    {"P-1", 0, "ねじ", "M3", "10mm"}, {"P-2", 0, "ナット", "M3", ""},   {"S-1", 3, "セットα", "", ""},
    {"A'1", 0, "引用符", "", ""},     {"Ａ2", 1, "全角", "", ""},
};

}  // namespace

// --- start-up and settings ---------------------------------------------------

TEST_F(MainWindowTest, StartsWithTheDefaultsAndWritesEveryKeyAtExit) {
    // No settings file exists, so every setting takes its default.
    Start();
    frmItem->show();
    for (QCheckBox* c : {frmItem->chkSet, frmItem->chkHontai, frmItem->chkUnit, frmItem->chkParts})
        EXPECT_TRUE(c->isChecked()) << c->objectName().toStdString();
    EXPECT_EQ(frmItem->size(), QSize(733, 510));
    EXPECT_EQ(frmItem->lvMain->ColumnWidths(), (QList<int>{250, 200, 200, 200}));
    EXPECT_EQ(Caption(), "構成表管理プログラム");
    EXPECT_EQ(OpenPath(), "");
    EXPECT_EQ(List()->Count(), 0);
    EXPECT_LT(frmItem->tbarTool->x(), frmItem->pnlSearch->x()) << "tool bar first, one row";
    EXPECT_EQ(frmItem->tbarTool->y(), frmItem->pnlSearch->y());
    // The tool bar's width is the COOL_1W value written at exit.
    EXPECT_EQ(frmItem->tbarTool->width(), 398);

    // Start states: the selection commands wait for a selection, 印刷 for rows.
    std::vector<std::pair<QAction*, bool>> states = {
        {frmItem->FileNewAct, true},        {frmItem->FileOpenAct, true},     {frmItem->FileSaveAct, true},
        {frmItem->FileCompactAct, true},    {frmItem->PrintAct, false},       {frmItem->ProgramEndAct, true},
        {frmItem->PartsFormCallAct, false}, {frmItem->ItemEditAct, false},    {frmItem->ItemAddAct, true},
        {frmItem->ItemDelAct, false},       {frmItem->ItemCopyAddAct, false}, {frmItem->KankyoSetAct, true},
        {frmItem->TMastaSetAct, true},      {frmItem->OrderAct, true},        {frmItem->SupAct, true},
        {frmItem->ImportFileAct, true},     {frmItem->ExportFileAct, true},   {frmItem->HelpAct, true},
        {frmItem->VersionDspAct, true},     {frmItem->ItemListFindAct, true},
    };
    for (auto [a, enabled] : states) EXPECT_EQ(a->isEnabled(), enabled) << a->text().toStdString();
    // Starting without a data file shows no dialog or message.
    EXPECT_TRUE(fake.calls.empty());

    // Stop destroys the windows, which writes the settings checked below.
    Stop();
    std::map<std::string, std::string> expected = {
        {"CHKS_BODY", "1"}, {"CHKS_UNIT", "1"}, {"CHKS_PARTS", "1"}, {"CHKS_SET", "1"},   {"COOL_1", "1"},
        {"COOL_2", "2"},    {"COOL_1B", "1"},   {"COOL_2B", "0"},    {"COOL_1W", "398"},  {"MLIST1W", "250"},
        {"MLIST2W", "200"}, {"MLIST3W", "200"}, {"MLIST4W", "200"},  {"FM_WIDTH", "733"}, {"FM_HEIGHT", "510"},
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(Setting("PREFORM", key), value) << key;
    // These keys' values are not fixed by the test, so only their presence is checked.
    for (const char* key : {"COOL_2W", "FM_TOP", "FM_LEFT"}) EXPECT_NE(Setting("PREFORM", key), "<missing>") << key;
    // PATH is empty because no file was open at exit.
    EXPECT_EQ(Setting("DATABASE", "PATH"), "");
    EXPECT_TRUE(fake.calls.empty());
}

TEST_F(MainWindowTest, AppliesTheStoredKeysAndWritesTheChangedLayoutBack) {
    std::string data = DataFile("data.mdb", kItems);
    // CRLF line ends, CHKS_UNIT empty, CHKS_BODY missing and one key the program does not use.
    WriteText(ini, "[DATABASE]\r\nPATH=" + data +
                       "\r\n[PREFORM]\r\nCHKS_SET=0\r\nCHKS_UNIT=\r\nCHKS_PARTS=1\r\nCOOL_1=2\r\nCOOL_1W=260\r\n"
                       "MLIST2W=120\r\nFM_WIDTH=800\r\nFM_HEIGHT=600\r\nOTHER_KEY=kept\r\n");
    Start();
    frmItem->show();
    EXPECT_FALSE(frmItem->chkSet->isChecked());
    EXPECT_TRUE(frmItem->chkUnit->isChecked()) << "an empty value leaves the box checked";
    EXPECT_TRUE(frmItem->chkParts->isChecked());
    EXPECT_TRUE(frmItem->chkHontai->isChecked()) << "a missing key leaves the box checked";
    EXPECT_EQ(frmItem->size(), QSize(800, 600));
    EXPECT_EQ(frmItem->lvMain->ColumnWidths(), (QList<int>{250, 120, 200, 200}));
    // COOL_1=2 puts the search panel band first.
    EXPECT_LT(frmItem->pnlSearch->x(), frmItem->tbarTool->x()) << "COOL_1=2: the search panel first";
    EXPECT_EQ(frmItem->pnlSearch->width(), 260);
    EXPECT_EQ(OpenPath(), data);
    EXPECT_EQ(Caption().toStdString(), "構成表管理ﾌﾟﾛｸﾞﾗﾑ [" + data + "]");
    // A remembered file is opened at start but not searched.
    EXPECT_EQ(List()->Count(), 0) << "the list stays empty until a search";

    // A box and a column width are changed so the exit can be checked to write them back.
    frmItem->chkHontai->setChecked(false);
    frmItem->lvMain->setColumnWidth(3, 90);
    Search();
    EXPECT_EQ(frmItem->lvMain->ColumnWidths(), (QList<int>{250, 120, 200, 90})) << "a search keeps the widths";
    Stop();
    EXPECT_EQ(Setting("PREFORM", "COOL_1"), "2");
    // With the search panel first, the tool bar band is written as COOL_2=1.
    EXPECT_EQ(Setting("PREFORM", "COOL_2"), "1");
    EXPECT_EQ(Setting("PREFORM", "COOL_1W"), "260");
    EXPECT_EQ(Setting("PREFORM", "CHKS_BODY"), "0");
    EXPECT_EQ(Setting("PREFORM", "CHKS_SET"), "0");
    // The empty value read at start is written back as 1, the box's checked state.
    EXPECT_EQ(Setting("PREFORM", "CHKS_UNIT"), "1");
    EXPECT_EQ(Setting("PREFORM", "MLIST4W"), "90");
    // A key the program does not use survives the rewrite.
    EXPECT_EQ(Setting("PREFORM", "OTHER_KEY"), "kept");
    EXPECT_EQ(Setting("DATABASE", "PATH"), data);
}

TEST_F(MainWindowTest, SecondBandOnItsOwnRow) {
    // COOL_2B=1 puts the second band on a row of its own, so the tool bar sits above the search
    // panel.
    WriteText(ini, "[PREFORM]\r\nCOOL_2B=1\r\n");
    Start();
    frmItem->show();
    EXPECT_LT(frmItem->tbarTool->y(), frmItem->pnlSearch->y());
    Stop();
    // COOL_1 keeps its default of 1.
    EXPECT_EQ(Setting("PREFORM", "COOL_1"), "1");
    EXPECT_EQ(Setting("PREFORM", "COOL_2B"), "1");
}

TEST_F(MainWindowTest, RemembersFilesThatCannotBeReopenedAsNone) {
    struct Case {
        const char* what;
        std::string path;
        int errors;  // reports of the open error
        QString caption;
    };
    // A version-1 file with no items.
    std::string old = DataFile("old.mdb", {}, false);
    std::string text = dir.File("notes.mdb");
    WriteText(text, "not a data file\n");
    // A missing file leaves the full-width title, while a file that was tried and dropped leaves
    // empty brackets in the title.
    const std::vector<Case> cases = {
        {"a file that no longer exists", dir.File("gone.mdb"), 0, "構成表管理プログラム"},
        {"a version-1 file, closed silently", old, 0, "構成表管理ﾌﾟﾛｸﾞﾗﾑ []"},
        {"a text file", text, 1, "構成表管理ﾌﾟﾛｸﾞﾗﾑ []"},
    };
    // Each case is a full start and stop with its own settings file.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(ini, "[DATABASE]\r\nPATH=" + c.path + "\r\n");
        fake.Clear();
        Start();
        EXPECT_EQ(OpenPath(), "");
        EXPECT_EQ(Caption(), c.caption);
        EXPECT_EQ(Errors().size(), c.errors);
        EXPECT_TRUE(Infos().isEmpty());
        Stop();
        // Whatever the reason, the path that could not be reopened is forgotten at exit.
        EXPECT_EQ(Setting("DATABASE", "PATH"), "");
    }
    // The failed open did not write the text file.
    EXPECT_EQ(ReadText(text), "not a data file\n");
}

// A file named on the command line (Velmo FILE, as a desktop's "Open with"
// passes it) is opened in place of the remembered one, and refused with the
// messages of ﾌｧｲﾙを開く when it is not a data file of the current layout.
TEST_F(MainWindowTest, AFileGivenAtStartIsOpenedInsteadOfTheRememberedOne) {
    // Both files are of the current layout, so only the given one should end up open.
    std::string remembered = DataFile("remembered.mdb", kItems);
    std::string given = DataFile("given.mdb", kItems);
    std::string old = DataFile("old.mdb", {}, false);
    std::string text = dir.File("notes.mdb");
    WriteText(text, "not a data file\n");
    struct Case {
        const char* what;
        std::string path;
        std::string opened;
        int errors, infos;
        QString caption;
    };
    // A version-1 file gives an info message, while a text file or a missing one gives an error;
    // all three leave nothing open.
    const std::vector<Case> cases = {
        {"a data file", given, given, 0, 0, QString::fromStdString("構成表管理ﾌﾟﾛｸﾞﾗﾑ [" + given + "]")},
        {"a version-1 file", old, "", 0, 1, "構成表管理プログラム"},
        {"a text file", text, "", 1, 0, "構成表管理プログラム"},
        {"a missing file", dir.File("gone.mdb"), "", 1, 0, "構成表管理プログラム"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteText(ini, "[DATABASE]\r\nPATH=" + remembered + "\r\n");
        fake.Clear();
        // With false, the start leaves the remembered PATH unopened, as the next check shows.
        CreateWindows(false);
        EXPECT_EQ(OpenPath(), "") << "the remembered file is not opened first";
        frmItem->OpenNamed(c.path);
        EXPECT_EQ(OpenPath(), c.opened);
        EXPECT_EQ(Caption(), c.caption);
        EXPECT_EQ(Errors().size(), c.errors);
        EXPECT_EQ(Infos().size(), c.infos);
        Stop();
        // PATH at exit is whatever ended open, so a refused file also drops the remembered one.
        EXPECT_EQ(Setting("DATABASE", "PATH"), c.opened);
    }
    EXPECT_EQ(ReadText(text), "not a data file\n");
    // Trying to open the missing file did not create it.
    EXPECT_FALSE(FileExists(dir.File("gone.mdb")));
}

TEST_F(MainWindowTest, SettingsFileThatCannotBeWrittenIsReportedAtExit) {
    WriteText(dir.File("plain-file"), "");
    // The settings file's folder is a plain file, so writing it fails with ENOTDIR.
    std::string unwritable = dir.File("plain-file/Velmo.ini");  // its folder is a file
    SetSettingsPath(unwritable);
    Start();
    Stop();
    ASSERT_EQ(Infos().size(), 1);
    // The error text comes from strerror, so the expected message is built with the same call and
    // holds whatever text the locale gives.
    EXPECT_EQ(Infos()[0].toStdString(), "設定ファイル " + unwritable + " に書き込めません。(" + std::strerror(ENOTDIR) +
                                            ")\nｳｨﾝﾄﾞｳの配置と開いているﾃﾞｰﾀﾌｧｲﾙは次回の起動に引き継がれません。\n");
    EXPECT_TRUE(Errors().isEmpty());
    // Nothing was created at the unwritable path.
    EXPECT_FALSE(FileExists(unwritable));
}

TEST_F(MainWindowTest, MenusAndToolBarFollowTheDesign) {
    Start();
    QStringList menus;
    for (QAction* a : frmItem->menuBar()->actions()) menus << a->text();
    EXPECT_EQ(menus, (QStringList{"ﾌｧｲﾙ(&F)", "編集(&E)", "ﾂｰﾙ(&T)", "ﾍﾙﾌﾟ(&H)"}));
    // Separators are listed as "-" so the menu layout can be compared as one list.
    auto names = [](const QList<QAction*>& actions) {
        QStringList out;
        for (QAction* a : actions) out << (a->isSeparator() ? QString("-") : a->text());
        return out;
    };
    EXPECT_EQ(names(frmItem->menuBar()->actions()[0]->menu()->actions()),
              (QStringList{"新規作成(&N)", "ﾌｧｲﾙを開く(&O)", "ｻｰﾊﾞｰに接続(&V)...", "名前をつけて保存(&S)", "-",
                           "MDBﾌｧｲﾙ最適化(&C)", "-", "印刷(&P)", "ラベル印刷(&L)...", "-", "終了(&X)"}));
    // The designed pop-up, then the structure tools and the labels after a
    // separator each.
    EXPECT_EQ(names(frmItem->mnuListView->actions()),
              (QStringList{"ｱｲﾃﾑ追加(&A)", "ｱｲﾃﾑｺﾋﾟｰ追加(&C)", "ｱｲﾃﾑ編集(&E)", "ｱｲﾃﾑ削除(&D)", "-", "構成表(&P)", "-",
                           "構成比較(&M)...", "一括置換(&R)...", "構成コピー(&Y)...", "-", "ラベル印刷(&L)..."}));
    EXPECT_EQ(names(frmItem->menuBar()->actions()[1]->menu()->actions()),
              (QStringList{"構成表(&P)", "-", "ｱｲﾃﾑ編集(&E)", "ｱｲﾃﾑ追加(&A)", "ｱｲﾃﾑ削除(&D)", "ｱｲﾃﾑｺﾋﾟｰ追加(&C)", "-",
                           "構成比較(&M)...", "一括置換(&R)...", "構成コピー(&Y)..."}));
    QStringList hints;
    // Separators become "-", and the other actions are listed by the tooltip of their button; an
    // action without a QToolButton adds nothing.
    for (QAction* a : frmItem->tbarTool->actions()) {
        if (a->isSeparator())
            hints << "-";
        else if (auto* b = qobject_cast<QToolButton*>(frmItem->tbarTool->widgetForAction(a)))
            hints << b->toolTip();
    }
    EXPECT_EQ(hints,
              (QStringList{"終了", "印刷", "-", "構成表", "-", "ｱｲﾃﾑ編集", "ｱｲﾃﾑ追加", "ｱｲﾃﾑ削除", "ｱｲﾃﾑｺﾋﾟｰして追加",
                           "-", "環境設定", "取引先設定", "生産計画", "発注支援", "-", "ヘルプ"}));
}

TEST(FrameImages, EveryIndexHasItsOwnPicture) {
    // Each icon is rendered at 16×16 and its raw pixel bytes are kept, so two indices with the
    // same picture are caught.
    auto distinct = [](int count, QIcon (*icon)(int)) {
        QSet<QByteArray> seen;
        for (int i = 0; i < count; ++i) {
            QImage img = icon(i).pixmap(16, 16).toImage();
            EXPECT_FALSE(img.isNull()) << i;
            QByteArray bytes(reinterpret_cast<const char*>(img.constBits()), img.sizeInBytes());
            EXPECT_FALSE(seen.contains(bytes)) << "image " << i << " repeats another";
            seen.insert(bytes);
        }
        // An index equal to the count, or -1, gives a null icon.
        EXPECT_TRUE(icon(count).isNull());
        EXPECT_TRUE(icon(-1).isNull());
    };
    distinct(TframeCommon::tiCount, TframeCommon::ToolbarIcon);
    distinct(TframeCommon::kGridItemCount, TframeCommon::GridItemIcon);
}

// --- the search list ---------------------------------------------------------

TEST_F(MainWindowTest, SearchListsTheCheckedCategoriesInShiftJisOrder) {
    Start();
    OpenFile(DataFile("data.mdb", kItems));
    Search();
    // Ａ (full width, 0x8260) sorts after the ASCII codes in Shift-JIS bytes.
    EXPECT_EQ(Column(0), (QStringList{"A'1", "B-100", "B-200", "P-1", "P-2", "S-1", "U-1", "Ａ2"}));
    // Row images follow the category, not the KBN value: KBN 2 gives 0, 1 gives 1, 0 gives 2 and 3
    // gives 5.
    EXPECT_EQ(List()->Row(RowOf("B-100")).image, 0);
    EXPECT_EQ(List()->Row(RowOf("U-1")).image, 1);
    EXPECT_EQ(List()->Row(RowOf("P-1")).image, 2);
    EXPECT_EQ(List()->Row(RowOf("S-1")).image, 5);
    EXPECT_EQ(List()->Row(RowOf("P-1")).texts, (QStringList{"P-1", "ねじ", "M3", "10mm"}));
    // The count text ends with two full-width spaces.
    EXPECT_EQ(frmItem->sbarPanel1->text(), "該当件数: 8件　　");
    EXPECT_TRUE(frmItem->PrintAct->isEnabled());
    EXPECT_EQ(fake.waitDepth, 0);

    struct Case {
        QString find;
        bool body, unit, parts, set;
        QStringList codes;
    };
    // Each case sets all four category boxes and the find text before its search.
    const std::vector<Case> cases = {
        {"B", true, false, true, false, {"B-100", "B-200"}},
        {"b-1", true, true, true, true, {"B-100"}},  // letters match either case
        {"A'", true, true, true, true, {"A'1"}},     // a quote searches instead of failing
        {"   ", false, false, true, false, {"A'1", "P-1", "P-2"}},
        {"Z", true, true, true, true, {}},
        {"?-#", true, true, true, true, {"B-100", "B-200", "P-1", "P-2", "S-1", "U-1"}},  // wildcards as typed
        {"[!B]-", true, true, true, true, {"P-1", "P-2", "S-1", "U-1"}},
        {"[B", true, true, true, true, {}},  // a '[' without its ']' stands for itself
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.find.toStdString());
        CheckCategories(c.body, c.unit, c.parts, c.set);
        Search(c.find);
        EXPECT_EQ(Column(0), c.codes);
        // The count text follows the number of listed rows.
        EXPECT_EQ(frmItem->sbarPanel1->text(), QString("該当件数: %1件　　").arg(c.codes.size()));
        // 印刷 is enabled only while the list has rows.
        EXPECT_EQ(frmItem->PrintAct->isEnabled(), !c.codes.isEmpty());
    }
    EXPECT_TRUE(Errors().isEmpty());
}

TEST_F(MainWindowTest, EnterInTheSearchBoxSearches) {
    Start();
    OpenFile(DataFile("data.mdb", kItems));
    frmItem->edtFind->clear();
    // Real key events are typed after the box is cleared, so the text is exactly what was typed.
    QTest::keyClicks(frmItem->edtFind, "B");
    QTest::keyClick(frmItem->edtFind, Qt::Key_Return);
    EXPECT_EQ(Column(0), (QStringList{"B-100", "B-200"}));
    // The keypad's Enter too.
    QTest::keyClicks(frmItem->edtFind, "-1");
    QTest::keyClick(frmItem->edtFind, Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(Column(0), (QStringList{"B-100"}));
}

TEST_F(MainWindowTest, SearchThatFailsLeavesAnEmptyWorkingList) {
    Start();
    OpenFile(DataFile("data.mdb", kItems));
    Search("B");
    // The search statement fails (its table is gone for a moment).
    auto rename = [](const char* from, const char* to) {
        frmItem->Dao->GetDatabase()->Prepare(std::string("ALTER TABLE ") + from + " RENAME TO " + to)->Step();
    };
    rename("MasItem", "MasItemAway");
    // The table is restored right after the failing search, so the later search can succeed.
    Search("B");
    rename("MasItemAway", "MasItem");
    EXPECT_EQ(Errors().size(), 1);
    EXPECT_EQ(List()->Count(), 0);
    EXPECT_EQ(frmItem->sbarPanel1->text(), "");
    EXPECT_FALSE(frmItem->PrintAct->isEnabled());
    EXPECT_EQ(fake.waitDepth, 0);
    // Updates of the list view are on again after the failed search.
    EXPECT_TRUE(frmItem->lvMain->updatesEnabled());
    Search("B");
    EXPECT_EQ(List()->Count(), 2);
}

TEST_F(MainWindowTest, SearchWithoutACategoryKeepsTheList) {
    Start();
    OpenFile(DataFile("data.mdb", kItems));
    Search("B");
    // With all four boxes unchecked the search is refused.
    CheckCategories(false, false, false, false);
    Search();
    EXPECT_EQ(Infos(), QStringList{"検索する区分(ｾｯﾄ/本体/ﾕﾆｯﾄ/ﾊﾟｰﾂ)を選択してください。\n"});
    EXPECT_EQ(Column(0), (QStringList{"B-100", "B-200"}));
}

TEST_F(MainWindowTest, HeaderClicksSortAndTheOrderSurvivesTheNextSearch) {
    Start();
    OpenFile(DataFile("data.mdb", kItems));
    Search("P");
    Select({"P-1"});
    // The cache key of a header section's icon; a section without an icon gives 0.
    auto mark = [&](int section) {
        return List()->headerData(section, Qt::Horizontal, Qt::DecorationRole).value<QIcon>().cacheKey();
    };
    // GridItemIcon 3 marks an ascending column and 4 a descending one.
    const qint64 asc = TframeCommon::GridItemIcon(3).cacheKey(), desc = TframeCommon::GridItemIcon(4).cacheKey();
    EXPECT_EQ(mark(0), asc);

    // SortColumn is the section plus one, negative when descending: section 1 gives 2, and a
    // second click gives -2.
    frmItem->lvMain->header()->sectionClicked(1);
    EXPECT_EQ(frmItem->SortColumn, 2);
    EXPECT_EQ(Column(1), (QStringList{"ねじ", "ナット"}));
    frmItem->lvMain->header()->sectionClicked(1);
    EXPECT_EQ(frmItem->SortColumn, -2);
    EXPECT_EQ(Column(1), (QStringList{"ナット", "ねじ"}));
    EXPECT_EQ(mark(1), desc);
    // The column sorted before loses its mark.
    EXPECT_EQ(mark(0), 0);
    EXPECT_EQ(frmItem->lvMain->SelectedRows(), QList<int>{RowOf("P-1")}) << "the selection moves with its row";

    // The new search keeps the sort, so all eight rows come in descending name order.
    Search("");
    EXPECT_EQ(frmItem->SortColumn, -2);
    // 全 (0x9153) is above 引 (0x88F8) in Shift-JIS, below it in UTF-8.
    EXPECT_EQ(Column(1), (QStringList{"ﾕﾆｯﾄ1", "本体B", "本体A", "全角", "引用符", "ナット", "セットα", "ねじ"}));
    EXPECT_EQ(mark(1), desc);
}

TEST_F(MainWindowTest, SelectionEnablesTheItemCommands) {
    Start();
    OpenFile(DataFile("data.mdb", kItems));
    Search();
    struct Case {
        QStringList rows;
        bool single;  // edit, delete, copy
        bool parts;   // 構成表
    };
    // Edit, delete and copy need exactly one row, while 構成表 needs at least one row and no part
    // among them.
    const std::vector<Case> cases = {
        {{}, false, false},
        {{"B-100"}, true, true},
        {{"P-1"}, true, false},
        {{"B-100", "P-1"}, false, false},
        {{"B-100", "B-200"}, false, true},
        {{"S-1", "U-1"}, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows.join(",").toStdString());
        Select(c.rows);
        EXPECT_EQ(frmItem->ItemEditAct->isEnabled(), c.single);
        EXPECT_EQ(frmItem->ItemDelAct->isEnabled(), c.single);
        EXPECT_EQ(frmItem->ItemCopyAddAct->isEnabled(), c.single);
        EXPECT_EQ(frmItem->PartsFormCallAct->isEnabled(), c.parts);
    }
}

TEST_F(MainWindowTest, SearchSelectsTheGivenCode) {
    Start();
    OpenFile(DataFile("data.mdb", kItems));
    frmItem->SearchItem("P-2");
    EXPECT_EQ(frmItem->lvMain->SelectedRows(), QList<int>{RowOf("P-2")});
    EXPECT_TRUE(frmItem->ItemEditAct->isEnabled());
    // The selection is cleared when no row's code matches exactly.
    frmItem->SearchItem("p-2");  // exact caption only
    EXPECT_TRUE(frmItem->lvMain->SelectedRows().isEmpty());
}

TEST_F(MainWindowTest, ListKeysMoveByRowsAndScrollSideways) {
    Start();
    frmItem->show();
    // Columns wider than the window, so Right and Left have room to scroll.
    frmItem->lvMain->SetColumnWidths({600, 600, 600, 600});  // wider than the window: room to scroll
    OpenFile(DataFile("data.mdb", kItems));
    Search();
    TListView* lv = frmItem->lvMain;
    lv->setFocus();
    lv->SelectRow(2);
    // Index of the last row, the target of End.
    const int last = List()->Count() - 1;
    struct Case {
        Qt::Key key;
        int row;       // the selected row after the key
        int scrolled;  // -1 left of where it was, 0 unchanged, 1 right of it
    } cases[] = {
        {Qt::Key_End, last, 0}, {Qt::Key_Home, 0, 0},  {Qt::Key_Down, 1, 0},
        {Qt::Key_Right, 1, 1},  {Qt::Key_Left, 1, -1}, {Qt::Key_Tab, 1, 0},
    };
    for (const Case& c : cases) {
        int before = lv->horizontalScrollBar()->value();
        QTest::keyClick(lv, c.key);
        EXPECT_EQ(lv->SelectedRows(), QList<int>{c.row}) << c.key;
        // Every key keeps the current column at 0.
        EXPECT_EQ(lv->currentIndex().column(), 0) << c.key;
        int after = lv->horizontalScrollBar()->value();
        // The difference of the two comparisons gives -1, 0 or 1 for the direction of the scroll.
        EXPECT_EQ((after > before) - (after < before), c.scrolled) << c.key;
    }
}

TEST_F(MainWindowTest, PrintHandsTheListInListOrderToTheItemReport) {
    Start();
    OpenFile(DataFile("data.mdb", kItems));
    // Parts are left out, so five of the eight items are listed.
    CheckCategories(true, true, false, true);
    Search();
    // The list starts ascending on column 0, so one click turns it to descending.
    frmItem->lvMain->header()->sectionClicked(0);  // code, descending
    frmItem->PrintAct->trigger();
    ASSERT_EQ(fake.previews.size(), 1u);
    // The last recorded call carries "wait".
    EXPECT_EQ(fake.calls.back().extra, "wait");
    const ReportSnapshot& r = fake.previews[0];
    EXPECT_EQ(r.id, ReportId::Item);
    EXPECT_EQ(r.title, "品目リスト");
    // Each line holds code, category, name, KEITAI and KIKAKU; Ａ2 comes first because its
    // Shift-JIS bytes are above every ASCII code.
    std::vector<std::vector<std::string>> expected = {
        {"Ａ2", "Unit", "全角", "", ""},       {"U-1", "Unit", "ﾕﾆｯﾄ1", "組", ""},    {"S-1", "Set", "セットα", "", ""},
        {"B-200", "Body", "本体B", "箱", "L"}, {"B-100", "Body", "本体A", "箱", "M"},
    };
    EXPECT_EQ(r.lines, expected);
}

// --- item commands -------------------------------------------------------------

TEST_F(MainWindowTest, DeleteAsksThroughTheMessageWindowAndDeletesOnYes) {
    Start();
    std::string data = DataFile("data.mdb", kItems);
    OpenFile(data);
    // ORDER is bracketed because it is a keyword; this plan row shows that deleting the item keeps
    // it.
    frmItem->Dao->Execute("INSERT INTO OrderPlan (OYM, CD, [ORDER]) VALUES ('202601', 'P-2', 1)");
    Search();
    Select({"P-2"});

    QStringList shown;
    // The first message window records its three labels and returns 0, so nothing is deleted.
    fake.modal.push_back([&](QWidget*) {
        shown = {frmMsg->lbl01->text(), frmMsg->lbl02->text(), frmMsg->lbl03->text()};
        return 0;  // いいえ
    });
    frmItem->ItemDelAct->trigger();
    EXPECT_EQ(shown, (QStringList{"品番: P-2(区分: ﾊﾟｰﾂ)", "通称名: ナット", "を削除しますか？"}));
    EXPECT_TRUE(Column(0).contains("P-2"));

    // The second one is answered はい, so P-2 is deleted.
    fake.modal.push_back([](QWidget*) {
        frmMsg->SetAnswer(1);  // はい
        return 1;
    });
    frmItem->ItemDelAct->trigger();
    EXPECT_FALSE(Column(0).contains("P-2"));
    // Seven of the eight items remain.
    EXPECT_EQ(List()->Count(), 7);
    // A connection of its own reads the file, independent of the window's.
    clsDao check;
    ASSERT_EQ(check.OpenDatabase(data), 0);
    clsDaoRs rs(check.GetDatabase());
    rs.OpenRecordset("SELECT * FROM OrderPlan WHERE CD = 'P-2'");
    EXPECT_FALSE(rs.IsEOF()) << "the plan rows of a deleted item stay";
    rs.Close();
    EXPECT_TRUE(Infos().isEmpty());
    EXPECT_TRUE(Errors().isEmpty());
}

TEST_F(MainWindowTest, ItemsUsedInAStructureAreNotDeleted) {
    Start();
    OpenFile(DataFile("data.mdb", kItems));
    // The doubled quote is SQL escaping for the code A'1; B-100 is the parent and A'1 the child.
    frmItem->Dao->Execute("INSERT INTO iStruct (CD1, CD2, INZU, KFLG, CFLG) VALUES ('B-100', 'A''1', 2, 1, 0)");
    Search();
    for (const char* code : {"A'1", "B-100"}) {  // child, parent
        SCOPED_TRACE(code);
        fake.Clear();
        Select({code});
        frmItem->ItemDelAct->trigger();
        EXPECT_EQ(Infos(), QStringList{"構成表に使用されています。削除できません。\n"});
        // The refusal comes before any message window is shown.
        EXPECT_TRUE(fake.Texts("modal").isEmpty());
        EXPECT_EQ(List()->Count(), 8);
    }
}

TEST_F(MainWindowTest, CommandsOpenTheirWindows) {
    Start();
    std::string data = DataFile("data.mdb", kItems);
    OpenFile(data);
    Search();
    // A selection without a part, so 構成表 is enabled.
    Select({"B-100", "S-1"});
    struct Case {
        QAction* action;
        const char* window;
    };
    // Each command must open exactly one modal window, recorded under its class name.
    const std::vector<Case> cases = {
        {frmItem->PartsFormCallAct, "TfrmParts"},
        {frmItem->KankyoSetAct, "TfrmSet"},
        {frmItem->TMastaSetAct, "TfrmTori"},
        {frmItem->OrderAct, "TfrmOrder"},
        {frmItem->SupAct, "TfrmSup"},
        {frmItem->VersionDspAct, "TfrmVersion"},
        {frmItem->ItemAddAct, "TfrmMasItem"},
    };
    for (const auto& c : cases) {
        fake.Clear();
        c.action->trigger();
        EXPECT_EQ(fake.Texts("modal"), QStringList{c.window});
        EXPECT_EQ(fake.waitDepth, 0);
    }
    // The item window was closed without saving, so the list keeps its eight rows.
    EXPECT_EQ(List()->Count(), 8) << "a cancelled item dialog does not search again";

    fake.Clear();
    frmItem->HelpAct->trigger();
    // Help hands ProgramDir()/Help/index.html to the shell.
    EXPECT_EQ(fake.Texts("shell"), QStringList{QString::fromStdString(ProgramDir() + "/Help/index.html")});
    EXPECT_TRUE(fake.Texts("info").isEmpty());
    // No program can open the page: the user is told so, with its path.
    fake.Clear();
    // The fake now reports that no program could open the page.
    fake.shellOpens = false;
    frmItem->HelpAct->trigger();
    ASSERT_EQ(fake.Texts("info").size(), 1);
    EXPECT_TRUE(fake.Texts("info")[0].contains(QString::fromStdString(ProgramDir() + "/Help/index.html")))
        << fake.Texts("info")[0].toStdString();
    // Restores the fake's default for the rest of the test.
    fake.shellOpens = true;

    // The CSV dialog works on the file with a connection of its own.
    for (QAction* a : {frmItem->ImportFileAct, frmItem->ExportFileAct}) {
        // While the import or export dialog is up, the window's own connection is closed, and the
        // same file is open again after the dialog.
        std::string during = "<not shown>";
        fake.modal.push_back([&](QWidget*) {
            during = frmItem->Dao->GetPath();
            return 0;
        });
        a->trigger();
        EXPECT_EQ(during, "");
        EXPECT_EQ(OpenPath(), data);
    }
    EXPECT_TRUE(Errors().isEmpty());

    frmItem->show();
    // 終了 hides the main window.
    frmItem->ProgramEndAct->trigger();
    EXPECT_FALSE(frmItem->isVisible());
}

TEST_F(MainWindowTest, CommandsThatNeedAFileSayHowToGetOne) {
    Start();
    struct Case {
        QAction* action;
        const char* lastLine;
    };
    // The search and compaction messages end with 検索, all the others with 編集.
    const std::vector<Case> cases = {
        {frmItem->ItemListFindAct, "検索を行ってください。"}, {frmItem->FileCompactAct, "検索を行ってください。"},
        {frmItem->ItemAddAct, "編集を行ってください。"},      {frmItem->OrderAct, "編集を行ってください。"},
        {frmItem->SupAct, "編集を行ってください。"},          {frmItem->FileSaveAct, "編集を行ってください。"},
        {frmItem->CompareAct, "編集を行ってください。"},      {frmItem->ReplaceAct, "編集を行ってください。"},
        {frmItem->CopyStructAct, "編集を行ってください。"},
    };
    for (const auto& c : cases) {
        fake.Clear();
        c.action->trigger();
        EXPECT_EQ(Infos(), QStringList{NoFileMessage(c.lastLine)}) << c.action->text().toStdString();
        // The only recorded call is the info message itself.
        EXPECT_EQ(fake.calls.size(), 1u) << "no dialog, no window";
    }
}

TEST_F(MainWindowTest, DataFileDeletedWhileOpenIsDroppedWithAMessage) {
    Start();
    std::string data = DataFile("data.mdb", kItems);
    OpenFile(data);
    Search();
    // The file is removed while the window still has it open.
    ASSERT_EQ(unlink(data.c_str()), 0);
    fake.Clear();
    Select({"B-100"});
    // Editing finds the file gone, names it in an info message and drops it.
    frmItem->ItemEditAct->trigger();
    ASSERT_EQ(Infos().size(), 1);
    EXPECT_TRUE(Infos()[0].contains(QString::fromStdString(data)));
    EXPECT_TRUE(Infos()[0].contains("見つかりません"));
    EXPECT_EQ(OpenPath(), "");
    EXPECT_EQ(Caption(), "構成表管理プログラム");
    // The list is emptied along with the file.
    EXPECT_EQ(List()->Count(), 0);
    EXPECT_TRUE(Errors().isEmpty());

    fake.Clear();
    // With nothing open, a search asks for a file.
    frmItem->ItemListFindAct->trigger();
    EXPECT_EQ(Infos(), QStringList{NoFileMessage("検索を行ってください。")});
    EXPECT_FALSE(FileExists(data)) << "nothing recreates the file";
}
