// The main window driving the real windows it opens, as a user moves
// between them: item dialog, structure window, partner list, CSV dialog.
#include <QPushButton>
#include <QTreeWidget>

#include "app/exchange/ufinpexp.h"
#include "app/master/ufiment.h"
#include "app/master/uftori.h"
#include "app/structure/ufparts.h"
#include "tests/app/mainwindow_fixture.h"

namespace {
// Flattens the tree into its first-column texts in pre-order, a parent before its children,
// indenting each by two spaces per level: a top-level B01 with a child U01 gives "B01" then "
// U01".
QStringList TreeTexts(QTreeWidget* tree) {
    QStringList out;
    // A std::function is used because the lambda calls itself, and a plain auto lambda cannot name
    // itself inside its own initializer.
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* n, int depth) {
        out << QString(depth * 2, ' ') + n->text(0);
        for (int i = 0; i < n->childCount(); ++i) walk(n->child(i), depth + 1);
    };
    for (int i = 0; i < tree->topLevelItemCount(); ++i) walk(tree->topLevelItem(i), 0);
    return out;
}
}  // namespace

using Integration = MainWindowTest;

// The handler pushed onto fake.modal before each trigger receives the widget the action shows
// modally, and the handler's return value is taken as that modal's result.
TEST_F(Integration, AddAndEditAnItemThroughTheItemDialog) {
    std::string path = DataFile("a.mdb", {{"B01", 2, "本体"}});
    Start();
    OpenFile(path);
    // ｱｲﾃﾑ追加: the dialog opens empty in add mode; the user types and presses OK.
    fake.modal.push_back([](QWidget* w) {
        auto* d = qobject_cast<TfrmMasItem*>(w);
        EXPECT_NE(d, nullptr);
        // When the cast fails, the EXPECT above has already recorded the failure, and returning 0
        // keeps the handler from dereferencing null.
        if (!d) return 0;
        EXPECT_EQ(d->edtCd->text(), "");
        d->edtCd->setText("P'01");
        d->edtName->setText("ﾎﾞﾙﾄ 表示");
        d->rgKBN->SetItemIndex(3);  // parts (set, body, unit, parts)
        d->btnOK->click();
        // Returns the dialog's own result after OK, so an OK that the dialog refuses is seen as
        // not accepted.
        return d->result();
    });
    frmItem->ItemAddAct->trigger();
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
    ASSERT_NE(RowOf("P'01"), -1);
    // After an add, the new item is the one and only selected row.
    EXPECT_EQ(frmItem->lvMain->SelectedRows(), QList<int>{RowOf("P'01")});
    EXPECT_EQ(List()->Row(RowOf("P'01")).texts.value(1), "ﾎﾞﾙﾄ 表示");

    // ｱｲﾃﾑ編集 of that item: the dialog shows it; a new name is saved and the
    // list is searched again with the item selected.
    fake.modal.push_back([](QWidget* w) {
        auto* d = qobject_cast<TfrmMasItem*>(w);
        if (!d) return 0;
        EXPECT_EQ(d->edtCd->text(), "P'01");
        d->edtName->setText("ﾎﾞﾙﾄ M6");
        d->btnOK->click();
        return d->result();
    });
    // Edit works on the current selection, which the add left on P'01.
    frmItem->ItemEditAct->trigger();
    ASSERT_NE(RowOf("P'01"), -1);
    EXPECT_EQ(List()->Row(RowOf("P'01")).texts.value(1), "ﾎﾞﾙﾄ M6");
    EXPECT_EQ(frmItem->lvMain->SelectedRows(), QList<int>{RowOf("P'01")});

    // Cancelling leaves the list as it was.
    fake.modal.push_back([](QWidget* w) {
        auto* d = qobject_cast<TfrmMasItem*>(w);
        // Any cast result ends in 0, so a cancel never counts as accepted.
        if (d) d->btnCancel->click();
        return 0;
    });
    frmItem->ItemEditAct->trigger();
    EXPECT_EQ(List()->Row(RowOf("P'01")).texts.value(1), "ﾎﾞﾙﾄ M6");
}

