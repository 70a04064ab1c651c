#include "common/formats/csv.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>

#include "common/formats/sjis.h"
#include "common/ucommon.h"

namespace {

inline bool Blank(char c) {
    unsigned char b = static_cast<unsigned char>(c);
    return b >= 1 && b <= 32;
}

inline bool IsSjisTrail(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Bytes of the character at i: 2 for a CP932 lead byte followed by a trail
// byte, else 1.
inline size_t CharLen(std::string_view s, size_t i, bool sjis) {
    return sjis && IsSjisLead(static_cast<unsigned char>(s[i])) && i + 1 < s.size() &&
                   IsSjisTrail(static_cast<unsigned char>(s[i + 1]))
               ? 2
               : 1;
}

inline bool NeedsQuotes(std::string_view v) {
    for (char c : v) {
        unsigned char b = static_cast<unsigned char>(c);
        if (b <= 32 || c == '"' || c == ',') return true;
    }
    return false;
}

bool AllAscii(std::string_view s) {
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The first bytes of a UTF-8 text that are no character.
std::string FirstBadUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        size_t n = 1;
        while (n <= 4 && i + n <= s.size() && !IsValidUtf8(s.substr(i, n))) ++n;
        if (n > 4 || i + n > s.size()) return std::string(s.substr(i, 1));
        i += n;
    }
    return std::string();
}

}  // namespace

