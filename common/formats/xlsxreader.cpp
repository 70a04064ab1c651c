#include "common/formats/xlsxreader.h"

#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "common/formats/csv.h"
#include "common/formats/xlsxcells.h"
#include "common/formats/xlsxzip.h"
#include "common/ucommon.h"

using namespace xlsx;

namespace {

using std::string;
using std::string_view;

struct Relationship {
    string id, type, target;
};

class RelsSink : public XmlSink {
public:
    std::vector<Relationship> rels;
    void Start(string_view name, const char** atts) override {
        if (name != "Relationship") return;
        const char* mode = Attr(atts, "TargetMode");
        if (mode && std::strcmp(mode, "External") == 0) return;
        const char *id = Attr(atts, "Id"), *type = Attr(atts, "Type"), *target = Attr(atts, "Target");
        if (id && type && target) rels.push_back({id, type, target});
    }
    void End(string_view) override {}
};

bool EndsWith(string_view s, string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

struct SheetEntry {
    string name, rid;
};

class WorkbookSink : public XmlSink {
public:
    std::vector<SheetEntry> sheets;
    bool date1904 = false;
    bool any = false;  // a workbook element was seen
    void Start(string_view name, const char** atts) override {
        if (name == "workbook")
            any = true;
        else if (name == "workbookPr")
            date1904 = IsTrue(Attr(atts, "date1904"));
        else if (name == "sheet") {
            const char *n = Attr(atts, "name"), *id = Attr(atts, "id");
            if (n && id) sheets.push_back({n, id});
        }
    }
    void End(string_view) override {}
};

// Which cell formats (xf, by the cell's s attribute) show a date: the
// index of its format code in dateCodes, or -1.
class StylesSink : public XmlSink {
public:
    std::unordered_map<long, string> custom;  // numFmtId -> formatCode
    std::vector<long> xfFormats;              // numFmtId of each cell format
    void Start(string_view name, const char** atts) override {
        if (name == "numFmts") {
            inFmts_ = true;
        } else if (name == "numFmt" && inFmts_) {
            const char *id = Attr(atts, "numFmtId"), *code = Attr(atts, "formatCode");
            if (id && code) custom[SmallNumber(id)] = code;
        } else if (name == "cellXfs") {
            inXfs_ = true;
        } else if (name == "xf" && inXfs_) {
            const char* id = Attr(atts, "numFmtId");
            xfFormats.push_back(id ? SmallNumber(id) : 0);
        }
    }
    void End(string_view name) override {
        if (name == "cellXfs") inXfs_ = false;
        if (name == "numFmts") inFmts_ = false;
    }

private:
    bool inXfs_ = false, inFmts_ = false;
};

class SharedStringsSink : public XmlSink {
public:
    string pool;                 // every string, one after the other
    std::vector<uint64_t> ends;  // end of string i in pool
    void Start(string_view name, const char**) override {
        if (name == "si") {
            inSi_ = true;
            cur_.clear();
        } else if (name == "rPh") {
            ++phonetic_;
        } else if (name == "t" && inSi_ && phonetic_ == 0) {
            inT_ = true;
            t_.clear();
        }
    }
    void End(string_view name) override {
        if (name == "t" && inT_) {
            inT_ = false;
            cur_ += DecodeEscapes(t_);
        } else if (name == "rPh") {
            if (phonetic_ > 0) --phonetic_;
        } else if (name == "si" && inSi_) {
            inSi_ = false;
            pool += cur_;
            ends.push_back(pool.size());
        }
    }
    void Text(const char* s, int n) override {
        if (inT_) t_.append(s, static_cast<size_t>(n));
    }

private:
    bool inSi_ = false, inT_ = false;
    int phonetic_ = 0;
    string cur_, t_;
};

}  // namespace

// ---------------------------------------------------------------------------
// The reader

struct XlsxReader::Impl : public XmlSink {
    XlsxLimits limits;
    string error;
    unzFile zip = nullptr;
    std::vector<string> sheetNames;
    string sheetName;
    bool date1904 = false;
    SharedStringsSink strings;
    // Per cell format (the s attribute of a cell): its date format code,
    // "" when it shows no date.
    std::vector<string> xfDate;
    int keep = 0;

