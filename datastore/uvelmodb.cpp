// The layout of a data file: the only place where its tables are defined.
#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <set>

#include "common/fileutil.h"
#include "datastore/engine.h"
#include "datastore/history.h"
#include "datastore/jetsql.h"
#include "datastore/udaoment.h"

namespace {

// Gives ment the columns of t, for its CreateTableDef.
void DefineTable(clsDaoMent& ment, const SchemaTable& t) {
    ment.TableDefInit(static_cast<int>(t.columns.size()));
    int i = 1;
    for (const auto& c : t.columns)
        ment.TableDefAdd(i++, c.name, c.key ? 1 : 0, c.size, static_cast<unsigned char>(c.type));
}

}  // namespace

const std::vector<SchemaTable>& VelmoSchema() {
    static const std::vector<SchemaTable> schema = {
        {"iStruct",
         {{"CD1", jtText, 18, true},
          {"CD2", jtText, 18, true},
          {"INZU", jtDouble, 0, false},
          {"KFLG", jtShort, 0, false},
          {"CFLG", jtShort, 0, false}}},
        {"MasItem",
         {{"CD", jtText, 18, true},         {"KBN", jtShort, 0, false},        {"NAME", jtText, 64, false},
          {"KANA", jtText, 10, false},      {"KEITAI", jtText, 32, false},     {"KIKAKU", jtText, 32, false},
          {"HINBAN", jtText, 20, false},    {"MCODE", jtText, 36, false},      {"JANKBN", jtShort, 0, false},
          {"JANCODE", jtText, 13, false},   {"TANI", jtText, 4, false},        {"TANKA", jtDouble, 0, false},
          {"SYUZAIHI", jtDouble, 0, false}, {"KAKOUHI", jtDouble, 0, false},   {"GAICHUUHI", jtDouble, 0, false},
          {"ETCHI", jtDouble, 0, false},    {"TEHAIKBN", jtShort, 0, false},   {"TEHAICD", jtText, 10, false},
          {"TEHAINI", jtText, 4, false},    {"TEHAINISU", jtDouble, 0, false}, {"SOUKO", jtText, 8, false},
          {"FLOW", jtText, 8, false},       {"LINE", jtText, 8, false},        {"YOBI1", jtText, 32, false},
          {"YOBI2", jtText, 32, false},     {"YOBI3", jtText, 64, false},      {"MEMO", jtMemo, 0, false}}},
        {"MasTori",
         {{"KBN", jtShort, 0, true},
          {"CD", jtText, 10, true},
          {"NAME", jtText, 32, false},
          {"RNAME", jtText, 20, false},
          {"KANA", jtText, 10, false},
          {"YUBIN", jtText, 10, false},
          {"ADRS1", jtText, 32, false},
          {"ADRS2", jtText, 32, false},
          {"ADRS3", jtText, 20, false},
          {"TEL", jtText, 13, false},
          {"TELKENSAKU", jtText, 4, false},
          {"FAX", jtText, 13, false},
          {"DAIHYOSHA", jtText, 20, false},
          {"MADOGUCHI", jtText, 20, false}}},
        {"OrderPlan",
         {{"OYM", jtText, 6, true},
          {"CD", jtText, 18, true},
          {"ORDER", jtShort, 0, false},
          {"ZAIKO", jtShort, 0, false},
          {"SEISAN", jtShort, 0, false}}},
        {"Supply",
         {{"OYM", jtText, 6, true},
          {"CD", jtText, 18, true},
          {"NEED", jtDouble, 0, false},
          {"ZAIKO", jtDouble, 0, false},
          {"SUPPLY", jtDouble, 0, false},
          {"SUPTAN", jtDouble, 0, false},
          {"SUPKIN", jtDouble, 0, false},
          {"TEHAIKBN", jtShort, 0, false},
          {"TEHAICD", jtText, 10, false},
          {"TEHAINI", jtText, 4, false},
          {"TEHAINISU", jtDouble, 0, false},
          {"TEHAISU", jtDouble, 0, false}}},
    };
    return schema;
}

// Each month's procurement state, kept with the data it describes (a
// desk's settings file only knows what that desk did): when the month's plan
// was last saved, when it was last exploded, and the stamp of the plan that
// explosion read (and, in row "*", the structure's version). Additive: a file
// without it works and reads every month as not exploded; its first
// explosion or structure change adds it.
const SchemaTable& PlanStateTable() {
    static const SchemaTable table = {kPlanStateTable,
                                      {{"OYM", jtText, 6, true},
                                       {"PLANDATE", jtText, 14, false},
                                       {"SUPDATE", jtText, 14, false},
                                       {"SUPSTAMP", jtText, 40, false}}};
    return table;
}

const std::vector<SchemaTable>& NewFileSchema() {
    static const std::vector<SchemaTable> schema = [] {
        std::vector<SchemaTable> s = VelmoSchema();
        s.push_back(PlanStateTable());
        s.push_back(HistChangeTable());
        s.push_back(HistFieldTable());
        return s;
    }();
    return schema;
}

