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

TfrmItem* frmItem = nullptr;
TfrmMasItem* frmMasItem = nullptr;
TfrmParts* frmParts = nullptr;
TfrmSet* frmSet = nullptr;
TfrmTori* frmTori = nullptr;
TfrmStrEdit* frmStrEdit = nullptr;
TfrmMasTori* frmMasTori = nullptr;
TfrmParentSe* frmParentSe = nullptr;
TfrmInpExp* frmInpExp = nullptr;
TfrmPrint* frmPrint = nullptr;
TfrmPrg* frmPrg = nullptr;
TfrmMsg* frmMsg = nullptr;
TfrmVersion* frmVersion = nullptr;
TfrmOrder* frmOrder = nullptr;
TfrmSup* frmSup = nullptr;

void CreateWindows(bool reopenLast) {
    ResetSettingsAtExit();
    frmItem = new TfrmItem(nullptr, reopenLast);
    frmMasItem = new TfrmMasItem(frmItem);
    frmParts = new TfrmParts(frmItem);
    frmSet = new TfrmSet(frmItem);
    frmTori = new TfrmTori(frmItem);
    frmStrEdit = new TfrmStrEdit(frmItem);
    frmMasTori = new TfrmMasTori(frmItem);
    frmParentSe = new TfrmParentSe(frmItem);
    frmInpExp = new TfrmInpExp(frmItem);
    frmPrint = new TfrmPrint();
    frmPrg = new TfrmPrg(frmItem);
    frmMsg = new TfrmMsg(frmItem);
    frmVersion = new TfrmVersion(frmItem);
    frmOrder = new TfrmOrder(frmItem);
    frmSup = new TfrmSup(frmItem);
}

template <class T>
static void Destroy(T*& w) {
    delete w;
    w = nullptr;
}

void DestroyWindows() {
    Destroy(frmSup);
    Destroy(frmOrder);
    Destroy(frmVersion);
    Destroy(frmMsg);
    Destroy(frmPrg);
    Destroy(frmPrint);
    Destroy(frmInpExp);
    Destroy(frmParentSe);
    Destroy(frmMasTori);
    Destroy(frmStrEdit);
    Destroy(frmTori);
    Destroy(frmSet);
    Destroy(frmParts);
    Destroy(frmMasItem);
    Destroy(frmItem);
}
