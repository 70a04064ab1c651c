/*
 * Exports and imports the planning values of two layouts: item lead times (code, days) and line
 * yields (two codes, percent). Export reads every row inside one read transaction, then builds the
 * whole output in memory, either a one-sheet workbook or Shift-JIS CSV lines, before writing the
 * file. Import reads and checks every record of a CSV or workbook source before any write, then
 * puts them through clsPlanningInputPuts inside a StructureWrite, watching the history first and
 * committing only after every record was accepted. Both return an empty string on success, else
 * the message to show.
 */
#include "core/exchange/planningexchange.h"

#include <cerrno>
#include <cstring>
#include <memory>

#include "common/fileutil.h"
#include "common/formats/csv.h"
#include "common/formats/sjis.h"
#include "common/formats/xlsxreader.h"
#include "common/formats/xlsxwriter.h"
#include "common/ucommon.h"
#include "core/exchange/importsource.h"
#include "core/planning/leadtime.h"
#include "core/structure/structwrite.h"
#include "datastore/engine.h"
#include "datastore/history.h"

namespace {

// Up to this many records an import watches each for the history.
constexpr size_t kWatchOneByOne = 2000;

// The text of one layout: its name for messages and its heading row, whose size is also the count
// of values a record must have.
struct LayoutText {
    const char* name;  // as messages name the layout
    std::vector<std::string> headings;
};

// Any layout other than LeadTimes gets the yield text.
const LayoutText& TextOf(PlanningLayout l) {
    static const LayoutText lead{"手配日数", {"CD", "LEADDAYS"}};
    static const LayoutText yield{"歩留まり", {"CD1", "CD2", "YIELD"}};
    return l == PlanningLayout::LeadTimes ? lead : yield;
}

// A whole number within low..high as a field holds it (blanks around it
// allowed), or the message of the range.
bool WholeInRange(const std::string& value, int low, int high, int& out) {
    // At most four digits, so stoi never overflows: "12345", "-1" and "" fail, " 07 " gives 7.
    // Returns false when out of range, with out already set.
    std::string t = Trim(value);
    if (t.empty() || t.size() > 4 || t.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stoi(t);
    return out >= low && out <= high;
}

}  // namespace

std::string ExportPlanning(Database& db, PlanningLayout layout, const std::string& path, bool header, bool xlsx) {
    const LayoutText& x = TextOf(layout);
    std::vector<std::vector<std::string>> rows;
    {
        ReadTransaction tx(db);
        if (layout == PlanningLayout::LeadTimes) {
            for (const auto& l : ReadLeadTimes(db)) rows.push_back({l.Code, std::to_string(l.Days)});
        } else {
            for (const auto& y : ReadYields(db)) rows.push_back({y.Parent, y.Child, std::to_string(y.Percent)});
        }
    }
    std::string bytes;
    if (xlsx) {
        XlsxBook book;
        book.AddSheet(x.name);
        if (header) book.Headings(x.headings);
        for (const auto& r : rows) {
            // Every value but the last is written as text; the last came from to_string of an int,
            // so stod gives back that exact whole number.
            for (size_t i = 0; i + 1 < r.size(); ++i) book.Text(r[i]);
            book.Number(std::stod(r.back()), XlsxPattern::Plain);
            book.EndRow();
        }
        std::string error;
        if (!book.Finish(bytes, error))
            return std::string(x.name) + "のｴｸｽﾎﾟｰﾄに失敗しました。[" + path + "]\n" + error;
    } else {
        if (header) bytes += CsvJoinValues(x.headings) + "\r\n";
        for (const auto& r : rows) {
            std::string line, sjis, bad;
            for (size_t i = 0; i < r.size(); ++i) CsvAppendValue(line, r[i], i == 0);
            // One line that Shift-JIS cannot hold stops the export before the file is touched; the
            // message names that row's first code.
            if (!ToSjisExact(line, sjis, &bad))
                return std::string(x.name) + "の品番 " + r[0] + " はShift-JISで書けない文字 " + bad +
                       " を含むため、CSVﾌｧｲﾙに書き出せません。";
            bytes += sjis + "\r\n";
        }
    }
    // The file is written only after every row has been converted, so any earlier failure leaves
    // the path as it was.
    if (!WriteFileAtomic(path, bytes))
        return std::string(x.name) + "の" + OutputFileKind(xlsx) + "を書き込めません。[" + path + ": " +
               std::strerror(errno) + "]";
    return "";
}

std::string ImportPlanning(Database& db, PlanningLayout layout, const std::string& path, bool header, bool nameFiles,
                           long long* count) {
    const LayoutText& x = TextOf(layout);
    const size_t ncol = x.headings.size();
    if (!FileExists(path)) return std::string(x.name) + "のｲﾝﾎﾟｰﾄ元ﾌｧｲﾙがありません。[" + path + "]";
    std::unique_ptr<ImportSource> source;
    // A workbook source gets the layout's width, so shorter rows come back padded with empty
    // values and only a wider row can fail the count check below.
    if (IsXlsxPath(path)) {
        auto sheet = std::make_unique<XlsxRowSource>(path, static_cast<int>(ncol), header, nameFiles);
        if (!sheet->Open())
            return std::string(x.name) + "のｲﾝﾎﾟｰﾄ元ﾌｧｲﾙを読み込めません。[" + path + "]\n" + sheet->ErrorReason();
        source = std::move(sheet);
    } else {
        auto lines = std::make_unique<CsvLineSource>(path, header, nameFiles);
        if (!lines->Open())
            return std::string(x.name) + "のｲﾝﾎﾟｰﾄ元ﾌｧｲﾙを読み込めません。[" + path + ": " + std::strerror(errno) + "]";
        // A CSV in an encoding the reader refuses is rejected before any record is read.
        if (!lines->Reader().RefusedEncoding().empty())
            return std::string(x.name) + "の読み込みCSVは" + lines->Reader().RefusedEncoding() +
                   "で書かれているため読み込めません。[" + path +
                   "]\nShift-JISかUTF-8で保存したﾌｧｲﾙを指定してください。";
        source = std::move(lines);
    }
    // Every record read and checked first: a file in error writes nothing.
    struct Record {
        std::vector<std::string> codes;
        int value;
        int row;
    };
    std::vector<Record> records;
    std::vector<std::string> v;
    int n = 0;
    while (true) {
        ImportSource::Step step = source->Next(v, n);
        if (step == ImportSource::Step::End) break;
        if (step == ImportSource::Step::Error)
            return std::string(x.name) + "の読み込みCSVの値を読み込めません。[" +
                   (source->ErrorPosition() > 0 ? source->ValuePlace(n, source->ErrorPosition()) : path) + "]\n" +
                   source->ErrorReason();
        // A record must have exactly the layout's count: two for lead times, three for yields.
        if (v.size() != ncol)
            return std::string(x.name) + "の読み込みCSVの形式が正しくありません。[" + source->RowPlace(n) + "]\n1行に" +
                   std::to_string(ncol) + "個の値が必要ですが、" + std::to_string(v.size()) + "個あります。";
        Record r{{}, 0, n};
        // All values but the last are codes, trimmed; an empty one rejects the file.
        for (size_t c = 0; c + 1 < ncol; ++c) {
            r.codes.push_back(Trim(v[c]));
            if (r.codes.back().empty())
                return std::string(x.name) + "の読み込みCSVに品番のない行があります。[" + source->RowPlace(n) + "]";
        }
        const bool lead = layout == PlanningLayout::LeadTimes;
        // Lead days must lie in 0..kMaxLeadDays, yields in kMinYield..kMaxYield.
        if (!WholeInRange(v.back(), lead ? 0 : kMinYield, lead ? kMaxLeadDays : kMaxYield, r.value))
            return std::string(x.name) + "の読み込みCSVの値が正しくありません。[" +
                   source->ValuePlace(n, static_cast<int>(ncol)) + " \"" + v.back() + "\"]\n" +
                   (lead ? LeadDaysTextMessage("x") : YieldTextMessage("x"));
        records.push_back(std::move(r));
    }
    StructureWrite w(db);
    // The history compares the records the file names, one by one; a long
    // file compares the whole table once instead, and a long file into data
    // with no value of its kind stored is one row with its count, as an
    // import records a table filled from empty.
    const char* kind = layout == PlanningLayout::LeadTimes ? hist::kItem : hist::kLine;
    const char* table = layout == PlanningLayout::LeadTimes ? kItemLeadTable : kLineYieldTable;
    // Filling: more than kWatchOneByOne records into a table with no additive rows, recorded
    // afterwards as one summary row instead of being watched.
    const bool filling = records.size() > kWatchOneByOne && !HasAdditiveRows(db, table);
    // Example: 2001 records into a table that has rows watch the whole kind with an empty key;
    // 2000 or fewer watch each record by its codes.
    if (records.size() > kWatchOneByOne) {
        if (!filling) HistoryOf(db).Watch(kind, {});
    } else {
        for (const auto& r : records) {
            if (layout == PlanningLayout::LeadTimes)
                HistoryOf(db).Watch(kind, {{"CD", r.codes[0]}});
            else
                HistoryOf(db).Watch(kind, {{"CD1", r.codes[0]}, {"CD2", r.codes[1]}});
        }
    }
    clsPlanningInputPuts puts(db);
    // Messages name the record by the row it was read from, kept in Record.
    auto refusal = [&](const Record& r, const std::string& why) {
        return std::string(x.name) + "をｲﾝﾎﾟｰﾄできません。[" + source->RowPlace(r.row) + "]\n" + why;
    };
    try {
        for (const auto& r : records) {
            try {
                if (layout == PlanningLayout::LeadTimes)
                    puts.LeadTime(r.codes[0], r.value);
                else
                    puts.Yield(r.codes[0], r.codes[1], r.value);
            } catch (const PlanningInputError& e) {
                // An unknown item or line: the whole import is undone.
                return refusal(r, e.what());
            }
        }
        // Queued writes are sent here; a record found missing at this point raises StaleRowError
        // rather than PlanningInputError.
        db.FlushQueued();
    } catch (const StaleRowError&) {
        // A record found missing by a write sent without waiting.
        const long long tag = db.FailedTag();
        // The failed tag is taken as a 1-based index into records: tag 3 is records[2]. A tag
        // outside 1..size is not one of these records and is rethrown.
        if (tag < 1 || tag > static_cast<long long>(records.size())) throw;
        const Record& r = records[static_cast<size_t>(tag - 1)];
        return refusal(r, layout == PlanningLayout::LeadTimes
                              ? clsPlanningInputPuts::UnknownItem(r.codes[0])
                              : clsPlanningInputPuts::UnknownLine(r.codes[0], r.codes[1]));
    }
    if (filling) {
        // Records holding the fallback value are not counted: 0 days, or kMaxYield. For example,
        // 2500 records with 100 at the fallback give "2400件"; none at all writes no summary.
        const int fallback = layout == PlanningLayout::LeadTimes ? 0 : kMaxYield;
        long long filled = 0;
        for (const auto& r : records) filled += r.value != fallback ? 1 : 0;
        if (filled > 0)
            HistoryOf(db).Summary(kind, "", "", std::string(x.name) + " インポート " + std::to_string(filled) + "件");
    }
    w.Commit();
    // The count is set only on success and counts every record read, including those at the
    // fallback value.
    if (count) *count = static_cast<long long>(records.size());
    return "";
}
