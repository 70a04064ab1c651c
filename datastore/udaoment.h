// clsDaoMent: creates data files and tables from column definitions, and
// compacts a data file in place. Errors are not caught: they propagate as
// EngineError to the calling command.
#pragma once
#include <memory>
#include <string>
#include <vector>

class Database;
struct SchemaTable;

class clsDaoMent {
public:
    struct sTableDef {
        std::string Name;
        unsigned char Type = 0;  // engine type code; 'c' = auto-increment 32-bit integer
        int Size = 0;            // text length in characters; 0 = none given
        unsigned char Key = 0;   // 1 = part of the primary key
    };

    clsDaoMent() = default;

    // Makes an empty data file at path; an existing file there is deleted.
    void CreateDatabase(const std::string& path);
    // Prepares an empty list of n columns; 0, or -1 when memory runs out.
    int TableDefInit(int n);
    // Fills entry index (1..n). Without a prepared list it shows the message
    // "TableDefInitを行ってから、TableDefAddを行ってください。" and adds nothing.
    void TableDefAdd(int index, const std::string& name, unsigned char key, int size, unsigned char type);
    // Creates the table from the list in the file at path, then discards the
    // list. The primary key index is named "PKey".
    void CreateTableDef(const std::string& path, const std::string& table);
    // The same in an open database, inside the caller's transaction.
    void CreateTableDef(Database& db, const std::string& table);
    // Compacts the data file at path in place, under the engine's own locks
    // and atomically through its journal: the file keeps its inode, owner,
    // group and permissions, and a connection that has it open goes on with
    // the same file. Waits for another program's transaction at most
    // kBusyTimeoutMs, then fails with the busy message. A read-only file, a
    // folder that cannot be written and a file that is not a data file of
    // this program are refused unchanged. On a server (a connection URI) it
    // runs the server's VACUUM ANALYZE on this program's tables instead and
    // returns a sentence saying so for the user; "" for a file.
    std::string CompactDatabase(const std::string& path);
    // A new empty file "TMP" + six random characters + ".mdb" in dir (the
    // current directory when dir is empty); the name is unique as mkstemp
    // makes it, however many earlier files lie there.
    std::string MakeTempName(const std::string& dir = std::string());

    int Count() const { return count_; }

private:
    std::vector<sTableDef> list_;
    int count_ = 0;
};

// A new data file built beside its final path under a temporary name ("TMP"
// + six characters + ".mdb" in the path's folder) and moved into place only
// when it is complete, so that no failure or interruption leaves a half-made
// file at the path or loses the file that was there. The temporary file holds
// a lock while this object lives; making one first removes the leftovers of
// interrupted runs in that folder (RemoveLeftoverTempFiles). The user hears
// of the path and its folder, never of the temporary name.
class StagedDataFile {
public:
    // Makes the temporary file with the tables and the indexes of the layout.
    StagedDataFile(const std::string& path, const std::vector<SchemaTable>& tables);
    // Removes the temporary file unless it was moved into place. Every
    // connection to it must be closed by then.
    ~StagedDataFile();
    StagedDataFile(const StagedDataFile&) = delete;
    StagedDataFile& operator=(const StagedDataFile&) = delete;

    const std::string& TempPath() const { return tmp_; }
    // Moves the finished file into place (every connection to it closed).
    // replace: a file at the path is replaced, a data file locked first so
    // that no transaction of another program is cut, and the replaced file's
    // permissions kept; otherwise anything found at the path refuses the move
    // and the path is left as it is. A file where none was gets the
    // permissions of any new file (the umask).
    void Commit(bool replace);

private:
    void Remove();
    std::string path_;
    std::string tmp_;
    int lock_ = -1;
    bool done_ = false;
};

// Removes in dir what interrupted runs left under the temporary names of new
// data files, with their journals: a file whose lock no living run holds and
// that is either marked unfinished (IsUnfinishedDataFile), or empty with a
// journal beside it, or has stayed empty for some seconds. A file another
// program holds, a file this process is building, and every other file are
// left alone.
void RemoveLeftoverTempFiles(const std::string& dir);

// Makes the tables and the indexes of the layout in an empty database on a
// server, inside the caller's transaction (the server's DDL is
// transactional: an interrupted run leaves the database as it was). Refuses,
// unchanged, a database that has one of this program's tables already, one
// with another program's tables, and one whose encoding is not UTF8 or whose
// LC_CTYPE is not "C", saying how to create one that will do.
void MakeServerTables(Database& db, const std::vector<SchemaTable>& tables);

// Creates the layout of a data file. mode 0: a new data file at path with all
// five tables and PlanState (a file already at path is replaced only once the
// new one is complete); any other mode: adds OrderPlan and Supply to the file
// at path.
void CreateSchema(const std::string& path, int mode);

// The indexes beyond the primary keys, created when missing: iStructCD2 on
// iStruct(CD2), which answers the parent search by child code. Made with
// every new data file (so also by an import into a new file) and by
// compaction; a file without it answers the same, only slower.
class Database;
void CreateSchemaIndexes(Database& db);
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
// The tables of a new data file: the five, PlanState and the history tables
// (datastore/history.h).
const std::vector<SchemaTable>& NewFileSchema();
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
// A new data file (or empty server database) with these tables and the
// indexes of the layout, made as CreateSchema makes one.
void CreateDataFileWith(const std::string& path, const std::vector<SchemaTable>& tables);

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