    // The sheet being read.
    ZipPart part;
    std::unique_ptr<XmlParser> parser;
    bool suspended = false, finished = false;
    uint64_t valueBytes = 0;
    // Where the XML stands.
    bool inSheetData = false, inRow = false, inCell = false, inV = false, inIs = false, inT = false;
    int phonetic = 0;
    long prevRow = 0, prevCol = 0;
    XlsxRow cur;
    bool rowReady = false;
    // The cell being read.
    long col = 0;
    char type = 'n';  // s shared, i inline, t formula text, b boolean, e error, d date text, n number
    long style = 0;
    string v, inl, t;

    ~Impl() override {
        parser.reset();
        part.Close();
        if (zip) unzClose(zip);
    }

    void Fail(string why) {
        if (parser) parser->Fail(std::move(why));
    }
    string Sheet() const { return "ｼｰﾄ「" + sheetName + "」"; }

    void Start(string_view name, const char** atts) override {
        if (name == "sheetData") {
            inSheetData = true;
        } else if (!inSheetData) {
            return;
        } else if (name == "row") {
            long r = prevRow + 1;
            if (const char* a = Attr(atts, "r")) {
                r = SmallNumber(a);
                if (r <= 0) return Fail(Sheet() + "の行番号「" + a + "」が正しくありません。");
            }
            if (r > limits.rows)
                return Fail(Sheet() + "の行番号 " + std::to_string(r) + " が上限の " + std::to_string(limits.rows) +
                            " 行を超えます。");
            if (r <= prevRow)
                return Fail(Sheet() + "の行の順序が正しくありません。(" + std::to_string(r) + "行目が " +
                            std::to_string(prevRow) + "行目の後にあります)");
            inRow = true;
            cur.number = static_cast<int>(r);
            cur.width = 0;
            cur.cells.clear();
            prevCol = 0;
        } else if (name == "c" && inRow) {
            long c = prevCol + 1, r = 0;
            if (const char* a = Attr(atts, "r")) {
                if (!ParseCellName(a, c, r) || (r != 0 && r != cur.number))
                    return Fail(Sheet() + "のｾﾙ番地「" + a + "」が正しくありません。(" + std::to_string(cur.number) +
                                "行目)");
            }
            if (c > limits.columns)
                return Fail(Sheet() + "のｾﾙ " + XlsxCellName(static_cast<int>(std::min<long>(c, 1 << 20)), cur.number) +
                            " の列が上限の " + std::to_string(limits.columns) + " 列を超えます。");
            if (c <= prevCol)
                return Fail(Sheet() + "のｾﾙの順序が正しくありません。(" +
                            XlsxCellName(static_cast<int>(c), cur.number) + ")");
            inCell = true;
            col = c;
            const char* ty = Attr(atts, "t");
            string_view tv = ty ? ty : "n";
            type = tv == "s"           ? 's'
                   : tv == "inlineStr" ? 'i'
                   : tv == "str"       ? 't'
                   : tv == "b"         ? 'b'
                   : tv == "e"         ? 'e'
                   : tv == "d"         ? 'd'
                                       : 'n';
            const char* s = Attr(atts, "s");
            style = s ? SmallNumber(s) : 0;
            v.clear();
            inl.clear();
        } else if (!inCell) {
            return;
        } else if (name == "v") {
            inV = true;
        } else if (name == "is") {
            inIs = true;
        } else if (name == "rPh") {
            ++phonetic;
        } else if (name == "t" && inIs && phonetic == 0) {
            inT = true;
            t.clear();
        }
    }

    void End(string_view name) override {
        if (!inSheetData) return;
        if (name == "sheetData") {
            inSheetData = false;
        } else if (name == "v") {
            inV = false;
        } else if (name == "t" && inT) {
            inT = false;
            inl += DecodeEscapes(t);
        } else if (name == "rPh") {
            if (phonetic > 0) --phonetic;
        } else if (name == "is") {
            inIs = false;
        } else if (name == "c" && inCell) {
            inCell = false;
            EndCell();
        } else if (name == "row" && inRow) {
            inRow = false;
            prevRow = cur.number;
            if (cur.width > 0) {
                rowReady = true;
                parser->Suspend();
            }
        }
    }

