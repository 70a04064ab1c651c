// .xlsx workbooks written with libxlsxwriter, for the exports: texts as
// string cells (a code 0012 stays 0012, a JAN code keeps its 13 digits),
// numbers as number cells with the display pattern of the windows, the
// heading row bold and frozen, column widths fitted to the texts.
//
// Texts are written as they stand, characters Shift-JIS cannot hold
// included; line breaks become the spreadsheet's line break (LF), as a
// spreadsheet program saves them. A text that looks like the format's
// escape (_x0041_) is escaped itself, so that it reads back unchanged.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// How a number cell shows its value.
enum class XlsxPattern {
    Plain,  // as it is: 12, 12.5
    Money,  // "#,##0.##" as the windows show it: 1,200 and 1,234.5 (no point after a whole number)
    Count,  // "#,##0": package counts and amounts
};

// The most characters a cell holds (UTF-16 units, as spreadsheet programs
// count them).
constexpr size_t kXlsxMaxText = 32767;

class XlsxBook {
public:
    XlsxBook();
    ~XlsxBook();
    XlsxBook(const XlsxBook&) = delete;
    XlsxBook& operator=(const XlsxBook&) = delete;

    // Starts a sheet. The name is made one a sheet can have: characters
    // []:*?/\ become '_', it is cut to 31 characters, and a name already
    // given (compared without regard to case) gets " (2)", " (3)", ...
    void AddSheet(std::string_view name);
    // The heading row: bold, and frozen when the rows below scroll.
    void Headings(const std::vector<std::string>& texts);
    // False, and nothing written, for a text longer than a cell can hold
    // (kXlsxMaxText characters).
    bool Text(std::string_view utf8);
    void Number(double v, XlsxPattern pattern);
    // A cell without a value.
    void Empty();
    void EndRow();

    // Writes the workbook and hands its bytes over; the book is finished
    // then. False with a message when it could not be written.
    bool Finish(std::string& bytes, std::string& error);

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// The kind of an output file, as messages name it: "Excelﾌｧｲﾙ" for a
// workbook, "CSVﾌｧｲﾙ" for a CSV file.
const char* OutputFileKind(bool workbook);

// The name a sheet gets for wanted, given the names of the sheets before it.
std::string XlsxSheetName(std::string_view wanted, const std::vector<std::string>& taken);
