// ラベル印刷 driven as a user does, offscreen through the platform fake: from
// the main window's item list and from the procurement support list, the
// wrong JAN codes, the desk's correction and sheets, PDF, print and preview.
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableWidget>

#include "app/labels/uflabel.h"
#include "app/labels/uflabelsheet.h"
#include "app/planning/ufsup.h"
#include "app/render/labelpreview.h"
#include "app/render/labelrender.h"
#include "tests/app/mainwindow_fixture.h"
#include "tests/support/barcodescan.h"
#include "tests/support/pdfcheck.h"
#include "tests/support/structdata.h"

namespace {

// Eleven items, four of which get JAN codes. P-8 is given JANKBN 1 with an 8-digit code, and X-JAN
// has a code with a wrong check digit. All categories are ticked and searched, and the recorded
// calls are cleared so no test sees calls from the set-up.
class LabelWindow : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        data = DataFile("labels.mdb", {{"ED-1200-BK", 2, "電動昇降デスク本体 1200 黒", "本体", "2モーター"},
                                       {"ED-1200-WH", 2, "電動昇降デスク本体 1200 白"},
                                       {"P-8", 0, "六角ナット M8"},
                                       {"P-ADJ", 0, "アジャスター M8"},
                                       {"P-BEAM", 0, "梁材"},
                                       {"P-BOLT", 0, "六角ボルト"},
                                       {"P-CAP", 0, "脚キャップ"},
                                       {"P-NUT", 0, "ナット"},
                                       {"S-1", 3, "セット"},
                                       {"U-LEG", 1, "昇降脚"},
                                       {"X-JAN", 0, "JANの違う品目"}});
        clsDao dao;
        // ASSERT in SetUp ends the test before Start if the file cannot be opened.
        ASSERT_EQ(dao.OpenDatabase(data), 0);
        ExecAll(dao, {"UPDATE MasItem SET JANCODE = '4580123451010' WHERE CD = 'ED-1200-BK'",
                      "UPDATE MasItem SET JANCODE = '4580123451027' WHERE CD = 'ED-1200-WH'",
                      "UPDATE MasItem SET JANKBN = 1, JANCODE = '49012347' WHERE CD = 'P-8'",
                      "UPDATE MasItem SET JANCODE = '4901234567891' WHERE CD = 'X-JAN'"});
        dao.Close();
        Start();
        OpenFile(data);
        CheckCategories(true, true, true, true);
        Search();
        fake.Clear();
    }
    // Runs step on the label window opened by the main window's ラベル印刷.
    void OnLabelWindow(const std::function<void(TfrmLabel*)>& step) {
        fake.modal.push_back([step](QWidget* w) {
            auto* f = qobject_cast<TfrmLabel*>(w);
            // On a mismatch, the message names the class that was actually shown.
            EXPECT_NE(f, nullptr) << w->metaObject()->className();
            if (f) step(f);
            return 0;
        });
    }
    // Matches the sheet name followed by a space, so "A4-24" does not match a longer name that
    // starts the same way. ASSERT in a void helper returns only from the helper.
    static void ChooseSheet(TfrmLabel* f, const QString& name) {
        for (int i = 0; i < f->cboSheet->count(); ++i)
            if (f->cboSheet->itemText(i).startsWith(name + " ")) f->cboSheet->setCurrentIndex(i);
        ASSERT_TRUE(f->cboSheet->currentText().startsWith(name + " "));
    }
    // One "code:count" entry per job item, in job order.
    static QStringList Codes(const sLabelJob& job) {
        QStringList out;
        for (const auto& it : job.items) out << QString::fromStdString(it.code) + ":" + QString::number(it.count);
        return out;
    }

    std::string data;
};

