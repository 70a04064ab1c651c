// The procurement support window driven as a user does, offscreen through the
// platform fake: opened from the main window, the explosion, the month
// check, the list, typing stock, save, clear, print, CSV output and its
// settings.
#include <QApplication>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>

#include "app/master/ufset.h"
#include "app/planning/ufsup.h"
#include "common/formats/sjis.h"
#include "core/planning/leadtime.h"
#include "core/planning/orderschedule.h"
#include "core/planning/supplylist.h"
#include "datastore/udaors.h"
#include "tests/app/mainwindow_fixture.h"
#include "tests/app/plangrid.h"
#include "tests/support/structdata.h"

namespace {

// These four items are the only ones in the file. The structure in SetUp links S-1 to U-1 and P-2,
// and U-1 to P-1.
const std::vector<TestItem> kSupItems = {
    {"S-1", 3, "Set one"},
    {"U-1", 1, "Unit one"},
    {"P-1", 0, "Part one"},
    {"P-2", 0, "Part two"},
};

// The fixture gives every test a data file exploded from nothing, with the support window already
// created and set to May 2024. Helpers read the grid and the stored Supply rows so tests can
// compare the screen with what was saved.
class SupWindow : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Start();
        data = DataFile("sup.mdb", kSupItems);
        clsDao dao;
        ASSERT_EQ(dao.OpenDatabase(data), 0);
        // S-1 (10 a month) holds U-1 x2 and P-2 (not managed); U-1 holds P-1 x3.
        InsertLines(dao, "S-1>U-1*2 S-1>P-2*1:0 U-1>P-1*3");
        // Makes P-1 a bought part (TEHAIKBN 1, supplier T1, boxes of 10 at 120) and U-1 a made one
        // (TEHAIKBN 0, kept in 部品倉庫 at 50). It also plans 10 of S-1 for 202405. The rows later
        // show these as 仕入先 and 自達.
        ExecAll(dao, {"UPDATE MasItem SET TEHAIKBN = 1, TEHAICD = 'T1', TEHAINI = '箱', TEHAINISU = 10, TANKA = 120 "
                      "WHERE CD = 'P-1'",
                      "UPDATE MasItem SET TEHAIKBN = 0, SOUKO = '部品倉庫', TEHAINISU = 0, TANKA = 50 WHERE CD = 'U-1'",
                      "INSERT INTO MasTori (KBN, CD, NAME) VALUES (1, 'T1', '東海ネジ')",
                      "INSERT INTO OrderPlan (OYM, CD, [ORDER], ZAIKO, SEISAN) VALUES ('202405', 'S-1', 10, 0, 10)"});
        dao.Close();
        OpenFile(data);
        // Returns the window to its opening state and picks May 2024, the month the OrderPlan row
        // was written for; otherwise the date left by an earlier test would decide which month is
        // exploded.
        frmSup->ResetWindow();
        frmSup->datD->setDate(QDate(2024, 5, 1));
        // Empties the fake platform's record so each test sees only the messages, dialogs and
        // previews it caused.
        fake.Clear();
    }
    TPlanGrid* Grid() const { return frmSup->grMain; }
    QString Cell(int r, int c) const { return GridCell(frmSup, r, c); }
    QStringList Row(int r) const { return GridRow(frmSup, r, kSupColumnCount); }
    void Type(int row, int column, const QString& text) { TypeInCell(frmSup, row, column, text); }
    // Reads the saved Supply rows for 202405 through its own connection, in code order, as
    // "CD|NEED|ZAIKO|SUPPLY". A test therefore sees what was written, not what the window shows.
    std::vector<std::string> Supply() {
        clsDao dao;
        EXPECT_EQ(dao.OpenDatabase(data), 0);
        clsDaoRs rs(dao.GetDatabase());
        rs.OpenRecordset("SELECT * FROM Supply WHERE OYM = '202405' ORDER BY CD");
        std::vector<std::string> out;
        for (; !rs.IsEOF(); rs.MoveRecord(0))
            out.push_back(rs.Text("CD") + "|" + rs.Text("NEED") + "|" + rs.Text("ZAIKO") + "|" + rs.Text("SUPPLY"));
        rs.Close();
        return out;
    }
    // Explodes and lists the month.
    void ExplodeAndSearch() {
        // Explode must come before Search. The search refuses a month that has not been exploded,
        // as TheMonthIsListedOnlyAfterItsExplosion shows.
        frmSup->actTenkai->trigger();
        frmSup->actSearch->trigger();
        // A failing ASSERT here ends only this helper, and gtest still marks the test failed.
        ASSERT_TRUE(frmSup->Frame().EditState());
    }

    std::string data;
};

