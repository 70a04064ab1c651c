// TfrmCompare: 構成比較. The structure below code A (in the open data) and
// the structure below code B, in the same data or in another data file or
// server database chosen with 参照, one level or all levels; the list marks
// each item that differs (+ only in B, - only in A, ~ changed; = unchanged
// ones on request), the status bar gives the counts and both cost totals.
// 印刷 previews the comparison (repCompare), PDF出力 writes it to a PDF file,
// CSV出力 to a CSV file. The comparison itself is core's
// (core/structure/structcompare.h).
#pragma once
#include <QDialog>
#include <memory>

#include "core/structure/structcompare.h"

class QAction;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TListView;

class TfrmCompare : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCompare(QWidget* parent = nullptr);
    ~TfrmCompare() override;

    // A is the code given (the main window's selected item), B the same code
    // in the same data; the list is empty.
    void Prepare(const QString& codeA);

    // Commands.
    void actRunExecute();
    void actReferExecute();
    void actSameDataExecute();
    void actPrintExecute();
    void actPdfExecute();
    void actCsvExecute();
    // The list again from the comparison held (変更なしも表示 switched).
    void FillList();

    QLineEdit* edtCodeA = nullptr;
    QLabel* lblDataA = nullptr;
    QLineEdit* edtCodeB = nullptr;
    QLineEdit* edtDataB = nullptr;  // empty: the same data as A
    QRadioButton* rbOneLevel = nullptr;
    QRadioButton* rbAllLevels = nullptr;
    QCheckBox* chkUnchanged = nullptr;
    TListView* lvMain = nullptr;
    QLabel* sbarCounts = nullptr;
    QLabel* sbarCosts = nullptr;
    QAction* actRun = nullptr;
    QAction* actRefer = nullptr;
    QAction* actSameData = nullptr;
    QAction* actPrint = nullptr;
    QAction* actPdf = nullptr;
    QAction* actCsv = nullptr;
    QAction* actClose = nullptr;

    // The comparison shown, if any.
    const sCompareResult* Result() const { return result_.get(); }

private:
    // The data of a side as named in the window and the printout.
    std::string WhereA() const;
    std::string WhereB() const;
    bool HasResult();

    std::unique_ptr<sCompareResult> result_;
    std::string whereA_, whereB_;  // of the comparison shown
};
