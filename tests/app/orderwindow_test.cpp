// The production plan window driven as a user does, offscreen through the
// platform fake: opened from the main window, search, typing in the grid,
// save, clear, the close questions, print, CSV output and its settings.
#include <cerrno>
#include <cstring>

#include <QApplication>
#include <QCloseEvent>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include "app/master/ufiment.h"
#include "app/planning/uforder.h"
#include "app/platform/qtplatform.h"
#include "common/formats/sjis.h"
#include "common/formats/xlsxreader.h"
#include "core/planning/productionplan.h"
#include "datastore/udaors.h"
#include "tests/app/mainwindow_fixture.h"
#include "tests/app/modalscript.h"
#include "tests/app/plangrid.h"

namespace {

const std::vector<TestItem> kPlanItems = {
    {"S-1", 3, "Set one"}, {"B-1", 2, "Body, \"big\""}, {"B-2", 2, "Body two"}, {"U-1", 1, "Unit"}, {"P-1", 0, "Part"},
};

class OrderWindow : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Start();
        data = DataFile("plan.mdb", kPlanItems);
        OpenFile(data);
        frmOrder->ResetWindow();
        frmOrder->datD->setDate(QDate(2024, 5, 1));
        fake.Clear();
    }
    TPlanGrid* Grid() const { return frmOrder->grMain; }
    QString Cell(int r, int c) const { return GridCell(frmOrder, r, c); }
    QStringList Row(int r) const { return GridRow(frmOrder, r, 5); }
    // Types into a cell; the editor closes afterwards unless stay.
    void Type(int row, int column, const QString& text, bool stay = false) {
        TypeInCell(frmOrder, row, column, text, stay);
    }
    std::vector<std::string> Plan() {
        clsDao dao;
        EXPECT_EQ(dao.OpenDatabase(data), 0);
        clsDaoRs rs(dao.GetDatabase());
        rs.OpenRecordset("SELECT * FROM OrderPlan WHERE OYM = '202405' ORDER BY CD");
        std::vector<std::string> out;
        while (!rs.IsEOF()) {
            out.push_back(rs.Text("CD") + "|" + rs.Text("ORDER") + "|" + rs.Text("ZAIKO") + "|" + rs.Text("SEISAN"));
            rs.MoveRecord(0);
        }
        rs.Close();
        return out;
    }
    QStringList Questions() const { return fake.Texts("question"); }

    std::string data;
};

const QString kLeave = QString::fromUtf8(kPlanLeaveQuestion);
const QString kExit = QString::fromUtf8(kPlanExitQuestion);

TEST_F(OrderWindow, OpensFromTheMainWindowInTheSearchState) {
    frmOrder->edtFind->setText("B");
    frmOrder->actSearch->trigger();
    ASSERT_TRUE(frmOrder->Frame().EditState());
    fake.Clear();
    // The main window's command resets the window before showing it.
    fake.modal.push_back([](QWidget* w) {
        auto* o = qobject_cast<TfrmOrder*>(w);
        EXPECT_NE(o, nullptr);
        EXPECT_EQ(o->windowTitle(), QString("構成表管理プログラム [生産計画]"));
        EXPECT_FALSE(o->Frame().EditState());
        EXPECT_EQ(o->grMain->rowCount(), 0);
        EXPECT_TRUE(o->edtFind->isEnabled());
        EXPECT_FALSE(o->actSave->isEnabled() || o->actClear->isEnabled() || o->actPrint->isEnabled() ||
                     o->actCsv->isEnabled() || o->actView->isEnabled());
        EXPECT_EQ(o->actClose->text(), QString("閉じる(&X)"));
        return 0;
    });
    frmItem->OrderAct->trigger();
    EXPECT_EQ(fake.Texts("modal"), QStringList{"TfrmOrder"});
    EXPECT_TRUE(fake.modal.empty());
    EXPECT_EQ(frmOrder->datD->displayFormat(), QString("yyyy年MM月"));
}

