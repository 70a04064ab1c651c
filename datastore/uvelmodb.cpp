// The layout of a data file: the only place where its tables are defined.
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include "common/fileutil.h"
#include "datastore/engine.h"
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
         {{"CD", jtText, 18, true},        {"KBN", jtShort, 0, false},      {"NAME", jtText, 64, false},
          {"KANA", jtText, 10, false},     {"KEITAI", jtText, 32, false},   {"KIKAKU", jtText, 32, false},
          {"HINBAN", jtText, 20, false},   {"MCODE", jtText, 36, false},    {"JANKBN", jtShort, 0, false},
          {"JANCODE", jtText, 13, false},  {"TANI", jtText, 4, false},      {"TANKA", jtDouble, 0, false},
          {"SYUZAIHI", jtDouble, 0, false}, {"KAKOUHI", jtDouble, 0, false}, {"GAICHUUHI", jtDouble, 0, false},
          {"ETCHI", jtDouble, 0, false},   {"TEHAIKBN", jtShort, 0, false}, {"TEHAICD", jtText, 10, false},
          {"TEHAINI", jtText, 4, false},   {"TEHAINISU", jtDouble, 0, false}, {"SOUKO", jtText, 8, false},
          {"FLOW", jtText, 8, false},      {"LINE", jtText, 8, false},      {"YOBI1", jtText, 32, false},
          {"YOBI2", jtText, 32, false},    {"YOBI3", jtText, 64, false},    {"MEMO", jtMemo, 0, false}}},
        {"MasTori",
         {{"KBN", jtShort, 0, true},       {"CD", jtText, 10, true},         {"NAME", jtText, 32, false},
          {"RNAME", jtText, 20, false},    {"KANA", jtText, 10, false},      {"YUBIN", jtText, 10, false},
          {"ADRS1", jtText, 32, false},    {"ADRS2", jtText, 32, false},     {"ADRS3", jtText, 20, false},
          {"TEL", jtText, 13, false},      {"TELKENSAKU", jtText, 4, false}, {"FAX", jtText, 13, false},
          {"DAIHYOSHA", jtText, 20, false}, {"MADOGUCHI", jtText, 20, false}}},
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
// explosion read. Additive: a file without it works and reads every month as
// not exploded; its first explosion adds it.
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
        return s;
    }();
    return schema;
}

bool HasPlanStateTable(Database& db) {
    if (db.HasTable(kPlanStateTable)) return true;
    // Another program may have added it since this connection read the
    // layout (a server keeps what it read).
    db.SchemaChanged();
    return db.HasTable(kPlanStateTable);
}

void AddPlanStateTable(Database& db) {
    if (db.HasTable(kPlanStateTable)) return;
    // Two programs adding it at once on a server: the second waits for the
    // first and then finds it.
    db.AlsoLock(kPlanStateTable);
    db.SchemaChanged();
    if (db.HasTable(kPlanStateTable)) return;
    clsDaoMent ment;
    DefineTable(ment, PlanStateTable());
    ment.CreateTableDef(db, kPlanStateTable);
}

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

int DataFileVersion(Database& db) {
    for (const char* t : {"iStruct", "MasItem", "MasTori"})
        if (!db.HasTable(t)) return 0;
    return db.HasTable("OrderPlan") ? 2 : 1;
}

std::shared_ptr<Database> OpenCheckedDataFile(const std::string& path, bool readOnly) {
    auto db = Database::Open(path, readOnly);
    if (DataFileVersion(*db) == 0) {
        std::string missing;
        for (const char* t : {"iStruct", "MasItem", "MasTori"})
            if (missing.empty() && !db->HasTable(t)) missing = t;
        db->Close();
        throw EngineError("'" + path + "' はこのプログラムのデータファイルではありません。(テーブル " + missing +
                          " がありません)");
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
// A database that already has one of them is refused unchanged: on a shared
// server nothing is replaced behind its other users' backs. The database must
// compare texts in the byte order "C", which keeps the folding of keys to
// ASCII letters as in the files (docs/datastore.md).
void BuildServerTables(const std::string& uri, const std::vector<SchemaTable>& tables) {
    auto db = Database::Open(uri);
    for (const auto& t : tables)
        if (db->HasTable(t.name))
            throw EngineError("サーバーのデータベース '" + db->Path() + "' にはすでにテーブル " + t.name +
                              " があります。新規作成は空のデータベースで行ってください。");
    {
        auto st = db->Prepare("SELECT datctype FROM pg_database WHERE datname = current_database()");
        std::string ctype = st->Step() ? st->ColumnText(0) : "";
        if (ctype != "C" && ctype != "POSIX")
            throw EngineError("サーバーのデータベース '" + db->Path() + "' の LC_CTYPE が " + ctype +
                              " のため、品番を大文字小文字を区別せずに比較できません。LC_CTYPE 'C' で作成した"
                              "データベースを使ってください。(CREATE DATABASE ... TEMPLATE template0 ENCODING "
                              "'UTF8' LC_COLLATE 'C' LC_CTYPE 'C')");
    }
    clsDaoMent ment;
    db->BeginTrans();
    try {
        for (const auto& t : tables) {
            DefineTable(ment, t);
            ment.CreateTableDef(*db, t.name);
        }
        CreateSchemaIndexes(*db);
        db->CommitTrans();
    } catch (...) {
        if (db->TransDepth() > 0) db->Rollback();
        throw;
    }
    db->Close();
}

// Builds a new data file with the tables beside path and moves it into place
// when it is complete, so a failure never leaves a half-made or missing file.
// The user hears of the file and folder they chose, not of the temporary file.
void BuildDataFile(const std::string& path, const std::vector<SchemaTable>& tables) {
    if (IsServerPath(path)) return BuildServerTables(path, tables);
    std::string dir = DirName(path);
    struct stat st;
    if (stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw EngineError("フォルダ '" + dir + "' がないため、データファイル '" + path + "' を作成できません。");
    if (!IsWritableDir(dir))
        throw DataFileError("フォルダ '" + dir + "' に書き込めないため、データファイル '" + path +
                            "' を作成できません。");
    clsDaoMent ment;
    std::string tmp = ment.MakeTempName(dir);
    try {
        ment.CreateDatabase(tmp);
        for (const auto& t : tables) CreateTable(ment, tmp, t);
        {
            auto db = Database::Open(tmp);
            CreateSchemaIndexes(*db);
            db->Close();
        }
        ReplaceWithNewFile(tmp, path);
    } catch (...) {
        unlink(tmp.c_str());
        throw;
    }
}

}  // namespace

void CreateSchemaIndexes(Database& db) {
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
