#include "app/render/previewdialog.h"

#include <QAction>
#include <QDateTime>
#include <QPrinter>
#include <QStyle>
#include <QToolBar>

#include "app/render/bandrenderer.h"
#include "app/render/screenfit.h"

ReportPreviewDialog::ReportPreviewDialog(ReportSnapshot report, QWidget* parent)
    : QPrintPreviewDialog(parent), report_(std::move(report)) {
    QString title = QString::fromStdString(report_.title);
    setWindowTitle(title + QStringLiteral(" - 印刷ﾌﾟﾚﾋﾞｭｰ"));
    SetReportPageLayout(*printer());
    printer()->setDocName(title);
    printer()->setCreator(QStringLiteral("Velmo"));
    // At most the screen's free area with the title bar and borders: a
    // 1366×768 screen shows it whole, its lowest scroll arrow included.
    FitOnScreen(this, QSize(1100, 800));
    connect(this, &QPrintPreviewDialog::paintRequested, this, &ReportPreviewDialog::Generate);
    // A close button at the end of the tool bar (Esc closes as well).
    if (auto* bar = findChild<QToolBar*>()) {
        bar->addSeparator();
        QAction* close = bar->addAction(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("閉じる"));
        close->setObjectName(QStringLiteral("actPreviewClose"));
        close->setToolTip(QStringLiteral("閉じる"));
        connect(close, &QAction::triggered, this, &QWidget::close);
    }
}

void ReportPreviewDialog::Generate(QPrinter* printer) {
    ++generations_;
    lastPages_ = RenderReport(report_, *printer, QDateTime::currentDateTime());
}
