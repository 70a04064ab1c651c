// CSV import: value conversions, the messages of bad files, the single
// transaction of a run, adding and replacing rows by key.
#include <gtest/gtest.h>

#include <cmath>
#include <map>

#include "core/exchange/csvimport.h"
#include "tests/core/exchange/csvfixture.h"

namespace {

// A line of n values: the given ones at their 1-based positions, empty
// elsewhere (values are written as they stand, quotes included).
std::string Line(int n, const std::map<int, std::string>& at) {
    std::string s;
    for (int i = 1; i <= n; ++i) {
        if (i > 1) s += ",";
        auto it = at.find(i);
        if (it != at.end()) s += it->second;
    }
    return s;
}
std::string ItemLine(const std::map<int, std::string>& at) { return Line(27, at); }
std::string ToriLine(const std::map<int, std::string>& at) { return Line(14, at); }

}  // namespace

TEST(CsvConversions, TextIsTrimmedAndCutInShiftJisBytes) {
    struct {
        const char* in;
        int size;
        const char* want;
    } cases[] = {
        {"  ABC \t", 18, "ABC"},
        {"ABCDEFGHIJKLMNOPQRST", 18, "ABCDEFGHIJKLMNOPQR"},
        {"ソ表能ソ表能", 5, "ソ表"},  // never half a double-byte character
        {"ソ表能", 4, "ソ表"},        // three characters, but six bytes
        {"Aソ表", 2, "A"},
        {"ｱｲｳｴｵｶ", 4, "ｱｲｳｴ"},         // half-width katakana take one byte
        {"　全角　", 10, "　全角　"},  // the ideographic space is no blank
        {"\r\n", 10, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(CsvConvText(c.in, c.size), c.want) << c.in << " / " << c.size;
    EXPECT_EQ(CsvConvMemo(std::string(300, 'x') + "  "), std::string(300, 'x'));
    EXPECT_EQ(CsvConvMemo("  a  b  "), "a  b");
}

TEST(CsvConversions, DigitAndQuantity) {
    struct {
        const char* in;
        int digit;
        int quantity;
    } cases[] = {
        {"3", 3, 3},
        {"12", 1, 12},
        {"12345", 1, 1234},
        {"1.5", 1, 0},
        {"2.5", 2, 0},
        {"", 0, 0},
        {"-1", 0, -1},
        {"-", 0, 0},
        {".5", 0, 0},
        {" 7 ", 7, 7},
        {"a7", 7, 7},
        {"1,000", 1, 1000},
        {"x", 0, 0},
        {"99.", 9, 0},
        // Full-width digits, minus and point count as their ASCII forms.
        {"１２３４５", 1, 1234},
        {"－５", 0, -5},
        {"１．５", 1, 0},
        {"　３　", 3, 3},
        {"９", 9, 9},
        {"６７８９０", 6, 6789},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CsvConvDigit(c.in), c.digit) << c.in;
        EXPECT_EQ(CsvConvQuantity(c.in), c.quantity) << c.in;
    }
}

TEST(CsvConversions, Number) {
    struct {
        std::string in;
        std::optional<double> want;
    } cases[] = {
        {"100", 100},
        {"12.5", 12.5},
        {"1.2.3", 1.23},
        {"1,200", 1200},
        {"", 0},
        {".", 0},
        {" -0.5 ", -0.5},
        {"¥1,200円", 1200},
        {"1E20", 1e20},
        {"1.5E-7", 1.5e-7},
        {"-", std::nullopt},
        {"-.", std::nullopt},
        {"1E999", std::nullopt},
        {"１２３４", 1234},
        {"－５", -5},
        {"−５", -5},
        {"１．５", 1.5},
        {"１，２００円", 1200},
        {"１９", 19},
        {"９８７６５０", 987650},
        {"－", std::nullopt},
        {"9" + std::string(400, '0'), std::nullopt},
    };
    for (const auto& c : cases) {
        auto got = CsvConvNumber(c.in);
        ASSERT_EQ(got.has_value(), c.want.has_value()) << c.in;
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.want) << c.in;
        }
    }
}

using CsvImport = CsvRunTest;

