/*
 * Dialog that adds or edits one structure line under ParentCode. SetMode must be called before
 * Prepare, which reads Mode to choose between two layouts. In add mode the search panel is shown
 * and the child is picked from the search list into the read-only code field; in edit mode only
 * the edit panel shows and the child is fixed. Prepare also loads the existing line and keeps its
 * stamp and yield, so SaveLine can send them to clsLineEdit::SaveLine alongside what was entered.
 * done writes the three category boxes to the settings however the dialog closes, and callers read
 * IsCancelled and GetCode afterwards.
 */
#include "app/structure/ufstsedit.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <optional>

#include "app/platform/platform.h"
#include "app/shell/globals.h"
#include "app/shell/windowcalls.h"
#include "app/structure/ufparts.h"
#include "app/widgets/listmodel.h"
#include "app/widgets/winutil.h"
#include "common/settings.h"
#include "common/ucommon.h"
#include "core/records/usersettings.h"
#include "core/structure/lineedit.h"
#include "datastore/history.h"

namespace {
// Fixed dialog sizes. kAddHeight leaves room for the search panel, kEditHeight fits the edit panel
// alone, and Prepare switches between them.
const int kWidth = 520;
const int kAddHeight = 424;
const int kEditHeight = 215;
}  // namespace

TfrmStrEdit::TfrmStrEdit(QWidget* parent) : QDialog(parent) {
    setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    setWindowTitle(QStringLiteral("構成編集"));

    actSearch = new QAction(QStringLiteral("検索(&S)"), this);
    actOk = new QAction(QStringLiteral("OK"), this);
    // Both actions run through RunCommand. actOk is also reached from the default OK button, so
    // Enter saves.
    connect(actSearch, &QAction::triggered, this, [this] { RunCommand([this] { SearchItems(); }); });
    connect(actOk, &QAction::triggered, this, [this] { RunCommand([this] { SaveLine(); }); });

    // Search panel.
    pnlT = new QWidget(this);
    edtFind = new QLineEdit(pnlT);
    chkHontai = new QCheckBox(QStringLiteral("本体"), pnlT);
    chkUnit = new QCheckBox(QStringLiteral("ﾕﾆｯﾄ"), pnlT);
    chkParts = new QCheckBox(QStringLiteral("ﾊﾟｰﾂ"), pnlT);
    btnFind = new QPushButton(actSearch->text(), pnlT);
    btnFind->setAutoDefault(false);
    connect(btnFind, &QPushButton::clicked, actSearch, &QAction::trigger);
    // Single selection; lvMainSelectItem copies the code of the first selected row into edtCd.
    lvMain = new TListView(pnlT);
    lvMain->setSelectionMode(QAbstractItemView::SingleSelection);
    connect(lvMain, &TListView::selectionChangedRows, this, [this] { RunCommand([this] { lvMainSelectItem(); }); });
    auto* findRow = new QHBoxLayout;
    findRow->addWidget(new QLabel(QStringLiteral("品番"), pnlT));
    findRow->addWidget(edtFind, 1);
    findRow->addWidget(chkHontai);
    findRow->addWidget(chkUnit);
    findRow->addWidget(chkParts);
    findRow->addWidget(btnFind);
    auto* top = new QVBoxLayout(pnlT);
    top->setContentsMargins(8, 8, 8, 0);
    top->addLayout(findRow);
    top->addWidget(lvMain, 1);

    // Edit panel.
    pnlE = new QWidget(this);
    edtCd = new QLineEdit(pnlE);
    // Read-only and out of the focus chain: the child code comes only from the search list or from
    // the loaded line.
    edtCd->setReadOnly(true);
    edtCd->setFocusPolicy(Qt::NoFocus);
    edtCd->setAttribute(Qt::WA_InputMethodEnabled, false);
    numInzu = new QLineEdit(pnlE);
    // At most four digits, digits only, and the input method is off so no composed text reaches
    // the field. SaveLine still passes the text as it stands, so the value is checked in
    // clsLineEdit.
    numInzu->setMaxLength(4);
    numInzu->setAlignment(Qt::AlignRight);
    numInzu->setAttribute(Qt::WA_InputMethodEnabled, false);
    numInzu->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), numInzu));
    chkKanri = new QCheckBox(QStringLiteral("管理対象"), pnlE);
    chkChk = new QCheckBox(QStringLiteral("チェック済"), pnlE);
    // Of the children put in, the share that ends up in good parents.
    numYield = new QLineEdit(pnlE);
    // Three digits, so at most 999; Prepare starts it at 100.
    numYield->setMaxLength(3);
    numYield->setAlignment(Qt::AlignRight);
    numYield->setAttribute(Qt::WA_InputMethodEnabled, false);
    numYield->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), numYield));
    numYield->setMaximumWidth(80);
    btnOK = new QPushButton(QStringLiteral("OK"), pnlE);
    btnOK->setDefault(true);
    connect(btnOK, &QPushButton::clicked, actOk, &QAction::trigger);
    btnCancel = new QPushButton(QStringLiteral("ｷｬﾝｾﾙ"), pnlE);
    btnCancel->setAutoDefault(false);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    auto* grid = new QGridLayout(pnlE);
    grid->setContentsMargins(12, 10, 12, 10);
    grid->addWidget(new QLabel(QStringLiteral("品番"), pnlE), 0, 0);
    grid->addWidget(edtCd, 0, 1, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("員数"), pnlE), 1, 0);
    grid->addWidget(numInzu, 1, 1);
    grid->addWidget(chkKanri, 1, 2);
    grid->addWidget(chkChk, 1, 3);
    grid->addWidget(new QLabel(QStringLiteral("歩留まり"), pnlE), 2, 0);
    auto* yieldRow = new QHBoxLayout;
    yieldRow->addWidget(numYield);
    yieldRow->addWidget(new QLabel(QStringLiteral("%"), pnlE));
    yieldRow->addStretch(1);
    grid->addLayout(yieldRow, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btnOK);
    buttons->addWidget(btnCancel);
    // The fields stay together at the top; the room left goes above the
    // buttons.
    grid->setRowStretch(3, 1);
    grid->addLayout(buttons, 4, 0, 1, 4);
    grid->setColumnStretch(1, 1);
    numInzu->setMaximumWidth(80);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlT, 1);
    layout->addWidget(pnlE);
    // Starts at the add size; Prepare resizes for the mode on each call.
    setFixedSize(kWidth, kAddHeight);
}

