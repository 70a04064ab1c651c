/*
 * Carries out the data file commands on the one clsDao connection: open, reopen at start-up,
 * create, save under a new name and compact. Each command reads the previous path from
 * dao.GetPath() before it closes anything, so it can open that file again when a later step fails.
 * The text builders make the caption and the user messages, and the file checks test the
 * connection's path on disk.
 */
#include "core/shell/filecommands.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/fileutil.h"
#include "core/shell/corever.h"
#include "datastore/store.h"
#include "datastore/udaoment.h"

const char* const kDesignCaption = "構成表管理プログラム";
const char* const kDataFileFilter = "MDBﾌｧｲﾙ|*.mdb|全てのﾌｧｲﾙ|*.*";
const char* const kMsgOldVersion =
    "ﾃﾞｰﾀﾍﾞｰｽのﾊﾞｰｼﾞｮﾝが古いです。\n"
    "変換用のﾌﾟﾛｸﾞﾗﾑVelmo1_2.exeで\n"
    "ﾃﾞｰﾀﾍﾞｰｽの変換を行ってください。\n";
const char* const kMsgCompactQuestion = "現在開いているﾃﾞｰﾀﾍﾞｰｽを最適化します。よろしいですか？";
const char* const kMsgCompactDone = "最適化が終了しました。";
const char* const kMsgCompactReadOnly = "ﾃﾞｰﾀﾌｧｲﾙが読み取り専用のため、最適化できません。\n";

// A server's URI is shown without its password.
std::string DataFileCaption(const std::string& path) { return std::string(kAppTitle) + " [" + DisplayPath(path) + "]"; }

std::string NoDataFileMessage(bool search) {
    return std::string("現在ﾃﾞｰﾀﾌｧｲﾙが選択されていない状態です。\n") +
           "(ﾌｧｲﾙ - 新規作成)ｺﾏﾝﾄﾞでﾃﾞｰﾀﾌｧｲﾙを作成するか、\n" + "(ﾌｧｲﾙ - 開く)ｺﾏﾝﾄﾞでﾃﾞｰﾀﾌｧｲﾙを読み込むかしてから、\n" +
           (search ? "検索を行ってください。" : "編集を行ってください。");
}

std::string MissingDataFileMessage(const std::string& path) {
    return "ﾃﾞｰﾀﾌｧｲﾙ " + path + " が見つかりません。\n" + "削除されたか、移動された可能性があります。\n" +
           "(ﾌｧｲﾙ - 開く)ｺﾏﾝﾄﾞでﾃﾞｰﾀﾌｧｲﾙを開き直してください。\n";
}

std::string TargetFileMessage(const std::string& name) {
    // A missing file gives "" because it can still be created; only an existing file that access
    // reports as unwritable is refused.
    if (FileExists(name) && access(name.c_str(), W_OK) != 0)
        return name + "\nこのﾌｧｲﾙは読み取り専用です。\n別の名前を指定してください。\n";
    return "";
}

// Only layout version 2 counts as current; version 1 and any other value do not.
bool IsCurrentVersion(clsDao& dao) { return DataFileVersion(dao) == 2; }

bool DataFileMissing(const clsDao& dao) {
    // An empty path means no file is open, so both this check and the read-only check give false.
    std::string p = dao.GetPath();
    return !p.empty() && !DataStoreExists(p);
}

bool DataFileReadOnly(const clsDao& dao) {
    std::string p = dao.GetPath();
    return !p.empty() && !DataStoreWritable(p);
}

OpenResult OpenDataFile(clsDao& dao, const std::string& name) {
    // Read before OpenDatabase, because a successful open replaces the connection's path.
    std::string previous = dao.GetPath();
    // The connection swaps to the new file only when it has opened.
    if (dao.OpenDatabase(name) != 0) return OpenResult::Failed;
    if (IsCurrentVersion(dao)) return OpenResult::Opened;
    dao.Close();
    // With no previous file, the connection stays closed after an old-version file.
    if (!previous.empty()) dao.OpenDatabase(previous);
    return OpenResult::OldVersion;
}

bool ReopenAtStart(clsDao& dao, const std::string& path) {
    if (path.empty() || !DataStoreExists(path)) return false;
    // Returns true whenever a file was tried, even when the open failed or an old-version file was
    // closed again.
    if (dao.OpenDatabase(path) == 0 && !IsCurrentVersion(dao)) dao.Close();
    return true;
}

bool NewDataFile(clsDao& dao, const std::string& name) {
    std::string previous = dao.GetPath();
    if (!previous.empty()) dao.Close();
    try {
        CreateSchema(name, 0);
    } catch (...) {
        if (!previous.empty()) dao.OpenDatabase(previous);
        throw;
    }
    return dao.OpenDatabase(name) == 0;
}

SaveAsResult SaveDataFileAs(clsDao& dao, const std::string& name, std::string* error) {
    // A folder that is missing or cannot be written is named with the
    // user's file before anything is closed (the copy would first fail on
    // its temporary file, with the system's text).
    std::string folder = DirName(name);
    struct stat st;
    std::string refused;
    // A failed stat or a path that is not a folder gives the missing-folder message.
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        refused = "フォルダ '" + folder + "' がないため、データファイル '" + name + "' に保存できません。\n";
    else if (!IsWritableDir(folder) && !SameFile(dao.GetPath(), name))
        refused = "フォルダ '" + folder + "' に書き込めないため、データファイル '" + name + "' に保存できません。\n";
    if (!refused.empty()) {
        if (error) *error = refused;
        return SaveAsResult::CopyFailed;
    }
    std::string previous = dao.GetPath();
    try {
        // The data store of the open path writes the copy; only VelmoError becomes a message here,
        // and any other exception propagates.
        DataStore::At(previous)->SaveInto(name, dao);
    } catch (const VelmoError& e) {
        if (error) *error = name + " に保存できませんでした。\n(" + e.what() + ")\n";
        return SaveAsResult::CopyFailed;
    }
    if (dao.OpenDatabase(name) != 0) {
        // The data saved is opened again where the copy had to close it.
        if (!previous.empty() && !dao.GetDatabase()) dao.OpenDatabase(previous);
        return SaveAsResult::OpenFailed;
    }
    return SaveAsResult::Saved;
}

std::string CompactDataFile(clsDao& dao) {
    std::string path = dao.GetPath();
    std::string note;
    // Closed before compacting and reopened on both the normal and the exception path.
    dao.Close();
    try {
        clsDaoMent ment;
        note = ment.CompactDatabase(path);
    } catch (...) {
        dao.OpenDatabase(path);
        throw;
    }
    dao.OpenDatabase(path);
    return note;
}
