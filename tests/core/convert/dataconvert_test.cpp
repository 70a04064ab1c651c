// Conversion of version-1 data files: what the target holds, the outcomes of
// the run, and the refusals that leave every file as it was.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <utility>

#include "core/convert/dataconvert.h"
#include "datastore/history.h"
#include "datastore/jetsql.h"
#include "datastore/store.h"
#include "tests/support/dbfixture.h"
#include "tests/support/unprivileged.h"
#include "tests/support/v1fixture.h"

namespace {

// iStruct rows as "CD1|CD2|INZU:type|KFLG:type|CFLG:type", by key.
std::vector<std::string> StructRows(const std::string& path) {
    // Opens the target again after the run. Sorting by CD1 and CD2 makes the list independent of
    // the order the rows were written. Each typeof column shows how SQLite stored the value, so a
    // quantity kept as a real (2.0) is told apart from the integer 2 it may have been in the
    // source.
    auto db = Database::Open(path, true);
    auto st = db->Prepare(
        "SELECT CD1, CD2, INZU, typeof(INZU), KFLG, typeof(KFLG), CFLG, typeof(CFLG) FROM iStruct ORDER BY CD1, CD2");
    std::vector<std::string> out;
    while (st->Step()) {
        std::string r = st->ColumnText(0) + "|" + st->ColumnText(1);
        // Takes c = 2, 4 and 6 in turn, pairing each value with its storage type at c + 1. For
        // example, INZU 2 stored as a real, KFLG 1 and CFLG 0 give
        // "|2.0:real|1:integer|0:integer".
        for (int c = 2; c < 8; c += 2) r += "|" + st->ColumnText(c) + ":" + st->ColumnText(c + 1);
        out.push_back(r);
    }
    return out;
}

// Columns of a table as "NAME:type code".
std::vector<std::string> Columns(const std::string& path, const std::string& table) {
    auto db = Database::Open(path, true);
    std::vector<std::string> out;
    // Each column's type is given as its numeric code, so expectations build the same text from
    // jtShort and jtDouble instead of spelling the numbers out.
    for (const auto& c : db->Table(table).columns) out.push_back(c.name + ":" + std::to_string(c.type));
    return out;
}

// directory_iterator gives no set order, so the names are sorted before they are compared. The
// tests use this list to show that a run left no temporary or extra file beside the ones they
// made.
std::vector<std::string> FilesIn(const std::string& dir) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir)) out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

// The two type codes as decimal text, matching the form in which Columns reports a column's type.
const std::string kShort = std::to_string(jtShort), kDouble = std::to_string(jtDouble);

class ConvertTest : public ::testing::Test {
protected:
    // Every version-1 file made here gets the same list of item codes. One code, P'01, holds a
    // single quote, which the refusal messages show unescaped inside their key text. pastLimits is
    // passed through unchanged.
    std::string Version1(const std::string& name, const std::vector<V1Line>& lines, bool pastLimits = false) {
        std::string p = dir.File(name);
        MakeVersion1File(p, lines, {"B01", "U01", "P'01", "P02"}, pastLimits);
        return p;
    }
    // gtest builds a new fixture for each test, so each test gets its own directory and FilesIn
    // sees only that test's files.
    TempDir dir;
    RecordedNotes notes;  // what reaches the user besides the run's own message
};