    void Text(const char* s, int n) override {
        if (inV)
            v.append(s, static_cast<size_t>(n));
        else if (inT)
            t.append(s, static_cast<size_t>(n));
        if (v.size() + t.size() > limits.valueBytes) Fail(ValuesTooLarge());
    }

    string ValuesTooLarge() const {
        return Sheet() + "のｾﾙの文字が上限の " + std::to_string(limits.valueBytes >> 20) + " MBを超えます。";
    }

    void EndCell() {
        auto where = [this] { return Sheet() + "のｾﾙ " + XlsxCellName(static_cast<int>(col), cur.number); };
        string text;
        switch (type) {
            case 's': {
                if (v.empty()) break;
                long i = SmallNumber(v);
                if (i < 0 || static_cast<size_t>(i) >= strings.ends.size())
                    return Fail(where() + " の共有文字列の番号「" + v + "」が範囲外です。(共有文字列は " +
                                std::to_string(strings.ends.size()) + " 個)");
                uint64_t b = i ? strings.ends[static_cast<size_t>(i) - 1] : 0;
                text = strings.pool.substr(b, strings.ends[static_cast<size_t>(i)] - b);
                break;
            }
            case 'i': text = std::move(inl); break;
            case 't': text = DecodeEscapes(v); break;
            case 'b': text = v == "1" || v == "true" ? "TRUE" : v.empty() ? "" : "FALSE"; break;
            case 'e':
            case 'd': text = v; break;
            default: {
                if (v.find_first_not_of(" \t\r\n") == string::npos) break;
                char* end = nullptr;
                double d = StrToDoubleC(v.c_str(), &end);
                size_t used = static_cast<size_t>(end - v.c_str());
                while (used < v.size() && (v[used] == ' ' || v[used] == '\t' || v[used] == '\r' || v[used] == '\n'))
                    ++used;
                if (used != v.size() || !std::isfinite(d)) return Fail(where() + " の数値「" + v + "」を読めません。");
                bool dated = style >= 0 && static_cast<size_t>(style) < xfDate.size() &&
                             !xfDate[static_cast<size_t>(style)].empty();
                text = dated ? XlsxNumberText(d, xfDate[static_cast<size_t>(style)], date1904) : CsvNumberText(d);
                break;
            }
        }
        prevCol = col;
        cur.width = static_cast<int>(col);
        if (keep > 0 && col > keep) return;
        valueBytes += text.size();
        if (valueBytes > limits.valueBytes) return Fail(ValuesTooLarge());
        if (cur.cells.size() < static_cast<size_t>(col)) cur.cells.resize(static_cast<size_t>(col));
        cur.cells[static_cast<size_t>(col) - 1] = std::move(text);
    }
};

XlsxReader::XlsxReader(XlsxLimits limits) : d_(std::make_unique<Impl>()) { d_->limits = limits; }

XlsxReader::~XlsxReader() = default;

const std::vector<string>& XlsxReader::SheetNames() const { return d_->sheetNames; }
const string& XlsxReader::SheetName() const { return d_->sheetName; }
const string& XlsxReader::Error() const { return d_->error; }
void XlsxReader::KeepColumns(int n) { d_->keep = n; }

bool XlsxReader::Open(const string& path, const string& sheet) {
    Impl& d = *d_;
    auto fail = [&](string why) {
        d.error = std::move(why);
        return false;
    };
    d.zip = unzOpen64(path.c_str());
    if (!d.zip) return fail("xlsx形式のﾌｧｲﾙではありません。(ZIPﾌｧｲﾙとして開けません)");

    // The package's relationships name the workbook; a package without them
    // is taken to have it where spreadsheet programs put it.
    const uint64_t limit = d.limits.partBytes;
    string workbook = "xl/workbook.xml";
    {
        RelsSink root;
        bool missing = false;
        string why;
        if (ParsePart(d.zip, "_rels/.rels", limit, root, why, &missing)) {
            for (const auto& r : root.rels)
                if (EndsWith(r.type, "/officeDocument")) workbook = ResolveTarget("", r.target);
        } else if (!missing) {
            return fail(why);
        }
    }
    WorkbookSink wb;
    bool missing = false;
    if (!ParsePart(d.zip, workbook, limit, wb, d.error, &missing)) {
        if (missing) d.error = "ZIPの中にﾌﾞｯｸ(" + workbook + ")がありません。xlsx形式のﾌﾞｯｸではありません。";
        return false;
    }
    if (!wb.any) return fail(workbook + " はﾌﾞｯｸではありません。");
    d.date1904 = wb.date1904;
    RelsSink rels;
    if (!ParsePart(d.zip, RelsOf(workbook), limit, rels, d.error)) return false;
    string sheetPart, stringsPart, stylesPart;
    for (const auto& r : rels.rels) {
        if (EndsWith(r.type, "/sharedStrings"))
            stringsPart = ResolveTarget(workbook, r.target);
        else if (EndsWith(r.type, "/styles"))
            stylesPart = ResolveTarget(workbook, r.target);
    }
    // The worksheets in the workbook's order (chart sheets are no worksheets).
    std::vector<std::pair<string, string>> sheets;  // name, part
    for (const auto& s : wb.sheets)
        for (const auto& r : rels.rels)
            if (r.id == s.rid && EndsWith(r.type, "/worksheet"))
                sheets.emplace_back(s.name, ResolveTarget(workbook, r.target));
    for (const auto& s : sheets) d.sheetNames.push_back(s.first);
    if (sheets.empty()) return fail("ﾌﾞｯｸにﾜｰｸｼｰﾄがありません。");
    size_t chosen = 0;
    if (!sheet.empty()) {
        chosen = sheets.size();
        for (size_t i = 0; i < sheets.size() && chosen == sheets.size(); ++i)
            if (sheets[i].first == sheet) chosen = i;
        if (chosen == sheets.size()) return fail("ﾌﾞｯｸにｼｰﾄ「" + sheet + "」がありません。");
    }
    d.sheetName = sheets[chosen].first;
    sheetPart = sheets[chosen].second;

    if (!stringsPart.empty() && !ParsePart(d.zip, stringsPart, limit, d.strings, d.error)) return false;
    if (!stylesPart.empty()) {
        StylesSink styles;
        if (!ParsePart(d.zip, stylesPart, limit, styles, d.error)) return false;
        for (long id : styles.xfFormats) {
            auto it = styles.custom.find(id);
            const char* builtin = BuiltinDateFormat(id);
            string code = it != styles.custom.end() ? it->second : builtin ? builtin : "";
            d.xfDate.push_back(!code.empty() && XlsxIsDateFormat(code) ? code : string());
        }
    }
    bool absent = false;
    if (!d.part.Open(d.zip, sheetPart, limit, d.error, absent)) return false;
    d.parser = std::make_unique<XmlParser>(d, sheetPart);
    return true;
}

bool XlsxReader::Next(XlsxRow& row) {
    Impl& d = *d_;
    if (!d.parser || !d.error.empty()) return false;
    d.rowReady = false;
    while (!d.rowReady) {
        XmlParser::Status s;
        if (d.suspended) {
            s = d.parser->Resume();
        } else if (d.finished) {
            return false;
        } else {
            void* buf = d.parser->Buffer(kChunk);
            if (!buf) {
                d.error = "メモリが足りません。";
                return false;
            }
            int n = d.part.Read(static_cast<char*>(buf), kChunk, d.error);
            if (n < 0) return false;
            d.finished = n == 0;
            s = d.parser->Parse(n, d.finished);
        }
        if (s == XmlParser::Status::Error) {
            d.error = d.parser->Error();
            return false;
        }
        d.suspended = s == XmlParser::Status::Suspended;
    }
    std::swap(row, d.cur);
    return true;
}

bool IsXlsxPath(std::string_view path) {
    if (path.size() < 5) return false;
    std::string end(path.substr(path.size() - 5));
    for (char& c : end)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return end == ".xlsx";
}
