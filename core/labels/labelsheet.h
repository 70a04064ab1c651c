// Label sheets: A4 sheets of equal labels in columns and rows. The presets of
// common sheets, the user's own sheets kept in the settings file, the check
// that a sheet's labels lie on the page without overlapping, and the text
// forms of a sheet (velmo-cli's list of sheets, a sheet file).
#pragma once
#include <optional>
#include <string>
#include <vector>

class IniFile;

// The page every sheet is: A4 portrait, in millimetres.
constexpr double kLabelPageWidth = 210.0;
constexpr double kLabelPageHeight = 297.0;

struct sLabelSheet {
    std::string name;
    double width = 0, height = 0;  // one label
    int columns = 0, rows = 0;
    double left = 0, top = 0;       // from the page's edge to the first label's edge
    double pitchX = 0, pitchY = 0;  // from a label's left (top) edge to the next one's

    int PerPage() const { return columns * rows; }
    // Top-left corner of a label on the page; slot 0 is the top left one,
    // the slots run along the rows from left to right, row after row.
    double SlotLeft(int slot) const { return left + (slot % columns) * pitchX; }
    double SlotTop(int slot) const { return top + (slot / columns) * pitchY; }
};

// The A4 sheets offered to everyone, by name ("A4-10" ... "A4-65").
const std::vector<sLabelSheet>& LabelSheetPresets();

// "" when every label lies on the page and no two overlap; otherwise a
// message naming the field to correct.
std::string CheckLabelSheet(const sLabelSheet& sheet);

// A length in millimetres as the sheets show it: at most two decimals, no
// trailing zeros ("86.4", "4.75", "0").
std::string MmText(double mm);

// velmo-cli's line of a sheet: "NAME\tCOLS×ROWS\tWIDTH×HEIGHT".
std::string LabelSheetListLine(const sLabelSheet& sheet);
// The window's name of a sheet: "A4-24  3×8  66×33.9 mm".
std::string LabelSheetCaption(const sLabelSheet& sheet);

// The fields of a sheet in the order the window and a sheet file list them,
// and their captions ("名前", "ラベルの幅", ..., "縦ピッチ").
enum class LabelSheetField { Name, Width, Height, Columns, Rows, Left, Top, PitchX, PitchY };
constexpr int kLabelSheetFieldCount = 9;
const char* LabelSheetFieldCaption(LabelSheetField field);
// The fields as typed in the window (full-width digits read as digits), one
// text per field in that order: "" with the sheet, or the message naming the
// field that is not a number. An empty pitch is the label's size.
std::string LabelSheetFromTexts(const std::vector<std::string>& texts, sLabelSheet& sheet);
// The sheet's fields as the window shows them.
std::vector<std::string> LabelSheetTexts(const sLabelSheet& sheet);

// The user's sheets, kept in section LABEL of the settings file in the
// order they were added. Entries that cannot be read are left out.
std::vector<sLabelSheet> ReadUserSheets(const IniFile& ini);
// Replaces the user's sheets in the settings file (SettingsError when it
// cannot be written).
void WriteUserSheets(IniFile& ini, const std::vector<sLabelSheet>& sheets);
// A user sheet to add or change: the sheet check, and a name that no
// preset and no other user sheet (but the one at index `replacing`) has.
std::string CheckUserSheet(const sLabelSheet& sheet, const std::vector<sLabelSheet>& userSheets, int replacing = -1);

// The sheet of that name: a preset, else a user sheet.
std::optional<sLabelSheet> FindLabelSheet(const std::string& name, const std::vector<sLabelSheet>& userSheets);

// A sheet file: "key=value" lines (name, width, height, columns, rows, left,
// top, pitch-x, pitch-y; the pitches default to the label's size, the name
// to defaultName), blank lines and lines starting with '#' ignored. False
// with a message naming the line or the field when it cannot be read; the
// sheet check is the caller's.
bool ParseLabelSheetFile(const std::string& text, const std::string& defaultName, sLabelSheet& sheet,
                         std::string& error);
