// The .xlsx reader and writer: files of the project's writer and of
// LibreOffice (tests/data/xlsx, libreoffice.xlsx saved by LibreOffice Calc
// from libreoffice.fods), cells as a spreadsheet shows them, hostile files,
// and what the writer puts into a workbook.
#include <gtest/gtest.h>

#include <map>

#include "common/formats/xlsxreader.h"
#include "common/formats/xlsxwriter.h"
#include "tests/support/zipfile.h"

namespace {

std::string Data(const std::string& name) { return std::string(VELMO_SOURCE_DIR) + "/tests/data/xlsx/" + name; }

// Every row of a sheet as "number|width|cell|cell...", or the error.
std::vector<std::string> Rows(const std::string& path, const std::string& sheet = "", XlsxLimits limits = {},
                              int keep = 0) {
    XlsxReader r(limits);
    if (!r.Open(path, sheet)) return {"error: " + r.Error()};
    r.KeepColumns(keep);
    std::vector<std::string> out;
    XlsxRow row;
    while (r.Next(row)) {
        std::string s = std::to_string(row.number) + "|" + std::to_string(row.width);
        for (const auto& c : row.cells) s += "|" + c;
        out.push_back(s);
    }
    if (!r.Error().empty()) out.push_back("error: " + r.Error());
    return out;
}

class XlsxFiles : public ::testing::Test {
protected:
    std::string Zip(const std::vector<ZipEntry>& entries, const std::string& name = "t.xlsx") {
        std::string p = dir.File(name);
        EXPECT_TRUE(WriteZip(p, entries));
        return p;
    }
    TempDir dir;
};

}  // namespace

