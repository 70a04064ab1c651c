/*
 * Draws the small icons used by the structure tree and list, builds the structure window
 * TfrmParts, and holds the StructurePanes helpers that lay out and size its tree, list and status
 * bar. The core object S holds the loaded lines and items; each tree node stores the index of its
 * line in S.Lines() under Qt::UserRole, and each list row comes from a ShownList made by S.
 * LoadStructure must run first: it loads the lines and items, chooses between building the whole
 * tree or one level at a time, then builds the tree. Selecting a node fills the list through
 * FillList. Adds, edits, deletes and bulk replaces change S first and then patch or rebuild the
 * nodes, because a node's line index is only meaningful against the S that made it.
 */
#include "app/structure/ufparts.h"

#include <QAction>
#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>

#include "app/dialogs/ufmsg.h"
#include "app/dialogs/ufprg.h"
#include "app/dialogs/ufprint.h"
#include "app/platform/platform.h"
#include "app/shell/globals.h"
#include "app/shell/windowcalls.h"
#include "app/structure/costpane.h"
#include "app/structure/ufparentse.h"
#include "app/structure/ufreplace.h"
#include "app/structure/ufstsedit.h"
#include "app/widgets/listmodel.h"
#include "app/widgets/winutil.h"
#include "common/installpaths.h"
#include "common/ucommon.h"
#include "common/verror.h"
#include "core/records/listsort.h"
#include "core/structure/costbreakdown.h"
#include "core/structure/kbntext.h"
#include "core/structure/structwalk.h"
#include "datastore/history.h"

// ---------------------------------------------------------------------------
// Pictures

namespace {

// Every icon is drawn on a fresh 16×16 transparent pixmap, so unpainted areas stay see-through.
QPixmap Blank() {
    QPixmap p(16, 16);
    p.fill(Qt::transparent);
    return p;
}

// Draws a green tick in the lower-right corner; the variants that carry it (6 and 8) draw their
// main shape smaller and toward the upper left so the tick has room.
void DrawCheck(QPainter& g) {
    g.setPen(QPen(QColor(0, 140, 0), 2));
    g.drawLine(QPointF(8.5, 11), QPointF(11, 14));
    g.drawLine(QPointF(11, 14), QPointF(15, 8));
}

}  // namespace

// Paints all ten icons on the first call and caches them; later calls only index the cache. Index
// 0 is the body square, 1, 5 and 6 are the unit squares, 2, 7 and 8 are the parts asterisks, 3 and
// 4 are triangles, and 9 is the set star. Any index outside 0..9, such as -1, gives an empty icon.
QIcon StructureImage(int index) {
    static std::vector<QIcon> cache;
    if (cache.empty()) {
        for (int i = 0; i < 10; ++i) {
            QPixmap p = Blank();
            QPainter g(&p);
            g.setRenderHint(QPainter::Antialiasing);
            const QColor body(30, 70, 160), unit(30, 110, 190), part(200, 110, 20), set(210, 150, 0);
            switch (i) {
                case 0:  // body: filled square
                    g.setPen(body.darker());
                    g.setBrush(body);
                    g.drawRect(QRectF(2.5, 2.5, 11, 11));
                    break;
                case 1:  // unit (root): open square, thick
                case 5:
                case 6:
                    // Index 1 gets a 2.5-wide pen and an 11 px square; 5 and 6 get a thinner pen
                    // and a 9 px square, which leaves room for the tick on 6.
                    g.setPen(QPen(unit, i == 1 ? 2.5 : 1.8));
                    g.setBrush(QColor(230, 240, 252));
                    g.drawRect(QRectF(2.5, 2.5, i == 1 ? 11 : 9, i == 1 ? 11 : 9));
                    if (i == 6) DrawCheck(g);
                    break;
                case 2:  // parts: an asterisk
                case 7:
                case 8: {
                    g.setPen(QPen(part, 2));
                    // Variants 7 and 8 are shifted toward the upper left and shrunk from radius
                    // 5.5 to 4.5, making space for the tick on 8.
                    QPointF c = i == 2 ? QPointF(8, 8) : QPointF(6.5, 6.5);
                    double r = i == 2 ? 5.5 : 4.5;
                    for (int k = 0; k < 3; ++k) {
                        // The three strokes lie at 90°, 150° and 210°. Each stroke runs from c−d
                        // to c+d, so together they form six arms 60° apart.
                        double a = k * 3.14159265 / 3 + 3.14159265 / 2;
                        QPointF d(r * std::cos(a), r * std::sin(a));
                        g.drawLine(c - d, c + d);
                    }
                    if (i == 8) DrawCheck(g);
                    break;
                }
                // Index 3 is a point-up triangle and index 4 a point-down one, both filled grey
                // with no outline.
                case 3:  // ascending
                case 4: {
                    QPainterPath t;
                    if (i == 3) {
                        t.moveTo(8, 4);
                        t.lineTo(13, 11);
                        t.lineTo(3, 11);
                    } else {
                        t.moveTo(3, 5);
                        t.lineTo(13, 5);
                        t.lineTo(8, 12);
                    }
                    t.closeSubpath();
                    g.fillPath(t, QColor(110, 110, 110));
                    break;
                }
                case 9: {  // set: a star
                    QPainterPath star;
                    for (int k = 0; k < 10; ++k) {
                        // Ten vertices 36° apart, starting straight up at −90°, alternate between
                        // radius 7 (even k) and radius 3 (odd k) around (8, 8.5). This gives a
                        // five-pointed star.
                        double a = -3.14159265 / 2 + k * 3.14159265 / 5;
                        double r = k % 2 ? 3 : 7;
                        QPointF pt(8 + r * std::cos(a), 8.5 + r * std::sin(a));
                        if (k == 0)
                            star.moveTo(pt);
                        else
                            star.lineTo(pt);
                    }
                    star.closeSubpath();
                    g.setPen(set.darker(130));
                    g.setBrush(set);
                    g.drawPath(star);
                    break;
                }
            }
            g.end();
            cache.push_back(QIcon(p));
        }
    }
    // The cache holds exactly ten icons, so the range test both guards the vector access and
    // serves as the "no icon" answer.
    return index >= 0 && index < 10 ? cache[static_cast<size_t>(index)] : QIcon();
}

// ---------------------------------------------------------------------------
// Form

namespace {
// Window size used when no saved geometry is found for the "FK_" prefix.
const int kDesignWidth = 704;
const int kDesignHeight = 492;
// Settings keys for the five list column widths, in column order. SetColumns reads them and
// SaveSizes writes them back.
const std::vector<const char*> kWidthKeys = {"KLIST1W", "KLIST2W", "KLIST3W", "KLIST4W", "KLIST5W"};
// Text colour of list rows that are not direct children of the selected node (see
// StructureListRow).
const QColor kIndirect(0, 0, 255);
// Foreground of tree nodes for which the dimmed callback returns true.
const QColor kDimmed(Qt::gray);

}  // namespace

// The toolbar text drops a trailing mnemonic, so "構成表印刷(&P)" shows as "構成表印刷". "一括置換(&R)..." does
// not end in ")" and keeps its full caption.
QAction* StructureAction(QObject* parent, const QString& caption, bool checkable) {
    auto* a = new QAction(caption, parent);
    a->setCheckable(checkable);
    a->setIconText(QString(caption).remove(QRegularExpression(QStringLiteral("\\(&.\\)$"))));
    return a;
}

