// The exchange layouts as workbooks (.xlsx): the export's cells, the import
// through the rules of the CSV import with messages naming the file, the
// sheet and the row or cell, hostile workbooks refused with nothing written,
// and the round trip through LibreOffice Calc.
#include <gtest/gtest.h>

#include <map>

#include "common/fileutil.h"
#include "common/formats/xlsxreader.h"
#include "core/exchange/csvexport.h"
#include "core/exchange/csvimport.h"
#include "datastore/udaors.h"
#include "tests/core/exchange/csvfixture.h"
#include "tests/support/zipfile.h"

namespace {

// Every row of a workbook's first sheet, cells joined by '|'.
std::vector<std::string> SheetRows(const std::string& path) {
    XlsxReader r;
    if (!r.Open(path)) return {"error: " + r.Error()};
    std::vector<std::string> out;
    XlsxRow row;
    while (r.Next(row)) {
        std::string s;
        for (size_t i = 0; i < row.cells.size(); ++i) s += (i ? "|" : "") + row.cells[i];
        out.push_back(s);
    }
    return out;
}

// Every column of every row of a table of a data file, in key order.
std::vector<std::string> AllRows(const std::string& mdb, const std::string& table, const std::string& order) {
    clsDao d;
    if (d.OpenDatabase(mdb) != 0) return {"cannot open " + mdb};
    std::vector<std::string> out;
    const auto cols = d.GetDatabase()->Table(table).columns;
    clsDaoRs rs(d.GetDatabase());
    rs.OpenRecordset("SELECT * FROM " + table + " ORDER BY " + order, 0);
    for (; !rs.IsEOF(); rs.MoveRecord(0)) {
        std::string line;
        for (const auto& c : cols) line += rs.Text(c.name) + "|";
        out.push_back(line);
    }
    rs.Close();
    d.Close();
    return out;
}

// A sheet of inline-string cells, one row per line of values ("" leaves the
// cell out), the rows numbered from 1 unless a number is given first.
std::string SheetXml(const std::vector<std::vector<std::string>>& rows, int firstRow = 1) {
    std::string x = "<sheetData>";
    int r = firstRow;
    for (const auto& row : rows) {
        x += "<row r=\"" + std::to_string(r) + "\">";
        for (size_t c = 0; c < row.size(); ++c)
            if (!row[c].empty())
                x += "<c r=\"" + XlsxCellName(static_cast<int>(c) + 1, r) + "\" t=\"inlineStr\"><is><t>" + row[c] +
                     "</t></is></c>";
        x += "</row>";
        ++r;
    }
    return x + "</sheetData>";
}

class XlsxExchange : public CsvRunTest {
protected:
    void FillTables() {
        Exec(
            "INSERT INTO MasItem (CD, KBN, NAME, KANA, JANKBN, JANCODE, TANKA, SYUZAIHI, KAKOUHI, GAICHUUHI, ETCHI, "
            "TEHAIKBN, TEHAICD, TEHAINISU, MEMO) VALUES ('0012', 0, '六角ボルト M6×12, \"特\"', 'ﾎﾞﾙﾄ', 0, "
            "'4901234567894', 1234.5, 1200, 34.5, 0, 0, 1, '0001', 100, '一行目\n二行目')");
        Exec(
            "INSERT INTO MasItem (CD, KBN, NAME, TANKA, SYUZAIHI, TEHAINISU) VALUES ('A-1', 2, '吉野家の𠮷', 0.001, "
            "0.001, 2.5)");
        Exec(
            "INSERT INTO MasTori (KBN, CD, NAME, YUBIN, TEL) VALUES (1, '0001', '丸栄\n鋼材', '454-0011', "
            "'052-331-7788')");
        Exec("INSERT INTO iStruct (CD1, CD2, INZU, KFLG, CFLG) VALUES ('A-1', '0012', 4, 1, 0)");
    }
    CsvRunOptions AllTables(const std::string& mdb, const std::string& ext) {
        CsvRunOptions o = Options(dir.File("s" + ext), dir.File("i" + ext), dir.File("t" + ext));
        o.mdbPath = mdb;
        for (bool& h : o.header) h = true;
        return o;
    }
    std::string Workbook(const std::string& name, const std::string& sheetXml, const std::string& sheet = "Sheet1") {
        std::string p = dir.File(name);
        EXPECT_TRUE(WriteZip(p, WorkbookParts(sheetXml, "", sheet)));
        return p;
    }
    void ExpectSameTables(const std::string& a, const std::string& b) {
        for (auto [table, order] : {std::pair{"MasItem", "CD"}, {"MasTori", "KBN,CD"}, {"iStruct", "CD1,CD2"}})
            EXPECT_EQ(AllRows(a, table, order), AllRows(b, table, order)) << table;
    }
};

}  // namespace

