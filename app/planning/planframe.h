// TfrmPlanFrame: the window frame of the two monthly planning windows. The
// cool bar with the command band and the search band (a text box, two
// category boxes and the search button), the month panel with the picker,
// the grid with its in-cell editing, the status bar, the menus and the
// commands Search, Save, Clear, Print, CSV output, Close, item view and help.
// The rules live in clsPlanFrame (core); a planning window configures the
// frame (columns, keys, recomputation, CSV rules, questions) and supplies its
// search, save and print, and may add commands of its own.
#pragma once
#include <QColor>
#include <QDate>
#include <QDateEdit>
#include <QIcon>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <QTableWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/platform/platform.h"
#include "app/widgets/coolband.h"
#include "core/planning/planframe.h"

class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QToolButton;
class QHBoxLayout;

// The grid: a string grid with one header row whose cells are edited in
// place; every change of the text in the editor is reported at once.
//
// Keys, as in spreadsheets: Enter confirms the cell and goes to the same
// column of the next row (Shift+Enter: the row above), Tab and Shift+Tab go
// from editable cell to editable cell; where they arrive on an editable cell
// its editor opens with the text selected, so typing replaces it. Typing over
// a cell starts "enter mode", where the arrow keys confirm and move to the
// neighbouring cell; F2 or a double click starts "edit mode", where they move
// the text cursor (F2 also switches an open editor to edit mode). Esc puts
// the cell back as it was.
class TPlanGrid : public QTableWidget {
    Q_OBJECT
public:
    enum class EditMode { Enter, Edit };

    explicit TPlanGrid(QWidget* parent);
    // Where Enter and Tab go from a cell (the window's rule).
    std::function<sPlanCell(sPlanCell from, PlanMove move)> moveTarget;
    // Called when the in-cell editor opens on a cell.
    std::function<void(int row, int column)> onEditStarted;
    // Called on every change of the editor's text (each keystroke).
    std::function<void(int row, int column, const QString& text)> onEdited;
    // Called when the editor closes: cancelled by Esc, or keeping its text.
    std::function<void(int row, int column, bool cancelled)> onEditEnded;
    // The open in-cell editor, or nullptr.
    QLineEdit* Editor() const { return editor_; }
    EditMode Mode() const { return mode_; }
    // The width the cells of a column want (the rows in view).
    int ContentWidth(int column) const { return sizeHintForColumn(column); }
    // Ends in-cell editing, keeping the text.
    void EndEdit();
    // Enter, Shift+Enter, Tab, Shift+Tab: confirms the cell and moves.
    void Move(PlanMove move);

protected:
    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;

protected slots:
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

private:
    friend class TPlanGridDelegate;
    // Enter, Shift+Enter, Tab, Shift+Tab (in the grid or its editor); true
    // when taken.
    bool MoveKey(QKeyEvent* e);
    // A key pressed in the editor; true when the grid took it.
    bool EditorKey(QKeyEvent* e);

    QPointer<QLineEdit> editor_;
    int editRow_ = -1;
    int editColumn_ = -1;
    EditMode mode_ = EditMode::Enter;
};

// The month picker: "yyyy年MM月" with up-down buttons. The month steps roll
// over the year (12月 ▲ gives January of the next year), PageUp and PageDown
// step months whichever part is selected, and digits typed into a part
// replace it (2026, then 12) also where a click only put the text cursor.
class TMonthEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit TMonthEdit(QWidget* parent);
    void stepBy(int steps) override;

protected:
    StepEnabled stepEnabled() const override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    // Where the text cursor stood after the last digit typed: a digit typed
    // there follows it, anywhere else it starts the part afresh.
    int typedAt_ = -1;
};

struct sPlanWindowDesign {
    QString caption;            // window title
    QStringList checkCaptions;  // the two category boxes
    QStringList checkNames;     // their object names ("chkSet", ...)
    QSize size;                 // designed window size
};

class TfrmPlanFrame : public QMainWindow {
    Q_OBJECT
public:
    TfrmPlanFrame(sPlanFrameConfig config, const sPlanWindowDesign& design, QWidget* parent);
    ~TfrmPlanFrame() override;

    // Frame operations.
    void ResetWindow();
    void InitGrid();
    void UpdateActions();
    void SetEditState(bool on);
    void RunSearch();
    void SaveGridWidths();
    void UpdateEditOption();
    void ShowItemInfo();

    clsPlanFrame& Frame() { return frame_; }
    const clsPlanFrame& Frame() const { return frame_; }
    // The month of the picker and its key "yyyymm".
    QDate Month() const;
    std::string MonthKey() const;
    // Status bar panel 1 after a search: "該当件数: n件　　".
    QString HitText() const;
    // Ends in-cell editing (the text typed so far stays).
    void EndCellEdit();
    // Writes the window's settings (size, position, category boxes, bands);
    // done by the destructor.
    void SaveSettings();

