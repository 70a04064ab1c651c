#include "common/formats/xlsxreader.h"

#include <expat.h>
#include <unzip.h>
#include <cmath>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "common/formats/csv.h"
#include "common/ucommon.h"

namespace {

using std::string;
using std::string_view;

// ---------------------------------------------------------------------------
// Names and attributes

// The local part of an element or attribute name ("x:c" -> "c"), so that
// files written with a namespace prefix read the same.
string_view Local(const char* name) {
    string_view n(name);
    size_t colon = n.rfind(':');
    return colon == string_view::npos ? n : n.substr(colon + 1);
}

const char* Attr(const char** atts, string_view name) {
    for (int i = 0; atts[i]; i += 2)
        if (Local(atts[i]) == name) return atts[i + 1];
    return nullptr;
}

bool IsTrue(const char* v) { return v && (std::strcmp(v, "1") == 0 || std::strcmp(v, "true") == 0); }

// A non-negative decimal integer of at most 9 digits; -1 otherwise.
long SmallNumber(string_view s) {
    if (s.empty() || s.size() > 9) return -1;
    long n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code point of an escape _xHHHH_ at s[i], or -1.
long EscapeAt(string_view s, size_t i) {
    if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return -1;
    long v = 0;
    for (size_t k = i + 2; k < i + 6; ++k) {
        int h = Hex(s[k]);
        if (h < 0) return -1;
        v = v * 16 + h;
    }
    return v;
}

void AppendUtf8(string& out, unsigned long cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// A string of the format with its escapes decoded: _xHHHH_ stands for the
// character U+HHHH (control characters, which XML cannot hold, and _x005F_
// for an underscore that would otherwise begin an escape). A surrogate pair
// is taken as one character; a lone surrogate stays as it is written.
string DecodeEscapes(string_view s) {
    if (s.find("_x") == string_view::npos) return string(s);
    string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        long cp = EscapeAt(s, i);
        if (cp < 0) {
            out += s[i++];
            continue;
        }
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            long lo = EscapeAt(s, i + 7);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00));
                i += 14;
                continue;
            }
        }
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            out.append(s.substr(i, 7));
        } else {
            AppendUtf8(out, static_cast<unsigned long>(cp));
        }
        i += 7;
    }
    return out;
}

// "C12" -> column 3, row 12. Row 0 when the address has no digits. False
// when it is no address of a cell (letters only up to three, then digits).
bool ParseCellName(string_view s, long& column, long& row) {
    size_t i = 0;
    column = 0;
    while (i < s.size() && ((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= 'a' && s[i] <= 'z'))) {
        if (i == 3) return false;
        column = column * 26 + ((s[i] | 0x20) - 'a' + 1);
        ++i;
    }
    if (i == 0) return false;
    row = 0;
    if (i == s.size()) return true;
    row = SmallNumber(s.substr(i));
    return row > 0;
}

// ---------------------------------------------------------------------------
// XML through expat

class XmlSink {
public:
    virtual ~XmlSink() = default;
    virtual void Start(string_view name, const char** atts) = 0;
    virtual void End(string_view name) = 0;
    virtual void Text(const char*, int) {}
};

class XmlParser {
public:
    XmlParser(XmlSink& sink, string part) : sink_(sink), part_(std::move(part)) {
        p_ = XML_ParserCreate(nullptr);
        XML_SetUserData(p_, this);
        XML_SetElementHandler(p_, &XmlParser::OnStart, &XmlParser::OnEnd);
        XML_SetCharacterDataHandler(p_, &XmlParser::OnText);
        // No document type declaration is read: no entity of any kind is
        // ever declared, so none is expanded and no external one is loaded.
        XML_SetStartDoctypeDeclHandler(p_, &XmlParser::OnDoctype);
        XML_SetEntityDeclHandler(p_, &XmlParser::OnEntity);
        XML_SetParamEntityParsing(p_, XML_PARAM_ENTITY_PARSING_NEVER);
    }
    ~XmlParser() { XML_ParserFree(p_); }
    XmlParser(const XmlParser&) = delete;
    XmlParser& operator=(const XmlParser&) = delete;

