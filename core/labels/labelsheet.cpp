/*
 * Describes A4 label sheets and moves them between their forms: the built-in presets, the window's
 * one text per field, a key=value sheet file, and numbered entries in the LABEL section of the
 * settings file. The kFields table ties each field's position in LabelSheetField order to its
 * sheet-file key and caption. The parsers, checks and messages all index that table by number.
 * CheckLabelSheet checks ranges first, then the layout one axis at a time through CheckAxis;
 * CheckUserSheet adds a unique name on top. MmText formats every length written, so each one
 * carries at most two decimals.
 */
#include "core/labels/labelsheet.h"

#include <charconv>
#include <cmath>

#include "common/settings.h"
#include "common/ucommon.h"

namespace {

// Lengths are typed to a hundredth of a millimetre; sums of them may be off
// by a rounding error in the last place.
constexpr double kEps = 0.005;

// Section of the settings file that holds the user's sheets: SHEETS is their count, and entries
// are numbered from 1 (see Key).
const char* const kSection = "LABEL";

// A pitch of 0, the default, means the labels touch, so the pitch becomes the label's size. A4-10
// gets pitchX 86.4 and pitchY 50.8; A4-65 passes 40.6, leaving 2.5 mm between its 38.1 mm columns.
sLabelSheet Preset(const char* name, double w, double h, int cols, int rows, double left, double top, double pitchX = 0,
                   double pitchY = 0) {
    return {name, w, h, cols, rows, left, top, pitchX > 0 ? pitchX : w, pitchY > 0 ? pitchY : h};
}

// The fields as a sheet file, the window and the messages name them, in the
// order of LabelSheetField.
struct Field {
    const char* key;      // sheet file
    const char* caption;  // window, messages
};
// Indexed by the integer value of LabelSheetField. The code below also uses the bare indexes 3 and
// 4 for the counts and 7 and 8 for the pitches, so this order must stay as it is.
const Field kFields[kLabelSheetFieldCount] = {
    {"name", "名前"},   {"width", "ラベルの幅"}, {"height", "ラベルの高さ"}, {"columns", "列数"},     {"rows", "行数"},
    {"left", "左余白"}, {"top", "上余白"},       {"pitch-x", "横ピッチ"},    {"pitch-y", "縦ピッチ"},
};
// Named entries so messages need no index; each must match its position in kFields.
const Field& kName = kFields[0];
const Field& kWidth = kFields[1];
const Field& kHeight = kFields[2];
const Field& kColumns = kFields[3];
const Field& kRows = kFields[4];
const Field& kLeft = kFields[5];
const Field& kTop = kFields[6];
const Field& kPitchX = kFields[7];
const Field& kPitchY = kFields[8];

std::string Mm(double v) { return MmText(v) + " mm"; }

// One direction of the sheet: the label's size, the count, the margin and
// the pitch along it, and the page's length.
std::string CheckAxis(double size, int count, double margin, double pitch, double page, const Field& sizeF,
                      const Field& countF, const Field& marginF, const Field& pitchF, const char* pageCaption,
                      const char* edgeCaption) {
    // The overlap check only applies with two or more labels, because a single label never uses
    // the pitch. kEps lets a pitch typed equal to the size pass despite rounding.
    if (count > 1 && pitch + kEps < size)
        return std::string(pitchF.caption) + " (" + Mm(pitch) + ") が" + sizeF.caption + " (" + Mm(size) +
               ") より小さいため、ラベルが重なります。";
    // Checked before the far edge, so a single label that does not fit is reported against its
    // margin and size rather than against the count and pitch.
    if (margin + size > page + kEps)
        return std::string(marginF.caption) + "と" + sizeF.caption + "の和 (" + Mm(margin + size) + ") が用紙の" +
               pageCaption + " (" + Mm(page) + ") を超えています。";
    // Far edge of the last label. For A4-21 across: 7.2 + 2 × 63.5 + 63.5 = 197.7, within 210.
    // Down: 15.15 + 6 × 38.1 + 38.1 = 281.85, within 297.
    double end = margin + (count - 1) * pitch + size;
    if (end > page + kEps)
        return std::string(countF.caption) + "と" + pitchF.caption + ": " + edgeCaption +
               "のラベルが用紙からはみ出します (" + edgeCaption + " " + Mm(end) + "、用紙の" + pageCaption + " " +
               Mm(page) + ")。";
    // An empty result means this axis passes.
    return "";
}

// isfinite rejects NaN and infinities as well as zero and negatives.
bool Positive(double v) { return std::isfinite(v) && v > 0; }
bool NotNegative(double v) { return std::isfinite(v) && v >= 0; }

// Settings key of user sheet n: Key(2, "NAME") is "SHEET2NAME" and Key(2, "") is "SHEET2".
std::string Key(int n, const char* suffix) { return "SHEET" + std::to_string(n) + suffix; }

// Full-width digits are turned half-width before parsing, as the window accepts them.
std::optional<double> Number(const std::string& text) { return ParseFloat(HalfWidthNumber(text)); }

}  // namespace