// The structure rows are B01→U01, U01→P01 and B02→P01, where P01 has kind 0. Selecting both bodies
// should give a tree holding the bodies and the unit but not the part.
TEST_F(Integration, StructureWindowOpensOnTheSelectedBodies) {
    std::string path =
        DataFile("s.mdb", {{"B01", 2, "本体1"}, {"B02", 2, "本体2"}, {"U01", 1, "ﾕﾆｯﾄ"}, {"P01", 0, "部品"}});
    {
        // The rows are written with a separate connection, which is closed before the main window
        // opens the same file.
        clsDao dao;
        dao.OpenDatabase(path);
        dao.Execute("INSERT INTO iStruct VALUES ('B01', 'U01', 2, 1, 0)");
        dao.Execute("INSERT INTO iStruct VALUES ('U01', 'P01', 3, 1, 0)");
        dao.Execute("INSERT INTO iStruct VALUES ('B02', 'P01', 1, 1, 0)");
        dao.Close();
    }
    Start();
    OpenFile(path);
    Search();
    Select({"B01", "B02"});
    // ASSERT stops here if the action is disabled. Otherwise the trigger would do nothing and the
    // tree would stay empty, which gives a misleading mismatch.
    ASSERT_TRUE(frmItem->PartsFormCallAct->isEnabled());
    QStringList tree;
    fake.modal.push_back([&](QWidget* w) {
        auto* p = qobject_cast<TfrmParts*>(w);
        if (p) tree = TreeTexts(p->treeSt);
        return 0;
    });
    frmItem->PartsFormCallAct->trigger();
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
    // Parts are never nodes of the tree.
    EXPECT_EQ(tree, (QStringList{"B01", "  U01", "B02"}));
}

// One supplier row is inserted directly. The partner window's find action, run while the window is
// modal, must list exactly that row from the file the main window has open.
TEST_F(Integration, PartnerListSearchesTheOpenFile) {
    std::string path = DataFile("t.mdb", {});
    {
        clsDao dao;
        dao.OpenDatabase(path);
        dao.Execute("INSERT INTO MasTori (KBN, CD, NAME, RNAME) VALUES (1, 'S1', '仕入先一', '仕一')");
        dao.Close();
    }
    Start();
    OpenFile(path);
    // Starting at -1 keeps a window that never appeared apart from one that found nothing.
    int rows = -1;
    fake.modal.push_back([&](QWidget* w) {
        auto* t = qobject_cast<TfrmTori*>(w);
        if (!t) return 0;
        t->ItemListFindAct->trigger();
        rows = t->lvMain->Model()->Count();
        return 0;
    });
    frmItem->TMastaSetAct->trigger();
    EXPECT_EQ(rows, 1);
}

// The import dialog is driven with the opened file as its target. The test checks that the main
// window has closed the file while the dialog is up and has reopened the same path afterwards.
TEST_F(Integration, ImportClosesAndReopensTheOpenFile) {
    std::string path = DataFile("i.mdb", {{"B01", 2, "本体"}});
    std::string csv = dir.File("items.csv");
    // An item line in the export layout: 27 values.
    std::string line = "P9,0,ﾈｼﾞ";
    // "P9,0,ﾈｼﾞ" holds 3 values, and the loop for i = 3..26 adds 24 commas, which gives 24 more
    // empty values: 27 in all.
    for (int i = 3; i < 27; ++i) line += ",";
    WriteText(csv, line + "\r\n");
    Start();
    OpenFile(path);
    bool closedDuringDialog = false;
    fake.modal.push_back([&](QWidget* w) {
        auto* d = qobject_cast<TfrmInpExp*>(w);
        if (!d) return 0;
        // An empty path on the main window's connection is taken to mean the file was closed
        // before the dialog was shown.
        closedDuringDialog = frmItem->Dao->GetPath().empty();
        d->edtMdb->setText(QString::fromStdString(path));
        d->chkItem->setChecked(true);
        d->edtICsv->setText(QString::fromStdString(csv));
        d->actOK->trigger();
        // Returns 1 as the dialog's accepted result after the OK action has run the import.
        return 1;
    });
    frmItem->ImportFileAct->trigger();
    EXPECT_TRUE(closedDuringDialog);
    EXPECT_EQ(OpenPath(), path);
    EXPECT_TRUE(Errors().isEmpty()) << Errors().join("\n").toStdString();
    // The list is searched again, because the imported row shows only after a new search.
    Search();
    EXPECT_NE(RowOf("P9"), -1);
}
