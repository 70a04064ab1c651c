// TfrmHistory: 変更履歴. The changes recorded with the data, one row per
// changed field, grouped by change (the change's time, user, host and
// program on its first row): chosen by period, user, host, kind and item
// code (an item's own fields, its plan and stock rows and the lines where it
// is parent or child). 印刷 previews the list (repHistory), PDF出力 writes
// it to a PDF file, CSV出力 to a CSV file or workbook; 元に戻す puts back
// the old values of the selected change after asking; 履歴の削除 removes
// the changes before a day. The rules are core's (core/history/).
#pragma once
#include <QDialog>
#include <vector>

#include "core/history/changehistory.h"

class QAction;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class TListView;

class TfrmHistory : public QDialog {
    Q_OBJECT
public:
    explicit TfrmHistory(QWidget* parent = nullptr);
    ~TfrmHistory() override;

    // The filter cleared but for the item code given (empty: every change),
    // and the list read.
    void Prepare(const QString& code);

    // Commands.
    void actSearchExecute();
    void actUndoExecute();
    void actPruneExecute();
    void actPrintExecute();
    void actPdfExecute();
    void actCsvExecute();

    // The filter as the window's fields give it.
    sHistoryFilter Filter() const;
    // The rows shown, oldest first.
    const std::vector<sHistoryRow>& Rows() const { return rows_; }
    // The change of the selected row; 0 when none is selected.
    long long SelectedChange() const;

    QLineEdit* edtSince = nullptr;  // YYYY-MM-DD, empty: from the first change
    QLineEdit* edtUntil = nullptr;  // YYYY-MM-DD, empty: to the last change
    QLineEdit* edtUser = nullptr;
    QLineEdit* edtHost = nullptr;
    QComboBox* cmbKind = nullptr;  // 全て, 品目, 取引先, 構成, 生産計画, 在庫
    QLineEdit* edtCode = nullptr;
    TListView* lvMain = nullptr;
    QLabel* sbarCounts = nullptr;
    QAction* actSearch = nullptr;
    QAction* actUndo = nullptr;
    QAction* actPrune = nullptr;
    QAction* actPrint = nullptr;
    QAction* actPdf = nullptr;
    QAction* actCsv = nullptr;
    QAction* actClose = nullptr;

private:
    // Reads the rows of the filter shown and fills the list; false with a
    // message when the filter is not valid (the list then as it was).
    bool FillList();
    // A row chosen selects every row of its change.
    void SelectWholeChange();

    std::vector<sHistoryRow> rows_;
    sHistoryFilter shown_;  // the filter of the rows shown
    bool selecting_ = false;
};

// 履歴の削除: the day before which the changes are removed.
class TfrmHistoryPrune : public QDialog {
    Q_OBJECT
public:
    explicit TfrmHistoryPrune(QWidget* parent = nullptr);
    // YYYY-MM-DD.
    std::string Day() const;

    QDateEdit* edtDay = nullptr;
};
