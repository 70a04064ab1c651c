#include "core/exchange/csvexport.h"

#include <strings.h>
#include <cerrno>
#include <cstring>
#include <memory>

#include "common/fileutil.h"
#include "common/formats/csv.h"
#include "common/formats/sjis.h"
#include "common/formats/xlsxreader.h"
#include "common/formats/xlsxwriter.h"
#include "core/records/reading.h"
#include "datastore/jetsql.h"
#include "datastore/udao.h"

std::string CsvJoinLineBreaks(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        out.push_back(c == '\r' || c == '\n' ? ' ' : c);
    }
    return out;
}

namespace {

// The refusal of a value the file cannot hold: the table, the row by its
// key, the column, and what is wrong with the value ("にShift-JISで表せない
// 文字…があります。\n文字を直してから").
std::string RefusalMessage(const CsvTexts& x, const std::string& csvPath, const std::string& row,
                           const std::string& column, const std::string& what) {
    return std::string(x.name) + "をｴｸｽﾎﾟｰﾄできません。[" + csvPath + "]\n" + row + " の " + column + " " + what +
           "ｴｸｽﾎﾟｰﾄしてください。ｴｸｽﾎﾟｰﾄﾌｧｲﾙは作られません。\n";
}

// Where the rows of a table go: the lines of a CSV file or a sheet of a
// workbook. Text and the headings return "" or what keeps the value out of
// the file, for the refusal message.
class RowsOut {
public:
    virtual ~RowsOut() = default;
    // at: the heading refused.
    virtual std::string Headings(const std::vector<std::string>& texts, size_t& at) = 0;
    virtual std::string Text(std::string_view text) = 0;
    virtual void Integer(long long v) = 0;
    // money: a price ("#,##0.##" in a workbook).
    virtual void Number(double v, bool money) = 0;
    virtual void EndLine() = 0;
    virtual void Reserve(size_t) {}
    // The file's bytes; false with a message when they cannot be made.
    virtual bool Finish(std::string& bytes, std::string& error) = 0;
};

// Shift-JIS, one line per row, line breaks inside a value joined by blanks.
class CsvRowsOut : public RowsOut {
public:
    explicit CsvRowsOut(bool quoteText) : w_(quoteText) {}
    std::string Headings(const std::vector<std::string>& texts, size_t& at) override {
        for (at = 0; at < texts.size(); ++at) {
            std::string why = Put(texts[at]);
            if (!why.empty()) return why;
        }
        w_.EndLine();
        return std::string();
    }
    std::string Text(std::string_view text) override {
        if (text.find_first_of("\r\n") == std::string_view::npos) return Put(text);
        return Put(CsvJoinLineBreaks(text));
    }
    void Integer(long long v) override { w_.Integer(v); }
    void Number(double v, bool) override { w_.Number(v); }
    void EndLine() override { w_.EndLine(); }
    void Reserve(size_t n) override { w_.Reserve(n); }
    bool Finish(std::string& bytes, std::string&) override {
        bytes = w_.TakeBytes();
        return true;
    }

private:
    std::string Put(std::string_view text) {
        std::string bad;
        if (w_.Text(text, &bad)) return std::string();
        return "にShift-JISで表せない文字" + DescribeChar(bad) + "があります。\n文字を直してから";
    }
    CsvWriter w_;
};

// One sheet named after the table: codes and every text as string cells,
// numbers as number cells, prices with the windows' pattern. Any character
// goes in; line breaks stay.
class XlsxRowsOut : public RowsOut {
public:
    explicit XlsxRowsOut(const char* sheet) { book_.AddSheet(sheet); }
    std::string Headings(const std::vector<std::string>& texts, size_t&) override {
        book_.Headings(texts);
        return std::string();
    }
    std::string Text(std::string_view text) override {
        if (book_.Text(text)) return std::string();
        return "は" + std::to_string(kXlsxMaxText) + "文字を超えるため、ｾﾙに入りません。\n文字を減らしてから";
    }
    void Integer(long long v) override { book_.Number(static_cast<double>(v), XlsxPattern::Plain); }
    void Number(double v, bool money) override { book_.Number(v, money ? XlsxPattern::Money : XlsxPattern::Plain); }
    void EndLine() override { book_.EndRow(); }
    bool Finish(std::string& bytes, std::string& error) override { return book_.Finish(bytes, error); }

private:
    XlsxBook book_;
};

}  // namespace