std::vector<std::string_view> CsvSplitLines(std::string_view bytes) {
    std::vector<std::string_view> lines;
    size_t start = 0, i = 0, n = bytes.size();
    while (i < n) {
        char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(bytes.substr(start, i - start));
            i += (c == '\r' && i + 1 < n && bytes[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < n) lines.push_back(bytes.substr(start));
    return lines;
}

void CsvSplitValues(std::string_view line, std::vector<std::string>& values, bool sjis) {
    values.clear();
    size_t i = 0, n = line.size();
    while (i < n && Blank(line[i])) ++i;
    while (i < n) {
        std::string v;
        if (line[i] == '"') {
            ++i;
            while (i < n) {
                if (line[i] == '"') {
                    if (i + 1 < n && line[i + 1] == '"') {
                        v.push_back('"');
                        i += 2;
                        continue;
                    }
                    ++i;  // the closing quote
                    break;
                }
                size_t w = CharLen(line, i, sjis);
                v.append(line.substr(i, w));
                i += w;
            }
        } else {
            // Up to the comma, blanks inside included; the blanks before the
            // comma are dropped.
            size_t s = i, end = i;
            while (i < n && line[i] != ',') {
                size_t w = CharLen(line, i, sjis);
                if (w > 1 || !Blank(line[i])) end = i + w;
                i += w;
            }
            v.assign(line.substr(s, end - s));
        }
        values.push_back(std::move(v));
        while (i < n && Blank(line[i])) ++i;
        if (i < n && line[i] == ',') {
            ++i;
            while (i < n && Blank(line[i])) ++i;
            if (i == n) values.emplace_back();  // a comma is followed by a value
        }
    }
}

std::vector<std::string> CsvSplitValues(std::string_view line, bool sjis) {
    std::vector<std::string> v;
    CsvSplitValues(line, v, sjis);
    return v;
}

void CsvAppendValue(std::string& line, std::string_view value, bool first) {
    if (!first) line.push_back(',');
    if (!NeedsQuotes(value)) {
        line.append(value);
        return;
    }
    line.push_back('"');
    for (char c : value) {
        if (c == '"') line.push_back('"');
        line.push_back(c);
    }
    line.push_back('"');
}

std::string CsvJoinValues(const std::vector<std::string>& values) {
    std::string line;
    for (size_t i = 0; i < values.size(); ++i) CsvAppendValue(line, values[i], i == 0);
    return line;
}

std::string CsvNumberText(double v) {
    char buf[64];
    if (std::isfinite(v) && std::fabs(v) < 1e15) {
        // Whole numbers below 10^15, the most common values, are plain
        // integers; numbers from 10^-4 on are written without an exponent and
        // have the same 15 significant digits in the shortest fixed form.
        if (v == std::trunc(v)) {
            auto r = std::to_chars(buf, buf + sizeof buf, static_cast<long long>(v));
            return std::string(buf, r.ptr);
        }
        if (std::fabs(v) >= 1e-4) {
            auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 15);
            std::string_view t(buf, r.ptr - buf);
            if (t.find('e') == std::string_view::npos) return std::string(t);  // else rounded up to 10^15
        }
    }
    return FloatToStr(v);
}

namespace {

// The encoding a file's first bytes mark when it is one this reader does not
// take ("UTF-16", "UTF-32"), or "".
std::string RefusedMark(std::string_view head) {
    // UTF-32 first: its little-endian mark begins like UTF-16's.
    const std::string_view utf32le("\xFF\xFE\0\0", 4), utf32be("\0\0\xFE\xFF", 4);
    if (head.substr(0, 4) == utf32le || head.substr(0, 4) == utf32be) return "UTF-32";
    if (head.substr(0, 2) == "\xFF\xFE" || head.substr(0, 2) == "\xFE\xFF") return "UTF-16";
    return std::string();
}

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";

// The values of one line of a file in the given encoding, decoded to UTF-8.
bool DecodeValues(std::string_view line, bool utf8, std::vector<std::string>& values, CsvValueError* error) {
    CsvSplitValues(line, values, !utf8);
    std::string decoded, bad;
    for (size_t i = 0; i < values.size(); ++i) {
        std::string& v = values[i];
        std::string reason;
        if (utf8 || v.find('\0') != std::string::npos || AllAscii(v)) {
            reason = CsvUtf8ValueProblem(v);
            if (reason.empty()) continue;
        } else {
            if (FromSjisExact(v, decoded, &bad)) {
                v.swap(decoded);
                continue;
            }
            reason = "Shift-JISの文字ではないﾊﾞｲﾄ" + DescribeBytes(bad) + "があります。";
        }
        if (error) *error = {static_cast<int>(i) + 1, reason};
        return false;
    }
    return true;
}

}  // namespace

CsvReader::CsvReader(std::string bytes) : bytes_(std::move(bytes)) {
    std::string_view all(bytes_);
    refused_ = RefusedMark(all);
    if (!refused_.empty()) return;
    if (all.substr(0, 3) == kUtf8Mark) {
        utf8_ = true;
        all.remove_prefix(3);
    } else {
        // A Shift-JIS file is practically never valid UTF-8 as a whole:
        // half-width katakana and most double-byte characters are byte
        // sequences that UTF-8 does not allow.
        utf8_ = !AllAscii(all) && IsValidUtf8(all);
    }
    lines_ = CsvSplitLines(all);
}

bool CsvReader::Values(int n, std::vector<std::string>& values, CsvValueError* error) const {
    return DecodeValues(lines_[n - 1], utf8_, values, error);
}

namespace {

constexpr size_t kCsvPiece = 1 << 20;

// Reads up to n bytes at the end of buf; the count read, 0 at the end, -1 on
// an error (errno set).
ssize_t ReadPiece(int fd, std::string& buf, size_t n) {
    size_t old = buf.size();
    buf.resize(old + n);
    ssize_t got;
    do got = read(fd, buf.data() + old, n);
    while (got < 0 && errno == EINTR);
    int why = errno;
    buf.resize(old + static_cast<size_t>(std::max<ssize_t>(got, 0)));
    errno = why;
    return got;
}

}  // namespace

CsvFileReader::~CsvFileReader() {
    if (fd_ >= 0) close(fd_);
}

bool CsvFileReader::Open(const std::string& path) {
    fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) return false;
    std::string piece;
    bool end = false;
    while (!end && piece.size() < 4) {
        ssize_t got = ReadPiece(fd_, piece, kCsvPiece);
        if (got < 0) return false;
        end = got == 0;
    }
    refused_ = RefusedMark(piece);
    if (!refused_.empty()) return true;
    const bool marked = std::string_view(piece).substr(0, 3) == kUtf8Mark;
    if (marked) piece.erase(0, 3);
    // The whole file once: its encoding as CsvReader decides it, and its
    // lines with values. A piece is examined up to its last line break, so
    // that no character is cut (a line break is never part of one).
    bool nonAscii = false, valid = true;
    bool inLine = false, hasValues = false, afterCr = false;
    long long lines = 0;
    auto endLine = [&] {
        ++lines;
        if (hasValues) ++valueLines_;
        if (lines == 1) line1HasValues_ = hasValues;
        inLine = hasValues = false;
    };
    // The bytes of piece before `fresh` were searched for a line break
    // already and hold none: a long line is searched once, not again after
    // every read.
    size_t fresh = 0;
    for (;;) {
        size_t cut = 0;
        if (end) {
            cut = piece.size();
        } else {
            size_t last = std::string_view(piece).substr(fresh).find_last_of("\r\n");
            if (last != std::string_view::npos) cut = fresh + last + 1;
        }
        std::string_view part = std::string_view(piece).substr(0, cut);
        if (!marked) {
            nonAscii = nonAscii || !AllAscii(part);
            valid = valid && IsValidUtf8(part);
        }
        for (char c : part) {
            bool crLf = c == '\n' && afterCr;
            afterCr = c == '\r';
            if (crLf) continue;
            if (c == '\r' || c == '\n') {
                endLine();
            } else {
                inLine = true;
                hasValues = hasValues || !Blank(c);
            }
        }
        piece.erase(0, cut);
        if (end) break;
        fresh = piece.size();
        ssize_t got = ReadPiece(fd_, piece, kCsvPiece);
        if (got < 0) return false;
        end = got == 0;
    }
    if (inLine) endLine();
    utf8_ = marked || (nonAscii && valid);
    return lseek(fd_, marked ? 3 : 0, SEEK_SET) >= 0;
}

