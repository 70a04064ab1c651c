// A small reader of .xlsx workbooks (Office Open XML spreadsheets), for the
// imports: the list of sheets, the cells of one sheet row by row, the shared
// strings and the number formats that make a number a date. The zip is read
// with minizip, the XML with expat; nothing else of the format is read.
//
// Cells become texts as a spreadsheet shows them, so that a row can go where
// a CSV line goes:
//  - strings (shared, inline, a formula's text result) as they stand, with
//    the format's escapes (_x000D_, _x005F_) decoded; phonetic runs (rPh)
//    are left out;
//  - numbers as their shortest text: 12, not 12.0; 12.5; 1E+20 as a CSV
//    export writes it (CsvNumberText);
//  - numbers formatted as dates or times as the format shows them
//    ("yyyy/m/d" gives 2024/5/1; the built-in formats as a Japanese
//    spreadsheet shows them); date cells (t="d", an ISO 8601 text) the same
//    way, as 2024/5/1 when their format shows no date;
//  - TRUE and FALSE; error values as their text (#N/A).
//
// A hostile file is refused with a message, never read without bound:
// a file that is no zip, a zip without a workbook or sheet, a part larger
// than XlsxLimits::partBytes when inflated (counted as it is inflated, not
// taken from the zip's directory), a row number or column beyond the
// limits, XML with a document type declaration (so no entity is ever
// expanded, internal or external), a shared string index out of range, a
// cell address that is not one, rows or cells out of order, more entries of
// a kind (cell formats, sheets, shared strings ...) than XlsxLimits allows.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/formats/xlsxcells.h"

// What a workbook may hold. A small file can inflate to a large part, and a
// large part can hold millions of tiny entries (an empty cell format
// "<xf/>" is five bytes): each kind of entry is counted as it is read and
// refused beyond its limit, so that what the reader holds stays small
// whatever the file.
struct XlsxLimits {
    uint64_t partBytes = 1ull << 30;   // one part (sheet, shared strings, ...) inflated
    uint64_t listBytes = 64ull << 20;  // the parts that list sheets, relationships and formats
    int rows = 1048576;                // row numbers of a sheet, as in spreadsheet programs
    int columns = 16384;               // columns: A to XFD
    uint64_t valueBytes = 1ull << 30;  // the texts of all cells handed out by Next in one reading
    int cellFormats = 64000;           // cell formats of the styles, as spreadsheet programs hold them
    int numberFormats = 64000;         // number formats of the styles
    int sheets = 64000;                // sheets of the workbook
    int relationships = 128000;        // relationships of one part: one per sheet and the workbook's own
    int sharedStrings = 1 << 24;       // shared strings (16,777,216: sixteen per row of a full sheet)
};

struct XlsxRow {
    int number = 0;  // the row's number in the sheet, from 1
    // Column of the row's last cell, from 1. Cells count whether or not they
    // hold a value (a formatted empty cell is a cell).
    int width = 0;
    // Texts of columns 1 to min(width, KeepColumns): "" where the row has no
    // cell or an empty one.
    std::vector<std::string> cells;
};

class XlsxReader {
public:
    explicit XlsxReader(XlsxLimits limits = XlsxLimits());
    ~XlsxReader();
    XlsxReader(const XlsxReader&) = delete;
    XlsxReader& operator=(const XlsxReader&) = delete;

    // Opens the workbook and its first worksheet, or the sheet named.
    // False with Error() when the file cannot be read as a workbook.
    bool Open(const std::string& path, const std::string& sheet = std::string());
    // The worksheets of the workbook in their order, and the one being read.
    const std::vector<std::string>& SheetNames() const;
    const std::string& SheetName() const;

    // Cells right of column n are counted in a row's width but not kept
    // (0: all are kept).
    void KeepColumns(int n);

    // The next row that has cells. False at the end of the sheet, or on an
    // error: then Error() says why.
    bool Next(XlsxRow& row);
    // The last row of the range the sheet states it uses (its dimension,
    // which spreadsheet programs write before the rows); 0 when it states
    // none. Rows without values count in it: it says how far the sheet
    // goes, not how many rows it has.
    int StatedRows() const;
    // Reads the sheet again from its first row (the workbook's strings and
    // formats are kept). False with Error() when it cannot.
    bool Restart();

    // Why the file cannot be read (Japanese, for a message); "" when it can.
    const std::string& Error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

// True when a path names a workbook: it ends in .xlsx, in any case.
bool IsXlsxPath(std::string_view path);
