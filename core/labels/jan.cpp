/*
 * Checks stored JAN codes against their GS1 modulo-10 check digit and words each failure for the
 * refusal list. CheckJan trims the code and rejects non-digits before JanCheckDigit runs.
 */
#include "core/labels/jan.h"

#include "common/ucommon.h"

int JanCheckDigit(std::string_view digits) {
    int sum = 0, weight = 3;
    // Weights start at 3 on the rightmost digit and alternate with 1 (4 − weight). For "123": 3·3
    // + 2·1 + 1·3 = 14, so (10 − 4) % 10 = 6.
    for (size_t i = digits.size(); i-- > 0;) {
        sum += (digits[i] - '0') * weight;
        weight = 4 - weight;
    }
    return (10 - sum % 10) % 10;
}

sJanCheck CheckJan(std::string_view stored, long long janKind) {
    std::string code = Trim(stored);
    sJanCheck c;
    c.length = janKind == 1 ? 8 : 13;
    if (code.find_first_not_of("0123456789") != std::string::npos) {
        c.fault = JanFault::NotDigits;
        return c;
    }
    int n = static_cast<int>(code.size());
    if (n != c.length) {
        c.fault = JanFault::Length;
        // A code one digit short is taken as lacking its check digit, which is then computed over
        // all of it. Empty codes and other lengths keep expectedCheck at −1.
        if (n == c.length - 1) c.expectedCheck = JanCheckDigit(code);
        return c;
    }
    c.expectedCheck = JanCheckDigit(std::string_view(code).substr(0, code.size() - 1));
    if (code.back() - '0' != c.expectedCheck) c.fault = JanFault::CheckDigit;
    return c;
}

std::string JanFaultLine(const std::string& itemCode, const std::string& itemName, const std::string& jan,
                         const sJanCheck& check) {
    std::string line =
        (itemName.empty() ? "" : itemName + " ") + "(品番 " + itemCode + ")  JANｺｰﾄﾞ " + Trim(jan) + ": ";
    std::string digits = std::to_string(check.length) + "桁";
    switch (check.fault) {
        case JanFault::NotDigits: return line + "数字でない文字があります";
        case JanFault::Length:
            line += digits + "ではありません";
            if (check.expectedCheck >= 0)
                line += " (チェックデジットを付けると " + Trim(jan) + std::to_string(check.expectedCheck) + ")";
            return line;
        case JanFault::CheckDigit:
            return line + "チェックデジットが違います (正しくは " + std::to_string(check.expectedCheck) + ")";
        case JanFault::None: break;
    }
    return line;
}
