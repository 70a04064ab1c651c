// 原価内訳 in the structure window, its printout 原価内訳表, and 単価変更の影響
// from the item dialog and the parent search, offscreen: the chart's bars
// in order and to scale, a click selecting the child, the printout drawn
// (texts where the layout puts them, bars of the kinds' colours in
// proportion), the impact window's rows.
#include <gtest/gtest.h>
#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <cmath>

#include "app/master/ufiment.h"
#include "app/render/costchart.h"
#include "app/render/reportpdf.h"
#include "app/shell/globals.h"
#include "app/shell/ufitem.h"
#include "app/structure/costpane.h"
#include "app/structure/ufimpact.h"
#include "app/structure/ufparentse.h"
#include "app/structure/ufparts.h"
#include "app/widgets/listmodel.h"
#include "common/settings.h"
#include "core/structure/costbreakdown.h"
#include "datastore/udaoment.h"
#include "tests/app/fakeplatform.h"
#include "tests/support/pdfcheck.h"
#include "tests/support/structdata.h"
#include "tests/support/testutil.h"

namespace {

// B1 holds U1 (x2), P3 (x4) and U2; U1 holds P1 (x3). Every item's costs
// are half, 3/10 and 1/10 of its price and 0, so 1/10 of each price is 差額.
// All levels: U1 adds 2 x (100 + 3 x 10) = 260, P3 4 x 30 = 120, U2 200.
const char* kItems = "S1:3:0 B1:2:1000 U1:1:100 U2:1:200 P1:0:10 P3:0:30";
const char* kLines = "S1>B1*1 B1>U1*2 B1>U2*1 B1>P3*4 U1>P1*3";

class CostWindows : public ::testing::Test {
protected:
    void SetUp() override {
        SetSettingsPath(dir.File("Velmo.ini"));
        AppSettings().WriteString("MASITEM", "ETCHI", "梱包費");
        path = dir.File("data.mdb");
        CreateSchema(path, 0);
        CreateWindows();
        ASSERT_EQ(frmItem->Dao->OpenDatabase(path), 0);
        InsertItems(*frmItem->Dao, kItems);
        InsertLines(*frmItem->Dao, kLines);
        ASSERT_EQ(frmItem->Dao->Execute("UPDATE MasItem SET SYUZAIHI = TANKA * 0.5, KAKOUHI = TANKA * 0.3, "
                                        "GAICHUUHI = TANKA * 0.1, ETCHI = 0"),
                  0);
    }
    void TearDown() override {
        DestroyWindows();
        SetSettingsPath("");
    }
    void Open(const QString& root) {
        frmParts->CdListInit(1);
        frmParts->CdListAdd(1, root);
        frmParts->LoadStructure();
    }
    QTreeWidgetItem* Node(const QString& text) {
        for (QTreeWidgetItemIterator it(frmParts->treeSt); *it; ++it)
            if ((*it)->text(0) == text) return *it;
        return nullptr;
    }