const std::vector<sLabelSheet>& LabelSheetPresets() {
    // Built on the first call and shared afterwards; the returned reference stays valid for the
    // whole run.
    static const std::vector<sLabelSheet> presets = {
        Preset("A4-10", 86.4, 50.8, 2, 5, 18.6, 21.2),
        Preset("A4-12", 86.4, 42.3, 2, 6, 18.6, 21.2),
        Preset("A4-18", 70, 42.3, 3, 6, 0, 21.2),
        Preset("A4-21", 63.5, 38.1, 3, 7, 7.2, 15.15),
        Preset("A4-24", 66, 33.9, 3, 8, 6, 12.9),
        Preset("A4-44", 48.3, 25.4, 4, 11, 8.4, 8.8),
        Preset("A4-65", 38.1, 21.2, 5, 13, 4.75, 10.92, 40.6),
    };
    return presets;
}

std::string CheckLabelSheet(const sLabelSheet& s) {
    // The checks run in field order and stop at the first failure, so the message names the first
    // wrong field.
    if (Trim(s.name).empty()) return "シートの名前を入力してください。";
    // A tab would split the tab-separated LabelSheetListLine, and a line break would split a sheet
    // file's one-line entries.
    if (s.name.find_first_of("\t\r\n") != std::string::npos) return "シートの名前にタブや改行は使えません。";
    if (!Positive(s.width)) return std::string(kWidth.caption) + "は 0 より大きい数を入力してください。";
    if (!Positive(s.height)) return std::string(kHeight.caption) + "は 0 より大きい数を入力してください。";
    if (s.columns < 1 || s.columns > 100)
        return std::string(kColumns.caption) + "は 1 から 100 の整数を入力してください。";
    if (s.rows < 1 || s.rows > 100) return std::string(kRows.caption) + "は 1 から 100 の整数を入力してください。";
    if (!NotNegative(s.left)) return std::string(kLeft.caption) + "は 0 以上の数を入力してください。";
    if (!NotNegative(s.top)) return std::string(kTop.caption) + "は 0 以上の数を入力してください。";
    // A pitch matters only with more than one label along its axis, so a single column may keep
    // any pitch.
    if (s.columns > 1 && !Positive(s.pitchX))
        return std::string(kPitchX.caption) + "は 0 より大きい数を入力してください。";
    if (s.rows > 1 && !Positive(s.pitchY))
        return std::string(kPitchY.caption) + "は 0 より大きい数を入力してください。";
    // The width axis is checked first; the height axis is only checked when the width axis passes.
    std::string m = CheckAxis(s.width, s.columns, s.left, s.pitchX, kLabelPageWidth, kWidth, kColumns, kLeft, kPitchX,
                              "幅", "右端");
    if (m.empty())
        m = CheckAxis(s.height, s.rows, s.top, s.pitchY, kLabelPageHeight, kHeight, kRows, kTop, kPitchY, "高さ",
                      "下端");
    return m;
}

std::string MmText(double mm) {
    char buf[64];
    // Rounds to hundredths before formatting, and adding 0.0 turns a negative zero from the
    // rounding into a positive zero. Fixed format with two decimals gives "86.40" for 86.4 and
    // "0.00" for 0.
    auto r = std::to_chars(buf, buf + sizeof buf, std::round(mm * 100) / 100 + 0.0, std::chars_format::fixed, 2);
    std::string s(buf, r.ptr);
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s == "-0" ? "0" : s;
}

// Casts the enum to its position in kFields, so the enum and the table must share their order.
const char* LabelSheetFieldCaption(LabelSheetField field) { return kFields[static_cast<int>(field)].caption; }