// Codes and every text column are string cells with their leading zeros and
// all their digits, numbers are number cells, characters Shift-JIS cannot
// hold are written (a workbook holds them) and line breaks kept; importing
// the workbooks gives the same rows.
TEST_F(XlsxExchange, ExportedWorkbooksImportToTheSameRows) {
    FillTables();
    CsvRunOptions o = AllTables(path, ".xlsx");
    ASSERT_TRUE(clsCsvExport(listener).Run(o));
    EXPECT_EQ(listener.messages, std::vector<std::string>{"エクスポートが終了しました。\n"});
    std::vector<std::string> items = SheetRows(o.csvPath[1]);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].rfind("品番|区分|通称名|検索名|形態|規格|", 0), 0u) << items[0];
    EXPECT_EQ(items[1],
              "0012|0|六角ボルト M6×12, \"特\"|ﾎﾞﾙﾄ|||||0|4901234567894||1234.5|1200|34.5|0|0|1|0001||100|||||||"
              "一行目\n二行目");
    EXPECT_EQ(items[2].rfind("A-1|2|吉野家の𠮷|", 0), 0u) << items[2];
    EXPECT_EQ(SheetRows(o.csvPath[2])[1], "1|0001|丸栄\n鋼材|||454-0011||||052-331-7788||||");
    EXPECT_EQ(SheetRows(o.csvPath[0]),
              (std::vector<std::string>{"親品番|子品番|員数|管理対象フラグ|チェックフラグ", "A-1|0012|4|1|0"}));
    // The codes are string cells, the money a number cell.
    std::string sheet = ZipPart(o.csvPath[1], "xl/worksheets/sheet1.xml");
    EXPECT_NE(sheet.find("<c r=\"A2\" s=\"2\" t=\"inlineStr\"><is><t>0012</t></is></c>"), std::string::npos);
    EXPECT_NE(sheet.find("<c r=\"J2\" s=\"2\" t=\"inlineStr\"><is><t>4901234567894</t></is></c>"), std::string::npos);
    EXPECT_NE(sheet.find("<v>1234.5</v>"), std::string::npos);

    // The same workbooks into a new data file: the same rows, 𠮷 refused.
    // Without it the rest imports as it was.
    std::string copy = dir.File("copy.mdb");
    CsvRunOptions in = AllTables(copy, ".xlsx");
    listener.messages.clear();
    EXPECT_FALSE(clsCsvImport(listener).Run(in));
    EXPECT_EQ(listener.messages,
              std::vector<std::string>{"品目ﾃﾞｰﾀの読み込みCSVの値を読み込めません。[i.xlsx 品目ﾃﾞｰﾀ C3]\n"
                                       "Shift-JISで表せない文字「𠮷」(U+20BB7)があります。\n"});
    Exec("UPDATE MasItem SET NAME = '吉野家の吉' WHERE CD = 'A-1'");
    listener.messages.clear();
    ASSERT_TRUE(clsCsvExport(listener).Run(o));
    ASSERT_TRUE(clsCsvImport(listener).Run(in)) << listener.messages.at(0);
    ExpectSameTables(path, copy);
}

