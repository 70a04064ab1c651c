/*
 * Implements the frame both planning windows share: clsPlanFrame holds the grid rows with one
 * stamp per row, the edit state, the Modified flag and the cell under an open in-cell editor. A
 * search turns the edit state on and hands its rows to SetRows. EditCell, CancelCellEdit and Clear
 * rerun the configured recompute on the whole row, and turning the edit state off empties rows and
 * stamps. The path chooses the output: CP932 CSV text, or an xlsx workbook filled cell by cell
 * through XlsxBook. Free functions read and write the window and column-width settings under
 * section PREFORM and shrink wide columns to fit.
 */
#include "core/planning/planframe.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>

#include "common/formats/sjis.h"
#include "common/formats/xlsxreader.h"
#include "common/ucommon.h"

const char* const kPlanLeaveQuestion =
    "ﾃﾞｰﾀが変更された形跡がありますが、保存しないまま\nこのまま戻ってよろしいですか？\n";
const char* const kPlanExitQuestion =
    "ﾃﾞｰﾀが変更された形跡がありますが、保存しないまま\nこのまま終了してよろしいですか？\n";
const char* const kPlanPrintFirst = "検索をしてから、印刷を実行してください。";
const char* const kPlanCsvDone = "CSVﾃﾞｰﾀを出力しました。";
const char* const kPlanCsvFilter = "CSVﾌｧｲﾙ|*.csv|Excelﾌｧｲﾙ|*.xlsx|全てのﾌｧｲﾙ|*.*";
const char* const kPlanCsvTitle = "CSV出力";
const char* const kPlanQuestionTitle = "Velmo";

// Any text StrToIntDef cannot read, empty included, counts as 0 in the grid's arithmetic.
long long PlanInt(const std::string& text) { return StrToIntDef(text, 0); }

TypedInteger ReadTypedInteger(const std::string& text, std::optional<long long>& value) {
    std::string t = Trim(HalfWidthNumber(text));
    value = ParseInt(t);
    if (value) return TypedInteger::Whole;
    // Reached when ParseInt gives no value: one leading sign is skipped, and text that is then
    // only digits counts as OutOfRange. In "--5" the first non-sign is at 2, so nothing is skipped
    // and '-' fails the digit test; "+12a" fails on 'a'.
    size_t digits = t.find_first_not_of("+-") == 1 ? 1 : 0;
    bool whole = t.size() > digits && t.find_first_not_of("0123456789", digits) == std::string::npos;
    return whole ? TypedInteger::OutOfRange : TypedInteger::NotInteger;
}

std::string PlanHitText(long long n) { return "該当件数: " + std::to_string(n) + "件　　"; }

std::string PlanMonthTitle(int year, int month) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d年%02d月", year, month);
    return buf;
}

clsPlanFrame::clsPlanFrame(sPlanFrameConfig config) : config_(std::move(config)) {}

void clsPlanFrame::ResetWindow() {
    rows_.clear();
    stamps_.clear();
    modified_ = false;
    SetEditState(false);
}

void clsPlanFrame::SetEditState(bool on) {
    editState_ = on;
    if (!on) {
        // Dropping the saved edit makes a later CancelCellEdit return -1 instead of writing into
        // the emptied grid.
        editing_ = {};
        rows_.clear();
        stamps_.clear();
    }
}

sPlanActions clsPlanFrame::Actions() const {
    sPlanActions a;
    a.searchControls = !editState_;
    a.clear = editState_;
    // Save needs the edit state and rows; print, CSV and the item view rows.
    a.save = editState_ && HasRows();
    a.print = a.csv = a.view = HasRows();
    a.closeHint = editState_ ? "戻る" : "閉じる";
    a.closeMenu = editState_ ? "戻る(&X)" : "閉じる(&X)";
    return a;
}

void clsPlanFrame::SetRows(std::vector<PlanRow> rows, std::vector<PlanStamp> stamps) {
    // The open edit's row index refers to the old rows, so it is dropped. Each row is padded with
    // empty cells or cut to the column count, so any column below ColumnCount can be indexed.
    editing_ = {};
    for (auto& r : rows) r.resize(config_.columns.size());
    rows_ = std::move(rows);
    SetStamps(std::move(stamps));
}

