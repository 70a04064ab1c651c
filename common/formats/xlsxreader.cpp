/*
 * Reads one worksheet of an xlsx package row by row. Open follows the package relationships to the
 * workbook, reads the sheet list and date1904 flag, then the workbook's relationships to find the
 * sheets, shared strings and styles. It loads every shared string into a StringPool and builds a
 * per-cell-format table of date codes. Impl then acts as the XML sink of the chosen sheet. Each
 * Step hands the parser one chunk or resumes it. The parser is suspended at sheetData at the end
 * of Begin and after each row that has cells, so Next returns one row per call. Open must succeed
 * before Next; Restart reads the same sheet again from its first row.
 */
#include "common/formats/xlsxreader.h"

#include <algorithm>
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

// One relationship that a RelsSink kept: its id, its type URI and its target path as written in
// the part.
struct Relationship {
    string id, type, target;
};

// The refusal of one entry more than a part may hold.
string TooMany(const string& part, const char* what, int limit) {
    // Builds the error text naming the part, the kind of entry and the limit that was exceeded.
    return part + " の" + what + "の数が上限の " + std::to_string(limit) + " 個を超えます。";
}

bool EndsWith(string_view s, string_view end) {
    return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// The relationships of a part to parts of the package whose type ends in
// one of the kinds asked for ("/worksheet"); the others are not kept.
class RelsSink : public XmlSink {
public:
    // The views in kinds are kept for the sink's whole life; the callers pass string literals.
    RelsSink(string part, int limit, std::vector<string_view> kinds)
        : part_(std::move(part)), limit_(limit), kinds_(std::move(kinds)) {}
    std::vector<Relationship> rels;
    // External targets, entries lacking Id, Type or Target, and types outside kinds are skipped
    // before the limit check, so only kept entries count toward the limit.
    void Start(string_view name, const char** atts) override {
        if (name != "Relationship") return;
        const char* mode = Attr(atts, "TargetMode");
        if (mode && std::strcmp(mode, "External") == 0) return;
        const char *id = Attr(atts, "Id"), *type = Attr(atts, "Type"), *target = Attr(atts, "Target");
        if (!id || !type || !target) return;
        if (std::none_of(kinds_.begin(), kinds_.end(), [&](string_view k) { return EndsWith(type, k); })) return;
        if (rels.size() >= static_cast<size_t>(limit_)) return Fail(TooMany(part_, "ﾘﾚｰｼｮﾝｼｯﾌﾟ", limit_));
        rels.push_back({id, type, target});
    }
    void End(string_view) override {}

private:
    string part_;
    int limit_;
    std::vector<string_view> kinds_;
};

struct SheetEntry {
    string name, rid;
};

// Collects the sheet list in workbook order, whether dates count from 1904, and whether a workbook
// element appeared at all, so Open can reject a part that is not a workbook.
class WorkbookSink : public XmlSink {
public:
    WorkbookSink(string part, int limit) : part_(std::move(part)), limit_(limit) {}
    std::vector<SheetEntry> sheets;
    bool date1904 = false;
    bool any = false;  // a workbook element was seen
    void Start(string_view name, const char** atts) override {
        if (name == "workbook") {
            any = true;
        } else if (name == "workbookPr") {
            date1904 = IsTrue(Attr(atts, "date1904"));
        } else if (name == "sheet") {
            const char *n = Attr(atts, "name"), *id = Attr(atts, "id");
            // A sheet entry without a name or id is skipped and does not count toward the limit.
            if (!n || !id) return;
            if (sheets.size() >= static_cast<size_t>(limit_)) return Fail(TooMany(part_, "ｼｰﾄ", limit_));
            sheets.push_back({n, id});
        }
    }
    void End(string_view) override {}

private:
    string part_;
    int limit_;
};

// The number format of each cell format (xf, by the cell's s attribute),
// and the codes of the workbook's own number formats.
class StylesSink : public XmlSink {
public:
    // Holds a reference to the limits, so the sink must not outlive the XlsxLimits passed in; Open
    // keeps it local.
    StylesSink(string part, const XlsxLimits& limits) : part_(std::move(part)), limits_(limits) {}
    std::unordered_map<long, string> custom;  // numFmtId -> formatCode
    std::vector<int32_t> xfFormats;           // numFmtId of each cell format
    void Start(string_view name, const char** atts) override {
        if (name == "numFmts") {
            inFmts_ = true;
        } else if (name == "numFmt" && inFmts_) {
            const char *id = Attr(atts, "numFmtId"), *code = Attr(atts, "formatCode");
            if (!id || !code) return;
            // Codes are keyed by id. A repeated id replaces its code without counting again toward
            // the limit.
            long n = SmallNumber(id);
            if (custom.size() >= static_cast<size_t>(limits_.numberFormats) && !custom.count(n))
                return Fail(TooMany(part_, "数値の書式", limits_.numberFormats));
            custom[n] = code;
        } else if (name == "cellXfs") {
            inXfs_ = true;
        } else if (name == "xf" && inXfs_) {
            // Cell formats are pushed in document order, so a cell's s attribute indexes this
            // vector directly. A missing numFmtId is taken as 0.
            if (xfFormats.size() >= static_cast<size_t>(limits_.cellFormats))
                return Fail(TooMany(part_, "ｾﾙの書式", limits_.cellFormats));
            const char* id = Attr(atts, "numFmtId");
            xfFormats.push_back(id ? static_cast<int32_t>(SmallNumber(id)) : 0);
        }
    }
    // The flags confine numFmt and xf to their lists, so xf elements under cellStyleXfs are not
    // taken as cell formats.
    void End(string_view name) override {
        if (name == "cellXfs") inXfs_ = false;
        if (name == "numFmts") inFmts_ = false;
    }

private:
    string part_;
    const XlsxLimits& limits_;
    bool inXfs_ = false, inFmts_ = false;
};

// The shared strings, one after the other in pieces of 1 MiB (a longer
// string has a piece of its own), so that the pool grows without moving
// what it holds; each string is known by where it ends in its piece: four
// bytes a string beside its text.
class StringPool {
public:
    // The number of strings ended so far; a string still being appended is not counted.
    size_t Size() const { return ends_.size(); }
    // Appends to the string being made.
    void Append(string_view s) {
        // The capacity is checked before the append, so a piece's buffer is never reallocated
        // under strings already ended. When the piece is full, Move gives the unfinished string
        // room elsewhere first.
        if (pieces_.empty() || pieces_.back().size() + s.size() > pieces_.back().capacity()) Move(s.size());
        pieces_.back().append(s);
    }
    // Ends the string being made; false when the pool cannot hold it.
    bool End() {
        // An empty pool still gets a piece, so an si with no text can be ended as an empty string.
        if (pieces_.empty()) Move(0);
        // Offsets and counts are stored as uint32_t; past that range the string is refused.
        if (ends_.size() >= UINT32_MAX || pieces_.back().size() > UINT32_MAX) return false;
        ends_.push_back(static_cast<uint32_t>(pieces_.back().size()));
        start_ = pieces_.back().size();
        return true;
    }
    string_view At(size_t i) const {
        // first_ is ascending, so upper_bound finds the piece holding string i. The string starts
        // at offset 0 when it is its piece's first, otherwise where the previous string ends.
        // Worked: with first_ {0, 5}, i 5 is piece 1 at offset 0, and i 4 is piece 0 from ends_[3]
        // to ends_[4].
        size_t p = static_cast<size_t>(std::upper_bound(first_.begin(), first_.end(), i) - first_.begin()) - 1;
        size_t begin = i == first_[p] ? 0 : ends_[i - 1];
        return string_view(pieces_[p]).substr(begin, ends_[i] - begin);
    }

private:
    static constexpr size_t kPiece = 1 << 20;
    // A piece for the string being made and `more` bytes after it.
    void Move(size_t more) {
        string_view made;
        if (!pieces_.empty()) {
            made = string_view(pieces_.back()).substr(start_);
            // When no string has ended in the last piece, reallocating it moves only the
            // unfinished string, so growing in place is allowed; capacity doubles past what is
            // needed.
            if (ends_.size() == first_.back()) {
                // The last piece holds nothing but that string: it grows.
                pieces_.back().reserve(std::max(kPiece, 2 * (made.size() + more)));
                return;
            }
        }
        string piece;
        // The unfinished string is copied to a fresh piece of at least 1 MiB, and the old piece is
        // cut back to its ended strings. Worked: a 500-byte unfinished string plus 1000 bytes more
        // needs 1500, so a 1 MiB piece is made and the old piece drops those 500 bytes.
        piece.reserve(std::max(kPiece, 2 * (made.size() + more)));
        piece.append(made);
        if (!pieces_.empty()) pieces_.back().resize(start_);
        pieces_.push_back(std::move(piece));
        first_.push_back(static_cast<uint32_t>(ends_.size()));
        start_ = 0;
    }

    std::vector<string> pieces_;
    std::vector<uint32_t> first_;  // the first string of each piece
    std::vector<uint32_t> ends_;   // where each string ends in its piece
    size_t start_ = 0;             // where the string being made starts in the last piece
};

class SharedStringsSink : public XmlSink {
public:
    SharedStringsSink() = default;
    // Must be called before the part is parsed; the default limit of 0 would refuse the first
    // string.
    void Limit(string part, int count) {
        part_ = std::move(part);
        limit_ = count;
    }
    StringPool pool;
    // rPh is counted as a nesting depth and t inside it is ignored, so phonetic readings never
    // join the text. t outside an si is not collected either.
    void Start(string_view name, const char**) override {
        if (name == "si") {
            inSi_ = true;
        } else if (name == "rPh") {
            ++phonetic_;
        } else if (name == "t" && inSi_ && phonetic_ == 0) {
            inT_ = true;
            t_.clear();
        }
    }
    // Each t run is appended to the pool's open string, so the runs of a rich-text si join into
    // one string, which is ended when the si closes.
    void End(string_view name) override {
        if (name == "t" && inT_) {
            inT_ = false;
            if (t_.find("_x") == string::npos)
                pool.Append(t_);
            else
                pool.Append(DecodeEscapes(t_));
        } else if (name == "rPh") {
            if (phonetic_ > 0) --phonetic_;
        } else if (name == "si" && inSi_) {
            inSi_ = false;
            // The count is checked before End, so at most the limit's number of strings are kept.
            if (pool.Size() >= static_cast<size_t>(limit_) || !pool.End())
                return Fail(TooMany(part_, "共有文字列", limit_));
        }
    }
    void Text(const char* s, int n) override {
        if (inT_) t_.append(s, static_cast<size_t>(n));
    }

private:
    string part_;
    int limit_ = 0;
    bool inSi_ = false, inT_ = false;
    int phonetic_ = 0;
    string t_;
};

}  // namespace

