#include "app/render/reportpreview.h"

#include <QApplication>

#include "app/render/previewdialog.h"

namespace {

// A preview belongs to the window that printed: it stays above it, and it
// can be used while that window is shown modally (a window of its own would
// be blocked by it).
QWidget* OwnerWindow() { return QApplication::activeWindow(); }

}  // namespace

void ShowReportPreview(const ReportSnapshot& report, bool wait) {
    if (wait) {
        ReportPreviewDialog dlg(report, OwnerWindow());
        dlg.exec();
        return;
    }
    auto* dlg = new ReportPreviewDialog(report, OwnerWindow());
    dlg->setAttribute(Qt::WA_DeleteOnClose);
    dlg->setWindowModality(Qt::NonModal);
    dlg->show();
}
