/*
 * The procurement support window on top of the plan frame. A search is refused unless the month's
 * explosion is current; it then reads the supply list with its stamps, adds the order-by cells and
 * records the codes in the order listed, which later groups the schedule whatever the grid's sort.
 * The window adds the explosion command, label and schedule printouts, and red rows with a
 * status-bar count for overdue rows. The columns of the CSV output follow the box of the file
 * dialog.
 */
#include "app/planning/ufsup.h"

#include <QLabel>
#include <QMenu>
#include <QStatusBar>
#include <algorithm>
#include <map>

#include "app/dialogs/ufprint.h"
#include "app/platform/platform.h"
#include "app/shell/globals.h"
#include "app/shell/windowcalls.h"
#include "app/widgets/fracommon.h"
#include "app/widgets/winutil.h"
#include "core/labels/labelitems.h"
#include "core/planning/explosion.h"
#include "core/planning/orderschedule.h"
#include "core/planning/productionplan.h"
#include "core/planning/supplylist.h"
#include "datastore/history.h"

namespace {

const char* const kExplodeCaption = "発注支援ﾃｰﾌﾞﾙを更新しています...";

sPlanWindowDesign SupDesign() {
    return {QStringLiteral("構成表管理プログラム [発注支援]"),
            {QStringLiteral("ﾕﾆｯﾄ"), QStringLiteral("ﾊﾟｰﾂ")},
            {QStringLiteral("chkUnit"), QStringLiteral("chkParts")},
            // Room for the 14th column, 発注期限.
            QSize(1200, 600)};
}

}  // namespace

TfrmSup::TfrmSup(QWidget* parent) : TfrmPlanFrame(SupplyFrameConfigWithDates(), SupDesign(), parent) {
    setObjectName(QStringLiteral("frmSup"));
    chkUnit = chk[0];
    chkParts = chk[1];
    actTenkai = MakeAction(QStringLiteral("所要展開(&T)"), TframeCommon::tiExplode, true, [this] { Explode(); });
    actTenkai->setObjectName(QStringLiteral("actTenkai"));
    actTenkai->setToolTip(QStringLiteral("所要展開"));
    AddSearchStateAction(actTenkai, QStringLiteral("btnTenkai"));
    actLabel = MakeAction(QStringLiteral("ラベル印刷(&L)..."), -1, true, [this] { actLabelExecute(); });
    actLabel->setObjectName(QStringLiteral("actLabel"));
    // In the file menu after 印刷.
    QList<QAction*> items = mnuFile->actions();
    // indexOf gives -1 when actPrint is not in the menu, so at is 0 and the item goes first; when
    // actPrint is last, nullptr appends. Example: Save, Clear, Print, CSV gives at 3, before CSV.
    qsizetype at = items.indexOf(actPrint) + 1;
    mnuFile->insertAction(at < items.size() ? items[at] : nullptr, actLabel);
    actSchedule = MakeAction(QStringLiteral("発注予定表(&Y)..."), -1, true, [this] { actScheduleExecute(); });
    actSchedule->setObjectName(QStringLiteral("actSchedule"));
    // Inserted before actLabel, so the menu reads actPrint, actSchedule, actLabel.
    mnuFile->insertAction(actLabel, actSchedule);
    sbarOverdue = new QLabel(this);
    sbarOverdue->setObjectName(QStringLiteral("sbarOverdue"));
    statusBar()->addPermanentWidget(sbarOverdue);
}

void TfrmSup::actScheduleExecute() {
    // Ends in-cell editing first so the text typed so far is in the rows read below.
    EndCellEdit();
    if (!Frame().HasRows()) {
        Platform().Info(ToQ(kPlanPrintFirst));
        return;
    }
    std::vector<PlanRow> rows = Frame().Rows();
    std::map<std::string, size_t> at;
    // emplace keeps the first position of a code listed twice.
    for (size_t i = 0; i < searchOrder_.size(); ++i) at.emplace(searchOrder_[i], i);
    // Example: a search listing B then A, with the grid sorted A, B, gives B, A; stable_sort keeps
    // rows of one code in their grid order. at[] gives 0 to a code the search did not list,
    // placing it with the first.
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const PlanRow& a, const PlanRow& b) { return at[a[kSupCode]] < at[b[kSupCode]]; });
    // false: returns at once, the preview staying open.
    Platform().PreviewReport(ScheduleReport(rows, PlanMonthTitle(Month().year(), Month().month()), TodayKey()), false);
}

