#include "core/exchange/importsource.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "common/ucommon.h"

CsvLineSource::CsvLineSource(std::string path, bool header, bool nameFiles)
    : path_(std::move(path)), nameFiles_(nameFiles), first_(header ? 2 : 1) {}

ImportSource::Step CsvLineSource::Next(std::vector<std::string>& values, int& row) {
    CsvValueError bad;
    std::string_view line;
    while (reader_.NextLine(line, row)) {
        if (row < first_) continue;
        if (!reader_.Values(line, values, &bad)) {
            errorPosition_ = bad.position;
            errorReason_ = bad.reason;
            return Step::Error;
        }
        if (!values.empty()) return Step::Record;
    }
    if (reader_.Failed()) {
        errorPosition_ = 0;
        errorReason_ = std::strerror(errno);
        return Step::Error;
    }
    return Step::End;
}

std::string CsvLineSource::RowPlace(int row) const {
    return (nameFiles_ ? path_ + " " : std::string()) + std::to_string(row) + "行目";
}

std::string CsvLineSource::ValuePlace(int row, int position) const {
    return path_ + " " + std::to_string(row) + "行目 " + std::to_string(position) + "項目目";
}

std::string CsvLineSource::WritePlace(int row) const {
    return path_ + (row > 0 ? " " + std::to_string(row) + "行目" : std::string());
}

XlsxRowSource::XlsxRowSource(std::string path, int columns, bool header, bool nameFiles, XlsxLimits limits)
    : reader_(limits), path_(std::move(path)), columns_(columns), header_(header), nameFiles_(nameFiles) {}

bool XlsxRowSource::Open() {
    if (reader_.Open(path_)) {
        // Cells right of the layout are counted, never kept.
        reader_.KeepColumns(columns_);
        // What the import counts its records up to, for it to write them a
        // batch at a time as it reads them, holding none of the rest: the
        // rows the sheet states it has, as spreadsheet programs write it.
        // A sheet that states none is read once through first and its
        // records counted, as a CSV file's lines are.
        if (reader_.StatedRows() > 0) {
            count_ = std::max(0, reader_.StatedRows() - (header_ ? 1 : 0));
            return true;
        }
        std::vector<std::string> values;
        int row = 0;
        count_ = 0;
        while (Next(values, row) == Step::Record) ++count_;
        width_ = 0;
        if (reader_.Restart()) return true;
    }
    errorPosition_ = 0;
    errorReason_ = reader_.Error();
    return false;
}

ImportSource::Step XlsxRowSource::Next(std::vector<std::string>& values, int& row) {
    while (reader_.Next(row_)) {
        width_ = std::max(width_, row_.width);
        row = row_.number;
        values.swap(row_.cells);
        // Every row has the layout's values, empty ones where it has no cell;
        // a wider one has all of its own.
        values.resize(static_cast<size_t>(std::max(row_.width, columns_)));
        if (row_.width > columns_) return Step::Record;
        if (header_ && row == 1) continue;
        bool blank = true;
        for (const auto& v : values) blank = blank && Trim(v).empty();
        if (blank) continue;
        for (size_t i = 0; i < values.size(); ++i) {
            std::string why = CsvUtf8ValueProblem(values[i]);
            if (!why.empty()) {
                errorPosition_ = static_cast<int>(i) + 1;
                errorReason_ = why;
                return Step::Error;
            }
        }
        return Step::Record;
    }
    if (!reader_.Error().empty()) {
        errorPosition_ = 0;
        errorReason_ = reader_.Error();
        return Step::Error;
    }
    return Step::End;
}

std::string XlsxRowSource::Place() const {
    std::string file = nameFiles_ ? path_ : path_.substr(path_.rfind('/') + 1);
    return file + " " + reader_.SheetName();
}

std::string XlsxRowSource::RowPlace(int row) const { return Place() + " " + std::to_string(row) + "行目"; }

std::string XlsxRowSource::ValuePlace(int row, int position) const {
    return Place() + " " + XlsxCellName(position, row);
}
