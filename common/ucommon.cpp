/*
 * Text and number helpers: splitting by a separator, filtering and parsing numbers, trimming,
 * quoting for SQL, and formatting doubles. Formatting turns a double into 15 significant decimal
 * digits (ToDecimal) and rounds those digits rather than the binary value (RoundDecimal). It then
 * builds the integer and fraction text from the digit string, so money, integer and plain output
 * round alike. MoneyCents and FormatCents use the same digit form for cent sums.
 */
#include "common/ucommon.h"

#include <locale.h>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "common/moneycents.h"

// n counts from 1. The separator is appended so that the last field also ends in one:
// GetToken("a,b,c", 3, ",") finds "c" before the added ",", and n = 4 gives "".
std::string GetToken(std::string_view text, int n, std::string_view sep) {
    // An n below 1 gives ""; an empty separator makes the whole text the only field.
    if (n < 1 || sep.empty()) return n == 1 ? std::string(text) : std::string();
    std::string s(text);
    s.append(sep);
    size_t start = 0;
    for (int i = 1;; ++i) {
        size_t pos = s.find(sep, start);
        if (pos == std::string::npos) return std::string();
        if (i == n) return s.substr(start, pos - start);
        start = pos + sep.size();
    }
}

// A '-' is kept only as the first character, and only the first '.' is kept when decimals are
// allowed: "-1,234.5.6" gives "-1234.56".
std::string CleanNumber(std::string_view text, bool allowDecimal) {
    std::string out;
    bool dot = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= '0' && c <= '9')
            out.push_back(c);
        else if (c == '-' && i == 0)
            out.push_back(c);
        else if (c == '.' && allowDecimal && !dot) {
            out.push_back(c);
            dot = true;
        }
    }
    return out;
}

char NumKeyFilter(char key) {
    if ((key >= '0' && key <= '9') || key == '.' || key == 8) return key;
    return 0;
}

std::string Trim(std::string_view s) {
    // Every byte up to 32 counts as blank, control characters as well as the space; all bytes
    // above 32 stay.
    size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32) ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32) --e;
    return std::string(s.substr(b, e - b));
}

// Each single quote is doubled ("it's" gives "it''s"); no surrounding quotes are added.
std::string SqlEsc(std::string_view value) {
    std::string out;
    out.reserve(value.size() + 2);
    for (char c : value) {
        out.push_back(c);
        if (c == '\'') out.push_back('\'');
    }
    return out;
}

namespace {

// Decimal digits and exponent of v rounded to 15 significant digits:
// v = 0.d1d2...d15 * 10^exp10 with digits trimmed of trailing zeros.
struct Decimal {
    bool negative = false;
    std::string digits;  // no trailing zeros; empty for zero
    int exponent = 0;    // position of the decimal point relative to digits
};

Decimal ToDecimal(double v) {
    Decimal d;
    if (v == 0 || !std::isfinite(v)) return d;
    // Precision 14 after the point gives 15 significant digits. Example: 1234.5 becomes
    // "1.23450000000000e+03", so digits is "12345" and exponent is 4.
    char buf[64];
    // d.dddddddddddddde±xx; to_chars writes '.' whatever the process locale.
    char* end = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific, 14).ptr;
    const char* p = buf;
    if (*p == '-') {
        d.negative = true;
        ++p;
    }
    std::string digits;
    for (; p < end && *p != 'e'; ++p)
        if (*p != '.') digits.push_back(*p);
    if (p < end) ++p;               // 'e'
    if (p < end && *p == '+') ++p;  // from_chars takes '-' only
    int e = 0;
    std::from_chars(p, end, e);
    while (!digits.empty() && digits.back() == '0') digits.pop_back();
    d.digits = digits;
    // The scientific exponent counts from after the first digit and the struct's from before it,
    // hence the + 1.
    d.exponent = e + 1;
    return d;
}