TEST_F(OrderWindow, SearchFillsTheGridAndEntersTheEditState) {
    frmOrder->actSearch->trigger();
    EXPECT_EQ(Grid()->rowCount(), 3);
    EXPECT_EQ(Row(0), (QStringList{"B-1", "Body, \"big\"", "0", "0", "0"}));
    EXPECT_EQ(Row(2), (QStringList{"S-1", "Set one", "0", "0", "0"}));
    EXPECT_EQ(frmOrder->sbarPanel1->text(), QString("該当件数: 3件　　"));
    EXPECT_FALSE(frmOrder->edtFind->isEnabled() || frmOrder->chkSet->isEnabled() || frmOrder->datD->isEnabled() ||
                 frmOrder->actSearch->isEnabled());
    EXPECT_TRUE(frmOrder->actSave->isEnabled() && frmOrder->actClear->isEnabled() && frmOrder->actPrint->isEnabled());
    EXPECT_EQ(frmOrder->actClose->text(), QString("戻る(&X)"));
    EXPECT_EQ(frmOrder->actClose->toolTip(), QString("戻る"));
    // Editable columns are blue and right-aligned, header included.
    EXPECT_EQ(Grid()->item(0, 2)->foreground().color(), QColor(Qt::blue));
    EXPECT_TRUE(Grid()->horizontalHeaderItem(3)->textAlignment() & Qt::AlignRight);
    EXPECT_EQ(Grid()->horizontalHeaderItem(4)->foreground().style(), Qt::NoBrush);
    EXPECT_FALSE(Grid()->item(0, 4)->flags() & Qt::ItemIsEditable);

    // Back to the search state, the count going with the rows; nothing
    // checked: a message, the state stays.
    frmOrder->actClose->trigger();
    EXPECT_TRUE(Questions().isEmpty());
    EXPECT_FALSE(frmOrder->Frame().EditState());
    EXPECT_EQ(frmOrder->sbarPanel1->text(), QString());
    frmOrder->chkSet->setChecked(false);
    frmOrder->chkHontai->setChecked(false);
    frmOrder->actSearch->trigger();
    EXPECT_EQ(Infos(), QStringList{"検索する区分(ｾｯﾄ/本体)を選択してください。\n"});
    EXPECT_FALSE(frmOrder->Frame().EditState());

    // Nothing found: count 0, print and CSV stay off.
    frmOrder->chkSet->setChecked(true);
    frmOrder->edtFind->setText("ZZ");
    frmOrder->actSearch->trigger();
    EXPECT_EQ(frmOrder->sbarPanel1->text(), QString("該当件数: 0件　　"));
    EXPECT_FALSE(frmOrder->actPrint->isEnabled() || frmOrder->actSave->isEnabled() || frmOrder->actCsv->isEnabled());
    fake.Clear();
    frmOrder->actPrintExecute();
    EXPECT_EQ(Infos(), QStringList{"検索をしてから、印刷を実行してください。"});

    // Opened again (the main window's command resets it): no count of rows
    // that are no longer shown.
    frmOrder->edtFind->clear();
    frmOrder->chkHontai->setChecked(true);
    frmOrder->actClose->trigger();
    frmOrder->actSearch->trigger();
    ASSERT_EQ(frmOrder->sbarPanel1->text(), QString("該当件数: 3件　　"));
    frmItem->OrderAct->trigger();
    EXPECT_EQ(frmOrder->sbarPanel1->text(), QString());
}