clsCsvExport::Result clsCsvExport::ExportTable(CsvTable t, const std::string& csvPath, bool header, bool quoteText,
                                               clsDao& dao, std::string& bytes, bool xlsx) {
    const CsvLayout& layout = GetCsvLayout(t);
    const CsvTexts& x = GetCsvTexts(t);
    auto db = dao.GetDatabase();
    if (!db) throw EngineError("データファイルが開かれていません。");

    l_.Status(x.exportReading);
    long long n = TableRowCount(*db, layout.table);
    if (n == 0) {
        l_.Message(x.exportEmpty);
        return Result::Empty;
    }

    std::unique_ptr<RowsOut> w;
    if (xlsx)
        w = std::make_unique<XlsxRowsOut>(x.name);
    else
        w = std::make_unique<CsvRowsOut>(quoteText);
    const std::vector<std::string> headings = CsvHeadings(t);
    if (header) {
        size_t at = 0;
        std::string why = w->Headings(headings, at);
        if (!why.empty()) {
            l_.Message(RefusalMessage(x, csvPath, "見出し行", headings[at], why));
            return Result::Refused;
        }
    }
    auto st = db->PrepareJet(std::string("SELECT * FROM ") + layout.table + " ORDER BY " + layout.orderBy);
    st->ReadInBulk();
    // Result column and stored type of each column of the layout.
    const TableInfo& info = db->Table(layout.table);
    struct Out {
        int index = -1;
        int type = jtText;
    };
    std::vector<Out> out;
    for (const auto& c : layout.columns) {
        Out o;
        for (int i = 0; i < st->ColumnCount(); ++i)
            if (strcasecmp(st->ColumnName(i).c_str(), c.column) == 0) o.index = i;
        if (o.index < 0)
            throw EngineError("テーブル " + std::string(layout.table) + " に列 " + c.column + " がありません。");
        if (const ColumnInfo* ci = info.Find(c.column)) o.type = ci->type;
        out.push_back(o);
    }
    // The row a refused value belongs to, by its key: "品番 A-1".
    auto rowName = [&] {
        std::string s;
        for (int k : layout.keyColumns) s += (s.empty() ? "" : " ") + headings[k] + " " + st->ColumnText(out[k].index);
        return s;
    };
    long long row = 0;
    while (st->Step()) {
        l_.Progress(x.exportProgress, ++row, n);
        if (row == 1) w->Reserve(static_cast<size_t>(n) * 64);
        for (size_t c = 0; c < out.size(); ++c) {
            const Out& o = out[c];
            // A column without a value is written as it reads: 0 or "".
            switch (o.type) {
                case jtShort:
                case jtLong:
                case jtCounter:
                case jtBoolean: w->Integer(st->ColumnInt(o.index)); break;
                case jtDouble:
                case jtDate: w->Number(st->ColumnDouble(o.index), layout.columns[c].money); break;
                default: {
                    std::string why = w->Text(st->ColumnView(o.index));
                    if (!why.empty()) {
                        l_.Message(RefusalMessage(x, csvPath, rowName(), headings[c], why));
                        return Result::Refused;
                    }
                    break;
                }
            }
        }
        w->EndLine();
    }
    std::string error;
    if (!w->Finish(bytes, error))
        throw VelmoError("EFileError",
                         std::string(x.name) + "のｴｸｽﾎﾟｰﾄ先のﾌｧｲﾙを作成できません。[" + csvPath + "]\n" + error);
    return Result::Ready;
}

bool clsCsvExport::Run(CsvRunOptions o) {
    std::string check = CsvCheckRun(o, true);
    if (!check.empty()) {
        l_.Message(check);
        return false;
    }
    CsvRunGuard running(l_);
    clsDao dao;
    if (dao.OpenDatabase(o.mdbPath) != 0) return false;
    std::string files[kCsvTableCount];
    bool ready[kCsvTableCount] = {};
    for (CsvTable t : kCsvTables) {
        int i = static_cast<int>(t);
        if (!o.chosen[i]) continue;
        Result r =
            ExportTable(t, o.csvPath[i], o.header[i], o.quoteText, dao, files[i], o.xlsx || IsXlsxPath(o.csvPath[i]));
        if (r == Result::Refused) return false;  // no file written

        ready[i] = r == Result::Ready;
    }
    dao.Close();
    for (CsvTable t : kCsvTables) {
        int i = static_cast<int>(t);
        if (!ready[i]) continue;
        if (!WriteFileAtomic(o.csvPath[i], files[i]))
            throw VelmoError("EFileError", std::string(GetCsvTexts(t).name) + "のｴｸｽﾎﾟｰﾄ先の" +
                                               OutputFileKind(o.xlsx || IsXlsxPath(o.csvPath[i])) +
                                               "を作成できません。[" + o.csvPath[i] + ": " + std::strerror(errno) +
                                               "]");
        std::string().swap(files[i]);
    }
    running.End();
    l_.Message("エクスポートが終了しました。\n");
    return true;
}
