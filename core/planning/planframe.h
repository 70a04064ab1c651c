// The frame shared by the two monthly planning windows (production plan and
// procurement): the grid rows, the search state and the edit state, the
// Modified flag, which commands are enabled, the per-row recomputation after
// an edit, Clear, the questions on leaving, the CSV lines and the settings
// of the window (geometry prefix, two category boxes, the two bands, the
// column widths). A window describes itself once in an sPlanFrameConfig; the
// frame holds every rule the two windows share.
#pragma once
#include <array>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/formats/xlsxwriter.h"
#include "common/settings.h"

// How a cell goes into the CSV output.
enum class PlanCsv {
    Plain,   // the cell text as it stands
    Quoted,  // the cell text between double quotes (inner quotes not doubled)
    Number,  // CleanNumber of the text, decimals allowed ("1,234" -> "1234")
};

struct sPlanColumn {
    std::string header;
    bool editable = false;      // in-cell editing; drawn blue
    bool rightAligned = false;  // header too
    PlanCsv csv = PlanCsv::Plain;
    bool hidden = false;             // width always 0, whatever the settings say
    bool viewOnDoubleClick = false;  // a double click shows the item
    bool wide = false;               // names: sized to their text, the first to give up room when the list must fit
    // A workbook shows the numbers of the column with this pattern; quoted
    // columns are text, and so is a cell of a plain column that holds no
    // number.
    XlsxPattern xlsx = XlsxPattern::Plain;
};

// Key names of a window in section PREFORM.
struct sPlanFrameKeys {
    std::string geometryPrefix;         // "FO_": FO_WIDTH, FO_HEIGHT, FO_TOP, FO_LEFT
    std::array<std::string, 2> checks;  // the two category boxes, e.g. CHKS_BODY_OR, CHKS_SET_OR
    std::string coolPrefix;             // "OCOOL_": OCOOL_1, _2, _1B, _2B, _1W, _2W
    std::string gridPrefix;             // "OGRIDW" + column index
    std::string csvCheck;               // the CSV dialog's box, e.g. CHKS_DATES_SU ("": none)
};

using PlanRow = std::vector<std::string>;

// What was stored for a row when a search read it, so that its save can
// notice another user's change in between: the stored record's fingerprint
// (clsDaoRs::RowStamp), "" when no record was stored, nullopt when the
// search kept nothing for the row (its save then writes as before).
using PlanStamp = std::optional<std::string>;

struct sPlanFrameConfig {
    std::vector<sPlanColumn> columns;
    sPlanFrameKeys keys;
    // Columns set to "0" by Clear.
    std::vector<int> clearColumns;
    // Recomputes the computed cells of a row after an edit of an editable
    // cell (every keystroke); the typed text itself is left as it is.
    std::function<void(PlanRow&)> recompute;
    // Column holding the item code (item view, click reload).
    int codeColumn = 0;
    // Questions and messages of the window's own commands.
    std::string saveQuestion;
    std::string savedMessage;
    std::string clearQuestion;
    std::string noCategoryMessage;
    // The sheet of the rows in a workbook.
    std::string sheetName;
};

// Which sheet of a workbook a row goes to: the key of its group (rows of one
// key share a sheet) and the sheet's name.
struct sPlanSheet {
    std::string key, name;
};
using PlanSheetOf = std::function<sPlanSheet(const PlanRow&)>;

// Enabled state of the commands and the texts that change with the state.
struct sPlanActions {
    bool searchControls = true;  // text box, category boxes, 検索, month picker
    bool save = false;
    bool clear = false;
    bool print = false;
    bool csv = false;
    bool view = false;
    std::string closeHint;  // "閉じる" / "戻る"
    std::string closeMenu;  // "閉じる(&X)" / "戻る(&X)"
};

// What the close command does in the current state.
enum class PlanClose {
    CloseWindow,  // search state: the window closes
    Leave,        // edit state, nothing changed: back to the search state
    AskLeave,     // edit state with changes: ask kLeaveQuestion first
};