// A workbook's rows go through the import's rules as CSV lines do; the
// messages name the file, the sheet and the row, or the cell.
TEST_F(XlsxExchange, ImportMessagesNameTheFileTheSheetAndTheRowOrCell) {
    Exec("INSERT INTO iStruct (CD1, CD2, INZU) VALUES ('P', 'C', 1)");
    Exec("INSERT INTO MasItem (CD) VALUES ('KEEP')");
    const std::string head[] = {"親品番", "子品番", "員数", "管理対象フラグ", "チェックフラグ"};
    auto structure = [&](std::vector<std::vector<std::string>> rows) {
        rows.insert(rows.begin(), std::vector<std::string>(std::begin(head), std::end(head)));
        return SheetXml(rows);
    };
    std::string notZip = dir.File("text.xlsx");
    WriteText(notZip, "親品番,子品番\r\nA,B\r\n");
    std::string bomb = dir.File("bomb.xlsx");
    auto bombParts = WorkbookParts(structure({{"A", "B", "1", "1", "1"}}));
    bombParts[3] = {"xl/worksheets/sheet1.xml", Deflate("<worksheet/>"), true, 3ull << 30, 0};
    ASSERT_TRUE(WriteZip(bomb, bombParts));
    struct {
        std::string file;
        bool nameFiles;
        std::string want;
    } cases[] = {
        {Workbook("s1.xlsx", structure({{"A", "B", "1", "1", "1"}, {"", "B", "1", "1", "1"}})), false,
         "構造ﾃﾞｰﾀの読み込みCSVの親品番が空白です。[s1.xlsx Sheet1 3行目]\n"},
        // Empty rows end nothing: they are skipped as blank lines are, and
        // row numbers are those of the sheet.
        {Workbook("s2.xlsx", SheetXml({{"A", "B"}, {" "}, {"A", "B"}, {}, {"A", "C", "1", "1", "1"}}, 2)), false,
         "構造データが重複しています[A:B]\n"},
        // A row with a value right of the layout has too many values; the
        // message of the command line says how many.
        {Workbook("s3.xlsx", structure({{"A", "B", "1", "1", "1", "", "x"}})), true,
         "構造ﾃﾞｰﾀの読み込みCSVﾚｺｰﾄﾞの形式が違います。[" + dir.File("s3.xlsx") +
             " Sheet1 2行目]\n1行に5個の値が必要ですが、7個あります。\n"},
        // A sheet narrower than the layout lacks a column in every row: refused
        // at its first record, not read with its columns shifted.
        {Workbook("s4.xlsx", SheetXml({{"A", "B", "1", "1"}, {"A", "C", "1", "1"}})), true,
         "構造ﾃﾞｰﾀの読み込みCSVﾚｺｰﾄﾞの形式が違います。[" + dir.File("s4.xlsx") +
             " Sheet1 2行目]\n1行に5個の値が必要ですが、4個あります。\n"},
        {Workbook("s5.xlsx", structure({{"A", "𠮷", "1", "1", "1"}}), "構造"), false,
         "構造ﾃﾞｰﾀの読み込みCSVの値を読み込めません。[s5.xlsx 構造 "
         "B2]\nShift-JISで表せない文字「𠮷」(U+20BB7)があります。\n"},
        {notZip, false,
         "構造ﾃﾞｰﾀのｲﾝﾎﾟｰﾄ元ﾌｧｲﾙを読み込めません。[" + notZip +
             "]\nxlsx形式のﾌｧｲﾙではありません。(ZIPﾌｧｲﾙとして開けません)\n"},
        {bomb, false,
         "構造ﾃﾞｰﾀのｲﾝﾎﾟｰﾄ元ﾌｧｲﾙを読み込めません。[" + bomb +
             "]\nxl/worksheets/sheet1.xml は展開すると上限の 1024 MBを超えます。\n"},
    };
    // A good item workbook after the failing one is not imported either.
    std::vector<std::string> newItem(27);
    newItem[0] = "NEW";
    newItem[26] = "memo";
    std::string items = Workbook("items.xlsx", SheetXml({newItem}));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        CsvRunOptions o = Options(c.file, items, "");
        o.header[0] = c.file != dir.File("s2.xlsx");
        o.deleteFirst = true;
        o.nameFiles = c.nameFiles;
        listener.messages.clear();
        EXPECT_FALSE(clsCsvImport(listener).Run(o));
        EXPECT_EQ(listener.messages, std::vector<std::string>{c.want});
    }
    // A number that cannot be converted names its cell too.
    CsvRunOptions o =
        Options("", Workbook("i2.xlsx", SheetXml({{"X", "", "", "", "", "", "", "", "", "", "", "", "-", "",
                                                   "",  "", "", "", "", "", "", "", "", "", "", "", "m"}})),
                "");
    listener.messages.clear();
    EXPECT_FALSE(clsCsvImport(listener).Run(o));
    EXPECT_EQ(listener.messages,
              std::vector<std::string>{"品目ﾃﾞｰﾀの読み込みCSVの数値を変換できません。[i2.xlsx Sheet1 M1 \"-\"]\n"});
    EXPECT_EQ(Rows("SELECT * FROM iStruct", {"CD1"}), std::vector<std::string>{"P"});
    EXPECT_EQ(Rows("SELECT * FROM MasItem", {"CD"}), std::vector<std::string>{"KEEP"});
}