TEST_F(OrderWindow, TypingRecomputesAndSaveWritesEveryRow) {
    frmOrder->actSearch->trigger();
    // Production follows every keystroke while the editor is still open.
    Type(0, 2, "7", true);
    EXPECT_EQ(Cell(0, 4), "7");
    Type(0, 2, "12a");
    EXPECT_EQ(Row(0).mid(2), (QStringList{"12a", "0", "0"}));
    Type(0, 3, "5");
    EXPECT_EQ(Row(0).mid(2), (QStringList{"12a", "5", "-5"}));
    Type(2, 2, "30");
    Type(2, 3, "4");
    EXPECT_EQ(Cell(2, 4), "26");
    EXPECT_TRUE(frmOrder->Frame().Modified());

    // No: nothing written.
    frmOrder->actSave->trigger();
    EXPECT_EQ(Questions(), QStringList{"生産ﾃﾞｰﾀを更新しますか？\n"});
    EXPECT_EQ(fake.calls.back().extra, QString("Velmo|no"));
    EXPECT_TRUE(Plan().empty());

    fake.Clear();
    fake.answers = {true};
    frmOrder->actSave->trigger();
    EXPECT_EQ(Infos(), QStringList{"生産ﾃﾞｰﾀを更新しました。"});
    EXPECT_EQ(Plan(), (std::vector<std::string>{"B-1|0|5|-5", "B-2|0|0|0", "S-1|30|4|26"}));
    EXPECT_EQ(Setting("SupEnt", "202405"), "");
    EXPECT_EQ(Setting("OdrEnt", "202405"), TodayKey());
    EXPECT_FALSE(frmOrder->Frame().Modified());
    EXPECT_TRUE(frmOrder->Frame().EditState());
    // The cell keeps the text as typed.
    EXPECT_EQ(Cell(0, 2), "12a");

    // After the save, leaving asks nothing; a new search shows the saved plan.
    fake.Clear();
    frmOrder->actClose->trigger();
    EXPECT_TRUE(Questions().isEmpty());
    frmOrder->actSearch->trigger();
    EXPECT_EQ(Row(2).mid(2), (QStringList{"30", "4", "26"}));
}

TEST_F(OrderWindow, ASaveOverAnotherUsersChangeIsRefusedAndTheGridKept) {
    frmOrder->actSearch->trigger();
    Type(0, 2, "3");
    fake.answers = {true};
    frmOrder->actSave->trigger();
    ASSERT_EQ(Plan(), (std::vector<std::string>{"B-1|3|0|3", "B-2|0|0|0", "S-1|0|0|0"}));

    // Another program changes a row this window has saved; a second save of
    // this window's own rows is no change by another user and goes through.
    Type(1, 2, "4");
    fake.Clear();
    fake.answers = {true};
    frmOrder->actSave->trigger();
    EXPECT_EQ(Infos(), QStringList{"生産ﾃﾞｰﾀを更新しました。"});
    {
        clsDao other;
        ASSERT_EQ(other.OpenDatabase(data), 0);
        ASSERT_EQ(other.Execute("UPDATE OrderPlan SET ZAIKO = 2, SEISAN = 2 WHERE OYM = '202405' AND CD = 'S-1'"), 0);
    }
    AppSettings().WriteString("SupEnt", "202405", "20240520");
    Type(0, 2, "5");
    fake.Clear();
    fake.answers = {true};
    frmOrder->actSave->trigger();
    EXPECT_EQ(Infos(), QStringList{"生産計画 202405 品番[S-1] は、読み込んだ後で他のユーザーが変更または削除しました。"
                                   "保存していません。検索し直してから入力してください。"});
    EXPECT_EQ(Plan(), (std::vector<std::string>{"B-1|3|0|3", "B-2|4|0|4", "S-1|0|2|2"}));
    EXPECT_EQ(Setting("SupEnt", "202405"), "20240520");
    // The typed rows stay, still to be saved.
    EXPECT_TRUE(frmOrder->Frame().Modified());
    EXPECT_EQ(Cell(0, 2), "5");

    // Searched again, the other program's row shows and a save goes through.
    fake.Clear();
    fake.answers = {true};
    frmOrder->actClose->trigger();
    frmOrder->actSearch->trigger();
    EXPECT_EQ(Row(2).mid(2), (QStringList{"0", "2", "-2"}));
    Type(0, 2, "5");
    fake.Clear();
    fake.answers = {true};
    frmOrder->actSave->trigger();
    EXPECT_EQ(Infos(), QStringList{"生産ﾃﾞｰﾀを更新しました。"});
    EXPECT_EQ(Plan(), (std::vector<std::string>{"B-1|5|0|5", "B-2|4|0|4", "S-1|0|2|-2"}));
}