// Makes five panels. The first four have fixed widths, and the fifth stretches (factor 1) with at
// least 120 px. Only panel 0 has no frame. In this window the panels show the code, the unit
// count, the parts count, the cost total and the display modes.
QStatusBar* StructureStatusBar(QWidget* parent, QLabel* (&panels)[5]) {
    auto* bar = new QStatusBar(parent);
    bar->setSizeGripEnabled(false);
    const int widths[5] = {200, 100, 100, 180, 120};
    for (int i = 0; i < 5; ++i) {
        panels[i] = new QLabel(bar);
        if (i < 4)
            panels[i]->setFixedWidth(widths[i]);
        else
            panels[i]->setMinimumWidth(widths[i]);
        panels[i]->setFrameStyle(i == 0 ? QFrame::NoFrame : QFrame::StyledPanel | QFrame::Sunken);
        panels[i]->setContentsMargins(3, 0, 3, 0);
        bar->addWidget(panels[i], i == 4 ? 1 : 0);
    }
    return bar;
}

// BuildForm must come first: LoadSizes sets the sizes of the splitter that panes_.Build creates.
// InitList(true) then makes the columns with their saved widths.
TfrmParts::TfrmParts(QWidget* parent) : QDialog(parent) {
    BuildForm();
    // Geometry keys use the "FK_" prefix. The tree width is read from KTREE_W, defaulting to 196
    // px.
    panes_.LoadSizes(this, QStringLiteral("FK_"), QSize(kDesignWidth, kDesignHeight), "KTREE_W", 196);
    SortColumn = 1;
    InitList(true);
}

// SaveSizes writes nothing unless the window was shown, so a window that was constructed but never
// opened leaves the saved sizes as they were.
TfrmParts::~TfrmParts() { panes_.SaveSizes(this, QStringLiteral("FK_"), "KTREE_W", kWidthKeys); }

void TfrmParts::BuildForm() {
    setWindowTitle(QStringLiteral("構成表管理ﾌﾟﾛｸﾞﾗﾑ [構成表]"));
    setFont(QFont(QStringLiteral("ＭＳ Ｐゴシック"), 9));
    setSizeGripEnabled(true);

    // Every caption's mnemonic is stripped for the toolbar by StructureAction. The three actions
    // built checkable (全階層表示, 名称表示, 原価内訳) carry their on/off state in isChecked().
    actTreeAdd = StructureAction(this, QStringLiteral("構造に追加(&A)"));
    actTreeEdit = StructureAction(this, QStringLiteral("編集(&E)"));
    actTreeDel = StructureAction(this, QStringLiteral("構造から削除(&D)"));
    actPrint = StructureAction(this, QStringLiteral("構成表印刷(&P)"));
    actGenkaPrint = StructureAction(this, QStringLiteral("原価表印刷(&G)"));
    actParentSearch = StructureAction(this, QStringLiteral("親検索(&S)"));
    actAllDsp = StructureAction(this, QStringLiteral("全階層表示"), true);
    actItemView = StructureAction(this, QStringLiteral("品目情報表示"));
    actNameDisp = StructureAction(this, QStringLiteral("名称表示"), true);
    actClose = StructureAction(this, QStringLiteral("閉じる(&X)"));
    actHelp = StructureAction(this, QStringLiteral("ヘルプ(&H)"));
    actReplace = StructureAction(this, QStringLiteral("一括置換(&R)..."));
    actCostDisp = StructureAction(this, QStringLiteral("原価内訳"), true);
    actBreakdownPrint = StructureAction(this, QStringLiteral("原価内訳表印刷(&B)"));
    actHistory = StructureAction(this, QStringLiteral("変更履歴(&H)..."));
    // Each menu and toolbar command reaches its handler through Command, so every handler runs
    // inside RunCommand. Only close is connected directly.
    Command(actTreeAdd, &TfrmParts::actTreeAddExecute);
    Command(actTreeEdit, &TfrmParts::actTreeEditExecute);
    Command(actTreeDel, &TfrmParts::actTreeDelExecute);
    Command(actPrint, &TfrmParts::actPrintExecute);
    Command(actGenkaPrint, &TfrmParts::actGenkaPrintExecute);
    Command(actParentSearch, &TfrmParts::actParentSearchExecute);
    Command(actAllDsp, &TfrmParts::actAllDspExecute);
    Command(actItemView, &TfrmParts::actItemViewExecute);
    Command(actNameDisp, &TfrmParts::actNameDispExecute);
    Command(actHelp, &TfrmParts::actHelpExecute);
    Command(actReplace, &TfrmParts::actReplaceExecute);
    Command(actCostDisp, &TfrmParts::actCostDispExecute);
    Command(actBreakdownPrint, &TfrmParts::actBreakdownPrintExecute);
    Command(actHistory, &TfrmParts::actHistoryExecute);
    connect(actClose, &QAction::triggered, this, [this] { close(); });

    auto* menu = new QMenuBar(this);
    QMenu* file = menu->addMenu(QStringLiteral("ﾌｧｲﾙ(&F)"));
    file->addAction(actPrint);
    file->addAction(actGenkaPrint);
    file->addAction(actBreakdownPrint);
    file->addSeparator();
    file->addAction(actClose);
    menu->addMenu(QStringLiteral("検索(&S)"))->addAction(actParentSearch);
    QMenu* edit = menu->addMenu(QStringLiteral("構成(&S)"));
    edit->addActions({actTreeAdd, actTreeEdit, actTreeDel});
    edit->addSeparator();
    edit->addAction(actReplace);
    edit->addSeparator();
    edit->addAction(actHistory);
    menu->addMenu(QStringLiteral("表示(&V)"))->addActions({actAllDsp, actItemView, actNameDisp, actCostDisp});
    menu->addMenu(QStringLiteral("ヘルプ(&H)"))->addAction(actHelp);

    // Buttons show text only; the text comes from each action's icon text, which has its mnemonic
    // removed.
    tbMain = new QToolBar(QStringLiteral("コマンド"), this);
    tbMain->setToolButtonStyle(Qt::ToolButtonTextOnly);
    tbMain->setStyleSheet(QStringLiteral("QToolButton { padding: 1px 2px; }"));
    tbMain->addActions({actClose, actPrint, actGenkaPrint});
    tbMain->addSeparator();
    tbMain->addAction(actParentSearch);
    tbMain->addSeparator();
    tbMain->addActions({actTreeAdd, actTreeEdit, actTreeDel});
    tbMain->addSeparator();
    tbMain->addActions({actAllDsp, actItemView, actNameDisp});
    tbMain->addSeparator();
    tbMain->addAction(actHelp);

    // The same context menu serves both the tree and the list (see the two
    // customContextMenuRequested connections).
    mnuTree = new QMenu(this);
    mnuTree->addActions({actTreeAdd, actTreeEdit, actTreeDel});

    // panes_.Build creates the tree, list, splitter and layout; the fields below only alias what
    // it made.
    panes_.Build(this, menu, tbMain, StructureStatusBar(this, sbarPanel));
    treeSt = panes_.tree;
    lvMain = panes_.list;
    spLine = panes_.split;
    // The pane 原価内訳 lies below the tree and the list, the whole width of
    // the window, hidden until asked for.
    spCost = new QSplitter(Qt::Vertical, this);
    spCost->setChildrenCollapsible(false);
    // The replace must come before addWidget. Once spLine is moved into spCost it is no longer in
    // the layout for replaceWidget to find.
    layout()->replaceWidget(spLine, spCost);
    spCost->addWidget(spLine);
    paneCost = new TCostPane(this);
    spCost->addWidget(paneCost);
    // Extra height goes to the tree and list, not to the cost pane.
    spCost->setStretchFactor(0, 1);
    paneCost->hide();
    connect(paneCost->chart, &TCostChart::barClicked, this,
            [this](int bar) { RunCommand([this, bar] { CostBarClicked(bar); }); });
    treeSt->setContextMenuPolicy(Qt::CustomContextMenu);
    // Focus-in on the tree or list is caught in eventFilter to record which pane was last active.
    treeSt->installEventFilter(this);
    // Code that rebuilds or changes the tree in bulk blocks treeSt's signals, so this handler does
    // not refill the list for every intermediate current item.
    connect(treeSt, &QTreeWidget::currentItemChanged, this, [this] { RunCommand([this] { treeStChange(); }); });
    connect(treeSt, &QTreeWidget::itemExpanded, this,
            [this](QTreeWidgetItem* node) { RunCommand([this, node] { treeStExpanded(node); }); });
    connect(treeSt, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { mnuTree->popup(treeSt->viewport()->mapToGlobal(p)); });
    lvMain->setContextMenuPolicy(Qt::CustomContextMenu);
    lvMain->installEventFilter(this);
    connect(lvMain, &TListView::columnClicked, this,
            [this](int position) { RunCommand([this, position] { lvMainColumnClick(position); }); });
    // Selection changes in the list update the enabled actions, the chosen cost bar and the item
    // view.
    connect(lvMain, &TListView::selectionChangedRows, this, [this] { RunCommand([this] { lvMainSelectItem(); }); });
    connect(lvMain, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { mnuTree->popup(lvMain->viewport()->mapToGlobal(p)); });
    // A double click goes through the action, so it runs in the same RunCommand wrapper as the
    // menu entry.
    connect(lvMain, &QAbstractItemView::doubleClicked, this, [this] { actItemView->trigger(); });
}