// Fills a local sheet and assigns it only on success, so refused texts leave the caller's sheet as
// it was. There is no layout check here; that is CheckLabelSheet's. texts.at throws
// std::out_of_range when fewer than nine texts are given.
std::string LabelSheetFromTexts(const std::vector<std::string>& texts, sLabelSheet& sheet) {
    sLabelSheet s;
    s.name = Trim(texts.at(0));
    // Length fields by index. A null entry marks the name or a count, which are handled
    // separately.
    double* lengths[] = {nullptr, &s.width, &s.height, nullptr, nullptr, &s.left, &s.top, &s.pitchX, &s.pitchY};
    for (int f = 1; f < kLabelSheetFieldCount; ++f) {
        std::string text = Trim(texts.at(static_cast<size_t>(f)));
        // Only the pitches (7 and 8) may be blank. They take the label's size, already read
        // because width and height come earlier in the loop: a width of 63.5 with a blank pitch-x
        // gives pitchX 63.5.
        if (text.empty() && f >= 7) {
            *lengths[f] = f == 7 ? s.width : s.height;
            continue;
        }
        // The counts are read as integers and limited to 1 to 100 here, unlike the lengths, which
        // are range-checked only by CheckLabelSheet.
        if (f == 3 || f == 4) {
            auto v = ParseInt(HalfWidthNumber(text));
            if (!v || *v < 1 || *v > 100)
                return std::string(kFields[f].caption) + "は 1 から 100 の整数を入力してください。";
            (f == 3 ? s.columns : s.rows) = static_cast<int>(*v);
            continue;
        }
        auto v = Number(text);
        if (!v) return std::string(kFields[f].caption) + "は mm の数を入力してください。";
        *lengths[f] = *v;
    }
    sheet = s;
    return "";
}

// Same order as LabelSheetFromTexts reads. Feeding these texts back gives the same sheet, with its
// lengths rounded to hundredths.
std::vector<std::string> LabelSheetTexts(const sLabelSheet& s) {
    return {s.name,         MmText(s.width), MmText(s.height), std::to_string(s.columns), std::to_string(s.rows),
            MmText(s.left), MmText(s.top),   MmText(s.pitchX), MmText(s.pitchY)};
}

std::string LabelSheetListLine(const sLabelSheet& s) {
    return s.name + "\t" + std::to_string(s.columns) + "×" + std::to_string(s.rows) + "\t" + MmText(s.width) + "×" +
           MmText(s.height);
}

std::string LabelSheetCaption(const sLabelSheet& s) {
    return s.name + "  " + std::to_string(s.columns) + "×" + std::to_string(s.rows) + "  " + MmText(s.width) + "×" +
           MmText(s.height) + " mm";
}

// Entries run from 1 to SHEETS. An entry with an empty name or value, or any part that does not
// parse, is skipped without stopping the rest. The sheets read are not passed through
// CheckLabelSheet.
std::vector<sLabelSheet> ReadUserSheets(const IniFile& ini) {
    std::vector<sLabelSheet> out;
    int count = ini.ReadInteger(kSection, "SHEETS", 0);
    for (int n = 1; n <= count; ++n) {
        sLabelSheet s;
        s.name = ini.ReadString(kSection, Key(n, "NAME"), "");
        std::string value = ini.ReadString(kSection, Key(n, ""), "");
        if (s.name.empty() || value.empty()) continue;
        // Positions in the comma list written by WriteUserSheets. counts is only reached at i 2
        // and 3, where lengths is null.
        double* lengths[] = {&s.width, &s.height, nullptr, nullptr, &s.left, &s.top, &s.pitchX, &s.pitchY};
        int* counts[] = {nullptr, nullptr, &s.columns, &s.rows};
        bool ok = true;
        for (int i = 0; i < 8 && ok; ++i) {
            // Tokens are counted from 1.
            std::string part = GetToken(value, i + 1, ",");
            if (lengths[i]) {
                auto v = Number(part);
                ok = v.has_value();
                if (ok) *lengths[i] = *v;
            } else {
                auto v = ParseInt(part);
                // Counts stored here accept 0 to 1000, a wider range than the window's 1 to 100.
                ok = v && *v >= 0 && *v <= 1000;
                if (ok) *counts[i] = static_cast<int>(*v);
            }
        }
        if (ok) out.push_back(s);
    }
    return out;
}

// Every key goes out in a single WriteStrings call: SHEETS holds the new count, and entries 1 to
// size hold each name and comma list in the order ReadUserSheets reads them.
void WriteUserSheets(IniFile& ini, const std::vector<sLabelSheet>& sheets) {
    int old = ini.ReadInteger(kSection, "SHEETS", 0);
    std::vector<std::pair<std::string, std::string>> values;
    values.emplace_back("SHEETS", std::to_string(sheets.size()));
    int n = 0;
    for (const auto& s : sheets) {
        ++n;
        values.emplace_back(Key(n, "NAME"), s.name);
        values.emplace_back(Key(n, ""), MmText(s.width) + "," + MmText(s.height) + "," + std::to_string(s.columns) +
                                            "," + std::to_string(s.rows) + "," + MmText(s.left) + "," + MmText(s.top) +
                                            "," + MmText(s.pitchX) + "," + MmText(s.pitchY));
    }
    // Entries of sheets removed since are emptied.
    for (++n; n <= old; ++n) {
        // For example, with 5 entries stored and 3 sheets passed, entries 4 and 5 are blanked;
        // ReadUserSheets would skip them anyway, since the count is now 3.
        values.emplace_back(Key(n, "NAME"), "");
        values.emplace_back(Key(n, ""), "");
    }
    ini.WriteStrings(kSection, values);
}