TEST_F(OrderWindow, KeysMoveAndTypeAsInASpreadsheet) {
    struct Case {
        const char* what;
        sPlanCell start;
        const char* keys;
        const char* numbers;  // 出荷数,在庫数,生産数 of each row, as shown
        sPlanCell current;
        bool editing;  // an editor is open on the current cell
    };
    const Case cases[] = {
        {"Enter goes down and edits there", {0, 2}, "5 Enter 7 Enter", "5,0,5|7,0,7|0,0,0", {2, 2}, true},
        {"the keypad's Enter too", {0, 2}, "5 KpEnter", "5,0,5|0,0,0|0,0,0", {1, 2}, true},
        {"Shift+Enter goes up", {2, 3}, "4 S-Enter 6 S-Enter", "0,0,0|0,6,-6|0,4,-4", {0, 3}, true},
        {"Enter on the last row confirms and stays", {2, 2}, "8 Enter", "0,0,0|0,0,0|8,0,8", {2, 2}, false},
        {"Tab goes to the editable cells only", {0, 2}, "1 Tab 2 Tab 3 Tab 4", "1,2,-1|3,4,-1|0,0,0", {1, 3}, true},
        {"Shift+Tab goes back", {1, 2}, "9 S-Tab 8", "0,8,-8|9,0,9|0,0,0", {0, 3}, true},
        {"Tab from a read-only cell", {0, 0}, "Tab 5", "5,0,5|0,0,0|0,0,0", {0, 2}, true},
        {"Tab at the last editable cell stays", {2, 3}, "3 Tab", "0,0,0|0,0,0|0,3,-3", {2, 3}, false},
        {"enter mode: arrows confirm and move", {0, 3}, "5 Left 80", "80,5,75|0,0,0|0,0,0", {0, 2}, true},
        {"enter mode: down", {0, 2}, "5 Down 6 Up", "5,0,5|6,0,6|0,0,0", {0, 2}, false},
        {"edit mode (F2): arrows move in the text", {0, 2}, "F2 Bksp 5 Left 80", "805,0,805|0,0,0|0,0,0", {0, 2}, true},
        {"F2 switches an editor to edit mode", {0, 2}, "5 F2 Left 8", "85,0,85|0,0,0|0,0,0", {0, 2}, true},
        {"edit mode: up and down stay in the cell", {1, 2}, "F2 Up Down 7", "0,0,0|07,0,7|0,0,0", {1, 2}, true},
        {"editors opened by moving select their text",
         {0, 2},
         "1 Enter Enter 2 S-Enter 3",
         "1,0,1|3,0,3|2,0,2",
         {1, 2},
         true},
    };
    ShowForKeys(frmOrder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        frmOrder->EndCellEdit();
        fake.answers = {true};
        if (frmOrder->Frame().EditState()) frmOrder->actClose->trigger();
        frmOrder->actSearch->trigger();
        Grid()->setFocus();
        Grid()->setCurrentCell(c.start.row, c.start.column);
        Keys(frmOrder, c.keys);
        EXPECT_EQ((sPlanCell{Grid()->currentRow(), Grid()->currentColumn()}), c.current)
            << Grid()->currentRow() << "," << Grid()->currentColumn();
        EXPECT_EQ(Grid()->Editor() != nullptr, c.editing);
        frmOrder->EndCellEdit();
        QStringList shown;
        for (int r = 0; r < 3; ++r) shown << Row(r).mid(2).join(",");
        EXPECT_EQ(shown.join("|").toStdString(), c.numbers);
        // The window's data is what the grid shows.
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(QString::fromStdString(frmOrder->Frame().Cell(r, 2)) +
                          QString::fromStdString(frmOrder->Frame().Cell(r, 3)),
                      Cell(r, 2) + Cell(r, 3));
    }
    frmOrder->hide();
}

