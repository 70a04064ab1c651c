// JAN codes (EAN) of the items: 13 digits, or 8 for a short code (JANKBN 1),
// the last of them a check digit (GS1 modulo 10).
#pragma once
#include <string>
#include <string_view>

// The check digit of the digits before it: from the right, weights 3 and 1
// by turns; the digit that makes the sum a multiple of 10.
int JanCheckDigit(std::string_view digits);

enum class JanFault { None, NotDigits, Length, CheckDigit };

struct sJanCheck {
    JanFault fault = JanFault::None;
    int length = 13;         // the length the kind asks for
    int expectedCheck = -1;  // the right check digit, -1 when it cannot be told
};

// The check of a stored code (blanks around it dropped) of a kind: 1 asks
// for 8 digits, every other kind for 13. A code one digit short counts as
// one without its check digit, whose value is then told.
sJanCheck CheckJan(std::string_view code, long long janKind);

// What is wrong with an item's code, for the list of refused items:
// "<name> (品番 <code>)  JANｺｰﾄﾞ <jan>: <fault>".
std::string JanFaultLine(const std::string& itemCode, const std::string& itemName, const std::string& jan,
                         const sJanCheck& check);