bool HasOptionalTable(Database& db, const std::string& table) {
    if (db.HasTable(table)) return true;
    // Another program may have added it since this connection read the
    // layout (a server keeps what it read).
    db.SchemaChanged();
    return db.HasTable(table);
}

bool AddOptionalTable(Database& db, const SchemaTable& table) {
    if (db.HasTable(table.name)) return false;
    // Two programs adding it at once on a server: the second waits for the
    // first and then finds it.
    db.AlsoLock(table.name);
    db.SchemaChanged();
    if (db.HasTable(table.name)) return false;
    clsDaoMent ment;
    DefineTable(ment, table);
    ment.CreateTableDef(db, table.name);
    return true;
}

bool HasPlanStateTable(Database& db) { return HasOptionalTable(db, kPlanStateTable); }

void AddPlanStateTable(Database& db) { AddOptionalTable(db, PlanStateTable()); }

// The layout before OrderPlan and Supply: MasItem and MasTori as today, and
// iStruct with a whole-number quantity and the two flags kept as one
// character each ("1" set, "0" not).
const std::vector<SchemaTable>& Version1Schema() {
    static const std::vector<SchemaTable> schema = [] {
        std::vector<SchemaTable> s;
        s.push_back({"iStruct",
                     {{"CD1", jtText, 18, true},
                      {"CD2", jtText, 18, true},
                      {"INZU", jtLong, 0, false},
                      {"KFLG", jtText, 1, false},
                      {"CFLG", jtText, 1, false}}});
        for (const auto& t : VelmoSchema()) {
            std::string n = t.name;
            if (n == "MasItem" || n == "MasTori") s.push_back(t);
        }
        return s;
    }();
    return schema;
}

namespace {

// The tables a data file of either layout must have; the current layout adds
// OrderPlan.
const char* const kBaseTables[] = {"iStruct", "MasItem", "MasTori"};

// What db lacks of the layout, as the end of a sentence ("テーブル iStruct
// がありません", "テーブル iStruct の列 INZU がありません"); "" when it has
// the tables of either layout, and every table of the layout it has (any
// optional one too) has the layout's columns. Column names are compared
// ASCII case-insensitively; more columns are no fault.
std::string LayoutGap(Database& db) {
    for (const char* t : kBaseTables)
        if (!db.HasTable(t)) return std::string("テーブル ") + t + " がありません";
    for (const auto& t : VelmoSchema()) {
        if (!db.HasTable(t.name)) continue;
        const TableInfo& info = db.Table(t.name);
        for (const auto& c : t.columns)
            if (!info.Find(c.name)) return std::string("テーブル ") + t.name + " の列 " + c.name + " がありません";
    }
    return "";
}

}  // namespace

bool IsVelmoTable(const std::string& name) {
    for (const auto& t : NewFileSchema())
        if (strcasecmp(name.c_str(), t.name) == 0) return true;
    return false;
}

int DataFileVersion(Database& db) {
    if (!LayoutGap(db).empty()) return 0;
    return db.HasTable("OrderPlan") ? 2 : 1;
}

void RequireDataLayout(Database& db) {
    std::string gap = LayoutGap(db);
    if (!gap.empty())
        throw EngineError("'" + db.Path() + "' はこのプログラムのデータファイルではありません。(" + gap + ")");
}

std::shared_ptr<Database> OpenCheckedDataFile(const std::string& path, bool readOnly) {
    auto db = Database::Open(path, readOnly);
    try {
        RequireDataLayout(*db);
    } catch (...) {
        db->Close();
        throw;
    }
    return db;
}