TEST_F(CsvImport, EveryFileErrorHasItsMessageAndChangesNothing) {
    // One row in each table, and delete-first ticked: a failing run must not
    // even empty the table.
    Exec("INSERT INTO iStruct (CD1, CD2, INZU) VALUES ('P', 'C', 1)");
    Exec("INSERT INTO MasItem (CD) VALUES ('KEEP')");
    Exec("INSERT INTO MasTori (KBN, CD) VALUES (1, 'KEEP')");
    const std::string kMissing = "<no file>";
    const std::string code20 = "ABCDEFGHIJKLMNOPQR";  // + two more characters below
    struct {
        int table;            // 0 structure, 1 items, 2 partners
        std::string content;  // kMissing: the file does not exist
        bool header;
        std::string want;
    } cases[] = {
        {0, kMissing, false, "構造ﾃﾞｰﾀのｲﾝﾎﾟｰﾄ元ﾌｧｲﾙが見つかりません。\n"},
        {1, kMissing, false, "品目ﾃﾞｰﾀのｲﾝﾎﾟｰﾄ元ﾌｧｲﾙが見つかりません。\n"},
        {2, kMissing, false, "取引先ﾃﾞｰﾀのｲﾝﾎﾟｰﾄ元ﾌｧｲﾙが見つかりません。\n"},
        {0, "A,B,1,1,1\r\n,B,1,1,1\r\nC,D,1,1,1", false, "構造ﾃﾞｰﾀの読み込みCSVの親品番が空白です。[2行目]\n"},
        {0, "A,\" \",1,1,1", false, "構造ﾃﾞｰﾀの読み込みCSVの子品番が空白です。[1行目]\n"},
        {0, ",,1,1,1", false, "構造ﾃﾞｰﾀの読み込みCSVの子品番が空白です。[1行目]\n"},
        // Line numbers count every line of the file, header and blank lines too.
        {0, "親品番\r\n\r\n  \r\nA,B,1,1,1\r\n,B", true, "構造ﾃﾞｰﾀの読み込みCSVﾚｺｰﾄﾞの形式が違います。[5行目]\n"},
        {0, "A,B,1,1", false, "構造ﾃﾞｰﾀの読み込みCSVﾚｺｰﾄﾞの形式が違います。[1行目]\n"},
        // A blank inside an unquoted value belongs to it, so a line that also
        // lacks a value is refused by its count instead of being read with
        // its columns shifted.
        {0, "A B,C,1,1", false, "構造ﾃﾞｰﾀの読み込みCSVﾚｺｰﾄﾞの形式が違います。[1行目]\n"},
        {1, "X,1,六角ボルト M6×12,ﾎﾞﾙﾄ" + std::string(22, ','), false,
         "品目ﾃﾞｰﾀの読み込みCSVﾚｺｰﾄﾞの形式が違います。[1行目]\n"},
        {0, "A,B,1,1,1\r\nA,C,1,1,1\r\nA,B,2,0,0", false, "構造データが重複しています[A:B]\n"},
        {1, "X,1", false, "品目ﾃﾞｰﾀの読み込みCSVﾚｺｰﾄﾞの形式が違います。[1行目]\n"},
        {1, "\" \"" + std::string(26, ','), false, "品目ﾃﾞｰﾀの読み込みCSVの品番が空白です。[1行目]\n"},
        // Codes are cut to 18 bytes before they are compared.
        {1, code20 + "ST" + std::string(26, ',') + "\r\n" + code20 + "XY" + std::string(26, ','), false,
         "品番が重複しています[" + code20 + "]\n"},
        {1, "A" + std::string(12, ',') + "-" + std::string(14, ','), false,
         "品目ﾃﾞｰﾀの読み込みCSVの数値を変換できません。[" + dir.File("f1.csv") + " 1行目 13項目目 \"-\"]\n"},
        {2, "1,A001,name", false, "取引先ﾃﾞｰﾀの読み込みCSVﾚｺｰﾄﾞの形式が違います。[1行目]\n"},
        {2, "1" + std::string(13, ','), false, "取引先ﾃﾞｰﾀの読み込みCSVの取引先ｺｰﾄﾞが空白です。[1行目]\n"},
        // The first record, in file order, whose key another record has too.
        {2,
         "2,B" + std::string(12, ',') + "\r\n1,A" + std::string(12, ',') + "\r\n1,A" + std::string(12, ',') +
             "\r\n2,B" + std::string(12, ','),
         false, "取引先区分と取引先ｺｰﾄﾞが重複しています[2B]\n"},
    };
    // Good files for the tables after the failing one: the run stops at the
    // failure, so none of them is imported either.
    const std::string good[] = {"", Csv("good1.csv", ItemLine({{1, "NEW"}})),
                                Csv("good2.csv", ToriLine({{1, "1"}, {2, "NEW"}}))};
    for (const auto& c : cases) {
        std::string file = dir.File("f" + std::to_string(c.table) + ".csv");
        if (c.content != kMissing)
            WriteText(file, ToSjis(c.content));
        else
            std::remove(file.c_str());
        std::string p[3];
        for (int t = 0; t < 3; ++t) p[t] = t == c.table ? file : t > c.table ? good[t] : "";
        CsvRunOptions o = Options(p[0], p[1], p[2]);
        o.header[c.table] = c.header;
        o.deleteFirst = true;
        listener.messages.clear();
        EXPECT_FALSE(clsCsvImport(listener).Run(o)) << c.want;
        EXPECT_EQ(listener.messages, std::vector<std::string>{c.want});
    }
    EXPECT_EQ(Rows("SELECT * FROM iStruct", {"CD1"}), std::vector<std::string>{"P"});
    EXPECT_EQ(Rows("SELECT * FROM MasItem", {"CD"}), std::vector<std::string>{"KEEP"});
    EXPECT_EQ(Rows("SELECT * FROM MasTori", {"CD"}), std::vector<std::string>{"KEEP"});
}

