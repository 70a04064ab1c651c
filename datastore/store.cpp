/*
 * Chooses the store kind from an address; each free function builds a throwaway store to answer
 * one question about a path.
 */
#include "datastore/store.h"

#include "datastore/engine.h"
#include "datastore/filestore.h"
#include "datastore/serverstore.h"
#include "datastore/udao.h"

std::unique_ptr<DataStore> DataStore::At(const std::string& path) {
    // Any path that is not a server address becomes a data file.
    if (IsServerPath(path)) return std::make_unique<ServerStore>(path);
    return std::make_unique<FileStore>(path);
}

bool DataStoreExists(const std::string& path) { return DataStore::At(path)->Exists(); }

bool DataStoreWritable(const std::string& path) { return DataStore::At(path)->Writable(); }

bool DataStorePlaceExists(const std::string& path) { return DataStore::At(path)->PlaceExists(); }

std::string AbsoluteDataPath(const std::string& path) { return DataStore::At(path)->Absolute(); }