QColor TfrmSup::RowColor(int row) const {
    const auto& rows = Frame().Rows();
    // A row outside the list gets the invalid colour, the grid's own.
    if (row < 0 || row >= static_cast<int>(rows.size())) return QColor();
    return IsOverdue(rows[static_cast<size_t>(row)], today_) ? QColor(Qt::red) : QColor();
}

void TfrmSup::RowsShown() {
    if (!sbarOverdue) return;
    // Read afresh on every showing, so the colours and the count follow the current day.
    today_ = TodayKey();
    sbarOverdue->setText(Frame().HasRows() ? ToQ(OverdueText(OverdueCount(Frame().Rows(), today_))) : QString());
}

bool TfrmSup::SortableColumn(int column) const { return column == kSupOrderBy; }

QString TfrmSup::CsvCheckBox() const { return QStringLiteral("発注期限を出力する"); }

bool TfrmSup::CsvFileBytes(const std::string& path, bool checked, std::string& bytes, std::string& error) const {
    // Without the box, the thirteen columns of the list as they always were.
    clsPlanFrame frame(checked ? SupplyFrameConfigWithDates() : SupplyFrameConfig());
    frame.SetEditState(true);
    frame.SetRows(Frame().Rows());
    return frame.FileBytes(path, bytes, error);
}

void TfrmSup::actLabelExecute() {
    EndCellEdit();
    if (!Frame().HasRows()) {
        Platform().Info(ToQ(kPlanPrintFirst));
        return;
    }
    std::vector<sLabelItem> items;
    {
        // The hourglass covers only the gathering of the items and is off before the labels print.
        WaitCursor wait;
        items = SupplyLabelItems(&MainDao(), Frame().Rows());
    }
    PrintLabels(items, true);
}

void TfrmSup::Explode() {
    // Cleared first so a failed explosion leaves no earlier text.
    sbarPanel0->clear();
    size_t written = 0;
    {
        ProgressShown progress(kExplodeCaption);
        WaitCursor wait;
        clsExplosion e(&MainDao());
        try {
            HistoryProgram program("Velmo 発注支援");
            written = e.Explode(MonthKey(), TodayKey()).size();
        } catch (const ExplosionError& err) {
            // On a refusal the status bar stays empty.
            Platform().Info(ToQ(err.what()));
            return;
        }
    }
    // The progress window is gone before the eye can catch it: the status
    // bar says what was done.
    sbarPanel0->setText(ToQ(SupExplodedText(Month().year(), Month().month(), written)));
}

bool TfrmSup::SaveSupply() {
    // A copy that the save changes; the frame's stamps stay as read when the save is refused.
    std::vector<PlanStamp> stamps = Frame().Stamps();
    HistoryProgram program("Velmo 発注支援");
    // An empty text means saved; any other text is the refusal shown.
    std::string refused = clsSupplyList(&MainDao()).SaveSupply(MonthKey(), Frame().Rows(), &stamps);
    if (!refused.empty()) {
        Platform().Info(ToQ(refused));
        return false;
    }
    // The next save of these rows starts from what this one stored.
    Frame().SetStamps(std::move(stamps));
    return true;
}

std::vector<PlanRow> TfrmSup::SearchRows(bool unit, bool parts, const std::string& find,
                                         std::vector<PlanStamp>& stamps) {
    std::vector<PlanRow> rows = clsSupplyList(&MainDao()).Search(MonthKey(), unit, parts, find, &stamps);
    AddOrderByCells(*MainDao().GetDatabase(), MonthKey(), rows);
    // Reset on each search, so the schedule follows the latest listing.
    searchOrder_.clear();
    for (const auto& r : rows) searchOrder_.push_back(r[kSupCode]);
    return rows;
}

bool TfrmSup::SearchAllowed() {
    // No database counts as not current and gets the same message.
    if (MainDao().GetDatabase() && IsSupplyCurrent(*MainDao().GetDatabase(), MonthKey())) return true;
    Platform().Info(ToQ(kSupNotCurrent));
    return false;
}

void TfrmSup::PrintRows() {
    const auto& rows = Frame().Rows();
    frmPrint->InitSupList(static_cast<int>(rows.size()));
    frmPrint->SetMonthTitle(ToQ(PlanMonthTitle(Month().year(), Month().month())));
    for (const auto& r : rows) {
        QStringList texts;
        for (const auto& t : SupPrintLine(r)) texts << ToQ(t);
        frmPrint->AddSupLine(texts);
    }
    frmPrint->Preview(ReportId::Sup);
}

QIcon TfrmSup::CellIcon(int row, int column) const {
    if (column != kSupCode) return QIcon();
    return TframeCommon::GridItemIcon(Frame().Cell(row, kSupHinKbn) == "ﾕﾆｯﾄ" ? 1 : 2);
}
