/*
 * Builds the environment settings dialog. Each selection list gets its own tab, followed by a
 * names tab with six caption boxes and a production tab with the start day. LoadSettings copies
 * env_ into the controls. The list buttons run clsSelectionList operations on env_ in memory and
 * redraw the page. OK runs CheckSettings and then SaveSettings inside RunCommand and accepts only
 * when both succeed. The start day is not part of env_ but is read from and written to the data
 * file open in the main window. That write comes before env_.Save, so a refused write keeps all of
 * the dialog's changes out of the settings file.
 */
#include "app/master/ufset.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "app/master/masterwidgets.h"
#include "app/platform/platform.h"
#include "app/shell/globals.h"
#include "app/shell/windowcalls.h"
#include "app/widgets/winutil.h"
#include "common/ucommon.h"
#include "core/planning/leadtime.h"
#include "datastore/history.h"
#include "datastore/udao.h"

namespace {

// The data file open in the main window, if any.
Database* OpenData() { return frmItem ? MainDao().GetDatabase().get() : nullptr; }

}  // namespace

TfrmSet::TfrmSet(QWidget* parent) : QDialog(parent) {
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    setWindowTitle(QStringLiteral("構成表管理ﾌﾟﾛｸﾞﾗﾑ [環境設定]"));
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    pgcMain = new QTabWidget(this);
    root->addWidget(pgcMain);

    for (int i = 0; i < kSelectionListCount; ++i) {
        auto* page = new QWidget;
        auto* g = new QGridLayout(page);
        g->setContentsMargins(12, 12, 12, 12);
        // Pages[i] holds the controls of list i, and the lambdas below capture i to route each
        // signal to that list.
        sListPage& p = Pages[i];
        p.edt = NewEdit(page, 64);
        p.lst = new QListWidget(page);
        p.lst->setSelectionMode(QAbstractItemView::SingleSelection);
        p.btnAdd = new QPushButton(QStringLiteral("追加"), page);
        p.btnEdit = new QPushButton(QStringLiteral("置換"), page);
        p.btnDel = new QPushButton(QStringLiteral("削除"), page);
        p.btnUp = new QPushButton(QStringLiteral("↑"), page);
        p.btnDown = new QPushButton(QStringLiteral("↓"), page);
        // Without autoDefault these buttons never become the dialog's default, so Enter in an
        // entry box keeps pressing OK rather than the focused list button.
        for (QPushButton* b : {p.btnAdd, p.btnEdit, p.btnDel, p.btnUp, p.btnDown}) {
            b->setAutoDefault(false);
            b->setFixedWidth(72);
        }
        g->addWidget(p.edt, 0, 0);
        g->addWidget(p.btnAdd, 0, 1);
        // The list fills rows 1 to 5 of column 0. The stretch on row 5 lets it take the spare
        // height while the buttons stay at their rows.
        g->addWidget(p.lst, 1, 0, 5, 1);
        g->addWidget(p.btnEdit, 1, 1);
        g->addWidget(p.btnDel, 2, 1);
        g->addWidget(p.btnUp, 3, 1);
        g->addWidget(p.btnDown, 4, 1);
        g->setRowStretch(5, 1);
        pgcMain->addTab(page, QString::fromUtf8(SelectionListCaption(static_cast<SelectionListId>(i))));
        // ShowList blocks this signal while it refills the box, so only the user's choice of row
        // reaches ListSelect.
        connect(p.lst, &QListWidget::currentRowChanged, this, [this, i] { ListSelect(i); });
        // textEdited fires only on user input, not on setText. The restores in EntryEdited and
        // SetEntryText therefore do not call back into it.
        connect(p.edt, &QLineEdit::textEdited, this, [this, i](const QString& text) { EntryEdited(i, text); });
        connect(p.btnAdd, &QPushButton::clicked, this, [this, i] { ListAdd(i); });
        connect(p.btnEdit, &QPushButton::clicked, this, [this, i] { ListReplace(i); });
        connect(p.btnDel, &QPushButton::clicked, this, [this, i] { ListDelete(i); });
        connect(p.btnUp, &QPushButton::clicked, this, [this, i] { ListUp(i); });
        connect(p.btnDown, &QPushButton::clicked, this, [this, i] { ListDown(i); });
    }

    auto* names = new QWidget;
    auto* v = new QVBoxLayout(names);
    v->setContentsMargins(12, 10, 12, 10);
    v->setSpacing(3);
    auto caption = [&](const char* label) {
        v->addWidget(new QLabel(QString::fromUtf8(label), names));
        QLineEdit* e = NewEdit(names, 64);
        v->addWidget(e);
        v->addSpacing(5);
        return e;
    };
    // The order of these six calls is the index order of env_.Captions, as CaptionEdits returns
    // them.
    edtEtchi = caption("(その他費用)");
    edtHinban = caption("(外部品番)");
    edtMcode = caption("(ﾒｰｶｰｺｰﾄﾞ)");
    edtYobi1 = caption("(予備１)");
    edtYobi2 = caption("(予備２)");
    edtYobi3 = caption("(予備３)");
    v->addStretch(1);
    pgcMain->addTab(names, QStringLiteral("名称"));

    auto* plan = new QWidget;
    auto* pg = new QGridLayout(plan);
    pg->setContentsMargins(12, 12, 12, 12);
    // The start day box takes at most two characters.
    edtStartDay = NewEdit(plan, 2, ImeMode::Number, 50);
    edtStartDay->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    pg->addWidget(new QLabel(QStringLiteral("生産開始日"), plan), 0, 0);
    pg->addWidget(edtStartDay, 0, 1);
    pg->addWidget(new QLabel(QStringLiteral("日 (計画月の 1 日から 28 日)"), plan), 0, 2);
    pg->setColumnStretch(3, 1);
    pg->setRowStretch(1, 1);
    pgcMain->addTab(plan, QStringLiteral("生産"));

    auto* bottom = new QHBoxLayout;
    btnOK = new QPushButton(QStringLiteral("OK"), this);
    btnOK->setDefault(true);
    btnCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), this);
    bottom->addStretch(1);
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);
    root->addLayout(bottom);
    connect(btnOK, &QPushButton::clicked, this, [this] {
        RunCommand([this] {
            // The || short circuit means SaveSettings runs only after CheckSettings passes. Either
            // failing keeps the dialog open.
            if (!CheckSettings() || !SaveSettings()) return;
            accept();
        });
    });
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    // The dialog is fixed in size but never smaller than 400 by 380 pixels.
    setFixedSize(sizeHint().expandedTo(QSize(400, 380)));
}

