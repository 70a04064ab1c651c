// velmo-cli labels end to end: the PDF it writes is rendered at 300 dpi
// (pdftoppm) and every label's bar code read back with ZXing's reader; the
// labels' places come from the PDF's text (pdftotext -bbox).
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>

#include "common/settings.h"
#include "tests/support/barcodescan.h"
#include "tests/support/clirun.h"
#include "tests/support/dbfixture.h"
#include "tests/support/pdfcheck.h"
#include "tests/support/structdata.h"

#ifdef VELMO_HAVE_RENDER

namespace {

// The A4 sheets the program offers, as the label makers print them:
// label size, columns and rows, left and top margin, pitch across and down.
struct SheetSpec {
    const char* name;
    double width, height;
    int columns, rows;
    double left, top, pitchX, pitchY;
};
const SheetSpec kSheets[] = {
    {"A4-10", 86.4, 50.8, 2, 5, 18.6, 21.2, 86.4, 50.8},   {"A4-12", 86.4, 42.3, 2, 6, 18.6, 21.2, 86.4, 42.3},
    {"A4-18", 70, 42.3, 3, 6, 0, 21.2, 70, 42.3},          {"A4-21", 63.5, 38.1, 3, 7, 7.2, 15.15, 63.5, 38.1},
    {"A4-24", 66, 33.9, 3, 8, 6, 12.9, 66, 33.9},          {"A4-44", 48.3, 25.4, 4, 11, 8.4, 8.8, 48.3, 25.4},
    {"A4-65", 38.1, 21.2, 5, 13, 4.75, 10.92, 40.6, 21.2},
};
const SheetSpec& Spec(const std::string& name) {
    for (const auto& s : kSheets)
        if (name == s.name) return s;
    throw std::runtime_error("no sheet " + name);
}

// The label of a slot (0-based, along the rows): its left and top edge.
std::pair<double, double> SlotCorner(const SheetSpec& s, int slot) {
    return {s.left + (slot % s.columns) * s.pitchX, s.top + (slot / s.columns) * s.pitchY};
}

// Texts start this far inside a label's top-left corner.
constexpr double kInset = 1.5;

// The bar code of the label in a slot of a sheet: "FORMAT TEXT", or how many
// were found.
std::string ScanLabel(const std::string& pdf, int page, const SheetSpec& s, int slot, const std::string& workDir) {
    auto [x, y] = SlotCorner(s, slot);
    return ScanPdfSymbol(pdf, page, x, y, s.width, s.height, workDir);
}

class CliLabels : public DataFileTest {
protected:
    void SetUp() override {
        DataFileTest::SetUp();
        // Ten items: two with a JAN code, one with a short one, seven without.
        InsertItems(dao, "ED-1200-BK:2 ED-1200-WH:2 P-8:0 P-BOLT-M6:0 P-BOLT-M8:0 U-LEG:1 P-CAP:0 P-NUT:0 S-1:3 B-2:2");
        Exec(
            "UPDATE MasItem SET NAME = '電動昇降デスク本体 1200 黒', KIKAKU = '2モーター 昇降速度 38mm/s', "
            "JANCODE = '4580123451010' WHERE CD = 'ED-1200-BK'");
        Exec(
            "UPDATE MasItem SET NAME = '電動昇降デスク本体 1200 白', JANCODE = '4580123451027' WHERE CD = "
            "'ED-1200-WH'");
        Exec("UPDATE MasItem SET NAME = '六角ナット M8', JANKBN = 1, JANCODE = '49012347' WHERE CD = 'P-8'");
        Exec("INSERT INTO MasItem (CD, KBN, NAME) VALUES ('部品-01', 0, 'ﾅｯﾄ 全角')");
        Exec("INSERT INTO MasItem (CD, KBN, NAME, JANCODE) VALUES ('BAD-JAN', 0, 'ボルト', '4901234567891')");
        dao.Close();
    }
    CliResult Labels(std::vector<std::string> args) {
        args.insert(args.begin(), "labels");
        args.push_back("--settings");
        args.push_back(dir.File("Velmo.ini"));
        return RunCli(args, dir.Path());
    }
    std::string Pdf(const std::string& name) { return dir.File(name); }

