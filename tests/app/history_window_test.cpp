// 変更履歴 as a user reaches it: from the main window's menu ﾂｰﾙ and, for one
// item, from the item dialog and the structure window; offscreen, the
// platform fake answering for the user.
#include <gtest/gtest.h>
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "app/history/ufhistory.h"
#include "app/master/ufiment.h"
#include "app/shell/globals.h"
#include "app/shell/ufitem.h"
#include "app/structure/ufparts.h"
#include "app/widgets/listmodel.h"
#include "common/settings.h"
#include "core/history/historylist.h"
#include "datastore/engine.h"
#include "datastore/history.h"
#include "datastore/udaoment.h"
#include "datastore/udaors.h"
#include "tests/app/fakeplatform.h"
#include "tests/support/pdfcheck.h"
#include "tests/support/structdata.h"
#include "tests/support/testutil.h"

namespace {

using V = std::vector<std::string>;

// Each test gets its own settings file and a database holding B1 over P1 (x2) and a loose P2,
// opened through the main window's file action with a scripted name; the fake's log is then
// cleared, so tests see only their own calls.
class HistoryWindow : public ::testing::Test {
protected:
    void SetUp() override {
        SetSettingsPath(dir.File("Velmo.ini"));
        path = dir.File("data.mdb");
        CreateSchema(path, 0);
        {
            // This DAO's lifetime ends at the closing brace, before the windows are created and
            // open the same file.
            clsDao d;
            EXPECT_EQ(d.OpenDatabase(path), 0);
            InsertItems(d, "B1:2:100 P1:0:10 P2:0:20");
            InsertLines(d, "B1>P1*2");
        }
        CreateWindows();
        // FileOpenAct takes its file name from the script, so this queued path is the file it
        // opens.
        fake.fileNames.push_back(QString::fromStdString(path));
        frmItem->FileOpenAct->trigger();
        fake.Clear();
    }
    void TearDown() override {
        DestroyWindows();
        SetSettingsPath("");
    }
    Database& Db() { return *frmItem->Dao->GetDatabase(); }
    // One recorded change: the statements run under a watch of the item's
    // record and of the lines below B1.
    void Change(const std::string& code, const std::string& sql) {
        // The watches are set inside the write transaction, before the statement runs, and Commit
        // ends it; each call is one change, numbered 1, 2, 3 in the order the tests make them. The
        // line watch is always on B1, whatever code is given.
        WriteTransaction tx(Db());
        HistoryOf(Db()).Watch(hist::kItem, {{"CD", code}});
        HistoryOf(Db()).Watch(hist::kLine, {{"CD1", "B1"}});
        Db().Execute(sql);
        tx.Commit();
    }
    std::string Name(const std::string& code) {
        clsDaoRs rs(frmItem->Dao->GetDatabase());
        rs.OpenRecordset("SELECT NAME FROM MasItem WHERE CD = '" + code + "'");
        // Empty when no item has the code.
        std::string n = rs.IsEOF() ? "" : rs.Text("NAME");
        rs.Close();
        return n;
    }
    // Shows the window from the action and runs play in it.
    void Play(const std::function<void()>& open, const std::function<void(TfrmHistory&)>& play) {
        // shown proves the action reached ShowModal; play runs inside the scripted modal while the
        // window still exists, and any error report logged meanwhile fails the test.
        bool shown = false;
        fake.modal.push_back([&](QWidget* w) {
            auto* h = qobject_cast<TfrmHistory*>(w);
            EXPECT_NE(h, nullptr) << w->metaObject()->className();
            // If the window is not a TfrmHistory, play is skipped and the class name is reported.
            if (h) play(*h);
            shown = true;
            return 0;
        });
        open();
        EXPECT_TRUE(shown);
        EXPECT_TRUE(fake.Texts("error").isEmpty()) << fake.Texts("error").join('\n').toStdString();
    }
    // The rows shown: "change|key|field|old|new".
    static V Shown(TfrmHistory& w) {
        V out;
        TListModel* m = w.lvMain->Model();
        for (int i = 0; i < m->Count(); ++i) {
            QStringList t = m->Row(i).texts;
            // Columns 0 and 6 to 9 of each row; a change's later rows leave column 0 blank, as in
            // "|P1|基準単価|10|12".
            out.push_back((t[0] + "|" + t[6] + "|" + t[7] + "|" + t[8] + "|" + t[9]).toStdString());
        }
        return out;
    }

