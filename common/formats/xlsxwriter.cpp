#include "common/formats/xlsxwriter.h"

#include <unistd.h>
#include <xlsxwriter.h>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "common/fileutil.h"
#include "common/formats/csv.h"
#include "common/ucommon.h"

namespace {

// Columns as wide as their longest text, within bounds (in characters of
// the default font).
constexpr double kMinWidth = 6, kMaxWidth = 60;

// The width of a text in half-width characters: ASCII and half-width
// katakana take one, any other character two. Of a text of several lines,
// its longest line.
double DisplayWidth(std::string_view s) {
    double w = 0, line = 0;
    for (size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b == '\n') {
            w = std::max(w, line);
            line = 0;
            ++i;
            continue;
        }
        size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        bool half = b < 0x80 ||
                    (len == 3 && i + 2 < s.size() && b == 0xEF &&
                     ((static_cast<unsigned char>(s[i + 1]) == 0xBD && static_cast<unsigned char>(s[i + 2]) >= 0xA1) ||
                      (static_cast<unsigned char>(s[i + 1]) == 0xBE && static_cast<unsigned char>(s[i + 2]) <= 0x9F)));
        line += half ? 1 : 2;
        i += len;
    }
    return std::max(w, line);
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The text as the cell holds it: CR LF and a lone CR become LF; an
// underscore that begins what reads as an escape (_xHHHH_) is escaped
// itself (_x005F_).
std::string CellText(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '\r') {
            if (i + 1 < s.size() && s[i + 1] == '\n') ++i;
            out += '\n';
            continue;
        }
        if (c == '_' && i + 6 < s.size() && s[i + 1] == 'x' && IsHex(s[i + 2]) && IsHex(s[i + 3]) && IsHex(s[i + 4]) &&
            IsHex(s[i + 5]) && s[i + 6] == '_')
            out += "_x005F";
        out += c;
    }
    return out;
}

// The first characters of s, at most max UTF-16 units, never half a character.
std::string CutName(std::string_view s, size_t max) {
    std::string out;
    size_t n = 0;
    for (size_t i = 0; i < s.size();) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        size_t len = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
        size_t units = b >= 0xF0 ? 2 : 1;
        if (n + units > max) break;
        out.append(s.substr(i, len));
        n += units;
        i += len;
    }
    return out;
}

size_t Utf16Length(std::string_view s) {
    size_t n = 0;
    for (char c : s) {
        unsigned char b = static_cast<unsigned char>(c);
        if ((b & 0xC0) != 0x80) n += b >= 0xF0 ? 2 : 1;
    }
    return n;
}

std::string FoldAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
}

// libxlsxwriter writes its own diagnostics to stderr ("[ERROR][./src/
// packager.c:…]: Error creating '…' temp file"), then returns the error that
// the program reports in its own words. While one of its calls that can fail
// so runs, stderr is a sink that drops them.
class QuietLibrary {
public:
    QuietLibrary() : sink_(std::fopen("/dev/null", "w")) {
        if (!sink_) return;
        saved_ = stderr;
        stderr = sink_;
    }
    ~QuietLibrary() {
        if (!sink_) return;
        stderr = saved_;
        std::fclose(sink_);
    }
    QuietLibrary(const QuietLibrary&) = delete;
    QuietLibrary& operator=(const QuietLibrary&) = delete;

private:
    FILE* sink_;
    FILE* saved_ = nullptr;
};

}  // namespace

const char* OutputFileKind(bool workbook) { return workbook ? "Excelﾌｧｲﾙ" : "CSVﾌｧｲﾙ"; }

std::string XlsxSheetName(std::string_view wanted, const std::vector<std::string>& taken) {
    std::string base;
    for (char c : wanted)
        base += std::string_view("[]:*?/\\").find(c) == std::string_view::npos && c != '\n' && c != '\r' && c != '\t'
                    ? c
                    : '_';
    // A name may neither begin nor end with an apostrophe, nor be empty.
    if (!base.empty() && base.front() == '\'') base.front() = '_';
    base = CutName(base, 31);
    if (!base.empty() && base.back() == '\'') base.back() = '_';
    if (base.empty()) base = "Sheet";
    auto used = [&](const std::string& n) {
        for (const auto& t : taken)
            if (FoldAscii(t) == FoldAscii(n)) return true;
        return false;
    };
    std::string name = base;
    for (int k = 2; used(name); ++k) {
        std::string suffix = " (" + std::to_string(k) + ")";
        name = CutName(base, 31 - suffix.size()) + suffix;
    }
    return name;
}

struct XlsxBook::Impl {
    std::string path;  // the workbook file while it is written
    int lock = -1;     // held on it until it is removed
    lxw_workbook* wb = nullptr;
    lxw_worksheet* ws = nullptr;
    lxw_format *text = nullptr, *heading = nullptr, *money = nullptr, *whole = nullptr, *count = nullptr;
    std::vector<std::string> names;
    lxw_row_t row = 0;
    lxw_col_t col = 0;
    std::vector<double> widths;  // of the sheet being written
    lxw_error failed = LXW_NO_ERROR;

    void Check(lxw_error e) {
        if (e != LXW_NO_ERROR && failed == LXW_NO_ERROR) failed = e;
    }
    void Widen(double w) {
        if (widths.size() <= col) widths.resize(col + 1, 0);
        widths[col] = std::max(widths[col], w);
    }
    // The widths of the sheet being ended.
    void EndSheet() {
        if (!ws) return;
        for (size_t c = 0; c < widths.size(); ++c)
            Check(worksheet_set_column(ws, static_cast<lxw_col_t>(c), static_cast<lxw_col_t>(c),
                                       std::clamp(widths[c] + 2, kMinWidth, kMaxWidth), nullptr));
        widths.clear();
        ws = nullptr;
    }
};