TEST_F(OrderWindow, AMonthsPlanTypedWithTheKeyboardAlone) {
    ShowForKeys(frmOrder);
    // Return in the search box searches; the focus is then in the grid on
    // the first 出荷数.
    frmOrder->edtFind->setFocus();
    Keys(frmOrder, "Enter");
    ASSERT_TRUE(frmOrder->Frame().EditState());
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(Grid()));
    Keys(frmOrder, "30 Tab 4 Tab 12 Tab 0 Enter Up 2 Enter");
    EXPECT_EQ(Row(0).mid(2), (QStringList{"30", "4", "26"}));
    EXPECT_EQ(Row(1).mid(2), (QStringList{"12", "2", "10"}));
    EXPECT_EQ(Row(2).mid(2), (QStringList{"0", "0", "0"}));

    // After the save question, the progress window and the message the focus
    // is back in the grid, on the same cell.
    frmOrder->EndCellEdit();
    fake.answers = {true};
    frmOrder->actSave->trigger();
    ASSERT_EQ(Infos(), QStringList{"生産ﾃﾞｰﾀを更新しました。"});
    EXPECT_TRUE(QTest::qWaitFor([] { return frmOrder->isActiveWindow(); }));
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(Grid()));
    Keys(frmOrder, "Left 7 Enter");
    EXPECT_EQ(Row(2).mid(2), (QStringList{"7", "0", "7"}));
    EXPECT_EQ(Plan(), (std::vector<std::string>{"B-1|30|4|26", "B-2|12|2|10", "S-1|0|0|0"}));
    // 戻る: the next search is typed in the search box.
    fake.answers = {true};
    frmOrder->actClose->trigger();
    EXPECT_EQ(QApplication::focusWidget(), static_cast<QWidget*>(frmOrder->edtFind));
    frmOrder->hide();
}

TEST_F(OrderWindow, TheMonthPickerRollsOverTheYearAndTakesTypedDigits) {
    struct Case {
        QDate from;
        QDateTimeEdit::Section section;
        bool cursorOnly;  // a click put the text cursor in the section
        const char* keys;
        const char* month;  // the month key afterwards
    };
    const auto Y = QDateTimeEdit::YearSection, M = QDateTimeEdit::MonthSection;
    const Case cases[] = {
        {QDate(2025, 12, 1), M, false, "Up", "202601"},       {QDate(2026, 1, 31), M, false, "Down", "202512"},
        {QDate(2025, 11, 1), M, false, "Up Up Up", "202602"}, {QDate(2025, 5, 1), Y, false, "Up", "202605"},
        {QDate(2025, 5, 1), Y, false, "PgUp", "202506"},      {QDate(2025, 12, 1), M, false, "PgUp", "202601"},
        {QDate(2025, 1, 1), M, false, "PgDown", "202412"},    {QDate(2025, 5, 1), Y, false, "2026 12", "202612"},
        {QDate(2025, 5, 1), Y, true, "2026 3", "202603"},     {QDate(2025, 5, 1), M, true, "11", "202511"},
        {QDate(2025, 5, 1), M, true, "1 Up", "202502"},
    };
    ShowForKeys(frmOrder);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        frmOrder->datD->setDate(c.from);
        frmOrder->datD->setFocus();
        frmOrder->datD->setSelectedSection(c.section);
        if (c.cursorOnly) {
            auto* text = frmOrder->datD->findChild<QLineEdit*>();
            text->setCursorPosition(c.section == Y ? 0 : 5);
        }
        Keys(frmOrder, c.keys);
        EXPECT_EQ(frmOrder->MonthKey(), c.month);
    }
    frmOrder->hide();
}

TEST_F(OrderWindow, ADoubleClickEditsWithTheArrowsInTheText) {
    ShowForKeys(frmOrder);
    frmOrder->actSearch->trigger();
    QRect cell = Grid()->visualItemRect(Grid()->item(1, 3));
    // As the window system sends it: a click, then the double click.
    QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, Qt::NoModifier, cell.center());
    ASSERT_NE(Grid()->Editor(), nullptr);
    EXPECT_EQ(Grid()->Mode(), TPlanGrid::EditMode::Edit);
    Keys(frmOrder, "1 Left 2 Enter");
    EXPECT_EQ(Row(1).mid(2), (QStringList{"0", "021", "-21"}));
    EXPECT_EQ(Grid()->currentRow(), 2);
    frmOrder->hide();
}