    const std::vector<std::string> ten = {"ED-1200-BK", "P-8",   "P-BOLT-M6", "ED-1200-WH", "P-BOLT-M8",
                                          "U-LEG",      "P-CAP", "P-NUT",     "S-1",        "B-2"};
};

// A new user selects ten items and prints 標準 labels on a 24-up sheet from
// label 5: every label where it belongs, every bar code scans.
TEST_F(CliLabels, TenStandardLabelsFromLabelFiveScan) {
    std::vector<std::string> args = {path};
    args.insert(args.end(), ten.begin(), ten.end());
    for (const char* a : {"--layout", "standard", "--sheet", "A4-24", "--start", "5", "-o"}) args.push_back(a);
    args.push_back(Pdf("std.pdf"));
    CliResult r = Labels(args);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "# ラベル: 10枚 (シート: 1)\n");
    EXPECT_EQ(r.err, "");

    const std::map<std::string, std::string> expected = {
        {"ED-1200-BK", "EAN-13 4580123451010"}, {"ED-1200-WH", "EAN-13 4580123451027"}, {"P-8", "EAN-8 49012347"}};
    PdfDoc doc = ReadPdf(Pdf("std.pdf"));
    ASSERT_EQ(doc.pages.size(), 1u);
    EXPECT_NEAR(doc.pages[0].width, 210, 0.5);
    EXPECT_NEAR(doc.pages[0].height, 297, 0.5);
    const SheetSpec& sheet = Spec("A4-24");
    for (size_t i = 0; i < ten.size(); ++i) {
        int slot = 4 + static_cast<int>(i);
        auto e = expected.find(ten[i]);
        EXPECT_EQ(ScanLabel(Pdf("std.pdf"), 1, sheet, slot, dir.Path()),
                  e != expected.end() ? e->second : "Code128 " + ten[i])
            << ten[i];
        // The code's line is the label's first (a name may hold the code too).
        auto words = doc.pages[0].Find(ten[i]);
        ASSERT_FALSE(words.empty()) << ten[i];
        auto [x, y] = SlotCorner(sheet, slot);
        EXPECT_NEAR(words[0].left, x + kInset, 0.2) << ten[i];
        EXPECT_NEAR(words[0].top, y + kInset, 0.2) << ten[i];
    }
    // The name and specification are printed too, and the first four labels
    // (already used) stay empty.
    EXPECT_TRUE(doc.pages[0].Has("2モーター"));
    EXPECT_EQ(ScanPdfRegion(Pdf("std.pdf"), 1, 0, 0, 210, 12.9 + 33.9, dir.Path()).size(), 0u);
    EXPECT_EQ(ScanLabel(Pdf("std.pdf"), 1, sheet, 3, dir.Path()), "0 symbols");
    // Bars and modules are drawn, never pictures.
    std::string images = ShellOutput("pdfimages -list " + ShellQuote(Pdf("std.pdf")));
    EXPECT_EQ(std::count(images.begin(), images.end(), '\n'), 2) << images;
}

TEST_F(CliLabels, SmallAndQrLabelsScanOnTheSmallestSheet) {
    struct Case {
        const char* layout;
        std::vector<std::string> codes;
        std::vector<std::string> scans;
    } cases[] = {
        {"small", {"P-8", "S-1", "U-LEG"}, {"Code128 P-8", "Code128 S-1", "Code128 U-LEG"}},
        // A Japanese code in Kanji mode (no ECI), as Japanese readers take it.
        {"qr", {"ED-1200-BK", "部品-01"}, {"QRCode ED-1200-BK", "QRCode 部品-01"}},
    };
    const SheetSpec& sheet = Spec("A4-65");
    for (const auto& c : cases) {
        std::vector<std::string> args = {path};
        args.insert(args.end(), c.codes.begin(), c.codes.end());
        for (const char* a : {"--sheet", "A4-65", "--start", "4", "--layout", c.layout, "-o"}) args.push_back(a);
        args.push_back(Pdf("small.pdf"));
        CliResult r = Labels(args);
        ASSERT_EQ(r.code, 0) << r.err;
        for (size_t i = 0; i < c.codes.size(); ++i)
            EXPECT_EQ(ScanLabel(Pdf("small.pdf"), 1, sheet, 3 + static_cast<int>(i), dir.Path()), c.scans[i])
                << c.layout;
    }
    std::filesystem::rename(dir.Path() + "/crop.png", dir.Path() + "/qr.png");
    // A name far too long for its label shrinks, then is cut at the label.
    {
        clsDao d;
        ASSERT_EQ(d.OpenDatabase(path), 0);
        InsertItems(d, "LONG:0");
        ExecAll(d, {"UPDATE MasItem SET NAME = '" + std::string(40, 'W') + "' WHERE CD = 'LONG'"});
    }
    CliResult r = Labels({path, "LONG", "--sheet", "A4-65", "--layout", "qr", "-o", Pdf("long.pdf")});
    ASSERT_EQ(r.code, 0) << r.err;
    auto name = ReadPdf(Pdf("long.pdf")).pages.at(0).words;
    ASSERT_EQ(name.size(), 2u);
    EXPECT_EQ(name[1].text.find_first_not_of('W'), std::string::npos);
    EXPECT_GT(name[1].text.size(), 10u);
    EXPECT_LE(name[1].right, 4.75 + 38.1 - kInset + 0.2);
    // The last QR code read: 部品 in Shift-JIS (Kanji mode), no ECI.
    std::string read = ShellOutput("ZXingReader " + ShellQuote(dir.Path() + "/qr.png"));
    EXPECT_NE(read.find("Bytes:      95 94 95 69 2D 30 31"), std::string::npos) << read;
    EXPECT_NE(read.find("HasECI:     false"), std::string::npos) << read;
}