// A new user selects ten items and prints 標準 labels on a 24-up sheet from
// label 5 to a PDF: every label at its place, every bar code scans.
TEST_F(LabelWindow, TenSelectedItemsStandardOn24UpFromLabelFive) {
    QStringList ten = Column(0);
    // X-JAN is removed so no JAN question interrupts the PDF.
    ten.removeAll("X-JAN");
    ASSERT_EQ(ten.size(), 10);
    Select(ten);
    std::string pdf = dir.File("labels.pdf");
    OnLabelWindow([&](TfrmLabel* f) {
        EXPECT_EQ(f->windowTitle(), QString("構成表管理ﾌﾟﾛｸﾞﾗﾑ [ラベル印刷]"));
        EXPECT_EQ(f->lvItems->rowCount(), 10);
        EXPECT_FALSE(f->rbPackages->isVisible());
        ChooseSheet(f, "A4-24");
        f->cboLayout->setCurrentIndex(static_cast<int>(LabelLayout::Standard));
        f->spnStart->setValue(5);
        // Starting at label 5, the ten labels fill slots 5–14 of 24, which is one sheet.
        EXPECT_EQ(f->lblCount->text(), QString("ラベル 10枚 (シート 1枚)"));
        fake.fileNames.push_back(QString::fromStdString(pdf));
        f->actPdf->trigger();
    });
    frmItem->LabelPrintAct->trigger();
    EXPECT_EQ(Infos(), QStringList{"PDFﾌｧｲﾙを出力しました。\n" + QString::fromStdString(pdf)});
    ASSERT_EQ(fake.dialogs.size(), 1u);
    EXPECT_EQ(fake.dialogs[0].filter, QString("PDFﾌｧｲﾙ|*.pdf|全てのﾌｧｲﾙ|*.*"));

    // The list's order: ED-1200-BK, ED-1200-WH, P-8, ... from label 5 on.
    PdfDoc doc = ReadPdf(pdf);
    ASSERT_EQ(doc.pages.size(), 1u);
    for (int i = 0; i < 10; ++i) {
        // Label 5 is slot 4. With 3 columns of 66 mm and rows of 33.9 mm from (6, 12.9), slot 4 is
        // column 1, row 1: x = 72, y = 46.8.
        int slot = 4 + i;
        double x = 6 + (slot % 3) * 66.0, y = 12.9 + (slot / 3) * 33.9;
        std::string code = ten[i].toStdString();
        // A JAN code gives EAN-13, or EAN-8 for P-8. Without a JAN code, the symbol is Code128 of
        // the item code.
        std::string expected = code == "ED-1200-BK"   ? "EAN-13 4580123451010"
                               : code == "ED-1200-WH" ? "EAN-13 4580123451027"
                               : code == "P-8"        ? "EAN-8 49012347"
                                                      : "Code128 " + code;
        EXPECT_EQ(ScanPdfSymbol(pdf, 1, x, y, 66, 33.9, dir.Path()), expected) << code;
        auto words = doc.pages[0].Find(code);
        ASSERT_FALSE(words.empty()) << code;
        // The code text is expected 1.5 mm inside the label's top-left corner, within 0.2.
        EXPECT_NEAR(words[0].left, x + 1.5, 0.2) << code;
        EXPECT_NEAR(words[0].top, y + 1.5, 0.2) << code;
    }
    // The sheet and layout are this desk's next time.
    EXPECT_EQ(Setting("LABEL", "LASTSHEET"), "A4-24");
    EXPECT_EQ(Setting("LABEL", "LAYOUT"), "standard");
}

TEST_F(LabelWindow, TheSelectedRowsOrEveryRow) {
    Select({"P-CAP", "S-1"});
    OnLabelWindow([](TfrmLabel* f) { EXPECT_EQ(Codes(f->CurrentJob()), (QStringList{"P-CAP:1", "S-1:1"})); });
    frmItem->LabelPrintAct->trigger();
    // With no selection, every listed row goes to the label window.
    frmItem->lvMain->clearSelection();
    OnLabelWindow([&](TfrmLabel* f) { EXPECT_EQ(f->lvItems->rowCount(), List()->Count()); });
    frmItem->LabelPrintAct->trigger();
    EXPECT_EQ(fake.Texts("modal"), (QStringList{"TfrmLabel", "TfrmLabel"}));

    // A search without hits: nothing to print, the command disabled.
    Search("NONE");
    EXPECT_FALSE(frmItem->LabelPrintAct->isEnabled());
    Search("P-");
    EXPECT_TRUE(frmItem->LabelPrintAct->isEnabled());
}

// A wrong JAN code is named with the expected check digit; nothing is
// printed until the user agrees to print the others without it.
TEST_F(LabelWindow, WrongJanCodesAskBeforeTheRestIsPrinted) {
    Select({"P-CAP", "X-JAN"});
    sLabelJob previewed;
    OnLabelWindow([&](TfrmLabel* f) {
        f->cboLayout->setCurrentIndex(static_cast<int>(LabelLayout::Standard));
        f->actPreview->trigger();  // answered No
        fake.answers.push_back(true);
        fake.modal.push_back([&](QWidget* w) {
            auto* p = qobject_cast<LabelPreviewDialog*>(w);
            EXPECT_NE(p, nullptr);
            if (p) previewed = p->Job();
            return 0;
        });
        f->actPreview->trigger();
    });
    frmItem->LabelPrintAct->trigger();
    const QString question =
        "JANｺｰﾄﾞが正しくない品目があります。\n"
        "  JANの違う品目 (品番 X-JAN)  JANｺｰﾄﾞ 4901234567891: チェックデジットが違います (正しくは "
        "4)\n\nこれらの品目を除いて印刷しますか？";
    EXPECT_EQ(fake.Texts("question"), (QStringList{question, question}));
    EXPECT_EQ(fake.Texts("modal"), (QStringList{"TfrmLabel", "LabelPreviewDialog"}));
    EXPECT_EQ(Codes(previewed), QStringList{"P-CAP:1"});
}