TEST_F(CsvImport, ValuesAreStoredAsConverted) {
    std::string items = Csv("items.csv", ItemLine({{1, "  ITEM-1 "},
                                                   {2, "12"},
                                                   {3, "\"名前, \"\"引用\"\"\""},
                                                   {4, "ｹﾝｻｸﾒｲﾅｶﾞｲﾖ"},
                                                   {9, ""},
                                                   {11, "ｹｰｽ"},
                                                   {12, "999"},
                                                   {13, "100"},
                                                   {14, "200"},
                                                   {16, "50"},
                                                   {17, "2"},
                                                   {18, "S01"},
                                                   {20, "1.2.3"},
                                                   {27, "\"  備考 1  \""}}) +
                                             "\r\n" + ItemLine({{1, "ITEM-2"}}) +
                                             // As a spreadsheet program writes it: a name with
                                             // blanks unquoted, full-width numbers, a LF line end.
                                             "\n" +
                                             ItemLine({{1, "ITEM-3"},
                                                       {3, "六角ボルト M6×12"},
                                                       {13, "１２３４"},
                                                       {14, "－３４"},
                                                       {15, "１．５"},
                                                       {20, "１２"}}));
    std::string structure = Csv("s.csv", "NO-SUCH-PARENT,NO-SUCH-CHILD,3,1,0\r\nNO-SUCH-PARENT,C2,1.5,7,x\r\n");
    ASSERT_TRUE(clsCsvImport(listener).Run(Options(structure, items, "")));
    EXPECT_EQ(listener.messages, std::vector<std::string>{"インポートが終了しました。\n"});
    EXPECT_EQ(
        Rows("SELECT * FROM MasItem ORDER BY CD", {"CD", "KBN", "NAME", "KANA", "JANKBN", "TANI", "TANKA", "SYUZAIHI",
                                                   "GAICHUUHI", "ETCHI", "TEHAIKBN", "TEHAICD", "TEHAINISU", "MEMO"}),
        (std::vector<std::string>{"ITEM-1|1|名前, \"引用\"|ｹﾝｻｸﾒｲﾅｶﾞｲ|0|ｹｰｽ|350|100|0|50|2|S01|1.23|備考 1",
                                  "ITEM-2|0|||0||0|0|0|0|0||0|",
                                  "ITEM-3|0|六角ボルト M6×12||0||1201.5|1234|1.5|0|0||12|"}));
    // Structure lines may name items that do not exist.
    EXPECT_EQ(Rows("SELECT * FROM iStruct ORDER BY CD2", {"CD1", "CD2", "INZU", "KFLG", "CFLG"}),
              (std::vector<std::string>{"NO-SUCH-PARENT|C2|0|7|0", "NO-SUCH-PARENT|NO-SUCH-CHILD|3|1|0"}));
}

TEST_F(CsvImport, StatusTextsOfARunInOrder) {
    std::string newFile = dir.File("new.mdb");
    CsvRunOptions o = Options(Csv("s.csv", "A,B,1,1,1\r\nA,C,2,1,1\r\n"), Csv("i.csv", ItemLine({{1, "I"}})),
                              Csv("t.csv", ToriLine({{1, "1"}, {2, "T"}})));
    o.mdbPath = "  " + newFile + " ";
    o.deleteFirst = true;
    ASSERT_TRUE(clsCsvImport(listener).Run(o));
    EXPECT_EQ(listener.shown, (std::vector<std::string>{
                                  "status:MDBﾌｧｲﾙを作成しています....",
                                  "status:構造ﾃﾞｰﾀのCSV読み込み中です....",
                                  "status:ｲﾝﾎﾟｰﾄ先MDBの構造ﾃｰﾌﾞﾙを削除しています...",
                                  "status:構造ﾃｰﾌﾞﾙをｲﾝﾎﾟｰﾄしています... [ 1 / 2 ]",
                                  "status:構造ﾃｰﾌﾞﾙをｲﾝﾎﾟｰﾄしています... [ 2 / 2 ]",
                                  "status:品目ﾃﾞｰﾀのCSV読み込み中です....",
                                  "status:ｲﾝﾎﾟｰﾄ先MDBの品目ﾃｰﾌﾞﾙを削除しています...",
                                  "status:品目ﾃｰﾌﾞﾙをｲﾝﾎﾟｰﾄしています... [ 1 / 1 ]",
                                  "status:取引先ﾃﾞｰﾀのCSV読み込み中です....",
                                  "status:ｲﾝﾎﾟｰﾄ先MDBの取引先ﾃｰﾌﾞﾙを削除しています...",
                                  "status:取引先ﾃｰﾌﾞﾙをｲﾝﾎﾟｰﾄしています... [ 1 / 1 ]",
                                  "status:",
                                  "message:インポートが終了しました。\n",
                              }));
    // The new data file has the whole layout.
    auto db = Database::Open(newFile);
    for (const char* t : {"iStruct", "MasItem", "MasTori", "OrderPlan", "Supply"}) EXPECT_TRUE(db->HasTable(t)) << t;
}