// Each row is read as the values a CSV line would hold, then converted by
// the same rules: numbers that hold integers as integers, dates as shown,
// formulas as their results, texts cut to the column.
TEST_F(XlsxExchange, RowsAreReadAsTheValuesOfCsvLines) {
    const std::string styles = "<cellXfs count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/></cellXfs>";
    std::string sheet =
        "<sheetData><row r=\"1\">"
        "<c r=\"A1\" t=\"inlineStr\"><is><t>ABCDEFGHIJKLMNOPQRST</t></is></c>"
        "<c r=\"B1\"><v>12</v></c>"
        "<c r=\"C1\" t=\"str\"><f>\"名\"&amp;\"前\"</f><v>名前</v></c>"
        "<c r=\"F1\" s=\"1\"><v>45413</v></c>"
        "<c r=\"M1\"><f>1000+234</f><v>1234</v></c>"
        "<c r=\"N1\"><v>0.5</v></c>"
        "<c r=\"T1\"><v>12.0</v></c>"
        "<c r=\"AA1\" t=\"inlineStr\"><is><t>  メモ  </t></is></c></row></sheetData>";
    std::string items = dir.File("i.xlsx");
    ASSERT_TRUE(WriteZip(items, WorkbookParts(sheet, "", "Sheet1", styles)));
    ASSERT_TRUE(clsCsvImport(listener).Run(Options("", items, ""))) << listener.messages.at(0);
    EXPECT_EQ(Rows("SELECT * FROM MasItem",
                   {"CD", "KBN", "NAME", "KIKAKU", "SYUZAIHI", "KAKOUHI", "TANKA", "TEHAINISU", "MEMO"}),
              std::vector<std::string>{"ABCDEFGHIJKLMNOPQR|1|名前|2024/5/1|1234|0.5|1234.5|12|メモ"});
}

// An export to a workbook writes what a CSV file refuses, but a text longer
// than a cell holds is refused, naming the row and the column, with no file
// of the run written.
TEST_F(XlsxExchange, ATextLongerThanACellIsRefusedBeforeAnyFileIsWritten) {
    Exec("INSERT INTO iStruct (CD1, CD2, INZU) VALUES ('P', 'C', 1)");
    Exec("INSERT INTO MasItem (CD, MEMO) VALUES ('LONG', '" + std::string(40000, 'x') + "')");
    CsvRunOptions o = Options(dir.File("s.xlsx"), dir.File("i.xlsx"), "");
    EXPECT_FALSE(clsCsvExport(listener).Run(o));
    EXPECT_EQ(listener.messages,
              std::vector<std::string>{"品目ﾃﾞｰﾀをｴｸｽﾎﾟｰﾄできません。[" + dir.File("i.xlsx") +
                                       "]\n品番 LONG の メモ は32767文字を超えるため、ｾﾙに入りません。"
                                       "\n文字を減らしてからｴｸｽﾎﾟｰﾄしてください。ｴｸｽﾎﾟｰﾄﾌｧｲﾙは作られません。\n"});
    EXPECT_FALSE(FileExists(dir.File("s.xlsx")));
    EXPECT_FALSE(FileExists(dir.File("i.xlsx")));
    // The option writes workbooks whatever the names end in.
    Exec("DELETE FROM MasItem");
    o = Options(dir.File("s.csv"), "", "");
    o.xlsx = true;
    ASSERT_TRUE(clsCsvExport(listener).Run(o));
    EXPECT_EQ(SheetRows(dir.File("s.csv")), std::vector<std::string>{"P|C|1|0|0"});
}

