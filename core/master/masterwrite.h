// What the item and partner dialogs share when they write a master record:
// the write that happens as a whole or not at all (in one WriteTransaction;
// and, from core/records/fieldtexts.h, the check of texts against their
// columns).
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "core/records/fieldtexts.h"
#include "datastore/udao.h"
#include "datastore/udaors.h"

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
    // The columns of the record an explosion reads (of an item: its code and
    // its category). A write that adds the record or changes one of them
    // gives the structure a new version (datastore/structversion.h) in the
    // same transaction, which makes every exploded month out of date; a
    // write that changes only other columns leaves them as they are. Empty
    // for a record no explosion reads.
    std::vector<std::string> structureColumns = {};
    // The records the write may change, for the history of changes
    // (datastore/history.h): their kind and the key values of each (the new
    // key, and the old one when it differs).
    std::string historyKind = {};
    std::vector<std::vector<std::pair<std::string, std::string>>> historyKeys = {};
    // What the record keeps in other tables, written after it in the same
    // transaction; true when that changed what an explosion reads.
    std::function<bool(Database&)> alsoWrite = {};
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