// Wraps a member-function pointer so that a triggered action calls it inside RunCommand.
void TfrmParts::Command(QAction* action, void (TfrmParts::*execute)()) {
    connect(action, &QAction::triggered, this,
            [this, execute] { RunCommand([this, execute] { (this->*execute)(); }); });
}

// Records the active pane on focus-in, which PickLine, ShowItemInfo, actReplaceExecute and
// actHistoryExecute read through ActiveControl. The event is passed on, not consumed.
bool TfrmParts::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn) {
        if (watched == treeSt)
            RunCommand([this] { treeStEnter(); });
        else if (watched == lvMain)
            RunCommand([this] { lvMainEnter(); });
    }
    return QDialog::eventFilter(watched, event);
}

// Every way of ending the dialog passes through done, so the item dialog opened from here is
// closed with it.
void TfrmParts::done(int r) {
    // FormClose: the item dialog shown from here goes with the window.
    CloseItemView();
    QDialog::done(r);
}

// ---------------------------------------------------------------------------
// Opening

int TfrmParts::CdListInit(int n) { return S.CdListInit(n); }

// S.CdListAdd returns false when no list has been prepared; the message then tells the caller to
// call CdListInit first.
void TfrmParts::CdListAdd(int index, const QString& code) {
    if (!S.CdListAdd(index, ToStd(code)))
        Platform().Info(QStringLiteral("CdListInitを行ってから、CdListAddを行ってください。"));
}

// Does nothing without a progress dialog. Resetting lastPaint_ to 0 makes the first ProgressCount
// after it repaint at once.
void TfrmParts::ProgressShow(const QString& caption) {
    if (!frmPrg) return;
    frmPrg->setWindowTitle(caption);
    frmPrg->lblMsg->setText(QStringLiteral("0"));
    frmPrg->StartAnimation();
    frmPrg->show();
    frmPrg->repaint();
    lastPaint_ = 0;
}

// The label text changes on every call, but the repaint is throttled. For example, with counts
// arriving every 10 ms only about every fifth call repaints.
void TfrmParts::ProgressCount(int n) {
    if (!frmPrg) return;
    frmPrg->lblMsg->setText(QString::number(n));
    // Repainting for every code read would cost more than the reading.
    long long now = QDateTime::currentMSecsSinceEpoch();
    if (now - lastPaint_ < 50) return;
    lastPaint_ = now;
    frmPrg->repaint();
}

// Without a progress dialog there is nothing to stop or close.
void TfrmParts::ProgressClose() {
    if (!frmPrg) return;
    frmPrg->StopAnimation();
    frmPrg->close();
}

// Shows only a message the cycle check has newly recorded; an empty message shows nothing. Callers
// run it at the end of each operation that walked the structure.
void TfrmParts::ReportLoops() {
    std::string m = S.Cycles().TakeNewMessage();
    if (!m.empty()) Platform().Info(ToQ(m));
}

void TfrmParts::LoadStructure() {
    // The nodes and rows of the previous structure go first: they point into
    // the memory that the load replaces.
    {
        QSignalBlocker block(treeSt);
        treeSt->clear();
    }
    lvMain->Model()->Clear();
    // The two counters feed the same progress label: first the count of lines read, then the count
    // of items read.
    S.SetDao(&MainDao());
    S.OnLinesRead = [this](int n) { ProgressCount(n); };
    S.OnItemsRead = [this](int n) { ProgressCount(n); };
    ProgressShow(QStringLiteral("構造ﾃﾞｰﾀを読み込んでいます..."));
    // Disabled until a single list row is selected, which UpdateListActions checks.
    actParentSearch->setEnabled(false);
    // Each load starts at one level with codes shown, and the checkable actions are unchecked to
    // match.
    AllLevels = 0;
    NameDisplay = 0;
    actAllDsp->setChecked(false);
    actNameDisp->setChecked(false);
    try {
        S.LoadRootLines();
        ProgressShow(QStringLiteral("品目ﾃﾞｰﾀを読み込んでいます..."));
        S.LoadRootItems();
    } catch (...) {
        S.Clear();
        ProgressClose();
        throw;
    }
    // The whole-or-by-level choice must be made before RebuildTree, whose BuildTree calls read
    // treeByLevel_.
    ChooseTreeBuild();
    RebuildTree();
    ProgressClose();
    InitList(false);
    ShowModes();
    // Selecting the last root is not signal-blocked, so treeStChange runs and fills the list for
    // it.
    if (treeSt->topLevelItemCount() > 0) treeSt->setCurrentItem(treeSt->topLevelItem(treeSt->topLevelItemCount() - 1));
    // Places the window 30 px right of and below the main window.
    if (QWidget* main = MainWindow()) move(main->pos() + QPoint(30, 30));
    ReportLoops();
}

// Makes one top-level node per root line, with the root's child code as text and its line index as
// data, then builds below it. Signals are blocked so the clear and the additions do not refill the
// list. ApplyNameDisplay runs last because it sets the text of every node, including those
// BuildTree made.
void TfrmParts::RebuildTree() {
    QSignalBlocker block(treeSt);
    treeSt->setUpdatesEnabled(false);
    treeSt->clear();
    for (int line : S.RootLines()) {
        std::string root = S.Lines()[static_cast<size_t>(line)].ChildCode;
        auto* node = new QTreeWidgetItem(treeSt, QStringList(ToQ(root)));
        node->setData(0, Qt::UserRole, line);
        // RootImage may return a negative index, in which case the root gets no icon.
        int image = RootImage(S.Category(root));
        if (image >= 0) node->setIcon(0, StructureImage(image));
        BuildTree(node, ToQ(root));
    }
    treeSt->setUpdatesEnabled(true);
    ApplyNameDisplay();
}

