/*
 * Keeps one open Database handle behind operations that return 0 or 1, running each body in Guard,
 * which reports a VelmoError or other std::exception and turns it into 1. A new connection is
 * opened before the held one is closed, so a failed open leaves the previous connection in use. A
 * filling run calls OpenForFilling, begins its transaction, then calls LayoutForFilling;
 * fillingPath_ carries the address between the two.
 */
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
        // Reached only when f returned; an exception not derived from std::exception is not caught
        // here and leaves Guard.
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
    DataStore::At(path)->ReadyForFilling();
    return Guard([&] {
        auto db = Database::Open(path);
        // Many rows in one transaction: a file keeps the statement journal in
        // memory.
        db->WritingMany();
        if (database_) database_->Close();
        database_ = db;
        path_ = DisplayPath(path);
        // Kept as given, unlike path_, so that LayoutForFilling reaches the same store with the
        // password still in the address.
        fillingPath_ = path;
    });
}

int clsDao::LayoutForFilling() {
    // Thrown outside Guard, so calling this before OpenForFilling propagates instead of returning
    // 1.
    if (!database_) throw EngineError("データファイルが開かれていません。");
    DataStore::At(fillingPath_)->LayoutForFilling(*database_);
    return Guard([&] { RequireDataLayout(*database_); });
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
        // Without a connection the answer is 0, the same as for a file that is not a data file.
        return db ? DataFileVersion(*db) : 0;
    } catch (...) {
        return 0;
    }
}
