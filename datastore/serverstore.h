// A database on a server as a data store (ServerStore), and the layout made
// in an empty one.
#pragma once
#include <string>
#include <vector>

#include "datastore/store.h"

class Database;
struct SchemaTable;

class ServerStore : public DataStore {
public:
    explicit ServerStore(std::string uri) : DataStore(std::move(uri)) {}
    bool Exists() const override;
    bool Writable() const override { return true; }
    bool PlaceExists() const override { return true; }
    std::string Absolute() const override { return path_; }
    void Build(const std::vector<SchemaTable>& tables) const override;
    void MakeEmpty() const override;
    std::string Compact() const override;
    void ReadyForFilling() const override {}
    void LayoutForFilling(Database& db) const override;
    std::vector<TableCopy> CopyFrom(Database& src, CopyTarget mode) const override;
    void SaveInto(const std::string& file, clsDao& open) const override;
    std::unique_ptr<StagedStore> Stage(const std::vector<SchemaTable>& tables) const override;
};

// Makes the tables and the indexes of the layout in an empty database on a
// server, inside the caller's transaction (the server's DDL is
// transactional: an interrupted run leaves the database as it was). Refuses,
// unchanged, a database that has one of this program's tables already, one
// with another program's tables, and one whose encoding is not UTF8 or whose
// LC_CTYPE is not "C", saying how to create one that will do.
void MakeServerTables(Database& db, const std::vector<SchemaTable>& tables);