int TfrmParts::LoadLines(const QString& code) { return S.LoadLines(ToStd(code)); }

// Only the value 1 turns the progress display on; any other value loads without it.
void TfrmParts::LoadItems(int showProgress) { S.LoadItems(showProgress == 1); }

// Hands the shared pane code the structure, the by-level choice, how to read a line's code (its
// child code, so the tree grows downward), and how to read a node's code.
void TfrmParts::BuildTree(QTreeWidgetItem* node, const QString& code) {
    panes_.AddTree(
        node, ToStd(code), S, treeByLevel_, [](const sData& l) -> const std::string& { return l.ChildCode; },
        [this](QTreeWidgetItem* n) { return NodeCode(n); });
}

// Counts each root plus the nodes below it, using saturating addition so a huge structure cannot
// wrap around. For example, two roots with 3 and 4 nodes below them count as 1+3+1+4 = 9. Above
// kRowsAskAbove the progress dialog is closed before BuildByLevel asks its question.
void TfrmParts::ChooseTreeBuild() {
    unsigned long long nodes = 0;
    for (int line : S.RootLines())
        nodes =
            SaturatingAdd(SaturatingAdd(nodes, 1), S.CountTreeNodes(S.Lines()[static_cast<size_t>(line)].ChildCode));
    if (nodes > kRowsAskAbove) ProgressClose();
    treeByLevel_ = StructurePanes::BuildByLevel(nodes);
}

// Only a node still marked as having its children to come is built. Afterwards ApplyNameDisplay
// gives the new nodes names if name display is on.
void TfrmParts::treeStExpanded(QTreeWidgetItem* node) {
    panes_.Opened(node, [&] {
        BuildTree(node, NodeCode(node));
        ApplyNameDisplay();
    });
}

int TfrmParts::NodeLine(QTreeWidgetItem* node) const { return node ? node->data(0, Qt::UserRole).toInt() : 0; }

TfrmParts::sData TfrmParts::NodeData(QTreeWidgetItem* node) const {
    int line = NodeLine(node);
    if (line <= 0 || line >= static_cast<int>(S.Lines().size())) line = 0;  // the placeholder
    return S.Lines()[static_cast<size_t>(line)];
}

QString TfrmParts::NodeCode(QTreeWidgetItem* node) const { return ToQ(NodeData(node).ChildCode); }

QTreeWidgetItem* TfrmParts::SelectedNode() const { return treeSt->currentItem(); }

// QTreeWidgetItemIterator walks in pre-order, so every parent comes before its children in the
// result.
std::vector<QTreeWidgetItem*> TfrmParts::AllNodes() const {
    std::vector<QTreeWidgetItem*> out;
    for (QTreeWidgetItemIterator it(treeSt); *it; ++it) out.push_back(*it);
    return out;
}

// Gives -1 unless exactly one row is selected.
int TfrmParts::SelectedRow() const {
    QList<int> rows = lvMain->SelectedRows();
    return rows.size() == 1 ? rows.first() : -1;
}

// Each node shows the item's name when name display is on and the item is found. Otherwise it
// shows the code, so an item missing from the item data keeps its code even in name mode.
void TfrmParts::ApplyNameDisplay() {
    std::vector<QTreeWidgetItem*> nodes = AllNodes();
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
        QString code = NodeCode(*it);
        std::optional<sMstData> m;
        if (NameDisplay == 1) m = S.FindItem(ToStd(code));
        (*it)->setText(0, m ? ToQ(m->Name) : code);
    }
}

// ---------------------------------------------------------------------------
// List

namespace {
// The structure list's rows as the model shows them: held by the core's
// list, their texts made when painted.
class StructureListSource : public ListRowSource {
public:
    explicit StructureListSource(clsStructure::ShownList list) : list_(std::move(list)) {}
    const clsStructure::ShownList& List() const { return list_; }
    int Count() const override { return static_cast<int>(list_.size()); }
    QString Text(int row, int column) const override { return ToQ(list_.Text(static_cast<size_t>(row), column)); }
    // The look carries no texts; the model reads them from Text when it paints.
    ListRow Look(int row) const override { return StructureListRow({}, list_.Look(static_cast<size_t>(row))); }
    std::vector<size_t> Sort(int sortColumn) override { return list_.Sort(sortColumn); }

private:
    clsStructure::ShownList list_;
};
}  // namespace

// rebuildColumns is true only from the constructor. Each call clears the rows and status panels 0
// to 3; panel 4, the modes, is kept.
void TfrmParts::InitList(bool rebuildColumns) {
    TListModel* model = lvMain->Model();
    if (rebuildColumns) {
        // Column widths come from the saved keys, falling back to these design widths, with a
        // minimum of 10.
        panes_.SetColumns({QStringLiteral("品番"), QStringLiteral("種類"), QStringLiteral("員数"),
                           QStringLiteral("通称名"), QStringLiteral("単価")},
                          kWidthKeys, {120, 70, 70, 120, 100});
        // The quantity and price columns are right-aligned.
        model->SetColumnAlignment(2, Qt::AlignRight);
        model->SetColumnAlignment(4, Qt::AlignRight);
    }
    model->Clear();
    for (int i = 0; i < 4; ++i) sbarPanel[i]->clear();
    model->SetSortMark(SortColumn);
}

// selectCode, when not empty, selects the direct row with that code after the fill. The cost pane
// is refreshed as well when it is shown.
void TfrmParts::FillList(const QString& code, const QString& selectCode) {
    // Rows are per path: a list of millions is made only when the user
    // agrees; otherwise the list goes back to one level.
    if (AllLevels == 1) {
        // Counts all-level rows before making them. If the count is above the threshold and the
        // user declines, the list is made for one level instead, and the action's check mark and
        // the modes panel are put back to match.
        unsigned long long rows = S.CountListRows(ToStd(code), true);
        if (rows > kRowsAskAbove && !Platform().Question(ToQ(ListRowsQuestion(rows)), QStringLiteral("情報"), false)) {
            AllLevels = 0;
            actAllDsp->setChecked(false);
            ShowModes();
        }
    }
    WaitCursor wait;
    InitList(false);
    // AllLevels decides whether the ShownList holds every level below code or only its direct
    // children.
    auto source = std::make_unique<StructureListSource>(clsStructure::ShownList(S, ToStd(code), AllLevels == 1));
    const clsStructure::ShownList& r = source->List();
    sbarPanel[1]->setText(QStringLiteral("Unit: ") + QString::number(r.UnitCount));
    sbarPanel[2]->setText(QStringLiteral("Parts: ") + QString::number(r.PartsCount));
    sbarPanel[3]->setText(QStringLiteral("費用計: ") + ToQ(FormatMoney(r.CostTotal)));
    // Hands over the source and reapplies the current sort column, then selects selectCode's row.
    panes_.ShowRows(std::move(source), SortColumn, selectCode);
    sbarPanel[0]->setText(code);
    if (actCostDisp->isChecked()) ShowCostBreakdown();
    ReportLoops();
}