void TfrmSet::showEvent(QShowEvent* e) {
    // The dialog is centred again on every show, not only the first.
    CenterWindow(this);
    QDialog::showEvent(e);
}

QList<QLineEdit*> TfrmSet::CaptionEdits() const {
    // The index in this list is the index into env_.Captions, both when loading and when saving.
    return {edtEtchi, edtHinban, edtMcode, edtYobi1, edtYobi2, edtYobi3};
}

void TfrmSet::LoadSettings() {
    // Reloading env_ drops any list edits left from a previous cancelled visit.
    pgcMain->setCurrentIndex(0);
    env_.Load();
    for (int i = 0; i < kSelectionListCount; ++i) ShowList(i);
    QList<QLineEdit*> edits = CaptionEdits();
    for (int i = 0; i < edits.size(); ++i) SetEditText(edits[i], ToQ(env_.Captions[i]));
    // OpenData is null when the main window has no item window, and the start day box is then
    // disabled and empty.
    Database* db = OpenData();
    edtStartDay->setEnabled(db != nullptr);
    SetEditText(edtStartDay, db ? QString::number(ReadStartDay(*db)) : QString());
}

bool TfrmSet::CheckSettings() {
    // A disabled box is never saved, so there is nothing to check.
    if (!edtStartDay->isEnabled()) return true;
    // The text is normalized to half-width digits and trimmed first. An empty message means the
    // value is accepted.
    std::string message = StartDayTextMessage(Trim(HalfWidthNumber(ToStd(edtStartDay->text()))));
    if (message.empty()) return true;
    Platform().Info(ToQ(message));
    // The tab holding the box is brought forward before the focus moves there.
    pgcMain->setCurrentWidget(edtStartDay->parentWidget());
    edtStartDay->setFocus();
    return false;
}

bool TfrmSet::SaveSettings() {
    // The start day first, and only when it changed (every write of it makes
    // the exploded months out of date): refused, nothing of the dialog is
    // kept, so that the desk's settings never say what the data does not.
    Database* db = OpenData();
    if (db && edtStartDay->isEnabled()) {
        const std::string text = Trim(HalfWidthNumber(ToStd(edtStartDay->text())));
        // The day is written only when the same normalized text passes StartDayTextMessage.
        const int day = PlanningInputValue(text, 1);
        // An unchanged day is not written again, so a plain OK does not touch the data file.
        if (StartDayTextMessage(text).empty() && day != ReadStartDay(*db)) {
            try {
                HistoryProgram program("Velmo 環境設定");
                WriteStartDay(*db, day);
            } catch (const VelmoError& e) {
                Platform().Info(ToQ(StartDayWriteMessage(e.what())));
                pgcMain->setCurrentWidget(edtStartDay->parentWidget());
                edtStartDay->setFocus();
                return false;
            }
        }
    }
    QList<QLineEdit*> edits = CaptionEdits();
    // The captions are copied back, and Save then writes all of env_, including the list edits
    // made on the list tabs.
    for (int i = 0; i < edits.size(); ++i) env_.Captions[i] = ToStd(edits[i]->text());
    env_.Save();
    return true;
}

