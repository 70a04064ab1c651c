// Every statement form the windows build, run on a real data file.
#include <gtest/gtest.h>

#include <algorithm>

#include "common/ucommon.h"
#include "datastore/jetsql.h"
#include "tests/support/dbfixture.h"

// Adds a fixed set of rows on top of whatever fixture Base sets up, so every test below starts
// from the same data: six items whose codes mix case, a quote, wildcard characters and non-ASCII
// text, two structure lines, two suppliers, one plan row and two supply rows.
template <class Base>
class WithRows : public Base {
protected:
    void SetUp() override {
        Base::SetUp();
        // With a skipped or failed base setup there is no usable database, so the inserts are not
        // tried and do not add errors of their own.
        if (this->IsSkipped() || this->HasFatalFailure()) return;
        // Exec lives in a dependent base class, so plain Exec(...) would not be found by name
        // lookup; the lambda lets the inserts below read as unqualified calls.
        auto Exec = [this](const std::string& sql) { this->Exec(sql); };
        Exec("INSERT INTO MasItem (CD, KBN, NAME, TEHAIKBN, TEHAICD, TANKA) VALUES ('AB01', 2, '本体A', 1, 'S1', 10)");
        Exec(
            "INSERT INTO MasItem (CD, KBN, NAME, TEHAIKBN, TEHAICD, TANKA) VALUES ('ab02', 1, 'ユニットB', 2, 'G1', "
            "5)");
        // AC03 has no TANKA, so that column stays null for it.
        Exec("INSERT INTO MasItem (CD, KBN, NAME, TEHAIKBN, TEHAICD) VALUES ('AC03', 0, '部品C', 1, 'S9')");
        // The doubled quote stores the code A'01, which the LIKE and delete tests use.
        Exec("INSERT INTO MasItem (CD, KBN, NAME) VALUES ('A''01', 0, 'quote')");
        // The wildcard characters are stored literally, so the LIKE cases can check that [*] and
        // [!B] treat them as plain text.
        Exec("INSERT INTO MasItem (CD, KBN, NAME) VALUES ('A*[1]', 3, 'wild')");
        Exec("INSERT INTO MasItem (CD, KBN, NAME) VALUES ('ソ表', 0, '表示')");
        // Columns are CD1, CD2, INZU, KFLG, CFLG: AB01 uses 2 of ab02, and the next line has ab02
        // using 3.5 of AC03.
        Exec("INSERT INTO iStruct VALUES ('AB01', 'ab02', 2, 1, 0)");
        Exec("INSERT INTO iStruct VALUES ('ab02', 'AC03', 3.5, 0, 1)");
        // These two rows match the TEHAIKBN and TEHAICD of AB01 (1, S1) and ab02 (2, G1); AC03's
        // pair (1, S9) matches none, which the left join case relies on.
        Exec("INSERT INTO MasTori (KBN, CD, NAME) VALUES (1, 'S1', '仕入先一')");
        Exec("INSERT INTO MasTori (KBN, CD, NAME) VALUES (2, 'G1', '外注一')");
        // ORDER and ZAIKO read back as 30 and 5 in the OrderPlan case.
        Exec("INSERT INTO OrderPlan VALUES ('202612', 'AB01', 30, 5, 25)");
        Exec("INSERT INTO Supply (OYM, CD, NEED, ZAIKO, SUPPLY) VALUES ('202612', 'ab02', 60, 0, 60)");
        Exec("INSERT INTO Supply (OYM, CD, NEED, ZAIKO, SUPPLY) VALUES ('202612', 'AC03', 210, 10, 200)");
    }
};
using Statements = WithRows<EngineTest>;
// Instantiates every TEST_P of the suite once per engine; GetParam() tells the test which one it
// is running on.
VELMO_BOTH_ENGINES(Statements);