TEST_F(CsvImport, AFailureInThePartnerFileRollsBackTheStructureFile) {
    Exec("INSERT INTO iStruct (CD1, CD2, INZU, KFLG, CFLG) VALUES ('OLD', 'C', 1, 1, 1)");
    std::string structure = Csv("s.csv", "A,B,1,1,1\r\nA,C,2,1,1\r\n");
    std::string items = Csv("i.csv", ItemLine({{1, "A"}}));
    std::string partners = Csv("t.csv", "1,A001\r\n");  // too few values
    for (bool deleteFirst : {false, true}) {
        CsvRunOptions o = Options(structure, items, partners);
        o.deleteFirst = deleteFirst;
        listener.messages.clear();
        EXPECT_FALSE(clsCsvImport(listener).Run(o));
        EXPECT_EQ(listener.messages,
                  std::vector<std::string>{"取引先ﾃﾞｰﾀの読み込みCSVﾚｺｰﾄﾞの形式が違います。[1行目]\n"});
        EXPECT_EQ(Rows("SELECT * FROM iStruct", {"CD1", "CD2"}), std::vector<std::string>{"OLD|C"});
        EXPECT_EQ(Count("MasItem"), 0);
    }
}

// Cases of the data store's own refusals at the writes, on a file and on a
// server (where the writes go without waiting for each).
class CsvImportEngines : public CsvRunTest, public ::testing::WithParamInterface<Engine> {
protected:
    Engine engine() const override { return GetParam(); }
    // The data refuses a partner with the code BAD when it is written.
    void RefuseBadPartner() {
        if (GetParam() == Engine::File) {
            dao.GetDatabase()
                ->Prepare(
                    "CREATE TRIGGER refuse BEFORE INSERT ON MasTori WHEN NEW.CD = 'BAD' "
                    "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")
                ->Step();
            return;
        }
        ServerDatabase::Run(
            path,
            "CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
            "IF NEW.\"CD\" = 'BAD' THEN RAISE EXCEPTION 'refused by the test'; END IF; "
            "RETURN NEW; END $$; "
            "CREATE TRIGGER refuse BEFORE INSERT ON \"MasTori\" FOR EACH ROW EXECUTE FUNCTION refuse()");
    }
};
VELMO_BOTH_ENGINES(CsvImportEngines);

TEST_P(CsvImportEngines, AnEngineErrorDuringTheWritesRollsBackAndNamesFileAndLine) {
    if (path.empty()) return;
    RefuseBadPartner();
    std::string structure = Csv("s.csv", "A,B,1,1,1\r\n");
    // The refused line: after an empty line, first, and far behind lines
    // already sent.
    struct Case {
        int lines, bad;
    };
    for (const Case c : {Case{3, 3}, Case{1, 1}, Case{1200, 1100}}) {
        std::string text;
        for (int n = 1; n <= c.lines; ++n) {
            if (n == 2 && c.lines == 3) {
                text += "\r\n";
                continue;
            }
            text += ToriLine({{1, "1"}, {2, n == c.bad ? "BAD" : "T" + std::to_string(n)}}) + "\r\n";
        }
        std::string partners = Csv("t.csv", text);
        listener = RecordingListener();
        EXPECT_FALSE(clsCsvImport(listener).Run(Options(structure, "", partners)));
        ASSERT_EQ(listener.messages.size(), 1u);
        EXPECT_EQ(listener.messages[0], "取引先ﾃﾞｰﾀをｲﾝﾎﾟｰﾄできません。[" + partners + " " + std::to_string(c.bad) +
                                            "行目]\nrefused by the test\nこのｲﾝﾎﾟｰﾄの内容はすべて取り消されます。\n");
        EXPECT_EQ(Count("iStruct"), 0);
        EXPECT_EQ(Count("MasTori"), 0);
        EXPECT_EQ(listener.shown.back(), "status:");
    }
}

// A server knows the size of what an import wrote at once (its statistics),
// so that the next reads by key use the key's index instead of scanning.
TEST_P(CsvImportEngines, AServerRenewsItsStatisticsOfTheImportedTables) {
    if (path.empty() || GetParam() != Engine::Server) return;
    std::string text;
    for (int n = 1; n <= 200; ++n) text += "A" + std::to_string(n % 7) + ",P" + std::to_string(n) + ",1,1,1\r\n";
    ASSERT_TRUE(clsCsvImport(listener).Run(Options(Csv("s.csv", text), "", ""))) << listener.messages.at(0);
    std::vector<std::string> analyzed;
    ASSERT_TRUE(
        ServerDatabase::Run(path, "SELECT tablename FROM pg_stats WHERE attname = 'CD1' ORDER BY 1", &analyzed));
    EXPECT_EQ(analyzed, std::vector<std::string>{"iStruct"});
}