TEST_F(SupWindow, OpensFromTheMainWindowWithTheExplosionInTheSearchState) {
    // The main window opens the support window modally. Checks on its first state must run inside
    // this callback, while the fake's modal loop is showing it; returning 0 closes it.
    fake.modal.push_back([](QWidget* w) {
        auto* s = qobject_cast<TfrmSup*>(w);
        EXPECT_NE(s, nullptr);
        EXPECT_EQ(s->windowTitle(), QString("構成表管理プログラム [発注支援]"));
        EXPECT_FALSE(s->Frame().EditState());
        EXPECT_TRUE(s->actTenkai->isEnabled());
        return 0;
    });
    frmItem->SupAct->trigger();
    EXPECT_EQ(fake.Texts("modal"), QStringList{"TfrmSup"});

    EXPECT_EQ(frmSup->actTenkai->text(), QString("所要展開(&T)"));
    EXPECT_EQ(frmSup->actTenkai->toolTip(), QString("所要展開"));
    EXPECT_NE(frmSup->findChild<QToolButton*>("btnTenkai"), nullptr);
    QStringList menu;
    // Separators are written as "-" so the menu's layout compares as a single list.
    for (QAction* a : frmSup->mnuFile->actions()) menu << (a->isSeparator() ? QString("-") : a->text());
    EXPECT_EQ(menu, (QStringList{"ﾃﾞｰﾀｸﾘｱ(&D)", "保存(&S)", "所要展開(&T)", "-", "印刷(&P)", "発注予定表(&Y)...",
                                 "ラベル印刷(&L)...", "CSV出力(&C)", "-", "閉じる(&X)"}));
    EXPECT_EQ(frmSup->chkUnit->text(), QString("ﾕﾆｯﾄ"));
    EXPECT_EQ(frmSup->chkParts->text(), QString("ﾊﾟｰﾂ"));
}