TEST_F(OrderWindow, EscWhileTypingRestoresTheCellInTheDataAsWellAsOnScreen) {
    {
        clsDao dao;
        ASSERT_EQ(dao.OpenDatabase(data), 0);
        ASSERT_EQ(
            dao.Execute("INSERT INTO OrderPlan (OYM, CD, [ORDER], ZAIKO, SEISAN) VALUES ('202405', 'S-1', 30, 4, 26)"),
            0);
    }
    ShowForKeys(frmOrder);
    frmOrder->actSearch->trigger();
    Grid()->setFocus();
    Grid()->setCurrentCell(2, 2);
    Keys(frmOrder, "9");
    ASSERT_EQ(Cell(2, 4), "5") << "production follows the typing";
    Keys(frmOrder, "Esc");
    EXPECT_EQ(Row(2).mid(2), (QStringList{"30", "4", "26"}));
    EXPECT_EQ(frmOrder->Frame().Rows()[2], (PlanRow{"S-1", "Set one", "30", "4", "26"}));
    EXPECT_FALSE(frmOrder->Frame().Modified()) << "nothing was changed";
    EXPECT_EQ(Grid()->currentRow() * 10 + Grid()->currentColumn(), 22);

    // A change confirmed before stays; Esc undoes only the cell being typed.
    Keys(frmOrder, "7 Enter");
    Grid()->setCurrentCell(2, 3);
    Keys(frmOrder, "1 2 Esc");
    EXPECT_EQ(Row(2).mid(2), (QStringList{"7", "4", "3"}));
    EXPECT_TRUE(frmOrder->Frame().Modified());

    // Print, CSV and save use what the grid shows.
    frmOrder->actPrint->trigger();
    ASSERT_EQ(fake.previews.size(), 1u);
    EXPECT_EQ(fake.previews[0].lines[2], (std::vector<std::string>{"S-1", "Set one", "7", "4", "3"}));
    fake.answers = {true};
    frmOrder->actSave->trigger();
    EXPECT_EQ(Plan(), (std::vector<std::string>{"B-1|0|0|0", "B-2|0|0|0", "S-1|7|4|3"}));
    frmOrder->hide();
}

TEST_F(OrderWindow, AValueOutsideTheColumnRangeIsRefusedAndNothingWritten) {
    frmOrder->actSearch->trigger();
    Type(0, 2, "1");
    Type(2, 3, "40000");
    fake.answers = {true};
    frmOrder->actSave->trigger();
    EXPECT_EQ(Infos(), QStringList{"品番[S-1]の在庫数が -32768～32767 の範囲を超えています。\n保存できません。"});
    EXPECT_TRUE(Plan().empty());
    EXPECT_EQ(Setting("SupEnt", "202405"), "<missing>");
    EXPECT_TRUE(frmOrder->Frame().Modified());
}

TEST_F(OrderWindow, ClearAndTheCloseQuestions) {
    frmOrder->actSearch->trigger();
    frmOrder->actClearExecute();
    EXPECT_EQ(Questions(), QStringList{"出荷数と在庫数をクリアしてもよろしいですか？\n"});
    EXPECT_FALSE(frmOrder->Frame().Modified());

    fake.Clear();
    fake.answers = {true};
    Type(1, 2, "7");
    frmOrder->actClear->trigger();
    EXPECT_EQ(Row(1).mid(2), (QStringList{"0", "0", "0"}));
    EXPECT_TRUE(frmOrder->Frame().Modified());
    EXPECT_TRUE(Plan().empty());

    // Close asks; No stays in the edit state.
    fake.Clear();
    frmOrder->actClose->trigger();
    EXPECT_EQ(Questions(), QStringList{kLeave});
    EXPECT_TRUE(frmOrder->Frame().EditState());

    // Closing the window by other means asks the other question; No keeps it.
    fake.Clear();
    QCloseEvent e;
    QApplication::sendEvent(frmOrder, &e);
    EXPECT_EQ(Questions(), QStringList{kExit});
    EXPECT_FALSE(e.isAccepted());

    // Yes leaves for the search state, grid emptied.
    fake.Clear();
    fake.answers = {true};
    frmOrder->actClose->trigger();
    EXPECT_FALSE(frmOrder->Frame().EditState());
    EXPECT_EQ(Grid()->rowCount(), 0);
    EXPECT_FALSE(frmOrder->Frame().Modified());
}