TEST_P(CsvImportEngines, TwoSpellingsOfOneKeyAreWrittenInFileOrder) {
    if (path.empty()) return;
    // Many records go to a statement: the two spellings meet in one
    // statement or in two, into an empty table (plain inserts) or over a
    // row of the key, and the later one still replaces the earlier.
    struct Case {
        int first, second;
        bool rowBefore;
    };
    for (const Case& c : {Case{10, 20, false}, Case{10, 100, false}, Case{10, 20, true}, Case{10, 100, true}}) {
        SCOPED_TRACE(std::to_string(c.first) + "/" + std::to_string(c.second) + (c.rowBefore ? " over a row" : ""));
        Exec("DELETE FROM MasTori");
        if (c.rowBefore) Exec("INSERT INTO MasTori (KBN, CD, NAME) VALUES (1, 'A001', 'before')");
        std::string text;
        for (int n = 1; n <= 150; ++n) {
            std::string code = n == c.first ? "a001" : n == c.second ? "A001" : "P" + std::to_string(n);
            text += ToriLine({{1, "1"}, {2, code}, {3, "n" + std::to_string(n)}}) + "\r\n";
        }
        ASSERT_TRUE(clsCsvImport(listener).Run(Options("", "", Csv("t.csv", text)))) << listener.messages.at(0);
        EXPECT_EQ(Count("MasTori"), 149);
        EXPECT_EQ(Rows("SELECT * FROM MasTori WHERE CD = 'A001'", {"CD", "NAME"}),
                  (std::vector<std::string>{"A001|n" + std::to_string(c.second)}));
        EXPECT_EQ(Rows("SELECT * FROM MasTori WHERE CD = 'P150'", {"CD", "NAME"}),
                  (std::vector<std::string>{"P150|n150"}));
    }
}

// A big file is written a batch of records at a time, while later records
// are still being read. Whatever fails after the first batch was written, the
// message is the one a check of the whole file before any write gives (an
// error of the reading before a refused write, the first duplicate key in
// file order), and the table is as it was.
TEST_P(CsvImportEngines, AFailureAfterTheFirstBatchLeavesTheTableAsItWas) {
    if (path.empty()) return;
    RefuseBadPartner();
    const int kLines = 9000;  // more than two batches
    struct Case {
        const char* what;
        std::map<int, std::string> codes;  // line -> code (else T<line>)
        int shortLine;                     // a line with too few values (0: none)
        std::string message;               // "<path>" stands for the file's path
    };
    const std::string undone = "\nこのｲﾝﾎﾟｰﾄの内容はすべて取り消されます。\n";
    const Case cases[] = {
        {"a bad line in the last batch", {}, 8999, "取引先ﾃﾞｰﾀの読み込みCSVﾚｺｰﾄﾞの形式が違います。[8999行目]\n"},
        {"a refused write before a bad line",
         {{100, "BAD"}},
         8999,
         "取引先ﾃﾞｰﾀの読み込みCSVﾚｺｰﾄﾞの形式が違います。[8999行目]\n"},
        {"a refused write in the second batch",
         {{5000, "BAD"}},
         0,
         "取引先ﾃﾞｰﾀをｲﾝﾎﾟｰﾄできません。[<path> 5000行目]\nrefused by the test" + undone},
        {"the first key that comes again, in file order",
         {{10, "D1"}, {5000, "D2"}, {5001, "D2"}, {8000, "D1"}},
         0,
         "取引先区分と取引先ｺｰﾄﾞが重複しています[1D1]\n"},
        {"a refused write before a duplicate",
         {{100, "BAD"}, {10, "D1"}, {8000, "D1"}},
         0,
         "取引先区分と取引先ｺｰﾄﾞが重複しています[1D1]\n"},
    };
    for (const Case& c : cases) {
        std::string text;
        for (int n = 1; n <= kLines; ++n) {
            auto it = c.codes.find(n);
            std::string code = it != c.codes.end() ? it->second : "T" + std::to_string(n);
            text += n == c.shortLine ? "1," + code + "\r\n" : ToriLine({{1, "1"}, {2, code}}) + "\r\n";
        }
        std::string partners = Csv("t.csv", text);
        std::string message = c.message;
        if (size_t at = message.find("<path>"); at != std::string::npos) message.replace(at, 6, partners);
        for (bool deleteFirst : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (deleteFirst ? ", delete-first" : ""));
            Exec("DELETE FROM MasTori");
            Exec("INSERT INTO MasTori (KBN, CD, NAME) VALUES (1, 'OLD', 'before')");
            CsvRunOptions o = Options("", "", partners);
            o.deleteFirst = deleteFirst;
            listener = RecordingListener();
            EXPECT_FALSE(clsCsvImport(listener).Run(o));
            EXPECT_EQ(listener.messages, std::vector<std::string>{message});
            EXPECT_EQ(Rows("SELECT * FROM MasTori", {"CD", "NAME"}), std::vector<std::string>{"OLD|before"});
        }
    }
}