void TfrmStrEdit::SetResultColumns() {
    // Clears the rows before resetting the columns. It is used by Prepare and by each search, so
    // old results never remain.
    lvMain->Model()->Clear();
    lvMain->Model()->SetColumns(
        {QStringLiteral("品番"), QStringLiteral("通称名"), QStringLiteral("形態"), QStringLiteral("規格")});
    lvMain->SetColumnWidths({250, 200, 200, 200});
}

void TfrmStrEdit::Prepare(const QString& parent, const QString& child, int parentKbn) {
    // Cancelled stays 1 unless SaveLine succeeds, so closing the dialog or pressing ｷｬﾝｾﾙ reports
    // a cancel.
    Cancelled = 1;
    ParentCode = parent;
    ChildCode = child;
    ParentKbn = parentKbn;

    numInzu->clear();
    // These defaults remain when no line is loaded: empty quantity, yield 100 and both flags off.
    numYield->setText(QStringLiteral("100"));
    chkKanri->setChecked(false);
    chkChk->setChecked(false);
    SetResultColumns();
    edtCd->clear();
    edtFind->clear();

    IniFile ini = AppSettings();
    // Made visible first so that a body box hidden for an earlier parent comes back. It is hidden
    // and unchecked again below when ChildCategoryOffered refuses bodies for this parentKbn.
    chkHontai->setVisible(true);
    chkHontai->setChecked(ini.ReadCheck("PREFORM", "CHKS_BODY_STR"));
    chkUnit->setChecked(ini.ReadCheck("PREFORM", "CHKS_UNIT_STR"));
    chkParts->setChecked(ini.ReadCheck("PREFORM", "CHKS_PARTS_STR"));
    // Bodies are offered below a set only; sets are never offered.
    if (!ChildCategoryOffered(parentKbn, kbnBody)) {
        chkHontai->setChecked(false);
        chkHontai->setVisible(false);
    }

    // Mode 0 is add; any other value is treated as edit.
    bool add = Mode == 0;
    for (QWidget* w : std::initializer_list<QWidget*>{edtCd, lvMain, chkHontai, chkUnit, chkParts, btnFind, edtFind})
        w->setEnabled(add);
    pnlT->setVisible(add);
    setFixedSize(kWidth, add ? kAddHeight : kEditHeight);
    setWindowTitle(add ? QStringLiteral("親[") + parent + QStringLiteral("] に追加")
                       : QStringLiteral("親[") + parent + QStringLiteral("] 子[") + child + QStringLiteral("] の編集"));
    // Replaces the defaults above with the stored line when ReadLine finds one.
    LoadLine(parent, child);
    // The dialog is centred only when a main window exists.
    if (MainWindow()) CenterWindow(this);
    (add ? static_cast<QWidget*>(edtFind) : numInzu)->setFocus();
}