TEST_P(Statements, SelectForms) {
    struct Case {
        const char* sql;
        // Columns to read from each row; Rows joins their values with '|' in this order, and a
        // null reads as empty.
        std::vector<std::string> cols;
        std::vector<std::string> want;
    };
    // In the second case LIKE 'a*' ignores case and KBN IN (2,0) drops ab02 (1) and A*[1] (3),
    // leaving A'01, AB01, AC03, with the quote sorting before letters. 'A?0#' needs exactly four
    // characters with a digit last, so A*[1] is left out. In the join, AC03's supplier S9 is not
    // in MasTori, so the left join leaves its supplier name and code empty, and TEHAIKBN 1 puts it
    // before ab02.
    const Case cases[] = {
        {"SELECT * FROM MasItem WHERE KBN IN (2,1,0,3) AND CD LIKE 'AB*' ORDER BY CD", {"CD"}, {"AB01", "ab02"}},
        {"SELECT * FROM MasItem WHERE KBN IN (2,0) AND CD LIKE 'a*' ORDER BY CD", {"CD"}, {"A'01", "AB01", "AC03"}},
        {"select * from MasItem where CD like 'A''*'", {"CD"}, {"A'01"}},
        {"SELECT * FROM MasItem WHERE CD LIKE 'A[*]*'", {"CD"}, {"A*[1]"}},
        {"SELECT * FROM MasItem WHERE CD LIKE 'A?0#' ORDER BY CD", {"CD"}, {"A'01", "AB01", "ab02", "AC03"}},
        {"SELECT * FROM MasItem WHERE CD LIKE 'A[!B]*' ORDER BY CD", {"CD"}, {"A'01", "A*[1]", "AC03"}},
        {"SELECT * FROM MasItem WHERE CD LIKE 'ソ*'", {"NAME"}, {"表示"}},
        {"SELECT * FROM MasItem WHERE CD = 'ab01'", {"CD"}, {"AB01"}},  // keys compare without case
        {"SELECT * FROM MasItem WHERE CD IN ('AB01','AC03') ORDER BY CD", {"CD", "KBN"}, {"AB01|2", "AC03|0"}},
        {"SELECT COUNT(*) AS RECCNT FROM MasItem", {"RECCNT"}, {"6"}},
        {"SELECT * FROM iStruct WHERE CD1 = 'AB01' OR CD2 = 'AB01'", {"CD1", "CD2", "INZU"}, {"AB01|ab02|2"}},
        {"SELECT CD,RNAME FROM MasTori WHERE KBN = 1", {"CD", "RNAME"}, {"S1|"}},
        {"select ORDER,ZAIKO from OrderPlan where OYM = '202612' and CD = 'AB01'", {"ORDER", "ZAIKO"}, {"30|5"}},
        {"SELECT  iStruct.CD1,iStruct.CD2,iStruct.INZU,iStruct.KFLG,iStruct.CFLG,MasItem.KBN FROM iStruct,MasItem "
         "WHERE iStruct.CD2 = 'AC03' AND iStruct.CD1 = MasItem.CD",
         {"CD1", "CD2", "INZU", "KBN"},
         {"ab02|AC03|3.5|1"}},
        {"SELECT KFLG FROM iStruct where KFLG = 1 and CD2 = 'ab02'", {"KFLG"}, {"1"}},
        {"SELECT MasTori.NAME AS TNAME,MasItem.TEHAIKBN,MasTori.CD AS TCODE,Supply.CD,MasItem.NAME AS PNAME,"
         "Supply.NEED,Supply.ZAIKO,Supply.SUPPLY,MasItem.TANKA,MasItem.TEHAINI,MasItem.TEHAINISU,MasItem.KBN AS "
         "IKBN,MasItem.SOUKO FROM (Supply INNER JOIN MasItem ON Supply.CD = MasItem.CD) LEFT JOIN MasTori ON "
         "(MasItem.TEHAICD = MasTori.CD) AND (MasItem.TEHAIKBN = MasTori.KBN)  WHERE MasItem.KBN IN (1,0) AND "
         "Supply.CD LIKE 'A*' AND Supply.OYM = '202612' ORDER BY  MasItem.TEHAIKBN,MasTori.CD,Supply.CD",
         {"TNAME", "TEHAIKBN", "TCODE", "CD", "PNAME", "NEED", "SUPPLY", "IKBN", "TEHAINI"},
         {"|1||AC03|部品C|210|200|0|", "外注一|2|G1|ab02|ユニットB|60|60|1|"}},
        {"SELECT CD FROM OrderPlan where OYM = '202612'", {"CD"}, {"AB01"}},
        {"SELECT MasItem.CD,MasItem.NAME FROM MasItem WHERE MasItem.KBN IN (2,3) AND MasItem.CD LIKE 'A*' ORDER BY "
         "MasItem.CD",
         {"CD", "NAME"},
         {"A*[1]|wild", "AB01|本体A"}},
        {"SELECT * FROM MasTori WHERE NAME LIKE '仕入*'", {"CD"}, {"S1"}},
        {"SELECT * FROM iStruct ORDER BY CD1,CD2", {"CD1"}, {"AB01", "ab02"}},
        {"SELECT * FROM MasTori ORDER BY KBN,CD", {"CD"}, {"S1", "G1"}},
        {"SELECT * FROM MasItem WHERE CD = 'none'", {"CD"}, {}},
    };
    // The statement text goes into the failure message so a mismatch names its case.
    for (const auto& c : cases) EXPECT_EQ(Rows(c.sql, c.cols), c.want) << c.sql;
    // No case may have recorded an error even when its rows matched.
    EXPECT_TRUE(notes.errors.empty()) << LastError();
}

