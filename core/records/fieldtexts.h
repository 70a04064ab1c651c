// The check of texts against the columns they are written to, before a save:
// every save of an item, a partner or a structure line passes here.
#pragma once
#include <string>
#include <string_view>
#include <vector>

class clsDao;

// Number of characters of a UTF-8 text, counted as the data file counts
// them (code points).
size_t CharCount(std::string_view utf8);

// The message for a text longer than its field takes: caption + "は" +
// note + size + "文字以内で入力してください。".
std::string TooLongMessage(const std::string& caption, size_t size, const std::string& note = {});

// A text about to be written to a column, with the caption the user knows
// the field by (and a note for the message, such as how the length counts).
struct sFieldText {
    std::string column;
    std::string caption;
    std::string value;
    std::string note = {};
};

// "" when every text can be stored in its column of table in the open data
// file; otherwise the message for the first one that cannot, such as
// "単位は4文字以内で入力してください。". A text must fit the column's width,
// and every character of it must have a code in Shift-JIS: the CSV files
// are Shift-JIS, and a character they cannot hold would make the record
// impossible to export unchanged. Every save of an item, a partner or a
// structure line passes here.
std::string FieldTextsMessage(clsDao& dao, const std::string& table, const std::vector<sFieldText>& fields);