// Every label of every preset where the sheet has it, within 0.2 mm.
TEST_F(CliLabels, LabelsStandWhereEachPresetSheetHasThem) {
    {
        clsDao d;
        ASSERT_EQ(d.OpenDatabase(path), 0);
        std::string spec;
        for (int i = 1; i <= 65; ++i) spec += "L" + std::to_string(100 + i) + ":0 ";
        InsertItems(d, spec);
    }
    for (const auto& sheet : kSheets) {
        SCOPED_TRACE(sheet.name);
        int n = sheet.columns * sheet.rows;
        CliResult r = Labels({path, "--find", "L", "--layout", "small", "--sheet", sheet.name, "-o", Pdf("p.pdf")});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, "# ラベル: 65枚 (シート: " + std::to_string((65 + n - 1) / n) + ")\n");
        PdfDoc doc = ReadPdf(Pdf("p.pdf"));
        for (int i = 0; i < n; ++i) {
            auto words = doc.pages[0].Find("L" + std::to_string(101 + i));
            ASSERT_EQ(words.size(), 1u) << i;
            auto [x, y] = SlotCorner(sheet, i);
            EXPECT_NEAR(words[0].left, x + kInset, 0.2) << i;
            EXPECT_NEAR(words[0].top, y + kInset, 0.2) << i;
        }
    }
}

TEST_F(CliLabels, StartPositionAndCopies) {
    // Label 7 of a 2×6 sheet is the first of its fourth row; three copies
    // of each item follow it, and the labels go on on a second sheet.
    const SheetSpec& sheet = Spec("A4-12");
    struct Case {
        const char* copies;
        const char* out;
        std::vector<std::pair<int, int>> a, b;  // page and slot of each label of A and B
    } cases[] = {
        {"3", "# ラベル: 6枚 (シート: 1)\n", {{0, 6}, {0, 7}, {0, 8}}, {{0, 9}, {0, 10}, {0, 11}}},
        {"4", "# ラベル: 8枚 (シート: 2)\n", {{0, 6}, {0, 7}, {0, 8}, {0, 9}}, {{0, 10}, {0, 11}, {1, 0}, {1, 1}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copies);
        CliResult r =
            Labels({path, "S-1", "B-2", "--sheet", "A4-12", "--start", "7", "--copies", c.copies, "-o", Pdf("c.pdf")});
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.out, c.out);
        PdfDoc doc = ReadPdf(Pdf("c.pdf"));
        for (const auto& [code, places] : {std::pair{"S-1", c.a}, std::pair{"B-2", c.b}}) {
            std::vector<std::pair<int, int>> found;
            for (size_t p = 0; p < doc.pages.size(); ++p)
                for (const auto& w : doc.pages[p].Find(code))
                    for (int slot = 0; slot < 12; ++slot) {
                        auto [x, y] = SlotCorner(sheet, slot);
                        if (std::abs(w.left - x - kInset) < 0.2 && std::abs(w.top - y - kInset) < 0.2)
                            found.push_back({static_cast<int>(p), slot});
                    }
            EXPECT_EQ(found, places) << code;
        }
    }
}

