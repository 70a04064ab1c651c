// The preview of item labels on Qt's print preview dialog, and the printer
// set up for labels: A4 portrait at actual size, the whole paper as the
// page, and the print system asked not to fit the page to the paper (a page
// shrunk to 95 % puts every label off its place on the sheet).
#pragma once
#include <QPrintPreviewDialog>

#include "core/labels/labeljob.h"

class QPrinter;

// The page of the labels on a printer: A4 portrait, no margins, the paper's
// corner as the origin, one copy.
void SetLabelPrinter(QPrinter& printer);
// Asks the print system (CUPS) for actual size: no fitting to the page, no
// scaling; keeps the options chosen in the print dialog. Done again right
// before printing, after the print dialog has set its own options.
void AskActualSize(QPrinter& printer);

class LabelPreviewDialog : public QPrintPreviewDialog {
    Q_OBJECT
public:
    // job and plan: a planned job (PlanLabelJob), kept by the dialog.
    LabelPreviewDialog(sLabelJob job, sLabelPlan plan, QWidget* parent = nullptr);

    const sLabelJob& Job() const { return job_; }
    int Generations() const { return generations_; }
    int LastPageCount() const { return lastPages_; }

public slots:
    // Draws the labels on the printer (the preview's or the one printed to).
    void Generate(QPrinter* printer);

private:
    sLabelJob job_;
    sLabelPlan plan_;
    int generations_ = 0;
    int lastPages_ = 0;
};