TEST_F(ConvertTest, VersionOneFileKeepsEveryRowWithTheCurrentTypes) {
    // Four lines with two parents, including one whose quantity and both flags are null. The null
    // line must arrive as three nulls, not as zeros or empty texts.
    std::string src = Version1("old.mdb", {{"B01", "U01", 2, "1", "0"},
                                           {"B01", "P'01", 3, "0", "1"},
                                           {"U01", "P02", Variant(), Variant(), Variant()},
                                           {"U01", "P'01", -5, "1", "1"}});
    std::string before = ReadText(src);
    std::string dst = dir.File("new.mdb");
    clsConvert c;
    // ASSERT stops the test here if the run fails, so the checks below never open a target that
    // was not made.
    ASSERT_EQ(c.Run(src, dst), ConvertStatus::Converted) << c.Message();
    EXPECT_EQ(c.Message(), kMsgConvertDone);
    // The text after << is built only when the expectation fails, which means errors has an entry.
    // So front() always has an element to return.
    EXPECT_TRUE(notes.errors.empty()) << notes.errors.front();

    // The quantity becomes the double type and both flags the short type; the two code columns
    // keep type 10.
    EXPECT_EQ(Columns(dst, "iStruct"),
              (std::vector<std::string>{"CD1:10", "CD2:10", "INZU:" + kDouble, "KFLG:" + kShort, "CFLG:" + kShort}));
    // Sorted by key, B01|P'01 comes before B01|U01 because 'P' < 'U'. Flags written as the texts
    // "1" and "0" come back as integers, and every quantity comes back as a real.
    EXPECT_EQ(StructRows(dst),
              (std::vector<std::string>{"B01|P'01|3.0:real|0:integer|1:integer", "B01|U01|2.0:real|1:integer|0:integer",
                                        "U01|P'01|-5.0:real|1:integer|1:integer", "U01|P02|:null|:null|:null"}));
    clsDao dao;
    ASSERT_EQ(dao.OpenDatabase(dst), 0);
    // A converted file must report the current version 2, and every table of the current schema
    // must pass TableCheck with 0.
    EXPECT_EQ(DataFileVersion(dao), 2);
    for (const auto& t : VelmoSchema()) EXPECT_EQ(dao.TableCheck(t.name), 0) << t.name;
    // Items and partners came along; the new tables are those of a new file.
    auto count = [&](const char* sql) {
        auto st = dao.GetDatabase()->Prepare(sql);
        st->Step();
        return st->ColumnInt(0);
    };
    EXPECT_EQ(count("SELECT COUNT(*) FROM MasItem"), 4);
    EXPECT_EQ(count("SELECT COUNT(*) FROM MasTori WHERE NAME = '仕入先一'"), 1);
    // Supply is not among the converted tables, yet it must be there with all 12 columns of a new
    // file.
    EXPECT_EQ(Columns(dst, "Supply").size(), 12u);
    // The rebuilt columns keep the limits of a new file.
    EXPECT_EQ(dao.Execute("UPDATE iStruct SET KFLG = 40000"), 1);
    EXPECT_EQ(dao.Execute("UPDATE iStruct SET INZU = 'x'"), 1);
    dao.Close();

    // The source keeps its exact bytes. Only the source and the target are in the folder, so
    // nothing temporary remains.
    EXPECT_EQ(ReadText(src), before);
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"new.mdb", "old.mdb"}));
}

TEST_F(ConvertTest, OutcomesThatWriteNothing) {
    std::string v1 = Version1("old.mdb", {{"B01", "U01", 2, "1", "0"}});
    std::string v2 = dir.File("current.mdb");
    // Makes a file that already has the current layout, to serve as a source that needs no
    // conversion.
    CreateSchema(v2, 0);
    struct Case {
        const char* name;
        std::string source, target;
        ConvertStatus status;
        std::string message;
    };
    // With no names at all the result is NoSource, so the source is checked before the target. A
    // current file given as its own target is reported as already current, not refused as the same
    // file.
    const std::vector<Case> cases = {
        {"version-2 source", v2, dir.File("t.mdb"), ConvertStatus::AlreadyCurrent, kMsgConvertAlreadyCurrent},
        {"version-2 source as its own target", v2, v2, ConvertStatus::AlreadyCurrent, kMsgConvertAlreadyCurrent},
        {"no source name", "", dir.File("t.mdb"), ConvertStatus::NoSource, kMsgConvertNoSource},
        {"no target name", v1, "", ConvertStatus::NoTarget, kMsgConvertNoTarget},
        {"no names at all", "", "", ConvertStatus::NoSource, kMsgConvertNoSource},
    };
    std::string v1Bytes = ReadText(v1), v2Bytes = ReadText(v2);
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        clsConvert c;
        EXPECT_EQ(c.Run(k.source, k.target), k.status);
        EXPECT_EQ(c.Message(), k.message);
        // No case creates t.mdb or any other file.
        EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"current.mdb", "old.mdb"}));
        EXPECT_TRUE(notes.errors.empty());
    }
    EXPECT_EQ(ReadText(v1), v1Bytes);
    EXPECT_EQ(ReadText(v2), v2Bytes);
}

