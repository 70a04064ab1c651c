/*
 * Provides the window for searching, viewing and editing rows of a monthly plan in a
 * spreadsheet-like grid, along with a grid class that has spreadsheet keyboard handling and a date
 * picker that works in years and months. TfrmPlanFrame keeps its data in frame_, which owns the
 * rows, the cell text, the edit rules and which commands are enabled; the window turns those
 * answers into widgets. A search (RunSearch) enters edit state, loads rows into frame_ and fills
 * grMain. Each keystroke in a cell goes from the delegate's editor through onEdited to
 * frame_.EditCell, and the rest of that row is then redrawn. Most commands call EndCellEdit first,
 * so an open editor's text is committed before frame_ is read. Check boxes, band layout, geometry
 * and column widths are loaded in the constructor and written through SaveSettingsAtExit.
 */
#include "app/planning/planframe.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QScrollBar>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/dialogs/ufprg.h"
#include "app/platform/platform.h"
#include "app/shell/globals.h"
#include "app/shell/windowcalls.h"
#include "app/widgets/fracommon.h"
#include "app/widgets/winutil.h"
#include "common/fileutil.h"
#include "common/installpaths.h"
#include "common/ucommon.h"

namespace {

// Every caption and tool tip below is passed through this, so the UTF-8 literals become QStrings.
QString Q(const char* utf8) { return QString::fromUtf8(utf8); }

// Marks editable columns in both the header (InitGrid) and the cells (FillGrid); in those cells
// RowColor never replaces it.
const QColor kEditableText(Qt::blue);
// Used as both the default and the minimum section size, so every row keeps exactly this height.
constexpr int kRowHeight = 18;
// Room beside the text of a cell or a header, so that numbers and names do
// not touch the grid lines.
constexpr int kCellPadding = 8;
// Design widths handed to the two TCoolBand constructors; widths stored in the settings are
// applied afterwards through ArrangeBands.
constexpr int kToolBandDesignWidth = 300;
constexpr int kSearchBandDesignWidth = 320;

}  // namespace

// ---------------------------------------------------------------------------
// The grid

class TPlanGridDelegate : public QStyledItemDelegate {
public:
    // Parented to the grid, so it is deleted with it; grid_ is used to report edits and to route
    // editor keys.
    explicit TPlanGridDelegate(TPlanGrid* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    // The column and row are captured by value, so each keystroke is reported against the cell the
    // editor was opened on. The editor, row and column are recorded on the grid before
    // onEditStarted runs, because EndEdit, edit() and closeEditor all rely on them.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override {
        auto* e = new QLineEdit(parent);
        e->setFrame(false);
        // Horizontal alignment comes from the item (left or right per column); vertical is always
        // centred.
        e->setAlignment(Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()) | Qt::AlignVCenter);
        int row = index.row(), column = index.column();
        TPlanGrid* grid = grid_;
        // textEdited fires only for user typing, so text set by code does not loop back into
        // onEdited.
        QObject::connect(e, &QLineEdit::textEdited, grid, [grid, row, column](const QString& text) {
            if (grid->onEdited) grid->onEdited(row, column, text);
        });
        grid_->editor_ = e;
        grid_->editRow_ = row;
        grid_->editColumn_ = column;
        if (grid_->onEditStarted) grid_->onEditStarted(row, column);
        return e;
    }

    // Keys in the editor go to the grid first (Enter, Tab, the arrows of
    // enter mode, F2); Esc and the rest as the delegate handles them.
    bool eventFilter(QObject* object, QEvent* event) override {
        // Returning true consumes the key, so the line edit never receives Enter, Tab or an arrow
        // that the grid has used.
        if (event->type() == QEvent::KeyPress && grid_->EditorKey(static_cast<QKeyEvent*>(event))) return true;
        return QStyledItemDelegate::eventFilter(object, event);
    }

private:
    // Not owned; the grid is the delegate's parent.
    TPlanGrid* grid_;
};

// Columns can be resized but not moved, because a column's visual index is used directly as an
// index into frame_'s column configuration and into storedWidths_. UpdateEditOption replaces these
// edit triggers whenever the current column changes.
TPlanGrid::TPlanGrid(QWidget* parent) : QTableWidget(parent) {
    setItemDelegate(new TPlanGridDelegate(this));
    verticalHeader()->hide();
    verticalHeader()->setDefaultSectionSize(kRowHeight);
    verticalHeader()->setMinimumSectionSize(kRowHeight);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setHighlightSections(false);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
    setShowGrid(true);
    setWordWrap(false);
}

// Commits the editor's text to the item before closing it. NoHint makes closeEditor report the
// edit as not cancelled, so frame_.EndCellEdit runs. editor_ is cleared even when no edit was
// open, so a stale pointer is never used.
void TPlanGrid::EndEdit() {
    if (editor_ && state() == QAbstractItemView::EditingState) {
        QLineEdit* e = editor_;
        commitData(e);
        closeEditor(e, QAbstractItemDelegate::NoHint);
    }
    editor_ = nullptr;
}