void TfrmStrEdit::LoadLine(const QString& parent, const QString& child) {
    std::optional<sStructLine> line = clsLineEdit(MainDao()).ReadLine(ToStd(parent), ToStd(child));
    // Kept for SaveLine as readStamp and yieldRead. With no line the stamp is empty and the yield
    // is unset.
    lineStamp_ = line ? line->stamp : std::string();
    lineYield_ = line ? std::optional<int>(line->yield) : std::nullopt;
    if (line) {
        edtCd->setText(ToQ(line->child));
        numInzu->setText(QString::number(line->quantity));
        chkKanri->setChecked(line->kflg == 1);
        chkChk->setChecked(line->cflg == 1);
        numYield->setText(QString::number(line->yield));
    }
}

void TfrmStrEdit::SearchItems() {
    // The fourth category flag is always false here. With no category box ticked the search is
    // refused and the previous list stays.
    std::vector<int> kinds =
        CheckedCategories(chkHontai->isChecked(), chkUnit->isChecked(), chkParts->isChecked(), false);
    if (kinds.empty()) {
        Platform().Info(ToQ(kLineNoCategory));
        return;
    }
    SetResultColumns();
    WaitCursor wait;
    std::vector<ListRow> rows;
    // Text column 0 holds the item code, which lvMainSelectItem reads back.
    for (const sItemRow& item : clsLineEdit(MainDao()).SearchChildren(kinds, ToStd(edtFind->text()))) {
        ListRow r;
        r.image = item.image;
        r.texts = {ToQ(item.cd), ToQ(item.name), ToQ(item.keitai), ToQ(item.kikaku)};
        rows.push_back(std::move(r));
    }
    lvMain->Model()->SetRows(std::move(rows));
}

void TfrmStrEdit::lvMainSelectItem() {
    QList<int> rows = lvMain->SelectedRows();
    // An empty selection clears the code, so an empty child code is sent if OK is then pressed.
    edtCd->setText(rows.isEmpty() ? QString() : lvMain->Model()->Row(rows.first()).texts[0]);
}

void TfrmStrEdit::SaveLine() {
    sLineSave line;
    line.parent = ToStd(ParentCode);
    line.oldChild = ToStd(ChildCode);
    // The stamp and yield as loaded go with the raw quantity and yield text, so clsLineEdit
    // receives what was read alongside what was entered.
    line.readStamp = lineStamp_;
    line.child = ToStd(edtCd->text());
    line.quantity = ToStd(numInzu->text());
    line.kflg = chkKanri->isChecked();
    line.cflg = chkChk->isChecked();
    line.yield = ToStd(numYield->text());
    line.yieldRead = lineYield_;
    // The history program name lasts for the whole save.
    HistoryProgram program("Velmo 構成");
    // frmParts is dereferenced here, so it must exist whenever OK is pressed.
    sLineSaveResult r = clsLineEdit(MainDao()).SaveLine(line, &frmParts->Structure());
    if (!r.saved) {
        // Nothing written; the dialog stays open with what was entered.
        Platform().Info(ToQ(r.message));
        return;
    }
    // The saved child code comes from the result, and GetCode returns it to the caller.
    ChildCode = ToQ(r.child);
    Cancelled = 0;
    accept();
}

void TfrmStrEdit::done(int r) {
    // FormClose: the category boxes as they were left (a hidden body box is
    // unchecked).
    RunCommand([this] {
        // Runs for OK, ｷｬﾝｾﾙ and closing alike, since each of these ends in done. Each box is
        // written as "1" or "0", so a body box that Prepare hid writes "0".
        AppSettings().WriteStrings("PREFORM", {{"CHKS_BODY_STR", chkHontai->isChecked() ? "1" : "0"},
                                               {"CHKS_UNIT_STR", chkUnit->isChecked() ? "1" : "0"},
                                               {"CHKS_PARTS_STR", chkParts->isChecked() ? "1" : "0"}});
    });
    // The base done is called after saving; it closes the dialog and sets the result code.
    QDialog::done(r);
}