TEST_F(OrderWindow, PrintAndCsvOfTheGrid) {
    frmOrder->actSearch->trigger();
    Type(0, 2, "12a");
    frmOrder->actPrint->trigger();
    ASSERT_EQ(fake.previews.size(), 1u);
    const ReportSnapshot& r = fake.previews[0];
    EXPECT_EQ(r.id, ReportId::Order);
    EXPECT_EQ(r.month, "2024年05月");
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[0], (std::vector<std::string>{"B-1", "Body, \"big\"", "12a", "0", "0"}));
    EXPECT_EQ(fake.Texts("preview"), QStringList{"repOrder"});

    // CSV: cancelled writes nothing; a name writes the file and says so.
    fake.Clear();
    frmOrder->actCsv->trigger();
    ASSERT_EQ(fake.dialogs.size(), 1u);
    EXPECT_EQ(fake.dialogs[0].title, QString("CSV出力"));
    EXPECT_EQ(fake.dialogs[0].filter, QString("CSVﾌｧｲﾙ|*.csv|Excelﾌｧｲﾙ|*.xlsx|全てのﾌｧｲﾙ|*.*"));
    EXPECT_EQ(fake.dialogs[0].defaultExt, QString("csv"));
    EXPECT_TRUE(fake.dialogs[0].overwritePrompt);
    EXPECT_TRUE(Infos().isEmpty());

    std::string out = dir.File("plan.csv");
    WriteText(out, "old");
    fake.fileNames.push_back(QString::fromStdString(out));
    frmOrder->actCsv->trigger();
    EXPECT_EQ(Infos(), QStringList{"CSVﾃﾞｰﾀを出力しました。"});
    EXPECT_EQ(ReadText(out), ToSjis("品番,通称名,出荷数,在庫数,生産数\r\n"
                                    "\"B-1\", \"Body,  \"big\"\" ,12a,0,0\r\n"
                                    "\"B-2\", \"Body  two\" ,0,0,0\r\n"
                                    "\"S-1\", \"Set  one\" ,0,0,0\r\n"));

    // A name ending in .xlsx: a workbook of the same rows.
    fake.Clear();
    fake.fileNames.push_back(QString::fromStdString(dir.File("plan.xlsx")));
    frmOrder->actCsv->trigger();
    EXPECT_EQ(Infos(), QStringList{"CSVﾃﾞｰﾀを出力しました。"});
    XlsxReader book;
    ASSERT_TRUE(book.Open(dir.File("plan.xlsx"))) << book.Error();
    XlsxRow row;
    std::vector<std::string> rows;
    while (book.Next(row)) rows.push_back(row.cells[0] + "|" + row.cells[1] + "|" + row.cells[2]);
    EXPECT_EQ(rows, (std::vector<std::string>{"品番|通称名|出荷数", "B-1|Body, \"big\"|12a", "B-2|Body two|0",
                                              "S-1|Set one|0"}));

    // A file that cannot be written: a message naming its kind, the file
    // and why; no success.
    for (const char* kind : {"CSV", "Excel"}) {
        SCOPED_TRACE(kind);
        std::string path = dir.File(std::string("missing/plan.") + (kind[0] == 'C' ? "csv" : "xlsx"));
        fake.Clear();
        fake.fileNames.push_back(QString::fromStdString(path));
        frmOrder->actCsv->trigger();
        ASSERT_EQ(Infos().size(), 1);
        EXPECT_EQ(Infos()[0].toStdString(),
                  std::string(kind) + "ﾌｧｲﾙを書き込めませんでした。\n" + path + "\n(" + std::strerror(ENOENT) + ")");
    }
}

TEST_F(OrderWindow, ItemViewFromTheGrid) {
    frmOrder->actSearch->trigger();
    // A double click in a number column does not open the item.
    emit Grid()->cellDoubleClicked(0, 2);
    EXPECT_FALSE(frmMasItem->isVisible());
    Grid()->setCurrentCell(0, 1);
    emit Grid()->cellDoubleClicked(0, 1);
    ASSERT_TRUE(frmMasItem->isVisible());
    EXPECT_EQ(frmMasItem->edtCd->text(), QString("B-1"));
    // While it is open, a click on another row shows that item.
    Grid()->setCurrentCell(2, 3);
    emit Grid()->cellClicked(2, 3);
    EXPECT_EQ(frmMasItem->edtCd->text(), QString("S-1"));
    frmMasItem->close();
}

