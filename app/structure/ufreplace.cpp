/*
 * Runs a bulk replace or removal of one child code across every parent that holds it, in two
 * steps. actPreviewExecute turns the fields into an sReplaceRequest, asks clsStructReplace for a
 * preview and lists one row per preview line in lvLines, ticked from each line's selected flag.
 * ShowCounts keeps the status bar totals in step with those ticks. actRunExecute copies the ticks
 * back into preview_ by row index, refuses to run while a refused row is ticked, asks for
 * confirmation and hands the preview to Apply. Any field edit or kind toggle calls Forget, which
 * drops preview_ and the rows, so 実行 then asks for a new preview.
 */
#include "app/structure/ufreplace.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "app/platform/platform.h"
#include "app/shell/windowcalls.h"
#include "app/widgets/winutil.h"
#include "common/exactsum.h"
#include "common/ucommon.h"
#include "core/structure/structtools.h"
#include "datastore/history.h"

namespace {

// Text colour given to every cell of a refused row in ShowPreview.
const QColor kRefused(200, 0, 0);

// Label for the 処理 column. The empty string after the switch is reached only for a value outside
// the four kinds listed.
const char* KindText(sReplaceLine::Kind k) {
    switch (k) {
        case sReplaceLine::Kind::Replace: return "置換";
        case sReplaceLine::Kind::Merge: return "合算";
        case sReplaceLine::Kind::Remove: return "削除";
        case sReplaceLine::Kind::Refused: return "不可";
    }
    return "";
}

}  // namespace