// ---------------------------------------------------------------------------
// The reader

struct XlsxReader::Impl : public XmlSink {
    // Limits passed to the constructor and read by every part and the sheet.
    XlsxLimits limits;
    string error;
    unzFile zip = nullptr;
    std::vector<string> sheetNames;
    string sheetName;
    bool date1904 = false;
    SharedStringsSink strings;
    // Per cell format (the s attribute of a cell): the date format it shows
    // (in dateCodes), -1 when it shows no date.
    std::vector<int32_t> xfDate;
    std::vector<string> dateCodes;
    // The number of leading columns whose text is kept; 0 keeps every column.
    int keep = 0;

    // The sheet being read.
    string sheetPart;
    ZipPart part;
    std::unique_ptr<XmlParser> parser;
    bool suspended = false, finished = false;
    // False while Begin reads up to sheetData, so Start suspends the parser there only once.
    bool opened = false;  // read up to the rows
    // The row count from the sheet's dimension element; 0 when there is none or it is out of
    // range.
    int statedRows = 0;
    // The bytes of cell text kept since Begin, checked against the same limit as a single value.
    uint64_t valueBytes = 0;
    // Where the XML stands.
    bool inSheetData = false, inRow = false, inCell = false, inV = false, inIs = false, inT = false;
    int phonetic = 0;
    // The last row and column read, defaults for elements without r and the bound for the order
    // checks.
    long prevRow = 0, prevCol = 0;
    XlsxRow cur;
    bool rowReady = false;
    // The cell being read.
    long col = 0;
    char type = 'n';  // s shared, i inline, t formula text, b boolean, e error, d ISO date, n number
    long style = 0;
    string v, inl, t;

