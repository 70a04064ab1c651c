#include "datastore/udao.h"

#include "datastore/notify.h"
#include "datastore/store.h"
#include "datastore/uvelmodb.h"

namespace {

// Runs f; an error is reported and turned into the result 1.
template <class F>
int Guard(F&& f) {
    try {
        f();
        return 0;
    } catch (const VelmoError& e) {
        NotifyError(e.Kind(), e.what());
    } catch (const std::exception& e) {
        NotifyError("Exception", e.what());
    }
    return 1;
}

}  // namespace

int clsDao::OpenDatabase(const std::string& path, bool readOnly) {
    return Guard([&] {
        auto db = OpenCheckedDataFile(path, readOnly);
        if (database_) database_->Close();
        database_ = db;
        path_ = DisplayPath(path);  // a server's URI is kept and shown without its password
    });
}

int clsDao::OpenForFilling(const std::string& path) {
    auto store = DataStore::At(path);
    store->ReadyForFilling();
    std::shared_ptr<Database> db;
    if (Guard([&] {
            db = Database::Open(path);
            try {
                // Many rows in one transaction: a file keeps the statement
                // journal in memory.
                db->WritingMany();
                db->BeginWrite();
            } catch (...) {
                db->Close();
                throw;
            }
        }) != 0)
        return 1;
    try {
        store->LayoutForFilling(*db);
    } catch (...) {
        db->Close();
        throw;
    }
    return Guard([&] {
        try {
            RequireDataLayout(*db);
        } catch (...) {
            db->Close();
            throw;
        }
        if (database_) database_->Close();
        database_ = db;
        path_ = DisplayPath(path);
    });
}

int clsDao::Execute(const std::string& sql) {
    return Guard([&] {
        if (!database_) throw EngineError("データファイルが開かれていません。");
        database_->Execute(sql);
    });
}

int clsDao::Close() {
    return Guard([&] {
        if (!database_ || !database_->IsOpen()) throw EngineError("データファイルが開かれていません。");
        database_->Close();
        database_.reset();
        path_.clear();
    });
}

int clsDao::BeginTrans() {
    return Guard([&] {
        if (!database_) throw EngineError("データファイルが開かれていません。");
        // The connection's transactions write (reads run in a
        // ReadTransaction): each begins as a write, so it waits for another
        // program's write instead of being refused when it comes to its own.
        database_->BeginWrite();
    });
}

int clsDao::EndTrans(int commit) {
    return Guard([&] {
        if (!database_) throw EngineError("データファイルが開かれていません。");
        if (commit == 1)
            database_->CommitTrans();
        else
            database_->Rollback();
    });
}

int clsDao::TableCheck(const std::string& name) {
    try {
        return database_ && database_->HasTable(name) ? 0 : 1;
    } catch (...) {
        return 1;
    }
}

int DataFileVersion(clsDao& dao) {
    try {
        auto db = dao.GetDatabase();
        return db ? DataFileVersion(*db) : 0;
    } catch (...) {
        return 0;
    }
}