// Rounds the decimal to `decimals` places after the point, half away from zero.
Decimal RoundDecimal(Decimal d, int decimals) {
    // Example: 9.995 (digits "9995", exponent 1) to 2 places keeps 3 digits, then rounds up
    // through the nines to "1" with exponent 2, giving 10.
    int keep = d.exponent + decimals;  // digits to keep
    if (keep >= static_cast<int>(d.digits.size())) return d;
    // Fewer than zero kept digits means the value is below one unit of the last place kept: 0.0004
    // to 2 places becomes zero.
    if (keep < 0) {
        d.digits.clear();
        return d;
    }
    // Rounding works on the digits of the magnitude, so negative halves also round away from zero.
    bool up = d.digits[keep] >= '5';
    d.digits.resize(keep);
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[i] == '9') {
            d.digits[i] = '0';
            --i;
        }
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            d.exponent += 1;
        } else {
            d.digits[i] += 1;
        }
    }
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    return d;
}

std::string IntegerPart(const Decimal& d) {
    std::string s;
    // Digits missing before the point are zeros: digits "1" with exponent 3 gives "100".
    for (int i = 0; i < d.exponent; ++i) s.push_back(i < static_cast<int>(d.digits.size()) ? d.digits[i] : '0');
    return s.empty() ? "0" : s;
}

std::string FractionPart(const Decimal& d) {
    std::string s;
    // A negative exponent puts zeros right after the point: digits "5" with exponent -1 gives
    // "05", for 0.05.
    for (int i = std::max(0, -d.exponent); i > 0; --i) s.push_back('0');
    for (int i = std::max(0, d.exponent); i < static_cast<int>(d.digits.size()); ++i) s.push_back(d.digits[i]);
    return s;
}

std::string GroupThousands(const std::string& intPart) {
    std::string out;
    int n = static_cast<int>(intPart.size());
    for (int i = 0; i < n; ++i) {
        out.push_back(intPart[i]);
        int rest = n - 1 - i;
        if (rest > 0 && rest % 3 == 0) out.push_back(',');
    }
    return out;
}

std::string FormatPattern(double v, int decimals) {
    Decimal d = RoundDecimal(ToDecimal(v), decimals);
    // A value that rounds to nothing prints "0" with no sign, for example -0.001 with two places.
    if (d.digits.empty()) return "0";
    std::string s = d.negative ? "-" : "";
    s += GroupThousands(IntegerPart(d));
    std::string frac = FractionPart(d);
    if (!frac.empty()) s += "." + frac;
    return s;
}

}  // namespace

std::string FloatToStr(double v) {
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    Decimal d = ToDecimal(v);
    if (d.digits.empty()) return "0";
    std::string s = d.negative ? "-" : "";
    int e = d.exponent - 1;  // scientific exponent
    // Exponents of 15 and up, or below -5, switch to scientific form: 1e15 prints "1E15" and
    // 1.5e-6 prints "1.5E-6", while 0.00001234 stays plain.
    if (e >= 15 || e < -5) {
        s.push_back(d.digits[0]);
        if (d.digits.size() > 1) s += "." + d.digits.substr(1);
        s += "E" + std::to_string(e);
        return s;
    }
    s += IntegerPart(d);
    std::string frac = FractionPart(d);
    if (!frac.empty()) s += "." + frac;
    return s;
}

std::string FormatMoney(double v) { return FormatPattern(v, 2); }

std::optional<long long> MoneyCents(double v) {
    if (!std::isfinite(v)) return std::nullopt;
    Decimal d = RoundDecimal(ToDecimal(v), 2);
    if (d.digits.empty()) return 0;
    // digits x 10^(exponent + 2 - digits): rounded to two places, the
    // digits never reach beyond the cents.
    int places = d.exponent + 2;
    // Example: 1234.5 has digits "12345" and exponent 4, so 6 places read as 123450 cents; more
    // than 17 places would pass 10^17 cents.
    if (places > 17) return std::nullopt;
    long long c = 0;
    for (int i = 0; i < places; ++i) c = c * 10 + (i < static_cast<int>(d.digits.size()) ? d.digits[i] - '0' : 0);
    return d.negative ? -c : c;
}

std::string FormatCents(long long cents) {
    Decimal d;
    if (cents == 0) return "0";
    d.negative = cents < 0;
    // Subtracting in unsigned avoids negating the smallest long long, which has no positive
    // counterpart.
    unsigned long long m = d.negative ? 0ULL - static_cast<unsigned long long>(cents) : cents;
    d.digits = std::to_string(m);
    // The last two digits are the cents: -12345 gives digits "12345" with exponent 3 and prints
    // "-123.45", and 100 trims to "1".
    d.exponent = static_cast<int>(d.digits.size()) - 2;
    while (!d.digits.empty() && d.digits.back() == '0') d.digits.pop_back();
    std::string s = d.negative ? "-" : "";
    s += GroupThousands(IntegerPart(d));
    std::string frac = FractionPart(d);
    if (!frac.empty()) s += "." + frac;
    return s;
}
std::string FormatInteger(double v) { return FormatPattern(v, 0); }

