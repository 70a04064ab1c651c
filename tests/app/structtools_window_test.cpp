// 構成比較, 一括置換 and 構成コピー as a user reaches them: from the main
// window's item list (and 一括置換 from the structure window), offscreen, the
// platform fake answering the dialogs.
#include <gtest/gtest.h>
#include <QAction>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "app/master/ufiment.h"
#include "app/shell/globals.h"
#include "app/shell/ufitem.h"
#include "app/structure/ufcompare.h"
#include "app/structure/ufcopystruct.h"
#include "app/structure/ufparts.h"
#include "app/structure/ufreplace.h"
#include "app/widgets/listmodel.h"
#include "common/formats/sjis.h"
#include "common/settings.h"
#include "datastore/udaoment.h"
#include "datastore/udaors.h"
#include "tests/app/fakeplatform.h"
#include "tests/support/pdfcheck.h"
#include "tests/support/structdata.h"
#include "tests/support/testutil.h"

namespace {

using V = std::vector<std::string>;

// Body B1 holds unit U1 (x2) and part P (x1); U1 holds P (x3); body B2 holds
// P (x4) and PN already. Last month's copy of the file: B1 held P twice.
const char* kItems = "B1:2:1000 B2:2:0 B3:2:0 U1:1:100 P:0:10 PN:0:5";
// Lines read parent>child*quantity, which is also the form FileLines returns. In kItems the third
// field acts as each item's own cost: B1 = 1000 + 2×(U1 100 + 3×10) + 1×10 = 1,270.
const char* kLines = "B1>U1*2 B1>P*1 U1>P*3 B2>P*4 B2>PN*1";

// Fixture for the structure tools. It opens a data file in the main window with every item listed,
// then keeps the message log empty for the test itself.
class StructToolsWindow : public ::testing::Test {
protected:
    void SetUp() override {
        SetSettingsPath(dir.File("Velmo.ini"));
        // A mark the tests read back through Mark: tools that write lines leave it empty, and
        // tools that write nothing leave it in place.
        IniFile(dir.File("Velmo.ini")).WriteString("SupEnt", "YYYYMM", "20240101");
        path = MakeFile("data.mdb", kItems, kLines);
        // last has the same items, but B1 holds P twice and B2 holds nothing, for the compare
        // test's other file.
        last = MakeFile("last.mdb", kItems, "B1>U1*2 B1>P*2 U1>P*3");
        CreateWindows();
        // The fake answers the open-file dialog with path, so FileOpenAct opens it without a user.
        fake.fileNames.push_back(QString::fromStdString(path));
        frmItem->FileOpenAct->trigger();
        // Ticks every kind box and searches with no text, so every item is in lvMain, which Select
        // relies on.
        for (QCheckBox* c : {frmItem->chkSet, frmItem->chkHontai, frmItem->chkUnit, frmItem->chkParts})
            c->setChecked(true);
        frmItem->SearchItem(QString());
        // Drops the calls and messages from setup, so the checks see only the test's own.
        fake.Clear();
    }
    void TearDown() override {
        // Windows are destroyed while the settings path still points at the test's file.
        DestroyWindows();
        SetSettingsPath("");
    }
    std::string MakeFile(const std::string& name, const char* items, const char* lines) {
        std::string p = dir.File(name);
        CreateSchema(p, 0);
        clsDao d;
        // Opening must succeed before rows are inserted.
        EXPECT_EQ(d.OpenDatabase(p), 0);
        InsertItems(d, items);
        InsertLines(d, lines);
        return p;
    }
    // Picks each main-list row whose first column equals code.
    void Select(const QString& code) {
        TListModel* m = frmItem->lvMain->Model();
        for (int i = 0; i < m->Count(); ++i)
            if (m->Row(i).texts[0] == code) frmItem->lvMain->SelectRow(i);
    }
    // Opens a tool window from the main window and runs play in it while it
    // is shown.
    template <class Window>
    void Play(QAction* action, const std::function<void(Window&)>& play) {
        // The fake runs this callback in place of showing the window modally, so play acts on the
        // open window. The return value 0 is the dialog's result, and shown proves the action
        // reached a window of the expected class.
        bool shown = false;
        fake.modal.push_back([&](QWidget* w) {
            auto* t = qobject_cast<Window*>(w);
            EXPECT_NE(t, nullptr) << w->metaObject()->className();
            if (t) play(*t);
            shown = true;
            return 0;
        });
        action->trigger();
        EXPECT_TRUE(shown);
        // Any error message fails the test, with the messages printed.
        EXPECT_TRUE(fake.Texts("error").isEmpty()) << fake.Texts("error").join('\n').toStdString();
    }
    static V Rows(TListView* lv) {
        V out;
        for (int i = 0; i < lv->Model()->Count(); ++i) out.push_back(lv->Model()->Row(i).texts.join('|').toStdString());
        return out;
    }
    // Each row starts with its tick from column 0, "[x]" or "[ ]", followed by all columns joined
    // by '|'.
    static V Rows(QTreeWidget* t) {
        V out;
        for (int i = 0; i < t->topLevelItemCount(); ++i) {
            QTreeWidgetItem* it = t->topLevelItem(i);
            QStringList texts;
            for (int c = 0; c < t->columnCount(); ++c) texts << it->text(c);
            out.push_back((it->checkState(0) == Qt::Checked ? "[x]" : "[ ]") + texts.join('|').toStdString());
        }
        return out;
    }
    // Reads iStruct through the main window's open database, ordered by parent then child, so the
    // file's lines compare with V literals in a fixed order.
    V FileLines() {
        V out;
        clsDaoRs rs(frmItem->Dao->GetDatabase());
        rs.OpenRecordset("SELECT * FROM iStruct ORDER BY CD1, CD2");
        for (; !rs.IsEOF(); rs.MoveRecord(0))
            out.push_back(rs.Text("CD1") + ">" + rs.Text("CD2") + "*" + std::to_string(rs.Int("INZU")));
        rs.Close();
        return out;
    }
    std::string Mark() { return IniFile(dir.File("Velmo.ini")).ReadString("SupEnt", "YYYYMM", "<none>"); }

