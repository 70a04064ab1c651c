// The layout of a data file: the only place where its tables are defined.
#include "datastore/uvelmodb.h"

#include <strings.h>

#include "datastore/engine.h"
#include "datastore/history.h"
#include "datastore/jetsql.h"
#include "datastore/store.h"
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

// The planning inputs beyond the five tables, and the dates of each month's
// explosion: lead times of items (ItemLead, CD and days), yields of lines
// (LineYield, the line's two codes and the per cent), options of the data
// (DataOption, NAME and value: "STARTDAY", the day production starts in a
// plan month) and the order-by dates an explosion gave (SupplyDue, one row
// per month: the start date and the codes whose date differs from it).
// Additive: a row is kept only for a value other than the default (lead
// time 0, yield 100, start day 1), so a file without them reads the defaults.
const std::vector<SchemaTable>& PlanningTables() {
    static const std::vector<SchemaTable> tables = {
        {kItemLeadTable, {{"CD", jtText, 18, true}, {"LEADDAYS", jtLong, 0, false}}},
        {kLineYieldTable, {{"CD1", jtText, 18, true}, {"CD2", jtText, 18, true}, {"YIELD", jtLong, 0, false}}},
        {kDataOptionTable, {{"NAME", jtText, 32, true}, {"VAL", jtText, 64, false}}},
        {kSupplyDueTable, {{"OYM", jtText, 6, true}, {"START", jtText, 8, false}, {"DUES", jtMemo, 0, false}}},
    };
    return tables;
}

const std::vector<SchemaTable>& PlanStateFileSchema() {
    static const std::vector<SchemaTable> schema = [] {
        std::vector<SchemaTable> s = VelmoSchema();
        s.push_back(PlanStateTable());
        return s;
    }();
    return schema;
}

const std::vector<SchemaTable>& NewFileSchema() {
    static const std::vector<SchemaTable> schema = [] {
        std::vector<SchemaTable> s = PlanStateFileSchema();
        for (const auto& t : PlanningTables()) s.push_back(t);
        s.push_back(HistChangeTable());
        s.push_back(HistFieldTable());
        return s;
    }();
    return schema;
}

const SchemaTable& AdditiveTable(const std::string& name) {
    if (strcasecmp(name.c_str(), kPlanStateTable) == 0) return PlanStateTable();
    for (const auto& t : PlanningTables())
        if (strcasecmp(name.c_str(), t.name) == 0) return t;
    throw EngineError("テーブル " + name + " はこのプログラムの追加のテーブルではありません。");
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

bool HasAdditiveTable(Database& db, const char* name) { return HasOptionalTable(db, name); }

void AddAdditiveTable(Database& db, const char* name) { AddOptionalTable(db, AdditiveTable(name)); }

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
        for (const auto& c : t.columns)
            if (!db.HasColumn(t.name, c.name))
                return std::string("テーブル ") + t.name + " の列 " + c.name + " がありません";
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

}  // namespace

void CreateLayout(Database& db, const std::vector<SchemaTable>& tables) {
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
        DataStore::At(path)->Build(NewFileSchema());
        return;
    }
    clsDaoMent ment;
    for (const auto& t : VelmoSchema()) {
        std::string n = t.name;
        if (n == "OrderPlan" || n == "Supply") CreateTable(ment, path, t);
    }
}

void CreateVersion1File(const std::string& path) { DataStore::At(path)->Build(Version1Schema()); }