// The procurement support list: one label per package to order, or a
// chosen count, per row.
TEST_F(LabelWindow, FromTheSupplyListOnePerPackageOrAChosenCount) {
    clsDao dao;
    ASSERT_EQ(dao.OpenDatabase(data), 0);
    // S-1 needs 2 U-LEG and each U-LEG needs 3 P-BOLT. An order of 10 S-1 therefore needs 20 U-LEG
    // and 60 P-BOLT.
    InsertLines(dao, "S-1>U-LEG*2 U-LEG>P-BOLT*3");
    ExecAll(dao, {"UPDATE MasItem SET TEHAINISU = 25 WHERE CD = 'P-BOLT'",
                  "UPDATE MasItem SET TEHAINISU = 5 WHERE CD = 'U-LEG'",
                  "INSERT INTO OrderPlan (OYM, CD, [ORDER], ZAIKO, SEISAN) VALUES ('202405', 'S-1', 10, 0, 10)"});
    dao.Close();
    frmSup->ResetWindow();
    frmSup->datD->setDate(QDate(2024, 5, 1));
    frmSup->actTenkai->trigger();
    frmSup->actSearch->trigger();
    // The list must be in its edit state for the label command to take its rows.
    ASSERT_TRUE(frmSup->Frame().EditState());
    fake.Clear();
    sLabelJob previewed;
    fake.modal.push_back([&](QWidget* w) {
        auto* f = qobject_cast<TfrmLabel*>(w);
        EXPECT_NE(f, nullptr);
        if (!f) return 0;
        // P-BOLT: 60 needed, 25 a package: 3. U-LEG: 20, 5 a package: 4.
        EXPECT_TRUE(f->rbPackages->isChecked());
        // Per package: P-BOLT needs ⌈60/25⌉ = 3 and U-LEG needs ⌈20/5⌉ = 4, for 7 labels.
        EXPECT_EQ(Codes(f->CurrentJob()), (QStringList{"P-BOLT:3", "U-LEG:4"}));
        EXPECT_EQ(f->lblCount->text(), QString("ラベル 7枚 (シート 1枚)"));
        f->spnCopies->setValue(2);
        EXPECT_TRUE(f->rbCopies->isChecked());
        EXPECT_EQ(Codes(f->CurrentJob()), (QStringList{"P-BOLT:2", "U-LEG:2"}));
        // A count typed into a row.
        f->lvItems->item(1, 4)->setData(Qt::EditRole, 5);
        // In copies mode, 2 for P-BOLT plus the typed 5 for U-LEG again makes 7.
        EXPECT_EQ(f->lblCount->text(), QString("ラベル 7枚 (シート 1枚)"));
        f->rbPackages->setChecked(true);
        // Back in package mode, the typed count is ignored.
        EXPECT_EQ(Codes(f->CurrentJob()), (QStringList{"P-BOLT:3", "U-LEG:4"}));
        fake.modal.push_back([&](QWidget* p) {
            previewed = qobject_cast<LabelPreviewDialog*>(p)->Job();
            return 0;
        });
        f->actPreview->trigger();
        return 0;
    });
    frmSup->actLabel->trigger();
    EXPECT_EQ(Codes(previewed), (QStringList{"P-BOLT:3", "U-LEG:4"}));
    frmSup->actClose->trigger();
}

