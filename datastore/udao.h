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
    // Opens the data at path for a run that fills it in one transaction.
    // Where there is no data file yet, the store makes one at once
    // (DataStore::ReadyForFilling), which stays when the run is rolled back.
    // Errors of the making propagate as CreateSchema's do; those of opening
    // are reported (1). The run then begins its WriteTransaction and calls
    // LayoutForFilling inside it.
    int OpenForFilling(const std::string& path);
    // Inside the filling run's transaction: a database on a server without
    // tables gets them there (DataStore::LayoutForFilling), so that a run that
    // does not commit leaves the database as it was; then the layout is
    // checked. Errors of the making propagate; a layout that is not the
    // program's is reported (1).
    int LayoutForFilling();
    int Execute(const std::string& sql);
    int Close();
    // 0 when the table exists; 1 otherwise or on any error, never reported.
    int TableCheck(const std::string& name);
    DatabaseHandle GetDatabase() const { return database_; }
    // The path opened; for a server the URI without its password (libpq
    // finds the password in ~/.pgpass or PGPASSWORD when it is opened again).
    std::string GetPath() const { return path_; }

private:
    DatabaseHandle database_;
    std::string path_;
    std::string fillingPath_;  // the address as given to OpenForFilling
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