// A cell of the grid (rows and columns from 0).
struct sPlanCell {
    int row = 0;
    int column = 0;
    bool operator==(const sPlanCell&) const = default;
};

// Moves of the current cell by the keyboard. Enter goes to the same column of
// the next row (Shift+Enter: the row above); Tab to the next editable cell,
// row by row (Shift+Tab: the previous one), passing over the read-only
// columns. At either end of the grid the cell stays where it is.
enum class PlanMove { NextRow, PreviousRow, NextEditable, PreviousEditable };

// Messages and questions every planning window shares.
extern const char* const kPlanLeaveQuestion;  // leaving the edit state
extern const char* const kPlanExitQuestion;   // closing the window
extern const char* const kPlanPrintFirst;     // print without rows
extern const char* const kPlanCsvDone;
extern const char* const kPlanCsvFilter;  // CSV and workbook files
extern const char* const kPlanCsvTitle;
extern const char* const kPlanQuestionTitle;  // "Velmo"

// Grid numbers: an integer, or 0 when the text is not an integer.
long long PlanInt(const std::string& text);
// A number given as text outside the grid (velmo-cli's --set): an integer
// with full-width digits and minus read as the number fields read them.
// Whole (value set), OutOfRange (digits beyond 64 bits) or NotInteger.
enum class TypedInteger { Whole, OutOfRange, NotInteger };
TypedInteger ReadTypedInteger(const std::string& text, std::optional<long long>& value);
// Status text after a search: "該当件数: <n>件　　".
std::string PlanHitText(long long n);
// Month title of the printouts: "<yyyy>年<mm>月".
std::string PlanMonthTitle(int year, int month);

class clsPlanFrame {
public:
    explicit clsPlanFrame(sPlanFrameConfig config);

    const sPlanFrameConfig& Config() const { return config_; }
    int ColumnCount() const { return static_cast<int>(config_.columns.size()); }

    // State.
    bool EditState() const { return editState_; }
    bool Modified() const { return modified_; }
    bool HasRows() const { return !rows_.empty(); }
    // Search state, no rows, nothing modified.
    void ResetWindow();
    // Edit state on or off; off empties the grid.
    void SetEditState(bool on);
    sPlanActions Actions() const;

    // Rows. A search enters the edit state and then sets its rows.
    const std::vector<PlanRow>& Rows() const { return rows_; }
    // stamps: per row what the search read as stored (missing ones nullopt).
    void SetRows(std::vector<PlanRow> rows, std::vector<PlanStamp> stamps = {});
    // Per row, what was stored as last read or saved; as many as the rows.
    const std::vector<PlanStamp>& Stamps() const { return stamps_; }
    // After a save: what is stored now for each row, as the save wrote it.
    void SetStamps(std::vector<PlanStamp> stamps);
    // The rows (with their stamps and what was typed into them) ordered by
    // the text of a column, ties in the order they had; Modified as it was.
    void SortRows(int column, bool ascending);
    const std::string& Cell(int row, int column) const;
    // In-cell edit of an editable cell: the text as typed, the row
    // recomputed, Modified set. False (nothing changed) for any other cell.
    bool EditCell(int row, int column, const std::string& text);
    // The in-cell editor opened on a cell: what the cell and Modified were,
    // so that Esc can put them back.
    void BeginCellEdit(int row, int column);
    // Esc in the editor: the cell as it was when the editor opened, the row
    // recomputed, Modified as it was. Returns the row, -1 when no editor was
    // open.
    int CancelCellEdit();
    // The editor closed keeping its text.
    void EndCellEdit() { editing_ = {}; }
    bool Editable(int column) const;
    // Where a move goes from a cell; hidden: per column, true when it is not
    // on screen (a width of 0), so Tab passes it over. A column before the
    // first (-1) starts Tab at the beginning of its row.
    sPlanCell MoveCell(sPlanCell from, PlanMove move, const std::vector<bool>& hidden = {}) const;
    // The first editable cell on screen, where typing starts after a search;
    // {0, 0} when no column is editable.
    sPlanCell FirstEditableCell(const std::vector<bool>& hidden = {}) const;
    // Clear: the clear columns of every row become "0" and the row is
    // recomputed; Modified set.
    void Clear();
    // After a successful save.
    void Saved() { modified_ = false; }