    // The parser goes first, then the part that reads from the zip, then the zip itself.
    ~Impl() override {
        parser.reset();
        part.Close();
        if (zip) unzClose(zip);
    }

    // The sheet from its first row: the part opened and a parser made.
    bool Begin() {
        // Resets all parse state so Restart can read the sheet again from its start.
        parser.reset();
        part.Close();
        error.clear();
        suspended = finished = false;
        valueBytes = 0;
        inSheetData = inRow = inCell = inV = inIs = inT = false;
        phonetic = 0;
        prevRow = prevCol = 0;
        opened = false;
        statedRows = 0;
        bool absent = false;
        if (!part.Open(zip, sheetPart, limits.partBytes, error, absent)) return false;
        parser = std::make_unique<XmlParser>(*this, sheetPart);
        // Up to the first row, for what the sheet states before its rows.
        while (!suspended && !finished)
            if (!Step()) return false;
        opened = true;
        return true;
    }
    // Hands the parser the next piece of the sheet, or lets it go on where
    // it paused. False with error on an error.
    bool Step() {
        XmlParser::Status s;
        // A suspended parser still holds unread input from the last chunk, so it resumes rather
        // than taking a new one.
        if (suspended) {
            s = parser->Resume();
        } else {
            void* buf = parser->Buffer(kChunk);
            if (!buf) {
                error = "メモリが足りません。";
                return false;
            }
            int n = part.Read(static_cast<char*>(buf), kChunk, error);
            if (n < 0) return false;
            // A read of 0 bytes marks the end and makes this Parse call final.
            finished = n == 0;
            s = parser->Parse(n, finished);
        }
        if (s == XmlParser::Status::Error) {
            error = parser->Error();
            return false;
        }
        suspended = s == XmlParser::Status::Suspended;
        return true;
    }
    // The date format of cell format s, or nullptr.
    const string* DateFormat(long s) const {
        // s can be -1 after a bad s attribute, or past the cell formats read; both mean the cell
        // shows no date.
        if (s < 0 || static_cast<size_t>(s) >= xfDate.size() || xfDate[static_cast<size_t>(s)] < 0) return nullptr;
        return &dateCodes[static_cast<size_t>(xfDate[static_cast<size_t>(s)])];
    }
    string Sheet() const { return "ｼｰﾄ「" + sheetName + "」"; }