// Joins the active mode names with a space. Both flags give "全階層表示 名称表示"; neither gives an empty
// string.
QString DisplayModesText(bool allLevels, bool nameDisplay) {
    QStringList modes;
    if (allLevels) modes << QStringLiteral("全階層表示");
    if (nameDisplay) modes << QStringLiteral("名称表示");
    return modes.join(QStringLiteral(" "));
}

// The window gets a margin-free vertical layout: menu bar, toolbar, the tree|list splitter taking
// all extra height, then the status bar.
void StructurePanes::Build(QDialog* w, QMenuBar* menu, QToolBar* tools, QStatusBar* status) {
    tree = new QTreeWidget(w);
    tree->setObjectName(QStringLiteral("treeSt"));
    tree->setHeaderHidden(true);
    tree->setColumnCount(1);
    tree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tree->setSelectionMode(QAbstractItemView::SingleSelection);
    tree->setUniformRowHeights(true);
    list = new TListView(w);
    list->setObjectName(QStringLiteral("lvMain"));
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    // A ListRow's image number is turned into an icon through StructureImage.
    list->Model()->SetIconProvider(StructureImage);
    split = new QSplitter(Qt::Horizontal, w);
    split->addWidget(tree);
    split->addWidget(list);
    // Extra width goes to the list; neither pane can be collapsed to zero.
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->setMenuBar(menu);
    layout->addWidget(tools);
    layout->addWidget(split, 1);
    layout->addWidget(status);
    // Records the first showing, which SaveSizes checks before writing.
    NoteWhenShown(w);
}

// A saved tree width of 0 or less, or none, falls back to designTree. The list gets the rest of
// the window, at least 100 px. For example, a 704 px window with a 196 px tree gives the list 508
// px.
void StructurePanes::LoadSizes(QDialog* w, const QString& prefix, QSize design, const char* treeKey, int designTree) {
    LoadFormGeometry(w, prefix, design.width(), design.height());
    int treeWidth = AppSettings().ReadInteger("PREFORM", treeKey, 0);
    if (treeWidth <= 0) treeWidth = designTree;
    split->setSizes({treeWidth, std::max(100, w->width() - treeWidth)});
}

// The writes run inside SaveSettingsAtExit, so a failure is handled there and not thrown from the
// destructor that calls this.
void StructurePanes::SaveSizes(QDialog* w, const QString& prefix, const char* treeKey,
                               const std::vector<const char*>& widthKeys) {
    if (!WasShown(w)) return;
    // At program end: a settings file that cannot be written is reported once,
    // never thrown out of a destructor.
    SaveSettingsAtExit([&] {
        SaveFormGeometry(w, prefix);
        // Saves the tree width and as many column widths as there are both keys and columns, all
        // in one write.
        std::vector<std::pair<std::string, std::string>> keys{{treeKey, std::to_string(tree->width())}};
        QList<int> widths = list->ColumnWidths();
        for (size_t i = 0; i < widthKeys.size() && static_cast<int>(i) < widths.size(); ++i)
            keys.emplace_back(widthKeys[i], std::to_string(widths[static_cast<int>(i)]));
        AppSettings().WriteStrings("PREFORM", keys);
    });
}

// designWidths is indexed alongside widthKeys, so it must have at least as many entries.
void StructurePanes::SetColumns(const QStringList& captions, const std::vector<const char*>& widthKeys,
                                const std::vector<int>& designWidths) {
    list->Model()->SetColumns(captions);
    IniFile ini = AppSettings();
    QList<int> widths;
    for (size_t i = 0; i < widthKeys.size(); ++i)
        widths << std::max(10, ini.ReadInteger("PREFORM", widthKeys[i], designWidths[i]));
    list->SetColumnWidths(widths);
}

// Updates stay off from the row change until Select has chosen a row, which turns them back on.
void StructurePanes::ShowRows(std::vector<ListRow> rows, int sortColumn, const QString& selectCode) {
    list->setUpdatesEnabled(false);
    list->Model()->SetRows(std::move(rows), sortColumn);
    Select(selectCode);
}

void StructurePanes::ShowRows(std::unique_ptr<ListRowSource> rows, int sortColumn, const QString& selectCode) {
    list->setUpdatesEnabled(false);
    list->Model()->SetSource(std::move(rows), sortColumn);
    Select(selectCode);
}

// Only a direct row (UserRole data 1) whose first column equals selectCode can be selected; the
// first such row wins. An empty code selects nothing. Updates are re-enabled in every case.
void StructurePanes::Select(const QString& selectCode) {
    TListModel* model = list->Model();
    if (!selectCode.isEmpty())
        for (int i = 0; i < model->Count(); ++i)
            // The row's kind first: it is read without making the row's texts.
            if (model->data(model->index(i, 0), Qt::UserRole).toInt() == 1 && model->Text(i, 0) == selectCode) {
                list->SelectRow(i);
                break;
            }
    list->setUpdatesEnabled(true);
}

std::vector<QTreeWidgetItem*> StructurePanes::AddNodes(
    QTreeWidgetItem* node, const std::function<void(const std::function<int(int, int)>&)>& walk,
    const std::function<QString(int)>& text, const std::function<int(int)>& image,
    const std::function<bool(int)>& dimmed, bool expand) {
    std::vector<QTreeWidgetItem*> nodes{node};
    walk([&](int parent, int line) {
        auto* item = new QTreeWidgetItem(nodes[static_cast<size_t>(parent)], QStringList(text(line)));
        item->setData(0, Qt::UserRole, line);
        int i = image(line);
        if (i >= 0) item->setIcon(0, StructureImage(i));
        if (dimmed(line)) item->setForeground(0, kDimmed);
        nodes.push_back(item);
        return static_cast<int>(nodes.size()) - 1;
    });
    // When expanding, the given node itself is expanded too.
    if (expand)
        for (QTreeWidgetItem* n : nodes) n->setExpanded(true);
    nodes.erase(nodes.begin());
    return nodes;
}

namespace {
// Set on a node whose children are not made yet (a tree built by level).
constexpr int kChildrenLaterRole = Qt::UserRole + 1;
}  // namespace

// Makes one level of children for node. Each child is marked to be built when opened, unless its
// code already appears on the path from node to the root or opens rejects it. For example, in A →
// B with B holding A again, the second A gets no expand mark, so the loop stops there.
void StructurePanes::AddLevel(QTreeWidgetItem* node, const std::vector<int>& lines,
                              const std::function<QString(int)>& text, const std::function<int(int)>& image,
                              const std::function<bool(int)>& dimmed,
                              const std::function<QString(QTreeWidgetItem*)>& nodeCode,
                              const std::function<bool(const QString&)>& opens) {
    // Clears the mark on the node being filled, so opening it again does not build its children a
    // second time.
    node->setData(0, kChildrenLaterRole, false);
    node->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicatorWhenChildless);
    std::vector<QTreeWidgetItem*> made = AddNodes(
        node,
        [&](const std::function<int(int, int)>& add) {
            for (int a : lines) add(0, a);
        },
        text, image, dimmed, false);
    for (QTreeWidgetItem* n : made) {
        QString code = nodeCode(n);
        bool loop = false;
        for (QTreeWidgetItem* up = node; up && !loop; up = up->parent()) loop = nodeCode(up) == code;
        if (loop || !opens(code)) continue;
        n->setData(0, kChildrenLaterRole, true);
        n->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
    }
    node->setExpanded(true);
}