TEST_F(SupWindow, TheMonthIsListedOnlyAfterItsExplosion) {
    // Searching before any explosion gives the not-updated message and leaves the list closed.
    frmSup->actSearch->trigger();
    EXPECT_EQ(Infos(), QStringList{"未更新です。展開処理を行ってください。"});
    EXPECT_FALSE(frmSup->Frame().EditState());

    fake.Clear();
    frmSup->actTenkai->trigger();
    EXPECT_TRUE(Infos().isEmpty());
    EXPECT_FALSE(frmSup->Frame().EditState());  // no search afterwards
    // The needs follow the structure. S-1 needs 10, U-1 needs 10×2 = 20, P-1 needs 20×3 = 60, and
    // P-2 needs 10×1 = 10. With no stock, SUPPLY equals NEED.
    EXPECT_EQ(Supply(), (std::vector<std::string>{"P-1|60|0|60", "P-2|10|0|10", "U-1|20|0|20"}));
    // The status bar says what was done.
    EXPECT_EQ(frmSup->sbarPanel0->text(), QString("所要展開: 2024年05月 3件"));
    frmSup->actSearch->trigger();
    // P-2 was linked with flag 0, so it is saved in Supply but not listed.
    ASSERT_EQ(Grid()->rowCount(), 2);  // P-2 is no managed child
    EXPECT_EQ(Row(0),
              (QStringList{"自達", "部品倉庫", "ﾕﾆｯﾄ", "U-1", "Unit one", "20", "0", "20", "0", "0", "", "50", "0"}));
    // For P-1 the order count is 60 / 10 per box = 6. The amount is 6 × 10 × 120 = 7,200.
    EXPECT_EQ(Row(1), (QStringList{"仕入先", "T1:東海ネジ", "ﾊﾟｰﾂ", "P-1", "Part one", "60", "0", "60", "10", "6", "箱",
                                   "120", "7,200"}));
    EXPECT_EQ(frmSup->sbarPanel1->text(), QString("該当件数: 2件　　"));
    // Column 2 holds 品区分, which stays hidden; its text is still in the row.
    EXPECT_TRUE(Grid()->isColumnHidden(2));
    EXPECT_FALSE(Grid()->item(0, 3)->icon().isNull());
    // Explosion is disabled while a list is open; the list must be closed before a month can be
    // exploded again.
    EXPECT_FALSE(frmSup->actTenkai->isEnabled());
    // 在庫数 (column 6) is the only column a user types into, so its header is blue. 調達数 beside it is
    // computed and read-only.
    EXPECT_TRUE(Grid()->item(0, 6)->flags() & Qt::ItemIsEditable);
    EXPECT_FALSE(Grid()->item(0, 7)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(Grid()->horizontalHeaderItem(6)->foreground().color(), QColor(Qt::blue));

    // Nothing checked: the message, the state stays.
    frmSup->actClose->trigger();
    // With both kinds unchecked, a search has nothing to list, so it refuses instead of showing an
    // empty grid.
    frmSup->chkUnit->setChecked(false);
    frmSup->chkParts->setChecked(false);
    fake.Clear();
    frmSup->actSearch->trigger();
    EXPECT_EQ(Infos(), QStringList{"検索する区分(ﾕﾆｯﾄ/ﾊﾟｰﾂ)を選択してください。\n"});
}

TEST_F(SupWindow, AStoredLoopIsNamedAndNothingWritten) {
    clsDao dao;
    ASSERT_EQ(dao.OpenDatabase(data), 0);
    // Making P-1 a parent of S-1 closes the loop S-1 → U-1 → P-1 → S-1.
    InsertLines(dao, "P-1>S-1*1");
    dao.Close();
    // A status text from an earlier month is planted to prove that a failed explosion clears it
    // instead of leaving it on screen.
    frmSup->sbarPanel0->setText("所要展開: 2024年04月 3件");
    frmSup->actTenkai->trigger();
    EXPECT_EQ(Infos(), QStringList{"構成がループしています: S-1 → U-1 → P-1 → S-1"});
    EXPECT_EQ(frmSup->sbarPanel0->text(), QString()) << "no word of an earlier explosion";
    EXPECT_TRUE(Supply().empty());
    // No record of the month having been exploded is written, so the month is still treated as not
    // exploded.
    EXPECT_EQ(Setting("SupEnt", "202405"), "<missing>");
}

TEST_F(SupWindow, StockTypedRecomputesAndSaveWritesEveryRow) {
    ExplodeAndSearch();
    Type(1, 6, "25");
    EXPECT_EQ(Cell(1, 6), "25");
    // Stock 25 leaves 60 − 25 = 35 to procure. That is 35 / 10 rounded up = 4 boxes, and 4 × 10 ×
    // 120 = 4,800.
    EXPECT_EQ(Cell(1, 7) + "|" + Cell(1, 9) + "|" + Cell(1, 12), "35|4|4,800");
    Type(1, 6, "99x");
    // Text that is not a number gives the same derived values as a stock of 0.
    EXPECT_EQ(Cell(1, 7) + "|" + Cell(1, 9) + "|" + Cell(1, 12), "60|6|7,200");
    Type(1, 6, "70");
    // Stock above need makes 調達数 negative, −10, while the order count and amount stop at 0.
    EXPECT_EQ(Cell(1, 7) + "|" + Cell(1, 9) + "|" + Cell(1, 12), "-10|0|0");
    EXPECT_TRUE(frmSup->Frame().Modified());

    // Save asks; No writes nothing.
    fake.answers.push_back(false);
    frmSup->actSave->trigger();
    EXPECT_EQ(fake.Texts("question"), QStringList{"発注ﾃﾞｰﾀを更新しますか？\n"});
    EXPECT_EQ(Supply()[0], "P-1|60|0|60");
    fake.Clear();
    fake.answers.push_back(true);
    frmSup->actSave->trigger();
    EXPECT_EQ(Infos(), QStringList{"発注ﾃﾞｰﾀを更新しました。"});
    // Only P-1 was typed into, but every listed row is written. ZAIKO 70 and SUPPLY −10 are stored
    // as shown.
    EXPECT_EQ(Supply(), (std::vector<std::string>{"P-1|60|70|-10", "P-2|10|0|10", "U-1|20|0|20"}));
    EXPECT_FALSE(frmSup->Frame().Modified());
    EXPECT_TRUE(frmSup->Frame().EditState());

    // Clear empties the stock on screen; Save then stores SUPPLY = need.
    fake.Clear();
    fake.answers.push_back(true);
    // Clear also asks first; the queued Yes lets it empty column 6.
    frmSup->actClear->trigger();
    EXPECT_EQ(fake.Texts("question"), QStringList{"在庫数をクリアしてもよろしいですか？\n"});
    // 調達数, 発注数 and 調達金額 follow as they do when the stock is typed.
    EXPECT_EQ(Cell(1, 6) + "|" + Cell(1, 7) + "|" + Cell(1, 9) + "|" + Cell(1, 12), "0|60|6|7,200");
    fake.answers.push_back(true);
    frmSup->actSave->trigger();
    EXPECT_EQ(Supply()[0], "P-1|60|0|60");

    // A new explosion keeps the saved stock.
    Type(1, 6, "5");
    fake.answers.push_back(true);
    frmSup->actSave->trigger();
    fake.Clear();
    // The list is closed so that explosion is enabled again. The new explosion recomputes NEED but
    // starts from the stored ZAIKO 5: 60 − 5 = 55.
    frmSup->actClose->trigger();
    frmSup->actTenkai->trigger();
    EXPECT_EQ(Supply()[0], "P-1|60|5|55");
}

TEST_F(SupWindow, ASaveOverANeedChangedSinceTheSearchIsRefusedNamingTheItem) {
    ExplodeAndSearch();
    // Another desk's explosion changes P-1's need after this list was read.
    {
        // A second connection rewrites P-1 after the list was read. The save then finds the stored
        // need no longer matches the one read.
        clsDao other;
        ASSERT_EQ(other.OpenDatabase(data), 0);
        ASSERT_EQ(other.Execute("UPDATE Supply SET NEED = 99, SUPPLY = 99 WHERE CD = 'P-1'"), 0);
    }
    Type(1, 6, "25");
    fake.answers.push_back(true);
    frmSup->actSave->trigger();
    EXPECT_EQ(Infos(),
              QStringList{"発注支援 202405 品番[P-1] は、読み込んだ後で所要展開または他のユーザーが変更しました。"
                          "保存していません。検索し直してから入力してください。"});
    // The whole save is refused: the other desk's values stay, and U-1 and P-2 are not rewritten
    // either.
    EXPECT_EQ(Supply(), (std::vector<std::string>{"P-1|99|0|99", "P-2|10|0|10", "U-1|20|0|20"}));
    EXPECT_TRUE(frmSup->Frame().Modified());
    // What was typed stays on screen and still counts as modified, so it is not lost.
    EXPECT_EQ(Cell(1, 6), "25");
}

// Stock and need exactly at the limits of what a quantity holds exactly
// (±2^53) are saved from the window; one beyond is refused naming the item,
// and nothing is written.
TEST_F(SupWindow, StockAndNeedAtTheExactLimitsAreSavedAndBeyondRefused) {
    // 9,007,199,254,740,992 is 2^53. A double holds every integer up to this size exactly.
    const QString stockRange = "品番 P-1 の在庫数が扱える範囲(±9,007,199,254,740,992)を超えています。",
                  needRange = "品番 P-1 の必要数が扱える範囲(±9,007,199,254,740,992)を超えています。";
    struct Case {
        const char* need;  // P-1's need as stored when the list is read
        const char* stock;
        QString refused;  // "" when saved
    };
    // Each case sets P-1's stored need, then types a stock. A stock of −9,007,199,254,740,932 with
    // need 60 gives 60 + 9,007,199,254,740,932 = 2^53 to procure, the largest allowed. A need of
    // 2^53 + 2 is used beyond the limit, since 2^53 + 1 has no exact double.
    const Case cases[] = {
        {"60", "9007199254740992", ""},         {"60", "-9007199254740932", ""},  // to procure: exactly 2^53
        {"60", "9007199254740993", stockRange}, {"60", "-9007199254740993", stockRange},
        {"9007199254740992", "0", ""},          {"-9007199254740992", "0", ""},
        {"9007199254740994", "0", needRange},   {"-9007199254740994", "0", needRange},
    };
    ExplodeAndSearch();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.need) + " " + c.stock);
        // Closing asks whether to drop the typing left by the previous case, and the queued Yes
        // allows it.
        fake.answers = {true};
        frmSup->actClose->trigger();
        {
            clsDao other;
            ASSERT_EQ(other.OpenDatabase(data), 0);
            // ZAIKO 1 and SUPPLY 0 mark the row. If a refused save leaves exactly these values,
            // nothing was written.
            ASSERT_EQ(other.Execute(std::string("UPDATE Supply SET NEED = ") + c.need +
                                    ", ZAIKO = 1, SUPPLY = 0 WHERE CD = 'P-1'"),
                      0);
        }
        frmSup->actSearch->trigger();
        fake.Clear();
        Type(1, 6, c.stock);
        fake.answers = {true};
        frmSup->actSave->trigger();
        clsDao dao;
        ASSERT_EQ(dao.OpenDatabase(data), 0);
        auto st = dao.GetDatabase()->Prepare("SELECT ZAIKO, SUPPLY FROM Supply WHERE CD = 'P-1'");
        ASSERT_TRUE(st->Step());
        // std::stod gives the same double the window stores, so the expected SUPPLY is computed
        // with the same rounding.
        const double need = std::stod(c.need), stock = std::stod(c.stock);
        if (c.refused.isEmpty()) {
            EXPECT_EQ(Infos(), QStringList{"発注ﾃﾞｰﾀを更新しました。"});
            EXPECT_EQ(st->ColumnDouble(0), stock);
            EXPECT_EQ(st->ColumnDouble(1), need - stock);
        } else {
            EXPECT_EQ(Infos(), QStringList{c.refused});
            EXPECT_EQ(st->ColumnDouble(0), 1.0);
            EXPECT_EQ(st->ColumnDouble(1), 0.0);
        }
    }
}