    void Start(string_view name, const char** atts) override {
        if (name == "sheetData") {
            inSheetData = true;
            // Open reads up to here: what the sheet states of itself.
            if (!opened) parser->Suspend();
        } else if (!inSheetData) {
            // The range the sheet says it uses ("A1:E1200"), written before
            // its rows.
            long c = 0, r = 0;
            // ref "A1:E1200" leaves "E1200", giving 1200 stated rows. A ref without a colon is
            // taken whole, so "A1" gives 1.
            const char* ref = name == "dimension" ? Attr(atts, "ref") : nullptr;
            string_view last = ref ? string_view(ref) : string_view();
            if (size_t colon = last.find(':'); colon != string_view::npos) last.remove_prefix(colon + 1);
            if (ref && ParseCellName(last, c, r) && r > 0 && r <= limits.rows) statedRows = static_cast<int>(r);
            return;
        } else if (name == "row") {
            // A row without r follows the previous one. Row numbers must rise strictly and stay
            // within the limit.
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
            // Reusing cur keeps the cells vector's capacity from row to row.
            cur.number = static_cast<int>(r);
            cur.width = 0;
            cur.cells.clear();
            prevCol = 0;
        } else if (name == "c" && inRow) {
            // A cell without r follows the previous one. An r with letters only keeps the row;
            // otherwise its row must equal the current row.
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
            // Any type value other than these is read as a number.
            type = tv == "s"           ? 's'
                   : tv == "inlineStr" ? 'i'
                   : tv == "str"       ? 't'
                   : tv == "b"         ? 'b'
                   : tv == "e"         ? 'e'
                   : tv == "d"         ? 'd'
                                       : 'n';
            const char* s = Attr(atts, "s");
            // A bad s attribute gives -1, so DateFormat treats the cell as having no date format.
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
            // Each run is decoded and added to inl, so a rich inline string joins its runs.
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
            // A row with no cells read is skipped; the parser pauses only after a row that Next
            // can return.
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
        // The limit also applies to one value while it is being read, before EndCell sees it.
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
                // A cell with an empty value has no text, and its column still counts for the
                // order and the width.
                if (v.empty()) break;
                long i = SmallNumber(v);
                if (i < 0 || static_cast<size_t>(i) >= strings.pool.Size())
                    return Fail(where() + " の共有文字列の番号「" + v + "」が範囲外です。(共有文字列は " +
                                std::to_string(strings.pool.Size()) + " 個)");
                text = strings.pool.At(static_cast<size_t>(i));
                break;
            }
            case 'i': text = std::move(inl); break;
            case 't': text = DecodeEscapes(v); break;
            // Only "1" or "true" gives TRUE; any other non-empty value gives FALSE.
            case 'b': text = v == "1" || v == "true" ? "TRUE" : v.empty() ? "" : "FALSE"; break;
            case 'e': text = v; break;
            case 'd': {
                // A date kept as its ISO text: shown by the cell's date
                // format, or as a spreadsheet shows a date without one.
                if (v.empty()) break;
                double serial = 0;
                // A cell format with a date code takes precedence; otherwise the built-in format
                // matching what the text holds is used, so "13:05:00" shows as a time.
                const char* shown = IsoDateSerial(v, date1904, serial);
                if (!shown) return Fail(where() + " の日付「" + v + "」を読めません。");
                const string* format = DateFormat(style);
                text = XlsxNumberText(serial, format ? *format : string(shown), date1904);
                break;
            }
            default: {
                // A blank number value gives an empty cell. Otherwise the whole text must parse as
                // a finite number, with only trailing whitespace after it.
                if (v.find_first_not_of(" \t\r\n") == string::npos) break;
                char* end = nullptr;
                double d = StrToDoubleC(v.c_str(), &end);
                size_t used = static_cast<size_t>(end - v.c_str());
                while (used < v.size() && (v[used] == ' ' || v[used] == '\t' || v[used] == '\r' || v[used] == '\n'))
                    ++used;
                if (used != v.size() || !std::isfinite(d)) return Fail(where() + " の数値「" + v + "」を読めません。");
                const string* format = DateFormat(style);
                text = format ? XlsxNumberText(d, *format, date1904) : CsvNumberText(d);
                break;
            }
        }
        // The order and the width advance even for columns beyond keep, so the width reports the
        // row's real extent while those texts are dropped.
        prevCol = col;
        cur.width = static_cast<int>(col);
        if (keep > 0 && col > keep) return;
        valueBytes += text.size();
        if (valueBytes > limits.valueBytes) return Fail(ValuesTooLarge());
        // Gaps between cells are filled with empty strings, so cells[col − 1] is always column
        // col.
        if (cur.cells.size() < static_cast<size_t>(col)) cur.cells.resize(static_cast<size_t>(col));
        cur.cells[static_cast<size_t>(col) - 1] = std::move(text);
    }
};