std::optional<long long> ParseInt(std::string_view s) {
    std::string t = Trim(s);
    if (t.empty()) return std::nullopt;
    size_t i = 0;
    if (t[0] == '-' || t[0] == '+') i = 1;
    if (i >= t.size()) return std::nullopt;
    for (size_t k = i; k < t.size(); ++k)
        if (t[k] < '0' || t[k] > '9') return std::nullopt;
    // errno is cleared first because strtoll sets it only on failure; an out-of-range number reads
    // as nothing rather than as a clamped value.
    errno = 0;
    long long v = std::strtoll(t.c_str(), nullptr, 10);
    if (errno == ERANGE) return std::nullopt;
    return v;
}

std::optional<double> ParseFloat(std::string_view s) {
    std::string t = Trim(s);
    if (t.empty()) return std::nullopt;
    // Plain decimal notation with an optional exponent; no hex, no inf/nan.
    size_t i = 0;
    if (t[i] == '-' || t[i] == '+') ++i;
    size_t digits = 0;
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++digits;
    }
    // A digit is needed on at least one side of the point: "1." and ".5" pass and "." fails; "1e"
    // fails for its empty exponent.
    if (digits == 0) return std::nullopt;
    if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
        ++i;
        if (i < t.size() && (t[i] == '-' || t[i] == '+')) ++i;
        size_t ed = 0;
        while (i < t.size() && t[i] >= '0' && t[i] <= '9') ++i, ++ed;
        if (ed == 0) return std::nullopt;
    }
    if (i != t.size()) return std::nullopt;
    double v = StrToDoubleC(t.c_str(), nullptr);
    // Overflow such as "1e400" gives infinity and is refused.
    if (!std::isfinite(v)) return std::nullopt;
    return v;
}

double StrToDoubleC(const char* text, char** end) {
    // The C locale object is made once and kept, so '.' is the decimal point whatever the process
    // locale.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", nullptr);
    return strtod_l(text, end, c);
}

long long StrToIntDef(std::string_view s, long long def) {
    auto v = ParseInt(s);
    return v ? *v : def;
}

std::string MonthKey(int year, int month) {
    char buf[16];
    // The year is padded to four digits and the month to two.
    std::snprintf(buf, sizeof buf, "%04d%02d", year, month);
    return buf;
}

std::string HalfWidthNumber(std::string_view s) {
    // Full-width forms are U+FF0D-U+FF19 (EF BC 8D-99); the minus sign is
    // U+2212 (E2 88 92). A text without a lead byte of either is returned as
    // it stands.
    if (s.find_first_of("\xEF\xE2") == std::string_view::npos) return std::string(s);
    std::string out;
    out.reserve(s.size());
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        // A lead byte without two bytes after it, or a sequence not in the list, is copied one
        // byte at a time.
        if (i + 2 < s.size() && (b == 0xEF || b == 0xE2)) {
            unsigned char b1 = static_cast<unsigned char>(s[i + 1]), b2 = static_cast<unsigned char>(s[i + 2]);
            char c = 0;
            if (b == 0xEF && b1 == 0xBC && b2 >= 0x90 && b2 <= 0x99)
                c = static_cast<char>('0' + (b2 - 0x90));
            else if (b == 0xEF && b1 == 0xBC && b2 == 0x8D)
                c = '-';
            else if (b == 0xEF && b1 == 0xBC && b2 == 0x8E)
                c = '.';
            else if (b == 0xE2 && b1 == 0x88 && b2 == 0x92)
                c = '-';
            if (c) {
                out.push_back(c);
                i += 2;
                continue;
            }
        }
        out.push_back(s[i]);
    }
    return out;
}

std::string NowText(const char* format) {
    std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    char buf[64];
    // strftime returns 0 when the text does not fit in 64 bytes, which gives an empty string.
    size_t n = std::strftime(buf, sizeof buf, format, &tm);
    return std::string(buf, n);
}