TEST_F(SupWindow, StockTypedWithTheKeyboardAlone) {
    struct Case {
        const char* what;
        sPlanCell start;
        const char* keys;
        const char* stock;  // 在庫数 of the two rows, as shown
        sPlanCell current;
    };
    // Each case starts from a freshly listed grid, places the cursor at start, sends the keys, and
    // checks where the cursor ends and what the two stock cells show.
    const Case cases[] = {
        {"Tab goes from 在庫数 to the next row's 在庫数", {0, 6}, "5 Tab 7 Tab", "5|7", {1, 6}},
        {"Shift+Tab back", {1, 6}, "7 S-Tab 5", "5|7", {0, 6}},
        {"Enter down, Shift+Enter up", {0, 6}, "5 Enter 7 S-Enter 6", "6|7", {0, 6}},
        {"Tab from 品番 to 在庫数", {0, 3}, "Tab 9", "9|0", {0, 6}},
        {"enter mode: Left to 必要数", {1, 6}, "3 Left", "0|3", {1, 5}},
        {"the hidden 品区分 is passed over", {0, 3}, "Left", "0|0", {0, 1}},
    };
    // Key events reach the grid only while the window is shown.
    ShowForKeys(frmSup);
    ExplodeAndSearch();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Ends any edit left open by the previous case, so Close does not carry its text into the
        // next list.
        frmSup->EndCellEdit();
        fake.answers = {true};
        frmSup->actClose->trigger();
        frmSup->actSearch->trigger();
        Grid()->setFocus();
        Grid()->setCurrentCell(c.start.row, c.start.column);
        Keys(frmSup, c.keys);
        EXPECT_EQ((sPlanCell{Grid()->currentRow(), Grid()->currentColumn()}), c.current)
            << Grid()->currentRow() << "," << Grid()->currentColumn();
        frmSup->EndCellEdit();
        EXPECT_EQ((Cell(0, 6) + "|" + Cell(1, 6)).toStdString(), c.stock);
    }
    // 調達数, 発注数 and 調達金額 follow what was typed.
    EXPECT_EQ(Cell(0, 7) + "|" + Cell(0, 9) + "|" + Cell(0, 12), "20|0|0");
    Grid()->setCurrentCell(1, 6);
    Keys(frmSup, "25 Enter");
    EXPECT_EQ(Cell(1, 7) + "|" + Cell(1, 9) + "|" + Cell(1, 12), "35|4|4,800");
    // Hiding the window stops the next test from receiving key events meant for this one.
    frmSup->hide();
}