namespace {

void CreateTable(clsDaoMent& ment, const std::string& path, const SchemaTable& t) {
    DefineTable(ment, t);
    ment.CreateTableDef(path, t.name);
}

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

// Makes the tables in an empty database on a server, in one transaction.
void BuildServerTables(const std::string& uri, const std::vector<SchemaTable>& tables) {
    auto db = Database::Open(uri);
    {
        WriteTransaction tx(*db);
        MakeServerTables(*db, tables);
        tx.Commit();
    }
    db->Close();
}

// Builds a new data file with the tables beside path and moves it into place
// when it is complete (replacing a file there).
void BuildDataFile(const std::string& path, const std::vector<SchemaTable>& tables) {
    if (IsServerPath(path)) return BuildServerTables(path, tables);
    StagedDataFile file(path, tables);
    file.Commit(true);
}

// The temporary names of this process's new data files while they are built:
// the leftover sweep never opens them (closing any descriptor of a file ends
// every lock the process's connections hold on it).
std::set<std::string>& LivingTempFiles() {
    static std::set<std::string> names;
    return names;
}

bool IsTempDataFileName(const std::string& name) {
    if (name.size() != 13 || name.compare(0, 3, "TMP") != 0 || name.compare(9, 4, ".mdb") != 0) return false;
    for (size_t i = 3; i < 9; ++i)
        if (!std::isalnum(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// An empty temporary file younger than this may belong to a run between
// making its name and taking its lock.
constexpr int kEmptyLeftoverSeconds = 10;

}  // namespace

void RemoveLeftoverTempFiles(const std::string& dir) {
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    std::vector<std::string> names;
    while (dirent* e = readdir(d)) names.push_back(e->d_name);
    closedir(d);
    for (const auto& n : names) {
        std::string file = dir + "/" + n;
        if (IsTempDataFileName(n)) {
            if (LivingTempFiles().count(file)) continue;
            int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd < 0) continue;
            struct stat st;
            // Empty with a journal: killed in the first transaction of the
            // new file (its pages are written only when that commits).
            struct stat journal;
            bool begun = lstat((file + "-journal").c_str(), &journal) == 0;
            bool leftover = flock(fd, LOCK_EX | LOCK_NB) == 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                            (IsUnfinishedDataFile(fd) ||
                             (st.st_size == 0 && (begun || time(nullptr) - st.st_mtime > kEmptyLeftoverSeconds)));
            if (leftover) {
                unlink((file + "-journal").c_str());
                unlink(file.c_str());
            }
            close(fd);
        } else if (n.size() == 21 && IsTempDataFileName(n.substr(0, 13)) && n.compare(13, 8, "-journal") == 0) {
            // The journal of a leftover removed before it.
            struct stat st;
            std::string db = dir + "/" + n.substr(0, 13);
            if (stat(db.c_str(), &st) != 0 && errno == ENOENT) unlink(file.c_str());
        }
    }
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
            clsDaoMent ment;
            for (const auto& t : tables) {
                DefineTable(ment, t);
                ment.CreateTableDef(*db, t.name);
            }
            CreateSchemaIndexes(*db);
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

void MakeServerTables(Database& db, const std::vector<SchemaTable>& tables) {
    // Nothing is replaced behind other users' backs, and another program's
    // database is not written into.
    std::string foreign;
    for (const auto& t : db.TableNames()) {
        if (IsVelmoTable(t))
            throw EngineError("サーバーのデータベース '" + db.Path() + "' にはすでにテーブル " + t +
                              " があります。新規作成は空のデータベースで行ってください。");
        if (foreign.empty()) foreign = t;
    }
    if (!foreign.empty())
        throw EngineError("'" + db.Path() +
                          "' はこのプログラムのデータファイルではありません。(このプログラムのものでない"
                          "テーブル " +
                          foreign + " があります。空のデータベースを使ってください)");
    // Japanese texts need the encoding UTF8; keys compare with ASCII
    // letters folded as in the files only under the byte order "C".
    auto st = db.Prepare(
        "SELECT pg_encoding_to_char(encoding), datctype FROM pg_database "
        "WHERE datname = current_database()");
    std::string encoding = st->Step() ? st->ColumnText(0) : "";
    std::string ctype = st->ColumnCount() > 1 ? st->ColumnText(1) : "";
    st.reset();
    const std::string create = "(CREATE DATABASE ... TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C')";
    if (encoding != "UTF8")
        throw EngineError(
            "サーバーのデータベース '" + db.Path() + "' のエンコーディングが " + encoding +
            " のため、日本語の文字を書き込めません。ENCODING 'UTF8' で作成したデータベースを使ってください。" + create);
    if (ctype != "C" && ctype != "POSIX")
        throw EngineError("サーバーのデータベース '" + db.Path() + "' の LC_CTYPE が " + ctype +
                          " のため、品番を大文字小文字を区別せずに比較できません。LC_CTYPE 'C' で作成した"
                          "データベースを使ってください。" +
                          create);
    clsDaoMent ment;
    for (const auto& t : tables) {
        DefineTable(ment, t);
        ment.CreateTableDef(db, t.name);
    }
    CreateSchemaIndexes(db);
}

void CreateSchemaIndexes(Database& db) {
    CreateHistoryIndexes(db);
    if (!db.HasTable("iStruct")) return;
    db.Prepare("CREATE INDEX IF NOT EXISTS \"iStructCD2\" ON iStruct (CD2)")->Step();
}

bool HasStructChildIndex(Database& db) { return db.HasIndex("iStructCD2"); }

void CreateSchema(const std::string& path, int mode) {
    if (mode == 0) {
        BuildDataFile(path, NewFileSchema());
        return;
    }
    clsDaoMent ment;
    for (const auto& t : VelmoSchema()) {
        std::string n = t.name;
        if (n == "OrderPlan" || n == "Supply") CreateTable(ment, path, t);
    }
}

void CreateVersion1File(const std::string& path) { BuildDataFile(path, Version1Schema()); }

void CreateDataFileWith(const std::string& path, const std::vector<SchemaTable>& tables) {
    BuildDataFile(path, tables);
}