TEST_F(ConvertTest, ConvertingAgainReplacesTheEarlierTargetFromTheUntouchedSource) {
    std::string src = Version1("old.mdb", {{"B01", "U01", 2, "1", "0"}});
    std::string dst = dir.File("new.mdb");
    clsConvert c;
    // The first conversion. The block below then changes the target so the second run can show
    // that it starts over from the source.
    ASSERT_EQ(c.Run(src, dst), ConvertStatus::Converted) << c.Message();
    {
        clsDao dao;
        dao.OpenDatabase(dst);
        // A row that is not in the source and a planning row. Neither may survive the second
        // conversion.
        dao.Execute("INSERT INTO iStruct VALUES ('B01', 'P02', 7, 1, 1)");
        dao.Execute("INSERT INTO OrderPlan (OYM, CD, [ORDER]) VALUES ('202601', 'B01', 5)");
        dao.Close();
    }
    // A mode the target would not get by default, to show that the replacement takes over the
    // earlier file's permissions.
    chmod(dst.c_str(), 0640);
    ASSERT_EQ(c.Run(src, dst), ConvertStatus::Converted) << c.Message();
    // Only the source's one row is left; the row added to the earlier target is gone.
    EXPECT_EQ(StructRows(dst), (std::vector<std::string>{"B01|U01|2.0:real|1:integer|0:integer"}));
    struct stat mode;
    ASSERT_EQ(stat(dst.c_str(), &mode), 0);
    EXPECT_EQ(mode.st_mode & 07777, 0640u);  // the replaced file's permissions
    auto db = Database::Open(dst, true);
    auto st = db->Prepare("SELECT COUNT(*) FROM OrderPlan");
    st->Step();
    // OrderPlan is empty again, as in any newly converted file.
    EXPECT_EQ(st->ColumnInt(0), 0);
}

