/*
 * Runs the parent search window: P, a clsParentSearch, finds the items above a code, and panes_
 * builds the tree, list and splitter and keeps their sizes. SearchParents resets both display
 * modes, runs the search, builds the tree root and its first level, and lists the root's parents.
 * After that, selecting a node refills the list and expanding a node adds its children on demand.
 * Each tree item stores a line index into P.Lines() under Qt::UserRole, which NodeCode turns back
 * into a parent code. Loop messages are shown after a search, a list fill and a print.
 */
#include "app/structure/ufparentse.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "app/dialogs/ufprint.h"
#include "app/platform/platform.h"
#include "app/shell/globals.h"
#include "app/shell/windowcalls.h"
#include "app/structure/ufparts.h"
#include "app/widgets/listmodel.h"
#include "app/widgets/winutil.h"
#include "common/installpaths.h"
#include "common/ucommon.h"
#include "common/verror.h"
#include "core/records/listsort.h"
#include "core/structure/kbntext.h"
#include "core/structure/structwalk.h"

namespace {
// The design size is passed to LoadSizes as the default window size.
const int kDesignWidth = 734;
const int kDesignHeight = 509;
// One settings key per list column, in column order. LoadSizes does not receive them; SetColumns
// and the destructor's SaveSizes do.
const std::vector<const char*> kWidthKeys = {"PLIST1W", "PLIST2W", "PLIST3W", "PLIST4W"};
}  // namespace

TfrmParentSe::TfrmParentSe(QWidget* parent) : QDialog(parent) {
    BuildForm();
    // Sizes are stored under the "FP_" prefix; the tree width uses "PTREE_W" and starts at 216.
    panes_.LoadSizes(this, QStringLiteral("FP_"), QSize(kDesignWidth, kDesignHeight), "PTREE_W", 216);
    SortColumn = 1;
    // The columns are built once here; later InitList calls only clear the list.
    InitList(true);
}

// The window size, tree width and column widths are saved when the window is destroyed.
TfrmParentSe::~TfrmParentSe() { panes_.SaveSizes(this, QStringLiteral("FP_"), "PTREE_W", kWidthKeys); }

void TfrmParentSe::BuildForm() {
    setWindowTitle(QStringLiteral("構成表管理ﾌﾟﾛｸﾞﾗﾑ [親検索]"));
    setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    setSizeGripEnabled(true);

    actPrint = StructureAction(this, QStringLiteral("印刷(&P)"));
    actClose = StructureAction(this, QStringLiteral("閉じる(&X)"));
    actHelp = StructureAction(this, QStringLiteral("ヘルプ(&H)"));
    actAllDsp = StructureAction(this, QStringLiteral("全階層表示"), true);
    actNameDisp = StructureAction(this, QStringLiteral("名称表示"), true);
    actImpact = StructureAction(this, QStringLiteral("単価変更の影響(&I)..."));
    Command(actPrint, &TfrmParentSe::actPrintExecute);
    Command(actHelp, &TfrmParentSe::actHelpExecute);
    Command(actAllDsp, &TfrmParentSe::actAllDspExecute);
    Command(actNameDisp, &TfrmParentSe::actNameDispExecute);
    Command(actImpact, &TfrmParentSe::actImpactExecute);
    // 閉じる closes the window directly instead of going through RunCommand.
    connect(actClose, &QAction::triggered, this, [this] { close(); });

    auto* menu = new QMenuBar(this);
    QMenu* file = menu->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    file->addAction(actPrint);
    file->addSeparator();
    file->addAction(actClose);
    QMenu* view = menu->addMenu(QStringLiteral("表示(&V)"));
    view->addActions({actAllDsp, actNameDisp});
    view->addSeparator();
    view->addAction(actImpact);
    menu->addMenu(QStringLiteral("ヘルプ(&H)"))->addAction(actHelp);

    tbMain = new QToolBar(QStringLiteral("コマンド"), this);
    tbMain->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbMain->setStyleSheet(QStringLiteral("QToolButton { padding: 1px 2px; }"));
    tbMain->addActions({actClose, actPrint});
    tbMain->addSeparator();
    tbMain->addActions({actAllDsp, actNameDisp});
    tbMain->addSeparator();
    tbMain->addAction(actHelp);

    // Build creates the tree, list and splitter; the member pointers are copies of the panes_
    // fields.
    panes_.Build(this, menu, tbMain, StructureStatusBar(this, sbarPanel));
    treeSt = panes_.tree;
    lvMain = panes_.list;
    spLine = panes_.split;
    connect(treeSt, &QTreeWidget::currentItemChanged, this, [this] { RunCommand([this] { treeStChange(); }); });
    connect(treeSt, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* node) { RunCommand([this, node] { treeStExpanded(node); }); });
    connect(lvMain, &TListView::columnClicked, this,
            [this](int position) { RunCommand([this, position] { lvMainColumnClick(position); }); });
}

