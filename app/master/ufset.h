// TfrmSet: the environment settings dialog. Edits the four selection lists
// and the six captions of the user-named item fields in the settings file.
// The list rules live in clsSelectionList (core).
#pragma once
#include <QDialog>
#include <QString>
#include <array>

#include "core/master/selectionlists.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

class TfrmSet : public QDialog {
    Q_OBJECT
public:
    explicit TfrmSet(QWidget* parent = nullptr);
    void LoadSettings();
    // False (after the message naming the field) when 生産開始日 is not a
    // day from 1 to 28.
    bool CheckSettings();
    // The start day into the data first, then the desk's settings: false,
    // with the message shown, when the data refused the start day (the
    // settings then stay as they were).
    bool SaveSettings();

    // Operations of list i (0 単位, 1 倉庫, 2 工程, 3 ライン), run by its list
    // box and buttons.
    void ListSelect(int list);
    void ListAdd(int list);
    void ListReplace(int list);
    void ListDelete(int list);
    void ListUp(int list);
    void ListDown(int list);

    // The controls of one list page.
    struct sListPage {
        QListWidget* lst = nullptr;
        QLineEdit* edt = nullptr;
        QPushButton* btnAdd = nullptr;
        QPushButton* btnEdit = nullptr;
        QPushButton* btnDel = nullptr;
        QPushButton* btnUp = nullptr;
        QPushButton* btnDown = nullptr;
    };
    QTabWidget* pgcMain;
    // lstTani/edtTani/btnT..., lstSouko/edtSouko/btnS..., lstFlow/edtFlow/btnF...,
    // lstLine/edtLine/btnL...
    std::array<sListPage, kSelectionListCount> Pages;
    QLineEdit* edtEtchi;
    QLineEdit* edtHinban;
    QLineEdit* edtMcode;
    QLineEdit* edtYobi1;
    QLineEdit* edtYobi2;
    QLineEdit* edtYobi3;
    // 生産開始日: kept in the data file (all desks share it), so it is
    // enabled only while one is open.
    QLineEdit* edtStartDay;
    QPushButton* btnOK;
    QPushButton* btnCancel;

protected:
    void showEvent(QShowEvent* e) override;

private:
    // Runs a list operation on the model with the edit box's text and shows
    // the result.
    void RunListOp(int list, bool (clsSelectionList::*op)());
    // Add and Replace: a text longer than the list takes is refused with the
    // message (an entry read from the settings file may be that long).
    void RunEntryOp(int list, bool (clsSelectionList::*op)());
    void ShowList(int list);
    // The entry box's text as the window puts it in, and what the user
    // changes in it (held to the list's length).
    void SetEntryText(int list, const QString& text);
    void EntryEdited(int list, const QString& text);
    QList<QLineEdit*> CaptionEdits() const;

    clsEnvSettings env_;
    // The last text of each entry box that was taken.
    std::array<QString, kSelectionListCount> entryTaken_;
};