// The mode is chosen only when an editor opens; while editing, only F2 in EditorKey changes it.
// Example: typing "5" on a cell arrives as AnyKeyPressed and gives enter mode, while a double
// click gives edit mode.
bool TPlanGrid::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Typing over a cell (and the editor opened by Enter or Tab) is enter
    // mode; F2, a double click or a click on the current cell edit mode.
    if (state() != EditingState)
        mode_ = trigger == EditKeyPressed || trigger == DoubleClicked || trigger == SelectedClicked ? EditMode::Edit
                                                                                                    : EditMode::Enter;
    bool opened = QTableWidget::edit(index, trigger, event);
    // Edit mode starts with the text cursor at the end of the text.
    if (opened && editor_ && mode_ == EditMode::Edit) editor_->end(false);
    return opened;
}

// Does nothing when there is no current cell or no moveTarget. The pending edit is committed
// before moving. When moveTarget returns the same cell, as it can at an edge, the grid stays put
// and no editor reopens.
void TPlanGrid::Move(PlanMove move) {
    int row = currentRow(), column = currentColumn();
    if (row < 0 || column < 0 || !moveTarget) return;
    EndEdit();
    sPlanCell to = moveTarget({row, column}, move);
    if (to == sPlanCell{row, column}) return;
    setCurrentCell(to.row, to.column);
    QTableWidgetItem* item = this->item(to.row, to.column);
    if (item && (item->flags() & Qt::ItemIsEditable)) {
        // Arriving on an editable cell opens its editor at once, with all text selected so the
        // first key replaces the value.
        editItem(item);
        if (editor_) editor_->selectAll();
    }
}

// Only plain keys or Shift (keypad keys included) are handled; Ctrl or Alt combinations fall
// through to the caller. Returns true when the key was consumed.
bool TPlanGrid::MoveKey(QKeyEvent* e) {
    if (currentRow() < 0 || (e->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier))) return false;
    const bool shift = e->modifiers() & Qt::ShiftModifier;
    switch (e->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: Move(shift ? PlanMove::PreviousRow : PlanMove::NextRow); return true;
        case Qt::Key_Tab: Move(shift ? PlanMove::PreviousEditable : PlanMove::NextEditable); return true;
        // Qt delivers Shift+Tab as Backtab, so both spellings move to the previous editable cell.
        case Qt::Key_Backtab: Move(PlanMove::PreviousEditable); return true;
        default: return false;
    }
}

bool TPlanGrid::EditorKey(QKeyEvent* e) {
    // Enter and Tab move even from inside an editor; Move commits the text first.
    if (MoveKey(e)) return true;
    if (e->modifiers() & ~Qt::KeypadModifier) return false;  // Shift+arrows select text in either mode
    switch (e->key()) {
        // F2 only switches enter mode to edit mode, never back; on the switch the cursor leaves
        // the selection and goes to the end.
        case Qt::Key_F2:
            if (mode_ == EditMode::Enter && editor_) editor_->end(false);
            mode_ = EditMode::Edit;
            return true;
        case Qt::Key_Left:
        case Qt::Key_Right:
        case Qt::Key_Up:
        case Qt::Key_Down:
            if (mode_ == EditMode::Edit) {
                // The text cursor moves on the line; up and down have no line
                // to go to and stay in the cell.
                return e->key() == Qt::Key_Up || e->key() == Qt::Key_Down;
            }
            // Enter mode: confirm, then the arrow moves as it does in the grid.
            EndEdit();
            // The editor is already closed, so the base grid handles the arrow and moves the
            // current cell as if no edit had been open.
            QTableWidget::keyPressEvent(e);
            return true;
        default: return false;
    }
}

void TPlanGrid::keyPressEvent(QKeyEvent* e) {
    // Outside an editor, Enter and Tab go through Move; every other key, typing included, reaches
    // the table, which may open an editor.
    if (!MoveKey(e)) QTableWidget::keyPressEvent(e);
}

void TPlanGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // Esc closes the editor without writing its text into the cell; the
    // window's data, changed on every keystroke, is put back as well.
    int row = editRow_, column = editColumn_;
    // Cleared before the base call, so a second close of the same editor finds -1 and reports
    // nothing.
    editRow_ = editColumn_ = -1;
    QTableWidget::closeEditor(editor, hint);
    // RevertModelCache is the hint used when Esc closes the editor, which makes it a cancel.
    if (row >= 0 && onEditEnded) onEditEnded(row, column, hint == QAbstractItemDelegate::RevertModelCache);
}

// ---------------------------------------------------------------------------
// The month picker

TMonthEdit::TMonthEdit(QWidget* parent) : QDateEdit(parent) {
    // Shows only the year and month; the day is kept in the date but never shown or stepped.
    setDisplayFormat(Q("yyyy年MM月"));
    // Starts on the month part, so the arrow keys step months.
    setCurrentSection(MonthSection);
}

// Steps whole years or months depending on the current part; any other part counts as months.
// Stepping the month part back from January gives December of the previous year, because addMonths
// carries into the year. The result is clamped to the allowed range.
void TMonthEdit::stepBy(int steps) {
    interpretText();  // a part half typed ("1" of 1 to 12) counts as it stands
    Section part = currentSection() == YearSection ? YearSection : MonthSection;
    QDate d = part == YearSection ? date().addYears(steps) : date().addMonths(steps);
    setDate(std::clamp(d, minimumDate(), maximumDate()));
    setSelectedSection(part);
}