    FakePlatform fake;
    TempDir dir;
    std::string path;
};

TEST_F(CostWindows, ThePaneShowsTheKindsAndABarPerChildInOrderAndToScale) {
    Open("S1");
    frmParts->resize(900, 640);
    frmParts->show();
    frmParts->treeSt->setCurrentItem(Node("B1"));
    frmParts->actAllDsp->trigger();
    ASSERT_FALSE(frmParts->paneCost->isVisible());
    frmParts->actCostDisp->trigger();
    ASSERT_TRUE(frmParts->paneCost->isVisible());
    QCoreApplication::processEvents();

    TCostPane* pane = frmParts->paneCost;
    // 1000 + 260 + 120 + 200.
    EXPECT_EQ(pane->lblAmount[kCostKinds]->text(), "1,580");
    EXPECT_EQ(frmParts->sbarPanel[3]->text(), "費用計: 1,580");
    EXPECT_EQ(pane->lblCaption[3]->text(), "梱包費");
    EXPECT_EQ(pane->lblCaption[4]->text(), "差額");
    QStringList kinds;
    for (int k = 0; k < kCostKinds; ++k) kinds << pane->lblAmount[k]->text();
    EXPECT_EQ(kinds, (QStringList{"790", "474", "158", "0", "158"}));
    EXPECT_EQ(pane->lblShare[0]->text(), "50%");
    EXPECT_EQ(pane->lblShare[4]->text(), "10%");

    TCostChart* chart = pane->chart;
    const auto& bars = chart->Bars();
    QStringList order;
    for (const auto& b : bars) order << b.code + (b.own ? "(own)" : "");
    EXPECT_EQ(order, (QStringList{"U1", "U2", "P3", "B1(own)"}));
    // Every part to one scale: a part's width over its amount is the same
    // in every bar, and the bars' lengths follow their totals.
    double unit = 0;
    for (int i = 0; i < static_cast<int>(bars.size()); ++i) {
        auto parts = chart->PartRects(i);
        for (int k = 0; k < kCostBarKinds; ++k) {
            double v = bars[static_cast<size_t>(i)].amounts[static_cast<size_t>(k)];
            if (v == 0) {
                EXPECT_TRUE(parts[static_cast<size_t>(k)].isEmpty());
                continue;
            }
            double u = parts[static_cast<size_t>(k)].width() / v;
            if (unit == 0) unit = u;
            EXPECT_NEAR(u, unit, 1e-9) << i << " " << k;
        }
    }
    EXPECT_NEAR(chart->PartRects(0)[0].width() / chart->PartRects(1)[0].width(), 130.0 / 100, 1e-9);
    EXPECT_NEAR(chart->PartRects(3)[0].width() / chart->PartRects(0)[0].width(), 500.0 / 130, 1e-9);
    // The parts are drawn in the kinds' colours where the chart says.
    QImage shot = chart->grab().toImage();
    for (int k : {0, 1}) {
        QRectF r = chart->PartRects(3)[static_cast<size_t>(k)];
        QColor c = shot.pixelColor(QPoint(static_cast<int>(r.left()) + 3, static_cast<int>(r.top()) + 3));
        EXPECT_LT(std::abs(c.red() - CostKindColor(k).red()) + std::abs(c.green() - CostKindColor(k).green()) +
                      std::abs(c.blue() - CostKindColor(k).blue()),
                  60)
            << k << " " << c.name().toStdString();
    }

    // A click on U2's bar selects U2's row in the list.
    QTest::mouseClick(chart, Qt::LeftButton, {}, chart->RowRect(1).center());
    QList<int> rows = frmParts->lvMain->SelectedRows();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(frmParts->lvMain->Model()->Text(rows[0], 0), "U2");
    EXPECT_EQ(chart->Current(), 1);
    // Its own bar selects nothing.
    QTest::mouseClick(chart, Qt::LeftButton, {}, chart->RowRect(3).center());
    EXPECT_EQ(frmParts->lvMain->Model()->Text(frmParts->lvMain->SelectedRows().value(0), 0), "U2");

    // One level: U1 adds its own price only, and the pane follows.
    frmParts->actAllDsp->trigger();
    EXPECT_EQ(pane->lblAmount[kCostKinds]->text(), "1,520");
    EXPECT_EQ(chart->Bars()[0].code, "U1");
    EXPECT_EQ(chart->Bars()[0].total, "200");
    frmParts->actCostDisp->trigger();
    EXPECT_FALSE(frmParts->paneCost->isVisible());
}

TEST_F(CostWindows, ThePrintoutDrawsTheTableAndTheBarsToScale) {
    Open("B1");
    frmParts->actAllDsp->trigger();
    frmParts->actBreakdownPrint->trigger();
    ASSERT_EQ(fake.previews.size(), 1u);
    const ReportSnapshot& r = fake.previews[0];
    EXPECT_EQ(fake.calls.back().text, "repBreakdown");
    EXPECT_EQ(r.genkaTotal, "1,580");
    EXPECT_EQ(r.genkaHeading, "梱包費");
    ASSERT_EQ(r.lines.size(), 4u);
    EXPECT_EQ(r.lines[0],
              (std::vector<std::string>{"U1", "name of U1", "2", "130", "78", "26", "0", "26", "260", "16.46%"}));
    EXPECT_EQ(r.lines[3][1], "(自品目)");

    std::string pdf = dir.File("breakdown.pdf");
    std::string error;
    ASSERT_TRUE(RenderReportPdf(r, pdf, &error)) << error;
    PdfDoc doc = ReadPdf(pdf);
    ASSERT_TRUE(doc.ok);
    ASSERT_EQ(doc.pages.size(), 1u);
    const PdfPage& page = doc.pages[0];
    for (const char* text : {"原価内訳表", "費用合計", "1,580", "内訳", "梱包費", "構成比", "(自品目)", "16.46%"})
        EXPECT_TRUE(page.Has(text)) << text;
    // The legend names the five kinds in the footer, the note below it.
    std::vector<PdfWord> legend = page.Find("差額");
    ASSERT_FALSE(legend.empty());
    EXPECT_GT(legend.back().top, 180.0);
    EXPECT_TRUE(page.Has("4つの費目の合計"));

    // The bars, read back from the page drawn at 10 dots per mm, to the
    // scale of the dearest line (the own price, 1,000, over the 40.5 mm of
    // the column): each as long as its total, its 主材費 (blue, plain) half
    // of it.
    std::string png = dir.File("page");
    std::string cmd = "pdftoppm -png -r 254 -singlefile " + ShellQuote(pdf) + " " + ShellQuote(png);
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    QImage image(QString::fromStdString(png + ".png"));
    ASSERT_FALSE(image.isNull());
    // The middle of the bar of a line (0-based): bands of 6.3 mm below the
    // header of 35.2 mm, the bar 1.2 mm into its band and 3.9 mm high.
    auto barY = [](int line) { return static_cast<int>((10 + 35.2 + line * 6.3 + 1.2 + 3.9 / 2) * 10); };
    const int left = static_cast<int>((10 + 217.5) * 10), width = 405;
    auto measure = [&](int line, int& length, int& blue) {
        length = blue = 0;
        for (int x = left - 5; x < left + width + 5; ++x) {
            QColor c = image.pixelColor(x, barY(line));
            if (c.lightness() < 235) length = x - left;
            if (std::abs(c.red() - 0x00) + std::abs(c.green() - 0x72) + std::abs(c.blue() - 0xB2) < 60) ++blue;
        }
    };
    const double totals[] = {260, 200, 120, 1000};
    for (int line = 0; line < 4; ++line) {
        int length = 0, blue = 0;
        measure(line, length, blue);
        EXPECT_NEAR(length, width * totals[line] / 1000, 3) << line;
        EXPECT_NEAR(blue, width * totals[line] / 2000, 3) << line;
    }
}

TEST_F(CostWindows, TheItemDialogShowsWhatItsNewCostsDoAboveWithoutSaving) {
    TfrmMasItem* d = frmMasItem;
    d->SetMode(1);
    d->Prepare("P1");
    d->numShuzaihi->setText("11");  // 5 + 3 + 1 + 0 (the price 10) becomes 15
    std::vector<std::string> shown;
    QString count;
    fake.modal.push_back([&](QWidget* w) {
        auto* impact = qobject_cast<TfrmImpact*>(w);
        if (!impact) return 0;
        count = impact->lblCount->text();
        for (int i = 0; i < impact->lvMain->Model()->Count(); ++i)
            shown.push_back(impact->lvMain->Model()->Row(i).texts.join('|').toStdString());
        EXPECT_EQ(impact->lblOld[4]->text(), "10");
        EXPECT_EQ(impact->lblNewPrice->text(), "15");
        return 0;
    });
    ASSERT_TRUE(d->btnImpact->isEnabled());
    d->btnImpact->click();
    EXPECT_EQ(count, "影響: 3件");
    // P1: 3 in U1, 6 in B1, 6 in S1.
    EXPECT_EQ(shown, (std::vector<std::string>{"B1|name of B1|1,580|1,610|30", "S1|name of S1|1,580|1,610|30",
                                               "U1|name of U1|130|145|15"}));
    // Nothing was written.
    clsStructure s(frmItem->Dao);
    s.CdListInit(1);
    s.CdListAdd(1, "B1");
    s.LoadStructure();
    EXPECT_EQ(s.CostTotal("B1", true), 1580);
}

TEST_F(CostWindows, TheParentSearchOpensItForTheSelectedItem) {
    frmParentSe->SearchParents("P3");
    QString item;
    fake.modal.push_back([&](QWidget* w) {
        auto* impact = qobject_cast<TfrmImpact*>(w);
        if (!impact) return 0;
        item = impact->lblItem->text();
        // The new costs start as stored; changed here, 計算 shows them.
        EXPECT_EQ(impact->numNew[0]->text(), "15");
        impact->numNew[3]->setText("13");
        impact->btnCalc->click();
        EXPECT_EQ(impact->lvMain->Model()->Text(0, 4), "40");  // 4 x (40 - 30) in B1
        return 0;
    });
    frmParentSe->actImpact->trigger();
    EXPECT_EQ(item, "品番: P3　name of P3");
}

}  // namespace
