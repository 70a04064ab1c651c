#include "datastore/udao.h"

#include <sys/stat.h>
#include <unistd.h>

#include "datastore/notify.h"
#include "datastore/serverstore.h"
#include "datastore/udaoment.h"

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
    if (!IsServerPath(path)) {
        if (!DataStoreExists(path)) CreateSchema(path, 0);
        if (OpenDatabase(path) != 0) return 1;
        // Many rows in one transaction: the statement journal stays in memory.
        GetDatabase()->WritingMany();
        if (BeginTrans() == 0) return 0;
        Close();
        return 1;
    }
    std::shared_ptr<Database> db;
    if (Guard([&] {
            db = Database::Open(path);
            db->BeginTrans();
        }) != 0)
        return 1;
    try {
        if (db->TableNames().empty()) MakeServerTables(*db, NewFileSchema());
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
        database_->BeginTrans();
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

bool DataStoreExists(const std::string& path) {
    if (IsServerPath(path)) {
        try {
            return DataFileVersion(*Database::Open(path)) != 0;
        } catch (const DataFileError&) {
            return true;
        } catch (const EngineError&) {
            return false;
        }
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

bool DataStoreWritable(const std::string& path) { return IsServerPath(path) || access(path.c_str(), W_OK) == 0; }

bool DataStorePlaceExists(const std::string& path) {
    if (IsServerPath(path)) return true;
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return false;
    std::string folder = slash == 0 ? "/" : path.substr(0, slash);
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string AbsoluteDataPath(const std::string& path) {
    if (path.empty() || path[0] == '/' || IsServerPath(path)) return path;
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return path;
    return std::string(buf) + "/" + path;
}

int DataFileVersion(clsDao& dao) {
    try {
        auto db = dao.GetDatabase();
        return db ? DataFileVersion(*db) : 0;
    } catch (...) {
        return 0;
    }
}