// Each arrow is enabled only while the date has room in that direction, so at the maximum only
// down is enabled.
QAbstractSpinBox::StepEnabled TMonthEdit::stepEnabled() const {
    StepEnabled e = StepNone;
    if (date() > minimumDate()) e |= StepDownEnabled;
    if (date() < maximumDate()) e |= StepUpEnabled;
    return e;
}

// Remembers where the last digit left the cursor (typedAt_) to tell a first digit from a following
// one.
void TMonthEdit::keyPressEvent(QKeyEvent* e) {
    switch (e->key()) {
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: {
            // Months, whichever part is selected.
            Section part = currentSection();
            // Switching the current part only for the step, then restoring the selection, lets
            // PageUp and PageDown change the month even while the year is selected.
            setCurrentSection(MonthSection);
            stepBy(e->key() == Qt::Key_PageUp ? 1 : -1);
            setSelectedSection(part);
            return;
        }
        case Qt::Key_0:
        case Qt::Key_1:
        case Qt::Key_2:
        case Qt::Key_3:
        case Qt::Key_4:
        case Qt::Key_5:
        case Qt::Key_6:
        case Qt::Key_7:
        case Qt::Key_8:
        case Qt::Key_9:
            // The first digit replaces the part (the picker refuses a digit put
            // beside the old ones); the next ones follow it.
            if (!lineEdit()->hasSelectedText() && lineEdit()->cursorPosition() != typedAt_)
                setSelectedSection(currentSection());
            QDateEdit::keyPressEvent(e);
            // -1 means the last key left a selection, so the next digit is treated as a first
            // digit again.
            typedAt_ = lineEdit()->hasSelectedText() ? -1 : lineEdit()->cursorPosition();
            return;
        default: break;
    }
    QDateEdit::keyPressEvent(e);
}

// ---------------------------------------------------------------------------
// Construction and settings

TfrmPlanFrame::TfrmPlanFrame(sPlanFrameConfig config, const sPlanWindowDesign& design, QWidget* parent)
    : QMainWindow(parent), frame_(std::move(config)), design_(design) {
    // Makes the window top-level even though it has a parent.
    setWindowFlags(windowFlags() | Qt::Window);
    setWindowTitle(design.caption);
    QFont f(QStringLiteral("ＭＳ Ｐゴシック"));
    f.setPixelSize(12);
    setFont(f);

    // Actions must exist before the bands, which add their buttons; the body creates grMain and
    // datD, which the steps below use.
    BuildActions();
    BuildBands();
    BuildBody();

    // Settings are read only after every widget exists, because they are written straight into the
    // check boxes and bands.
    sPlanFrameSettings s = LoadPlanFrameSettings(AppSettings(), frame_.Config().keys);
    for (int i = 0; i < 2; ++i) chk[i]->setChecked(s.checks[static_cast<size_t>(i)]);
    csvCheck_ = s.csvCheck;
    // toolBarFirst decides which band comes first; break2 says whether the second band starts a
    // new row.
    ArrangeBands(this, s.toolBarFirst ? tbarTool : pnlSearch, s.toolBarFirst ? pnlSearch : tbarTool, s.break2, s.width1,
                 s.width2);
    LoadFormGeometry(this, ToQ(frame_.Config().keys.geometryPrefix), design.size.width(), design.size.height());
    InitGrid();
    datD->setDate(QDate::currentDate());
    // Leaving edit state enables the search controls and initialises the grid again.
    SetEditState(false);
    // Records whether the window was ever shown; SaveSettings uses this to decide whether the live
    // layout can be trusted.
    NoteWhenShown(this);
}

TfrmPlanFrame::~TfrmPlanFrame() { SaveSettings(); }

void TfrmPlanFrame::SaveSettings() {
    const sPlanFrameKeys& keys = frame_.Config().keys;
    if (!WasShown(this)) {
        // The boxes as they stand; the bands and the window as they were
        // stored, never laid out in this run.
        sPlanFrameSettings s = LoadPlanFrameSettings(AppSettings(), keys);
        for (int i = 0; i < 2; ++i) s.checks[static_cast<size_t>(i)] = chk[i]->isChecked();
        s.csvCheck = csvCheck_;
        SaveSettingsAtExit([&] {
            IniFile ini = AppSettings();
            SavePlanFrameSettings(ini, keys, s);
        });
        return;
    }
    // The window was shown, so band order, row break and widths are read from the live layout;
    // break1 is always written as false.
    sPlanFrameSettings s;
    for (int i = 0; i < 2; ++i) s.checks[static_cast<size_t>(i)] = chk[i]->isChecked();
    s.csvCheck = csvCheck_;
    TCoolBand* first = nullptr;
    TCoolBand* second = nullptr;
    bool newRow2 = false;
    BandLayout(this, tbarTool, pnlSearch, &first, &second, &newRow2);
    s.toolBarFirst = first == tbarTool;
    s.break1 = false;
    s.break2 = newRow2;
    s.width1 = first->width();
    s.width2 = second->width();
    SaveSettingsAtExit([&] {
        IniFile ini = AppSettings();
        SavePlanFrameSettings(ini, keys, s);
        SaveFormGeometry(this, ToQ(keys.geometryPrefix));
    });
}