TEST_F(SupWindow, EscWhileTypingStockRestoresItAndWhatFollowsFromIt) {
    ShowForKeys(frmSup);
    ExplodeAndSearch();
    Type(1, 6, "25");
    Grid()->setFocus();
    Grid()->setCurrentCell(1, 6);
    // Typing over 25 replaces it, and the derived columns follow while typing: 60 − 9 = 51.
    Keys(frmSup, "9");
    ASSERT_EQ(Cell(1, 7), "51");
    // Esc restores both the cell and its dependants, 25 → 35 → 4 boxes → 4,800. The frame's own
    // copy, checked next, is restored too.
    Keys(frmSup, "Esc");
    EXPECT_EQ(Cell(1, 6) + "|" + Cell(1, 7) + "|" + Cell(1, 9) + "|" + Cell(1, 12), "25|35|4|4,800");
    EXPECT_EQ(frmSup->Frame().Cell(1, kSupStock), "25");
    EXPECT_EQ(frmSup->Frame().Cell(1, kSupAmount), "4,800");
    fake.answers = {true};
    frmSup->actSave->trigger();
    EXPECT_EQ(Supply()[0], "P-1|60|25|35");
    frmSup->hide();
}

TEST_F(SupWindow, PrintAndCsvOfTheList) {
    ExplodeAndSearch();
    frmSup->actPrint->trigger();
    ASSERT_EQ(fake.previews.size(), 1u);
    const ReportSnapshot& r = fake.previews[0];
    EXPECT_EQ(r.id, ReportId::Sup);
    EXPECT_EQ(r.month, "2024年05月");
    ASSERT_EQ(r.lines.size(), 2u);
    // The printed row joins the kind and the code into one field ("□ U-1"). Its columns run in a
    // different order from the grid.
    EXPECT_EQ(r.lines[0], (std::vector<std::string>{"自達", "部品倉庫", "□ U-1", "Unit one", "20", "0", "20", "50", "0",
                                                    "", "0", "0"}));
    // P-1's mark differs from U-1's, so the two kinds are told apart on paper.
    EXPECT_EQ(r.lines[1][2], "＊ P-1");

    std::string out = dir.File("sup.csv");
    fake.fileNames.push_back(QString::fromStdString(out));
    frmSup->actCsv->trigger();
    EXPECT_EQ(Infos(), QStringList{"CSVﾃﾞｰﾀを出力しました。"});
    // The file is Shift-JIS with CRLF line ends. Text fields are quoted, and the amount is written
    // without its thousands comma (7200).
    EXPECT_EQ(
        FromSjis(ReadText(out)),
        "手配先区分,手配先,品区分,品番,通称名,必要数,在庫数,調達数,荷姿入り数,発注数,手配荷姿,調達単価,調達金額\r\n"
        "\"自達\",\"部品倉庫\",\"ﾕﾆｯﾄ\",\"U-1\", \"Unit  one\" ,20,0,20,0,0,\"\",50,0\r\n"
        "\"仕入先\",\"T1:東海ネジ\",\"ﾊﾟｰﾂ\",\"P-1\", \"Part  one\" ,60,0,60,10,6,\"箱\",120,7200\r\n");
}