// Only a node still marked has build run on it. Signals are blocked while it runs, so the new
// nodes do not trigger the tree's item handlers.
void StructurePanes::Opened(QTreeWidgetItem* node, const std::function<void()>& build) {
    if (!ChildrenLater(node)) return;
    QSignalBlocker block(tree);
    tree->setUpdatesEnabled(false);
    build();
    tree->setUpdatesEnabled(true);
}

bool StructurePanes::ChildrenLater(QTreeWidgetItem* node) { return node && node->data(0, kChildrenLaterRole).toBool(); }

// True means build by level: the count is above kRowsAskAbove and the user declined the whole
// build.
bool StructurePanes::BuildByLevel(unsigned long long nodes) {
    return nodes > kRowsAskAbove && !Platform().Question(ToQ(TreeNodesQuestion(nodes)), QStringLiteral("情報"), false);
}

// data is 1 for a direct row and 0 otherwise; Select, UpdateListActions, PickLine and the cost-bar
// code all test it. Non-direct rows get the indirect colour.
ListRow StructureListRow(const QStringList& texts, const clsStructure::sListRow& row) {
    ListRow lr;
    lr.texts = texts;
    lr.image = row.Image;
    lr.data = row.Direct ? 1 : 0;
    if (!row.Direct) lr.color = kIndirect;
    lr.dimmed = row.Dimmed;
    return lr;
}

void TfrmParts::ShowModes() { sbarPanel[4]->setText(DisplayModesText(AllLevels == 1, NameDisplay == 1)); }

// NextSortColumn works out the new column from the current one and the clicked position; the rows
// are re-sorted and the header mark moved to match.
void TfrmParts::lvMainColumnClick(int position) {
    SortColumn = NextSortColumn(SortColumn, position);
    lvMain->Model()->Sort(SortColumn);
    lvMain->Model()->SetSortMark(SortColumn);
}

// ---------------------------------------------------------------------------
// Selection and enabling

void TfrmParts::treeStChange() {
    QTreeWidgetItem* node = SelectedNode();
    if (!node) return;
    FillList(NodeCode(node), QString());
    UpdateTreeActions();
    if (ItemViewVisible()) ShowItemInfo();
}

// Records the tree as active, so edit, delete and the item view act on the tree's node.
void TfrmParts::treeStEnter() {
    ActiveControl = QStringLiteral("treeSt");
    UpdateTreeActions();
    if (ItemViewVisible()) ShowItemInfo();
}

// Records the list as active, so edit, delete and the item view act on the selected row.
void TfrmParts::lvMainEnter() {
    ActiveControl = QStringLiteral("lvMain");
    UpdateListActions();
    if (ItemViewVisible()) ShowItemInfo();
}

void TfrmParts::lvMainSelectItem() {
    UpdateListActions();
    if (actCostDisp->isChecked()) SyncCostBar();
    if (ItemViewVisible()) ShowItemInfo();
}

// Adding is allowed at any node. A root's line has an empty parent code and cannot be edited or
// deleted.
void TfrmParts::UpdateTreeActions() {
    QTreeWidgetItem* node = SelectedNode();
    if (!node) return;
    actTreeAdd->setEnabled(true);
    bool root = NodeData(node).ParentCode.empty();
    actTreeEdit->setEnabled(!root);
    actTreeDel->setEnabled(!root);
}

// Parent search needs exactly one selected row. Edit and delete also need that row to be a direct
// child.
void TfrmParts::UpdateListActions() {
    actTreeAdd->setEnabled(true);
    int row = SelectedRow();
    bool one = row >= 0;
    bool direct = one && lvMain->Model()->Row(row).data.toInt() == 1;
    actParentSearch->setEnabled(one);
    actTreeEdit->setEnabled(direct);
    actTreeDel->setEnabled(direct);
}

// The code comes from the selected tree node when the tree is active, else from the single
// selected list row. With neither, an empty code is shown.
void TfrmParts::ShowItemInfo() {
    QString code;
    if (ActiveControl == QLatin1String("treeSt"))
        code = NodeCode(SelectedNode());
    else if (int row = SelectedRow(); row >= 0)
        code = lvMain->Model()->Row(row).texts[0];
    ShowItemView(code);
}

// ---------------------------------------------------------------------------
// Actions

void TfrmParts::actAllDspExecute() {
    // The list is refilled for the current node; turning the mode on may still be taken back in
    // FillList if the user declines a large list.
    AllLevels = actAllDsp->isChecked() ? 1 : 0;
    ShowModes();
    FillList(NodeCode(SelectedNode()), QString());
}

// Only the node texts change; the list is not refilled.
void TfrmParts::actNameDispExecute() {
    NameDisplay = actNameDisp->isChecked() ? 1 : 0;
    ShowModes();
    ApplyNameDisplay();
}

void TfrmParts::actItemViewExecute() { ShowItemInfo(); }

void TfrmParts::actHelpExecute() { OpenHelpPage(); }

// The row's code is trimmed, and a blank code opens nothing. The search runs before the dialog is
// shown, so the dialog opens with its results.
void TfrmParts::actParentSearchExecute() {
    int row = SelectedRow();
    if (row < 0) return;
    QString code = ToQ(Trim(ToStd(lvMain->Model()->Row(row).texts[0])));
    if (code.isEmpty()) return;
    frmParentSe->SearchParents(code);
    Platform().ShowModal(frmParentSe);
}

// Agreement is needed only when the report would have more than kRowsAskAbove lines.
bool TfrmParts::PrintAgreed() {
    unsigned long long lines = S.CountPrintLines();
    return lines <= kRowsAskAbove || Platform().Question(ToQ(PrintLinesQuestion(lines)), QStringLiteral("情報"), false);
}

// Each report line supplies its first eight texts, in order, as the eight parts-list fields.
void TfrmParts::actPrintExecute() {
    if (!PrintAgreed()) return;
    std::vector<std::vector<std::string>> lines = S.PartsReportLines();
    frmPrint->InitPartsList(static_cast<int>(lines.size()));
    for (const auto& t : lines)
        frmPrint->AddPartsLine(ToQ(t[0]), ToQ(t[1]), ToQ(t[2]), ToQ(t[3]), ToQ(t[4]), ToQ(t[5]), ToQ(t[6]), ToQ(t[7]));
    frmPrint->SetPartsTitle(QStringLiteral("構成表"));
    // Cycle messages found while making the lines are shown before the preview.
    ReportLoops();
    frmPrint->Preview(ReportId::Parts);
}

void TfrmParts::actGenkaPrintExecute() {
    if (!PrintAgreed()) return;
    // The snapshot carries both the lines and the total and heading texts shown under them.
    ReportSnapshot r = S.CostReport();
    frmPrint->InitGenkaList(static_cast<int>(r.lines.size()));
    for (const auto& t : r.lines)
        frmPrint->AddGenkaLine(ToQ(t[0]), ToQ(t[1]), ToQ(t[2]), ToQ(t[3]), ToQ(t[4]), ToQ(t[5]), ToQ(t[6]), ToQ(t[7]));
    frmPrint->SetGenkaTotals(ToQ(r.genkaTotal), ToQ(r.genkaHeading));
    ReportLoops();
    frmPrint->Preview(ReportId::Genka);
}

// ---------------------------------------------------------------------------
// Line edit