// A negative image gives no icon. The callback is moved into the connection and runs through
// RunCommand on each trigger.
QAction* TfrmPlanFrame::MakeAction(const QString& caption, int image, bool enabled, std::function<void()> run) {
    auto* a = new QAction(caption, this);
    if (image >= 0) a->setIcon(TframeCommon::ToolbarIcon(image));
    a->setEnabled(enabled);
    connect(a, &QAction::triggered, this, [run = std::move(run)] { RunCommand(run); });
    return a;
}

void TfrmPlanFrame::BuildActions() {
    using namespace TframeCommon;
    actSearch = MakeAction(Q("検索(&S)"), tiSearch, true, [this] { RunSearch(); });
    // Save and clear start disabled; SetEditState and UpdateActions enable them later.
    actSave = MakeAction(Q("保存(&S)"), tiSave, false, [this] { actSaveExecute(); });
    actClear = MakeAction(Q("ﾃﾞｰﾀｸﾘｱ(&D)"), tiClear, false, [this] { actClearExecute(); });
    actPrint = MakeAction(Q("印刷(&P)"), tiPrint, true, [this] { actPrintExecute(); });
    actCsv = MakeAction(Q("CSV出力(&C)"), tiCsv, true, [this] { actCsvExecute(); });
    actClose = MakeAction(Q("閉じる(&X)"), tiClose, true, [this] { actCloseExecute(); });
    actView = MakeAction(Q("品目情報表示(&V)"), tiItemView, true, [this] { ShowItemInfo(); });
    actHelp = MakeAction(Q("ヘルプ(&H)"), tiHelp, true, [this] { actHelpExecute(); });
    actSearch->setObjectName(QStringLiteral("actSearch"));
    actSave->setObjectName(QStringLiteral("actSave"));
    actClear->setObjectName(QStringLiteral("actClear"));
    actPrint->setObjectName(QStringLiteral("actPrint"));
    actCsv->setObjectName(QStringLiteral("actCsv"));
    actClose->setObjectName(QStringLiteral("actClose"));
    actView->setObjectName(QStringLiteral("actView"));
    actHelp->setObjectName(QStringLiteral("actHelp"));

    QMenuBar* bar = menuBar();
    mnuFile = bar->addMenu(Q("ﾌｧｲﾙ(&F)"));
    mnuFile->addActions({actClear, actSave});
    mnuFile->addSeparator();
    mnuFile->addActions({actPrint, actCsv});
    mnuFile->addSeparator();
    mnuFile->addAction(actClose);
    bar->addMenu(Q("表示(&V)"))->addAction(actView);
    bar->addMenu(Q("ﾍﾙﾌﾟ(&H)"))->addAction(actHelp);
}

void TfrmPlanFrame::BuildBands() {
    tbarTool = new TCoolBand(Q("ｺﾏﾝﾄﾞ"), kToolBandDesignWidth, this);
    tbarTool->setObjectName(QStringLiteral("tbarTool"));
    tbarTool->setMinimumHeight(31);
    // An entry with a null action becomes a separator in the loop below.
    struct Button {
        QAction* action;  // nullptr: separator
        const char* hint;
    };
    const Button buttons[] = {
        {actClose, "閉じる"}, {actPrint, "印刷"}, {actCsv, "CSV出力"},       {nullptr, nullptr}, {actClear, "ﾃﾞｰﾀｸﾘｱ"},
        {actSave, "保存"},    {nullptr, nullptr}, {actView, "品目情報表示"}, {nullptr, nullptr}, {actHelp, "ヘルプ"},
    };
    for (const auto& b : buttons) {
        if (!b.action) {
            tbarTool->addSeparator();
            continue;
        }
        b.action->setToolTip(Q(b.hint));
        tbarTool->addAction(b.action);
        if (QWidget* w = tbarTool->widgetForAction(b.action)) w->setFixedWidth(25);
    }
    // qobject_cast gives null if the widget for actClose is not a QToolButton.
    btnClose = qobject_cast<QToolButton*>(tbarTool->widgetForAction(actClose));

    pnlSearch = new TCoolBand(Q("検索"), kSearchBandDesignWidth, this);
    pnlSearch->setObjectName(QStringLiteral("pnlSearch"));
    pnlSearch->setMinimumHeight(29);
    edtFind = new QLineEdit(pnlSearch);
    edtFind->setObjectName(QStringLiteral("edtFind"));
    edtFind->setMinimumWidth(60);
    edtFind->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pnlSearch->addWidget(edtFind);
    for (int i = 0; i < 2; ++i) {
        // value(i) gives an empty string when the design lists fewer captions or names. The boxes
        // start checked; the constructor then applies the stored state.
        chk[i] = new QCheckBox(design_.checkCaptions.value(i), pnlSearch);
        chk[i]->setObjectName(design_.checkNames.value(i));
        chk[i]->setChecked(true);
        pnlSearch->addWidget(chk[i]);
    }
    btnFind = new QToolButton(pnlSearch);
    btnFind->setObjectName(QStringLiteral("btnFind"));
    KeepShortcutLetter(actSearch);
    btnFind->setDefaultAction(actSearch);
    btnFind->setToolButtonStyle(Qt::ToolButtonIconOnly);
    btnFind->setFixedWidth(25);
    pnlSearch->addWidget(btnFind);
    // Return in the text box searches.
    connect(edtFind, &QLineEdit::returnPressed, actSearch, &QAction::trigger);
}