// Two sets of settings are checked: widths saved by SaveGridWidths while the window runs, and the
// check boxes and window sizes written on Stop.
TEST_F(SupWindow, SettingsUnderTheWindowsOwnKeys) {
    // Sizes are kept of a window that was shown.
    frmSup->show();
    frmSup->chkParts->setChecked(false);
    frmSup->grMain->setColumnWidth(4, 230);
    frmSup->SaveGridWidths();
    EXPECT_EQ(Setting("PREFORM", "SGRIDW4"), "230");
    // The hidden column 2 is saved as width 0.
    EXPECT_EQ(Setting("PREFORM", "SGRIDW2"), "0");
    EXPECT_EQ(Setting("PREFORM", "SGRIDW12"), "<missing>");
    // Stop writes the check boxes and the window's size. Restarting later reads them back from the
    // same file.
    Stop();
    EXPECT_EQ(Setting("PREFORM", "CHKS_UNIT_SU"), "1");
    EXPECT_EQ(Setting("PREFORM", "CHKS_PARTS_SU"), "0");
    EXPECT_EQ(Setting("PREFORM", "SCOOL_1"), "1");
    EXPECT_NE(Setting("PREFORM", "FS_WIDTH"), "<missing>");

    // Column 2 stays hidden whatever the file says.
    IniFile(ini).WriteString("PREFORM", "SGRIDW2", "120");
    Start();
    EXPECT_FALSE(frmSup->chkParts->isChecked());
    EXPECT_EQ(frmSup->grMain->columnWidth(4), 230);
    EXPECT_TRUE(frmSup->grMain->isColumnHidden(2));
}

