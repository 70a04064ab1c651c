#include "datastore/filestore.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <set>

#include "common/fileutil.h"
#include "datastore/engine.h"
#include "datastore/udao.h"
#include "datastore/uvelmodb.h"

namespace {

// Moves the complete new file tmp to path. A data file already at path is
// locked first, waiting at most the busy bound, so it is not replaced in the
// middle of another program's transaction; a connection that still has the
// old file open can no longer commit into it afterwards (the engine adapter's
// commit check).
void ReplaceWithNewFile(const std::string& tmp, const std::string& path) {
    std::shared_ptr<Database> old;
    if (LooksLikeDataFile(path)) {
        try {
            old = Database::Open(path);
        } catch (const DataFileError&) {
            throw;
        } catch (const EngineError&) {
            // A damaged file: nobody can be working in it.
        }
        if (old) old->LockExclusive();
    }
    if (rename(tmp.c_str(), path.c_str()) != 0)
        throw EngineError("データファイル '" + path + "' を作成できません。(" + std::strerror(errno) + ")");
}

// The temporary names of this process's new data files while they are built:
// the leftover sweep never opens them (closing any descriptor of a file ends
// every lock the process's connections hold on it).
std::set<std::string>& LivingTempFiles() {
    static std::set<std::string> names;
    return names;
}

}  // namespace

void RemoveLeftoverTempFiles(const std::string& dir) {
    SweepTempFiles(
        dir, "TMP", ".mdb",
        [](const std::string& file, int fd, const struct stat& st) {
            // Empty with a journal: killed in the first transaction of the
            // new file (its pages are written only when that commits).
            struct stat journal;
            bool begun = lstat((file + "-journal").c_str(), &journal) == 0;
            if (st.st_size == 0) return begun || !JustMadeAndEmpty(st);
            return IsUnfinishedDataFile(file, fd);
        },
        [](const std::string& file) { return LivingTempFiles().count(file) > 0; }, "-journal");
    // The journals of leftovers removed before them.
    SweepTempFiles(dir, "TMP", ".mdb-journal", [](const std::string& journal, int, const struct stat&) {
        struct stat st;
        std::string db = journal.substr(0, journal.size() - 8);
        return stat(db.c_str(), &st) != 0 && errno == ENOENT;
    });
}

StagedDataFile::StagedDataFile(const std::string& path, const std::vector<SchemaTable>& tables) : path_(path) {
    std::string dir = DirName(path);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw EngineError("フォルダ '" + dir + "' がないため、データファイル '" + path + "' を作成できません。");
    if (!IsWritableDir(dir))
        throw DataFileError("フォルダ '" + dir + "' に書き込めないため、データファイル '" + path +
                            "' を作成できません。");
    RemoveLeftoverTempFiles(dir);
    lock_ = CreateLockedTempFile(dir, "TMP", ".mdb", &tmp_);
    if (lock_ < 0)
        throw DataFileError("データファイル '" + path + "' を作成できません。(" + std::strerror(errno) + ")");
    LivingTempFiles().insert(tmp_);
    try {
        auto db = Database::Create(tmp_);
        {
            WriteTransaction tx(*db);
            CreateLayout(*db, tables);
            tx.Commit();
        }
        db->Close();
    } catch (...) {
        Remove();
        throw;
    }
}

StagedDataFile::~StagedDataFile() { Remove(); }

void StagedDataFile::Remove() {
    if (lock_ < 0) return;
    if (!done_) {
        unlink((tmp_ + "-journal").c_str());
        unlink(tmp_.c_str());
    }
    close(lock_);
    lock_ = -1;
    LivingTempFiles().erase(tmp_);
}

void StagedDataFile::Commit(bool replace) {
    if (lock_ < 0 || done_) throw EngineError("データファイル '" + path_ + "' の作成は終わっています。");
    FinishDataFile(tmp_);
    struct stat old;
    if (replace && stat(path_.c_str(), &old) == 0)
        chmod(tmp_.c_str(), old.st_mode & 07777);
    else
        chmod(tmp_.c_str(), NewFileMode());
    if (replace) {
        ReplaceWithNewFile(tmp_, path_);
    } else if (!RenameNoReplace(tmp_, path_)) {
        if (errno == EEXIST)
            throw EngineError("'" + path_ + "' にはすでにファイルがあります。何も書き込んでいません。");
        throw EngineError("データファイル '" + path_ + "' を作成できません。(" + std::strerror(errno) + ")");
    }
    done_ = true;
    Remove();
}