// Each case leaves the source as it was, writes no target (an existing one
// keeps its content) and leaves no temporary file; the run's message is the
// only one.
TEST_F(ConvertTest, RefusalsLeaveEveryFileAsItWas) {
    // The source is made by a function so that each case builds its file inside the loop, after
    // the previous case's source has been removed.
    struct Case {
        const char* name;
        std::function<std::string()> source;  // makes the source, returns its path
        std::string target;                   // "" = a new name; "same" = the source itself
        std::vector<std::string> says;        // parts of the message
    };
    // The key of the second line that withLine adds, written as the messages write it.
    const std::string keyParts = "(CD1 = 'B01', CD2 = 'P'01')";
    // A text file with a .mdb name, which cannot be opened as a data file.
    auto textFile = [&] {
        WriteText(dir.File("text.mdb"), "品番,区分\r\n");
        return dir.File("text.mdb");
    };
    // A real version-1 file cut to its first half of bytes.
    auto cutOff = [&] {
        std::string p = Version1("cut.mdb", {{"B01", "U01", 2, "1", "0"}});
        std::string bytes = ReadText(p);
        WriteText(p, bytes.substr(0, bytes.size() / 2));
        return p;
    };
    // A valid database that has none of this program's tables. The message must still say which
    // was wrong: the file opens, but it is not a data file.
    auto foreign = [&] {
        std::string p = dir.File("foreign.mdb");
        auto db = Database::Create(p);
        db->Prepare("CREATE TABLE notes (t TEXT)")->Step();
        db->Close();
        return p;
    };
    // Each bad source holds one valid line before the bad one, so the refusal has to name the bad
    // row by its key instead of failing at the first row.
    auto withLine = [&](V1Line l) {
        return [this, l] { return Version1("bad.mdb", {{"B01", "U01", 2, "1", "0"}, l}, true); };
    };
    // "same" makes the source its own target. That check must refuse before any content is looked
    // at, even for a file with no lines.
    const std::vector<Case> cases = {
        {"missing source", [&] { return dir.File("none.mdb"); }, "", {"変換元ﾌｧｲﾙを開けません。", "none.mdb"}},
        {"text file", textFile, "", {"変換元ﾌｧｲﾙを開けません。", "text.mdb"}},
        {"cut-off data file", cutOff, "", {"変換元ﾌｧｲﾙを開けません。", "cut.mdb"}},
        {"another program's database", foreign, "", {"変換元ﾌｧｲﾙを開けません", "データファイルではありません"}},
        {"same file", [&] { return Version1("old.mdb", {}); }, "same", {"同じﾌｧｲﾙ"}},
        {"quantity out of range",
         withLine({"B01", "P'01", 3000000000LL, "1", "0"}),
         "",
         {"列 INZU " + keyParts, "'3000000000'", "範囲"}},
        {"quantity not a number",
         withLine({"B01", "P'01", "2x", "1", "0"}),
         "",
         {"列 INZU " + keyParts, "'2x'", "数値ではありません"}},
        {"text in a flag column", withLine({"B01", "P'01", 1, "x", "0"}), "", {"列 KFLG " + keyParts, "'x'"}},
        {"flag out of range",
         withLine({"B01", "P'01", 1, "1", 40000}),
         "",
         {"列 CFLG " + keyParts, "'40000'", "-32768～32767"}},
        {"flag not a whole number",
         withLine({"B01", "P'01", 1, "1.5", "0"}),
         "",
         {"列 KFLG " + keyParts, "'1.5'", "整数ではありません"}},
    };
    // Each case gets a fresh TempDir, so the FilesIn check sees only that case's target.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TempDir out;
        std::string src = k.source();
        std::string srcBytes = ReadText(src);
        // An existing target, which must keep its content.
        std::string dst = k.target == "same" ? src : out.File("target.mdb");
        if (k.target != "same") WriteText(dst, "earlier target");
        clsConvert c;
        EXPECT_EQ(c.Run(src, dst), ConvertStatus::Refused);
        for (const auto& part : k.says) EXPECT_NE(c.Message().find(part), std::string::npos) << c.Message();
        EXPECT_TRUE(notes.errors.empty()) << notes.errors.front();
        EXPECT_EQ(ReadText(src), srcBytes);
        if (k.target != "same") {
            EXPECT_EQ(ReadText(dst), "earlier target");
            EXPECT_EQ(FilesIn(out.Path()), std::vector<std::string>{"target.mdb"});
        }
        // Several cases reuse a name such as bad.mdb, so the source is removed so that the next
        // case starts with no file of that name.
        std::filesystem::remove(src);
    }
}

namespace {

// A row of a file of the previous layout by column name; the other columns
// of its table are null.
struct WeakRow {
    // The table the row goes into.
    const char* table;
    // Column names with their values, bound in this order; a column not listed is left null.
    std::vector<std::pair<std::string, Variant>> values;
};

// A file of the previous layout as another tool may have written it: the
// three tables with their column names only, without types, keys, limits or
// case folding, and a column rule of its own in MasItem.
void MakeWeakVersion1File(const std::string& path, const std::vector<WeakRow>& rows) {
    // Builds each table from the version-1 schema but writes only its column names into CREATE
    // TABLE.
    auto db = Database::Create(path);
    for (const auto& t : Version1Schema()) {
        std::string sql = std::string("CREATE TABLE ") + t.name + " (";
        // A comma goes before every name except the first.
        for (size_t i = 0; i < t.columns.size(); ++i) sql += (i ? ", " : "") + std::string(t.columns[i].name);
        // Adds a table CHECK to MasItem. The converted target must not take it over, and the
        // layout comparison in the test below would show it if it did.
        if (std::string(t.name) == "MasItem") sql += ", CHECK (typeof('ETCI') = 'text')";
        db->Prepare(sql + ")")->Step();
    }
    // One INSERT per row, naming only the listed columns, with one ? placeholder for each.
    for (const auto& r : rows) {
        std::string cols, params;
        for (const auto& [c, v] : r.values) {
            cols += (cols.empty() ? "" : ", ") + c;
            params += params.empty() ? "?" : ", ?";
        }
        auto st = db->Prepare(std::string("INSERT INTO ") + r.table + " (" + cols + ") VALUES (" + params + ")");
        // Placeholders are numbered from 1, so the counter is incremented before each bind.
        int i = 0;
        for (const auto& [c, v] : r.values) st->Bind(++i, v);
        st->Step();
    }
    db->Close();
}

// The schema of a data file: every table and index with its definition.
std::vector<std::string> SchemaOf(const std::string& path) {
    // Each table and index, given with its defining SQL. IFNULL turns the null SQL of an automatic
    // index into an empty text, and ordering by name makes the list independent of creation order.
    auto db = Database::Open(path, true);
    auto st = db->Prepare("SELECT type || ' ' || name || ': ' || IFNULL(sql, '') FROM sqlite_master ORDER BY name");
    std::vector<std::string> out;
    while (st->Step()) out.push_back(st->ColumnText(0));
    return out;
}

// One valid row per table. KFLG is given as text and CFLG is left out, so the target must turn "1"
// into integer 1 and keep CFLG null.
const std::vector<WeakRow> kWeakBase = {
    {"iStruct", {{"CD1", Variant("B01")}, {"CD2", Variant("U01")}, {"INZU", Variant(2LL)}, {"KFLG", Variant("1")}}},
    {"MasItem", {{"CD", Variant("B01")}, {"KBN", Variant(2LL)}, {"NAME", Variant("本体")}}},
    {"MasTori", {{"KBN", Variant(1LL)}, {"CD", Variant("S1")}, {"NAME", Variant("仕入先一")}}},
};

}  // namespace

