// What the item and partner dialogs share when they write a master record:
// the check of texts against the widths of their columns, and the write that
// happens as a whole or not at all (in one WriteTransaction).
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "datastore/udao.h"
#include "datastore/udaors.h"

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

// How one master record is written: selected by its new key, added when
// missing and edited otherwise, after the record under its old key is
// removed when the edit may change the key. Both happen in one transaction.
struct sMasterWrite {
    std::string selectNew;          // SELECT of the record to write
    std::string selectOld;          // SELECT of the record it replaces; "" for none
    std::string overwriteQuestion;  // asked when the new key exists; "" to write over silently
    // The RowStamp of the edited record (selectOld, else selectNew) as it
    // was read for editing; "" when nothing was read. A record that is gone
    // or stamped otherwise inside the transaction was changed by another
    // user meanwhile: EngineError(changedMessage), nothing written.
    std::string readStamp = {};
    std::string changedMessage = {};
};

// Returns 0 when written; 1 when the question was answered No. assign sets
// the fields of the added or edited row. An error (of assign, of a write, a
// busy file, a refused commit) rolls everything back and goes on to the
// caller.
int WriteMasterRecord(clsDao& dao, const sMasterWrite& w, const std::function<bool(const std::string&)>& ask,
                      const std::function<void(clsDaoRs&)>& assign);

// A text value for a statement: between single quotes, with its own single
// quotes doubled.
std::string SqlText(const std::string& value);
