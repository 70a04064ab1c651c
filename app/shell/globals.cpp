/*
 * Holds the program's windows. The main window is a plain pointer made by CreateWindows, and every
 * other window sits in a WindowSlot whose maker runs on first access. DestroyWindows clears the
 * flag before the main window goes, so nothing reached during its destruction is made again.
 */
#include "app/shell/globals.h"

#include "app/dialogs/ufmsg.h"
#include "app/dialogs/ufprg.h"
#include "app/dialogs/ufprint.h"
#include "app/dialogs/ufversion.h"
#include "app/exchange/ufinpexp.h"
#include "app/master/ufiment.h"
#include "app/master/ufmastori.h"
#include "app/master/ufset.h"
#include "app/master/uftori.h"
#include "app/planning/uforder.h"
#include "app/planning/ufsup.h"
#include "app/shell/ufitem.h"
#include "app/structure/ufparentse.h"
#include "app/structure/ufparts.h"
#include "app/structure/ufstsedit.h"
#include "app/widgets/winutil.h"

namespace {
// Read by every WindowSlot::Get; while false, slots never call their maker.
bool g_windowsMade = false;
}  // namespace

bool WindowsMade() { return g_windowsMade; }

TfrmItem* frmItem = nullptr;
// Each maker reads frmItem when it is called, not here. A window made after CreateWindows
// therefore gets the main window as its parent.
WindowSlot<TfrmMasItem> frmMasItem([]() -> TfrmMasItem* { return new TfrmMasItem(frmItem); });
WindowSlot<TfrmParts> frmParts([]() -> TfrmParts* { return new TfrmParts(frmItem); });
WindowSlot<TfrmSet> frmSet([]() -> TfrmSet* { return new TfrmSet(frmItem); });
WindowSlot<TfrmTori> frmTori([]() -> TfrmTori* { return new TfrmTori(frmItem); });
WindowSlot<TfrmStrEdit> frmStrEdit([]() -> TfrmStrEdit* { return new TfrmStrEdit(frmItem); });
WindowSlot<TfrmMasTori> frmMasTori([]() -> TfrmMasTori* { return new TfrmMasTori(frmItem); });
WindowSlot<TfrmParentSe> frmParentSe([]() -> TfrmParentSe* { return new TfrmParentSe(frmItem); });
WindowSlot<TfrmInpExp> frmInpExp([]() -> TfrmInpExp* { return new TfrmInpExp(frmItem); });
// The print window is the only one made without a parent.
WindowSlot<TfrmPrint> frmPrint([]() -> TfrmPrint* { return new TfrmPrint(); });
WindowSlot<TfrmPrg> frmPrg([]() -> TfrmPrg* { return new TfrmPrg(frmItem); });
WindowSlot<TfrmMsg> frmMsg([]() -> TfrmMsg* { return new TfrmMsg(frmItem); });
WindowSlot<TfrmVersion> frmVersion([]() -> TfrmVersion* { return new TfrmVersion(frmItem); });
WindowSlot<TfrmOrder> frmOrder([]() -> TfrmOrder* { return new TfrmOrder(frmItem); });
WindowSlot<TfrmSup> frmSup([]() -> TfrmSup* { return new TfrmSup(frmItem); });

// The flag is set before the main window is constructed. A slot reached from that constructor
// would already make its window, but with frmItem still nullptr as its parent.
void CreateWindows(bool reopenLast) {
    ResetSettingsAtExit();
    g_windowsMade = true;
    frmItem = new TfrmItem(nullptr, reopenLast);
}

// Deleting and then nulling means frmItem never points at a destroyed window. A null pointer is
// simply deleted as nothing.
template <class T>
static void Destroy(T*& w) {
    delete w;
    w = nullptr;
}

// A slot that was never reached holds nullptr, and its Destroy deletes nothing.
void DestroyWindows() {
    frmSup.Destroy();
    frmOrder.Destroy();
    frmVersion.Destroy();
    frmMsg.Destroy();
    frmPrg.Destroy();
    frmPrint.Destroy();
    frmInpExp.Destroy();
    frmParentSe.Destroy();
    frmMasTori.Destroy();
    frmStrEdit.Destroy();
    frmTori.Destroy();
    frmSet.Destroy();
    frmParts.Destroy();
    frmMasItem.Destroy();
    g_windowsMade = false;  // none is made again while the main window goes
    Destroy(frmItem);
}
