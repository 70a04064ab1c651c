// Where the records of an import come from, one at a time: the lines of a
// CSV file, or the rows of the first sheet of a workbook (.xlsx). Each
// record is the values a CSV line would hold, decoded to UTF-8; the import
// converts and checks them by the same rules whatever their source, and
// names the place of a record or a value through its source.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "common/formats/csv.h"
#include "common/formats/xlsxreader.h"

class ImportSource {
public:
    virtual ~ImportSource() = default;

    enum class Step { Record, End, Error };
    // The next record and its row (line) number. Lines and rows without
    // values are skipped, and so is the first one when the file has a header
    // (unseen: it is not even decoded). Error: ErrorPosition and ErrorReason
    // say why.
    virtual Step Next(std::vector<std::string>& values, int& row) = 0;
    // After Error: the value at fault (from 1), or 0 when the file as a
    // whole cannot be read; and why.
    int ErrorPosition() const { return errorPosition_; }
    const std::string& ErrorReason() const { return errorReason_; }

    // The number of values of every record of a source that is a table
    // (a sheet: its widest row; its rows end at their last cell, so a shorter
    // row has empty values at its end), known once Next has reached the end;
    // 0 for a source whose records have each their own count (a CSV file).
    virtual int Width() const { return 0; }

    // What the progress counts the records up to, when the source knows it
    // before they are read: the records of a CSV file, read once through
    // when opened; the rows a sheet states it has (its dimension: rows
    // without values count in it; a sheet that states none is counted as a
    // CSV file is). It may be exceeded by a hostile sheet. -1 when the
    // source does not know it.
    virtual long long Count() const { return -1; }

    // Places for messages. Of a record: "12行目", "/p/items.csv 12行目" (a
    // CSV file named when files are named), "items.xlsx 品目ﾃﾞｰﾀ 12行目"
    // (the file, the sheet). Of a value: "/p/items.csv 12行目 3項目目",
    // "items.xlsx 品目ﾃﾞｰﾀ C12". Of a record being written:
    // "/p/items.csv 12行目" (the row 0: the file alone).
    virtual std::string RowPlace(int row) const = 0;
    virtual std::string ValuePlace(int row, int position) const = 0;
    virtual std::string WritePlace(int row) const = 0;

protected:
    int errorPosition_ = 0;
    std::string errorReason_;
};

// The lines of a CSV file, read a piece at a time.
class CsvLineSource : public ImportSource {
public:
    // header: line 1 is skipped unseen. nameFiles: records are placed with
    // the file's path.
    CsvLineSource(std::string path, bool header, bool nameFiles);
    // False, with errno set, when the file cannot be read.
    bool Open() { return reader_.Open(path_); }
    const CsvFileReader& Reader() const { return reader_; }
    Step Next(std::vector<std::string>& values, int& row) override;
    long long Count() const override { return reader_.ValueLines(first_); }
    std::string RowPlace(int row) const override;
    std::string ValuePlace(int row, int position) const override;
    std::string WritePlace(int row) const override;

private:
    CsvFileReader reader_;
    std::string path_;
    bool nameFiles_;
    int first_;  // the first line read, from 1
};

// The rows of the first sheet of a workbook, read as they are needed. A row
// that holds nothing but blanks is skipped as a blank CSV line is; a row
// wider than the layout is handed on with all its values, for the import to
// refuse as a line with too many values (a header row too).
class XlsxRowSource : public ImportSource {
public:
    // columns: the layout's count of values. nameFiles: places name the
    // file by its path, else by its name alone.
    XlsxRowSource(std::string path, int columns, bool header, bool nameFiles, XlsxLimits limits = XlsxLimits());
    // False when the file cannot be read as a workbook: ErrorReason says why.
    bool Open();
    Step Next(std::vector<std::string>& values, int& row) override;
    int Width() const override { return width_; }
    long long Count() const override { return count_; }
    std::string RowPlace(int row) const override;
    std::string ValuePlace(int row, int position) const override;
    std::string WritePlace(int row) const override { return RowPlace(row); }

private:
    std::string Place() const;
    XlsxReader reader_;
    XlsxRow row_;
    std::string path_;
    int columns_;
    bool header_;
    bool nameFiles_;
    int width_ = 0;
    long long count_ = -1;
};