TfrmReplace::TfrmReplace(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmReplace"));
    setWindowTitle(QStringLiteral("構成表管理ﾌﾟﾛｸﾞﾗﾑ [一括置換]"));
    setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    setSizeGripEnabled(true);

    actPreview = new QAction(QStringLiteral("ﾌﾟﾚﾋﾞｭｰ(&V)"), this);
    actRun = new QAction(QStringLiteral("実行(&O)"), this);
    actTickAll = new QAction(QStringLiteral("全選択"), this);
    actUntickAll = new QAction(QStringLiteral("全解除"), this);
    actClose = new QAction(QStringLiteral("閉じる(&X)"), this);
    // Wraps each command member in RunCommand, so the four commands share one calling path;
    // actClose is connected straight to close instead.
    auto command = [this](QAction* a, void (TfrmReplace::*execute)()) {
        connect(a, &QAction::triggered, this, [this, execute] { RunCommand([this, execute] { (this->*execute)(); }); });
    };
    command(actPreview, &TfrmReplace::actPreviewExecute);
    command(actRun, &TfrmReplace::actRunExecute);
    command(actTickAll, &TfrmReplace::actTickAllExecute);
    command(actUntickAll, &TfrmReplace::actUntickAllExecute);
    connect(actClose, &QAction::triggered, this, &QDialog::close);
    // Makes a push button that fires its action. Auto-default is off so Enter does not press it;
    // only the preview button is made the default below, so Enter in a field runs a preview.
    auto button = [this](QAction* a) {
        auto* b = new QPushButton(a->text(), this);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        return b;
    };

    edtOld = new QLineEdit(this);
    edtOld->setObjectName(QStringLiteral("edtOld"));
    rbReplace = new QRadioButton(QStringLiteral("置換"), this);
    rbRemove = new QRadioButton(QStringLiteral("削除"), this);
    rbReplace->setChecked(true);
    auto* kinds = new QButtonGroup(this);
    kinds->addButton(rbReplace);
    kinds->addButton(rbRemove);
    edtNew = new QLineEdit(this);
    edtNew->setObjectName(QStringLiteral("edtNew"));
    numInzu = new QLineEdit(this);
    // The text is empty or up to nine digits, so at most 999,999,999. Request still checks the
    // value against kMaxExactQuantity.
    numInzu->setMaxLength(9);
    numInzu->setAlignment(Qt::AlignRight);
    numInzu->setPlaceholderText(QStringLiteral("元の員数"));
    numInzu->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), numInzu));
    numInzu->setMaximumWidth(90);
    chkMerge = new QCheckBox(QStringLiteral("既に置換後の品番がある親は員数を合算する"), this);

    auto* grid = new QGridLayout;
    grid->setContentsMargins(8, 8, 8, 4);
    grid->addWidget(new QLabel(QStringLiteral("子品番"), this), 0, 0);
    grid->addWidget(edtOld, 0, 1);
    auto* kindRow = new QHBoxLayout;
    kindRow->addWidget(rbReplace);
    kindRow->addWidget(rbRemove);
    kindRow->addStretch(1);
    grid->addLayout(kindRow, 0, 2, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("置換後の品番"), this), 1, 0);
    grid->addWidget(edtNew, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("員数"), this), 1, 2);
    grid->addWidget(numInzu, 1, 3);
    grid->addWidget(chkMerge, 2, 1, 1, 3);
    QPushButton* preview = button(actPreview);
    preview->setDefault(true);
    grid->addWidget(preview, 2, 4);
    grid->setColumnStretch(1, 1);
    edtOld->setMinimumWidth(160);

    lvLines = new QTreeWidget(this);
    lvLines->setObjectName(QStringLiteral("lvLines"));
    lvLines->setRootIsDecorated(false);
    lvLines->setUniformRowHeights(true);
    lvLines->setSelectionMode(QAbstractItemView::SingleSelection);
    lvLines->setHeaderLabels({QStringLiteral("親品番"), QStringLiteral("親通称名"), QStringLiteral("子品番"),
                              QStringLiteral("員数"), QStringLiteral("置換後員数"), QStringLiteral("処理"),
                              QStringLiteral("理由")});
    // Initial widths for the seven columns, in the header order just set. The loop counts to 7, so
    // the labels, this array and the loop must change together.
    const int widths[] = {130, 170, 110, 60, 80, 50, 260};
    for (int i = 0; i < 7; ++i) lvLines->setColumnWidth(i, widths[i]);
    // Fires on each tick change, so the selected count in the status bar follows the user's ticks.
    // ShowPreview blocks it while filling the list.
    connect(lvLines, &QTreeWidget::itemChanged, this, [this] { ShowCounts(); });

    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(8, 4, 8, 4);
    buttons->addWidget(button(actTickAll));
    buttons->addWidget(button(actUntickAll));
    buttons->addStretch(1);
    buttons->addWidget(button(actRun));
    buttons->addWidget(button(actClose));

    auto* status = new QStatusBar(this);
    status->setSizeGripEnabled(false);
    sbarCounts = new QLabel(status);
    status->addWidget(sbarCounts, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(grid);
    layout->addWidget(lvLines, 1);
    layout->addLayout(buttons);
    layout->addWidget(status);
    resize(860, 480);

    // A field changed after the preview: the preview no longer says what 実行
    // would do.
    for (QLineEdit* e : {edtOld, edtNew, numInzu}) connect(e, &QLineEdit::textEdited, this, [this] { Forget(); });
    // Switching the kind or the merge box changes which fields apply and also invalidates the
    // preview.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{rbReplace, rbRemove, chkMerge})
        connect(b, &QAbstractButton::toggled, this, [this] {
            EnableFields();
            Forget();
        });
}

TfrmReplace::~TfrmReplace() = default;

// Resets the dialog for a new run on oldCode: the other fields are cleared, replace is chosen, any
// earlier preview is dropped and the field enabling is set. Focus goes to the OLD field when no
// code was given, otherwise to the new code.
void TfrmReplace::Prepare(const QString& oldCode) {
    edtOld->setText(oldCode);
    edtNew->clear();
    numInzu->clear();
    chkMerge->setChecked(false);
    rbReplace->setChecked(true);
    Forget();
    EnableFields();
    (oldCode.isEmpty() ? edtOld : edtNew)->setFocus();
}

void TfrmReplace::EnableFields() {
    bool replace = rbReplace->isChecked();
    // The new code, the quantity and merge only apply to a replace, so they are disabled while
    // remove is chosen.
    for (QWidget* w : std::initializer_list<QWidget*>{edtNew, numInzu, chkMerge}) w->setEnabled(replace);
}

void TfrmReplace::Forget() {
    // preview_ is reset before ShowCounts, so the status bar is cleared rather than recomputed.
    preview_.reset();
    lvLines->clear();
    ShowCounts();
}