void clsPlanFrame::SetStamps(std::vector<PlanStamp> stamps) {
    // Missing stamps become nullopt and extra ones are dropped, keeping one stamp per row; SetRows
    // without stamps leaves every row at nullopt.
    stamps.resize(rows_.size());
    stamps_ = std::move(stamps);
}

void clsPlanFrame::SortRows(int column, bool ascending) {
    if (column < 0 || column >= ColumnCount()) return;
    editing_ = {};
    // Sorting a permutation of indexes lets each row and its stamp move together. Cells compare as
    // text, so "10" comes before "9". Descending swaps the operands instead of negating, so equal
    // cells keep their order either way.
    std::vector<size_t> order(rows_.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    const auto c = static_cast<size_t>(column);
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return ascending ? rows_[a][c] < rows_[b][c] : rows_[b][c] < rows_[a][c];
    });
    std::vector<PlanRow> rows;
    std::vector<PlanStamp> stamps;
    for (size_t i : order) {
        rows.push_back(std::move(rows_[i]));
        stamps.push_back(std::move(stamps_[i]));
    }
    rows_ = std::move(rows);
    stamps_ = std::move(stamps);
}

const std::string& clsPlanFrame::Cell(int row, int column) const {
    return rows_.at(static_cast<size_t>(row)).at(static_cast<size_t>(column));
}

bool clsPlanFrame::Editable(int column) const {
    return column >= 0 && column < ColumnCount() && config_.columns[static_cast<size_t>(column)].editable;
}

bool clsPlanFrame::EditCell(int row, int column, const std::string& text) {
    if (row < 0 || row >= static_cast<int>(rows_.size()) || !Editable(column)) return false;
    PlanRow& r = rows_[static_cast<size_t>(row)];
    r[static_cast<size_t>(column)] = text;
    // The typed text is stored first; recompute then fills the row's computed cells from it.
    if (config_.recompute) config_.recompute(r);
    modified_ = true;
    return true;
}

sPlanCell clsPlanFrame::MoveCell(sPlanCell from, PlanMove move, const std::vector<bool>& hidden) const {
    const int rows = static_cast<int>(rows_.size());
    const int columns = ColumnCount();
    switch (move) {
        // Enter moves only along the column and stays put on the last row (or the first, for
        // Shift+Enter).
        case PlanMove::NextRow: return from.row + 1 < rows ? sPlanCell{from.row + 1, from.column} : from;
        case PlanMove::PreviousRow: return from.row > 0 ? sPlanCell{from.row - 1, from.column} : from;
        case PlanMove::NextEditable:
        case PlanMove::PreviousEditable: break;
    }
    // A column Tab may stop on is editable, not hidden by the config and not marked in hidden;
    // columns past the end of hidden count as shown.
    auto onScreen = [&](int c) {
        return Editable(c) && !config_.columns[static_cast<size_t>(c)].hidden &&
               !(static_cast<size_t>(c) < hidden.size() && hidden[static_cast<size_t>(c)]);
    };
    // The cells in reading order, as one position row * columns + column.
    const int step = move == PlanMove::NextEditable ? 1 : -1;
    // Example with 5 columns: Tab from {2,4} starts at p = 15 and finds {3,0} if column 0
    // qualifies; from {0,-1} it starts at p = 0. Running off either end returns from unchanged.
    for (int p = from.row * columns + from.column + step; p >= 0 && p < rows * columns; p += step)
        if (onScreen(p % columns)) return {p / columns, p % columns};
    return from;
}

sPlanCell clsPlanFrame::FirstEditableCell(const std::vector<bool>& hidden) const {
    sPlanCell c = MoveCell({0, -1}, PlanMove::NextEditable, hidden);
    // With no qualifying cell, or no rows, MoveCell hands back the start {0,-1}, which becomes
    // {0,0}.
    return c.column < 0 ? sPlanCell{0, 0} : c;
}