// The desk's scale correction (settings file) and --offset move every
// label; the calibration page draws the outlines and a 100 mm ruler under
// the same correction.
TEST_F(CliLabels, PrinterCorrectionAndCalibrationPage) {
    IniFile(dir.File("Velmo.ini")).WriteStrings("LABEL", {{"SCALEX", "101"}, {"SCALEY", "99.5"}, {"OFFSETX", "-3"}});
    CliResult r = Labels({path, "S-1", "--sheet", "A4-24", "--offset", "2,-1", "-o", Pdf("o.pdf")});
    ASSERT_EQ(r.code, 0) << r.err;
    auto words = ReadPdf(Pdf("o.pdf")).pages.at(0).Find("S-1");
    ASSERT_FALSE(words.empty());
    EXPECT_NEAR(words[0].left, (6 + kInset) * 1.01 + 2, 0.2);
    EXPECT_NEAR(words[0].top, (12.9 + kInset) * 0.995 - 1, 0.2);

    r = Labels({"--calibrate", "--sheet", "A4-24", "-o", Pdf("cal.pdf")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "# ラベル: 0枚 (シート: 1)\n");
    PdfDoc doc = ReadPdf(Pdf("cal.pdf"));
    ASSERT_EQ(doc.pages.size(), 1u);
    const PdfPage& page = doc.pages[0];
    EXPECT_TRUE(page.Has("較正ページ"));
    auto center = [](const PdfWord& w) { return (w.left + w.right) / 2; };
    // The ruler: "0" and "100" 100 mm apart as the printer's correction
    // draws them; the label numbers at the labels' centres.
    auto zero = page.Find("0"), hundred = page.Find("100");
    ASSERT_FALSE(zero.empty());
    ASSERT_FALSE(hundred.empty());
    EXPECT_NEAR(center(hundred[0]) - center(zero[0]), 100 * 1.01, 0.2);
    auto label24 = page.Find("24");
    ASSERT_FALSE(label24.empty());
    EXPECT_NEAR(center(label24.back()), (6 + 2 * 66 + 33) * 1.01 - 3, 0.3);
}

TEST_F(CliLabels, RefusedRunsWriteNoFile) {
    WriteText(dir.File("overlap.txt"),
              "name=重なり\nwidth=70\nheight=30\ncolumns=3\nrows=9\nleft=0\ntop=5\npitch-x=65\n");
    struct Case {
        std::vector<std::string> args;  // after FILE
        std::string err;
    } cases[] = {
        {{"S-1", "BAD-JAN", "--layout", "standard"},
         "velmo-cli: JANｺｰﾄﾞが正しくない品目があります。\n"
         "  ボルト (品番 BAD-JAN)  JANｺｰﾄﾞ 4901234567891: チェックデジットが違います (正しくは 4)\n"},
        {{"ED-1200-BK", "S-1", "--sheet", "A4-44"},
         "velmo-cli: ラベルが小さすぎて、バーコードを読み取れる大きさで印刷できません (シート: A4-44 48.3×25.4 "
         "mm、レイアウト: 標準)。\n  品番 ED-1200-BK (EAN-13)\n"},
        {{"部品-01", "--layout", "small"},
         "velmo-cli: Code 128 にできない文字 (英数字と記号のほか) を含む品番があります (レイアウト: 小)。QR "
         "のレイアウトなら印刷できます。\n  品番 部品-01\n"},
        {{"S-1", "--sheet-file", dir.File("overlap.txt")},
         "velmo-cli: シート 重なり: 横ピッチ (65 mm) がラベルの幅 (70 mm) より小さいため、ラベルが重なります。\n"},
        {{"S-1", "--start", "25"}, "velmo-cli: 開始位置は 1 から 24 の間で指定してください。\n"},
        {{"S-1", "--copies", "0"}, "velmo-cli: 印刷するラベルがありません。\n"},
        {{"S-1", "NOPE", "nope2"}, "velmo-cli: 品目がありません: NOPE, nope2\n"},
        {{"S-1", "--sheet", "A4-99"},
         "velmo-cli: シート A4-99 はありません (velmo-cli labels --list-sheets が一覧を示します)。\n"},
        {{"S-1", "--layout", "large"},
         "velmo-cli: --layout は small、standard、qr のどれかを指定してください。(large)\n"},
        {{"S-1", "--offset", "2"}, "velmo-cli: --offset は右と下へのずれを mm で DX,DY の形で指定してください。(2)\n"},
        {{"--from-supply", "202405"}, "velmo-cli: 未更新です。展開処理を行ってください。\n"},
        {{}, "velmo-cli: ラベルにする品目を、品番、--find または --from-supply で指定してください。\n"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {path};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back("-o");
        args.push_back(Pdf("refused.pdf"));
        SCOPED_TRACE(c.err);
        CliResult r = Labels(args);
        EXPECT_EQ(r.code, 1);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
        EXPECT_FALSE(std::filesystem::exists(Pdf("refused.pdf")));
    }
    // An existing file stays as it was.
    WriteText(Pdf("kept.pdf"), "old");
    EXPECT_EQ(Labels({path, "BAD-JAN", "-o", Pdf("kept.pdf")}).code, 1);
    EXPECT_EQ(ReadText(Pdf("kept.pdf")), "old");
}

TEST_F(CliLabels, ListSheets) {
    const char* presets =
        "A4-10\t2×5\t86.4×50.8\nA4-12\t2×6\t86.4×42.3\nA4-18\t3×6\t70×42.3\nA4-21\t3×7\t63.5×38.1\n"
        "A4-24\t3×8\t66×33.9\nA4-44\t4×11\t48.3×25.4\nA4-65\t5×13\t38.1×21.2\n";
    CliResult r = Labels({"--list-sheets"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, presets);
    // The sheets defined in the window follow; --sheet takes them.
    IniFile(dir.File("Velmo.ini"))
        .WriteStrings("LABEL", {{"SHEETS", "1"}, {"SHEET1NAME", "棚札"}, {"SHEET1", "50,20,3,13,10,10,60,21"}});
    r = Labels({"--list-sheets"});
    EXPECT_EQ(r.out, std::string(presets) + "棚札\t3×13\t50×20\n");
    r = Labels({path, "S-1", "--sheet", "棚札", "--start", "2", "-o", Pdf("u.pdf")});
    ASSERT_EQ(r.code, 0) << r.err;
    auto words = ReadPdf(Pdf("u.pdf")).pages.at(0).Find("S-1");
    ASSERT_FALSE(words.empty());
    EXPECT_NEAR(words[0].left, 10 + 60 + kInset, 0.2);
}

// The procurement support list: one label per package to order, on a data
// file and on a server database alike.
class CliLabelsFromSupply : public EngineTest {};
VELMO_BOTH_ENGINES(CliLabelsFromSupply);

TEST_P(CliLabelsFromSupply, OneLabelPerPackageToOrder) {
    if (path.empty()) return;
    InsertItems(dao, "S:3 U:1 P:0 Q:0");
    InsertLines(dao, "S>U*2 U>P*3 U>Q*1");
    ExecAll(dao, {"UPDATE MasItem SET TEHAINISU = 5 WHERE CD = 'U'", "UPDATE MasItem SET TEHAINISU = 25 WHERE CD = 'P'",
                  "UPDATE MasItem SET TEHAINISU = 0 WHERE CD = 'Q'",
                  "INSERT INTO OrderPlan (OYM, CD, [ORDER], ZAIKO, SEISAN) VALUES ('202405', 'S', 10, 0, 10)"});
    dao.Close();
    auto run = [&](std::vector<std::string> args) {
        args.push_back("--settings");
        args.push_back(dir.File("Velmo.ini"));
        return RunCli(args, dir.Path());
    };
    ASSERT_EQ(run({"explode", path, "--month", "202405"}).code, 0);
    // U: 20 needed, 5 per package: 4. P: 60 needed, 25 per package: 3. Q:
    // no package size, nothing to order.
    CliResult r = run({"labels", path, "--from-supply", "202405", "--layout", "small", "--sheet", "A4-44", "-o",
                       dir.File("sup.pdf")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "# ラベル: 7枚 (シート: 1)\n");
    const PdfPage page = ReadPdf(dir.File("sup.pdf")).pages.at(0);
    EXPECT_EQ(page.Find("U").size(), 4u);
    EXPECT_EQ(page.Find("P").size(), 3u);
    EXPECT_EQ(page.Find("Q").size(), 0u);
    // In the list's order: P, then U.
    EXPECT_EQ(ScanLabel(dir.File("sup.pdf"), 1, Spec("A4-44"), 2, dir.Path()), "Code128 P");
    EXPECT_EQ(ScanLabel(dir.File("sup.pdf"), 1, Spec("A4-44"), 3, dir.Path()), "Code128 U");
    // A chosen count per row instead; --find narrows the list.
    r = run({"labels", path, "--from-supply", "202405", "--find", "P", "--copies", "2", "-o", dir.File("two.pdf")});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "# ラベル: 2枚 (シート: 1)\n");
}

}  // namespace

#endif