XlsxBook::XlsxBook() : d_(std::make_unique<Impl>()) {
    std::error_code ec;
    std::string dir = std::filesystem::temp_directory_path(ec).string();
    if (dir.empty()) dir = "/tmp";
    // What killed exports left there goes first; this workbook's file is
    // locked while it lives.
    RemoveAbandonedTempFiles(dir, "velmo-", ".xlsx");
    d_->lock = CreateLockedTempFile(dir, "velmo-", ".xlsx", &d_->path);
    if (d_->lock < 0) {
        d_->path.clear();
        return;
    }
    // Rows are written in order and leave memory as they are written.
    lxw_workbook_options options = {};
    options.constant_memory = LXW_TRUE;
    QuietLibrary quiet;
    d_->wb = workbook_new_opt(d_->path.c_str(), &options);
    if (!d_->wb) return;
    auto format = [&](const char* pattern, bool bold = false) {
        lxw_format* f = workbook_add_format(d_->wb);
        format_set_num_format(f, pattern);
        if (bold) format_set_bold(f);
        return f;
    };
    // Text cells keep the text format, so that what is typed into them later
    // stays text as well.
    d_->text = format("@");
    d_->heading = format("@", true);
    d_->money = format("#,##0.##");
    d_->whole = format("#,##0");
    d_->count = d_->whole;
}

XlsxBook::~XlsxBook() {
    if (d_->wb) lxw_workbook_free(d_->wb);  // never finished: nothing is written
    if (!d_->path.empty()) unlink(d_->path.c_str());
    if (d_->lock >= 0) close(d_->lock);
}

void XlsxBook::AddSheet(std::string_view name) {
    d_->EndSheet();
    if (!d_->wb) return;
    std::string n = XlsxSheetName(name, d_->names);
    d_->names.push_back(n);
    QuietLibrary quiet;
    d_->ws = workbook_add_worksheet(d_->wb, n.c_str());
    if (!d_->ws) d_->Check(LXW_ERROR_INVALID_SHEETNAME_CHARACTER);
    d_->row = 0;
    d_->col = 0;
}

void XlsxBook::Headings(const std::vector<std::string>& texts) {
    if (!d_->ws) return;
    for (const auto& t : texts) {
        std::string cell = CellText(t);
        d_->Check(worksheet_write_string(d_->ws, d_->row, d_->col, cell.c_str(), d_->heading));
        d_->Widen(DisplayWidth(cell) + 1);
        ++d_->col;
    }
    worksheet_freeze_panes(d_->ws, d_->row + 1, 0);
    EndRow();
}

bool XlsxBook::Text(std::string_view utf8) {
    if (!d_->ws) return true;
    std::string cell = CellText(utf8);
    if (Utf16Length(cell) > kXlsxMaxText) return false;
    d_->Check(worksheet_write_string(d_->ws, d_->row, d_->col, cell.c_str(), d_->text));
    d_->Widen(DisplayWidth(cell));
    ++d_->col;
    return true;
}

void XlsxBook::Number(double v, XlsxPattern pattern) {
    if (!d_->ws) return;
    if (!std::isfinite(v)) {
        Empty();
        return;
    }
    lxw_format* f = nullptr;
    std::string shown;
    switch (pattern) {
        case XlsxPattern::Plain: shown = CsvNumberText(v); break;
        case XlsxPattern::Money:
            // "#,##0.##" of the windows writes no point after a whole number;
            // a spreadsheet's would, so whole numbers get "#,##0".
            shown = FormatMoney(v);
            f = shown.find('.') == std::string::npos ? d_->whole : d_->money;
            break;
        case XlsxPattern::Count:
            f = d_->count;
            shown = FormatInteger(v);
            break;
    }
    d_->Check(worksheet_write_number(d_->ws, d_->row, d_->col, v, f));
    d_->Widen(DisplayWidth(shown));
    ++d_->col;
}

void XlsxBook::Empty() { ++d_->col; }

void XlsxBook::EndRow() {
    ++d_->row;
    d_->col = 0;
}

bool XlsxBook::Finish(std::string& bytes, std::string& error) {
    if (!d_->wb) {
        error = "ﾜｰｸﾌﾞｯｸを作成できません。(一時ﾌｧｲﾙを作れません)";
        return false;
    }
    d_->EndSheet();
    lxw_error e;
    int why = 0;  // the system's reason of a failed write (a full folder)
    {
        QuietLibrary quiet;
        errno = 0;
        e = workbook_close(d_->wb);
        why = errno;
    }
    d_->wb = nullptr;
    if (d_->failed != LXW_NO_ERROR) e = d_->failed;
    if (e != LXW_NO_ERROR) {
        error = std::string("ﾜｰｸﾌﾞｯｸを作成できません。(") + lxw_strerror(e) +
                (why != 0 ? std::string(" ") + std::strerror(why) : std::string()) + ")";
        return false;
    }
    if (!ReadFile(d_->path, bytes)) {
        error = "ﾜｰｸﾌﾞｯｸを作成できません。(一時ﾌｧｲﾙ " + d_->path + " を読めません)";
        return false;
    }
    return true;
}