// The target is always made from this program's own definition of the
// current layout: nothing of the source's table definitions (missing keys,
// limits or case folding, a damaged rule) comes along.
TEST_F(ConvertTest, TheTargetIsMadeFromThisProgramsOwnLayout) {
    std::string src = dir.File("weak.mdb");
    MakeWeakVersion1File(src, kWeakBase);
    std::string dst = dir.File("new.mdb"), fresh = dir.File("fresh.mdb");
    clsConvert c;
    ASSERT_EQ(c.Run(src, dst), ConvertStatus::Converted) << c.Message();
    // A new file's layout without the planning tables (a converted file
    // starts without them), with the history tables of the conversion's one
    // change.
    DataStore::At(fresh)->Build(PlanStateFileSchema());
    {
        // Adds the history tables inside a write transaction and commits it, so the new file's
        // layout matches that of a converted file.
        auto db = Database::Open(fresh);
        WriteTransaction tx(*db);
        AddHistoryTables(*db);
        tx.Commit();
    }
    // The two layouts must match table by table and index by index. Nothing of the weak file's
    // column definitions or its CHECK may appear in the target.
    EXPECT_EQ(SchemaOf(dst), SchemaOf(fresh));
    // An empty text means the integrity check found nothing.
    EXPECT_EQ(DataFileIntegrity(dst), "");
    clsDao dao;
    ASSERT_EQ(dao.OpenDatabase(dst), 0);
    EXPECT_EQ(dao.Execute("INSERT INTO MasItem (CD, KBN, ETCHI) VALUES ('I2', 0, 5)"), 0);
    EXPECT_EQ(dao.Execute("INSERT INTO MasItem (CD) VALUES ('b01')"), 1);  // keys compare without case
    dao.Close();
    // The weak file's untyped values came through with the current types: INZU 2 as a real, KFLG
    // "1" as an integer, and the missing CFLG as null.
    EXPECT_EQ(StructRows(dst), (std::vector<std::string>{"B01|U01|2.0:real|1:integer|:null"}));
}

