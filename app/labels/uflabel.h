// TfrmLabel: ラベル印刷. Item labels with bar codes on an A4 label sheet for
// the items handed over (the main window's item list, the procurement
// support list): the sheet, the layout, the first free label of the sheet,
// the labels per item, the printer's correction of this desk, and the
// preview, PDF, print and calibration page. The rules are core's
// (core/labels); the drawing is the report renderer's (app/render).
#pragma once
#include <QDialog>
#include <vector>

#include "core/labels/labeljob.h"

class QAction;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QRadioButton;
class QSpinBox;
class QTableWidget;

class TfrmLabel : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLabel(QWidget* parent = nullptr);
    ~TfrmLabel() override;

    // The items to label, each with its count as handed over: one label per
    // item from the item list, one per package to order from the procurement
    // support list (fromSupply, which offers the choice of a count instead).
    void Prepare(const std::vector<sLabelItem>& items, bool fromSupply);

    // The job the controls describe now.
    sLabelJob CurrentJob() const;

    // Commands.
    void actPreviewExecute();
    void actPdfExecute();
    void actPrintExecute();
    void actCalibrateExecute();
    void actSheetsExecute();

    // Controls.
    QTableWidget* lvItems = nullptr;  // 品番, 通称名, 規格, JANｺｰﾄﾞ, 枚数 (editable)
    QComboBox* cboSheet = nullptr;
    QComboBox* cboLayout = nullptr;
    QSpinBox* spnStart = nullptr;
    QRadioButton* rbPackages = nullptr;  // 発注数ごとに1枚 (procurement support only)
    QRadioButton* rbCopies = nullptr;    // 1品目に [spnCopies] 枚
    QSpinBox* spnCopies = nullptr;
    QDoubleSpinBox* spnOffsetX = nullptr;
    QDoubleSpinBox* spnOffsetY = nullptr;
    QDoubleSpinBox* spnScaleX = nullptr;
    QDoubleSpinBox* spnScaleY = nullptr;
    QLabel* lblCount = nullptr;
    QAction* actPreview = nullptr;
    QAction* actPdf = nullptr;
    QAction* actPrint = nullptr;
    QAction* actCalibrate = nullptr;
    QAction* actSheets = nullptr;
    QAction* actClose = nullptr;

private:
    // The sheets offered: the presets, then the user's; keeps the chosen one.
    void FillSheets(const std::string& choose);
    // The count column from the choice of 発注数 or a count per item.
    void ApplyCounts();
    void UpdateCount();
    // The job planned for printing: wrong JAN codes are listed and left out
    // when the user agrees; a refusal is shown. False when nothing is to be
    // printed.
    bool PlannedJob(bool calibrate, sLabelJob& job, sLabelPlan& plan);
    // The preview of the labels, or of the calibration page, from which the
    // user prints.
    void Preview(bool calibrate);
    void SaveDeskSettings() const;

    std::vector<sLabelItem> items_;
    std::vector<sLabelSheet> sheets_;  // in the order of cboSheet
    bool filling_ = false;
};
