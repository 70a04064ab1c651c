// The values of a workbook's cells as texts: the format's escapes in strings,
// cell addresses, and numbers shown with their number format (dates and times
// as a Japanese spreadsheet shows them).
#pragma once
#include <string>
#include <string_view>

// "C12" for column 3, row 12.
std::string XlsxCellName(int column, int row);
// The text of a number shown with a number format: a date or time format
// shows the serial day number as a date ("yyyy/m/d" 45413 gives 2024/5/1);
// any other number is its shortest text. date1904: the workbook counts its
// days from 1904.
std::string XlsxNumberText(double value, const std::string& formatCode, bool date1904 = false);
// True when a number format shows dates or times.
bool XlsxIsDateFormat(const std::string& formatCode);

namespace xlsx {

// A non-negative decimal integer of at most 9 digits; -1 otherwise.
long SmallNumber(std::string_view s);
// A string of the format with its escapes decoded: _xHHHH_ stands for the
// character U+HHHH (control characters, which XML cannot hold, and _x005F_
// for an underscore that would otherwise begin an escape). A surrogate pair
// is taken as one character; a lone surrogate stays as it is written.
std::string DecodeEscapes(std::string_view s);
// "C12" -> column 3, row 12. Row 0 when the address has no digits. False
// when it is no address of a cell (letters only up to three, then digits).
bool ParseCellName(std::string_view s, long& column, long& row);
// The code of a built-in number format that shows a date or time, as a
// Japanese spreadsheet shows it; nullptr for the other built-in formats.
const char* BuiltinDateFormat(long id);
// The value of a date cell (t="d"), an ISO 8601 date, date and time, or
// time ("2024-05-01", "2024-05-01T13:05:00Z", "13:05:00"), as the serial
// day number a spreadsheet keeps of it (date1904: counted from 1904), and
// the code of the built-in format that shows what it holds (a date, a date
// and time, a time); nullptr when it is none of them or lies before the
// first day a spreadsheet counts.
const char* IsoDateSerial(std::string_view s, bool date1904, double& serial);

}  // namespace xlsx