    // Controls.
    TCoolBand* tbarTool = nullptr;   // band "ｺﾏﾝﾄﾞ"
    TCoolBand* pnlSearch = nullptr;  // band "検索"
    QLineEdit* edtFind = nullptr;
    QCheckBox* chk[2] = {nullptr, nullptr};
    QToolButton* btnFind = nullptr;
    QWidget* pnlMonth = nullptr;
    TMonthEdit* datD = nullptr;
    TPlanGrid* grMain = nullptr;
    QLabel* sbarPanel0 = nullptr;
    QLabel* sbarPanel1 = nullptr;
    QMenu* mnuFile = nullptr;
    QToolButton* btnClose = nullptr;

    // Commands.
    QAction* actSearch = nullptr;
    QAction* actSave = nullptr;
    QAction* actClear = nullptr;
    QAction* actPrint = nullptr;
    QAction* actCsv = nullptr;
    QAction* actClose = nullptr;
    QAction* actView = nullptr;
    QAction* actHelp = nullptr;

    // Command handlers.
    void actSaveExecute();
    void actClearExecute();
    void actPrintExecute();
    void actCsvExecute();
    void actCloseExecute();
    void actHelpExecute();
    // The rows ordered by the column (ascending on the first click of its
    // header, then turn about), shown again.
    void SortGrid(int column);

protected:
    // The rows of a search; called in edit state with the hourglass on.
    // stamps: per row what was stored for it as read (see PlanStamp), kept
    // with the rows for the save; left empty by a window whose save does
    // not check.
    virtual std::vector<PlanRow> SearchRows(bool check0, bool check1, const std::string& find,
                                            std::vector<PlanStamp>& stamps) = 0;
    // A check before the search enters the edit state; false stops it (after
    // its own message).
    virtual bool SearchAllowed() { return true; }
    // Writes the rows; false when nothing was saved (after the message).
    virtual bool SaveRows() = 0;
    // Hands the rows to the printout and shows its preview.
    virtual void PrintRows() = 0;
    // A picture drawn before the text of a cell (none by default).
    virtual QIcon CellIcon(int row, int column) const;
    // The colour of the text of a row's cells that are not edited (invalid:
    // the grid's own).
    virtual QColor RowColor(int row) const;
    // After the grid shows the rows of a search, a sort or none.
    virtual void RowsShown() {}
    // Columns whose header sorts the rows by them (none by default).
    virtual bool SortableColumn(int column) const;
    // The check box of the CSV output's file dialog ("" none), and the file
    // of the rows with the box's answer.
    virtual QString CsvCheckBox() const { return QString(); }
    virtual bool CsvFileBytes(const std::string& path, bool checked, std::string& bytes, std::string& error) const;

    // The progress window, animated under caption while it lives (a save or
    // an explosion).
    class ProgressShown {
    public:
        explicit ProgressShown(const char* caption);
        ~ProgressShown();
        ProgressShown(const ProgressShown&) = delete;
        ProgressShown& operator=(const ProgressShown&) = delete;

    private:
        KeepFocus focus_;  // the progress window takes the activation
    };

    // An extra command of the search state: a button in the month panel and
    // a menu item after 保存.
    void AddSearchStateAction(QAction* action, const QString& buttonName);
    // An action whose handler runs at the command boundary; image: tool-bar
    // picture (TframeCommon::ToolbarImage), -1 none.
    QAction* MakeAction(const QString& caption, int image, bool enabled, std::function<void()> run);

    void closeEvent(QCloseEvent* e) override;

private:
    void BuildActions();
    void BuildBands();
    void BuildBody();
    void FillGrid();
    // Sizes the columns: a stored width (or one the user set) as it is, the
    // others to their header and content within the grid's width.
    void FitColumns();
    void RefreshRow(int row, int skipColumn);
    void CellEdited(int row, int column, const QString& text);
    void CellClicked(int row, int column);
    void CellDoubleClicked(int row, int column);
    // Per column, whether it is off screen (a width of 0).
    std::vector<bool> HiddenColumns() const;

    clsPlanFrame frame_;
    sPlanWindowDesign design_;
    std::vector<QAction*> searchStateActions_;
    // Per column the width from the settings or set by the user; nullopt:
    // sized by FitColumns (and not written by SaveGridWidths).
    std::vector<std::optional<int>> storedWidths_;
    bool csvCheck_ = false;  // the CSV dialog's box as last answered, kept with the settings
    bool fitting_ = false;   // FitColumns is setting the widths
    QHBoxLayout* monthLayout_ = nullptr;
    int sortColumn_ = -1;  // the column the rows were last ordered by
    bool sortAscending_ = true;
};
