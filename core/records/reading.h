// Reading records from the open data file: the file of a connection, result
// columns by name, IN-list reads of many codes, and a read transaction for
// the length of a load.
#pragma once
#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

class clsDao;
class Statement;

// The open data file of a connection; raises EngineError when none is open.
class Database;
Database& OpenDatabaseOf(clsDao* dao);

// Position of a result column by name (ASCII case-insensitive); raises
// EngineError when the statement has no such column.
int StatementColumn(const Statement& st, const char* name);
// The number of rows of a table of the open data file.
long long TableRowCount(Database& db, const std::string& table);
// Runs `select` (a statement ending in "IN (", e.g. "SELECT * FROM MasItem
// WHERE CD IN (") over codes in groups of at most kCodesPerRead, as one
// prepared statement with bound codes, calling row for every row read and
// afterGroup with the number of rows read so far after each group.
constexpr size_t kCodesPerRead = 256;
void SelectByCodes(Database& db, const std::string& select, const std::vector<std::string>& codes,
                   const std::function<void(Statement& st)>& row,
                   const std::function<void(int count)>& afterGroup = nullptr);
// SELECT * FROM MasItem WHERE CD IN (...) by SelectByCodes.
void SelectItemsByCode(clsDao* dao, const std::vector<std::string>& codes,
                       const std::function<void(Statement& st)>& row,
                       const std::function<void(int count)>& afterGroup = nullptr);
// The names of the items with these codes, read together, by their folded
// code (FoldCode); a code without an item is not in the map.
std::unordered_map<std::string, std::string> ItemNamesByCode(clsDao* dao, const std::vector<std::string>& codes);

// A read transaction for the length of a load: one consistent view of the
// file and one lock instead of one per statement.
class ReadTransaction {
public:
    explicit ReadTransaction(Database& db);
    ~ReadTransaction();
    ReadTransaction(const ReadTransaction&) = delete;
    ReadTransaction& operator=(const ReadTransaction&) = delete;

private:
    Database& db_;
};