    FakePlatform fake;
    TempDir dir;
    std::string path, last;
};

TEST_F(StructToolsWindow, CompareAProductWithItsCopyInAnotherFile) {
    // With B1 selected, both code boxes start at B1 and file A is the open data file.
    Select("B1");
    Play<TfrmCompare>(frmItem->CompareAct, [&](TfrmCompare& w) {
        EXPECT_EQ(w.edtCodeA->text(), "B1");
        EXPECT_EQ(w.edtCodeB->text(), "B1");
        EXPECT_EQ(w.lblDataA->text().toStdString(), path);
        // Nothing compared yet: the commands say so.
        w.actPrint->trigger();
        EXPECT_EQ(fake.Texts("info"), QStringList{"比較を実行してから、もう一度選んでください。"});
        fake.Clear();
        // 参照 picks last month's file; all levels.
        fake.fileNames.push_back(QString::fromStdString(last));
        w.actRefer->trigger();
        EXPECT_EQ(w.edtDataB->text().toStdString(), last);
        w.rbAllLevels->setChecked(true);
        // Trace for all levels: P in B1 totals 2×3+1 = 7 in A and 2×3+2 = 8 in B, so it is
        // changed. U1 is 2 in both, so it is hidden.
        w.actRun->trigger();
        EXPECT_EQ(Rows(w.lvMain), V{"~|P|name of P|7|8"});
        EXPECT_EQ(w.lvMain->Model()->Row(0).color, QColor(190, 110, 0));
        EXPECT_EQ(w.lvMain->Model()->Row(0).image, 2);
        EXPECT_EQ(w.sbarCounts->text(), "追加: 0　削除: 0　変更: 1");
        // A is 1000 + 2×130 + 10 = 1,270; B adds one more P, giving 1,280.
        EXPECT_EQ(w.sbarCosts->text(), "費用計: 1,270 → 1,280");
        // The tick re-filters the last result without another run, bringing in the unchanged U1.
        w.chkUnchanged->setChecked(true);
        EXPECT_EQ(Rows(w.lvMain), (V{"~|P|name of P|7|8", "=|U1|name of U1|2|2"}));

        // 印刷: the preview of repCompare, both files named.
        w.actPrint->trigger();
        ASSERT_EQ(fake.previews.size(), 1u);
        const ReportSnapshot& r = fake.previews[0];
        EXPECT_EQ(r.id, ReportId::Compare);
        EXPECT_EQ(r.lines.size(), 2u);
        EXPECT_NE(r.subtitle.find("[" + last + "]"), std::string::npos) << r.subtitle;
        // The preview is shown without waiting for it to close.
        EXPECT_EQ(fake.calls.back().extra, "nowait");
        // CSV出力 and PDF出力 of the rows shown.
        fake.fileNames.push_back(QString::fromStdString(dir.File("diff.csv")));
        w.actCsv->trigger();
        // Shift-JIS with CRLF; names are quoted, codes and numbers are not.
        EXPECT_EQ(ReadText(dir.File("diff.csv")), ToSjis("差異,品番,通称名,員数A,員数B\r\n~,P,\"name of P\",7,8\r\n"
                                                         "=,U1,\"name of U1\",2,2\r\n"));
        fake.fileNames.push_back(QString::fromStdString(dir.File("diff.pdf")));
        w.actPdf->trigger();
        PdfDoc pdf = ReadPdf(dir.File("diff.pdf"));
        ASSERT_TRUE(pdf.ok);
        ASSERT_EQ(pdf.pages.size(), 1u);
        EXPECT_TRUE(pdf.pages[0].Has("構成比較"));
        EXPECT_TRUE(pdf.pages[0].Has("name"));
        EXPECT_EQ(fake.Texts("info").back(),
                  "PDFﾌｧｲﾙを出力しました。\n" + QString::fromStdString(dir.File("diff.pdf")));

        // One level, in the same data again, against another product.
        fake.Clear();
        w.actSameData->trigger();
        w.edtCodeB->setText("B2");
        w.rbOneLevel->setChecked(true);
        w.chkUnchanged->setChecked(false);
        w.actRun->trigger();
        // One level compares direct lines only: P is 1 in B1 and 4 in B2, PN is only in B2 and U1
        // only in B1.
        EXPECT_EQ(Rows(w.lvMain), (V{"~|P|name of P|1|4|○||○|", "+|PN|name of PN||1|||○|", "-|U1|name of U1|2||○|||"}));
        // A code that is no item: the message, and the list emptied.
        w.edtCodeB->setText("NONE");
        w.actRun->trigger();
        EXPECT_EQ(fake.Texts("info"), QStringList{"品番[NONE]は登録されていません。"});
        EXPECT_EQ(w.lvMain->Model()->Count(), 0);
        // A failed run leaves no result for printing or export.
        EXPECT_EQ(w.Result(), nullptr);
    });
}

TEST_F(StructToolsWindow, ReplaceAfterThePreviewWithRefusedLinesUnticked) {
    // Selecting P fills the old-item box.
    Select("P");
    Play<TfrmReplace>(frmItem->ReplaceAct, [&](TfrmReplace& w) {
        EXPECT_EQ(w.edtOld->text(), "P");
        // Running before a preview is refused with a message.
        w.actRun->trigger();
        EXPECT_EQ(fake.Texts("info"), QStringList{"ﾌﾟﾚﾋﾞｭｰを行ってから、実行してください。"});
        fake.Clear();
        w.edtNew->setText("PN");
        w.actPreview->trigger();
        // Lines are listed by parent and all start ticked; B2 is refused because it already holds
        // PN.
        EXPECT_EQ(Rows(w.lvLines),
                  (V{"[x]B1|name of B1|P|1|1|置換|", "[x]B2|name of B2|P|4||不可|既に子品番[PN]があります。",
                     "[x]U1|name of U1|P|3|3|置換|"}));
        EXPECT_EQ(w.lvLines->topLevelItem(1)->foreground(0).color(), QColor(200, 0, 0));
        EXPECT_EQ(w.sbarCounts->text(), "置換: 2件　合算: 0件　不可: 1件　選択: 3件（不可の行が選択されています）");
        // A refused line still ticked: nothing is written.
        w.actRun->trigger();
        EXPECT_EQ(
            fake.Texts("info"),
            QStringList{"次の構成を置換できないため、何も書き込んでいません。\n親[B2] 既に子品番[PN]があります。\n"
                        "不可の行の選択をはずしてから、実行してください。"});
        EXPECT_TRUE(fake.Texts("question").isEmpty());
        // Still the five lines of kLines.
        EXPECT_EQ(FileLines().size(), 5u);
        // Unticked, and the question answered: the rest is written.
        fake.Clear();
        w.lvLines->topLevelItem(1)->setCheckState(0, Qt::Unchecked);
        // The fake answers yes to the confirmation question.
        fake.answers.push_back(true);
        w.actRun->trigger();
        EXPECT_EQ(fake.Texts("question"), QStringList{"2件の構成を置換します。よろしいですか？"});
        EXPECT_EQ(fake.Texts("info"), QStringList{"2件の構成を置換しました。"});
        // B1 and U1 now hold PN with their old quantities, and B2 is untouched; the list is
        // emptied and the mark cleared after the write.
        EXPECT_EQ(FileLines(), (V{"B1>PN*1", "B1>U1*2", "B2>P*4", "B2>PN*1", "U1>PN*3"}));
        EXPECT_EQ(w.lvLines->topLevelItemCount(), 0);
        EXPECT_EQ(Mark(), "");
        // Merged into B2's line, with a new quantity.
        fake.Clear();
        // B2 is the only parent of P left. Merging adds the new quantity to its PN line, 1 + 6 =
        // 7, and removes its P line.
        w.chkMerge->setChecked(true);
        w.numInzu->setText("6");
        w.actPreview->trigger();
        EXPECT_EQ(Rows(w.lvLines), V{"[x]B2|name of B2|P|4|7|合算|"});
        fake.answers.push_back(true);
        w.actRun->trigger();
        EXPECT_EQ(FileLines(), (V{"B1>PN*1", "B1>U1*2", "B2>PN*7", "U1>PN*3"}));
    });
}

TEST_F(StructToolsWindow, ReplaceFromTheStructureWindowShowsTheNewLinesAtOnce) {
    frmParts->CdListInit(1);
    frmParts->CdListAdd(1, "B1");
    // Loads B1's structure into the structure window's tree.
    frmParts->LoadStructure();
    // The unit in the tree, P selected in its list.
    for (QTreeWidgetItemIterator it(frmParts->treeSt); *it; ++it)
        if ((*it)->text(0) == "U1") frmParts->treeSt->setCurrentItem(*it);
    TListModel* list = frmParts->lvMain->Model();
    ASSERT_EQ(list->Count(), 1);
    frmParts->lvMain->SelectRow(0);
    // With lvMain as the active control, Replace takes the selected list row, P, as the old item.
    frmParts->ActiveControl = QStringLiteral("lvMain");
    bool shown = false;
    fake.modal.push_back([&](QWidget* w) {
        auto* r = qobject_cast<TfrmReplace*>(w);
        EXPECT_NE(r, nullptr);
        if (!r) return 0;
        shown = true;
        EXPECT_EQ(r->edtOld->text(), "P");
        // In remove mode, B1's and U1's P lines go; B2's row is unticked, so B2 keeps its P.
        r->rbRemove->setChecked(true);
        r->actPreview->trigger();
        r->lvLines->topLevelItem(1)->setCheckState(0, Qt::Unchecked);  // B2 keeps its P
        fake.answers.push_back(true);
        r->actRun->trigger();
        return 0;
    });
    frmParts->actReplace->trigger();
    ASSERT_TRUE(shown);
    EXPECT_EQ(FileLines(), (V{"B1>U1*2", "B2>P*4", "B2>PN*1"}));
    // Still on U1, whose list is empty now; B1 lists the unit only.
    EXPECT_EQ(frmParts->treeSt->currentItem()->text(0), "U1");
    EXPECT_EQ(list->Count(), 0);
    frmParts->treeSt->setCurrentItem(frmParts->treeSt->topLevelItem(0));
    ASSERT_EQ(list->Count(), 1);
    EXPECT_EQ(list->Row(0).texts[0], "U1");
    // B1 is now 1000 + 2×100 = 1,200, since U1 holds nothing.
    EXPECT_EQ(frmParts->sbarPanel[3]->text(), "費用計: 1,200");
}

TEST_F(StructToolsWindow, CopyTheStructureToTheItemJustCopied) {
    // ｱｲﾃﾑｺﾋﾟｰ追加 of B1 makes B1-2; 構成コピー on it then offers B1's lines.
    Select("B1");
    // Answers the item copy dialog by saving the copy as B1-2. Returning 1 lets the main list move
    // its selection to the new item.
    fake.modal.push_back([](QWidget*) {
        frmMasItem->edtCd->setText("B1-2");
        EXPECT_EQ(frmMasItem->SaveItem(), 0);
        return 1;
    });
    frmItem->ItemCopyAddAct->trigger();
    ASSERT_EQ(frmItem->lvMain->SelectedRows().size(), 1);
    Play<TfrmCopyStruct>(frmItem->CopyStructAct, [&](TfrmCopyStruct& w) {
        EXPECT_EQ(w.edtFrom->text(), "B1");
        EXPECT_EQ(w.edtTo->text(), "B1-2");
        EXPECT_EQ(Rows(w.lvLines), (V{"[ ]P|name of P|1|○||", "[ ]U1|name of U1|2|○||"}));
        fake.answers.push_back(true);
        // The fake answers yes to the copy question.
        w.actCopy->trigger();
        EXPECT_EQ(fake.Texts("question"), QStringList{"品番[B1]の構成 2件を品番[B1-2]にｺﾋﾟｰします。よろしいですか？"});
        EXPECT_EQ(fake.Texts("info"), QStringList{"2件の構成をｺﾋﾟｰしました。"});
        EXPECT_TRUE(w.Copied());
        // Again: B1-2 has lines now.
        fake.Clear();
        // A second preview is refused, since the target now has lines.
        w.actPreview->trigger();
        EXPECT_EQ(fake.Texts("info"),
                  QStringList{"品番[B1-2]には既に構成があります。コピー先には構成のない品目を指定してください。"});
    });
    // B1-2 received B1's two lines with the same quantities, and the write cleared the mark.
    EXPECT_EQ(FileLines(), (V{"B1>P*1", "B1>U1*2", "B1-2>P*1", "B1-2>U1*2", "B2>P*4", "B2>PN*1", "U1>P*3"}));
    EXPECT_EQ(Mark(), "");
    // Any other item selected is the source.
    frmItem->SearchItem(QString());
    Select("B2");
    Play<TfrmCopyStruct>(frmItem->CopyStructAct, [&](TfrmCopyStruct& w) {
        EXPECT_EQ(w.edtFrom->text(), "B2");
        EXPECT_EQ(w.edtTo->text(), "");
        // B3 has no lines, so the preview offers B2's two lines.
        w.edtTo->setText("B3");
        w.actPreview->trigger();
        EXPECT_EQ(w.lvLines->topLevelItemCount(), 2);
    });
}

TEST_F(StructToolsWindow, ToolsRefuseLinesTheLineDialogWouldNotOffer) {
    // 一括置換 of U1 by the body B3: B1 is a body, so the line is refused, red,
    // with why; nothing is written.
    Select("U1");
    Play<TfrmReplace>(frmItem->ReplaceAct, [&](TfrmReplace& w) {
        w.edtNew->setText("B3");
        w.actPreview->trigger();
        // U1's only parent, B1, is a body, so putting the body B3 there is refused.
        EXPECT_EQ(Rows(w.lvLines), V{"[x]B1|name of B1|U1|2||不可|本体はｾｯﾄの下にだけ追加できます。"});
        EXPECT_EQ(w.lvLines->topLevelItem(0)->foreground(0).color(), QColor(200, 0, 0));
        w.actRun->trigger();
        EXPECT_EQ(fake.Texts("info"), QStringList{"次の構成を置換できないため、何も書き込んでいません。\n"
                                                  "親[B1] 本体はｾｯﾄの下にだけ追加できます。\n"
                                                  "不可の行の選択をはずしてから、実行してください。"});
    });
    // 構成コピー to a part: refused, naming it.
    fake.Clear();
    Select("B1");
    Play<TfrmCopyStruct>(frmItem->CopyStructAct, [&](TfrmCopyStruct& w) {
        w.edtTo->setText("PN");
        w.actPreview->trigger();
        EXPECT_EQ(fake.Texts("info"), QStringList{"品番[PN]はﾊﾟｰﾂです。ﾊﾟｰﾂの下には構成を追加できません。"});
        // A refused target leaves the lines list empty.
        EXPECT_EQ(w.lvLines->topLevelItemCount(), 0);
    });
    EXPECT_EQ(FileLines(), (V{"B1>P*1", "B1>U1*2", "B2>P*4", "B2>PN*1", "U1>P*3"}));
    // Nothing was written, so the mark from SetUp remains.
    EXPECT_EQ(Mark(), "20240101");
}

}  // namespace
