// A data store as a whole: a data file, or a database on a PostgreSQL server.
// Whether it is there, whether it may be written, making a new one,
// compaction, filling it with a copy, saving its data as a file: each kind
// does these its own way behind this one interface, chosen once from the
// address as Database::Open chooses the engine, so that nothing above it asks
// which kind it has.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "datastore/copy.h"

class Database;
class clsDao;
struct SchemaTable;

// A new data file made for a data store (the result of a conversion): filled
// through FilePath, then put in place. Dropped before Place, it leaves
// nothing behind.
class StagedStore {
public:
    virtual ~StagedStore() = default;
    // The data file to fill; every connection to it is closed before Place.
    virtual const std::string& FilePath() const = 0;
    // Puts the finished data in place: a file is moved over the store's path
    // (replacing a file there); a server's database gets its tables and rows
    // in one transaction, as CopyDataStore puts them there.
    virtual void Place() = 0;
    // Place as a step of a run, for the message of its failure: the store's
    // role in the run ("変換先") and what Place does to it.
    virtual std::string PlacingStep(const std::string& role) const = 0;
};

class DataStore {
public:
    // The store at path: a database on a server for an address libpq reads
    // as one (IsServerPath), a data file for any other path.
    static std::unique_ptr<DataStore> At(const std::string& path);

    virtual ~DataStore() = default;
    DataStore(const DataStore&) = delete;
    DataStore& operator=(const DataStore&) = delete;

    const std::string& Path() const { return path_; }

    // There is data at the path: a file (or anything) at the path; on a
    // server, a database with this program's tables, or one that cannot be
    // reached (opening it then reports why).
    virtual bool Exists() const = 0;
    // The data may be written: a writable file; on a server always (the
    // server refuses what its user may not do, statement by statement).
    virtual bool Writable() const = 0;
    // The place of the data exists: the folder of an absolute file path
    // (none for a name without '/'); a server is reached when the data is
    // opened.
    virtual bool PlaceExists() const = 0;
    // A relative file path taken from the current folder; an address as it
    // is.
    virtual std::string Absolute() const = 0;

    // Makes the data store with these tables and the indexes of the layout.
    // A file is built beside the path and moved into place when complete,
    // replacing a file there; on a server the tables are made in an empty
    // database in one transaction (MakeServerTables says what it refuses).
    virtual void Build(const std::vector<SchemaTable>& tables) const = 0;
    // A store without tables: an empty data file in place of any file at the
    // path; on a server, whose databases belong to its administrator, only a
    // check that the database can be reached.
    virtual void MakeEmpty() const = 0;
    // Compaction (clsDaoMent::CompactDatabase): a sentence for the user when
    // the store did something else than compacting a file, else "".
    virtual std::string Compact() const = 0;

    // A run that fills the store in one transaction (clsDao::OpenForFilling).
    // Before the data is opened: a data file is made where there is none,
    // and stays when the run is rolled back.
    virtual void ReadyForFilling() const = 0;
    // Inside the run's transaction of db: a database on a server without
    // tables gets them there, so that a run that does not commit leaves it
    // as it was.
    virtual void LayoutForFilling(Database& db) const = 0;

    // Fills the store with the data of src (CopyDataStore, which has checked
    // src): all or nothing, compared by row counts and checksums before the
    // commit. A new file is built beside the path and moved into place; a
    // data file that is there (mode NewOrEmpty) with its tables empty, and a
    // database on a server (its tables made in the same transaction when it
    // has none), are filled in one transaction.
    virtual std::vector<TableCopy> CopyFrom(Database& src, CopyTarget mode) const = 0;
    // 名前をつけて保存: the store's data into the data file at file, replacing
    // a file there. open is the connection that has the store open: closed
    // for the copy when the copy needs it (a file is copied byte for byte,
    // which would end the connection's locks) and opened again when the copy
    // fails. Raises VelmoError with the reason.
    virtual void SaveInto(const std::string& file, clsDao& open) const = 0;
    // A new data file with these tables to be filled and then put in place
    // of the store (a conversion's result). A file is made beside the path;
    // for a server in the system's temporary folder.
    virtual std::unique_ptr<StagedStore> Stage(const std::vector<SchemaTable>& tables) const = 0;

protected:
    explicit DataStore(std::string path) : path_(std::move(path)) {}
    std::string path_;
};