void clsPlanFrame::BeginCellEdit(int row, int column) {
    // Cleared first, so a call on a cell that cannot be edited leaves no stale edit behind.
    editing_ = {};
    if (row < 0 || row >= static_cast<int>(rows_.size()) || !Editable(column)) return;
    // Modified is captured too, so Esc after the first keystroke can clear it again.
    editing_ = {row, column, Cell(row, column), modified_};
}

int clsPlanFrame::CancelCellEdit() {
    // Copy and clear first, so a second Esc finds no edit and returns -1.
    sCellEdit e = editing_;
    editing_ = {};
    if (e.row < 0 || e.row >= static_cast<int>(rows_.size())) return -1;
    PlanRow& r = rows_[static_cast<size_t>(e.row)];
    r[static_cast<size_t>(e.column)] = e.text;
    if (config_.recompute) config_.recompute(r);
    modified_ = e.modified;
    return e.row;
}

void clsPlanFrame::Clear() {
    // Set even when there are no rows or the cells already held 0; at throws when a clear column
    // lies past the row's cells.
    modified_ = true;
    // What follows from the cleared cells is recomputed as after typing.
    for (auto& r : rows_) {
        for (int c : config_.clearColumns) r.at(static_cast<size_t>(c)) = "0";
        if (config_.recompute) config_.recompute(r);
    }
}

PlanClose clsPlanFrame::CloseCommand() const {
    if (!editState_) return PlanClose::CloseWindow;
    return modified_ ? PlanClose::AskLeave : PlanClose::Leave;
}

void clsPlanFrame::Leave() {
    modified_ = false;
    SetEditState(false);
}

std::string PlanCsvField(const std::string& field) {
    bool enclose = false;
    // Codes 1-32 include blank, tab, CR and LF, so a field with any of these or a comma gets
    // enclosed.
    for (unsigned char c : field)
        if ((c >= 1 && c <= 32) || c == ',') enclose = true;
    if (!enclose) return field;
    // Example: "a b" becomes " a  b ", with the inner blank doubled and one blank added at each
    // end.
    std::string out = " ";
    for (char c : field) {
        out += c;
        if (c == ' ') out += ' ';
    }
    out += ' ';
    return out;
}

std::string clsPlanFrame::CsvBytes() const {
    std::string text;
    auto endLine = [&](const std::vector<std::string>& fields) {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i) text += ',';
            text += PlanCsvField(fields[i]);
        }
        text += "\r\n";
    };
    std::vector<std::string> fields;
    for (const auto& c : config_.columns) fields.push_back(c.header);
    endLine(fields);
    for (const auto& r : rows_) {
        fields.clear();
        for (size_t i = 0; i < config_.columns.size(); ++i) {
            switch (config_.columns[i].csv) {
                case PlanCsv::Plain: fields.push_back(r[i]); break;
                // The double quotes are added before PlanCsvField runs, so a quoted cell holding a
                // blank ends up with blanks outside its quotes.
                case PlanCsv::Quoted: fields.push_back("\"" + r[i] + "\""); break;
                case PlanCsv::Number: fields.push_back(CleanNumber(r[i], true)); break;
            }
        }
        endLine(fields);
    }
    return ToSjis(text);
}

namespace {

// A number as a CSV field holds it: an optional minus, digits, at most one
// point with digits around it.
std::optional<double> FieldNumber(const std::string& text) {
    // Examples: "-1.5" and "12" are numbers; ".5", "1.", "1.2.3", "1,234", "-" and "" give
    // nullopt. A lone "-" keeps i at 0 and then fails the digit test.
    size_t i = text.size() > 1 && text[0] == '-' ? 1 : 0;
    size_t point = text.find('.', i);
    bool digits = text.find_first_not_of("0123456789.", i) == std::string::npos;
    bool onePoint = point == std::string::npos ||
                    (point > i && point + 1 < text.size() && text.find('.', point + 1) == std::string::npos);
    if (i >= text.size() || !digits || !onePoint) return std::nullopt;
    return StrToDoubleC(text.c_str(), nullptr);
}

}  // namespace