// Every value of every table is checked against the limits of its column in
// the current layout before anything replaces the target; the refusal names
// table, column, row key and value, and leaves every file as it was.
TEST_F(ConvertTest, AValueBeyondTheTargetsLimitsIsRefusedByRowAndValue) {
    struct Case {
        const char* name;
        WeakRow row;
        std::string says;
    };
    // 26 characters, 8 more than the 18 that a code column in the current layout holds.
    const std::string longCode(26, 'A');
    // Each message names table, column, the row's key and the value. When the value cannot be
    // shown as text, its bytes are listed in hex. A key that differs only in case clashes with B01
    // from kWeakBase, because keys compare without case.
    const std::vector<Case> cases = {
        {"a key without a value",
         {"iStruct", {{"CD2", Variant("P01")}, {"INZU", Variant(1LL)}}},
         "テーブル iStruct の列 CD1 (CD1 = NULL, CD2 = 'P01'): キーの列に値がありません。"},
        {"a key twice, in another case",
         {"MasItem", {{"CD", Variant("b01")}, {"KBN", Variant(0LL)}}},
         "テーブル MasItem の行 (CD = 'b01') のキーは、行 (CD = 'B01') のキーと同じです。"},
        {"text for a price",
         {"MasItem", {{"CD", Variant("I1")}, {"TANKA", Variant("zz")}}},
         "テーブル MasItem の列 TANKA (CD = 'I1'): 値 'zz' は数値ではありません。"},
        {"a category beyond 16 bits",
         {"MasItem", {{"CD", Variant("I1")}, {"KBN", Variant(99999LL)}}},
         "テーブル MasItem の列 KBN (CD = 'I1'): 値 '99999' は整数 (short) の範囲 -32768～32767 を超えています。"},
        {"bytes that are no text",
         {"MasItem", {{"CD", Variant("I1")}, {"NAME", Variant(std::string("A\x82\xa0"))}}},
         "テーブル MasItem の列 NAME (CD = 'I1'): 値 (0x41 0x82 0xA0) は文字として読めないバイトを含んでいます。"},
        {"a parent code of 26 characters",
         {"iStruct", {{"CD1", Variant(longCode)}, {"CD2", Variant("P01")}, {"INZU", Variant(1LL)}}},
         "テーブル iStruct の列 CD1 (CD1 = '" + longCode + "', CD2 = 'P01'): 値 '" + longCode +
             "' は文字数が列の長さ 18 文字を超えています。"},
        {"a partner category in words",
         {"MasTori", {{"KBN", Variant("one")}, {"CD", Variant("S2")}}},
         "テーブル MasTori の列 KBN (KBN = 'one', CD = 'S2'): 値 'one' は整数 (short) の列に変換できない文字です。"},
        {"a quantity beyond 32 bits",
         {"iStruct", {{"CD1", Variant("B01")}, {"CD2", Variant("P01")}, {"INZU", Variant(3000000000LL)}}},
         "テーブル iStruct の列 INZU (CD1 = 'B01', CD2 = 'P01'): 値 '3000000000' は整数 (long) の範囲"},
        {"a quantity one beyond 32 bits",
         {"iStruct", {{"CD1", Variant("B01")}, {"CD2", Variant("P01")}, {"INZU", Variant(2147483648LL)}}},
         "値 '2147483648' は整数 (long) の範囲 -2147483648～2147483647 を超えています。"},
        // Texts that read as numbers only in part, or beyond every number: no
        // infinite or cut value is ever written into a number column.
        {"a price beyond any number",
         {"MasItem", {{"CD", Variant("I1")}, {"TANKA", Variant("1e999")}}},
         "テーブル MasItem の列 TANKA (CD = 'I1'): 値 '1e999' は数値ではありません。"},
        {"a price with two points",
         {"MasItem", {{"CD", Variant("I1")}, {"TANKA", Variant("1.2.3")}}},
         "テーブル MasItem の列 TANKA (CD = 'I1'): 値 '1.2.3' は数値ではありません。"},
        {"a quantity beyond any number",
         {"iStruct", {{"CD1", Variant("B01")}, {"CD2", Variant("P01")}, {"INZU", Variant("-1e999")}}},
         "テーブル iStruct の列 INZU (CD1 = 'B01', CD2 = 'P01'): 値 '-1e999' は数値ではありません。"},
        {"an infinite price stored as a number",
         {"MasItem", {{"CD", Variant("I1")}, {"TANKA", Variant(std::numeric_limits<double>::infinity())}}},
         "テーブル MasItem の列 TANKA (CD = 'I1'): 値 'Inf' は数値ではありません。"},
    };
    // Each case adds its one bad row to the valid base rows, so exactly that row causes the
    // refusal.
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        TempDir out;
        std::string src = out.File("weak.mdb");
        std::vector<WeakRow> rows = kWeakBase;
        rows.push_back(k.row);
        MakeWeakVersion1File(src, rows);
        std::string srcBytes = ReadText(src);
        std::string dst = out.File("target.mdb");
        WriteText(dst, "earlier target");
        clsConvert c;
        EXPECT_EQ(c.Run(src, dst), ConvertStatus::Refused);
        EXPECT_NE(c.Message().find(k.says), std::string::npos) << c.Message();
        // Every refusal also states that the target was not changed, and the checks below confirm
        // it byte for byte.
        EXPECT_NE(c.Message().find("変換先ﾌｧｲﾙは変更されていません。"), std::string::npos) << c.Message();
        EXPECT_TRUE(notes.errors.empty()) << notes.errors.front();
        EXPECT_EQ(ReadText(src), srcBytes);
        EXPECT_EQ(ReadText(dst), "earlier target");
        // Only the two files made here are in the folder, so no temporary target is left.
        EXPECT_EQ(FilesIn(out.Path()), (std::vector<std::string>{"target.mdb", "weak.mdb"}));
    }
}