namespace {

// The result of a conversion into a data file: built beside it, then moved
// over it.
class StagedFile : public StagedStore {
public:
    StagedFile(std::string path, const std::vector<SchemaTable>& tables)
        : path_(std::move(path)), file_(path_, tables) {}
    const std::string& FilePath() const override { return file_.TempPath(); }
    void Place() override { file_.Commit(true); }
    std::string PlacingStep(const std::string& role) const override { return role + "ﾌｧｲﾙ " + path_ + " への置き換え"; }

private:
    std::string path_;
    StagedDataFile file_;
};

}  // namespace

bool FileStore::Exists() const {
    struct stat st;
    return stat(path_.c_str(), &st) == 0;
}

bool FileStore::Writable() const { return access(path_.c_str(), W_OK) == 0; }

bool FileStore::PlaceExists() const {
    size_t slash = path_.rfind('/');
    if (slash == std::string::npos) return false;
    std::string folder = slash == 0 ? "/" : path_.substr(0, slash);
    struct stat st;
    return stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string FileStore::Absolute() const {
    if (path_.empty() || path_[0] == '/') return path_;
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return path_;
    return std::string(buf) + "/" + path_;
}

void FileStore::Build(const std::vector<SchemaTable>& tables) const {
    StagedDataFile file(path_, tables);
    file.Commit(true);
}

void FileStore::MakeEmpty() const {
    struct stat st;
    if (stat(path_.c_str(), &st) == 0 && unlink(path_.c_str()) != 0)
        throw EngineError("ファイル '" + path_ + "' を削除できません。(" + std::strerror(errno) + ")");
    auto db = Database::Create(path_);
    db->Close();
    FinishDataFile(path_);
}

std::string FileStore::Compact() const {
    // The engine's journal is written beside the file.
    std::string dir = DirName(path_);
    auto db = OpenCheckedDataFile(path_);
    if (access(path_.c_str(), W_OK) != 0)
        throw DataFileError("データファイル '" + path_ + "' は読み取り専用のため、最適化できません。");
    if (!IsWritableDir(dir))
        throw DataFileError("フォルダ '" + dir + "' に書き込めないため、データファイル '" + path_ +
                            "' を最適化できません。");
    RemoveLeftoverTempFiles(dir);
    CreateSchemaIndexes(*db);
    db->Vacuum();
    db->Close();
    return std::string();
}

void FileStore::ReadyForFilling() const {
    if (!Exists()) Build(NewFileSchema());
}

std::vector<TableCopy> FileStore::CopyFrom(Database& src, CopyTarget mode) const {
    std::vector<TableCopy> sums;
    if (mode == CopyTarget::NewOrEmpty && Exists()) {
        // A data file with the five tables empty is filled in place, in one
        // transaction of the file.
        auto dst = OpenCheckedDataFile(path_);
        sums = FillDataStore(src, *dst, [&] { CopyTargetIsBare(*dst); });
        dst->Close();
        return sums;
    }
    // A new file is built, filled and compared beside the target, and only
    // then moved into place.
    StagedDataFile file(path_, VelmoSchema());
    {
        auto dst = Database::Open(file.TempPath());
        sums = FillDataStore(src, *dst, nullptr);
        dst->Close();
    }
    file.Commit(mode == CopyTarget::ReplaceFile);
    return sums;
}

void FileStore::SaveInto(const std::string& file, clsDao& open) const {
    // Copied byte for byte: closing the copy's own descriptor of the file
    // would end the locks of the connection's.
    if (!path_.empty()) open.Close();
    std::string reason;
    if (!CopyFileAtomic(path_, file, &reason)) {
        if (!path_.empty()) open.OpenDatabase(path_);
        throw DataFileError(reason);
    }
}

std::unique_ptr<StagedStore> FileStore::Stage(const std::vector<SchemaTable>& tables) const {
    return std::make_unique<StagedFile>(path_, tables);
}
