#include "app/render/previewdialog.h"

#include <QAction>
#include <QDateTime>
#include <QGuiApplication>
#include <QPrinter>
#include <QScreen>
#include <QStyle>
#include <QToolBar>

#include "app/render/bandrenderer.h"

ReportPreviewDialog::ReportPreviewDialog(ReportSnapshot report, QWidget* parent)
    : QPrintPreviewDialog(parent), report_(std::move(report)) {
    QString title = QString::fromStdString(report_.title);
    setWindowTitle(title + QStringLiteral(" - 印刷ﾌﾟﾚﾋﾞｭｰ"));
    SetReportPageLayout(*printer());
    printer()->setDocName(title);
    printer()->setCreator(QStringLiteral("Velmo"));
    // At most the screen's free area: a 1366×768 screen shows it whole.
    QSize size(1100, 800);
    if (QScreen* s = parent ? parent->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(s->availableGeometry().size());
    resize(size);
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