TEST(XlsxRead, FilesOfTheWriterAndOfLibreOffice) {
    struct {
        std::string file, sheet;
        std::vector<std::string> rows;
    } cases[] = {
        // Codes and JAN codes stay text; numbers read as their value, whatever
        // their pattern; a line break stays; characters Shift-JIS cannot hold
        // are read (the import refuses them); an escape-like text comes back
        // as written; an empty cell between others is "".
        {"velmo.xlsx",
         "",
         {"1|5|品番|名称|単価|入数|発注数", "2|5|0012|六角ボルト M6×12, \"特\"|1200|12.5|1234",
          "3|5|4580123451010|1行目\n2行目|1234.5|0.001|-3", "4|4|𠮷野家|||_x0041_"}},
        {"velmo.xlsx", "品目ﾃﾞｰﾀ (2)", {"1|1|second sheet"}},
        // Saved by LibreOffice: shared strings, a date and a time as they are
        // shown, formulas as their results, booleans as LibreOffice stores
        // them (1 and 0), the empty row 3 not there at all, a text of two
        // paragraphs on two lines, a rich text as its plain text.
        {"libreoffice.xlsx",
         "",
         {"1|7|品番|数|単価|日付|式|文|真偽", "2|7|0012|12|1234.5|2024/5/1|24|AB|1",
          "4|7|4580123451010|-3|0.1|13:05|#N/A|1行目\n2行目|0", "5|4|赤字と黒字|1E20||A,B \"C\" _x0041_"}},
        {"libreoffice.xlsx", "Other", {"1|1|other sheet"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Rows(Data(c.file), c.sheet), c.rows) << c.file << " " << c.sheet;

    XlsxReader r;
    ASSERT_TRUE(r.Open(Data("libreoffice.xlsx")));
    EXPECT_EQ(r.SheetName(), "品目");
    EXPECT_EQ(r.SheetNames(), (std::vector<std::string>{"品目", "Other"}));
}

TEST_F(XlsxFiles, CellsReadAsASpreadsheetShowsThem) {
    // Shared strings with rich text runs and phonetic guides (which are not
    // part of the text), inline strings, escapes, formula results of every
    // type, number formats that make dates, cells without addresses, and
    // element names with a namespace prefix.
    const std::string strings =
        "<si><t>0012</t></si>"
        "<si><r><t>赤</t></r><r><rPr><b/></rPr><t xml:space=\"preserve\"> 黒</t></r></si>"
        "<si><t>品番</t><rPh sb=\"0\" eb=\"2\"><t>ﾋﾝﾊﾞﾝ</t></rPh><phoneticPr fontId=\"1\"/></si>"
        "<si><t>a_x000D__x000A_b_x005F_x0041_ _xD842__xDFB7_</t></si>";
    const std::string styles =
        "<numFmts count=\"2\"><numFmt numFmtId=\"164\" "
        "formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/>"
        "<numFmt numFmtId=\"165\" formatCode=\"#,##0.00&quot;円&quot;\"/></numFmts>"
        "<cellXfs count=\"5\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf numFmtId=\"165\"/>"
        "<xf numFmtId=\"22\"/></cellXfs>";
    const std::string sheet =
        "<sheetData>"
        "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>0</v></c><c r=\"B2\" t=\"s\"><v>1</v></c><c r=\"C2\" t=\"s\"><v>2</v></c>"
        "<c r=\"D2\" t=\"s\"><v>3</v></c></row>"
        "<row r=\"3\"><c t=\"inlineStr\"><is><t>inline</t></is></c><c t=\"str\"><f>A1</f><v>text result</v></c>"
        "<c t=\"b\"><v>1</v></c><c t=\"b\"><v>0</v></c><c t=\"e\"><v>#DIV/0!</v></c><c><f>1+1</f><v>2</v></c></row>"
        "<row r=\"4\"><c s=\"1\"><v>45413</v></c><c s=\"2\"><v>45413.75</v></c><c s=\"3\"><v>1234.5</v></c>"
        "<c s=\"4\"><v>45413.75</v></c><c><v>12.0</v></c><c><v>1.5E-7</v></c><c><v>  </v></c></row>"
        "<x:row r=\"5\"><x:c r=\"C5\" t=\"inlineStr\"><x:is><x:t>prefixed</x:t></x:is></x:c></x:row>"
        "<row r=\"6\"><c r=\"B6\" s=\"2\"/></row>"
        "</sheetData>";
    auto p = Zip(WorkbookParts(sheet, strings, "Sheet1", styles));
    EXPECT_EQ(Rows(p), (std::vector<std::string>{
                           "2|4|0012|赤 黒|品番|a\r\nb_x0041_ 𠮷",
                           "3|6|inline|text result|TRUE|FALSE|#DIV/0!|2",
                           "4|7|2024/5/1|2024年5月1日|1234.5|2024/5/1 18:00|12|1.5E-7|",
                           "5|3|||prefixed",
                           // A formatted empty cell is a cell: the row is there,
                           // as wide as that cell.
                           "6|2||",
                       }));
    // Cells right of the kept columns count in the width, and are not kept.
    EXPECT_EQ(Rows(p, "", {}, 2)[1], "3|6|inline|text result");
}

// One cell at a time: booleans as either spelling stores them, date cells
// (an ISO 8601 text) shown by their format or as a date, times from the
// fraction of a day, the last serial day that is a date, the last row.
TEST_F(XlsxFiles, CellsOfEveryTypeAtTheEdgesOfTheirRanges) {
    const std::string styles =
        "<numFmts count=\"1\"><numFmt numFmtId=\"164\" "
        "formatCode=\"yyyy&quot;年&quot;m&quot;月&quot;d&quot;日&quot;\"/>"
        "</numFmts><cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"21\"/>"
        "<xf numFmtId=\"164\"/></cellXfs>";
    struct Case {
        const char* cell;  // the c element of A1
        const char* want;  // its text, or the error
    } cases[] = {
        {"<c t=\"b\"><v>true</v></c>", "TRUE"},
        {"<c t=\"b\"><v>false</v></c>", "FALSE"},
        {"<c t=\"b\"><v>1</v></c>", "TRUE"},
        {"<c t=\"d\"><v>2024-05-01</v></c>", "2024/5/1"},
        {"<c t=\"d\"><v>2024-05-01T13:05:00Z</v></c>", "2024/5/1 13:05"},
        {"<c t=\"d\"><v>2024-05-01T00:00:00+09:00</v></c>", "2024/5/1"},
        {"<c t=\"d\" s=\"2\"><v>2024-05-01T02:24:00</v></c>", "2:24:00"},
        {"<c t=\"d\" s=\"3\"><v>2024-05-01</v></c>", "2024年5月1日"},
        {"<c t=\"d\"><v>13:05:00.5</v></c>", "13:05:00"},
        {"<c t=\"d\" s=\"1\"><v>1900-03-01</v></c>", "1900/3/1"},
        {"<c t=\"d\" s=\"1\"><v>1900-01-01</v></c>", "1900/1/1"},
        {"<c t=\"d\"><v>9999-12-31</v></c>", "9999/12/31"},
        {"<c t=\"d\"><v>2024-02-30</v></c>", "error: ｼｰﾄ「Sheet1」のｾﾙ A1 の日付「2024-02-30」を読めません。"},
        {"<c t=\"d\"><v>2024-05-01 13:05</v></c>",
         "error: ｼｰﾄ「Sheet1」のｾﾙ A1 の日付「2024-05-01 13:05」を読めません。"},
        {"<c t=\"d\"><v>1899-12-31</v></c>", "error: ｼｰﾄ「Sheet1」のｾﾙ A1 の日付「1899-12-31」を読めません。"},
        {"<c s=\"2\"><v>45413.1</v></c>", "2:24:00"},
        {"<c s=\"1\"><v>2958465</v></c>", "9999/12/31"},
        {"<c s=\"1\"><v>2958466</v></c>", "2958466"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell);
        auto rows = Rows(Zip(WorkbookParts(std::string("<sheetData><row r=\"1\">") + c.cell + "</row></sheetData>", "",
                                           "Sheet1", styles)));
        ASSERT_FALSE(rows.empty());
        std::string want = c.want;
        EXPECT_EQ(rows.back(), want.rfind("error: ", 0) == 0 ? want : "1|1|" + want);
    }
    // The last row a sheet has is read; one beyond it is refused.
    EXPECT_EQ(Rows(Zip(WorkbookParts(
                       "<sheetData><row r=\"1048576\"><c r=\"A1048576\" t=\"inlineStr\"><is><t>last</t></is></c>"
                       "<c r=\"XFD1048576\"/></row></sheetData>")),
                   "", {}, 1),
              (std::vector<std::string>{"1048576|16384|last"}));
}

TEST(XlsxNumberText, DatesAndTimesAsTheirFormatShowsThem) {
    struct {
        double v;
        const char* code;
        const char* want;
    } cases[] = {
        {45413, "yyyy/m/d", "2024/5/1"},
        {45413, "yyyy/mm/dd", "2024/05/01"},
        {45413, "yy-mmm-d", "24-May-1"},
        {45413, "[$-411]ggge\"年\"m\"月\"d\"日\"", "令和6年5月1日"},
        {32516, "[$-411]ge.m.d", "H1.1.8"},  // 1989-01-08, the first day of Heisei
        {45413, "m\"月\"d\"日\"(aaa)", "5月1日(水)"},
        {45413.5, "h:mm AM/PM", "12:00 PM"},
        {0.545138888888889, "hh:mm", "13:05"},
        {0.545138888888889, "h:mm:ss", "13:05:00"},
        {1.5, "[h]:mm", "36:00"},
        {45413.25, "yyyy/m/d h:mm", "2024/5/1 6:00"},
        {60, "yyyy/m/d", "1900/2/29"},  // the day spreadsheets count in 1900
        {61, "yyyy/m/d", "1900/3/1"},
        {1, "yyyy/m/d", "1900/1/1"},
        // Not dates: the number as its shortest text.
        {45413.1, "h:mm:ss", "2:24:00"},  // a tenth of a day, whatever the double's last digit
        {2958465, "yyyy/m/d", "9999/12/31"},
        {2958466, "yyyy/m/d", "2958466"},  // past the last day a spreadsheet shows
        {1234.5, "#,##0.00", "1234.5"},
        {12, "General", "12"},
        {1e20, "0.00E+00", "1E20"},
        {0.5, "0%", "0.5"},
        {-1, "yyyy/m/d", "-1"},  // before the first day
    };
    for (const auto& c : cases) EXPECT_EQ(XlsxNumberText(c.v, c.code), c.want) << c.code << " " << c.v;
    EXPECT_EQ(XlsxNumberText(0, "yyyy/m/d", true), "1904/1/1");
    EXPECT_TRUE(XlsxIsDateFormat("yyyy/m/d"));
    EXPECT_FALSE(XlsxIsDateFormat("General"));
    EXPECT_FALSE(XlsxIsDateFormat("#,##0.00\"円\""));
}

// A file that is no workbook, or one made to exhaust the reader, is refused
// with a message saying why; nothing is read without bound.
TEST_F(XlsxFiles, HostileFilesAreRefusedWithAMessage) {
    const std::string cell = "<sheetData><row r=\"1\"><c r=\"A1\"><v>1</v></c></row></sheetData>";
    auto without = [&](const std::string& name) {
        auto parts = WorkbookParts(cell);
        std::erase_if(parts, [&](const ZipEntry& e) { return e.name == name; });
        return parts;
    };
    auto withSheet = [&](const std::string& xml) { return WorkbookParts(xml); };
    const std::string bigSheet = "<sheetData>" + std::string(4 << 20, ' ') + "</sheetData>";
    ZipEntry bomb{"xl/worksheets/sheet1.xml", Deflate("<sheetData/>"), true, 5ull << 30, 0};
    auto bombParts = WorkbookParts(cell);
    bombParts[3] = bomb;
    // A directory that states less than the entry holds: only what it states
    // is read, and its checksum does not match.
    ZipEntry liar{"xl/worksheets/sheet1.xml", Deflate("<worksheet>" + bigSheet + "</worksheet>"), true, 100, 0};
    auto liarParts = WorkbookParts(cell);
    liarParts[3] = liar;
    std::string laughs =
        "<?xml version=\"1.0\"?><!DOCTYPE lolz [<!ENTITY lol \"lol\">"
        "<!ENTITY lol2 \"&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;&lol;\">]>"
        "<worksheet><sheetData><row><c t=\"inlineStr\"><is><t>&lol2;</t></is></c></row></sheetData>"
        "</worksheet>";
    auto laughParts = WorkbookParts(cell);
    laughParts[3].data = laughs;
    auto external = WorkbookParts(cell, "<si><t>x</t></si>");
    external[4].data =
        "<?xml version=\"1.0\"?><!DOCTYPE sst [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<sst><si><t>&x;</t></si></sst>";
    std::string manyCells = "<sheetData><row r=\"1\">";
    for (int i = 0; i < 20000; ++i) manyCells += "<c><v>1</v></c>";
    manyCells += "</row></sheetData>";
    XlsxLimits small;
    small.partBytes = 1 << 20;
    XlsxLimits few;
    few.rows = 5;
    few.columns = 3;
    few.valueBytes = 10;
    few.numberFormats = 2;
    few.sheets = 2;
    few.relationships = 2;
    few.sharedStrings = 2;
    // Tiny entries by the thousand: a cell format is five bytes.
    std::string xfs;
    for (int i = 0; i <= 64000; ++i) xfs += "<xf/>";
    auto threeSheets = WorkbookParts(cell);
    threeSheets[1].data.replace(threeSheets[1].data.find("</sheets>"), 0,
                                "<sheet name=\"B\" sheetId=\"2\" r:id=\"rId1\"/><sheet name=\"C\" sheetId=\"3\" "
                                "r:id=\"rId1\"/>");

    struct Case {
        const char* what;
        std::vector<ZipEntry> parts;  // empty: bytes below
        std::string bytes;
        XlsxLimits limits;
        std::string want;  // part of the message
    } cases[] = {
        {"no zip", {}, "品番,区分\r\nA,1\r\n", {}, "xlsx形式のﾌｧｲﾙではありません。"},
        {"an empty file", {}, "", {}, "xlsx形式のﾌｧｲﾙではありません。"},
        {"a zip of something else", {{"readme.txt", "hello"}}, "", {}, "ﾌﾞｯｸ(xl/workbook.xml)がありません"},
        {"no sheet", without("xl/worksheets/sheet1.xml"), "", {}, "ZIPの中に xl/worksheets/sheet1.xml がありません"},
        {"no relationships of the workbook",
         without("xl/_rels/workbook.xml.rels"),
         "",
         {},
         "xl/_rels/workbook.xml.rels がありません"},
        {"a zip bomb", bombParts, "", {}, "xl/worksheets/sheet1.xml は展開すると上限の 1024 MBを超えます"},
        {"a part over a lower limit", withSheet(bigSheet), "", small, "上限の 1 MBを超えます"},
        {"a directory that lies", liarParts, "", {}, "xl/worksheets/sheet1.xml のﾃﾞｰﾀが壊れています"},
        {"entity expansion", laughParts, "", {}, "文書型宣言(<!DOCTYPE>)があります"},
        {"an external entity", external, "", {}, "xl/sharedStrings.xml に文書型宣言(<!DOCTYPE>)があります"},
        {"a million columns",
         withSheet("<sheetData><row><c r=\"ZZZZ1\"/></row></sheetData>"),
         "",
         {},
         "ｾﾙ番地「ZZZZ1」が正しくありません"},
        {"past the last column",
         withSheet("<sheetData><row><c r=\"XFE1\"/></row></sheetData>"),
         "",
         {},
         "ｾﾙ XFE1 の列が上限の 16384 列を超えます"},
        {"cells without addresses past the last column",
         withSheet(manyCells),
         "",
         {},
         "ｾﾙ XFE1 の列が上限の 16384 列を超えます"},
        {"a row number past the last row",
         withSheet("<sheetData><row r=\"1048577\"/></sheetData>"),
         "",
         {},
         "行番号 1048577 が上限の 1048576 行を超えます"},
        {"rows out of order",
         withSheet("<sheetData><row r=\"3\"><c/></row><row r=\"2\"/></sheetData>"),
         "",
         {},
         "行の順序が正しくありません"},
        {"a cell of another row",
         withSheet("<sheetData><row r=\"3\"><c r=\"A4\"/></row></sheetData>"),
         "",
         {},
         "ｾﾙ番地「A4」が正しくありません"},
        {"a shared string out of range",
         WorkbookParts("<sheetData><row><c t=\"s\"><v>1</v></c></row></sheetData>", "<si><t>only one</t></si>"),
         "",
         {},
         "ｾﾙ A1 の共有文字列の番号「1」が範囲外です。(共有文字列は 1 個)"},
        {"a shared string without strings",
         withSheet("<sheetData><row><c t=\"s\"><v>0</v></c></row></sheetData>"),
         "",
         {},
         "共有文字列の番号「0」が範囲外です。(共有文字列は 0 個)"},
        {"a number that is none",
         withSheet("<sheetData><row><c><v>1,5</v></c></row></sheetData>"),
         "",
         {},
         "ｾﾙ A1 の数値「1,5」を読めません"},
        {"broken XML", withSheet("<sheetData><row><c>"), "", {}, "のXMLが正しくありません"},
        {"rows over a lower limit", withSheet("<sheetData><row r=\"6\"><c/></row></sheetData>"), "", few,
         "行番号 6 が上限の 5 行を超えます"},
        {"columns over a lower limit", withSheet("<sheetData><row><c r=\"D1\"/></row></sheetData>"), "", few,
         "ｾﾙ D1 の列が上限の 3 列を超えます"},
        {"texts over a lower limit",
         withSheet("<sheetData><row><c t=\"inlineStr\"><is><t>12345678901</t></is></c>"
                   "</row></sheetData>"),
         "", few, "ｾﾙの文字が上限の"},
        {"cell formats past what spreadsheets hold",
         WorkbookParts(cell, "", "Sheet1", "<cellXfs>" + xfs + "</cellXfs>"),
         "",
         {},
         "xl/styles.xml のｾﾙの書式の数が上限の 64000 個を超えます。"},
        {"number formats over a lower limit",
         WorkbookParts(cell, "", "Sheet1",
                       "<numFmts><numFmt numFmtId=\"164\" formatCode=\"0\"/><numFmt numFmtId=\"165\" formatCode=\"0\"/>"
                       "<numFmt numFmtId=\"166\" formatCode=\"0\"/></numFmts>"),
         "", few, "xl/styles.xml の数値の書式の数が上限の 2 個を超えます。"},
        {"sheets over a lower limit", threeSheets, "", few, "xl/workbook.xml のｼｰﾄの数が上限の 2 個を超えます。"},
        {"relationships over a lower limit",
         WorkbookParts(cell, "<si><t>a</t></si>", "Sheet1", "<cellXfs><xf/></cellXfs>"), "", few,
         "xl/_rels/workbook.xml.rels のﾘﾚｰｼｮﾝｼｯﾌﾟの数が上限の 2 個を超えます。"},
        {"shared strings over a lower limit", WorkbookParts(cell, "<si><t>a</t></si><si/><si><t>c</t></si>"), "", few,
         "xl/sharedStrings.xml の共有文字列の数が上限の 2 個を超えます。"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string p = dir.File("hostile.xlsx");
        if (c.parts.empty())
            WriteText(p, c.bytes);
        else
            ASSERT_TRUE(WriteZip(p, c.parts));
        std::vector<std::string> rows = Rows(p, "", c.limits);
        ASSERT_FALSE(rows.empty());
        EXPECT_NE(rows.back().find(c.want), std::string::npos) << rows.back();
    }
    // At the limits, the workbook is read.
    xfs.resize(xfs.size() - 5);
    EXPECT_EQ(Rows(Zip(WorkbookParts(cell, "", "Sheet1", "<cellXfs>" + xfs + "</cellXfs>"))),
              std::vector<std::string>{"1|1|1"});
    few.relationships = 3;
    EXPECT_EQ(Rows(Zip(WorkbookParts(cell, "<si><t>a</t></si><si/>", "Sheet1", "<cellXfs><xf/></cellXfs>")), "", few),
              std::vector<std::string>{"1|1|1"});
}

// The shared strings are held one after the other in pieces: strings of
// every length, a piece's end among them, come back as they were.
TEST_F(XlsxFiles, SharedStringsOfEveryLengthReadBack) {
    std::vector<std::string> texts;
    for (size_t n : {0, 1, 1000, 600000, 600000, 3000000, 0, 7})
        texts.push_back(std::string(n, static_cast<char>('a' + texts.size())));
    std::string sst, sheet = "<sheetData>";
    for (size_t i = 0; i < texts.size(); ++i) {
        // The longest in two runs, as a rich text is.
        sst += texts[i].size() > 1000000
                   ? "<si><r><t>" + texts[i].substr(0, 10) + "</t></r><r><t>" + texts[i].substr(10) + "</t></r></si>"
                   : "<si><t>" + texts[i] + "</t></si>";
        sheet += "<row r=\"" + std::to_string(i + 1) + "\"><c t=\"s\"><v>" + std::to_string(texts.size() - 1 - i) +
                 "</v></c></row>";
    }
    sheet += "</sheetData>";
    std::vector<std::string> want;
    for (size_t i = 0; i < texts.size(); ++i)
        want.push_back(std::to_string(i + 1) + "|1|" + texts[texts.size() - 1 - i]);
    EXPECT_EQ(Rows(Zip(WorkbookParts(sheet, sst))), want);
}

TEST(XlsxWrite, SheetNamesSpreadsheetsAccept) {
    struct {
        const char* wanted;
        std::vector<std::string> taken;
        const char* want;
    } cases[] = {
        {"S001 丸栄鋼材株式会社", {}, "S001 丸栄鋼材株式会社"},
        {"A:B/C\\D?E*F[G]", {}, "A_B_C_D_E_F_G_"},
        {"'quoted'", {}, "_quoted_"},
        {"", {}, "Sheet"},
        {"S001 株式会社ソニック電機 横浜第二工場 資材調達部", {}, "S001 株式会社ソニック電機 横浜第二工場 資材調達部"},
        {"S001 株式会社ソニック電機 横浜第二工場 資材調達部 購買課",
         {},
         "S001 株式会社ソニック電機 横浜第二工場 資材調達部 購買"},
        {"品目ﾃﾞｰﾀ", {"品目ﾃﾞｰﾀ"}, "品目ﾃﾞｰﾀ (2)"},
        {"abc", {"ABC", "abc (2)"}, "abc (3)"},
        {"S001 株式会社ソニック電機 横浜第二工場 資材調達部 購買課",
         {"S001 株式会社ソニック電機 横浜第二工場 資材調達部 購買"},
         "S001 株式会社ソニック電機 横浜第二工場 資材調達 (2)"},
        {"𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷", {}, "𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷𠮷"},  // 2 units each
    };
    for (const auto& c : cases) EXPECT_EQ(XlsxSheetName(c.wanted, c.taken), c.want) << c.wanted;
}

// What the writer puts into the file: string cells in the text format,
// number cells with the windows' patterns (a whole money amount without a
// point), the heading row bold and frozen, widths after the widest text.
TEST_F(XlsxFiles, TheWriterWritesStringCellsPatternsAFrozenBoldHeadingAndFittedWidths) {
    XlsxBook b;
    b.AddSheet("一覧");
    b.Headings({"品番", "通称名", "単価", "単価", "発注数", "入数"});
    ASSERT_TRUE(b.Text("0012"));
    ASSERT_TRUE(b.Text("電動昇降デスク本体 1200 黒"));
    b.Number(1200, XlsxPattern::Money);
    b.Number(1234.5, XlsxPattern::Money);
    b.Number(3600, XlsxPattern::Count);
    b.Number(12.5, XlsxPattern::Plain);
    b.EndRow();
    EXPECT_FALSE(b.Text(std::string(kXlsxMaxText + 1, 'x')));
    std::string bytes, error;
    ASSERT_TRUE(b.Finish(bytes, error)) << error;
    std::string p = dir.File("w.xlsx");
    WriteText(p, bytes);

    std::string sheet = ZipPart(p, "xl/worksheets/sheet1.xml"), styles = ZipPart(p, "xl/styles.xml");
    EXPECT_NE(sheet.find("<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"),
              std::string::npos);
    EXPECT_NE(sheet.find("<c r=\"A2\" s=\"2\" t=\"inlineStr\"><is><t>0012</t></is></c>"), std::string::npos) << sheet;
    // The cell formats: 1 heading (bold text), 2 text, then the patterns.
    std::map<std::string, std::string> formatOf;
    for (const char* cellRef : {"A1", "C2", "D2", "E2", "F2"}) {
        size_t at = sheet.find(std::string("<c r=\"") + cellRef + "\"");
        ASSERT_NE(at, std::string::npos) << cellRef;
        size_t s = sheet.find(" s=\"", at);
        formatOf[cellRef] = s != std::string::npos && s < sheet.find('>', at) ? sheet.substr(s + 4, 1) : "";
    }
    EXPECT_EQ(formatOf["F2"], "") << "plain numbers have no pattern";
    EXPECT_NE(styles.find("formatCode=\"#,##0.##\""), std::string::npos);
    EXPECT_NE(styles.find("formatCode=\"#,##0\""), std::string::npos);
    EXPECT_NE(styles.find("formatCode=\"@\""), std::string::npos);
    EXPECT_NE(styles.find("<b/>"), std::string::npos);
    EXPECT_EQ(formatOf["C2"], formatOf["E2"]) << "1200 as money shows as #,##0, as the windows show it";
    EXPECT_NE(formatOf["C2"], formatOf["D2"]) << "1234.5 keeps its decimals";
    // The name column is as wide as its text (10 wide and 6 half-width
    // characters, and a margin), the code column as its heading.
    EXPECT_NE(sheet.find("<col min=\"2\" max=\"2\" width=\"28.7109375\" customWidth=\"1\"/>"), std::string::npos)
        << sheet.substr(0, 800);
    EXPECT_NE(sheet.find("<col min=\"1\" max=\"1\" width=\"7.7109375\" customWidth=\"1\"/>"), std::string::npos);
}

// Texts come back from a written workbook as they were typed: an escape of
// the format typed as text, leading zeros, a text of as many characters as a
// cell holds (a character beyond the basic plane counts two); one character
// more is refused and leaves the row as it was.
TEST_F(XlsxFiles, WrittenTextsReadBackAsTyped) {
    const std::string full(kXlsxMaxText, 'x');
    std::string wide;
    for (size_t i = 0; i < kXlsxMaxText / 2; ++i) wide += "𠮷";
    wide += "y";  // 16,383 pairs and one more unit: 32,767
    const std::vector<std::string> texts = {"_x0041_", "_x005F_x0041_", "a_x00_b", "0012", full, wide};
    XlsxBook b;
    b.AddSheet("Sheet1");
    for (const auto& t : texts) ASSERT_TRUE(b.Text(t)) << t.size();
    EXPECT_FALSE(b.Text(full + "x"));
    EXPECT_FALSE(b.Text(wide + "z"));
    b.EndRow();
    std::string bytes, error;
    ASSERT_TRUE(b.Finish(bytes, error)) << error;
    WriteText(dir.File("typed.xlsx"), bytes);
    XlsxReader r;
    ASSERT_TRUE(r.Open(dir.File("typed.xlsx")));
    XlsxRow row;
    ASSERT_TRUE(r.Next(row)) << r.Error();
    EXPECT_EQ(row.cells, texts);
    EXPECT_FALSE(r.Next(row));
    EXPECT_EQ(r.Error(), "");
}

// What a sheet states of its rows before them (its dimension), and the sheet
// read again from its first row after a reading that went to its end.
TEST_F(XlsxFiles, TheSheetStatesItsRowsAndIsReadAgain) {
    struct {
        std::string file;
        int stated;
    } cases[] = {
        {Data("velmo.xlsx"), 4},
        {Data("libreoffice.xlsx"), 5},
        {Zip(WorkbookParts("<dimension ref=\"B2\"/><sheetData><row r=\"2\"><c r=\"B2\"><v>1</v></c></row></sheetData>"),
             "one.xlsx"),
         2},
        {Zip(WorkbookParts("<sheetData><row r=\"7\"><c><v>1</v></c></row></sheetData>"), "none.xlsx"), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        XlsxReader r;
        ASSERT_TRUE(r.Open(c.file)) << r.Error();
        EXPECT_EQ(r.StatedRows(), c.stated);
        std::vector<int> first, again;
        XlsxRow row;
        while (r.Next(row)) first.push_back(row.number);
        ASSERT_TRUE(r.Restart()) << r.Error();
        EXPECT_EQ(r.StatedRows(), c.stated);
        while (r.Next(row)) again.push_back(row.number);
        EXPECT_FALSE(first.empty());
        EXPECT_EQ(first, again);
        EXPECT_EQ(r.Error(), "");
    }
}
