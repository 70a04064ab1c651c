// A data file as a data store (FileStore), and what only a data file needs
// as a whole: new files built under a temporary name beside their final
// path, and the sweep of what interrupted runs left under such names.
#pragma once
#include <string>
#include <vector>

#include "datastore/store.h"

struct SchemaTable;

class FileStore : public DataStore {
public:
    explicit FileStore(std::string path) : DataStore(std::move(path)) {}
    bool Exists() const override;
    bool Writable() const override;
    bool PlaceExists() const override;
    std::string Absolute() const override;
    void Build(const std::vector<SchemaTable>& tables) const override;
    void MakeEmpty() const override;
    std::string Compact() const override;
    void ReadyForFilling() const override;
    void LayoutForFilling(Database&) const override {}
    std::vector<TableCopy> CopyFrom(Database& src, CopyTarget mode) const override;
    void SaveInto(const std::string& file, clsDao& open) const override;
    std::unique_ptr<StagedStore> Stage(const std::vector<SchemaTable>& tables) const override;
};

// A new data file built beside its final path under a temporary name ("TMP"
// + six characters + ".mdb" in the path's folder) and moved into place only
// when it is complete, so that no failure or interruption leaves a half-made
// file at the path or loses the file that was there. The temporary file holds
// a lock while this object lives; making one first removes the leftovers of
// interrupted runs in that folder (RemoveLeftoverTempFiles). The user hears
// of the path and its folder, never of the temporary name.
class StagedDataFile {
public:
    // Makes the temporary file with the tables and the indexes of the layout.
    StagedDataFile(const std::string& path, const std::vector<SchemaTable>& tables);
    // Removes the temporary file unless it was moved into place. Every
    // connection to it must be closed by then.
    ~StagedDataFile();
    StagedDataFile(const StagedDataFile&) = delete;
    StagedDataFile& operator=(const StagedDataFile&) = delete;

    const std::string& TempPath() const { return tmp_; }
    // Moves the finished file into place (every connection to it closed).
    // replace: a file at the path is replaced, a data file locked first so
    // that no transaction of another program is cut, and the replaced file's
    // permissions kept; otherwise anything found at the path refuses the move
    // and the path is left as it is. A file where none was gets the
    // permissions of any new file (the umask).
    void Commit(bool replace);

private:
    void Remove();
    std::string path_;
    std::string tmp_;
    int lock_ = -1;
    bool done_ = false;
};

// Removes in dir what interrupted runs left under the temporary names of new
// data files, with their journals: a file whose lock no living run holds and
// that is either marked unfinished (IsUnfinishedDataFile), or empty with a
// journal beside it, or has stayed empty for some seconds. A file another
// program holds, a file this process is building, and every other file are
// left alone.
void RemoveLeftoverTempFiles(const std::string& dir);