XlsxReader::XlsxReader(XlsxLimits limits) : d_(std::make_unique<Impl>()) { d_->limits = limits; }

XlsxReader::~XlsxReader() = default;

// SheetNames are the worksheets of the workbook in its order; they are filled by Open even when it
// fails to find the sheet asked for.
const std::vector<string>& XlsxReader::SheetNames() const { return d_->sheetNames; }
const string& XlsxReader::SheetName() const { return d_->sheetName; }
const string& XlsxReader::Error() const { return d_->error; }
// Applies to cells read after the call; 0 keeps every column.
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
    // The parts that list the workbook's sheets, relationships and formats
    // are small in any real workbook, whatever it holds.
    const uint64_t listLimit = std::min(limit, d.limits.listBytes);
    // Missing _rels/.rels falls back to this path; any other failure to read it aborts Open.
    string workbook = "xl/workbook.xml";
    {
        RelsSink root("_rels/.rels", d.limits.relationships, {"/officeDocument"});
        bool missing = false;
        string why;
        if (ParsePart(d.zip, "_rels/.rels", listLimit, root, why, &missing)) {
            for (const auto& r : root.rels)
                if (EndsWith(r.type, "/officeDocument")) workbook = ResolveTarget("", r.target);
        } else if (!missing) {
            return fail(why);
        }
    }
    WorkbookSink wb(workbook, d.limits.sheets);
    bool missing = false;
    // Here a missing part is the only case whose message is replaced; other failures keep the
    // parser's error.
    if (!ParsePart(d.zip, workbook, listLimit, wb, d.error, &missing)) {
        if (missing) d.error = "ZIPの中にﾌﾞｯｸ(" + workbook + ")がありません。xlsx形式のﾌﾞｯｸではありません。";
        return false;
    }
    if (!wb.any) return fail(workbook + " はﾌﾞｯｸではありません。");
    d.date1904 = wb.date1904;
    RelsSink rels(RelsOf(workbook), d.limits.relationships, {"/worksheet", "/sharedStrings", "/styles"});
    // No missing flag is passed, so a workbook without relationships fails.
    if (!ParsePart(d.zip, RelsOf(workbook), listLimit, rels, d.error)) return false;
    string sheetPart, stringsPart, stylesPart;
    for (const auto& r : rels.rels) {
        if (EndsWith(r.type, "/sharedStrings"))
            stringsPart = ResolveTarget(workbook, r.target);
        else if (EndsWith(r.type, "/styles"))
            stylesPart = ResolveTarget(workbook, r.target);
    }
    // The worksheets in the workbook's order (chart sheets are no worksheets).
    std::unordered_map<string_view, const Relationship*> byId;
    for (const auto& r : rels.rels)
        if (EndsWith(r.type, "/worksheet")) byId.emplace(r.id, &r);
    std::vector<std::pair<string, string>> sheets;  // name, part
    for (const auto& s : wb.sheets) {
        auto r = byId.find(s.rid);
        if (r != byId.end()) sheets.emplace_back(s.name, ResolveTarget(workbook, r->second->target));
    }
    for (const auto& s : sheets) d.sheetNames.push_back(s.first);
    if (sheets.empty()) return fail("ﾌﾞｯｸにﾜｰｸｼｰﾄがありません。");
    // With no name given, the first worksheet is read; otherwise the first whose name matches
    // exactly.
    size_t chosen = 0;
    if (!sheet.empty()) {
        chosen = sheets.size();
        for (size_t i = 0; i < sheets.size() && chosen == sheets.size(); ++i)
            if (sheets[i].first == sheet) chosen = i;
        if (chosen == sheets.size()) return fail("ﾌﾞｯｸにｼｰﾄ「" + sheet + "」がありません。");
    }
    d.sheetName = sheets[chosen].first;
    d.sheetPart = sheets[chosen].second;

    d.strings.Limit(stringsPart, d.limits.sharedStrings);
    if (!stringsPart.empty() && !ParsePart(d.zip, stringsPart, limit, d.strings, d.error)) return false;
    if (!stylesPart.empty()) {
        StylesSink styles(stylesPart, d.limits);
        if (!ParsePart(d.zip, stylesPart, listLimit, styles, d.error)) return false;
        // Each number format decided once: the cell formats that show a
        // date point at its code.
        std::unordered_map<long, int32_t> dateOf;
        // The date decision is cached per numFmtId, so cell formats sharing an id share one entry
        // in dateCodes. A custom code takes precedence over a built-in one with the same id.
        for (long id : styles.xfFormats) {
            auto known = dateOf.find(id);
            if (known == dateOf.end()) {
                auto it = styles.custom.find(id);
                const char* builtin = BuiltinDateFormat(id);
                string code = it != styles.custom.end() ? it->second : builtin ? builtin : "";
                int32_t at = -1;
                if (!code.empty() && XlsxIsDateFormat(code)) {
                    at = static_cast<int32_t>(d.dateCodes.size());
                    d.dateCodes.push_back(code);
                }
                known = dateOf.emplace(id, at).first;
            }
            d.xfDate.push_back(known->second);
        }
    }
    return d.Begin();
}

// False until Open has opened the zip and chosen a sheet.
bool XlsxReader::Restart() { return d_->zip && !d_->sheetPart.empty() && d_->Begin(); }

bool XlsxReader::Next(XlsxRow& row) {
    Impl& d = *d_;
    // Once an error is set, every later call returns false without reading.
    if (!d.parser || !d.error.empty()) return false;
    d.rowReady = false;
    while (!d.rowReady) {
        // The end is reached only when the final chunk was parsed and the parser is not paused
        // with input left.
        if (d.finished && !d.suspended) return false;
        if (!d.Step()) return false;
    }
    // Swapping hands over the row without copying; the caller's old row becomes the buffer for the
    // next one.
    std::swap(row, d.cur);
    return true;
}

// 0 when the sheet states no dimension, or states one beyond the row limit.
int XlsxReader::StatedRows() const { return d_->statedRows; }

bool IsXlsxPath(std::string_view path) {
    if (path.size() < 5) return false;
    std::string end(path.substr(path.size() - 5));
    // The extension is compared without regard to ASCII case, so ".XLSX" counts.
    for (char& c : end)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return end == ".xlsx";
}