int TfrmParts::IsAncestorOrSelf(const QString& code, const QString& candidate) {
    return S.IsAncestorOrSelf(ToStd(code), ToStd(candidate));
}

// quantity, kflg and cflg are output parameters filled by S from the line between parent and
// child.
void TfrmParts::ReadLine(const QString& parent, const QString& child, long long& quantity, int& kflg, int& cflg) {
    S.ReadLine(ToStd(parent), ToStd(child), quantity, kflg, cflg);
}

// The HistoryProgram object lives around the delete. A nonzero result means the delete was
// refused.
int TfrmParts::DeleteLine(const QString& parent, const QString& child) {
    HistoryProgram program("Velmo 構成");
    return S.DeleteLine(ToStd(parent), ToStd(child));
}

// A negative category is raised to 0. The new line hangs under the selected node's code; mode 0
// adds, and no old child is passed.
void TfrmParts::actTreeAddExecute() {
    QTreeWidgetItem* node = SelectedNode();
    if (!node) return;
    QString parent = NodeCode(node);
    int parentKbn = std::max(0, S.Category(ToStd(parent)));
    frmStrEdit->SetMode(0);
    frmStrEdit->Prepare(parent, QString(), parentKbn);
    Platform().ShowModal(frmStrEdit);
    if (!frmStrEdit->IsCancelled()) ApplyLineChange(node, QString(), 1, 0, frmStrEdit->GetCode(), parent, QString());
}

// From the tree, the line is the selected node's own line, and a root is refused. From the list,
// the parent is the selected node's code and the child is the selected row's, and a non-direct row
// is refused. parentKbn stays 0 on the list path.
bool TfrmParts::PickLine(const QString& verb, QString& parent, QString& child, int& fromTree, int& parentKbn) {
    QTreeWidgetItem* node = SelectedNode();
    if (!node) return false;
    parentKbn = 0;
    if (ActiveControl == QLatin1String("treeSt")) {
        fromTree = 1;
        const sData& l = NodeData(node);
        parent = ToQ(l.ParentCode);
        child = ToQ(l.ChildCode);
        if (parent.isEmpty()) {
            Platform().Info(QStringLiteral("ルートの") + verb +
                            QStringLiteral("はできません(後にﾒﾆｭｰ自体を無効にします)"));
            return false;
        }
        parentKbn = std::max(0, S.Category(l.ParentCode));
        return true;
    }
    fromTree = 0;
    int row = SelectedRow();
    if (row < 0) return false;
    parent = NodeCode(node);
    child = lvMain->Model()->Row(row).texts[0];
    if (lvMain->Model()->Row(row).data.toInt() == 0) {
        Platform().Info(QStringLiteral("淡色表示行の") + verb +
                        QStringLiteral("はできません(後にﾒﾆｭｰ自体を無効にします)"));
        return false;
    }
    return true;
}

// Mode 1 replaces child with the code chosen in the dialog under the same parent.
void TfrmParts::actTreeEditExecute() {
    QString parent, child;
    int fromTree = 0, parentKbn = 0;
    if (!PickLine(QStringLiteral("編集"), parent, child, fromTree, parentKbn)) return;
    QTreeWidgetItem* node = SelectedNode();
    frmStrEdit->SetMode(1);
    frmStrEdit->Prepare(parent, child, parentKbn);
    Platform().ShowModal(frmStrEdit);
    if (!frmStrEdit->IsCancelled()) ApplyLineChange(node, parent, 1, 1, frmStrEdit->GetCode(), parent, child);
}

// Only answer 1 from the confirmation goes ahead.
void TfrmParts::actTreeDelExecute() {
    QString parent, child;
    int fromTree = 0, parentKbn = 0;
    if (!PickLine(QStringLiteral("削除"), parent, child, fromTree, parentKbn)) return;
    QTreeWidgetItem* node = SelectedNode();
    frmMsg->lbl01->setText(QStringLiteral("親品番[") + parent + QStringLiteral("]から"));
    frmMsg->lbl02->setText(QStringLiteral("子品番[") + child + QStringLiteral("]を"));
    frmMsg->lbl03->setText(QStringLiteral("を外しますか？"));
    frmMsg->SetAnswer(0);
    Platform().ShowModal(frmMsg);
    if (frmMsg->GetAnswer() != 1) return;
    // A delete the file refused (already reported) leaves the window as it
    // is: it keeps showing what the file holds.
    if (DeleteLine(parent, child) != 0) return;
    ApplyLineChange(node, parent, fromTree, 2, QString(), QString(), child);
}

// mode is 0 to add, 1 to edit and 2 to delete. S changes first; then nodes of changed lines are
// removed, and for add and edit every copy of the parent in the tree is rebuilt from S. Finally
// the tree selection and the list are set to show the change.
void TfrmParts::ApplyLineChange(QTreeWidgetItem* node, const QString& oldParent, int fromTree, int mode,
                                const QString& newChild, const QString& parent, const QString& oldChild) {
    // The parent node is taken before any node is deleted, because the selected node itself may be
    // among those removed.
    QTreeWidgetItem* parentNode = node ? node->parent() : nullptr;
    QSignalBlocker block(treeSt);
    treeSt->setUpdatesEnabled(false);
    // Deletes, from the last node to the first, the nodes that match; a
    // deleted node takes its sub-tree with it (visited before it).
    auto deleteNodes = [this](const std::function<bool(QTreeWidgetItem*)>& match) {
        std::vector<QTreeWidgetItem*> nodes = AllNodes();
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
            if (match(*it)) delete *it;
    };

    // Only adds and edits load further lines, so only they show progress.
    if (mode == 0 || mode == 1) ProgressShow(QStringLiteral("追加構造ﾃﾞｰﾀを読み込んでいます..."));
    clsStructure::sLineChange c;
    try {
        c = S.ApplyLineChange(mode, ToStd(oldParent), ToStd(oldChild), ToStd(parent), ToStd(newChild));
    } catch (...) {
        // The memory may be half changed: show what it now holds.
        ProgressClose();
        RebuildTree();
        throw;
    }
    // A zero line index means that line did not change, and no nodes are removed for it.
    for (int removed : {c.OldLine, c.NewLine})
        if (removed) deleteNodes([&](QTreeWidgetItem* n) { return NodeLine(n) == removed; });
    if (mode == 0 || mode == 1) {
        std::string p = ToStd(parent);
        // Every node under any copy of the parent is removed. Each copy that stands for a live
        // line with that code is then rebuilt from S; an item held under two roots has both copies
        // rebuilt.
        deleteNodes([&](QTreeWidgetItem* n) { return NodeData(n).ParentCode == p; });
        std::vector<QTreeWidgetItem*> targets;
        for (QTreeWidgetItem* n : AllNodes()) {
            const sData& l = NodeData(n);
            if (l.ChildCode == p && !l.Removed) targets.push_back(n);
        }
        // A line that joins a large structure below may make millions of
        // nodes: asked as at the load, and declined the parent gets one level.
        if (!treeByLevel_) {
            unsigned long long nodes = 0, below = S.CountTreeNodes(p);
            // The count is the copies times the nodes below one copy. For example, 3 copies with
            // 1000 nodes below each count 3000.
            for (size_t i = 0; i < targets.size(); ++i) nodes = SaturatingAdd(nodes, below);
            if (nodes > kRowsAskAbove) ProgressClose();
            treeByLevel_ = StructurePanes::BuildByLevel(nodes);
        }
        for (QTreeWidgetItem* n : targets) BuildTree(n, parent);
        ProgressClose();
    }

    // After a delete made from the tree, the deleted node's parent is selected. After an edit, the
    // sibling carrying the new child code is selected. Signals are blocked, so the list is filled
    // explicitly afterwards.
    if (mode == 2 && fromTree == 1 && parentNode) {
        treeSt->setCurrentItem(parentNode);
    } else if (mode == 1) {
        std::string child = ToStd(newChild);
        for (QTreeWidgetItem* n : AllNodes())
            if (n->parent() == parentNode && NodeData(n).ChildCode == child) {
                treeSt->setCurrentItem(n);
                break;
            }
    }
    // newChild is empty for a delete, so no list row is selected then.
    FillList(NodeCode(SelectedNode()), newChild);
    treeSt->setUpdatesEnabled(true);
    ApplyNameDisplay();
    UpdateTreeActions();
    ReportLoops();
}

