/*
 * The production plan window on top of the plan frame: the search reads the month's plan together
 * with a stamp per row, the save turns each grid row into order values carrying its stamp and
 * writes them under the progress window, and the printout takes the first five cells of each row.
 */
#include "app/planning/uforder.h"

#include <QLabel>

#include "app/dialogs/ufprint.h"
#include "app/platform/platform.h"
#include "app/shell/globals.h"
#include "app/shell/windowcalls.h"
#include "app/widgets/winutil.h"
#include "core/planning/productionplan.h"
#include "datastore/history.h"

namespace {

sPlanWindowDesign OrderDesign() {
    return {QStringLiteral("構成表管理プログラム [生産計画]"),
            {QStringLiteral("ｾｯﾄ"), QStringLiteral("本体")},
            {QStringLiteral("chkSet"), QStringLiteral("chkHontai")},
            QSize(800, 500)};
}

}  // namespace

TfrmOrder::TfrmOrder(QWidget* parent) : TfrmPlanFrame(OrderFrameConfig(), OrderDesign(), parent) {
    setObjectName(QStringLiteral("frmOrder"));
    chkSet = chk[0];
    chkHontai = chk[1];
}

std::vector<PlanRow> TfrmOrder::SearchRows(bool set, bool body, const std::string& find,
                                           std::vector<PlanStamp>& stamps) {
    // The month key is read from the picker at the moment of the search.
    return SearchOrderPlan(MainDao(), body, set, find, MonthKey(), &stamps);
}

bool TfrmOrder::SavePlan() {
    std::vector<sOrderValues> rows;
    // Relies on Stamps holding one entry per row, as the last search filled them; row i takes
    // stamp i.
    for (size_t i = 0; i < Frame().Rows().size(); ++i) {
        rows.push_back(OrderValuesOf(Frame().Rows()[i]));
        rows.back().readStamp = Frame().Stamps()[i];
    }
    // Values that do not fit are refused before the progress window shows.
    if (std::string m = OrderRangeMessage(rows); !m.empty()) {
        Platform().Info(ToQ(m));
        return false;
    }
    // The progress window stays up until the function returns, also while a refusal message from
    // the save shows.
    ProgressShown progress(kOrderProgressCaption);
    IniFile ini = AppSettings();
    HistoryProgram program("Velmo 生産計画");
    sPlanSaveResult r = SaveOrderPlan(MainDao(), ini, MonthKey(), rows, TodayKey());
    if (!r.ok && !r.message.empty()) Platform().Info(ToQ(r.message));
    // The next save of these rows starts from what this one stored.
    if (r.ok) Frame().SetStamps(std::move(r.stamps));
    return r.ok;
}

void TfrmOrder::PrintRows() {
    const auto& rows = Frame().Rows();
    frmPrint->InitOrderList(static_cast<int>(rows.size()));
    frmPrint->SetMonthTitle(ToQ(PlanMonthTitle(Month().year(), Month().month())));
    for (const auto& r : rows) frmPrint->AddOrderLine(ToQ(r[0]), ToQ(r[1]), ToQ(r[2]), ToQ(r[3]), ToQ(r[4]));
    frmPrint->Preview(ReportId::Order);
}