// What docs/datastore.md says a version-1 quantity and flag may be converts:
// a quantity any number within 32 bits, a flag any whole number within 16
// bits however it is written, the ends of that range included.
TEST_F(ConvertTest, QuantitiesAndFlagsWithinTheirRangesConvert) {
    // A quantity may have a fraction (2.5) or reach either end of 32 bits. A flag may be a text
    // with a leading space (" 1"), a real with no fraction (1.0), or either end of the 16-bit
    // range.
    std::string src = Version1("old.mdb",
                               {{"B01", "P1", 2.5, "12345", "0"},
                                {"B01", "P2", 1, "-1", " 1"},
                                {"B01", "P3", 1, 1.0, -32768},
                                {"B01", "P4", -2147483648LL, 32767, "1"},
                                {"B01", "P5", 2147483647LL, "0", "0"}},
                               true);
    // The target is a new name for the whole run, so no earlier file affects the values read back.
    std::string dst = dir.File("new.mdb");
    clsConvert c;
    ASSERT_EQ(c.Run(src, dst), ConvertStatus::Converted) << c.Message();
    EXPECT_EQ(StructRows(dst),
              (std::vector<std::string>{
                  "B01|P1|2.5:real|12345:integer|0:integer", "B01|P2|1.0:real|-1:integer|1:integer",
                  "B01|P3|1.0:real|1:integer|-32768:integer", "B01|P4|-2147483648.0:real|32767:integer|1:integer",
                  "B01|P5|2147483647.0:real|0:integer|0:integer"}));
}

// A new target follows the umask as any file the user makes.
TEST_F(ConvertTest, ANewTargetFollowsTheUmask) {
    std::string src = Version1("old.mdb", {{"B01", "U01", 2, "1", "0"}});
    // For each mask the expected mode is 0666 without the masked bits: 0644 for 022 and 0640 for
    // 027.
    for (mode_t mask : {mode_t(022), mode_t(027)}) {
        mode_t old = umask(mask);
        std::string dst = dir.File("new" + std::to_string(mask) + ".mdb");
        clsConvert c;
        EXPECT_EQ(c.Run(src, dst), ConvertStatus::Converted) << c.Message();
        // The earlier umask is restored before stat and before the next round, so later files in
        // the test are not affected.
        umask(old);
        struct stat st {};
        stat(dst.c_str(), &st);
        EXPECT_EQ(st.st_mode & 07777, 0666 & ~mask);
    }
}

TEST_F(ConvertTest, SameFileUnderAnotherNameIsRefused) {
    // A version-1 source with one line; a hard link to it is made next.
    std::string src = Version1("old.mdb", {{"B01", "U01", 2, "1", "0"}});
    std::string link = dir.File("link.mdb");
    // The hard link gives the same file a second name. The names differ, yet the run must see that
    // source and target are one file and refuse.
    ASSERT_EQ(::link(src.c_str(), link.c_str()), 0);
    std::string bytes = ReadText(src);
    clsConvert c;
    EXPECT_EQ(c.Run(src, link), ConvertStatus::Refused);
    EXPECT_EQ(ReadText(src), bytes);
}