// The layout, the offset and scale correction, and a new sheet are stored in the settings and
// restored when the window opens again.
TEST_F(LabelWindow, TheDesksCorrectionAndSheetsAreKept) {
    OnLabelWindow([&](TfrmLabel* f) {
        f->cboLayout->setCurrentIndex(static_cast<int>(LabelLayout::Qr));
        f->spnOffsetX->setValue(1.5);
        f->spnScaleY->setValue(99.5);
        // A sheet of the user's: refused while its labels overlap, naming the
        // field; then added and chosen.
        fake.modal.push_back([&](QWidget* w) {
            auto* s = qobject_cast<TfrmLabelSheets*>(w);
            EXPECT_NE(s, nullptr);
            if (!s) return 0;
            const char* texts[] = {"棚札", "50", "20", "3", "14", "5", "8", "45", ""};
            for (int i = 0; i < kLabelSheetFieldCount; ++i) s->edt[i]->setText(QString::fromUtf8(texts[i]));
            s->actAddExecute();
            // The first add is refused because the 45 mm pitch is under the 50 mm width. With the
            // pitch cleared, the second add succeeds.
            s->edt[static_cast<int>(LabelSheetField::PitchX)]->clear();
            s->actAddExecute();
            return 0;
        });
        f->actSheets->trigger();
        EXPECT_TRUE(f->cboSheet->currentText().startsWith("棚札 "));
        // The start spin box now allows up to 42 labels, from the new sheet.
        EXPECT_EQ(f->spnStart->maximum(), 42);
        f->actClose->trigger();
    });
    frmItem->LabelPrintAct->trigger();
    EXPECT_EQ(Infos(), QStringList{"横ピッチ (45 mm) がラベルの幅 (50 mm) より小さいため、ラベルが重なります。"});
    EXPECT_EQ(Setting("LABEL", "SHEET1NAME"), "棚札");
    EXPECT_EQ(Setting("LABEL", "OFFSETX"), "1.5");
    EXPECT_EQ(Setting("LABEL", "SCALEY"), "99.5");
    EXPECT_EQ(Setting("LABEL", "LAYOUT"), "qr");

    OnLabelWindow([&](TfrmLabel* f) {
        EXPECT_TRUE(f->cboSheet->currentText().startsWith("棚札 "));
        EXPECT_EQ(f->cboLayout->currentIndex(), static_cast<int>(LabelLayout::Qr));
        EXPECT_DOUBLE_EQ(f->spnOffsetX->value(), 1.5);
        EXPECT_DOUBLE_EQ(f->spnScaleY->value(), 99.5);
    });
    frmItem->LabelPrintAct->trigger();
}

// 印刷 asks the printer for A4 portrait without margins; what it prints
// stands on the whole page at actual size, where the sheet has its labels.
TEST_F(LabelWindow, PrintingGoesOnTheWholePageAtActualSize) {
    Select({"P-CAP"});
    std::string pdf = dir.File("printed.pdf");
    OnLabelWindow([&](TfrmLabel* f) {
        ChooseSheet(f, "A4-24");
        f->cboLayout->setCurrentIndex(static_cast<int>(LabelLayout::Small));
        f->spnStart->setValue(2);
        fake.modal.push_back([&](QWidget* w) {
            auto* d = qobject_cast<QPrintDialog*>(w);
            EXPECT_NE(d, nullptr);
            if (!d) return 0;
            QPrinter* p = d->printer();
            EXPECT_EQ(p->pageLayout().pageSize().id(), QPageSize::A4);
            EXPECT_EQ(p->pageLayout().orientation(), QPageLayout::Portrait);
            EXPECT_EQ(p->pageLayout().margins(QPageLayout::Millimeter), QMarginsF(0, 0, 0, 0));
            p->setOutputFormat(QPrinter::PdfFormat);
            p->setOutputFileName(QString::fromStdString(pdf));
            return static_cast<int>(QDialog::Accepted);
        });
        f->actPrint->trigger();
    });
    frmItem->LabelPrintAct->trigger();
    auto words = ReadPdf(pdf).pages.at(0).Find("P-CAP");
    ASSERT_FALSE(words.empty());
    // Start 2 is slot 1, which is column 1, row 0: x = 6 + 66 = 72 and y = 12.9, with the text 1.5
    // mm further in.
    EXPECT_NEAR(words[0].left, 6 + 66 + 1.5, 0.2);
    EXPECT_NEAR(words[0].top, 12.9 + 1.5, 0.2);
    EXPECT_EQ(ScanPdfSymbol(pdf, 1, 72, 12.9, 66, 33.9, dir.Path()), "Code128 P-CAP");
}

// The calibration action previews a single page for the 65-up sheet, which shows 較正ページ and the
// number of its last label.
TEST_F(LabelWindow, CalibrationPagePreview) {
    std::string pdf = dir.File("cal.pdf");
    int pages = 0;
    OnLabelWindow([&](TfrmLabel* f) {
        ChooseSheet(f, "A4-65");
        fake.modal.push_back([&](QWidget* w) {
            auto* p = qobject_cast<LabelPreviewDialog*>(w);
            EXPECT_NE(p, nullptr);
            if (!p) return 0;
            EXPECT_TRUE(p->Job().calibrate);
            QPrinter printer(QPrinter::HighResolution);
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setOutputFileName(QString::fromStdString(pdf));
            SetLabelPrinter(printer);
            p->Generate(&printer);
            pages = p->LastPageCount();
            return 0;
        });
        f->actCalibrate->trigger();
    });
    frmItem->LabelPrintAct->trigger();
    EXPECT_EQ(pages, 1);
    PdfDoc doc = ReadPdf(pdf);
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_TRUE(doc.pages[0].Has("較正ページ"));
    EXPECT_TRUE(doc.pages[0].Has("65"));  // the last label's number
}

}  // namespace