// Fills r from the fields, trimming both codes. For a removal only oldCode is read, so newCode,
// merge and quantity keep r's defaults.
bool TfrmReplace::Request(sReplaceRequest& r) {
    r.oldCode = Trim(ToStd(edtOld->text()));
    r.remove = rbRemove->isChecked();
    if (!r.remove) {
        r.newCode = Trim(ToStd(edtNew->text()));
        r.merge = chkMerge->isChecked();
        std::string q = Trim(ToStd(numInzu->text()));
        // An empty quantity leaves r.quantity unset; per the header, each line then keeps its own
        // quantity. A non-empty one must parse and lie in 0..kMaxExactQuantity, so "0" is
        // accepted.
        if (!q.empty()) {
            std::optional<long long> v = ParseInt(q);
            if (!v || *v < 0 || *v > kMaxExactQuantity) {
                Platform().Info(QStringLiteral("員数は0以上の整数で入力してください。"));
                return false;
            }
            r.quantity = v;
        }
    }
    return true;
}

// Validation runs before Forget, so bad input leaves the current preview and rows in place. After
// that point any failure leaves the list empty and preview_ null.
void TfrmReplace::actPreviewExecute() {
    sReplaceRequest r;
    if (!Request(r)) return;
    Forget();
    try {
        // The wait cursor ends with the try block, before the error message or the list is shown.
        WaitCursor wait;
        preview_ = std::make_unique<sReplacePreview>(clsStructReplace(&MainDao()).Preview(r));
    } catch (const StructToolError& e) {
        Platform().Info(ToQ(e.what()));
        return;
    }
    ShowPreview();
}

void TfrmReplace::ShowPreview() {
    QSignalBlocker block(lvLines);
    lvLines->clear();
    // With no preview the list is simply left empty.
    if (!preview_) return;
    // One row per preview line, in the same order, so row i stands for preview_->lines[i].
    // ShowCounts and actRunExecute rely on this.
    for (const sReplaceLine& l : preview_->lines) {
        bool refused = l.kind == sReplaceLine::Kind::Refused;
        auto* item = new QTreeWidgetItem(lvLines);
        item->setText(0, ToQ(l.parent));
        item->setText(1, ToQ(l.parentName));
        item->setText(2, ToQ(l.child));
        // The quantity is blank for a line with no child code. The new quantity is blank for
        // refused and removal lines.
        item->setText(3, l.child.empty() ? QString() : QString::number(l.quantity));
        item->setText(4, refused || l.kind == sReplaceLine::Kind::Remove ? QString() : QString::number(l.newQuantity));
        item->setText(5, ToQ(KindText(l.kind)));
        item->setText(6, ToQ(l.reason));
        for (int c : {3, 4}) item->setTextAlignment(c, Qt::AlignRight | Qt::AlignVCenter);
        // Only column 0 carries the check box. Its state starts from the line's selected flag as
        // the preview set it.
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(0, l.selected ? Qt::Checked : Qt::Unchecked);
        if (refused)
            for (int c = 0; c < 7; ++c) item->setForeground(c, kRefused);
    }
    // Signals come back on before ShowCounts, so the totals are computed once, after all rows
    // exist, rather than once per row.
    block.unblock();
    ShowCounts();
}

void TfrmReplace::ShowCounts() {
    // With no preview the status bar is emptied; Forget relies on this.
    if (!preview_) {
        sbarCounts->clear();
        return;
    }
    // Ticks are read from the list, while the kind totals come from the preview. For example, with
    // 5 lines of which 3 are ticked and one of those is refused, the text shows 選択: 3件 plus the
    // warning that a refused row is ticked.
    int ticked = 0, refusedTicked = 0;
    for (int i = 0; i < lvLines->topLevelItemCount(); ++i) {
        if (lvLines->topLevelItem(i)->checkState(0) != Qt::Checked) continue;
        ++ticked;
        if (preview_->lines[static_cast<size_t>(i)].kind == sReplaceLine::Kind::Refused) ++refusedTicked;
    }
    using K = sReplaceLine::Kind;
    // The first part follows the kind the preview was made for, not the radio buttons as they now
    // stand.
    QString text =
        preview_->request.remove
            ? QStringLiteral("削除: %1件").arg(preview_->Count(K::Remove))
            : QStringLiteral("置換: %1件　合算: %2件").arg(preview_->Count(K::Replace)).arg(preview_->Count(K::Merge));
    text += QStringLiteral("　不可: %1件　選択: %2件").arg(preview_->Count(K::Refused)).arg(ticked);
    if (refusedTicked) text += QStringLiteral("（不可の行が選択されています）");
    sbarCounts->setText(text);
}

