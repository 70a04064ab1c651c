// Conversion of a data file of the previous layout (version 1) into the
// current layout: the work of Velmo1_2's 実行 and of `velmo-cli convert`.
//
// The source is only read. The target is always made from this program's own
// definition of the current layout (never from the source's schema), as a new
// file under a temporary name in the target's folder; the rows of the
// source's three tables are written into it one by one, each value converted
// to its column's current type and checked against the column's limits first,
// the quantity and the two flags of iStruct included. The first value that
// does not fit (a text too long or not readable as text of the source's
// encoding, a number out of its range, text where a number belongs, a key
// without a value, a key the file holds already as the key columns compare)
// refuses the conversion with a message naming table, column, row key and
// value. Only when every row is written and the finished file passes the
// engine's integrity check is it renamed over the target; otherwise the
// temporary file is removed and a file already at the target is left as it
// was.
#pragma once
#include <string>

#include "datastore/udao.h"

extern const char* const kMsgConvertNoSource;
extern const char* const kMsgConvertNoTarget;
extern const char* const kMsgConvertAlreadyCurrent;
extern const char* const kMsgConvertDone;

enum class ConvertStatus {
    Converted,       // the target holds the converted file
    AlreadyCurrent,  // the source has the current layout; nothing written
    NoSource,        // the source name is empty; nothing opened
    NoTarget,        // the target name is empty; nothing opened
    Refused,         // the names or the source do not allow a conversion; nothing written
    Failed,          // a step failed; nothing written, an existing target unchanged
};

class clsConvert {
public:
    // Converts source into target. The names are used as given (no
    // trimming). Never throws; the outcome's text is Message().
    ConvertStatus Run(const std::string& source, const std::string& target);
    // The message for the user about the last Run, ending in a line break.
    const std::string& Message() const { return message_; }

private:
    ConvertStatus Refuse(const std::string& text);
    ConvertStatus Fail(const std::string& step, const std::string& reason);
    // What the target is left as, for the end of a message.
    std::string TargetUnchanged() const;

    std::string message_;
    bool targetExisted_ = false;
};