// ---------------------------------------------------------------------------
// 一括置換

void TfrmParts::actReplaceExecute() {
    QString code;
    if (int row = SelectedRow(); row >= 0 && ActiveControl != QLatin1String("treeSt"))
        code = lvMain->Model()->Row(row).texts[0];
    else if (QTreeWidgetItem* node = SelectedNode(); node && !NodeData(node).ParentCode.empty())
        code = NodeCode(node);
    TfrmReplace w(this);
    w.Prepare(code);
    // Runs only when the replace dialog has written lines, to bring the window in line with them.
    w.Written = [this](const sReplacePreview& p, const sReplaceResult& r) { ApplyReplaced(p, r); };
    Platform().ShowModal(&w);
}

// 変更履歴 of the item selected in the list, else of the node selected in
// the tree: its own fields and the lines where it is parent or child.
void TfrmParts::actHistoryExecute() {
    // With neither a row nor a node the history is asked for an empty code.
    QString code;
    if (int row = SelectedRow(); row >= 0 && ActiveControl != QLatin1String("treeSt"))
        code = lvMain->Model()->Row(row).texts[0];
    else if (QTreeWidgetItem* node = SelectedNode())
        code = NodeCode(node);
    ShowHistory(code);
}

// Records the selected node's codes from the root down and its root's index. It then applies to S
// only the replaced lines that S holds live, rebuilds the tree, and walks back down matching
// codes. For example, with path A/B/C and B replaced, the walk stops at A, and A becomes the
// selection.
void TfrmParts::ApplyReplaced(const sReplacePreview& preview, const sReplaceResult& result) {
    // The selected node by its codes from the root down, to select again.
    std::vector<QString> path;
    int root = -1;
    for (QTreeWidgetItem* n = SelectedNode(); n; n = n->parent()) {
        path.insert(path.begin(), NodeCode(n));
        if (!n->parent()) root = treeSt->indexOfTopLevelItem(n);
    }
    // Only the lines the memory holds change in it; each as the line edit
    // changes a line (the new line as the file now holds it).
    bool changed = false;
    for (const sReplaceLine& l : result.lines) {
        // Lines S does not hold, or holds only as removed, are skipped.
        if (!S.FirstLiveLine(l.parent, l.child)) continue;
        changed = true;
        // A removal is applied as a delete (mode 2); a replace is applied as an edit (mode 1) to
        // the new code under the same parent.
        if (preview.request.remove)
            S.ApplyLineChange(2, l.parent, l.child, "", "");
        else
            S.ApplyLineChange(1, l.parent, l.child, l.parent, preview.newCode);
    }
    // If nothing in memory changed, the tree and list are left as they were.
    if (!changed) return;
    RebuildTree();
    QTreeWidgetItem* node = root >= 0 ? treeSt->topLevelItem(root) : nullptr;
    for (size_t i = 1; node && i < path.size(); ++i) {
        QTreeWidgetItem* next = nullptr;
        for (int k = 0; k < node->childCount() && !next; ++k)
            if (NodeCode(node->child(k)) == path[i]) next = node->child(k);
        if (!next) break;
        node = next;
    }
    {
        // Signals are blocked here, so the list is refilled explicitly on the next line.
        QSignalBlocker block(treeSt);
        if (node) treeSt->setCurrentItem(node);
    }
    FillList(NodeCode(SelectedNode()), QString());
    UpdateTreeActions();
    ReportLoops();
}

// ---------------------------------------------------------------------------
// 原価内訳

void TfrmParts::actCostDispExecute() {
    // When first shown, the pane gets half the height, counting at least 200 px. For example, 500
    // px splits 250/250 and 301 splits 150/151.
    bool shown = actCostDisp->isChecked();
    if (shown && !paneCost->isVisibleTo(this)) {
        paneCost->show();
        int h = std::max(200, spCost->height());
        spCost->setSizes({h / 2, h - h / 2});
    }
    paneCost->setVisible(shown);
    if (shown) ShowCostBreakdown();
}

// With no selected node the pane is emptied. Otherwise it shows the node's breakdown at the
// current level setting, titled by the item's name, or untitled if the item is not found.
void TfrmParts::ShowCostBreakdown() {
    QTreeWidgetItem* node = SelectedNode();
    if (!node) {
        paneCost->Clear();
        return;
    }
    std::string code = ToStd(NodeCode(node));
    std::optional<sMstData> item = S.FindItem(code);
    paneCost->Show(CostBreakdown(S, code, AllLevels == 1), item ? ToQ(item->Name) : QString());
    SyncCostBar();
}

// Bars marked own are never chosen. With no matching bar, or a row that is not direct, current
// stays -1 and no bar is chosen.
void TfrmParts::SyncCostBar() {
    // The list's selected row, when it is a direct child, is the chosen bar.
    int row = SelectedRow(), current = -1;
    if (row >= 0 && lvMain->Model()->Row(row).data.toInt() == 1) {
        const auto& bars = paneCost->chart->Bars();
        for (size_t i = 0; i < bars.size() && current < 0; ++i)
            if (!bars[i].own && bars[i].code == lvMain->Model()->Text(row, 0)) current = static_cast<int>(i);
    }
    paneCost->chart->SetCurrent(current);
}

// Out-of-range bar numbers are ignored. The first direct row with the bar's code is selected and
// scrolled into view; ActiveControl is set because the list had no focus event.
void TfrmParts::CostBarClicked(int bar) {
    const auto& bars = paneCost->chart->Bars();
    if (bar < 0 || bar >= static_cast<int>(bars.size())) return;
    QString code = bars[static_cast<size_t>(bar)].code;
    TListModel* model = lvMain->Model();
    for (int i = 0; i < model->Count(); ++i)
        if (model->data(model->index(i, 0), Qt::UserRole).toInt() == 1 && model->Text(i, 0) == code) {
            ActiveControl = QStringLiteral("lvMain");
            lvMain->SelectRow(i);
            lvMain->scrollTo(model->index(i, 0));
            break;
        }
}

// The report uses the selected node and the current all-levels setting. Cycle messages are shown
// before the preview.
void TfrmParts::actBreakdownPrintExecute() {
    QTreeWidgetItem* node = SelectedNode();
    if (!node) return;
    ReportSnapshot r = BreakdownReport(S, ToStd(NodeCode(node)), AllLevels == 1);
    ReportLoops();
    Platform().PreviewReport(r, GetReportInfo(ReportId::Breakdown).previewWaits);
}