    enum class Status { Ok, Suspended, Error };

    // n bytes read into Buffer(); final: nothing follows.
    Status Parse(int n, bool final) { return Result(XML_ParseBuffer(p_, n, final)); }
    Status Resume() { return Result(XML_ResumeParser(p_)); }
    void* Buffer(int n) { return XML_GetBuffer(p_, n); }

    // From a handler: stop with an error, or pause after the current element.
    void Fail(string why) {
        if (error_.empty()) error_ = std::move(why);
        XML_StopParser(p_, XML_FALSE);
    }
    void Suspend() { XML_StopParser(p_, XML_TRUE); }
    const string& Error() const { return error_; }

private:
    Status Result(XML_Status s) {
        if (s == XML_STATUS_SUSPENDED) return Status::Suspended;
        if (s == XML_STATUS_OK) return Status::Ok;
        if (error_.empty())
            error_ = part_ + " のXMLが正しくありません。(" + std::to_string(XML_GetCurrentLineNumber(p_)) +
                     "行目: " + XML_ErrorString(XML_GetErrorCode(p_)) + ")";
        return Status::Error;
    }
    static void OnStart(void* u, const char* name, const char** atts) {
        auto* self = static_cast<XmlParser*>(u);
        self->sink_.Start(Local(name), atts);
    }
    static void OnEnd(void* u, const char* name) { static_cast<XmlParser*>(u)->sink_.End(Local(name)); }
    static void OnText(void* u, const char* s, int n) { static_cast<XmlParser*>(u)->sink_.Text(s, n); }
    static void OnDoctype(void* u, const char*, const char*, const char*, int) {
        auto* self = static_cast<XmlParser*>(u);
        self->Fail(self->part_ +
                   " に文書型宣言(<!DOCTYPE>)があります。\n"
                   "実体の展開を防ぐため、文書型宣言のあるﾌｧｲﾙは読み込みません。");
    }
    static void OnEntity(void* u, const char*, int, const char*, int, const char*, const char*, const char*,
                         const char*) {
        auto* self = static_cast<XmlParser*>(u);
        self->Fail(self->part_ + " に実体宣言があります。");
    }

    XML_Parser p_;
    XmlSink& sink_;
    string part_;
    string error_;
};

// ---------------------------------------------------------------------------
// The zip

// One part of the zip being inflated, its bytes counted against the limit.
class ZipPart {
public:
    ~ZipPart() { Close(); }
    // False with error when the part is missing (missing set), too large,
    // encrypted or packed in a way minizip cannot unpack.
    bool Open(unzFile zip, const string& name, uint64_t limit, string& error, bool& missing) {
        missing = false;
        if (unzLocateFile(zip, name.c_str(), 2) != UNZ_OK) {
            missing = true;
            error = "ZIPの中に " + name + " がありません。";
            return false;
        }
        unz_file_info64 info;
        if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
            error = name + " の情報を読めません。ZIPﾌｧｲﾙが壊れています。";
            return false;
        }
        name_ = name;
        limit_ = limit;
        if (info.uncompressed_size > limit) {
            error = TooLarge();
            return false;
        }
        if (info.flag & 1) {
            error = name + " は暗号化されているため読み込めません。";
            return false;
        }
        if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) {
            error = name + " の圧縮方式(" + std::to_string(info.compression_method) + ")には対応していません。";
            return false;
        }
        if (unzOpenCurrentFile(zip) != UNZ_OK) {
            error = name + " を展開できません。ZIPﾌｧｲﾙが壊れています。";
            return false;
        }
        zip_ = zip;
        return true;
    }
    // Bytes read into buf: > 0, 0 at the end (the checksum checked), -1 on
    // an error.
    int Read(char* buf, int n, string& error) {
        int got = unzReadCurrentFile(zip_, buf, static_cast<unsigned>(n));
        if (got < 0) {
            error = name_ + " を展開できません。ZIPﾌｧｲﾙが壊れています。";
            return -1;
        }
        read_ += static_cast<uint64_t>(got);
        if (read_ > limit_) {
            error = TooLarge();
            return -1;
        }
        if (got == 0) {
            int rc = unzCloseCurrentFile(zip_);
            zip_ = nullptr;
            if (rc != UNZ_OK) {
                error = name_ + " のﾃﾞｰﾀが壊れています。(ZIPのﾁｪｯｸｻﾑが合いません)";
                return -1;
            }
        }
        return got;
    }
    void Close() {
        if (zip_) unzCloseCurrentFile(zip_);
        zip_ = nullptr;
    }