    // Closing.
    PlanClose CloseCommand() const;
    // Back to the search state after the close command (or its question
    // answered Yes): grid emptied, Modified cleared.
    void Leave();
    // Closing the window by other means asks kPlanExitQuestion first.
    bool ExitNeedsQuestion() const { return editState_ && modified_; }

    // The CSV file of the rows: header line, one line per row, CR LF, CP932.
    std::string CsvBytes() const;
    // The rows as a workbook (.xlsx): the header row bold and frozen, then
    // one row per grid row with the columns of the CSV file, texts as
    // string cells and numbers as number cells. One sheet (Config().sheetName),
    // or with sheetOf one sheet per group of rows, in the order of their
    // first rows, each with the header row. False with a message when the
    // workbook cannot be made.
    bool XlsxBytes(std::string& bytes, std::string& error, const PlanSheetOf& sheetOf = nullptr) const;
    // The file of the CSV output for path: a workbook when its name ends in
    // .xlsx (sheetOf as for XlsxBytes), else the CSV file.
    bool FileBytes(const std::string& path, std::string& bytes, std::string& error,
                   const PlanSheetOf& sheetOf = nullptr) const;

private:
    sPlanFrameConfig config_;
    bool editState_ = false;
    bool modified_ = false;
    std::vector<PlanRow> rows_;
    std::vector<PlanStamp> stamps_;  // one per row
    // The cell under the in-cell editor as it was when the editor opened.
    struct sCellEdit {
        int row = -1;
        int column = -1;
        std::string text;
        bool modified = false;
    };
    sCellEdit editing_;
};

// The message of a file of the CSV output that could not be written, err
// the errno of the write: "CSVﾌｧｲﾙを書き込めませんでした。" (a workbook:
// "Excelﾌｧｲﾙ..."), the path on the next line and why on the one after.
std::string PlanFileWriteError(const std::string& path, int err);

// One field of a CSV line as the planning windows write it: a field holding
// a character of code 1-32 or a comma is enclosed in single blanks with
// every blank inside doubled; any other field as it is.
std::string PlanCsvField(const std::string& field);

// The window settings of a planning window.
struct sPlanFrameSettings {
    std::array<bool, 2> checks = {true, true};
    bool toolBarFirst = true;  // band 0 holds the tool bar
    bool break1 = false;       // band 0 / band 1 start a new row
    bool break2 = false;
    int width1 = 0;  // band widths; 0 keeps the designed width
    int width2 = 0;
    bool csvCheck = false;  // the CSV dialog's box as last answered
};
sPlanFrameSettings LoadPlanFrameSettings(const IniFile& ini, const sPlanFrameKeys& keys);
// Raises SettingsError when the file cannot be written.
void SavePlanFrameSettings(IniFile& ini, const sPlanFrameKeys& keys, const sPlanFrameSettings& s);
// Column widths stored under gridPrefix + index; nullopt where none is
// stored (PlanFitWidths sizes those); hidden columns 0.
std::vector<std::optional<int>> LoadPlanGridWidths(const IniFile& ini, const sPlanFrameConfig& config);
// Writes the widths that have a value; a column without one (never sized by
// the user) stays unwritten and goes on following its header and content.
void SavePlanGridWidths(IniFile& ini, const sPlanFrameConfig& config, const std::vector<std::optional<int>>& widths);

// What a column needs, as the window measures it (pixels, margins included).
struct sPlanColumnFit {
    std::optional<int> stored;  // the width from the settings; it wins
    int header = 0;             // the header text
    int content = 0;            // the widest cell shown (0 without rows)
};
// The widths of the columns: a stored width as it is; any other column as
// wide as its header and its widest cell, so numbers stay narrow and names
// get their room. When these need more than available, the wide columns
// (names) give up room in proportion to what they have beyond their header,
// down to the header at most.
std::vector<int> PlanFitWidths(const sPlanFrameConfig& config, const std::vector<sPlanColumnFit>& columns,
                               int available);