// A list of codes finds each row whose key the column takes for equal to one
// of them, once, whatever the codes hold: case, repeats, and the characters
// an array or a list would read as its own (quotes, backslashes, commas,
// braces, spaces, the word NULL).
TEST_P(Statements, AListOfCodesFindsEachRowOnce) {
    // Codes that hold characters with a meaning of their own in array or list syntax; each is
    // inserted through SqlEsc and must come back unchanged.
    const char* odd[] = {"a\"b", "c\\d", "x,y", "{z}", "NULL", " s "};
    for (const char* cd : odd) Exec("INSERT INTO MasItem (CD, KBN) VALUES ('" + SqlEsc(cd) + "', 0)");
    std::vector<std::string> many;
    // 255 codes that exist nowhere plus AB02 make a list of 256, of which only the last is a
    // stored key, found as ab02.
    for (int i = 0; i < 255; ++i) many.push_back("N" + std::to_string(i));
    many.push_back("AB02");
    struct Case {
        const char* name;
        std::string select;
        std::vector<std::string> codes;
        std::vector<std::string> want;  // first column, sorted
    };
    // Worked traces: ab01, AB01, ac03, ab01 give AB01 and AC03 once each. "lines by parent" finds
    // AB01→ab02 and ab02→AC03 and reads CD2. In the last case AB01 has no Supply row, so only AC03
    // remains.
    const Case cases[] = {
        {"case and repeats",
         "SELECT CD FROM MasItem WHERE CD IN (",
         {"ab01", "AB01", "ac03", "ab01"},
         {"AB01", "AC03"}},
        {"odd characters",
         "SELECT CD FROM MasItem WHERE CD IN (",
         {std::begin(odd), std::end(odd)},
         {" s ", "NULL", "a\"b", "c\\d", "x,y", "{z}"}},
        {"none found", "SELECT CD FROM MasItem WHERE CD IN (", {"zz"}, {}},
        {"a full list", "SELECT CD FROM MasItem WHERE CD IN (", many, {"ab02"}},
        {"lines by parent", "SELECT CD2, CD1 FROM iStruct WHERE CD1 IN (", {"AB02", "ab01"}, {"AC03", "ab02"}},
        {"with a condition before",
         "SELECT CD FROM Supply WHERE OYM = '202612' AND CD IN (",
         {"ac03", "AB01"},
         {"AC03"}},
    };
    // All cases share the fixture's connection, so they see the rows inserted at the start of this
    // test.
    Database& db = *dao.GetDatabase();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The statement text stops at the open parenthesis; the codes go in separately as a
        // pointer and a count, not spliced into the text.
        auto st = db.PrepareInList(c.select, c.codes.data(), c.codes.size());
        std::vector<std::string> got;
        while (st->Step()) got.push_back(st->ColumnText(0));
        // The statements have no ORDER BY, so the rows are sorted here; std::sort compares bytes,
        // which puts AC03 before ab02.
        std::sort(got.begin(), got.end());
        EXPECT_EQ(got, c.want);
    }
}