// Routes an action's triggered signal to a member function through RunCommand.
void TfrmParentSe::Command(QAction* action, void (TfrmParentSe::*execute)()) {
    connect(action, &QAction::triggered, this,
            [this, execute] { RunCommand([this, execute] { (this->*execute)(); }); });
}

void TfrmParentSe::ReportLoops() {
    // An empty message means there is nothing to show.
    std::string m = P.Cycles().TakeNewMessage();
    if (!m.empty()) Platform().Info(ToQ(m));
}

QString TfrmParentSe::NodeCode(QTreeWidgetItem* node) const {
    if (!node) return QString();
    int line = node->data(0, Qt::UserRole).toInt();
    // An index of 0 or less, or one past the end of P.Lines(), gives an empty code. For example,
    // index 3 with five lines gives Lines()[3].ParentCode. actImpactExecute falls back to
    // P.StartCode when the code is empty.
    if (line <= 0 || line >= static_cast<int>(P.Lines().size())) return QString();
    return ToQ(P.Lines()[static_cast<size_t>(line)].ParentCode);
}

void TfrmParentSe::SearchParents(const QString& code) {
    // Each new search starts with one level and codes shown, and both toggles are unchecked to
    // match.
    AllLevels = 0;
    NameDisplay = 0;
    actAllDsp->setChecked(false);
    actNameDisp->setChecked(false);
    sbarPanel[4]->clear();
    WaitCursor wait;
    P.SetDao(&MainDao());
    P.SearchParents(ToStd(code));
    // The per-level table is sized one larger than the node count, and SaturatingAdd keeps the sum
    // from overflowing.
    treeByLevel_ = StructurePanes::BuildByLevel(SaturatingAdd(1, P.CountTreeNodes(ToStd(code))));

    QTreeWidgetItem* root = nullptr;
    {
        // The blocker stops currentItemChanged from refilling the list while the tree is cleared
        // and rebuilt. Updates are turned off until the build is done.
        QSignalBlocker block(treeSt);
        treeSt->setUpdatesEnabled(false);
        treeSt->clear();
        root = new QTreeWidgetItem(treeSt, QStringList(code));
        root->setData(0, Qt::UserRole, P.StartLine());
        // A negative image number leaves the root without an icon.
        int image = RootImage(P.Category(ToStd(code)));
        if (image >= 0) root->setIcon(0, StructureImage(image));
        BuildTree(root, code);
        treeSt->setUpdatesEnabled(true);
    }
    FillList(code, QString());
    treeSt->setCurrentItem(root);
    // The window is placed 30 pixels right of and below the parts window, when one exists.
    if (frmParts) move(frmParts->pos() + QPoint(30, 30));
    ReportLoops();
}

void TfrmParentSe::BuildTree(QTreeWidgetItem* node, const QString& code) {
    // The first lambda gives the code used for each new node from its line's ParentCode, and the
    // second maps a node back to its code.
    panes_.AddTree(
        node, ToStd(code), P, treeByLevel_,
        [](const clsParentSearch::sData& l) -> const std::string& { return l.ParentCode; },
        [this](QTreeWidgetItem* n) { return NodeCode(n); });
}

void TfrmParentSe::treeStExpanded(QTreeWidgetItem* node) {
    // Children are added when the node opens, and names are applied again so the new nodes follow
    // the 名称表示 mode.
    panes_.Opened(node, [&] {
        BuildTree(node, NodeCode(node));
        ApplyNameDisplay();
    });
}

void TfrmParentSe::treeStChange() {
    if (QTreeWidgetItem* node = treeSt->currentItem()) FillList(NodeCode(node), QString());
}

void TfrmParentSe::InitList(bool rebuildColumns) {
    TListModel* model = lvMain->Model();
    if (rebuildColumns) {
        panes_.SetColumns(
            {QStringLiteral("品番"), QStringLiteral("種類"), QStringLiteral("通称名"), QStringLiteral("員数")},
            kWidthKeys, {120, 70, 120, 50});
        model->SetColumnAlignment(3, Qt::AlignRight);
    }
    model->Clear();
    // Only panels 0 to 3 are cleared; panel 4 keeps the display modes text.
    for (int i = 0; i < 4; ++i) sbarPanel[i]->clear();
    model->SetSortMark(SortColumn);
}

