/*
 * Turns the raw values of workbook cells into text. It decodes the _xHHHH_ escapes in strings,
 * converts between cell addresses and column and row numbers, and maps ISO date texts and built-in
 * format ids to serial numbers and format codes. For a number with a number format, Tokenize
 * splits the first section of the code into tokens and fixes which m runs mean minutes;
 * XlsxIsDateFormat and XlsxNumberText use those tokens to decide whether the code shows a date.
 * SerialToDate splits the serial into calendar and clock parts, and FormatDate writes each token
 * from those parts. Any other number falls back to CsvNumberText.
 */
#include "common/formats/xlsxcells.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/formats/csv.h"

using std::string;
using std::string_view;

namespace {

// The value of one hexadecimal digit in either case; -1 for any other character, which makes
// EscapeAt reject the escape.
int Hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The code point of an escape _xHHHH_ at s[i], or -1.
long EscapeAt(string_view s, size_t i) {
    // An escape is exactly seven characters: underscore, x, four hex digits, underscore. So the
    // result is at most 0xFFFF, and a character above that arrives as a surrogate pair.
    if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return -1;
    long v = 0;
    for (size_t k = i + 2; k < i + 6; ++k) {
        int h = Hex(s[k]);
        if (h < 0) return -1;
        v = v * 16 + h;
    }
    return v;
}

// Encodes one code point as one to four UTF-8 bytes. The four-byte branch is reached only with a
// code point combined from a surrogate pair, because single escapes stay below 0x10000.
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

// ---------------------------------------------------------------------------
// Dates

// Days from 1970-01-01 of a civil date, and back (proleptic Gregorian).
long DaysFromCivil(long y, unsigned m, unsigned d) {
    // Counts the year from March, so February ends the year and leap days fall last. Worked:
    // 1970-01-01 gives y 1969, era 4, yoe 369, doy 306, doe 135080, and 4·146097 + 135080 − 719468
    // = 0.
    y -= m <= 2;
    const long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long>(doe) - 719468;
}

// The inverse of DaysFromCivil. The 719468 shift moves day 0 to 0000-03-01, and the era division
// rounds down for negative day counts.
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

// The parts of one serial number that FormatDate reads. days holds the whole-day count even when
// the calendar fields come from a special case.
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

// Rejects negatives, NaN (the !(v >= 0) form is false for NaN) and serials from kLastSerial on;
// XlsxNumberText then shows the plain number. The time is rounded to the nearest whole second with
// a 0.0005 s margin, so 0.49999999 of a day still shows 12:00:00; the fraction left over is
// clamped at 0.
bool SerialToDate(double v, bool date1904, DateParts& p) {
    if (!(v >= 0) || v >= kLastSerial) return false;
    long days = static_cast<long>(std::floor(v));
    double secs = (v - static_cast<double>(days)) * 86400.0;
    long whole = static_cast<long>(std::floor(secs + 0.0005));
    p.fraction = std::max(0.0, secs - static_cast<double>(whole));
    // Rounding up the last fraction of a day can reach 86400 seconds, which carries into the next
    // day.
    if (whole >= 86400) {
        whole -= 86400;
        ++days;
    }
    p.days = days;
    p.hour = whole / 3600;
    p.minute = whole / 60 % 60;
    p.second = whole % 60;
    long epochDays;
    // In 1904 mode serial 0 is 1904-01-01 and there is no phantom day.
    if (date1904) {
        epochDays = DaysFromCivil(1904, 1, 1) + days;
    } else if (days == 60) {
        // The day spreadsheets count in 1900 that the calendar does not have.
        p.year = 1900, p.month = 2, p.day = 29, p.weekday = 3;
        // Serial 60 has no real date, so its fields are set by hand: Wednesday, as in the
        // spreadsheet's own count.
        return true;
    } else if (days == 0) {
        // Serial 0 shows as day 0 of January 1900, a Saturday.
        p.year = 1900, p.month = 1, p.day = 0, p.weekday = 6;
        return true;
    } else {
        // Below 60 the serial counts from 1899-12-31, so 1 is 1900-01-01. From 61 on it counts
        // from 1899-12-30, which absorbs the phantom day: 61 gives 1900-03-01, and 45413 gives
        // 2024-05-01.
        epochDays = DaysFromCivil(1899, 12, days < 60 ? 31 : 30) + days;
    }
    CivilFromDays(epochDays, p.year, p.month, p.day);
    // C++ % keeps the sign of a negative count; adding 7 before the final % 7 makes it
    // non-negative, and the 4 maps day 0 to Thursday (4).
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
// Newest first, so EraOf can return the first era whose start is on or before the date.
const Era kEras[] = {
    {2019, 5, 1, "R", "令", "令和"},  {1989, 1, 8, "H", "平", "平成"}, {1926, 12, 25, "S", "昭", "昭和"},
    {1912, 7, 30, "T", "大", "大正"}, {1868, 9, 8, "M", "明", "明治"},
};

// nullptr for dates before the earliest start (1868-09-08). FormatDate then writes no era name and
// uses the plain year as the era year.
const Era* EraOf(const DateParts& p) {
    for (const Era& e : kEras)
        if (p.year > e.y || (p.year == e.y && (p.month > e.m || (p.month == e.m && p.day >= e.d)))) return &e;
    return nullptr;
}

// Left-pads with zeros and never truncates: Pad(2024, 2) stays "2024".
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

// n is the run length, which picks the form: for Month, 1 → "5", 2 → "05", 3 → "May" abbreviated,
// 5 → first letter, others → the full name. For Fraction it counts the zeros, and for AmPm it is 5
// or 1.
struct Token {
    Tok kind;
    int n = 0;  // length of the run
    string text;
};

// The byte length of a UTF-8 character from its lead byte; a stray continuation byte counts as
// one, so the scan always moves forward.
size_t Utf8Len(unsigned char b) { return b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1; }

// The tokens of the first section of a format code.
std::vector<Token> Tokenize(const string& code) {
    // Adjacent literal text is merged into one Literal token, so a prev/next search skips at most
    // one literal between two fields.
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
        // Consumes every following character equal to c regardless of case, moves i past them and
        // returns the count: "yyyy" gives 4.
        auto run = [&] {
            size_t k = i;
            while (k < n && lower(code[k]) == l) ++k;
            int len = static_cast<int>(k - i);
            i = k;
            return len;
        };
        // Only the first section, which is used for positive numbers, is read.
        if (c == ';') break;
        // "General" is kept as literal text, so its g and e never become era tokens.
        if (l == 'g' && n - i >= 7) {
            string word = code.substr(i, 7);
            for (char& ch : word) ch = lower(ch);
            if (word == "general") {
                literal("General");
                i += 7;
                continue;
            }
        }
        // e followed by + or - is a scientific exponent and is taken as literal, so "0.00E+00"
        // does not count as a date format.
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
            // Only a bracket holding a single repeated letter is an elapsed field: "[hh]" gives
            // ElapsedH with n 2. Locale, colour and condition brackets such as "[$-411]" produce
            // no token.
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
            // A seconds run followed by "." and zeros becomes a Fraction token whose n counts the
            // zeros: "ss.00" gives n 2. Outside this case the dot and zeros stay literal.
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
            // substr clamps at the end of the code, so a short tail never matches "am/pm".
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
    // m or mm becomes minutes when the nearest field before it is an hour or the nearest field
    // after it is a second. "h:mm" and "mm:ss" give minutes, while "yyyy/m/d" keeps the month.
    // Runs of three or more are always months.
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
    // A format with any AM/PM marker shows every hour on the 12-hour clock.
    bool twelve = false;
    for (const Token& t : tokens) twelve = twelve || t.kind == Tok::AmPm;
    const Era* era = EraOf(p);
    string out;
    for (const Token& t : tokens) {
        switch (t.kind) {
            case Tok::Literal: out += t.text; break;
            // Up to two y's give the last two digits; more give the whole year padded to four.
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
                // On the 12-hour clock hour 0 shows as 12 and hour 13 as 1.
                long h = twelve ? (p.hour % 12 == 0 ? 12 : p.hour % 12) : p.hour;
                out += t.n == 1 ? std::to_string(h) : Pad(h, 2);
                break;
            }
            case Tok::Second: out += t.n == 1 ? std::to_string(p.second) : Pad(p.second, 2); break;
            case Tok::Fraction: {
                // Rounds the fraction to n digits and caps the result at 10^n − 1. With n 1, 0.96
                // s would round to 10 and shows .9 instead, because no carry reaches the seconds.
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
                // The first year of an era is year 1: 2024 in the era starting 2019 gives 6.
                long y = era ? p.year - era->y + 1 : p.year;
                out += t.n == 1 ? std::to_string(y) : Pad(y, 2);
                break;
            }
            // "aaa" gives the kanji for the day alone; four or more a's add the weekday suffix.
            case Tok::Weekday: out += string(kJaDays[p.weekday]) + (t.n >= 4 ? "曜日" : ""); break;
            // Elapsed fields count whole days in: serial 1.5 with "[h]" gives 36, and "[mm]" gives
            // 2160.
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

namespace xlsx {

long SmallNumber(string_view s) {
    // At most nine digits, so the value stays below 10^9 and fits any long without overflow. The
    // empty string, signs, spaces and anything longer give -1.
    if (s.empty() || s.size() > 9) return -1;
    long n = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

string DecodeEscapes(string_view s) {
    // The fast path returns the text unchanged when no escape can start in it.
    if (s.find("_x") == string_view::npos) return string(s);
    string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        long cp = EscapeAt(s, i);
        if (cp < 0) {
            // Text that is not a full escape is copied one byte at a time, so "_x12" or "_xZZZZ_"
            // stays as written.
            out += s[i++];
            continue;
        }
        // A high surrogate directly followed by a low surrogate escape forms one character:
        // _xD83D__xDE00_ gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600, and both escapes, 14
        // characters, are consumed.
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            long lo = EscapeAt(s, i + 7);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                AppendUtf8(out, 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00));
                i += 14;
                continue;
            }
        }
        // A surrogate that is not part of a pair has no UTF-8 form, so its seven characters are
        // kept as they are.
        if (cp >= 0xD800 && cp <= 0xDFFF) {
            out.append(s.substr(i, 7));
        } else {
            AppendUtf8(out, static_cast<unsigned long>(cp));
        }
        i += 7;
    }
    return out;
}

bool ParseCellName(string_view s, long& column, long& row) {
    size_t i = 0;
    column = 0;
    // Letters form a bijective base-26 number in either case: "AB" gives 1·26 + 2 = 28. A fourth
    // letter makes the address invalid.
    while (i < s.size() && ((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= 'a' && s[i] <= 'z'))) {
        if (i == 3) return false;
        column = column * 26 + ((s[i] | 0x20) - 'a' + 1);
        ++i;
    }
    if (i == 0) return false;
    row = 0;
    if (i == s.size()) return true;
    // The text after the letters must be digits only and greater than 0, so "A0", "A1x" and "A-1"
    // fail.
    row = SmallNumber(s.substr(i));
    return row > 0;
}

// The ids listed here are the only ones this maps; several ids share one code. Every other id
// gives nullptr, so Open treats such a built-in format as showing no date.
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

const char* IsoDateSerial(string_view s, bool date1904, double& serial) {
    size_t i = 0;
    // n digits at i, or -1.
    auto digits = [&](size_t n) -> long {
        if (i + n > s.size()) return -1;
        long v = 0;
        for (size_t k = i; k < i + n; ++k) {
            if (s[k] < '0' || s[k] > '9') return -1;
            v = v * 10 + (s[k] - '0');
        }
        i += n;
        return v;
    };
    auto skip = [&](char c) {
        bool there = i < s.size() && s[i] == c;
        if (there) ++i;
        return there;
    };
    bool date = false, time = false;
    long days = 0;
    double seconds = 0;
    // The text starts with a date only when its fifth character is a hyphen; otherwise the whole
    // text is parsed as a time.
    if (s.size() >= 5 && s[4] == '-') {
        long y = digits(4);
        long m = skip('-') ? digits(2) : -1;
        long d = skip('-') ? digits(2) : -1;
        if (y < 0 || m < 1 || m > 12 || d < 1) return nullptr;
        static const int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
        bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
        // The table allows 29 February, and the leap rule rejects it in other years, so 2023-02-29
        // fails.
        if (d > kDays[m - 1] || (m == 2 && d == 29 && !leap)) return nullptr;
        long day = DaysFromCivil(y, static_cast<unsigned>(m), static_cast<unsigned>(d));
        if (date1904) {
            days = day - DaysFromCivil(1904, 1, 1);
        } else {
            // Spreadsheets count a 29 February 1900 that the calendar does
            // not have: days from 1 March 1900 on are one more.
            days = day - DaysFromCivil(1899, 12, 31) + (day >= DaysFromCivil(1900, 3, 1) ? 1 : 0);
            if (days < 1) return nullptr;
        }
        // In 1904 mode a date before 1904-01-01 gives a negative count and is refused.
        if (days < 0) return nullptr;
        date = true;
        // A date may be followed only by T and a time.
        if (i < s.size() && !skip('T')) return nullptr;
    }
    // Runs for a time after T or for a text that had no date. Hours and minutes are required;
    // seconds and a fraction after a dot are optional.
    if (i < s.size() || !date) {
        long h = digits(2);
        long mi = skip(':') ? digits(2) : -1;
        long sec = 0;
        double fraction = 0;
        if (skip(':')) {
            sec = digits(2);
            if (skip('.')) {
                size_t from = i;
                for (double scale = 0.1; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i, scale /= 10)
                    fraction += (s[i] - '0') * scale;
                if (i == from) return nullptr;
            }
        }
        if (h < 0 || h > 23 || mi < 0 || mi > 59 || sec < 0 || sec > 59) return nullptr;
        seconds = static_cast<double>(h * 3600 + mi * 60 + sec) + fraction;
        // A zone says where the time was written; it is shown as written.
        if (!skip('Z') && (skip('+') || skip('-'))) {
            long zh = digits(2);
            skip(':');
            if (zh < 0 || digits(2) < 0) return nullptr;
        }
        time = true;
    }
    if (i != s.size()) return nullptr;
    // "2024-05-01T12:00" gives 45413.5. A time alone gives a serial below 1.
    serial = static_cast<double>(days) + seconds / 86400.0;
    if (!date) return BuiltinDateFormat(21);
    // A date with a time of exactly midnight is given the date-only format.
    return time && seconds > 0 ? BuiltinDateFormat(22) : BuiltinDateFormat(14);
}

}  // namespace xlsx

bool XlsxIsDateFormat(const string& code) {
    // A code shows a date when it has any field token. Literals and a fraction alone do not count,
    // so "0.00" is no date format.
    for (const Token& t : Tokenize(code))
        if (t.kind != Tok::Literal && t.kind != Tok::Fraction) return true;
    return false;
}

string XlsxNumberText(double value, const string& code, bool date1904) {
    DateParts p;
    // The tokens are built once and serve both the test for a date code and the formatting.
    if (!code.empty()) {
        std::vector<Token> tokens = Tokenize(code);
        bool date = false;
        for (const Token& t : tokens) date = date || (t.kind != Tok::Literal && t.kind != Tok::Fraction);
        // A date format with a serial outside SerialToDate's range falls through to the plain
        // number text.
        if (date && SerialToDate(value, date1904, p)) return FormatDate(p, tokens);
    }
    return CsvNumberText(value);
}

string XlsxCellName(int column, int row) {
    string letters;
    // Bijective base 26, written from the last letter: column 28 gives (27 % 26) → B, then c
    // becomes 1, giving A, so the result is "AB". Column 0 or less gives no letters.
    for (int c = column; c > 0; c = (c - 1) / 26)
        letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
    return letters + std::to_string(row);
}
