#include "app/render/labelpreview.h"

#include <QPrintEngine>
#include <QPrinter>

#include "app/render/labelrender.h"
#include "app/render/previewdialog.h"

namespace {

// Qt's key of the CUPS job options of a printer (QPrintEngine's
// PPK_CupsOptions): a list of names and values.
const auto kCupsOptions = QPrintEngine::PrintEnginePropertyKey(0xfe00);

}  // namespace

void SetLabelPrinter(QPrinter& printer) {
    printer.setFullPage(true);
    SetLabelPageLayout(printer);
    printer.setCopyCount(1);
    AskActualSize(printer);
}

void AskActualSize(QPrinter& printer) {
    QPrintEngine* engine = printer.printEngine();
    if (!engine) return;
    QStringList options = engine->property(kCupsOptions).toStringList();
    const QStringList wanted = {QStringLiteral("fit-to-page"), QStringLiteral("false"), QStringLiteral("print-scaling"),
                                QStringLiteral("none")};
    for (qsizetype i = 0; i + 1 < wanted.size(); i += 2) {
        qsizetype at = options.indexOf(wanted[i]);
        if (at >= 0 && at % 2 == 0 && at + 1 < options.size())
            options[at + 1] = wanted[i + 1];
        else
            options << wanted[i] << wanted[i + 1];
    }
    engine->setProperty(kCupsOptions, options);
}

LabelPreviewDialog::LabelPreviewDialog(sLabelJob job, sLabelPlan plan, QWidget* parent)
    : QPrintPreviewDialog(parent), job_(std::move(job)), plan_(std::move(plan)) {
    SetLabelPrinter(*printer());
    SetUpPreviewDialog(*this, job_.calibrate ? QStringLiteral("ラベル較正ページ") : QStringLiteral("ラベル"),
                       QSize(900, 900));
    connect(this, &QPrintPreviewDialog::paintRequested, this, &LabelPreviewDialog::Generate);
}

void LabelPreviewDialog::Generate(QPrinter* printer) {
    ++generations_;
    // The page setup and the print dialog may have changed the paper, the
    // orientation and the options: the labels are drawn on the whole A4
    // paper at actual size whatever they chose.
    printer->setFullPage(true);
    SetLabelPageLayout(*printer);
    AskActualSize(*printer);
    lastPages_ = RenderLabels(job_, plan_, *printer);
}