// Keys sort as the file sorts them: byte order of UTF-8 with ASCII letters
// folded to lower case, so '_' (between 'Z' and 'a') sorts before letters.
TEST_P(Statements, KeysSortAndCompareAsInTheFile) {
    // Six keys under parent 'S' that differ only in case, in '_' against letters and in full-width
    // against ASCII letters.
    for (const char* cd : {"a_1", "AZ", "ab", "A_0", "Ａ1", "ａ1"})
        Exec(std::string("INSERT INTO iStruct (CD1, CD2) VALUES ('S', '") + cd + "')");
    // Folded, the keys read a_0, a_1, ab, az, and '_' (0x5F) is below every lower-case letter;
    // both full-width keys follow all ASCII ones, and full-width Ａ's UTF-8 bytes are lower than
    // full-width ａ's. The lookup by 's' finds the rows stored under 'S'.
    EXPECT_EQ(Rows("SELECT CD2 FROM iStruct WHERE CD1 = 's' ORDER BY CD2", {"CD2"}),
              (std::vector<std::string>{"A_0", "a_1", "ab", "AZ", "Ａ1", "ａ1"}));
    // Full-width letters are not ASCII: they keep their case.
    EXPECT_EQ(Rows("SELECT CD2 FROM iStruct WHERE CD2 = 'ａ1' OR CD2 = 'az'", {"CD2"}),
              (std::vector<std::string>{"AZ", "ａ1"}));
    // Against a_5, a_1 and A_0 are smaller and ab and AZ are larger because 'b' and 'z' are above
    // '_'; CD1 = 'S' keeps out the fixture's own rows, whose CD2 ab02 would also pass.
    EXPECT_EQ(Rows("SELECT CD2 FROM iStruct WHERE CD2 > 'a_5' AND CD1 = 'S' ORDER BY CD2", {"CD2"}),
              (std::vector<std::string>{"ab", "AZ", "Ａ1", "ａ1"}));
}

TEST_P(Statements, DeleteAndQuoteHelper) {
    // Codes spliced into the statement through SqlEsc: each deletes its own
    // row and nothing else, whatever quotes it holds.
    auto del = [&](const std::string& table, const std::string& code) {
        // The table name is spliced unescaped; only the code goes through SqlEsc.
        Exec("DELETE FROM " + table + " WHERE CD = '" + SqlEsc(code) + "'");
    };
    del("MasItem", "A'01");
    // Shaped like a condition: if it left its quotes, the WHERE would hold for every row and the
    // table would be emptied, so the five surviving rows show it stayed one literal.
    del("MasItem", "x' OR '1'='1");
    // A lone quote; no row holds it, so nothing may be deleted.
    del("MasItem", "'");
    del("Supply", "AC03");
    // Only A'01 is gone; '*' sorts before 'B' and the non-ASCII code sorts last.
    EXPECT_EQ(Rows("SELECT CD FROM MasItem ORDER BY CD", {"CD"}),
              (std::vector<std::string>{"A*[1]", "AB01", "ab02", "AC03", "ソ表"}));
    EXPECT_EQ(Rows("SELECT * FROM Supply", {"CD"}), std::vector<std::string>{"ab02"});
    EXPECT_TRUE(notes.errors.empty()) << LastError();
}

// The search is the first SelectForms case; each engine's plan has to show the key index answering
// the CD LIKE 'AB*' prefix.
TEST_P(Statements, PrefixSearchUsesTheKeyIndex) {
    const char* search = "SELECT * FROM MasItem WHERE KBN IN (2,1,0,3) AND CD LIKE 'AB*' ORDER BY CD";
    auto db = dao.GetDatabase();
    std::string plan;
    // The file engine is asked about the translated text, reading the plan's detail column, index
    // 3, for each step.
    if (GetParam() == Engine::File) {
        auto t = TranslateJetSql(search, false);
        auto st = db->Prepare("EXPLAIN QUERY PLAN " + t.sql);
        while (st->Step()) plan += st->ColumnText(3) + "\n";
        EXPECT_NE(plan.find("USING INDEX"), std::string::npos) << plan;
        // Any SCAN in the plan would mean the table is read whole instead of through the index.
        EXPECT_EQ(plan.find("SCAN"), std::string::npos) << plan;
    } else {
        // The table is tiny: the planner must be told that a scan is dear to
        // show whether the key index can answer the search at all.
        db->Prepare("SET enable_seqscan = off")->Step();
        // Here PrepareJet takes the Jet text itself, and each plan line comes back in column 0.
        auto st = db->PrepareJet(std::string("EXPLAIN ") + search);
        while (st->Step()) plan += st->ColumnText(0) + "\n";
        EXPECT_NE(plan.find("Index"), std::string::npos) << plan;
        // The key index of MasItem has to be the one named in the plan, not just any index.
        EXPECT_NE(plan.find("MasItem_PKey"), std::string::npos) << plan;
    }
}