bool clsPlanFrame::XlsxBytes(std::string& bytes, std::string& error, const PlanSheetOf& sheetOf) const {
    // The rows of each sheet, sheets in the order of their first rows.
    std::vector<std::pair<std::string, std::vector<size_t>>> sheets;
    // Without sheetOf every row goes to the one sheet named in the config.
    if (!sheetOf) {
        sheets.push_back({config_.sheetName, {}});
        for (size_t r = 0; r < rows_.size(); ++r) sheets[0].second.push_back(r);
    } else {
        std::vector<std::string> keys;
        for (size_t r = 0; r < rows_.size(); ++r) {
            sPlanSheet s = sheetOf(rows_[r]);
            // keys[k] and sheets[k] stay in step, so a key's index is its sheet's index, and a row
            // whose key was seen before joins that sheet.
            size_t k = 0;
            while (k < keys.size() && keys[k] != s.key) ++k;
            if (k == keys.size()) {
                keys.push_back(s.key);
                sheets.push_back({s.name, {}});
            }
            sheets[k].second.push_back(r);
        }
        if (sheets.empty()) sheets.push_back({config_.sheetName, {}});
    }
    XlsxBook book;
    std::vector<std::string> headers;
    for (const auto& c : config_.columns) headers.push_back(c.header);
    for (const auto& [name, rows] : sheets) {
        book.AddSheet(name);
        book.Headings(headers);
        for (size_t r : rows) {
            for (size_t i = 0; i < config_.columns.size(); ++i) {
                const sPlanColumn& c = config_.columns[i];
                const std::string& cell = rows_[r][i];
                // As the CSV file has the cell: quoted text, a number cleaned
                // of separators, or the text as it stands.
                std::string field = c.csv == PlanCsv::Number ? CleanNumber(cell, true) : cell;
                // Only quoted columns are kept from numbers, so a plain cell "007" is written as
                // the number 7 while a quoted one stays text.
                std::optional<double> n = c.csv == PlanCsv::Quoted ? std::nullopt : FieldNumber(field);
                if (n) {
                    book.Number(*n, c.xlsx);
                } else if (field.empty() && c.csv != PlanCsv::Quoted) {
                    // Reached for an empty cell of a non-quoted column; an empty quoted cell goes
                    // on to Text.
                    book.Empty();
                } else if (!book.Text(field)) {
                    // r + 1 counts rows over the whole grid, not within the sheet the row went to.
                    error = c.header + " の " + std::to_string(r + 1) + "行目は" + std::to_string(kXlsxMaxText) +
                            "文字を超えるため、ｾﾙに入りません。";
                    return false;
                }
            }
            book.EndRow();
        }
    }
    return book.Finish(bytes, error);
}

bool clsPlanFrame::FileBytes(const std::string& path, std::string& bytes, std::string& error,
                             const PlanSheetOf& sheetOf) const {
    if (IsXlsxPath(path)) return XlsxBytes(bytes, error, sheetOf);
    bytes = CsvBytes();
    return true;
}

std::string PlanFileWriteError(const std::string& path, int err) {
    return std::string(OutputFileKind(IsXlsxPath(path))) + "を書き込めませんでした。\n" + path + "\n(" +
           std::strerror(err) + ")";
}

// ---------------------------------------------------------------------------
// Settings

namespace {
const char* const kSection = "PREFORM";
}

sPlanFrameSettings LoadPlanFrameSettings(const IniFile& ini, const sPlanFrameKeys& keys) {
    sPlanFrameSettings s;
    for (size_t i = 0; i < 2; ++i) s.checks[i] = ini.ReadCheck(kSection, keys.checks[i]);
    const std::string& p = keys.coolPrefix;
    // A missing value, or any value other than "2", keeps the tool bar in band 0; the break flags
    // need exactly "1".
    s.toolBarFirst = ini.ReadString(kSection, p + "1", "") != "2";
    s.break1 = ini.ReadString(kSection, p + "1B", "") == "1";
    s.break2 = ini.ReadString(kSection, p + "2B", "") == "1";
    s.width1 = ini.ReadInteger(kSection, p + "1W", 0);
    s.width2 = ini.ReadInteger(kSection, p + "2W", 0);
    // Unchecked until the box is checked for a file: the thirteen columns.
    if (!keys.csvCheck.empty()) s.csvCheck = ini.ReadString(kSection, keys.csvCheck, "") == "1";
    return s;
}

