// clsDao: the connection to one data file. Operations return 0 on success and
// 1 after an error, which they have already reported through the error
// report (notify.h).
#pragma once
#include <memory>
#include <string>

#include "datastore/engine.h"

using DatabaseHandle = std::shared_ptr<Database>;

class clsDao {
public:
    clsDao() = default;
    ~clsDao() = default;  // releases the handles without an explicit Close

    // readOnly: the file is never written through this connection.
    int OpenDatabase(const std::string& path, bool readOnly = false);
    // Opens the data at path for a run that fills it in one transaction,
    // and begins that transaction. Where there is no data yet, the store
    // makes it (DataStore::ReadyForFilling, LayoutForFilling): a data file
    // at once, which stays when the run is rolled back; on a server the
    // tables inside the run's transaction, so that a run that does not
    // commit leaves the database as it was. Errors of the making propagate as
    // CreateSchema's do; those of opening and beginning are reported (1).
    int OpenForFilling(const std::string& path);
    int Execute(const std::string& sql);
    int Close();
    // A transaction that writes (Database::BeginWrite): the import's, the
    // deletion of items. Code of its own uses WriteTransaction instead.
    int BeginTrans();
    int EndTrans(int commit);
    // 0 when the table exists; 1 otherwise or on any error, never reported.
    int TableCheck(const std::string& name);
    DatabaseHandle GetDatabase() const { return database_; }
    // The path opened; for a server the URI without its password (libpq
    // finds the password in ~/.pgpass or PGPASSWORD when it is opened again).
    std::string GetPath() const { return path_; }

private:
    DatabaseHandle database_;
    std::string path_;
};

// The layout of the data file open in dao, from its tables:
//   2  the current layout: the file has OrderPlan;
//   1  a version-1 file, to be converted by Velmo1_2: iStruct, MasItem and
//      MasTori without OrderPlan;
//   0  neither: not a Velmo data file, or no file open.
int DataFileVersion(clsDao& dao);

// The data store's questions (DataStore, datastore/store.h) of a path, each
// answered by a data file and a database on a server (a connection URI) in
// its own way; callers never ask which.
bool DataStoreExists(const std::string& path);          // DataStore::Exists
bool DataStoreWritable(const std::string& path);        // DataStore::Writable
bool DataStorePlaceExists(const std::string& path);     // DataStore::PlaceExists
std::string AbsoluteDataPath(const std::string& path);  // DataStore::Absolute