// Every record of a file of several batches is written once, in file order
// (a later spelling of a key in another batch replaces the earlier), and the
// progress counts the records: not the header line, nor empty lines.
TEST_P(CsvImportEngines, AFileOfManyBatchesIsWrittenWholeWithItsProgress) {
    if (path.empty()) return;
    const int kRecords = 9000;
    std::string text = "区分,コード\r\n";
    for (int n = 1; n <= kRecords; ++n) {
        if (n % 1000 == 0) text += "\r\n \r\n";
        std::string code = n == 100 ? "a001" : n == 6000 ? "A001" : "T" + std::to_string(n);
        text += ToriLine({{1, "1"}, {2, code}, {3, "n" + std::to_string(n)}}) + "\r\n";
    }
    CsvRunOptions o = Options("", "", Csv("t.csv", text));
    o.header[static_cast<int>(CsvTable::Tori)] = true;
    ASSERT_TRUE(clsCsvImport(listener).Run(o)) << listener.messages.at(0);
    EXPECT_EQ(Count("MasTori"), kRecords - 1);
    EXPECT_EQ(
        Rows("SELECT * FROM MasTori WHERE CD IN ('A001', 'T1', 'T4096', 'T4097', 'T9000') ORDER BY CD", {"CD", "NAME"}),
        (std::vector<std::string>{"A001|n6000", "T1|n1", "T4096|n4096", "T4097|n4097", "T9000|n9000"}));
    // (A server refuses the plain insert that meets A001 again: its records
    // go again one by one and the statements sent after it go again, with
    // their progress.)
    std::vector<std::string> progress;
    for (const auto& s : listener.shown)
        if (s.find("取引先ﾃｰﾌﾞﾙをｲﾝﾎﾟｰﾄしています") != std::string::npos) progress.push_back(s);
    ASSERT_GE(progress.size(), static_cast<size_t>(kRecords));
    for (const auto& s : progress) ASSERT_TRUE(s.ends_with(" / 9000 ]")) << s;
    EXPECT_EQ(progress.front(), "status:取引先ﾃｰﾌﾞﾙをｲﾝﾎﾟｰﾄしています... [ 1 / 9000 ]");
    EXPECT_EQ(progress.back(), "status:取引先ﾃｰﾌﾞﾙをｲﾝﾎﾟｰﾄしています... [ 9000 / 9000 ]");
}

TEST_F(CsvImport, RowsAreAddedOrReplacedByKey) {
    Exec("INSERT INTO MasItem (CD, NAME) VALUES ('X', 'old')");
    Exec("INSERT INTO MasItem (CD, NAME) VALUES ('Y', 'not in the file')");
    Exec("INSERT INTO iStruct (CD1, CD2, INZU) VALUES ('S', 'T', 9)");
    Exec("INSERT INTO MasTori (KBN, CD, NAME) VALUES (2, 'Z', 'stays')");
    std::string items = Csv("i.csv", ItemLine({{1, "X"}, {3, "new"}}) + "\r\n" + ItemLine({{1, "W"}}) + "\r\n");
    std::string partners = Csv("t.csv", ToriLine({{1, "1"}, {2, "A001"}, {3, "仕入先"}}) + "\r\n" +
                                            ToriLine({{1, "2"}, {2, "A001"}, {3, "外注先"}}) + "\r\n");
    // Twice without delete-first: the second run changes nothing.
    for (int run = 0; run < 2; ++run) {
        ASSERT_TRUE(clsCsvImport(listener).Run(Options("", items, partners)));
        EXPECT_EQ(Rows("SELECT * FROM MasItem ORDER BY CD", {"CD", "NAME"}),
                  (std::vector<std::string>{"W|", "X|new", "Y|not in the file"}));
        EXPECT_EQ(Rows("SELECT * FROM MasTori ORDER BY KBN, CD", {"KBN", "CD", "NAME"}),
                  (std::vector<std::string>{"1|A001|仕入先", "2|A001|外注先", "2|Z|stays"}));
    }
    // Delete-first empties only the chosen table.
    CsvRunOptions o = Options("", items, "");
    o.deleteFirst = true;
    ASSERT_TRUE(clsCsvImport(listener).Run(o));
    EXPECT_EQ(Rows("SELECT * FROM MasItem ORDER BY CD", {"CD"}), (std::vector<std::string>{"W", "X"}));
    EXPECT_EQ(Count("iStruct"), 1);
    EXPECT_EQ(Count("MasTori"), 3);
}