private:
    string TooLarge() const {
        return name_ + " は展開すると上限の " + std::to_string(limit_ >> 20) + " MBを超えます。";
    }
    unzFile zip_ = nullptr;
    string name_;
    uint64_t limit_ = 0;
    uint64_t read_ = 0;
};

constexpr int kChunk = 64 * 1024;

// Reads a whole part through a sink. missing: the part is not in the zip.
bool ParsePart(unzFile zip, const string& name, uint64_t limit, XmlSink& sink, string& error, bool* missing = nullptr) {
    ZipPart part;
    bool absent = false;
    if (!part.Open(zip, name, limit, error, absent)) {
        if (missing) *missing = absent;
        return false;
    }
    XmlParser parser(sink, name);
    for (;;) {
        void* buf = parser.Buffer(kChunk);
        if (!buf) {
            error = "メモリが足りません。";
            return false;
        }
        int n = part.Read(static_cast<char*>(buf), kChunk, error);
        if (n < 0) return false;
        if (parser.Parse(n, n == 0) == XmlParser::Status::Error) {
            error = parser.Error();
            return false;
        }
        if (n == 0) return true;
    }
}

// The folder of a part ("xl/workbook.xml" -> "xl/") and a relationship's
// target resolved against it ("worksheets/sheet1.xml" -> "xl/worksheets/
// sheet1.xml"; "/xl/x.xml" from the root; ".." steps up).
string ResolveTarget(const string& sourcePart, const string& target) {
    string base = target.rfind('/', 0) == 0 ? string() : sourcePart.substr(0, sourcePart.rfind('/') + 1);
    std::vector<string> parts;
    string path = base + target;
    size_t start = 0;
    while (start <= path.size()) {
        size_t slash = path.find('/', start);
        if (slash == string::npos) slash = path.size();
        string seg = path.substr(start, slash - start);
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        start = slash + 1;
    }
    string out;
    for (const auto& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

string RelsOf(const string& part) {
    size_t slash = part.rfind('/');
    string folder = slash == string::npos ? string() : part.substr(0, slash + 1);
    string file = slash == string::npos ? part : part.substr(slash + 1);
    return folder + "_rels/" + file + ".rels";
}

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

// The built-in date and time formats, as a Japanese spreadsheet shows them.
const char* BuiltinDateFormat(long id) {
    switch (id) {
        case 14: return "yyyy/m/d";
        case 15: return "d-mmm-yy";
        case 16: return "d-mmm";
        case 17: return "mmm-yy";
        case 18: return "h:mm AM/PM";
        case 19: return "h:mm:ss AM/PM";
        case 20: return "h:mm";
        case 21: return "h:mm:ss";
        case 22: return "yyyy/m/d h:mm";
        case 27:
        case 36:
        case 50:
        case 57: return "[$-411]ge.m.d";
        case 28:
        case 29:
        case 51:
        case 54:
        case 58: return "[$-411]ggge\"年\"m\"月\"d\"日\"";
        case 30: return "m/d/yy";
        case 31: return "yyyy\"年\"m\"月\"d\"日\"";
        case 32: return "h\"時\"mm\"分\"";
        case 33: return "h\"時\"mm\"分\"ss\"秒\"";
        case 34:
        case 52:
        case 55: return "yyyy\"年\"m\"月\"";
        case 35:
        case 53:
        case 56: return "m\"月\"d\"日\"";
        case 45: return "mm:ss";
        case 46: return "[h]:mm:ss";
        case 47: return "mm:ss.0";
        default: return nullptr;
    }
}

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

// ---------------------------------------------------------------------------
// Dates

// Days from 1970-01-01 of a civil date, and back (proleptic Gregorian).
long DaysFromCivil(long y, unsigned m, unsigned d) {
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

void CivilFromDays(long z, long& y, unsigned& m, unsigned& d) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

struct DateParts {
    long year = 0;
    unsigned month = 0, day = 0;
    int weekday = 0;  // 0 Sunday
    long days = 0;    // whole days of the serial number (elapsed formats)
    long hour = 0, minute = 0, second = 0;
    double fraction = 0;  // of the second
};

// The largest serial number a spreadsheet shows as a date: 9999-12-31.
constexpr double kLastSerial = 2958466;

bool SerialToDate(double v, bool date1904, DateParts& p) {
    if (!(v >= 0) || v >= kLastSerial) return false;
    long days = static_cast<long>(std::floor(v));
    double secs = (v - static_cast<double>(days)) * 86400.0;
    long whole = static_cast<long>(std::floor(secs + 0.0005));
    p.fraction = std::max(0.0, secs - static_cast<double>(whole));
    if (whole >= 86400) {
        whole -= 86400;
        ++days;
    }
    p.days = days;
    p.hour = whole / 3600;
    p.minute = whole / 60 % 60;
    p.second = whole % 60;
    long epochDays;
    if (date1904) {
        epochDays = DaysFromCivil(1904, 1, 1) + days;
    } else if (days == 60) {
        // The day spreadsheets count in 1900 that the calendar does not have.
        p.year = 1900, p.month = 2, p.day = 29, p.weekday = 3;
        return true;
    } else if (days == 0) {
        p.year = 1900, p.month = 1, p.day = 0, p.weekday = 6;
        return true;
    } else {
        epochDays = DaysFromCivil(1899, 12, days < 60 ? 31 : 30) + days;
    }
    CivilFromDays(epochDays, p.year, p.month, p.day);
    p.weekday = static_cast<int>(((epochDays % 7) + 7 + 4) % 7);  // 1970-01-01 was a Thursday
    return true;
}

struct Era {
    long y;
    unsigned m, d;
    const char* letter;
    const char* kanji;
    const char* name;
};
const Era kEras[] = {
    {2019, 5, 1, "R", "令", "令和"},  {1989, 1, 8, "H", "平", "平成"}, {1926, 12, 25, "S", "昭", "昭和"},
    {1912, 7, 30, "T", "大", "大正"}, {1868, 9, 8, "M", "明", "明治"},
};

const Era* EraOf(const DateParts& p) {
    for (const Era& e : kEras)
        if (p.year > e.y || (p.year == e.y && (p.month > e.m || (p.month == e.m && p.day >= e.d)))) return &e;
    return nullptr;
}

string Pad(long v, size_t width) {
    string s = std::to_string(v);
    while (s.size() < width) s.insert(s.begin(), '0');
    return s;
}

enum class Tok {
    Literal,
    Year,
    Month,
    Minute,
    Day,
    Hour,
    Second,
    Fraction,
    AmPm,
    Era,
    EraYear,
    Weekday,
    ElapsedH,
    ElapsedM,
    ElapsedS
};

struct Token {
    Tok kind;
    int n = 0;  // length of the run
    string text;
};

size_t Utf8Len(unsigned char b) { return b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1; }

// The tokens of the first section of a format code.
std::vector<Token> Tokenize(const string& code) {
    std::vector<Token> t;
    auto literal = [&](string_view s) {
        if (!t.empty() && t.back().kind == Tok::Literal)
            t.back().text += s;
        else
            t.push_back({Tok::Literal, 0, string(s)});
    };
    auto lower = [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); };
    size_t i = 0, n = code.size();
    while (i < n) {
        char c = code[i];
        char l = lower(c);
        auto run = [&] {
            size_t k = i;
            while (k < n && lower(code[k]) == l) ++k;
            int len = static_cast<int>(k - i);
            i = k;
            return len;
        };
        if (c == ';') break;
        if (l == 'g' && n - i >= 7) {
            string word = code.substr(i, 7);
            for (char& ch : word) ch = lower(ch);
            if (word == "general") {
                literal("General");
                i += 7;
                continue;
            }
        }
        if (l == 'e' && i + 1 < n && (code[i + 1] == '+' || code[i + 1] == '-')) {
            literal(string_view(code).substr(i, 2));  // the exponent of a scientific format
            i += 2;
            continue;
        }
        if (c == '"') {
            size_t close = code.find('"', i + 1);
            if (close == string::npos) close = n;
            literal(string_view(code).substr(i + 1, close - i - 1));
            i = close + 1;
        } else if (c == '\\' || c == '_' || c == '*') {
            size_t w = i + 1 < n ? Utf8Len(static_cast<unsigned char>(code[i + 1])) : 0;
            if (c == '\\')
                literal(string_view(code).substr(i + 1, w));
            else if (c == '_')
                literal(" ");
            i += 1 + w;
        } else if (c == '[') {
            size_t close = code.find(']', i);
            if (close == string::npos) close = n;
            string in = code.substr(i + 1, close - i - 1);
            for (char& ch : in) ch = lower(ch);
            if (!in.empty() && in.find_first_not_of(in[0]) == string::npos) {
                if (in[0] == 'h')
                    t.push_back({Tok::ElapsedH, static_cast<int>(in.size()), {}});
                else if (in[0] == 'm')
                    t.push_back({Tok::ElapsedM, static_cast<int>(in.size()), {}});
                else if (in[0] == 's')
                    t.push_back({Tok::ElapsedS, static_cast<int>(in.size()), {}});
            }
            i = close + 1;
        } else if (l == 'y') {
            t.push_back({Tok::Year, run(), {}});
        } else if (l == 'm') {
            t.push_back({Tok::Month, run(), {}});
        } else if (l == 'd') {
            t.push_back({Tok::Day, run(), {}});
        } else if (l == 'h') {
            t.push_back({Tok::Hour, run(), {}});
        } else if (l == 's') {
            t.push_back({Tok::Second, run(), {}});
            if (i + 1 < n && code[i] == '.' && code[i + 1] == '0') {
                ++i;
                int zeros = 0;
                while (i < n && code[i] == '0') ++i, ++zeros;
                t.push_back({Tok::Fraction, zeros, {}});
            }
        } else if (l == 'g') {
            t.push_back({Tok::Era, run(), {}});
        } else if (l == 'e') {
            t.push_back({Tok::EraYear, run(), {}});
        } else if (l == 'a' || l == 'p') {
            string rest = code.substr(i, 5);
            for (char& ch : rest) ch = lower(ch);
            if (rest == "am/pm") {
                t.push_back({Tok::AmPm, 5, {}});
                i += 5;
            } else if (rest.rfind("a/p", 0) == 0) {
                t.push_back({Tok::AmPm, 1, {}});
                i += 3;
            } else if (l == 'a' && i + 2 < n && lower(code[i + 1]) == 'a' && lower(code[i + 2]) == 'a') {
                t.push_back({Tok::Weekday, run(), {}});
            } else {
                literal(string_view(code).substr(i, 1));
                ++i;
            }
        } else {
            size_t w = Utf8Len(static_cast<unsigned char>(c));
            literal(string_view(code).substr(i, w));
            i += w;
        }
    }
    // m and mm are minutes right after hours or right before seconds.
    auto prev = [&](size_t k) -> const Token* {
        while (k-- > 0)
            if (t[k].kind != Tok::Literal) return &t[k];
        return nullptr;
    };
    auto next = [&](size_t k) -> const Token* {
        for (++k; k < t.size(); ++k)
            if (t[k].kind != Tok::Literal) return &t[k];
        return nullptr;
    };
    for (size_t k = 0; k < t.size(); ++k) {
        if (t[k].kind != Tok::Month || t[k].n > 2) continue;
        const Token *p = prev(k), *q = next(k);
        if ((p && (p->kind == Tok::Hour || p->kind == Tok::ElapsedH)) ||
            (q && (q->kind == Tok::Second || q->kind == Tok::ElapsedS)))
            t[k].kind = Tok::Minute;
    }
    return t;
}

string FormatDate(const DateParts& p, const std::vector<Token>& tokens) {
    static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                          "July",    "August",   "September", "October", "November", "December"};
    static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
    static const char* const kJaDays[] = {"日", "月", "火", "水", "木", "金", "土"};
    bool twelve = false;
    for (const Token& t : tokens) twelve = twelve || t.kind == Tok::AmPm;
    const Era* era = EraOf(p);
    string out;
    for (const Token& t : tokens) {
        switch (t.kind) {
            case Tok::Literal: out += t.text; break;
            case Tok::Year: out += t.n <= 2 ? Pad(p.year % 100, 2) : Pad(p.year, 4); break;
            case Tok::Month:
                if (t.n == 1)
                    out += std::to_string(p.month);
                else if (t.n == 2)
                    out += Pad(p.month, 2);
                else if (t.n == 3)
                    out += string(kMonths[p.month - 1]).substr(0, 3);
                else if (t.n == 5)
                    out += kMonths[p.month - 1][0];
                else
                    out += kMonths[p.month - 1];
                break;
            case Tok::Minute: out += t.n == 1 ? std::to_string(p.minute) : Pad(p.minute, 2); break;
            case Tok::Day:
                if (t.n == 1)
                    out += std::to_string(p.day);
                else if (t.n == 2)
                    out += Pad(p.day, 2);
                else if (t.n == 3)
                    out += string(kDays[p.weekday]).substr(0, 3);
                else
                    out += kDays[p.weekday];
                break;
            case Tok::Hour: {
                long h = twelve ? (p.hour % 12 == 0 ? 12 : p.hour % 12) : p.hour;
                out += t.n == 1 ? std::to_string(h) : Pad(h, 2);
                break;
            }
            case Tok::Second: out += t.n == 1 ? std::to_string(p.second) : Pad(p.second, 2); break;
            case Tok::Fraction: {
                long f = std::lround(p.fraction * std::pow(10.0, t.n));
                out += "." + Pad(std::min(f, static_cast<long>(std::pow(10.0, t.n)) - 1), static_cast<size_t>(t.n));
                break;
            }
            case Tok::AmPm:
                if (t.n == 1)
                    out += p.hour < 12 ? "A" : "P";
                else
                    out += p.hour < 12 ? "AM" : "PM";
                break;
            case Tok::Era:
                if (era) out += t.n == 1 ? era->letter : t.n == 2 ? era->kanji : era->name;
                break;
            case Tok::EraYear: {
                long y = era ? p.year - era->y + 1 : p.year;
                out += t.n == 1 ? std::to_string(y) : Pad(y, 2);
                break;
            }
            case Tok::Weekday: out += string(kJaDays[p.weekday]) + (t.n >= 4 ? "曜日" : ""); break;
            case Tok::ElapsedH: out += Pad(p.days * 24 + p.hour, static_cast<size_t>(t.n)); break;
            case Tok::ElapsedM: out += Pad((p.days * 24 + p.hour) * 60 + p.minute, static_cast<size_t>(t.n)); break;
            case Tok::ElapsedS:
                out += Pad(((p.days * 24 + p.hour) * 60 + p.minute) * 60 + p.second, static_cast<size_t>(t.n));
                break;
        }
    }
    return out;
}

}  // namespace

bool XlsxIsDateFormat(const string& code) {
    for (const Token& t : Tokenize(code))
        if (t.kind != Tok::Literal && t.kind != Tok::Fraction) return true;
    return false;
}

string XlsxNumberText(double value, const string& code, bool date1904) {
    DateParts p;
    if (!code.empty()) {
        std::vector<Token> tokens = Tokenize(code);
        bool date = false;
        for (const Token& t : tokens) date = date || (t.kind != Tok::Literal && t.kind != Tok::Fraction);
        if (date && SerialToDate(value, date1904, p)) return FormatDate(p, tokens);
    }
    return CsvNumberText(value);
}

string XlsxCellName(int column, int row) {
    string letters;
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters + std::to_string(row);
}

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