void TfrmSet::ShowList(int list) {
    const clsSelectionList& l = env_.Lists[list];
    sListPage& p = Pages[list];
    // Without the blocker, clear and setCurrentRow would reach ListSelect, which calls Select and
    // overwrites the model's EditText.
    QSignalBlocker block(p.lst);
    p.lst->clear();
    for (const auto& e : l.Entries) p.lst->addItem(ToQ(e));
    // A negative Selected means no row, so both the current item and the selection are cleared.
    if (l.Selected >= 0) {
        p.lst->setCurrentRow(l.Selected);
    } else {
        p.lst->setCurrentItem(nullptr);
        p.lst->clearSelection();
    }
    // The entry box and its shadow in entryTaken_ both take the model's EditText.
    SetEntryText(list, ToQ(l.EditText));
}

void TfrmSet::SetEntryText(int list, const QString& text) {
    SetEditText(Pages[list].edt, text);
    // The shadow must change with the box, since EntryEdited compares each edit against it.
    entryTaken_[list] = text;
}

void TfrmSet::EntryEdited(int list, const QString& text) {
    // The box holds no more than the item column takes; a longer text put in
    // at once is refused whole with the message instead of being cut.
    auto id = static_cast<SelectionListId>(list);
    // JudgeEntryEdit compares the last accepted text with the new one. Only Take keeps the new
    // text.
    EntryEdit e = JudgeEntryEdit(id, ToStd(entryTaken_[list]), ToStd(text));
    if (e == EntryEdit::Take) {
        entryTaken_[list] = text;
        return;
    }
    QLineEdit* edt = Pages[list].edt;
    // The cursor moves back by the number of characters the edit added. For example, with "abc"
    // accepted and a paste making "abXYZc" with the cursor at 5, it returns to 5 - 3 = 2, just
    // after "ab".
    int cursor = edt->cursorPosition() - static_cast<int>(text.size() - entryTaken_[list].size());
    edt->setText(entryTaken_[list]);
    // The position is clamped at 0 when the cursor sat before the inserted text.
    edt->setCursorPosition(std::max(cursor, 0));
    // Only a Refuse shows the message. Any other outcome that is not Take restores the text
    // silently.
    if (e == EntryEdit::Refuse) {
        // Shown after the box has finished its own handling of the input.
        QString message = ToQ(SelectionListTooLongMessage(id));
        // The message is queued to wait until the current event has been handled.
        QMetaObject::invokeMethod(
            this, [message] { Platform().Info(message); }, Qt::QueuedConnection);
    }
}

void TfrmSet::RunListOp(int list, bool (clsSelectionList::*op)()) {
    clsSelectionList& l = env_.Lists[list];
    // The box text goes into the model before the operation, so Add and Replace use what is typed
    // now. The page is redrawn only when the operation returns true.
    l.EditText = ToStd(Pages[list].edt->text());
    if ((l.*op)()) ShowList(list);
}

void TfrmSet::RunEntryOp(int list, bool (clsSelectionList::*op)()) {
    clsSelectionList& l = env_.Lists[list];
    l.EditText = ToStd(Pages[list].edt->text());
    // A text already over the limit, for example one loaded from the settings file, is refused
    // before the operation runs.
    if (l.EditTextTooLong()) {
        Platform().Info(ToQ(SelectionListTooLongMessage(static_cast<SelectionListId>(list))));
        return;
    }
    RunListOp(list, op);
}

void TfrmSet::ListSelect(int list) {
    clsSelectionList& l = env_.Lists[list];
    // When Select accepts the row, the entry box shows the text the model now holds for it.
    if (l.Select(Pages[list].lst->currentRow())) SetEntryText(list, ToQ(l.EditText));
}

void TfrmSet::ListAdd(int list) { RunEntryOp(list, &clsSelectionList::Add); }
void TfrmSet::ListReplace(int list) { RunEntryOp(list, &clsSelectionList::Replace); }
void TfrmSet::ListDelete(int list) { RunListOp(list, &clsSelectionList::Delete); }
void TfrmSet::ListUp(int list) { RunListOp(list, &clsSelectionList::Up); }
void TfrmSet::ListDown(int list) { RunListOp(list, &clsSelectionList::Down); }
