// The layout of a data file: the tables of the current and the previous
// layout, the check that a database is a data file of this program, and the
// making of the layout in a new data file or an empty server database.
#pragma once
#include <memory>
#include <string>
#include <vector>

class Database;
struct SchemaTable;

// Creates the layout of a data file. mode 0: a new data file at path with all
// five tables and PlanState (a file already at path is replaced only once the
// new one is complete); any other mode: adds OrderPlan and Supply to the file
// at path.
void CreateSchema(const std::string& path, int mode);

// The indexes beyond the primary keys, created when missing: iStructCD2 on
// iStruct(CD2), which answers the parent search by child code. Made with
// every new data file (so also by an import into a new file) and by
// compaction; a file without it answers the same, only slower.
void CreateSchemaIndexes(Database& db);
// Makes the tables and then the indexes of the layout in db, inside the
// caller's transaction.
void CreateLayout(Database& db, const std::vector<SchemaTable>& tables);
// True when the file has the index iStructCD2.
bool HasStructChildIndex(Database& db);

// Column layout of the five tables, in column order.
struct SchemaColumn {
    const char* name;
    int type;
    int size;
    bool key;
};
struct SchemaTable {
    const char* name;
    std::vector<SchemaColumn> columns;
};
const std::vector<SchemaTable>& VelmoSchema();

// PlanState: the procurement state of each month (OYM key; PLANDATE when its
// plan was last saved, SUPDATE when it was last exploded, SUPSTAMP the stamp
// of the plan and the structure that explosion read) and, in row "*", the
// structure's version (datastore/structversion.h), kept with the data.
// Additive: new data files have it; a file without it (made earlier, or
// converted) works and gets it with its first explosion or structure change.
// The five tables stay as they are.
constexpr const char* kPlanStateTable = "PlanState";
const SchemaTable& PlanStateTable();
// The planning inputs and the explosion's dates (datastore/uvelmodb.cpp),
// additive as PlanState is: a file without them reads lead time 0, yield
// 100 and start day 1.
constexpr const char* kItemLeadTable = "ItemLead";
constexpr const char* kLineYieldTable = "LineYield";
constexpr const char* kDataOptionTable = "DataOption";
constexpr const char* kSupplyDueTable = "SupplyDue";
const std::vector<SchemaTable>& PlanningTables();
// The tables of a new data file: the five, PlanState, the planning tables
// and the history tables (datastore/history.h).
const std::vector<SchemaTable>& NewFileSchema();
// The five and PlanState: a converted file starts with these.
const std::vector<SchemaTable>& PlanStateFileSchema();
// PlanState or a planning table by name (any case).
const SchemaTable& AdditiveTable(const std::string& name);
// True when the database has the additive table (asking the database again
// when the layout this connection read lacks it).
bool HasAdditiveTable(Database& db, const char* name);
// Adds the additive table when it is missing, inside the caller's write
// transaction.
void AddAdditiveTable(Database& db, const char* name);
// True when the database has PlanState (asking the database again when the
// layout this connection read lacks it).
bool HasPlanStateTable(Database& db);
// Adds PlanState when it is missing, inside the caller's transaction begun
// by Database::BeginLocked or one that has written already (on a file it
// holds the write lock).
void AddPlanStateTable(Database& db);

// An optional table of the layout (PlanState, the history tables): true when
// the database has it (asking the database again when the layout this
// connection read lacks it). AddOptionalTable makes it when missing, inside
// the caller's write transaction (on a server under a lock of its name, so
// two programs adding it at once do not collide); true when it made it.
bool HasOptionalTable(Database& db, const std::string& table);
bool AddOptionalTable(Database& db, const SchemaTable& table);

// A data file of the previous layout (version 1), which Velmo1_2 converts:
// iStruct, MasItem and MasTori only, iStruct with its older column types
// (docs/datastore.md). Made for tests and for trying the conversion; a file
// already at path is replaced once the new one is complete.
void CreateVersion1File(const std::string& path);
const std::vector<SchemaTable>& Version1Schema();
// A table of this program's layout, any case: the tables of NewFileSchema() (PlanState too),
// the one list of them. A database with other tables only is another
// program's.
bool IsVelmoTable(const std::string& name);

// The layout of an open database: 2 for the current one (iStruct, MasItem,
// MasTori and OrderPlan), 1 for the previous one (the first three without
// OrderPlan), 0 for a database that is not a data file of this program: one
// that lacks a table of either layout, or a column of the layout in a table
// of it (tables of these names made by another program).
int DataFileVersion(Database& db);

// Refuses (EngineError "… はこのプログラムのデータファイルではありません。")
// a database that is not a data file of this program, naming the first
// table or column it lacks.
void RequireDataLayout(Database& db);

// Opens a data file of either layout; refuses, unchanged, a database that is
// not a data file of this program, naming the first table or column it
// lacks.
std::shared_ptr<Database> OpenCheckedDataFile(const std::string& path, bool readOnly = false);