    FakePlatform fake;
    TempDir dir;
    std::string path;
};

TEST_F(HistoryWindow, TheMenuShowsEveryChangeAndTheFilterChoosesThem) {
    // Change 1 touches two fields of P1 and so shows as two rows; change 2 is made with code P2
    // but shows under the line key B1>P1.
    Change("P1", "UPDATE MasItem SET NAME = 'Bolt', TANKA = 12 WHERE CD = 'P1'");
    Change("P2", "UPDATE iStruct SET INZU = 3 WHERE CD1 = 'B1' AND CD2 = 'P1'");
    Change("P2", "UPDATE MasItem SET NAME = 'Nut' WHERE CD = 'P2'");
    Play([&] { frmItem->HistoryAct->trigger(); },
         [&](TfrmHistory& w) {
             EXPECT_EQ(w.windowTitle(), "構成表管理ﾌﾟﾛｸﾞﾗﾑ [変更履歴]");
             EXPECT_EQ(Shown(w), (V{"1|P1|通称名|name of P1|Bolt", "|P1|基準単価|10|12", "2|B1>P1|員数|2|3",
                                    "3|P2|通称名|name of P2|Nut"}));
             // Three changes over four field rows.
             EXPECT_EQ(w.sbarCounts->text(), "変更: 3件 項目: 4件");
             // Each field of the filter reaches the reading.
             w.edtCode->setText("P1");
             w.actSearch->trigger();
             // The code P1 also keeps change 2, whose line key B1>P1 contains P1.
             EXPECT_EQ(Shown(w), (V{"1|P1|通称名|name of P1|Bolt", "|P1|基準単価|10|12", "2|B1>P1|員数|2|3"}));
             w.cmbKind->setCurrentIndex(3);  // 構成
             w.actSearch->trigger();
             EXPECT_EQ(Shown(w), V{"2|B1>P1|員数|2|3"});
             w.edtCode->clear();
             w.cmbKind->setCurrentIndex(0);
             w.edtHost->setText("no-such-host");
             w.actSearch->trigger();
             // An unknown host matches nothing, and Filter() shows the field reached the filter.
             EXPECT_TRUE(Shown(w).empty());
             EXPECT_EQ(w.Filter().host, "no-such-host");
             w.edtHost->clear();
             // The current user with a range within 2000 finds nothing; with the upper bound
             // cleared, everything since 2000 is back, all 4 rows.
             w.edtUser->setText(QString::fromStdString(HistoryUserName()));
             w.edtSince->setText("2000-01-01");
             w.edtUntil->setText("2000-12-31");
             w.actSearch->trigger();
             EXPECT_TRUE(Shown(w).empty());
             w.edtUntil->clear();
             w.actSearch->trigger();
             EXPECT_EQ(Shown(w).size(), 4u);
             // A day that is not one: said, and the list stays.
             w.edtSince->setText("2026-02-30");
             w.actSearch->trigger();
             EXPECT_EQ(fake.Texts("info"),
                       QStringList{"日付 '2026-02-30' が正しくありません。(YYYY-MM-DD で指定してください)"});
             // The rejected date leaves the previous four rows in place.
             EXPECT_EQ(Shown(w).size(), 4u);
         });
}

// A row chosen chooses its whole change; 元に戻す asks, refuses a change
// whose field changed since with core's message, puts a change back and
// shows the new change.
TEST_F(HistoryWindow, UndoAsksPutsTheChangeBackAndRefreshes) {
    // Change 1 gives two rows and change 2 one, so the list holds 3.
    Change("P1", "UPDATE MasItem SET NAME = 'Bolt', TANKA = 12 WHERE CD = 'P1'");
    Change("P1", "UPDATE MasItem SET TANKA = 15 WHERE CD = 'P1'");
    Play([&] { frmItem->HistoryAct->trigger(); },
         [&](TfrmHistory& w) {
             ASSERT_EQ(w.Rows().size(), 3u);
             // With nothing selected, 元に戻す only says so and asks nothing.
             w.actUndo->trigger();
             EXPECT_EQ(fake.Texts("info"), QStringList{"元に戻す変更を選択してください。"});
             fake.Clear();
             // Row 1 is the second row of change 1, and selecting it selects both of that change's
             // rows, 0 and 1.
             w.lvMain->SelectRow(1);
             EXPECT_EQ(w.lvMain->SelectedRows(), (QList<int>{0, 1}));
             EXPECT_EQ(w.SelectedChange(), 1);
             // No: nothing written.
             w.actUndo->trigger();
             // One question, its text starting with the change number.
             ASSERT_EQ(fake.Texts("question").size(), 1);
             EXPECT_TRUE(fake.Texts("question")[0].startsWith("変更 1 ("));
             EXPECT_EQ(w.Rows().size(), 3u);
             EXPECT_EQ(Name("P1"), "Bolt");
             // Yes: refused, TANKA changed by change 2.
             fake.Clear();
             fake.answers.push_back(true);
             // Change 1's TANKA was overwritten by change 2, so the refusal names change 2 and
             // NAME stays Bolt.
             w.actUndo->trigger();
             ASSERT_EQ(fake.Texts("info").size(), 1);
             EXPECT_NE(fake.Texts("info")[0].indexOf("変更 2"), -1) << fake.Texts("info")[0].toStdString();
             EXPECT_EQ(Name("P1"), "Bolt");
             // The later change undone: put back, and the list shows the undo.
             fake.Clear();
             // Row 2 is change 2's only row.
             w.lvMain->SelectRow(2);
             EXPECT_EQ(w.SelectedChange(), 2);
             fake.answers.push_back(true);
             w.actUndo->trigger();
             EXPECT_EQ(fake.Texts("info"), QStringList{"変更 2 を元に戻しました。"});
             // The undo is recorded as change 3, TANKA 15 back to 12, with program and undoOf
             // marking it as the undo of change 2.
             EXPECT_EQ(Shown(w).back(), "3|P1|基準単価|15|12");
             EXPECT_EQ(w.Rows().back().program, "Velmo 変更履歴");
             EXPECT_EQ(w.Rows().back().undoOf, 2);
         });
}

// The item dialog and the structure window show the history of their item.
TEST_F(HistoryWindow, TheItemDialogAndTheStructureWindowShowTheirItem) {
    Change("P1", "UPDATE MasItem SET NAME = 'Bolt' WHERE CD = 'P1'");
    Change("P2", "UPDATE MasItem SET NAME = 'Nut' WHERE CD = 'P2'");
    Change("P2", "UPDATE iStruct SET INZU = 3 WHERE CD1 = 'B1' AND CD2 = 'P1'");
    TfrmMasItem* d = frmMasItem;
    d->SetMode(2);
    d->Prepare("P1");
    Play([&] { d->btnHistory->click(); },
         [&](TfrmHistory& w) {
             // The dialog fills the code filter with its item; P1's list keeps change 3, whose
             // line key B1>P1 names P1, and leaves out change 2, which is about P2.
             EXPECT_EQ(w.edtCode->text(), "P1");
             EXPECT_EQ(Shown(w), (V{"1|P1|通称名|name of P1|Bolt", "3|B1>P1|員数|2|3"}));
         });
    frmParts->CdListInit(1);
    frmParts->CdListAdd(1, "B1");
    frmParts->LoadStructure();
    Play([&] { frmParts->actHistory->trigger(); },
         [&](TfrmHistory& w) {
             // For B1, only the line change below it shows; change 1 touches P1 alone.
             EXPECT_EQ(w.edtCode->text(), "B1");
             EXPECT_EQ(Shown(w), V{"3|B1>P1|員数|2|3"});
         });
}

// A file that has never recorded a change: an empty list, no message.
TEST_F(HistoryWindow, AFileWithoutTheHistoryTablesShowsAnEmptyList) {
    if (HasHistoryTables(Db())) {
        // Dropped directly on the database, the field table before the change table, and
        // SchemaChanged called after both.
        Db().Execute("DROP TABLE HistField");
        Db().Execute("DROP TABLE HistChange");
        Db().SchemaChanged();
    }
    Play([&] { frmItem->HistoryAct->trigger(); },
         [&](TfrmHistory& w) {
             EXPECT_TRUE(Shown(w).empty());
             EXPECT_EQ(w.sbarCounts->text(), "変更: 0件 項目: 0件");
             EXPECT_TRUE(fake.Texts("info").isEmpty());
             // Printing an empty list still gives one preview, with no lines.
             w.actPrint->trigger();
             ASSERT_EQ(fake.previews.size(), 1u);
             EXPECT_TRUE(fake.previews[0].lines.empty());
         });
    // Opening the window and printing did not create the tables.
    EXPECT_FALSE(HasHistoryTables(Db()));
}

// 印刷, CSV出力 (a workbook for .xlsx) and 履歴の削除.
TEST_F(HistoryWindow, PrintCsvAndPrune) {
    Change("P1", "UPDATE MasItem SET NAME = 'Bolt', TANKA = 12 WHERE CD = 'P1'");
    Play([&] { frmItem->HistoryAct->trigger(); },
         [&](TfrmHistory& w) {
             w.edtCode->setText("P1");
             w.actSearch->trigger();
             w.actPrint->trigger();
             ASSERT_EQ(fake.previews.size(), 1u);
             EXPECT_EQ(fake.previews[0].id, ReportId::History);
             // The preview lines are HistoryListTexts of the rows shown, and the subtitle gives
             // the code filter and the counts, one change over two field rows.
             EXPECT_EQ(fake.previews[0].lines, HistoryListTexts(w.Rows()));
             EXPECT_EQ(fake.previews[0].subtitle, "品番: P1\n変更: 1件 項目: 2件");
             fake.fileNames.push_back(QString::fromStdString(dir.File("h.pdf")));
             // 出力 to PDF writes to the next scripted file name.
             w.actPdf->trigger();
             PdfDoc pdf = ReadPdf(dir.File("h.pdf"));
             ASSERT_TRUE(pdf.ok);
             ASSERT_EQ(pdf.pages.size(), 1u);
             for (const char* text : {"変更履歴", "基準単価", "Bolt"}) EXPECT_TRUE(pdf.pages[0].Has(text)) << text;
             fake.Clear();
             // The extension of the chosen name decides the format; each written file must have
             // the length that HistoryFileBytes gives for the same rows and path.
             for (const char* name : {"h.csv", "h.xlsx"}) {
                 fake.fileNames.push_back(QString::fromStdString(dir.File(name)));
                 w.actCsv->trigger();
                 std::string bytes, error;
                 ASSERT_TRUE(HistoryFileBytes(w.Rows(), dir.File(name), bytes, error));
                 EXPECT_EQ(ReadText(dir.File(name)).size(), bytes.size()) << name;
             }
             EXPECT_EQ(fake.Texts("info"), (QStringList{"CSVﾃﾞｰﾀを出力しました。", "CSVﾃﾞｰﾀを出力しました。"}));
             fake.Clear();
             // 履歴の削除: the day asked, then the question; No keeps all.
             auto day = [](const QDate& d) {
                 return [d](QWidget* ask) {
                     ask->findChild<QDateEdit*>("edtDay")->setDate(d);
                     return 1;
                 };
             };
             // Tomorrow is given as the day, and the question that follows gets the default No, so
             // both rows stay.
             fake.modal.push_back(day(QDate::currentDate().addDays(1)));
             w.actPrune->trigger();
             EXPECT_EQ(w.Rows().size(), 2u);
             // This time Yes removes the one change, made today, and the list empties.
             fake.modal.push_back(day(QDate::currentDate().addDays(1)));
             fake.answers.push_back(true);
             w.actPrune->trigger();
             EXPECT_TRUE(w.Rows().empty());
             EXPECT_EQ(fake.Texts("info").back(), "変更 1件を履歴から削除しました。");
         });
}

}  // namespace