// Stacks the month bar above the grid, which takes all the stretch, and adds two status panels: a
// fixed-width message and a right-aligned hit count.
void TfrmPlanFrame::BuildBody() {
    auto* central = new QWidget(this);
    auto* v = new QVBoxLayout(central);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);

    pnlMonth = new QWidget(central);
    pnlMonth->setObjectName(QStringLiteral("pnlMonth"));
    monthLayout_ = new QHBoxLayout(pnlMonth);
    monthLayout_->setContentsMargins(6, 4, 6, 4);
    monthLayout_->addWidget(new QLabel(Q("対象年月"), pnlMonth));
    datD = new TMonthEdit(pnlMonth);
    datD->setObjectName(QStringLiteral("datD"));
    monthLayout_->addWidget(datD);
    // The stretch must stay last; AddSearchStateAction inserts its buttons just before it.
    monthLayout_->addStretch(1);
    v->addWidget(pnlMonth);

    grMain = new TPlanGrid(central);
    grMain->setObjectName(QStringLiteral("grMain"));
    grMain->setColumnCount(frame_.ColumnCount());
    // Passes the current hidden state of every column to frame_ along with the move.
    grMain->moveTarget = [this](sPlanCell from, PlanMove move) { return frame_.MoveCell(from, move, HiddenColumns()); };
    grMain->onEditStarted = [this](int row, int column) { frame_.BeginCellEdit(row, column); };
    grMain->onEdited = [this](int row, int column, const QString& text) {
        RunCommand([&] { CellEdited(row, column, text); });
    };
    // A confirmed edit is closed in frame_. A cancelled one is undone there; CancelCellEdit
    // returns the row whose cells must be redrawn, or a negative value when there is nothing to
    // redraw.
    grMain->onEditEnded = [this](int, int, bool cancelled) {
        if (!cancelled) {
            frame_.EndCellEdit();
            return;
        }
        if (int row = frame_.CancelCellEdit(); row >= 0) RefreshRow(row, -1);
    };
    // A column the user sizes keeps that width.
    connect(grMain->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        if (SortableColumn(c)) RunCommand([this, c] { SortGrid(c); });
    });
    connect(grMain->horizontalHeader(), &QHeaderView::sectionResized, this, [this](int c, int, int size) {
        // Widths set by FitColumns are ignored through fitting_, so only widths the user drags are
        // remembered.
        if (!fitting_ && c >= 0 && c < static_cast<int>(storedWidths_.size()))
            storedWidths_[static_cast<size_t>(c)] = size;
    });
    connect(grMain, &QTableWidget::cellClicked, this,
            [this](int row, int column) { RunCommand([&] { CellClicked(row, column); }); });
    // Moving to another cell changes the edit triggers, so the new column decides whether typing
    // opens an editor.
    connect(grMain, &QTableWidget::currentCellChanged, this, [this] { UpdateEditOption(); });
    connect(grMain, &QTableWidget::cellDoubleClicked, this,
            [this](int row, int column) { RunCommand([&] { CellDoubleClicked(row, column); }); });
    v->addWidget(grMain, 1);
    setCentralWidget(central);

    sbarPanel0 = new QLabel(this);
    sbarPanel0->setObjectName(QStringLiteral("sbarPanel0"));
    sbarPanel0->setFixedWidth(200);
    sbarPanel1 = new QLabel(this);
    sbarPanel1->setObjectName(QStringLiteral("sbarPanel1"));
    sbarPanel1->setMinimumWidth(50);
    sbarPanel1->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    statusBar()->addWidget(sbarPanel0);
    statusBar()->addWidget(sbarPanel1, 1);
}

// Adds a command that follows the search controls: a button in the month bar and an entry in the
// file menu. It is listed in searchStateActions_, so SetEditState enables or disables it along
// with the search box.
void TfrmPlanFrame::AddSearchStateAction(QAction* action, const QString& buttonName) {
    auto* b = new QToolButton(pnlMonth);
    b->setObjectName(buttonName);
    KeepShortcutLetter(action);
    b->setDefaultAction(action);
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    monthLayout_->insertWidget(monthLayout_->count() - 1, b);
    // Menu ﾌｧｲﾙ: after 保存.
    QList<QAction*> items = mnuFile->actions();
    // Example: with clear at 0 and save at 1, at is 2 and the action goes before the separator
    // that follows save. If save is absent, indexOf gives -1 and the action goes first.
    int at = static_cast<int>(items.indexOf(actSave)) + 1;
    mnuFile->insertAction(at < items.size() ? items[at] : nullptr, action);
    searchStateActions_.push_back(action);
    action->setEnabled(!frame_.EditState());
}

// ---------------------------------------------------------------------------
// Frame operations

void TfrmPlanFrame::ResetWindow() {
    EndCellEdit();
    frame_.ResetWindow();
    InitGrid();
    sbarPanel0->clear();
    SetEditState(false);
}

