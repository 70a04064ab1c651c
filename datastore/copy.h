// Moving a whole Velmo database between engines: a data file to a database
// on a server, or back, or file to file.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct TableCopy {
    std::string table;
    long long rows = 0;
    std::uint64_t checksum = 0;  // FNV-1a over every value of every row in key order
};

// Copies the five tables of the data at source into target in one
// transaction, and PlanState when the source has it. The target must be new
// (a file path where nothing is, or a server database without this program's
// tables) or have its tables empty; the source must have the current layout. Before the commit, the row
// count and checksum of every table are read back from the target and
// compared with the source's; any difference, or any error, leaves the
// target as it was (a target made for the copy is removed again). Raises
// EngineError with the reason.
std::vector<TableCopy> CopyDataStore(const std::string& source, const std::string& target);

class Database;
struct SchemaTable;

// Inserts every row of table t of from into the same table of to, in key
// order, column by column as t names them. The caller holds to's
// transaction.
void CopyTableRows(Database& from, Database& to, const SchemaTable& t);

// Writes a consistent copy of db into the new data file path: a file's whole
// content through the engine's own copy, a server database's tables (which
// must all be there) through one read transaction into a file with those
// tables.
void SnapshotToFile(Database& db, const std::string& path, const std::vector<SchemaTable>& tables);

// The row count and checksum of every table of the layout (PlanState where
// it is), rows in key order.
std::vector<TableCopy> SumDataStore(const std::string& path);