// The CSV dialog's box 発注期限を出力する shows the answer given for the
// last file written, in this run and the next (a cancelled dialog changes
// nothing).
TEST_F(SupWindow, TheCsvDialogRemembersWhetherToWriteTheDates) {
    ExplodeAndSearch();
    const std::string out = dir.File("sup.csv");
    struct Step {
        bool write;   // a file chosen, else cancelled
        bool answer;  // the box as the dialog is left
    };
    // Each step either gives a file name or leaves it out, which cancels the dialog. It also
    // queues the box state the dialog is left with.
    for (const Step& s :
         {Step{true, true}, Step{false, false}, Step{true, true}, Step{true, false}, Step{true, true}}) {
        if (s.write) fake.fileNames.push_back(QString::fromStdString(out));
        fake.checks.push_back(s.answer);
        frmSup->actCsv->trigger();
    }
    // Each entry is the box as shown on opening. It starts false, becomes true after the first
    // written file, and stays true across the cancelled step even though false was given there. It
    // ends false after a file was written with the box unchecked.
    EXPECT_EQ(fake.shownChecks, (std::vector<bool>{false, true, true, true, false}));
    Stop();
    EXPECT_EQ(Setting("PREFORM", "CHKS_DATES_SU"), "1");
    // After the restart, the box is shown from CHKS_DATES_SU, the answer given for the last file
    // written.
    Start();
    OpenFile(data);
    frmSup->datD->setDate(QDate(2024, 5, 1));
    frmSup->actSearch->trigger();
    fake.Clear();
    frmSup->actCsv->trigger();
    EXPECT_EQ(fake.shownChecks, std::vector<bool>{true});
}

}  // namespace

TEST_F(SupWindow, OrderByDatesColouredCountedSortedAndWrittenWhenAsked) {
    // Half a year ahead: U-1 (5 days) is ordered in time, P-1 (365 days
    // below U-1) is late already.
    const QDate month = QDate::currentDate().addMonths(6);
    const std::string key = month.toString("yyyyMM").toStdString();
    Database& db = *frmItem->Dao->GetDatabase();
    ExecAll(*frmItem->Dao,
            {"INSERT INTO OrderPlan (OYM, CD, [ORDER], ZAIKO, SEISAN) VALUES ('" + key + "', 'S-1', 10, 0, 10)"});
    // Lead times add down the structure. P-1, below U-1, is dated 370 days back, not 365.
    WriteLeadTime(db, "U-1", 5);
    WriteLeadTime(db, "P-1", 365);
    frmSup->datD->setDate(QDate(month.year(), month.month(), 1));
    ExplodeAndSearch();
    EXPECT_EQ(Grid()->horizontalHeaderItem(kSupOrderBy)->text(), "発注期限");
    const QString inTime = QString::fromStdString(DateText(DateBefore(key, 1, 5), '/'));
    const QString late = QString::fromStdString(DateText(DateBefore(key, 1, 370), '/'));
    ASSERT_EQ(Grid()->rowCount(), 2);
    EXPECT_EQ(Cell(0, kSupCode), "U-1");
    EXPECT_EQ(Cell(0, kSupOrderBy), inTime);
    EXPECT_EQ(Cell(1, kSupOrderBy), late);
    // Only the overdue row is red. For P-1, 品番, 通称名 and 発注期限 turn red, but 在庫数 keeps its typing
    // colour.
    EXPECT_NE(Grid()->item(0, kSupCode)->foreground().color(), QColor(Qt::red));
    for (int c : std::vector<int>{kSupCode, kSupName, kSupOrderBy})
        EXPECT_EQ(Grid()->item(1, c)->foreground().color(), QColor(Qt::red)) << c;
    EXPECT_NE(Grid()->item(1, kSupStock)->foreground().color(), QColor(Qt::red));  // stays the typing colour
    EXPECT_EQ(frmSup->sbarOverdue->text(), "期限切れ: 1件");

    // Sorted by the date and back, what was typed going with its row.
    Type(1, kSupStock, "4");
    // Sorting moves whole rows, so P-1's typed 4 and its 60 − 4 = 56 go with it. The sort does not
    // clear the modified state.
    frmSup->SortGrid(kSupOrderBy);
    EXPECT_EQ(Cell(0, kSupCode), "P-1");
    EXPECT_EQ(Cell(0, kSupStock), "4");
    EXPECT_EQ(Cell(0, kSupSupply), "56");
    EXPECT_EQ(Grid()->item(0, kSupCode)->foreground().color(), QColor(Qt::red));
    EXPECT_TRUE(frmSup->Frame().Modified());
    // A second sort on the same column puts the rows back in search order.
    frmSup->SortGrid(kSupOrderBy);
    EXPECT_EQ(Cell(0, kSupCode), "U-1");

    // The schedule groups the suppliers as the search listed them.
    frmSup->SortGrid(kSupOrderBy);
    // The grid is sorted again, yet the schedule still starts with U-1. The schedule follows the
    // search order, not the grid's current order.
    frmSup->actSchedule->trigger();
    ASSERT_EQ(fake.previews.size(), 1u);
    EXPECT_EQ(fake.previews[0].id, ReportId::Schedule);
    ASSERT_EQ(fake.previews[0].lines.size(), 2u);
    EXPECT_EQ(fake.previews[0].lines[0][2], "U-1");
    EXPECT_EQ(fake.previews[0].lines[1][7], late.toStdString());
    // The overdue row carries the overdue mark in column 8 after its date.
    EXPECT_EQ(fake.previews[0].lines[1][8], kOverdueMark);

    // The CSV dialog offers the column; checked, it is the 14th.
    std::string out = dir.File("dates.csv");
    fake.fileNames.push_back(QString::fromStdString(out));
    fake.checks.push_back(true);
    frmSup->actCsv->trigger();
    EXPECT_EQ(fake.dialogs.back().checkBox, "発注期限を出力する");
    std::string csv = FromSjis(ReadText(out));
    EXPECT_EQ(csv.substr(0, csv.find("\r\n")),
              "手配先区分,手配先,品区分,品番,通称名,必要数,在庫数,調達数,荷姿入り数,発注数,手配荷姿,調達単価,"
              "調達金額,発注期限");
    // The date is the quoted last field of P-1's line.
    EXPECT_NE(csv.find(",\"" + late.toStdString() + "\"\r\n"), std::string::npos) << csv;
    // Unchecked, the thirteen columns.
    fake.fileNames.push_back(QString::fromStdString(out));
    fake.checks.push_back(false);
    frmSup->actCsv->trigger();
    csv = FromSjis(ReadText(out));
    EXPECT_EQ(csv.find("発注期限"), std::string::npos);
    EXPECT_EQ(csv.find(late.toStdString()), std::string::npos);
}