void TfrmParentSe::FillList(const QString& code, const QString& selectCode) {
    // As in the structure window: millions of rows only when the user agrees.
    if (AllLevels == 1) {
        // In the all-levels mode the rows are counted first. When the count is above kRowsAskAbove
        // and the user declines, the list falls back to one level and the toggle and status panel
        // are reset.
        unsigned long long rows = P.CountListRows(ToStd(code), true);
        if (rows > kRowsAskAbove && !Platform().Question(ToQ(ListRowsQuestion(rows)), QStringLiteral("情報"), false)) {
            AllLevels = 0;
            actAllDsp->setChecked(false);
            sbarPanel[4]->setText(DisplayModesText(AllLevels, NameDisplay));
        }
    }
    WaitCursor wait;
    InitList(false);
    clsParentSearch::sListResult r = P.FillList(ToStd(code), AllLevels == 1);
    std::vector<ListRow> rows;
    rows.reserve(r.Rows.size());
    for (const auto& row : r.Rows)
        rows.push_back(StructureListRow({ToQ(row.Code), ToQ(row.KbnText), ToQ(row.Name), ToQ(row.Quantity)}, row));
    // Rows are shown sorted by the current column, with selectCode selected when it is given.
    panes_.ShowRows(std::move(rows), SortColumn, selectCode);
    sbarPanel[0]->setText(code);
    sbarPanel[1]->setText(QStringLiteral("Unit: ") + QString::number(r.UnitCount));
    sbarPanel[2]->setText(QStringLiteral("Parts: ") + QString::number(r.PartsCount));
    ReportLoops();
}

void TfrmParentSe::lvMainColumnClick(int position) {
    // NextSortColumn works out the new sort column from the old one and the clicked position; the
    // model is then sorted and the mark moved.
    SortColumn = NextSortColumn(SortColumn, position);
    lvMain->Model()->Sort(SortColumn);
    lvMain->Model()->SetSortMark(SortColumn);
}

void TfrmParentSe::ApplyNameDisplay() {
    for (QTreeWidgetItemIterator it(treeSt); *it; ++it) {
        QString code = NodeCode(*it);
        const auto* m = NameDisplay == 1 ? P.FindItem(ToStd(code)) : nullptr;
        (*it)->setText(0, m ? ToQ(m->Name) : code);
    }
}

void TfrmParentSe::actAllDspExecute() {
    AllLevels = actAllDsp->isChecked() ? 1 : 0;
    sbarPanel[4]->setText(DisplayModesText(AllLevels, NameDisplay));
    // The list is refilled for the current node, with the count question applying when the
    // all-levels mode was just turned on.
    FillList(NodeCode(treeSt->currentItem()), QString());
}

void TfrmParentSe::actNameDispExecute() {
    NameDisplay = actNameDisp->isChecked() ? 1 : 0;
    sbarPanel[4]->setText(DisplayModesText(AllLevels, NameDisplay));
    // Only the tree texts change; the list is not refilled.
    ApplyNameDisplay();
}

void TfrmParentSe::actHelpExecute() { OpenHelpPage(); }

void TfrmParentSe::actImpactExecute() {
    QString code = NodeCode(treeSt->currentItem());
    // With no code from the selected node, the search's start code is used; if that is empty too,
    // nothing opens.
    if (code.isEmpty()) code = ToQ(P.StartCode);
    if (code.isEmpty()) return;
    ShowPriceImpact(code, std::nullopt);
}

void TfrmParentSe::actPrintExecute() {
    unsigned long long count = P.CountPrintLines();
    // Above kRowsAskAbove print lines the user must agree, or nothing is printed.
    if (count > kRowsAskAbove && !Platform().Question(ToQ(PrintLinesQuestion(count)), QStringLiteral("情報"), false))
        return;
    std::vector<std::vector<std::string>> lines = P.ReportLines();
    frmPrint->InitPartsList(static_cast<int>(lines.size()));
    for (const auto& t : lines)
        frmPrint->AddPartsLine(ToQ(t[0]), ToQ(t[1]), ToQ(t[2]), ToQ(t[3]), ToQ(t[4]), ToQ(t[5]), ToQ(t[6]), ToQ(t[7]));
    frmPrint->SetPartsTitle(QStringLiteral("親検索"));
    ReportLoops();
    frmPrint->Preview(ReportId::Parts);
}