TEST_F(OrderWindow, SettingsUnderTheWindowsOwnKeys) {
    // Sizes are kept of a window that was shown.
    frmOrder->show();
    frmOrder->chkSet->setChecked(false);
    frmOrder->grMain->setColumnWidth(1, 220);
    frmOrder->SaveGridWidths();
    EXPECT_EQ(Setting("PREFORM", "OGRIDW1"), "220");
    // A width the user never set is not stored: the column goes on
    // following its header and content.
    EXPECT_EQ(Setting("PREFORM", "OGRIDW4"), "<missing>");
    Stop();
    EXPECT_EQ(Setting("PREFORM", "CHKS_SET_OR"), "0");
    EXPECT_EQ(Setting("PREFORM", "CHKS_BODY_OR"), "1");
    EXPECT_EQ(Setting("PREFORM", "OCOOL_1"), "1");
    EXPECT_EQ(Setting("PREFORM", "OCOOL_2"), "2");
    EXPECT_NE(Setting("PREFORM", "FO_WIDTH"), "<missing>");

    // The next run reads them back.
    Start();
    EXPECT_FALSE(frmOrder->chkSet->isChecked());
    EXPECT_TRUE(frmOrder->chkHontai->isChecked());
    EXPECT_EQ(frmOrder->grMain->columnWidth(1), 220);
    EXPECT_EQ(frmOrder->datD->date().month(), QDate::currentDate().month());
}

// Answers a question box of the Qt platform with the button of that caption.
std::function<void(QWidget*)> Answer(const QString& button, QStringList* asked) {
    return [button, asked](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        asked->append(box->text());
        for (QAbstractButton* b : box->buttons())
            if (b->text() == button) return b->click();
        ADD_FAILURE() << "no button " << button.toStdString();
    };
}

TEST_F(OrderWindow, RefusingTheCloseQuestionLeavesTheMainWindowUsable) {
    // The real platform: the window shown modally by the main window's
    // command, the questions as message boxes.
    QtPlatform qt;
    SetPlatform(&qt);
    ShowForKeys(frmItem);
    QStringList asked;
    bool stillShownAfterNo = false;
    {
        ModalScript script({
            [&](QWidget* w) {
                ASSERT_EQ(w, frmOrder.Get());
                frmOrder->datD->setDate(QDate(2024, 5, 1));
                frmOrder->actSearch->trigger();
                Type(0, 2, "9");
                Later([] { frmOrder->close(); });  // the window manager's close button
            },
            Answer("いいえ(&N)", &asked),
            [&](QWidget* w) {
                // Back to the window, still open and modal: 戻る.
                ASSERT_EQ(w, frmOrder.Get());
                stillShownAfterNo = frmOrder->isVisible();
                Later([] { frmOrder->actClose->trigger(); });
            },
            Answer("はい(&Y)", &asked),
            [&](QWidget* w) {
                ASSERT_EQ(w, frmOrder.Get());
                EXPECT_FALSE(frmOrder->Frame().EditState());
                Later([] { frmOrder->actClose->trigger(); });  // 閉じる
            },
        });
        frmItem->OrderAct->trigger();
        EXPECT_EQ(script.Left(), 0u) << "the modal loop ended while the window was open";
        EXPECT_FALSE(frmOrder->isVisible());
    }
    SetPlatform(&fake);
    EXPECT_TRUE(stillShownAfterNo);
    EXPECT_EQ(asked, (QStringList{kExit, kLeave}));
    EXPECT_EQ(QGuiApplication::modalWindow(), nullptr);
    // The main window is active again and takes keys from the window system.
    EXPECT_TRUE(QTest::qWaitFor([] { return frmItem->isActiveWindow(); }));
    frmItem->edtFind->clear();
    frmItem->edtFind->setFocus();
    QTest::keyClick(frmItem->windowHandle(), Qt::Key_B, Qt::NoModifier);
    EXPECT_EQ(frmItem->edtFind->text(), QString("b"));
    frmItem->hide();
}

}  // namespace