// replacing is the index of the user sheet being edited, so that sheet does not clash with its own
// name; -1 when adding a sheet.
std::string CheckUserSheet(const sLabelSheet& sheet, const std::vector<sLabelSheet>& userSheets, int replacing) {
    std::string m = CheckLabelSheet(sheet);
    if (!m.empty()) return m;
    bool taken = false;
    // Names are compared exactly, including case and spaces, and a preset's name is refused too.
    for (const auto& p : LabelSheetPresets()) taken = taken || p.name == sheet.name;
    for (size_t i = 0; i < userSheets.size(); ++i)
        taken = taken || (static_cast<int>(i) != replacing && userSheets[i].name == sheet.name);
    if (taken) return "名前「" + sheet.name + "」のシートはすでにあります。";
    return "";
}

// Presets are searched first, so a user sheet named like a preset is never returned;
// CheckUserSheet refuses such names.
std::optional<sLabelSheet> FindLabelSheet(const std::string& name, const std::vector<sLabelSheet>& userSheets) {
    for (const auto& p : LabelSheetPresets())
        if (p.name == name) return p;
    for (const auto& s : userSheets)
        if (s.name == name) return s;
    return std::nullopt;
}

// Writes sheet only on success. A key that appears again overrides its earlier value.
bool ParseLabelSheetFile(const std::string& text, const std::string& defaultName, sLabelSheet& sheet,
                         std::string& error) {
    sLabelSheet s;
    s.name = defaultName;
    bool seen[kLabelSheetFieldCount] = {};
    size_t from = 0;
    // Using from <= size lets a last line without a newline be read; text ending in '\n' gives one
    // final empty line, which is skipped.
    for (int lineNo = 1; from <= text.size(); ++lineNo) {
        size_t end = text.find('\n', from);
        if (end == std::string::npos) end = text.size();
        std::string line = Trim(text.substr(from, end - from));
        from = end + 1;
        if (line.empty() || line[0] == '#') continue;
        size_t eq = line.find('=');
        std::string key = Trim(line.substr(0, eq == std::string::npos ? line.size() : eq));
        std::string value = eq == std::string::npos ? "" : Trim(line.substr(eq + 1));
        int f = 0;
        while (f < kLabelSheetFieldCount && key != kFields[f].key) ++f;
        // A line without '=' or with an unknown key ends the parse. Line numbers count from 1 and
        // include blank and comment lines.
        if (eq == std::string::npos || f == kLabelSheetFieldCount) {
            error = "シートファイルの " + std::to_string(lineNo) +
                    " 行目が読めません (name, width, height, columns, rows, left, top, pitch-x, pitch-y "
                    "を key=value の形で書いてください): " +
                    line;
            return false;
        }
        seen[f] = true;
        const Field& field = kFields[f];
        if (f == 0) {
            s.name = value;
            continue;
        }
        if (f == 3 || f == 4) {
            auto v = ParseInt(HalfWidthNumber(value));
            if (!v || *v < 1 || *v > 100) {
                error =
                    std::string(field.key) + " (" + field.caption + ") は 1 から 100 の整数で書いてください: " + value;
                return false;
            }
            (f == 3 ? s.columns : s.rows) = static_cast<int>(*v);
            continue;
        }
        auto v = Number(value);
        if (!v) {
            error = std::string(field.key) + " (" + field.caption + ") は mm の数で書いてください: " + value;
            return false;
        }
        double* targets[] = {nullptr, &s.width, &s.height, nullptr, nullptr, &s.left, &s.top, &s.pitchX, &s.pitchY};
        *targets[f] = *v;
    }
    // Width through top (fields 1 to 6) must appear; the name falls back to defaultName and the
    // pitches to the label's size.
    for (int f = 1; f <= 6; ++f)
        if (!seen[f]) {
            error = std::string("シートファイルに ") + kFields[f].key + " (" + kFields[f].caption + ") がありません。";
            return false;
        }
    // Done after the loop, so the label's size is known whatever order the file's lines are in.
    if (!seen[7]) s.pitchX = s.width;
    if (!seen[8]) s.pitchY = s.height;
    sheet = s;
    return true;
}
