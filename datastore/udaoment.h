// clsDaoMent: creates data files and tables from column definitions, and
// compacts a data file in place. Errors are not caught: they propagate as
// EngineError to the calling command.
#pragma once
#include <memory>
#include <string>
#include <vector>

// The layout of a data file, which its users build with clsDaoMent.
#include "datastore/uvelmodb.h"

class Database;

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