TEST_F(SupWindow, TheStartDayIsSetInTheSettingsDialogAndMovesTheDates) {
    Database& db = *frmItem->Dao->GetDatabase();
    frmSet->LoadSettings();
    EXPECT_TRUE(frmSet->edtStartDay->isEnabled());
    EXPECT_EQ(frmSet->edtStartDay->text(), "1");
    // Zero, 29 and text are each refused with the same range message, and the stored start day
    // stays 1.
    for (const char* bad : {"0", "29", "x"}) {
        fake.Clear();
        frmSet->edtStartDay->setText(bad);
        frmSet->btnOK->click();
        EXPECT_EQ(Infos(), QStringList{"生産開始日には 1 から 28 までの整数を入力してください。"}) << bad;
        EXPECT_EQ(ReadStartDay(db), 1);
    }
    frmSet->edtStartDay->setText("28");
    frmSet->btnOK->click();
    EXPECT_EQ(ReadStartDay(db), 28);
    frmSet->LoadSettings();
    EXPECT_EQ(frmSet->edtStartDay->text(), "28");
    // The month exploded before is out of date; exploded again, its dates
    // count from the 28th.
    ExplodeAndSearch();
    // Setting the start day made the exploded month out of date. A new explosion moves row 0's
    // date to the 28th.
    EXPECT_EQ(Cell(0, kSupOrderBy), "2024/05/28");
}

// The start day is written to the data before the desk's settings: a write
// the data refuses leaves both as they were, the dialog open on the field
// with a message naming it.
TEST_F(SupWindow, AStartDayTheDataRefusesLeavesTheDesksSettingsAsTheyWere) {
    Database& db = *frmItem->Dao->GetDatabase();
    WriteStartDay(db, 5);
    WriteStartDay(db, 1);
    // The trigger aborts every insert into DataOption, so the next start-day write fails inside
    // the data file.
    db.Prepare(
          "CREATE TRIGGER refuse BEFORE INSERT ON DataOption BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")
        ->Step();
    frmSet->LoadSettings();
    frmSet->show();
    // The whole settings file is kept so the test can prove it was not written after the refused
    // start day.
    const std::string before = ReadText(ini);
    frmSet->edtHinban->setText("部品番号");
    frmSet->edtStartDay->setText("10");
    fake.Clear();
    frmSet->btnOK->click();
    ASSERT_EQ(Infos().size(), 1);
    EXPECT_TRUE(Infos()[0].startsWith("生産開始日を書き込めませんでした。\n")) << Infos()[0].toStdString();
    EXPECT_TRUE(Infos()[0].contains("refused by the test"));
    EXPECT_TRUE(Errors().isEmpty());
    EXPECT_EQ(ReadStartDay(db), 1);
    // The refused start day is written first, so the name typed into edtHinban is not saved
    // either.
    EXPECT_EQ(ReadText(ini), before);
    EXPECT_TRUE(frmSet->isVisible());
    frmSet->hide();
}
