// The planning windows on the sample data (examples/) with no sizes stored:
// the window and every column fit a 1366×768 screen.
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>

#include "app/planning/uforder.h"
#include "app/planning/ufsup.h"
#include "core/exchange/csvimport.h"
#include "core/planning/explosion.h"
#include "core/planning/productionplan.h"
#include "tests/app/mainwindow_fixture.h"
#include "tests/app/plangrid.h"

namespace {

class QuietListener : public CsvRunListener {
public:
    void Status(const std::string&) override {}
    void Message(const std::string&) override {}
};

class PlanWindowSizes : public MainWindowTest {
protected:
    void SetUp() override {
        MainWindowTest::SetUp();
        Start();
        // The sample data file as scripts/demo.sh makes it: the CSV files,
        // a plan of three products for the month and its explosion.
        data = dir.File("sample.mdb");
        CsvRunOptions o;
        o.mdbPath = data;
        const char* files[kCsvTableCount] = {"structure.csv", "items.csv", "partners.csv"};
        for (int t = 0; t < kCsvTableCount; ++t) {
            o.chosen[t] = o.header[t] = true;
            o.csvPath[t] = std::string(VELMO_SOURCE_DIR) + "/examples/" + files[t];
        }
        QuietListener quiet;
        ASSERT_TRUE(clsCsvImport(quiet).Run(o));
        clsDao dao;
        ASSERT_EQ(dao.OpenDatabase(data), 0);
        IniFile settings = AppSettings();
        std::vector<sOrderValues> plan = {
            {"SET-ED1200-BK", 120, 10, 110}, {"SET-ED1400-WH", 80, 5, 75}, {"ED-1200-WH", 30, 0, 30}};
        ASSERT_TRUE(SaveOrderPlan(dao, settings, "202405", plan, "20240501").ok);
        clsExplosion(&dao).Explode("202405", "20240501");
        dao.Close();
        OpenFile(data);
        fake.Clear();
    }
    // Shows the window at its own size, lists the month and checks that
    // the window and every column are on a 1366×768 screen.
    void ExpectEverythingFits(TfrmPlanFrame* w, int rows) {
        w->ResetWindow();
        w->datD->setDate(QDate(2024, 5, 1));
        EXPECT_LE(w->width(), 1366);
        EXPECT_LE(w->height(), 768 - 40) << "room for a panel of the desktop";
        ShowForKeys(w);
        w->actSearch->trigger();
        ASSERT_EQ(w->grMain->rowCount(), rows);
        QCoreApplication::processEvents();
        int total = 0;
        for (int c = 0; c < w->grMain->columnCount(); ++c) {
            if (w->grMain->isColumnHidden(c)) continue;
            SCOPED_TRACE(w->grMain->horizontalHeaderItem(c)->text().toStdString());
            // Every text of the column is shown whole.
            int wanted = w->grMain->horizontalHeader()->sectionSizeHint(c);
            for (int r = 0; r < rows; ++r)
                wanted = std::max(wanted, w->grMain->fontMetrics().horizontalAdvance(GridCell(w, r, c)));
            EXPECT_GE(w->grMain->columnWidth(c), wanted);
            total += w->grMain->columnWidth(c);
        }
        EXPECT_LE(total, w->grMain->viewport()->width());
        EXPECT_EQ(w->grMain->horizontalScrollBar()->maximum(), 0) << "no column off the screen";
        w->hide();
    }

    std::string data;
};

TEST_F(PlanWindowSizes, ProductionPlanFitsWithNoStoredSizes) { ExpectEverythingFits(frmOrder, 7); }

TEST_F(PlanWindowSizes, ProcurementSupportFitsWithNoStoredSizes) { ExpectEverythingFits(frmSup, 35); }

TEST_F(PlanWindowSizes, StoredWidthsWin) {
    AppSettings().WriteStrings("PREFORM", {{"SGRIDW1", "90"}, {"SGRIDW4", "230"}});
    frmSup->ResetWindow();
    frmSup->datD->setDate(QDate(2024, 5, 1));
    ShowForKeys(frmSup);
    frmSup->actSearch->trigger();
    EXPECT_EQ(frmSup->grMain->columnWidth(1), 90) << "the partner's name is cut as the user chose";
    EXPECT_EQ(frmSup->grMain->columnWidth(4), 230);
    // A column the user sizes keeps that width and it is stored; the others
    // go on following what they show.
    frmSup->grMain->horizontalHeader()->resizeSection(5, 140);
    frmSup->actClose->trigger();
    frmSup->actSearch->trigger();
    EXPECT_EQ(frmSup->grMain->columnWidth(5), 140);
    EXPECT_EQ(Setting("PREFORM", "SGRIDW5"), "140");
    EXPECT_EQ(Setting("PREFORM", "SGRIDW4"), "230");
    EXPECT_EQ(Setting("PREFORM", "SGRIDW3"), "<missing>");
    frmSup->hide();
}

}  // namespace
