/*
 * Sets up print preview dialogs and draws reports on them. SetUpPreviewDialog gives a dialog its
 * title, printer names, screen-bounded size and close button; ReportPreviewDialog sets the report
 * page layout on its printer before that, then draws its kept report each time the dialog requests
 * pages.
 */
#include "app/render/previewdialog.h"

#include <QAction>
#include <QDateTime>
#include <QPrinter>
#include <QStyle>
#include <QToolBar>

#include "app/render/bandrenderer.h"
#include "app/render/screenfit.h"

void SetUpPreviewDialog(QPrintPreviewDialog& dialog, const QString& title, QSize size) {
    dialog.setWindowTitle(title + QStringLiteral(" - 印刷ﾌﾟﾚﾋﾞｭｰ"));
    dialog.printer()->setDocName(title);
    dialog.printer()->setCreator(QStringLiteral("Velmo"));
    // At most the screen's free area with the title bar and borders: a
    // 1366×768 screen shows it whole, its lowest scroll arrow included.
    FitOnScreen(&dialog, size);
    // The tool bar is created inside Qt's dialog; if none is found, no close button is added.
    if (auto* bar = dialog.findChild<QToolBar*>()) {
        bar->addSeparator();
        QAction* close =
            bar->addAction(dialog.style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("閉じる"));
        close->setObjectName(QStringLiteral("actPreviewClose"));
        close->setToolTip(QStringLiteral("閉じる"));
        QObject::connect(close, &QAction::triggered, &dialog, &QWidget::close);
    }
}

ReportPreviewDialog::ReportPreviewDialog(ReportSnapshot report, QWidget* parent)
    : QPrintPreviewDialog(parent), report_(std::move(report)) {
    SetReportPageLayout(*printer());
    SetUpPreviewDialog(*this, QString::fromStdString(report_.title), QSize(1100, 800));
    connect(this, &QPrintPreviewDialog::paintRequested, this, &ReportPreviewDialog::Generate);
}

void ReportPreviewDialog::Generate(QPrinter* printer) {
    ++generations_;
    // The current time is taken anew for each generation, not fixed when the dialog was opened.
    lastPages_ = RenderReport(report_, *printer, QDateTime::currentDateTime());
}
