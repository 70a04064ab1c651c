// velmo-cli export and import on real files: the sample data round trip,
// messages on stderr, exit codes, --replace and --header.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <filesystem>

#include "common/fileutil.h"
#include "common/formats/csv.h"
#include "common/formats/sjis.h"
#include "common/formats/xlsxreader.h"
#include "tests/support/clirun.h"
#include "tests/support/dbfixture.h"
#include "tests/support/unprivileged.h"
#include "tests/support/zipfile.h"

class CliExchange : public ::testing::Test {
protected:
    CliResult Run(std::vector<std::string> args) {
        args.push_back("--settings");
        args.push_back(dir.File("Velmo.ini"));
        return RunCli(args, dir.Path());
    }
    std::string Info(const std::string& mdb) { return Run({"info", mdb}).out; }
    TempDir dir;
};

TEST_F(CliExchange, TheSampleDataRoundTripsExactly) {
    std::string mdb = dir.File("sample.mdb");
    auto r = Run({"import", mdb, "--structure", Example("structure.csv"), "--items", Example("items.csv"), "--partners",
                  Example("partners.csv"), "--header"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "velmo-cli: インポートが終了しました。\n");
    EXPECT_EQ(Info(mdb), "version: 2\niStruct: 84\nMasItem: 50\nMasTori: 10\nOrderPlan: 0\nSupply: 0\n");

    r = Run({"export", mdb, "--structure", dir.File("s.csv"), "--items", dir.File("i.csv"), "--partners",
             dir.File("t.csv"), "--header"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "velmo-cli: エクスポートが終了しました。\n");
    EXPECT_TRUE(r.out.empty());
    EXPECT_EQ(ReadText(dir.File("s.csv")), ReadText(Example("structure.csv")));
    EXPECT_EQ(ReadText(dir.File("i.csv")), ReadText(Example("items.csv")));
    EXPECT_EQ(ReadText(dir.File("t.csv")), ReadText(Example("partners.csv")));
}

// The sample data through workbooks: exported by name (.xlsx) and by
// --xlsx, imported into a new file, exported to CSV again: the same files.
TEST_F(CliExchange, TheSampleDataRoundTripsThroughWorkbooks) {
    std::string mdb = dir.File("sample.mdb");
    ASSERT_EQ(Run({"import", mdb, "--structure", Example("structure.csv"), "--items", Example("items.csv"),
                   "--partners", Example("partners.csv"), "--header"})
                  .code,
              0);
    auto r = Run({"export", mdb, "--structure", dir.File("s.xlsx"), "--items", dir.File("i.xlsx"), "--header"});
    ASSERT_EQ(r.code, 0) << r.err;
    r = Run({"export", mdb, "--partners", dir.File("t.book"), "--header", "--xlsx"});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(ReadText(dir.File("t.book")).rfind("PK", 0), 0u) << "a workbook whatever its name";
    ASSERT_EQ(std::rename(dir.File("t.book").c_str(), dir.File("t.xlsx").c_str()), 0);

    std::string copy = dir.File("copy.mdb");
    r = Run({"import", copy, "--structure", dir.File("s.xlsx"), "--items", dir.File("i.xlsx"), "--partners",
             dir.File("t.xlsx"), "--header"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Info(copy), "version: 2\niStruct: 84\nMasItem: 50\nMasTori: 10\nOrderPlan: 0\nSupply: 0\n");
    r = Run({"export", copy, "--structure", dir.File("s.csv"), "--items", dir.File("i.csv"), "--partners",
             dir.File("t.csv"), "--header"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(ReadText(dir.File("s.csv")), ReadText(Example("structure.csv")));
    EXPECT_EQ(ReadText(dir.File("i.csv")), ReadText(Example("items.csv")));
    EXPECT_EQ(ReadText(dir.File("t.csv")), ReadText(Example("partners.csv")));

    // A workbook that is none, as the command line reports it.
    WriteText(dir.File("bad.xlsx"), "品番,区分\r\n");
    r = Run({"import", copy, "--items", dir.File("bad.xlsx")});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "velmo-cli: 品目ﾃﾞｰﾀのｲﾝﾎﾟｰﾄ元ﾌｧｲﾙを読み込めません。[" + dir.File("bad.xlsx") +
                         "]\nxlsx形式のﾌｧｲﾙではありません。(ZIPﾌｧｲﾙとして開けません)\n");
}

// What a new user does: export the items to a workbook, open it in a
// spreadsheet program (codes such as 0012 and JAN codes as typed), change a
// price, save, import. The price is changed in the data file, and nothing
// else is.
TEST_F(CliExchange, APriceChangedInASpreadsheetIsTheOnlyChangeAfterImport) {
    VELMO_NEED_SOFFICE(soffice);
    std::string mdb = dir.File("sample.mdb");
    WriteText(dir.File("more.csv"), ToSjis("0012,0,ﾌﾗｯﾄﾜｯｼｬｰ M6,ﾜｯｼｬｰ,,,,,0,0490123456789,個,2.5,2.5,0,0,0,1,S003,袋,"
                                           "500,部品倉庫,,,,,,\r\n"));
    ASSERT_EQ(Run({"import", mdb, "--structure", Example("structure.csv"), "--items", Example("items.csv"),
                   "--partners", Example("partners.csv"), "--header"})
                  .code,
              0);
    ASSERT_EQ(Run({"import", mdb, "--items", dir.File("more.csv")}).code, 0);
    ASSERT_EQ(Run({"export", mdb, "--items", dir.File("before.csv"), "--header"}).code, 0);
    ASSERT_EQ(Run({"export", mdb, "--items", dir.File("items.xlsx"), "--header"}).code, 0);

    // Opened and saved by LibreOffice Calc.
    std::string saved = SaveWithLibreOffice(soffice, dir.File("items.xlsx"), dir.Path());
    ASSERT_FALSE(saved.empty()) << ReadText(dir.File("lo.log"));
    // The codes are still texts as typed, read through the spreadsheet's own
    // shared strings.
    XlsxReader book;
    ASSERT_TRUE(book.Open(saved)) << book.Error();
    XlsxRow row;
    int priceRow = 0;
    std::vector<std::string> codes;
    while (book.Next(row)) {
        if (row.cells[0] == "0012") {
            EXPECT_EQ(row.cells[9], "0490123456789");
            EXPECT_EQ(row.cells[12], "2.5");
        }
        if (row.cells[0] == "P-ADJ") priceRow = row.number;
        codes.push_back(row.cells[0]);
    }
    ASSERT_GT(priceRow, 0);
    EXPECT_EQ(codes.size(), 52u);
    // The user types 42 over the material cost (column M) of P-ADJ, which was
    // 38, and saves: the cell of the saved sheet changes.
    auto parts = ReadZip(saved);
    bool changed = false;
    for (auto& p : parts) {
        if (p.name != "xl/worksheets/sheet1.xml") continue;
        size_t c = p.data.find("<c r=\"M" + std::to_string(priceRow) + "\"");
        size_t v = p.data.find("<v>", c);
        if (c == std::string::npos || v == std::string::npos || p.data.compare(v, 9, "<v>38</v>") != 0) break;
        p.data.replace(v, 9, "<v>42</v>");
        changed = true;
    }
    ASSERT_TRUE(changed);
    ASSERT_TRUE(WriteZip(dir.File("edited.xlsx"), parts));

    auto r = Run({"import", mdb, "--items", dir.File("edited.xlsx"), "--header"});
    ASSERT_EQ(r.code, 0) << r.err;
    ASSERT_EQ(Run({"export", mdb, "--items", dir.File("after.csv"), "--header"}).code, 0);
    std::vector<std::string> before, after;
    for (auto [file, lines] : {std::pair{"before.csv", &before}, {"after.csv", &after}}) {
        // The lines point into the text: it stays while they are read.
        const std::string text = ReadText(dir.File(file));
        for (auto l : CsvSplitLines(text)) lines->push_back(FromSjis(l));
    }
    ASSERT_EQ(before.size(), after.size());
    std::vector<std::string> differ;
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) differ.push_back(before[i] + "\n" + after[i]);
    // The price and the standard unit price, the sum of the costs, change.
    ASSERT_EQ(differ.size(), 1u);
    EXPECT_EQ(differ[0],
              "P-ADJ,0,\"アジャスター M8\",ｱｼﾞｬｽﾀｰ,樹脂,\"M8 φ30 "
              "調整幅10mm\",,,0,,個,38,38,0,0,0,1,S003,袋,100,部品倉庫,,,,,,\n"
              "P-ADJ,0,\"アジャスター M8\",ｱｼﾞｬｽﾀｰ,樹脂,\"M8 φ30 "
              "調整幅10mm\",,,0,,個,42,42,0,0,0,1,S003,袋,100,部品倉庫,,,,,,");
}

// An export never writes over its own data file, whatever name or link the
// output is given; nothing is written at all.
TEST_F(CliExchange, ExportRefusesTheDataFileAsItsOutput) {
    std::string mdb = dir.File("data.mdb");
    ASSERT_EQ(Run({"import", mdb, "--structure", Example("structure.csv"), "--header"}).code, 0);
    mkdir(dir.File("sub").c_str(), 0755);
    ASSERT_EQ(symlink(mdb.c_str(), dir.File("link.csv").c_str()), 0);
    ASSERT_EQ(link(mdb.c_str(), dir.File("hard.csv").c_str()), 0);
    const std::string before = ReadText(mdb);
    const std::vector<std::string> outputs = {mdb, dir.Path() + "/./data.mdb", dir.File("sub") + "/../data.mdb",
                                              dir.File("link.csv"), dir.File("hard.csv")};
    for (const std::string& out : outputs) {
        SCOPED_TRACE(out);
        auto r = Run({"export", mdb, "--items", dir.File("items.csv"), "--structure", out});
        EXPECT_EQ(r.code, 1);
        EXPECT_NE(r.err.find("ｴｸｽﾎﾟｰﾄ元のMDBﾌｧｲﾙと同じです"), std::string::npos) << r.err;
        EXPECT_TRUE(ReadText(mdb) == before) << "the data file was written";
        EXPECT_FALSE(FileExists(dir.File("items.csv"))) << "nothing is written before the check";
    }
    struct stat st {};
    ASSERT_EQ(lstat(dir.File("link.csv").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(Info(mdb), "version: 2\niStruct: 84\nMasItem: 0\nMasTori: 0\nOrderPlan: 0\nSupply: 0\n");
}

// Two tables exported into one CSV file (the same name, another spelling of
// it, a link to it) are refused before anything is written: the second would
// replace the first without a word.
TEST_F(CliExchange, ExportRefusesTwoTablesIntoOneFile) {
    std::string mdb = dir.File("data.mdb");
    ASSERT_EQ(Run({"import", mdb, "--structure", Example("structure.csv"), "--header"}).code, 0);
    mkdir(dir.File("sub").c_str(), 0755);
    WriteText(dir.File("old.csv"), "kept\r\n");
    ASSERT_EQ(link(dir.File("old.csv").c_str(), dir.File("hard.csv").c_str()), 0);
    ASSERT_EQ(symlink(dir.Path().c_str(), dir.File("here").c_str()), 0);
    struct Case {
        const char* first;  // --structure
        const char* other;  // --items, --partners
        std::string a, b;
        const char* names;
    };
    const Case cases[] = {
        {"--structure", "--items", dir.File("out.csv"), dir.File("out.csv"), "構造ﾃﾞｰﾀと品目ﾃﾞｰﾀ"},
        {"--structure", "--partners", dir.File("out.csv"), dir.File("sub") + "/../out.csv", "構造ﾃﾞｰﾀと取引先ﾃﾞｰﾀ"},
        {"--items", "--partners", dir.File("out.csv"), dir.File("here") + "/out.csv", "品目ﾃﾞｰﾀと取引先ﾃﾞｰﾀ"},
        {"--structure", "--partners", dir.File("old.csv"), dir.File("hard.csv"), "構造ﾃﾞｰﾀと取引先ﾃﾞｰﾀ"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.b);
        auto r = Run({"export", mdb, c.first, c.a, c.other, c.b});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "velmo-cli: " + std::string(c.names) +
                             "のｴｸｽﾎﾟｰﾄ先のCSVﾌｧｲﾙが同じです。\n別のﾌｧｲﾙを指定してください。\n[" + c.b + "]\n");
        EXPECT_FALSE(FileExists(dir.File("out.csv"))) << "nothing is written before the check";
        EXPECT_EQ(ReadText(dir.File("old.csv")), "kept\r\n");
    }
    // Different files in the same run stay allowed.
    ASSERT_EQ(Run({"export", mdb, "--structure", dir.File("s.csv"), "--items", dir.File("sub/s.csv")}).code, 0);
}

// An output the export cannot write (a folder, a file in a folder that
// cannot be written, a read-only file) is refused with a message naming it
// before any file of the run is written.
TEST_F(CliExchange, ExportRefusesOutputsItCannotWrite) {
    if (RerunAsNobody()) return;
    std::string mdb = dir.File("data.mdb");
    ASSERT_EQ(Run({"import", mdb, "--structure", Example("structure.csv"), "--header"}).code, 0);
    std::string ro = dir.File("ro"), kept = dir.File("kept.csv");
    ASSERT_EQ(mkdir(ro.c_str(), 0555), 0);
    WriteText(kept, "kept\r\n");
    ASSERT_EQ(chmod(kept.c_str(), 0444), 0);
    struct Case {
        std::string path, message;
    };
    const Case cases[] = {
        {dir.File("ro"), "品目ﾃﾞｰﾀのｴｸｽﾎﾟｰﾄ先のCSVﾌｧｲﾙ '" + ro + "' はフォルダです。\n別のﾌｧｲﾙを指定してください。\n"},
        {ro + "/i.csv", "フォルダ '" + ro + "' に書き込めないため、品目ﾃﾞｰﾀのｴｸｽﾎﾟｰﾄ先のCSVﾌｧｲﾙ '" + ro +
                            "/i.csv' を作成できません。\n"},
        {kept, "品目ﾃﾞｰﾀのｴｸｽﾎﾟｰﾄ先のCSVﾌｧｲﾙ '" + kept + "' は読み取り専用です。\n別のﾌｧｲﾙを指定してください。\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        auto r = Run({"export", mdb, "--structure", dir.File("s.csv"), "--items", c.path});
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.err, "velmo-cli: " + c.message);
        EXPECT_FALSE(FileExists(dir.File("s.csv"))) << "nothing is written before the checks";
    }
    EXPECT_EQ(ReadText(kept), "kept\r\n");
    chmod(ro.c_str(), 0755);
}

// A spreadsheet program saves a CSV file with minimal quoting (names with
// blanks unquoted) and, on some systems, LF line ends; such a file imports
// to the same data, and --quote-text writes a file whose codes a spreadsheet
// keeps as text.
TEST_F(CliExchange, FilesSavedByASpreadsheetImportToTheSameData) {
    std::string mdb = dir.File("sample.mdb");
    ASSERT_EQ(Run({"import", mdb, "--structure", Example("structure.csv"), "--items", Example("items.csv"),
                   "--partners", Example("partners.csv"), "--header"})
                  .code,
              0);
    auto exportTo = [&](const std::string& from, const std::string& prefix, std::vector<std::string> more) {
        std::vector<std::string> args = {"export",      from,
                                         "--structure", dir.File(prefix + "s.csv"),
                                         "--items",     dir.File(prefix + "i.csv"),
                                         "--partners",  dir.File(prefix + "t.csv"),
                                         "--header"};
        args.insert(args.end(), more.begin(), more.end());
        auto r = Run(args);
        EXPECT_EQ(r.code, 0) << r.err;
    };
    exportTo(mdb, "orig-", {});
    const std::string tables[] = {"s.csv", "i.csv", "t.csv"};
    for (const auto& t : tables) {
        // Rewritten as a spreadsheet writes it: quotes only around a value
        // with a comma or a quote, LF after each line.
        std::string sheet;
        const std::string exported = ReadText(dir.File("orig-" + t));
        for (auto line : CsvSplitLines(exported)) {
            auto values = CsvSplitValues(line);
            for (size_t i = 0; i < values.size(); ++i) {
                const std::string& v = values[i];
                if (i) sheet += ',';
                if (v.find_first_of(",\"") == std::string::npos) {
                    sheet += v;
                    continue;
                }
                sheet += '"';
                for (char c : v) sheet += c == '"' ? std::string("\"\"") : std::string(1, c);
                sheet += '"';
            }
            sheet += '\n';
        }
        WriteText(dir.File("sheet-" + t), sheet);
    }
    ASSERT_NE(ReadText(dir.File("sheet-i.csv")).find(ToSjis(",電動昇降デスク本体 1200 黒,")), std::string::npos);

    std::string copy = dir.File("copy.mdb");
    auto r = Run({"import", copy, "--structure", dir.File("sheet-s.csv"), "--items", dir.File("sheet-i.csv"),
                  "--partners", dir.File("sheet-t.csv"), "--header"});
    ASSERT_EQ(r.code, 0) << r.err;
    exportTo(copy, "copy-", {});
    for (const auto& t : tables) EXPECT_EQ(ReadText(dir.File("copy-" + t)), ReadText(dir.File("orig-" + t))) << t;

    // --quote-text: every text between quotes, numbers bare; it reads back
    // as the same data.
    exportTo(mdb, "quoted-", {"--quote-text"});
    std::string quoted = ReadText(dir.File("quoted-i.csv"));
    EXPECT_EQ(
        quoted.substr(0, quoted.find("\r\n")),
        ToSjis("\"品番\",\"区分\",\"通称名\",\"検索名\",\"形態\",\"規格\",\"(外部品番)\",\"(ﾒｰｶｰｺｰﾄﾞ)\",\"JAN区分\","
               "\"JANコード\",\"単位\",\"基準単価\",\"主材費\",\"加工費\",\"外注費\",\"(その他費用)\",\"手配先区分\","
               "\"手配先コード\",\"手配荷姿\",\"手配荷姿の入数\",\"倉庫\",\"工程\",\"ライン\",\"(予備1)\",\"(予備2)\","
               "\"(予備3)\",\"メモ\""));
    EXPECT_NE(quoted.find(ToSjis("\r\n\"ED-1200-BK\",2,\"電動昇降デスク本体 1200 黒\",\"ｼｮｳｺｳﾃﾞｽｸ\",\"本体\",")),
              std::string::npos);
    std::string requoted = dir.File("requoted.mdb");
    r = Run({"import", requoted, "--structure", dir.File("quoted-s.csv"), "--items", dir.File("quoted-i.csv"),
             "--partners", dir.File("quoted-t.csv"), "--header"});
    ASSERT_EQ(r.code, 0) << r.err;
    exportTo(requoted, "requoted-", {});
    for (const auto& t : tables) EXPECT_EQ(ReadText(dir.File("requoted-" + t)), ReadText(dir.File("orig-" + t))) << t;
}

TEST_F(CliExchange, AFailingRunExitsOneAndCommitsNothing) {
    std::string mdb = dir.File("data.mdb");
    WriteText(dir.File("s.csv"), "A,B,1,1,1\r\n");
    WriteText(dir.File("t.csv"), "1,A001\r\n");
    auto r = Run({"import", mdb, "--structure", dir.File("s.csv"), "--partners", dir.File("t.csv")});
    EXPECT_EQ(r.code, 1);
    // The message names the file beside the line and the count of values.
    EXPECT_EQ(r.err, "velmo-cli: 取引先ﾃﾞｰﾀの読み込みCSVﾚｺｰﾄﾞの形式が違います。[" + dir.File("t.csv") +
                         " 1行目]\n1行に14個の値が必要ですが、2個あります。\n");
    // The data file made by the run stays, empty.
    EXPECT_EQ(Info(mdb), "version: 2\niStruct: 0\nMasItem: 0\nMasTori: 0\nOrderPlan: 0\nSupply: 0\n");

    // --replace on a data file with rows: a failing run does not empty it.
    ASSERT_EQ(Run({"import", mdb, "--structure", dir.File("s.csv")}).code, 0);
    r = Run({"import", mdb, "--structure", dir.File("s.csv"), "--partners", dir.File("t.csv"), "--replace"});
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(Info(mdb), "version: 2\niStruct: 1\nMasItem: 0\nMasTori: 0\nOrderPlan: 0\nSupply: 0\n");

    // An export whose file cannot be written (a folder stands at its name).
    std::filesystem::create_directory(dir.File("taken.csv"));
    r = Run({"export", mdb, "--structure", dir.File("taken.csv")});
    EXPECT_EQ(r.code, 1);
    EXPECT_NE(r.err.find(dir.File("taken.csv")), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("エクスポートが終了しました。"), std::string::npos) << r.err;
}

TEST_F(CliExchange, ReplaceAndHeaderOptions) {
    std::string mdb = dir.File("data.mdb");
    auto items = [&](const std::string& name, const std::string& lines) {
        WriteText(dir.File(name), ToSjis(lines));
        return dir.File(name);
    };
    std::string first = items("a.csv", "A" + std::string(26, ',') + "\r\nB" + std::string(26, ',') + "\r\n");
    std::string second = items("b.csv", "heading line, not read\r\nC" + std::string(26, ',') + "\r\n");
    ASSERT_EQ(Run({"import", mdb, "--items", first}).code, 0);
    ASSERT_EQ(Run({"import", mdb, "--items", second, "--header"}).code, 0);
    EXPECT_NE(Info(mdb).find("MasItem: 3\n"), std::string::npos);
    ASSERT_EQ(Run({"import", mdb, "--items", second, "--header", "--replace"}).code, 0);
    EXPECT_NE(Info(mdb).find("MasItem: 1\n"), std::string::npos);

    // An empty table is reported but is no failure; no file is written.
    auto r = Run({"export", mdb, "--items", dir.File("i.csv"), "--partners", dir.File("t.csv")});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err,
              "velmo-cli: ｴｸｽﾎﾟｰﾄの対象になる取引先ﾃﾞｰﾀが1件もありません。\n取引先ﾃﾞｰﾀのｴｸｽﾎﾟｰﾄﾌｧｲﾙは作られません。\n"
              "velmo-cli: エクスポートが終了しました。\n");
    EXPECT_EQ(ReadText(dir.File("i.csv")), "C,0,,,,,,,0,,,0,0,0,0,0,0,,,0,,,,,,,\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.File("t.csv")));
}

TEST_F(CliExchange, UsageErrorsAndChecks) {
    std::string mdb = dir.File("data.mdb");
    struct {
        std::vector<std::string> args;
        const char* inError;
    } cases[] = {
        {{"import"}, "usage: velmo-cli import FILE"},
        {{"export", mdb, dir.File("x.csv")}, "usage: velmo-cli export FILE"},
        {{"import", mdb}, "ｲﾝﾎﾟｰﾄするﾃﾞｰﾀの種類を選んでください。"},
        {{"export", mdb, "--items", dir.File("x.csv")}, "ファイル"},  // no data file there
        {{"import", mdb, "--items", dir.File("missing.csv")}, "品目ﾃﾞｰﾀのｲﾝﾎﾟｰﾄ元ﾌｧｲﾙが見つかりません。"},
        {{"import", mdb, "--items", dir.File("no/x.csv")}, "品目ﾃﾞｰﾀのｲﾝﾎﾟｰﾄ元のCSVﾌｧｲﾙのﾃﾞｨﾚｸﾄﾘは無効です。"},
    };
    for (const auto& c : cases) {
        auto r = Run(c.args);
        EXPECT_EQ(r.code, 1) << c.inError;
        EXPECT_NE(r.err.find(c.inError), std::string::npos) << r.err;
        EXPECT_TRUE(r.out.empty());
    }
    EXPECT_FALSE(std::filesystem::exists(dir.File("x.csv")));
}

// A workbook that cannot be written (here every file is limited to a few
// kilobytes, as a full temporary folder leaves it): the program's message,
// naming the file, and none of the library's own diagnostics before it.
TEST_F(CliExchange, AWorkbookThatCannotBeWrittenIsReportedInTheProgramsWords) {
    std::string mdb = dir.File("sample.mdb");
    ASSERT_EQ(Run({"import", mdb, "--items", Example("items.csv"), "--header"}).code, 0);
    const std::vector<std::string> small = {"bash", "-c", "trap '' XFSZ; ulimit -f 4; exec \"$0\" \"$@\""};
    CliResult r =
        RunCli({"export", mdb, "--items", dir.File("i.xlsx"), "--settings", dir.File("Velmo.ini")}, dir.Path(), small);
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err.rfind("velmo-cli: 品目ﾃﾞｰﾀのｴｸｽﾎﾟｰﾄ先のﾌｧｲﾙを作成できません。[" + dir.File("i.xlsx") + "]\n", 0),
              0u)
        << r.err;
    EXPECT_EQ(r.err.find("[ERROR]"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("[WARNING]"), std::string::npos) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.File("i.xlsx")));
}