// A step that fails names itself; nothing is left behind and a file already
// at the target keeps its content.
TEST_F(ConvertTest, FailedStepsLeaveTheTargetAsItWas) {
    std::vector<V1Line> many;
    // 6000 lines make the source large enough that a size limit of half its bytes stops the
    // writing partway through.
    for (int i = 0; i < 6000; ++i) many.push_back({"B01", "P" + std::to_string(i), i, "1", "0"});
    std::string src = Version1("old.mdb", many);
    std::string bytes = ReadText(src);
    {
        SCOPED_TRACE("target folder does not exist");
        clsConvert c;
        // Without the folder, the copy step fails. The message names that step and says that no
        // target was created.
        EXPECT_EQ(c.Run(src, dir.File("none/new.mdb")), ConvertStatus::Failed);
        EXPECT_NE(c.Message().find("失敗した手順: 変換元ﾌｧｲﾙの複写"), std::string::npos) << c.Message();
        EXPECT_NE(c.Message().find("作成されていません"), std::string::npos) << c.Message();
    }
    {
        SCOPED_TRACE("target is a folder");
        // A folder in the target's place, holding a file. Replacing the folder fails, and the file
        // inside must survive.
        std::filesystem::create_directory(dir.File("folder.mdb"));
        WriteText(dir.File("folder.mdb/keep"), "x");
        clsConvert c;
        EXPECT_EQ(c.Run(src, dir.File("folder.mdb")), ConvertStatus::Failed);
        EXPECT_NE(c.Message().find("置き換え"), std::string::npos) << c.Message();
        EXPECT_EQ(ReadText(dir.File("folder.mdb/keep")), "x");
        std::filesystem::remove_all(dir.File("folder.mdb"));
    }
    {
        SCOPED_TRACE("disk full while the rows are written");
        std::string dst = dir.File("new.mdb");
        WriteText(dst, "earlier target");
        clsConvert c;
        {
            // Room for half the rows.
            FileSizeLimit limit(bytes.size() / 2);
            // The size limit applies only within this block, so the reads and checks after it work
            // without the cap.
            EXPECT_EQ(c.Run(src, dst), ConvertStatus::Failed);
        }
        EXPECT_NE(c.Message().find("失敗した手順: 変換元ﾌｧｲﾙの複写"), std::string::npos) << c.Message();
        EXPECT_NE(c.Message().find("変更されていません"), std::string::npos) << c.Message();
        EXPECT_EQ(ReadText(dst), "earlier target");
    }
    EXPECT_TRUE(notes.errors.empty()) << notes.errors.front();
    EXPECT_EQ(ReadText(src), bytes);
    // After all three failures, the folder holds only the source and the earlier target.
    EXPECT_EQ(FilesIn(dir.Path()), (std::vector<std::string>{"new.mdb", "old.mdb"}));
}

TEST_F(ConvertTest, ReadOnlyPlacesAreRefused) {
    // The checks below depend on file permissions being enforced, which they are not for a
    // superuser. The test goes on only where RerunAsNobody returns false.
    if (RerunAsNobody()) return;
    std::string src = Version1("old.mdb", {{"B01", "U01", 2, "1", "0"}});
    // A separate folder, so that making it read-only later does not touch the fixture's folder.
    TempDir ro;
    std::string dst = ro.File("new.mdb");
    WriteText(dst, "earlier target");
    // A read-only target is refused before anything is written, and the message says so.
    chmod(dst.c_str(), 0444);
    clsConvert c;
    EXPECT_EQ(c.Run(src, dst), ConvertStatus::Refused);
    EXPECT_NE(c.Message().find("読み取り専用"), std::string::npos) << c.Message();
    chmod(dst.c_str(), 0644);
    // Now the file itself may be written, but its folder cannot take a new file. The run gets as
    // far as the copy step and fails there, which is a failure and not a refusal.
    chmod(ro.Path().c_str(), 0555);
    EXPECT_EQ(c.Run(src, dst), ConvertStatus::Failed);
    EXPECT_NE(c.Message().find("変換元ﾌｧｲﾙの複写"), std::string::npos) << c.Message();
    // Neither the refusal nor the failure changed the target.
    EXPECT_EQ(ReadText(dst), "earlier target");
}

}  // namespace
