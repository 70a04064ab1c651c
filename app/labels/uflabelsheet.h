// TfrmLabelSheets: ユーザーシート. The user's own label sheets, kept in the
// settings file of this desk beside the presets: added, changed and removed
// here, each checked first (its labels on the page, none overlapping) with
// a message naming the field to correct. The rules are core's
// (core/labels/labelsheet.h).
#pragma once
#include <QDialog>
#include <string>
#include <vector>

#include "core/labels/labelsheet.h"

class QAction;
class QLineEdit;
class QListWidget;

class TfrmLabelSheets : public QDialog {
    Q_OBJECT
public:
    // The fields start from sheet (a preset as a pattern: without its name).
    explicit TfrmLabelSheets(const sLabelSheet& sheet, QWidget* parent = nullptr);

    void actAddExecute();
    void actChangeExecute();
    void actDeleteExecute();

    // The sheet added or changed last ("" for none).
    const std::string& Chosen() const { return chosen_; }

    QListWidget* lvSheets = nullptr;
    QLineEdit* edt[kLabelSheetFieldCount] = {};  // in the order of LabelSheetField
    QAction* actAdd = nullptr;
    QAction* actChange = nullptr;
    QAction* actDelete = nullptr;
    QAction* actClose = nullptr;

private:
    void FillList();
    void ShowSheet(const sLabelSheet& sheet);
    // The sheet of the fields, checked against the others; false after the
    // message.
    bool TypedSheet(int replacing, sLabelSheet& sheet);
    bool Store(std::vector<sLabelSheet> sheets);

    std::vector<sLabelSheet> sheets_;
    std::string chosen_;
};