void TfrmReplace::actTickAllExecute() {
    // Each setCheckState raises itemChanged, so ShowCounts runs once per row.
    for (int i = 0; i < lvLines->topLevelItemCount(); ++i) lvLines->topLevelItem(i)->setCheckState(0, Qt::Checked);
}

void TfrmReplace::actUntickAllExecute() {
    for (int i = 0; i < lvLines->topLevelItemCount(); ++i) lvLines->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
}

void TfrmReplace::actRunExecute() {
    // Runs only on a standing preview; editing any field after ﾌﾟﾚﾋﾞｭｰ lands here.
    if (!preview_) {
        Platform().Info(QStringLiteral("ﾌﾟﾚﾋﾞｭｰを行ってから、実行してください。"));
        return;
    }
    int ticked = 0;
    // Copies each row's tick into the matching preview line (row i to lines[i]) so that Apply sees
    // the user's choice, and counts the ticks.
    for (int i = 0; i < lvLines->topLevelItemCount(); ++i) {
        bool on = lvLines->topLevelItem(i)->checkState(0) == Qt::Checked;
        preview_->lines[static_cast<size_t>(i)].selected = on;
        ticked += on ? 1 : 0;
    }
    if (ticked == 0) {
        Platform().Info(QStringLiteral("実行する行を選んでください。"));
        return;
    }
    sReplaceResult result;
    // Ticked refused lines are gathered into a result only so that ReplaceRefusalMessage can word
    // them. Nothing is written while any remain ticked.
    for (const auto& l : preview_->lines)
        if (l.selected && l.kind == sReplaceLine::Kind::Refused) result.lines.push_back(l);
    if (!result.lines.empty()) {
        Platform().Info(ToQ(ReplaceRefusalMessage(result) + "不可の行の選択をはずしてから、実行してください。"));
        return;
    }
    bool remove = preview_->request.remove;
    QString question = QString::number(ticked) + (remove ? QStringLiteral("件の構成を削除します。よろしいですか？")
                                                         : QStringLiteral("件の構成を置換します。よろしいですか？"));
    // Declining leaves the preview and the ticks as they are.
    if (!Platform().Question(question, QStringLiteral("情報"), false)) return;
    {
        // The wait cursor and the history program name are both scoped to the Apply call alone.
        WaitCursor wait;
        HistoryProgram program("Velmo 一括置換");
        result = clsStructReplace(&MainDao()).Apply(*preview_);
    }
    if (!result.written) {
        // Lines changed since the preview: shown as they now stand, the
        // parents left out before left out again.
        Platform().Info(ToQ(ReplaceRefusalMessage(result)));
        // Unticked parents are matched by the parent code text in column 0 of the fresh preview,
        // so every new row for such a parent is unticked, whatever its child or kind. If the fresh
        // preview fails, preview_ is null and the method returns with an empty list.
        std::vector<std::string> untick;
        for (const auto& l : preview_->lines)
            if (!l.selected) untick.push_back(l.parent);
        actPreviewExecute();
        if (!preview_) return;
        for (int i = 0; i < lvLines->topLevelItemCount(); ++i)
            for (const auto& parent : untick)
                if (ToStd(lvLines->topLevelItem(i)->text(0)) == parent)
                    lvLines->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
        return;
    }
    // Copied because Forget resets preview_, and both the Written callback and the message need
    // the preview as it was applied.
    sReplacePreview done = *preview_;
    Forget();
    // Written is optional; a caller that leaves it empty gets only the message.
    if (Written) Written(done, result);
    Platform().Info(ToQ(ReplaceDoneMessage(result, done.request.remove)));
    // Set after Forget, which had cleared the status bar, so the outcome stays shown until the
    // next field edit or preview.
    sbarCounts->setText(ToQ(ReplaceDoneMessage(result, done.request.remove)));
}
