/*
 * Builds a table from a numbered list of column definitions, and hands making, compacting and
 * building of data stores to DataStore. TableDefInit sizes the list, TableDefAdd fills entries
 * 1..n, and CreateTableDef turns them into columns. The list is discarded after CreateTableDef
 * whether it succeeds or fails, so each table needs a fresh TableDefInit.
 */
#include "datastore/udaoment.h"

#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "common/fileutil.h"
#include "datastore/engine.h"
#include "datastore/notify.h"
#include "datastore/store.h"

void clsDaoMent::CreateDatabase(const std::string& path) { DataStore::At(path)->MakeEmpty(); }

int clsDaoMent::TableDefInit(int n) {
    list_.clear();
    count_ = 0;
    if (n < 0) return -1;
    try {
        // Slot 0 stays unused so that column numbers index the vector directly; n = 5 makes six
        // entries and count_ = 6.
        list_.assign(static_cast<size_t>(n) + 1, sTableDef{});
    } catch (const std::bad_alloc&) {
        list_.clear();
        return -1;
    }
    count_ = n + 1;
    return 0;
}

void clsDaoMent::TableDefAdd(int index, const std::string& name, unsigned char key, int size, unsigned char type) {
    if (count_ == 0) {
        NotifyInfo("TableDefInitを行ってから、TableDefAddを行ってください。");
        return;
    }
    if (index < 1 || index >= count_)
        throw EngineError("列の番号 " + std::to_string(index) + " は 1～" + std::to_string(count_ - 1) +
                          " の範囲にありません。");
    list_[index] = sTableDef{name, type, size, key};
}

void clsDaoMent::CreateTableDef(const std::string& path, const std::string& table) {
    if (count_ == 0) throw EngineError("テーブル " + table + " の列が準備されていません。");
    auto db = Database::Open(path);
    try {
        WriteTransaction tx(*db);
        CreateTableDef(*db, table);
        tx.Commit();
    } catch (...) {
        // Any error, whether from the transaction or from creating the table, closes the file and
        // clears the list before it is rethrown.
        db->Close();
        list_.clear();
        count_ = 0;
        throw;
    }
    db->Close();
}

void clsDaoMent::CreateTableDef(Database& db, const std::string& table) {
    if (count_ == 0) throw EngineError("テーブル " + table + " の列が準備されていません。");
    std::vector<ColumnInfo> columns;
    for (int i = 1; i < count_; ++i) {
        const sTableDef& d = list_[i];
        if (d.Name.empty())
            throw EngineError("テーブル " + table + " の列 " + std::to_string(i) + " に名前がありません。");
        // Only Key == 1 marks a key column; any other value gives an ordinary column.
        columns.push_back({d.Name, d.Type, d.Size, d.Key == 1});
    }
    try {
        db.CreateTable(table, columns);
    } catch (...) {
        list_.clear();
        count_ = 0;
        throw;
    }
    list_.clear();
    count_ = 0;
}

std::string clsDaoMent::MakeTempName(const std::string& dir) {
    std::string base = dir;
    if (base.empty()) {
        char buf[4096];
        // If getcwd fails, the relative current directory "." is used.
        base = getcwd(buf, sizeof buf) ? buf : ".";
    }
    std::string name;
    int fd = CreateTempFile(base, "TMP", ".mdb", &name);
    if (fd < 0)
        throw EngineError("フォルダ '" + base + "' に一時ファイルを作成できません。(" + std::strerror(errno) + ")");
    // Only the name is wanted: the descriptor is closed, and the empty file stays on disk, holding
    // the name.
    close(fd);
    return name;
}

std::string clsDaoMent::CompactDatabase(const std::string& path) { return DataStore::At(path)->Compact(); }