// Removes every row, clears the sort state and rebuilds the headers from the configuration. Widths
// are reloaded from the settings, so any width not saved through SaveGridWidths is dropped.
void TfrmPlanFrame::InitGrid() {
    EndCellEdit();
    grMain->setRowCount(0);
    // The count belongs to the rows shown.
    sbarPanel1->clear();
    sortColumn_ = -1;
    grMain->horizontalHeader()->setSortIndicatorShown(false);
    RowsShown();
    const auto& cols = frame_.Config().columns;
    storedWidths_ = LoadPlanGridWidths(AppSettings(), frame_.Config());
    for (int c = 0; c < frame_.ColumnCount(); ++c) {
        const sPlanColumn& col = cols[static_cast<size_t>(c)];
        auto* h = new QTableWidgetItem(ToQ(col.header));
        h->setTextAlignment((col.rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
        if (col.editable) h->setForeground(kEditableText);
        grMain->setHorizontalHeaderItem(c, h);
    }
    // With no rows, each column's content width is 0, so only the header and stored widths count.
    FitColumns();
    UpdateActions();
}

// Each column offers three widths to PlanFitWidths: the stored one, the header's size hint plus
// padding, and its widest cell plus padding. For example, a header hint of 40 offers 48.
void TfrmPlanFrame::FitColumns() {
    QHeaderView* header = grMain->horizontalHeader();
    std::vector<sPlanColumnFit> fit;
    for (int c = 0; c < frame_.ColumnCount(); ++c) {
        sPlanColumnFit f;
        f.stored = storedWidths_[static_cast<size_t>(c)];
        f.header = header->sectionSizeHint(c) + kCellPadding;
        f.content = grMain->rowCount() > 0 ? grMain->ContentWidth(c) + kCellPadding : 0;
        fit.push_back(f);
    }
    // Room for the vertical scroll bar is kept, so the rows of a long list
    // fit as well as those of a short one.
    int available = grMain->isVisible()
                        ? grMain->width() - 2 * grMain->frameWidth() - grMain->verticalScrollBar()->sizeHint().width()
                        : std::numeric_limits<int>::max();
    std::vector<int> widths = PlanFitWidths(frame_.Config(), fit, available);
    fitting_ = true;
    for (int c = 0; c < frame_.ColumnCount(); ++c) {
        int w = widths[static_cast<size_t>(c)];
        // A width of zero or less hides the column instead of sizing it.
        grMain->setColumnHidden(c, w <= 0);
        if (w > 0) grMain->setColumnWidth(c, w);
    }
    fitting_ = false;
}

void TfrmPlanFrame::UpdateActions() {
    sPlanActions a = frame_.Actions();
    actPrint->setEnabled(a.print);
    actSave->setEnabled(a.save);
    actCsv->setEnabled(a.csv);
    actView->setEnabled(a.view);
}

// Commits any edit before frame_ changes state. All search controls, including the added actions,
// are enabled together from a.searchControls; save is enabled exactly while in edit state. The
// close command's text and hint change with the state.
void TfrmPlanFrame::SetEditState(bool on) {
    EndCellEdit();
    frame_.SetEditState(on);
    sPlanActions a = frame_.Actions();
    edtFind->setEnabled(a.searchControls);
    for (QCheckBox* c : chk) c->setEnabled(a.searchControls);
    actSearch->setEnabled(a.searchControls);
    datD->setEnabled(a.searchControls);
    for (QAction* x : searchStateActions_) x->setEnabled(a.searchControls);
    actClear->setEnabled(a.clear);
    actSave->setEnabled(on);
    actClose->setText(ToQ(a.closeMenu));
    actClose->setToolTip(ToQ(a.closeHint));
    // Leaving edit state always empties the grid; entering it keeps the rows for the search that
    // follows.
    if (!on) InitGrid();
}

// Refuses when neither check box is ticked. Edit state is entered before the rows are read. The
// stamps collected by SearchRows go to frame_ along with the rows.
void TfrmPlanFrame::RunSearch() {
    if (!chk[0]->isChecked() && !chk[1]->isChecked()) {
        Platform().Info(ToQ(frame_.Config().noCategoryMessage));
        return;
    }
    if (!SearchAllowed()) return;
    SetEditState(true);
    // Shows the wait cursor until the end of this method.
    WaitCursor wait;
    std::vector<PlanStamp> stamps;
    std::vector<PlanRow> rows = SearchRows(chk[0]->isChecked(), chk[1]->isChecked(), ToStd(edtFind->text()), stamps);
    frame_.SetRows(std::move(rows), std::move(stamps));
    FillGrid();
    sbarPanel1->setText(HitText());
    UpdateActions();
    // Typing starts in the first editable cell.
    if (frame_.HasRows()) {
        sPlanCell first = frame_.FirstEditableCell(HiddenColumns());
        grMain->setCurrentCell(first.row, first.column);
    }
    grMain->setFocus(Qt::OtherFocusReason);
}

QString TfrmPlanFrame::HitText() const { return ToQ(PlanHitText(static_cast<long long>(frame_.Rows().size()))); }

// Repainting is paused while every cell item is rebuilt from frame_. Editable cells get the edit
// flag and blue text; a valid RowColor recolours only the other cells.
void TfrmPlanFrame::FillGrid() {
    grMain->setUpdatesEnabled(false);
    const auto& rows = frame_.Rows();
    const auto& cols = frame_.Config().columns;
    grMain->setRowCount(static_cast<int>(rows.size()));
    for (int r = 0; r < static_cast<int>(rows.size()); ++r) {
        for (int c = 0; c < frame_.ColumnCount(); ++c) {
            const sPlanColumn& col = cols[static_cast<size_t>(c)];
            auto* item = new QTableWidgetItem(ToQ(frame_.Cell(r, c)));
            Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
            if (col.editable) {
                flags |= Qt::ItemIsEditable;
                item->setForeground(kEditableText);
            }
            item->setFlags(flags);
            item->setTextAlignment((col.rightAligned ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
            if (QIcon icon = CellIcon(r, c); !icon.isNull()) item->setIcon(icon);
            if (QColor color = RowColor(r); color.isValid() && !col.editable) item->setForeground(color);
            grMain->setItem(r, c, item);
        }
    }
    // Columns without a stored width follow what they show.
    FitColumns();
    grMain->setUpdatesEnabled(true);
    RowsShown();
}

// By default no row has its own colour; the invalid QColor means "leave as is".
QColor TfrmPlanFrame::RowColor(int) const { return QColor(); }

// By default no column sorts on a header click.
bool TfrmPlanFrame::SortableColumn(int) const { return false; }

// By default frame_ builds the file from the path alone; the check box answer is not used.
bool TfrmPlanFrame::CsvFileBytes(const std::string& path, bool, std::string& bytes, std::string& error) const {
    return frame_.FileBytes(path, bytes, error);
}

// Clicking the sorted column again reverses the order; any other column starts ascending. Example:
// column 2, then 2 again, then 3 gives ascending, descending, ascending.
void TfrmPlanFrame::SortGrid(int column) {
    if (!frame_.HasRows()) return;
    EndCellEdit();
    sortAscending_ = column == sortColumn_ ? !sortAscending_ : true;
    sortColumn_ = column;
    frame_.SortRows(column, sortAscending_);
    FillGrid();
    grMain->horizontalHeader()->setSortIndicatorShown(true);
    grMain->horizontalHeader()->setSortIndicator(column, sortAscending_ ? Qt::AscendingOrder : Qt::DescendingOrder);
}

// Rewrites only the text; flags and colours stay as they are. skipColumn leaves the cell being
// typed in untouched, so its editor is not overwritten; -1 refreshes every column. Missing items
// are skipped.
void TfrmPlanFrame::RefreshRow(int row, int skipColumn) {
    for (int c = 0; c < frame_.ColumnCount(); ++c) {
        if (c == skipColumn) continue;
        if (QTableWidgetItem* item = grMain->item(row, c)) item->setText(ToQ(frame_.Cell(row, c)));
    }
}

void TfrmPlanFrame::CellEdited(int row, int column, const QString& text) {
    // Runs on every keystroke; the row is redrawn only when frame_ reports the edit as accepted.
    if (frame_.EditCell(row, column, ToStd(text))) RefreshRow(row, column);
}

void TfrmPlanFrame::SaveGridWidths() {
    // The widths read from the settings or set by the user; the columns
    // sized to their text are left to be sized again.
    std::vector<std::optional<int>> widths;
    const auto& cols = frame_.Config().columns;
    for (int c = 0; c < frame_.ColumnCount(); ++c) {
        // Columns hidden by the configuration are saved as 0; a column with no stored width is
        // saved as empty, so it keeps fitting its text.
        if (cols[static_cast<size_t>(c)].hidden)
            widths.push_back(0);
        else if (!storedWidths_[static_cast<size_t>(c)])
            widths.push_back(std::nullopt);
        else
            widths.push_back(grMain->isColumnHidden(c) ? 0 : grMain->columnWidth(c));
    }
    SaveSettingsAtExit([&] {
        IniFile ini = AppSettings();
        SavePlanGridWidths(ini, frame_.Config(), widths);
    });
}

void TfrmPlanFrame::UpdateEditOption() {
    // In-cell editing follows the item flags: only the editable columns
    // carry Qt::ItemIsEditable, so the current column decides.
    int c = grMain->currentColumn();
    grMain->setEditTriggers(frame_.Editable(c)
                                ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                                      QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked
                                : QAbstractItemView::NoEditTriggers);
}

// Opens the item view for the code column of the current row; does nothing with no row selected or
// no rows loaded.
void TfrmPlanFrame::ShowItemInfo() {
    int row = grMain->currentRow();
    if (row < 0 || !frame_.HasRows()) return;
    ShowItemView(ToQ(frame_.Cell(row, frame_.Config().codeColumn)));
}

void TfrmPlanFrame::CellClicked(int row, int) {
    UpdateEditOption();
    // The item view follows the clicked row only when it is already open, and only for a row
    // frame_ holds.
    if (ItemViewVisible() && row >= 0 && row < static_cast<int>(frame_.Rows().size()))
        ShowItemView(ToQ(frame_.Cell(row, frame_.Config().codeColumn)));
}

void TfrmPlanFrame::CellDoubleClicked(int, int column) {
    const auto& cols = frame_.Config().columns;
    // Only columns configured with viewOnDoubleClick open the item view on a double click.
    if (column >= 0 && column < frame_.ColumnCount() && cols[static_cast<size_t>(column)].viewOnDoubleClick)
        ShowItemInfo();
}

// By default no cell has an icon; a null icon is never set on the item.
QIcon TfrmPlanFrame::CellIcon(int, int) const { return QIcon(); }

// One flag per column, indexed by column, taken from the grid as it stands.
std::vector<bool> TfrmPlanFrame::HiddenColumns() const {
    std::vector<bool> hidden;
    for (int c = 0; c < frame_.ColumnCount(); ++c) hidden.push_back(grMain->isColumnHidden(c));
    return hidden;
}

QDate TfrmPlanFrame::Month() const { return datD->date(); }

// The leading :: calls the free function, not this member.
std::string TfrmPlanFrame::MonthKey() const { return ::MonthKey(Month().year(), Month().month()); }

void TfrmPlanFrame::EndCellEdit() {
    // Guards the case where grMain has not been created.
    if (grMain) grMain->EndEdit();
}

// ---------------------------------------------------------------------------
// Commands

void TfrmPlanFrame::actSaveExecute() {
    EndCellEdit();
    if (!Platform().Question(ToQ(frame_.Config().saveQuestion), ToQ(kPlanQuestionTitle), false)) return;
    if (!SaveRows()) return;
    frame_.Saved();
    Platform().Info(ToQ(frame_.Config().savedMessage));
}

void TfrmPlanFrame::actClearExecute() {
    EndCellEdit();
    if (!Platform().Question(ToQ(frame_.Config().clearQuestion), ToQ(kPlanQuestionTitle), false)) return;
    frame_.Clear();
    // Clear changes only frame_'s data, so every row's text is redrawn from it.
    for (int r = 0; r < static_cast<int>(frame_.Rows().size()); ++r) RefreshRow(r, -1);
}

// Refuses to print while no rows are loaded.
void TfrmPlanFrame::actPrintExecute() {
    EndCellEdit();
    if (!frame_.HasRows()) {
        Platform().Info(ToQ(kPlanPrintFirst));
        return;
    }
    PrintRows();
}

void TfrmPlanFrame::actCsvExecute() {
    EndCellEdit();
    FileDialogOptions o;
    o.title = ToQ(kPlanCsvTitle);
    o.filter = ToQ(kPlanCsvFilter);
    o.defaultExt = QStringLiteral("csv");
    o.overwritePrompt = true;
    // The box shows the answer of the last file written.
    bool checked = csvCheck_;
    o.checkBox = CsvCheckBox();
    if (!o.checkBox.isEmpty()) o.checked = &checked;
    QString path = Platform().SaveFileName(o);
    if (path.isEmpty()) return;
    if (!o.checkBox.isEmpty()) csvCheck_ = checked;
    // A name ending in .xlsx gets a workbook of the same columns.
    std::string bytes, error;
    if (!CsvFileBytes(ToStd(path), checked, bytes, error)) {
        Platform().Info(ToQ(error) + "\n" + path);
        return;
    }
    // The whole file is written next to the old one and renamed over it: a
    // failed write leaves an existing file as it was.
    if (!WriteFileAtomic(ToStd(path), bytes)) {
        // errno is read straight after the failed write to build the message.
        Platform().Info(ToQ(PlanFileWriteError(ToStd(path), errno)));
        return;
    }
    Platform().Info(ToQ(kPlanCsvDone));
}

// Widths are saved even if leaving is later refused. CloseCommand picks one of three outcomes:
// close the window, ask before leaving edit state, or leave at once.
void TfrmPlanFrame::actCloseExecute() {
    SaveGridWidths();
    EndCellEdit();
    switch (frame_.CloseCommand()) {
        case PlanClose::CloseWindow: close(); return;
        case PlanClose::AskLeave:
            if (!Platform().Question(ToQ(kPlanLeaveQuestion), ToQ(kPlanQuestionTitle), false)) return;
            [[fallthrough]];
        case PlanClose::Leave:
            frame_.Leave();
            SetEditState(false);
            // The next search is typed where it starts.
            edtFind->setFocus(Qt::OtherFocusReason);
            return;
    }
}

void TfrmPlanFrame::actHelpExecute() { OpenHelpPage(); }

// Widths are saved before the exit question, so they are kept even when the close is refused.
// Ignoring the event keeps the window open.
void TfrmPlanFrame::closeEvent(QCloseEvent* e) {
    SaveGridWidths();
    EndCellEdit();
    if (frame_.ExitNeedsQuestion() && !Platform().Question(ToQ(kPlanExitQuestion), ToQ(kPlanQuestionTitle), false)) {
        e->ignore();
        return;
    }
    QMainWindow::closeEvent(e);
}

// Shows the progress window for as long as this object lives. repaint draws it at once instead of
// waiting for the event loop.
TfrmPlanFrame::ProgressShown::ProgressShown(const char* caption) {
    frmPrg->setWindowTitle(ToQ(caption));
    frmPrg->lblMsg->clear();
    frmPrg->StartAnimation();
    frmPrg->show();
    frmPrg->repaint();
}

// Stops the animation and closes the progress window when the scope ends, on every path out of it.
TfrmPlanFrame::ProgressShown::~ProgressShown() {
    frmPrg->StopAnimation();
    frmPrg->close();
}