// Export, open and save in LibreOffice Calc, import into a new data file:
// the same rows; exported again, the same cells. Codes with leading zeros,
// JAN codes, names with commas, quotes and line breaks, memos of two lines
// survive.
TEST_F(XlsxExchange, ARoundTripThroughLibreOfficeKeepsTheData) {
    VELMO_NEED_SOFFICE(soffice);
    FillTables();
    Exec("UPDATE MasItem SET NAME = '吉野家の吉' WHERE CD = 'A-1'");
    CsvRunOptions o = AllTables(path, ".xlsx");
    ASSERT_TRUE(clsCsvExport(listener).Run(o));
    CsvRunOptions in = AllTables(dir.File("copy.mdb"), ".xlsx");
    for (int t = 0; t < kCsvTableCount; ++t) {
        std::string saved = SaveWithLibreOffice(soffice, o.csvPath[t], dir.Path());
        ASSERT_FALSE(saved.empty()) << ReadText(dir.File("lo.log"));
        in.csvPath[t] = saved;
    }
    ASSERT_TRUE(clsCsvImport(listener).Run(in)) << listener.messages.at(0);
    ExpectSameTables(path, in.mdbPath);
    CsvRunOptions again = AllTables(in.mdbPath, ".xlsx");
    for (auto& p : again.csvPath) p = dir.File("again-" + p.substr(p.rfind('/') + 1));
    ASSERT_TRUE(clsCsvExport(listener).Run(again));
    for (int t = 0; t < kCsvTableCount; ++t) EXPECT_EQ(SheetRows(again.csvPath[t]), SheetRows(o.csvPath[t])) << t;
}

// A sheet is written a batch of records at a time as it is read, none of the
// rest held: the first batch is written (the progress counts it) before the
// sheet's last row is read. A value refused there undoes the run. The
// progress counts up to the rows the sheet states, or those counted when it
// states none, and never shows more done than there are.
TEST_F(XlsxExchange, ASheetIsWrittenABatchAtATimeAsItIsRead) {
    Exec("INSERT INTO iStruct (CD1, CD2, INZU) VALUES ('KEEP', 'C', 1)");
    std::vector<std::vector<std::string>> rows;
    for (int i = 1; i <= 5000; ++i) rows.push_back({"P" + std::to_string(i), "C", "1", "1", "0"});
    rows.back()[1] = "𠮷";
    const std::string sheet = SheetXml(rows);
    for (const char* dimension : {"", "<dimension ref=\"A1:E10\"/>", "<dimension ref=\"A1:E6000\"/>"}) {
        SCOPED_TRACE(dimension);
        std::string file = Workbook("batches.xlsx", dimension + sheet);
        listener.shown.clear();
        listener.messages.clear();
        EXPECT_FALSE(clsCsvImport(listener).Run(Options(file, "", "")));
        EXPECT_EQ(listener.messages,
                  std::vector<std::string>{"構造ﾃﾞｰﾀの読み込みCSVの値を読み込めません。[batches.xlsx "
                                           "Sheet1 B5000]\nShift-JISで表せない文字「𠮷」(U+20BB7)があります。\n"});
        long long most = 0;
        for (const auto& s : listener.shown) {
            size_t slash = s.find(" / ");
            if (s.rfind("status:", 0) != 0 || slash == std::string::npos) continue;
            size_t from = s.find_last_of(' ', slash - 1) + 1;
            long long done = std::stoll(s.substr(from, slash - from)), total = std::stoll(s.substr(slash + 3));
            EXPECT_LE(done, total) << s;
            most = std::max(most, done);
        }
        EXPECT_GE(most, 4096) << "the first batch is written before the last row is read";
        EXPECT_EQ(Rows("SELECT CD1 FROM iStruct", {"CD1"}), std::vector<std::string>{"KEEP"});
    }
}
