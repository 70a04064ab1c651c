/*
 * Carries out the calls declared in windowcalls.h by reaching the main window and the dialogs held
 * in globals.h. The item view and partner dialogs are shared instances that are set up and shown
 * again on each call. The label, history and impact windows are built on the stack per call and
 * shown modally, so each is gone when its call returns.
 */
#include "app/shell/windowcalls.h"

#include <QApplication>

#include "app/history/ufhistory.h"
#include "app/labels/uflabel.h"
#include "app/master/ufiment.h"
#include "app/master/ufmastori.h"
#include "app/platform/platform.h"
#include "app/shell/globals.h"
#include "app/shell/ufitem.h"
#include "app/structure/ufimpact.h"

// Callers need the main window built and its Dao set, since the pointer is dereferenced with no
// check.
clsDao& MainDao() { return *frmItem->Dao; }

QWidget* MainWindow() { return frmItem; }

// Asked on every move in the lists: the item view is not made for the answer.
bool ItemViewVisible() {
    TfrmMasItem* view = frmMasItem.IfMade();
    return view && view->isVisible();
}

void ShowItemView(const QString& code) {
    if (!frmMasItem) return;
    // A visible view only loads the new code; its mode and position stay as the user left them.
    if (frmMasItem->isVisible()) {
        frmMasItem->Reload(code);
        return;
    }
    // Mode comes before Prepare here, as in EditPartner, so the code is loaded into a dialog
    // already set for viewing.
    frmMasItem->SetMode(2);
    frmMasItem->Prepare(code);
    frmMasItem->show();
    frmMasItem->raise();
}

void CloseItemView() {
    if (ItemViewVisible()) frmMasItem->close();
}

// Either out pointer may be null to skip that value; both are written only after a save, not on
// cancel.
bool EditPartner(int mode, const QString& code, int kbn, QString* savedCode, int* savedKbn) {
    frmMasTori->SetMode(mode);
    frmMasTori->Prepare(code, kbn);
    Platform().ShowModal(frmMasTori);
    if (frmMasTori->IsCancelled()) return false;
    if (savedCode) *savedCode = frmMasTori->GetCode();
    if (savedKbn) *savedKbn = frmMasTori->GetKbn();
    return true;
}

void PrintLabels(const std::vector<sLabelItem>& items, bool fromSupply) {
    TfrmLabel w(MainWindow());
    w.Prepare(items, fromSupply);
    Platform().ShowModal(&w);
}

void ShowHistory(const QString& code) {
    // The active modal window owns the dialog when there is one, so it opens over that window
    // rather than behind it under the main window.
    QWidget* owner = QApplication::activeModalWidget();
    TfrmHistory w(owner ? owner : MainWindow());
    w.Prepare(code);
    Platform().ShowModal(&w);
}

void ShowPriceImpact(const QString& code, const std::optional<std::array<QString, 4>>& costs) {
    QWidget* owner = QApplication::activeModalWidget();
    TfrmImpact w(owner ? owner : MainWindow());
    w.Prepare(code, costs);
    Platform().ShowModal(&w);
}