TEST_P(Statements, ConversionStatementsRebuildStructureColumns) {
    // Each column is rebuilt through buf: add buf, copy the column into it, drop the column, add
    // it back with its new type, copy back, drop buf.
    const char* steps[] = {
        "alter table iStruct add buf double",  "update iStruct set buf = INZU", "alter table iStruct drop INZU",
        "alter table iStruct add INZU double", "update iStruct set INZU = buf", "alter table iStruct drop buf",
        "alter table iStruct add buf short",   "update iStruct set buf = KFLG", "alter table iStruct drop KFLG",
        "alter table iStruct add KFLG short",  "update iStruct set KFLG = buf", "alter table iStruct drop buf",
        "alter table iStruct add buf short",   "update iStruct set buf = CFLG", "alter table iStruct drop CFLG",
        "alter table iStruct add CFLG short",  "update iStruct set CFLG = buf", "alter table iStruct drop buf",
    };
    for (const char* s : steps) Exec(s);
    const TableInfo& t = dao.GetDatabase()->Table("iStruct");
    std::vector<std::string> names;
    for (const auto& c : t.columns) names.push_back(c.name + ":" + std::to_string(c.type));
    // Since each column is dropped and added again in turn, the rebuilt ones end in their old
    // order after CD1 and CD2.
    EXPECT_EQ(names, (std::vector<std::string>{"CD1:10", "CD2:10", "INZU:7", "KFLG:3", "CFLG:3"}));
    EXPECT_EQ(Rows("SELECT * FROM iStruct ORDER BY CD1", {"CD1", "INZU", "KFLG", "CFLG"}),
              (std::vector<std::string>{"AB01|2|1|0", "ab02|3.5|0|1"}));
    // The rebuilt columns keep their limits.
    EXPECT_EQ(dao.Execute("UPDATE iStruct SET KFLG = 40000"), 1);
}

// Quoted literals become '?' parameters holding the unquoted text, with '' read as one quote;
// numbers stay in the text. The column named ORDER is put in double quotes both times, and an
// unterminated literal throws std::invalid_argument.
TEST(JetSqlTranslation, OnlyLiteralValuesBecomeParameters) {
    auto t = TranslateJetSql("SELECT * FROM MasItem WHERE CD = 'x''y' AND KBN IN (1,2)");
    EXPECT_EQ(t.sql, "SELECT * FROM MasItem WHERE CD = ? AND KBN IN (1,2)");
    EXPECT_EQ(t.params, std::vector<std::string>{"x'y"});
    auto o = TranslateJetSql("select ORDER,ZAIKO from OrderPlan order by ORDER");
    EXPECT_EQ(o.sql, "select \"ORDER\",ZAIKO from OrderPlan order by \"ORDER\"");
    EXPECT_THROW(TranslateJetSql("SELECT * FROM MasItem WHERE CD = 'open"), std::invalid_argument);
}

TEST(JetLikeMatcher, Wildcards) {
    struct {
        const char* pat;
        const char* text;
        bool want;
    } cases[] = {
        {"AB*", "ab01", true},
        {"AB*", "xAB", false},
        {"*", "", true},
        {"A?C", "ABC", true},
        {"A?C", "AC", false},
        {"A#", "A7", true},
        {"A#", "AB", false},
        {"[a-c]*", "B1", true},
        {"[!a-c]*", "B1", false},
        {"[*]*", "*x", true},
        {"a*b*c", "aXbYc", true},
        {"a*b*c", "aXbY", false},
        {"表*", "表示", true},
        {"?示", "表示", true},
        {"ｱ*", "ｱｲ", true},
        {"A[?]", "A?", true},
        // '#' is every digit, the first and the last of them too.
        {"AB0#", "AB09", true},
        {"AB0#", "AB00", true},
        {"AB0#", "AB0:", false},
        {"AB0#", "AB0/", false},
    };
    // The pattern and text go into the failure message so a wrong case is named.
    for (const auto& c : cases) EXPECT_EQ(JetLike(c.pat, c.text), c.want) << c.pat << " ~ " << c.text;
    // A '[' without its ']' is no class: it matches itself.
    EXPECT_TRUE(JetLike("[abc*", "[abcd"));
    // The '[' that is kept literal must still match a '[' first, so a text starting with 'a'
    // fails.
    EXPECT_FALSE(JetLike("[abc*", "a"));
    // The lone bracket is literal while letters still match without regard to case.
    EXPECT_TRUE(JetLike("A[B", "a[b"));
}