TEST_F(CsvImport, HeaderLineAndFileEncodings) {
    // With the header box ticked the first line is skipped unseen; without it
    // a heading line is a record like any other.
    std::string s = Csv("s.csv", "親品番,子品番,員数,管理対象フラグ,チェックフラグ\r\nA,B,2,1,0\r\n");
    CsvRunOptions o = Options(s, "", "");
    ASSERT_TRUE(clsCsvImport(listener).Run(o));
    EXPECT_EQ(Rows("SELECT * FROM iStruct ORDER BY CD1", {"CD1", "CD2", "INZU"}),
              (std::vector<std::string>{"A|B|2", "親品番|子品番|0"}));
    WriteText(s, "this line is not read at all\r\nC,D,1,1,1");
    o.header[0] = true;
    o.deleteFirst = true;
    ASSERT_TRUE(clsCsvImport(listener).Run(o));
    EXPECT_EQ(Rows("SELECT * FROM iStruct", {"CD1", "CD2"}), std::vector<std::string>{"C|D"});
    // A UTF-8 file with a byte-order mark, as a spreadsheet program saves it.
    WriteText(s, "\xEF\xBB\xBF親品番,子品番,員数,管理対象フラグ,チェックフラグ\r\nソ表,\"能, 1\",4,1,1\r\n");
    ASSERT_TRUE(clsCsvImport(listener).Run(o));
    EXPECT_EQ(Rows("SELECT * FROM iStruct", {"CD1", "CD2", "INZU"}), std::vector<std::string>{"ソ表|能, 1|4"});
    // UTF-8 without a byte-order mark, as editors and scripts write it.
    WriteText(s, "親品番,子品番,員数,管理対象フラグ,チェックフラグ\n表ソ能予十,子 1,２,1,1\n");
    ASSERT_TRUE(clsCsvImport(listener).Run(o));
    EXPECT_EQ(Rows("SELECT * FROM iStruct", {"CD1", "CD2", "INZU"}), std::vector<std::string>{"表ソ能予十|子 1|2"});
}

// Bytes that are no character, a NUL byte, a character Shift-JIS cannot hold
// and a UTF-16 file are refused with the file, the line and the value; the run
// commits nothing, not even the structure file read before.
TEST_F(CsvImport, ValuesThatCannotBeReadWholeAreRefused) {
    using S = std::string;
    const std::string structure = Csv("s.csv", "A,B,1,1,1\r\n");
    const std::string items = dir.File("i.csv");
    const S rest(26, ',');
    struct {
        S bytes;
        S want;  // after "品目ﾃﾞｰﾀの読み込みCSV"
    } cases[] = {
        // Two different bad codes no longer collapse into one key.
        {"P\x81" + rest + "\r\nP\x9F" + rest,
         "の値を読み込めません。[" + items + " 1行目 1項目目]\nShift-JISの文字ではないﾊﾞｲﾄ(0x81)があります。\n"},
        {"OK" + rest + "\r\nX,0,N\xFD" + S(24, ','),
         "の値を読み込めません。[" + items + " 2行目 3項目目]\nShift-JISの文字ではないﾊﾞｲﾄ(0xFD)があります。\n"},
        {S("P\0Q", 3) + rest, "の値を読み込めません。[" + items + " 1行目 1項目目]\nNULﾊﾞｲﾄ(0x00)があります。\n"},
        {"\xEF\xBB\xBFP,0,吉野家の𠮷" + S(24, ','),
         "の値を読み込めません。[" + items + " 1行目 3項目目]\nShift-JISで表せない文字「𠮷」(U+20BB7)があります。\n"},
        {S("\xFF\xFEP\0", 4), "はUTF-16で書かれているため読み込めません。[" + items +
                                  "]\nShift-JISかUTF-8で保存したﾌｧｲﾙを指定してください。\n"},
    };
    for (const auto& c : cases) {
        WriteText(items, c.bytes);
        listener.messages.clear();
        EXPECT_FALSE(clsCsvImport(listener).Run(Options(structure, items, ""))) << c.want;
        EXPECT_EQ(listener.messages, std::vector<std::string>{"品目ﾃﾞｰﾀの読み込みCSV" + c.want});
        EXPECT_EQ(Count("iStruct"), 0);
        EXPECT_EQ(Count("MasItem"), 0);
    }
}