bool CsvFileReader::Fill() {
    if (eof_) return false;
    if (pos_ > 0) {
        buf_.erase(0, pos_);
        scan_ -= pos_;
        pos_ = 0;
    }
    ssize_t got = ReadPiece(fd_, buf_, kCsvPiece);
    failed_ = got < 0;
    eof_ = got <= 0;
    return got > 0;
}

bool CsvFileReader::NextLine(std::string_view& line, int& number) {
    for (;;) {
        // The bytes from pos_ to scan_ hold no line break: they were searched
        // before the last piece came.
        size_t i = std::max(pos_, scan_);
        while (i < buf_.size() && buf_[i] != '\r' && buf_[i] != '\n') ++i;
        scan_ = i;
        // A CR at the end of a piece may be the first half of a CR LF.
        if (i < buf_.size() && (buf_[i] == '\n' || i + 1 < buf_.size() || eof_)) {
            size_t next = i + (buf_[i] == '\r' && i + 1 < buf_.size() && buf_[i + 1] == '\n' ? 2 : 1);
            line = std::string_view(buf_).substr(pos_, i - pos_);
            pos_ = next;
            number = ++line_;
            return true;
        }
        if (i >= buf_.size() && eof_) {
            if (failed_ || pos_ >= buf_.size()) return false;
            // The last line, without a line break.
            line = std::string_view(buf_).substr(pos_);
            pos_ = buf_.size();
            number = ++line_;
            return true;
        }
        Fill();
    }
}

bool CsvFileReader::Values(std::string_view line, std::vector<std::string>& values, CsvValueError* error) const {
    return DecodeValues(line, utf8_, values, error);
}

std::string CsvUtf8ValueProblem(std::string_view v) {
    std::string bad;
    if (v.find('\0') != std::string_view::npos) return "NULﾊﾞｲﾄ(0x00)があります。";
    if (AllAscii(v)) return std::string();
    if (!(bad = FirstBadUtf8(v)).empty()) return "UTF-8の文字ではないﾊﾞｲﾄ" + DescribeBytes(bad) + "があります。";
    if (!(bad = FirstNonSjisChar(v)).empty()) return "Shift-JISで表せない文字" + DescribeChar(bad) + "があります。";
    return std::string();
}

void CsvWriter::Raw(std::string_view cp932) {
    CsvAppendValue(bytes_, cp932, lineStart_);
    lineStart_ = false;
}

bool CsvWriter::Text(std::string_view utf8, std::string* bad) {
    std::string_view bytes = utf8;
    if (!AllAscii(utf8)) {
        if (!ToSjisExact(utf8, sjis_, bad)) return false;
        bytes = sjis_;
    }
    if (!quoteText_) {
        Raw(bytes);
        return true;
    }
    if (!lineStart_) bytes_.push_back(',');
    lineStart_ = false;
    bytes_.push_back('"');
    for (char c : bytes) {
        if (c == '"') bytes_.push_back('"');
        bytes_.push_back(c);
    }
    bytes_.push_back('"');
    return true;
}

void CsvWriter::Number(double v) { Raw(CsvNumberText(v)); }

void CsvWriter::Integer(long long v) {
    char buf[24];
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    Raw(std::string_view(buf, r.ptr - buf));
}

void CsvWriter::EndLine() {
    bytes_.append("\r\n");
    lineStart_ = true;
}

bool CsvTextLine(CsvWriter& w, const std::vector<std::string>& texts, std::string& error) {
    for (const auto& t : texts) {
        std::string bad;
        if (!w.Text(t, &bad)) {
            error = "Shift-JISで表せない文字" + bad + "があるため、CSVﾌｧｲﾙに書き込めません: " + t;
            return false;
        }
    }
    w.EndLine();
    return true;
}
