// Reading records from the open data file: the file of a connection, result
// columns by name and IN-list reads of many codes (the read transaction for
// the length of a load is the data store's ReadTransaction, datastore/engine.h).
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class clsDao;
class Database;
class Statement;

// The open data file of a connection; raises EngineError when none is open.
Database& OpenDatabaseOf(clsDao* dao);

// Position of a result column by name (ASCII case-insensitive); raises
// EngineError when the statement has no such column.
int StatementColumn(const Statement& st, const char* name);
// The number of rows of a table of the open data file.
long long TableRowCount(Database& db, const std::string& table);
// The numbers of rows of several tables, in their order, counted by one
// statement (one round trip to a server).
std::vector<long long> TableRowCounts(Database& db, const std::vector<std::string>& tables);
// Runs `select` (a statement ending in "IN (", e.g. "SELECT * FROM MasItem
// WHERE CD IN (") over codes in groups of at most kCodesPerRead, each group
// one statement with its codes bound (Database::PrepareInList), calling row
// for every row read and afterGroup with the number of rows read so far
// after each group.
constexpr size_t kCodesPerRead = 256;
void SelectByCodes(Database& db, const std::string& select, const std::vector<std::string>& codes,
                   const std::function<void(Statement& st)>& row,
                   const std::function<void(int count)>& afterGroup = nullptr);
// SELECT * FROM MasItem WHERE CD IN (...) by SelectByCodes.
void SelectItemsByCode(clsDao* dao, const std::vector<std::string>& codes,
                       const std::function<void(Statement& st)>& row,
                       const std::function<void(int count)>& afterGroup = nullptr);