void SavePlanFrameSettings(IniFile& ini, const sPlanFrameKeys& keys, const sPlanFrameSettings& s) {
    const std::string& p = keys.coolPrefix;
    std::vector<std::pair<std::string, std::string>> v = {
        {keys.checks[0], s.checks[0] ? "1" : "0"}, {keys.checks[1], s.checks[1] ? "1" : "0"},
        {p + "1", s.toolBarFirst ? "1" : "2"},     {p + "2", s.toolBarFirst ? "2" : "1"},
        {p + "1B", s.break1 ? "1" : "0"},          {p + "2B", s.break2 ? "1" : "0"},
        {p + "1W", std::to_string(s.width1)},      {p + "2W", std::to_string(s.width2)},
    };
    if (!keys.csvCheck.empty()) v.push_back({keys.csvCheck, s.csvCheck ? "1" : "0"});
    ini.WriteStrings(kSection, v);
}

std::vector<std::optional<int>> LoadPlanGridWidths(const IniFile& ini, const sPlanFrameConfig& config) {
    std::vector<std::optional<int>> w;
    for (size_t i = 0; i < config.columns.size(); ++i) {
        // Missing, or no width (not a number, below 0): the window sizes it.
        int stored = ini.ReadInteger(kSection, config.keys.gridPrefix + std::to_string(i), -1);
        if (config.columns[i].hidden)
            w.push_back(0);
        else
            w.push_back(stored >= 0 ? std::optional<int>(stored) : std::nullopt);
    }
    return w;
}

std::vector<int> PlanFitWidths(const sPlanFrameConfig& config, const std::vector<sPlanColumnFit>& columns,
                               int available) {
    std::vector<int> widths(columns.size());
    std::vector<long long> spare(columns.size(), 0);  // what a wide column can give up
    long long total = 0, spareTotal = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        const sPlanColumnFit& c = columns[i];
        bool hidden = i < config.columns.size() && config.columns[i].hidden;
        // Hidden columns get 0, stored widths win, and the others take the larger of header and
        // content. Only visible, unstored wide columns can give up what they have beyond their
        // header.
        widths[i] = hidden ? 0 : c.stored ? *c.stored : std::max(c.header, c.content);
        total += std::max(widths[i], 0);
        if (!hidden && !c.stored && i < config.columns.size() && config.columns[i].wide) {
            spare[i] = std::max(0, widths[i] - c.header);
            spareTotal += spare[i];
        }
    }
    long long excess = total - available;
    // When the columns fit, or no wide column has spare room, the widths stand even if they exceed
    // available.
    if (excess <= 0 || spareTotal == 0) return widths;
    // cut never exceeds spareTotal, so no column ends below its header.
    long long cut = std::min(excess, spareTotal), given = 0;
    for (size_t i = 0; i < columns.size(); ++i) {
        // Example: A at 50, wide B (header 40, width 200, spare 160) and wide C (header 60, width
        // 100, spare 40) total 350. With available 303 the cut is 47, B gives 37 and C gives 9 by
        // integer division, and the loop below takes the last pixel from B: 50, 162, 91.
        long long give = spare[i] * cut / spareTotal;
        widths[i] -= static_cast<int>(give);
        spare[i] -= give;
        given += give;
    }
    // What the rounding left, a pixel at a time from the left.
    for (size_t i = 0; given < cut && i < columns.size(); ++i) {
        long long give = std::min(spare[i], cut - given);
        widths[i] -= static_cast<int>(give);
        given += give;
    }
    return widths;
}

void SavePlanGridWidths(IniFile& ini, const sPlanFrameConfig& config, const std::vector<std::optional<int>>& widths) {
    std::vector<std::pair<std::string, std::string>> v;
    // Stops at the shorter of columns and widths; an unset width writes nothing, and with none set
    // WriteStrings is not called.
    for (size_t i = 0; i < config.columns.size() && i < widths.size(); ++i)
        if (widths[i]) v.push_back({config.keys.gridPrefix + std::to_string(i), std::to_string(*widths[i])});
    if (!v.empty()) ini.WriteStrings(kSection, v);
}