TEST_F(CsvImport, MessagesNameTheFileWhenAsked) {
    // velmo-cli asks: the message names the file beside the line, and a line
    // with the wrong number of values says how many it has.
    const std::string s = Csv("s.csv", "A,B,1,1,1\r\nA B,C,1,1\r\n");
    const std::string t = Csv("t.csv", "1,\" \",x" + std::string(11, ','));
    struct {
        CsvRunOptions o;
        std::string want;
    } cases[] = {
        {Options(s, "", ""),
         "構造ﾃﾞｰﾀの読み込みCSVﾚｺｰﾄﾞの形式が違います。[" + s + " 2行目]\n1行に5個の値が必要ですが、4個あります。\n"},
        {Options("", "", t), "取引先ﾃﾞｰﾀの読み込みCSVの取引先ｺｰﾄﾞが空白です。[" + t + " 1行目]\n"},
        {Options("", dir.File("none.csv"), ""),
         "品目ﾃﾞｰﾀのｲﾝﾎﾟｰﾄ元ﾌｧｲﾙが見つかりません。[" + dir.File("none.csv") + "]\n"},
    };
    for (auto& c : cases) {
        c.o.nameFiles = true;
        listener.messages.clear();
        EXPECT_FALSE(clsCsvImport(listener).Run(c.o));
        EXPECT_EQ(listener.messages, std::vector<std::string>{c.want});
    }
}

TEST_F(CsvImport, AnExistingFileThatIsNoDataFileIsLeftAlone) {
    std::string notData = dir.File("notes.mdb");
    WriteText(notData, "my notes");
    CsvRunOptions o = Options(Csv("s.csv", "A,B,1,1,1"), "", "");
    o.mdbPath = notData;
    EXPECT_FALSE(clsCsvImport(listener).Run(o));
    EXPECT_EQ(ReadText(notData), "my notes");
    EXPECT_EQ(notes.errors.size(), 1u);
    EXPECT_TRUE(listener.messages.empty());
}

// A line's yield and an item's lead time go with their record: a line the
// import removes (delete-first) or writes anew, and an item it removes, start
// at the default, so that the record added again takes no old value; a row
// left without its line by an earlier version goes when the line comes back.
TEST_P(CsvImportEngines, LinesAndItemsWrittenAnewStartAtFullYieldAndNoLeadTime) {
    if (path.empty()) return;
    struct Case {
        const char* name;
        bool deleteFirst;
        const char* structure;  // the lines of the file
        std::vector<std::string> yields, leads;
    };
    const Case cases[] = {
        {"kept beside", false, "A,C,3,1,1\r\n", {"A|B|90"}, {"B|5", "C|7"}},
        {"written anew", false, "A,B,2,1,1\r\nA,D,1,1,1\r\n", {"A|C|80"}, {"B|5", "C|7"}},
        {"another spelling", false, "a,b,2,1,1\r\n", {"A|C|80"}, {"B|5", "C|7"}},
        {"delete-first", true, "A,B,1,1,1\r\n", {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const char* t : {"MasItem", "iStruct", "LineYield", "ItemLead"}) Exec(std::string("DELETE FROM ") + t);
        for (const char* sql : {"INSERT INTO MasItem (CD, KBN, NAME) VALUES ('A', 1, 'A')",
                                "INSERT INTO MasItem (CD, KBN, NAME) VALUES ('B', 0, 'B')",
                                "INSERT INTO MasItem (CD, KBN, NAME) VALUES ('C', 0, 'C')",
                                "INSERT INTO MasItem (CD, KBN, NAME) VALUES ('D', 0, 'D')",
                                "INSERT INTO iStruct (CD1, CD2, INZU, KFLG, CFLG) VALUES ('A', 'B', 1, 1, 0)",
                                "INSERT INTO iStruct (CD1, CD2, INZU, KFLG, CFLG) VALUES ('A', 'C', 1, 1, 0)",
                                "INSERT INTO LineYield (CD1, CD2, YIELD) VALUES ('A', 'B', 90)",
                                "INSERT INTO LineYield (CD1, CD2, YIELD) VALUES ('A', 'C', 80)",
                                "INSERT INTO LineYield (CD1, CD2, YIELD) VALUES ('A', 'D', 70)",
                                "INSERT INTO ItemLead (CD, LEADDAYS) VALUES ('B', 5)",
                                "INSERT INTO ItemLead (CD, LEADDAYS) VALUES ('C', 7)"})
            Exec(sql);
        CsvRunOptions o =
            Options(Csv("s.csv", c.structure), c.deleteFirst ? Csv("i.csv", ItemLine({{1, "A"}, {2, "1"}})) : "", "");
        o.deleteFirst = c.deleteFirst;
        ASSERT_TRUE(clsCsvImport(listener).Run(o)) << listener.messages.at(0);
        EXPECT_EQ(
            Rows("SELECT CD1, CD2, YIELD FROM LineYield WHERE CD2 <> 'D' ORDER BY CD1, CD2", {"CD1", "CD2", "YIELD"}),
            c.yields);
        // The row of the line A → D, stored before the line: gone once the
        // line is written.
        EXPECT_EQ(Count("LineYield WHERE CD2 = 'D'"),
                  std::string(c.structure).find("A,D") != std::string::npos || c.deleteFirst ? 0 : 1);
        EXPECT_EQ(Rows("SELECT CD, LEADDAYS FROM ItemLead ORDER BY CD", {"CD", "LEADDAYS"}), c.leads);
    }
}
