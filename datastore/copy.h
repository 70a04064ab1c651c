// Moving a whole Velmo database between engines: a data file to a database
// on a server, or back, or file to file.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct TableCopy {
    std::string table;
    long long rows = 0;
    std::uint64_t checksum = 0;  // FNV-1a over every value of every row in key order
};

// What a copy may find at its target.
enum class CopyTarget {
    NewOrEmpty,   // nothing, an empty database on a server, or the five tables empty
    ReplaceFile,  // a file: replaced by the copy once it is complete
};

// Copies the five tables of the data at source into target, and PlanState
// when the source has it. The source must
// have the current layout. The copy is all or nothing: into a file where none
// was (or one to be replaced), the new file is built, filled and compared
// beside it and only then moved into place; into a data store that is there
// (the five tables empty), and into a database on a server (its tables made
// in the same transaction when it has none), tables and rows go in one
// transaction. Before the commit, the row count and checksum of every table
// are read back from the target and compared with the source's; any
// difference, any error, and an interruption leave the target as it was.
// A database of another program, with data, or of the previous layout is
// refused. Raises EngineError with the reason. The source's history of
// changes goes along, and the copy is recorded as its next change
// (recordCopy false: not, for a copy that only moves a result to its place).
std::vector<TableCopy> CopyDataStore(const std::string& source, const std::string& target,
                                     CopyTarget mode = CopyTarget::NewOrEmpty, bool recordCopy = true);

class Database;
struct SchemaTable;

// Inserts every row of table t of from into the same table of to, in key
// order, column by column as t names them. The caller holds to's
// transaction.
void CopyTableRows(Database& from, Database& to, const SchemaTable& t);

// Fills dst, whose tables are empty, with the tables of src (the five, and
// PlanState when src has it, added to a dst without it) in one transaction of
// dst begun holding its write lock, and commits it only when the row count
// and checksum of every table read back inside the transaction equal the
// source's; one read transaction of src for the rows and the sums. first runs
// inside the transaction before anything is written (the target's checks,
// the making of its tables). Any error rolls back and propagates.
std::vector<TableCopy> FillDataStore(Database& src, Database& dst, const std::function<void()>& first);
// The target of a copy has no tables (true: the caller makes them in the
// copy's transaction); otherwise it must be a data store of the current
// layout, else EngineError.
bool CopyTargetIsBare(Database& dst);

// The row count and checksum of every table of the layout (PlanState where
// it is), rows in key order.
std::vector<TableCopy> SumDataStore(const std::string& path);
