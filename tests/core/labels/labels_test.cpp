// Item labels without a window: sheets and their check, the user's sheets in
// the settings file, JAN codes, which label each item gets, the drawing of
// each layout, the refusals, and the items read from a data file.
#include <gtest/gtest.h>

#include "common/settings.h"
#include "core/labels/jan.h"
#include "core/labels/labelitems.h"
#include "core/labels/labeljob.h"
#include "core/labels/labelsheet.h"
#include "core/planning/supplylist.h"
#include "tests/support/dbfixture.h"
#include "tests/support/structdata.h"

namespace {

// Sizes as libzint makes them: Code 128 in code set B with its quiet zones,
// EAN with its quiet zones and digits, QR version 1 with its quiet zone.
sSymbolModules Meter(const sLabelSymbol& s) {
    // Stands in for the symbol measurer that PlanLabels and DesignLabel take as an argument: it
    // gives the symbol's size in modules, with the part under EAN bars in `below` and a QR code's
    // height in `height`.
    sSymbolModules m;
    // Every kind is reported as measurable, so any refusal in these tests comes from size or
    // content rather than from a failed measurement.
    m.ok = true;
    switch (s.kind) {
        // Worked numbers: "A-1" gives 11 × 6 + 22 = 88 modules, "ED-1200-BK" gives 11 × 13 + 22 =
        // 165, and "A-VERY-LONG-CODE" gives 11 × 19 + 22 = 231.
        case SymbolKind::Code128: m.width = 11.0 * static_cast<double>(s.data.size() + 3) + 2 + 20; break;
        // The comma operator sets both fields. Bar codes get no height here because DesignLabel
        // chooses the bar height, and `below` is added under the bars when the symbol's extent is
        // checked.
        case SymbolKind::Ean13: m.width = 113, m.below = 8.2; break;
        case SymbolKind::Ean8: m.width = 81, m.below = 8.2; break;
        // A QR code is square, so its width and height are the same, and the whole symbol height
        // comes from the modules.
        case SymbolKind::Qr: m.width = m.height = 29; break;
    }
    return m;
}

// The user list is empty, so only preset names resolve. The result is dereferenced directly, so
// only names of existing presets are passed.
sLabelSheet Sheet(const std::string& name) { return *FindLabelSheet(name, {}); }

// The name and spec are derived from the code, so expected messages can read "name of A". `kind`
// is the JAN kind: 0 for 13 digits and 1 for 8 digits, as the Jan test shows.
sLabelItem Item(const std::string& code, const std::string& jan = "", long long count = 1, long long kind = 0) {
    return {code, "name of " + code, "spec of " + code, kind, jan, count};
}

TEST(LabelSheets, PresetsLieOnThePageAsListed) {
    std::vector<std::string> lines;
    for (const auto& s : LabelSheetPresets()) {
        EXPECT_EQ(CheckLabelSheet(s), "") << s.name;
        // MmText prints millimetres without trailing zeros, so the expected lines compare exact
        // short forms such as 15.15 and 10.92.
        lines.push_back(LabelSheetListLine(s) + " " + MmText(s.left) + "/" + MmText(s.top) + " " + MmText(s.pitchX) +
                        "/" + MmText(s.pitchY));
    }
    // A4-18 has a left margin of 0 and a pitch equal to its width, so its three columns end at 3 ×
    // 70 = 210 mm, exactly the page width. The check must therefore accept an edge that lies on
    // the page border.
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "A4-10\t2×5\t86.4×50.8 18.6/21.2 86.4/50.8", "A4-12\t2×6\t86.4×42.3 18.6/21.2 86.4/42.3",
                         "A4-18\t3×6\t70×42.3 0/21.2 70/42.3", "A4-21\t3×7\t63.5×38.1 7.2/15.15 63.5/38.1",
                         "A4-24\t3×8\t66×33.9 6/12.9 66/33.9", "A4-44\t4×11\t48.3×25.4 8.4/8.8 48.3/25.4",
                         "A4-65\t5×13\t38.1×21.2 4.75/10.92 40.6/21.2"}));
}

TEST(LabelSheets, CheckNamesTheFieldToCorrect) {
    struct Case {
        const char* what;
        std::function<void(sLabelSheet&)> change;
        const char* message;
    };
    // Each case alters A4-24 (66×33.9 mm, 3×8, left 6, top 12.9). Worked numbers: left 150 gives
    // 150 + 66 = 216; four columns end at 6 + 3 × 66 + 66 = 270; top 30 ends at 30 + 7 × 33.9 +
    // 33.9 = 301.2.
    const Case cases[] = {
        {"no name", [](sLabelSheet& s) { s.name = " "; }, "シートの名前を入力してください。"},
        {"no width", [](sLabelSheet& s) { s.width = 0; }, "ラベルの幅は 0 より大きい数を入力してください。"},
        {"no rows", [](sLabelSheet& s) { s.rows = 0; }, "行数は 1 から 100 の整数を入力してください。"},
        {"negative margin", [](sLabelSheet& s) { s.left = -1; }, "左余白は 0 以上の数を入力してください。"},
        {"labels overlap across", [](sLabelSheet& s) { s.pitchX = 60; },
         "横ピッチ (60 mm) がラベルの幅 (66 mm) より小さいため、ラベルが重なります。"},
        {"labels overlap down", [](sLabelSheet& s) { s.pitchY = 30; },
         "縦ピッチ (30 mm) がラベルの高さ (33.9 mm) より小さいため、ラベルが重なります。"},
        {"first label off the page", [](sLabelSheet& s) { s.left = 150; },
         "左余白とラベルの幅の和 (216 mm) が用紙の幅 (210 mm) を超えています。"},
        {"last column off the page", [](sLabelSheet& s) { s.columns = 4; },
         "列数と横ピッチ: 右端のラベルが用紙からはみ出します (右端 270 mm、用紙の幅 210 mm)。"},
        {"last row off the page", [](sLabelSheet& s) { s.top = 30; },
         "行数と縦ピッチ: 下端のラベルが用紙からはみ出します (下端 301.2 mm、用紙の高さ 297 mm)。"},
        {"one column needs no pitch", [](sLabelSheet& s) { s.columns = 1, s.pitchX = 0; }, ""},
        // 4.75 + 4 x 40.6 + 38.1 = 205.25 and the like, with rounding errors.
        {"edge exactly on the page", [](sLabelSheet& s) { s.left = 210 - 3 * 66.0 + 0.001 - 0.001; }, ""},
    };
    for (const auto& c : cases) {
        // Each case gets a fresh copy of the preset, so one case's change never carries over into
        // the next.
        sLabelSheet s = Sheet("A4-24");
        c.change(s);
        EXPECT_EQ(CheckLabelSheet(s), c.message) << c.what;
    }
}

TEST(LabelSheets, UserSheetsKeptInTheSettingsFile) {
    TempDir dir;
    IniFile ini(dir.File("Velmo.ini"));
    sLabelSheet mine = Sheet("A4-24");
    mine.name = "自社 3×8";
    mine.left = 6.5;
    sLabelSheet other = Sheet("A4-65");
    other.name = "棚札";
    // Both sheets are stored under the LABEL section, and reading them back must keep their order
    // and every dimension, including the non-preset left margin of 6.5.
    WriteUserSheets(ini, {mine, other});
    std::vector<sLabelSheet> read = ReadUserSheets(ini);
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(LabelSheetListLine(read[0]) + " " + MmText(read[0].left), "自社 3×8\t3×8\t66×33.9 6.5");
    EXPECT_EQ(MmText(read[1].pitchX), "40.6");
    // With the user list passed in, FindLabelSheet also finds user sheets, and the user sheet
    // keeps the 13 rows of A4-65 it was copied from.
    EXPECT_EQ(FindLabelSheet("棚札", read)->rows, 13);
    // Removing a sheet removes it from the file; the presets come first.
    WriteUserSheets(ini, {other});
    EXPECT_EQ(ReadUserSheets(ini).size(), 1u);
    // The third argument is the position being edited, so the sheet's own entry does not count as
    // a duplicate of itself. Without it, the same name already in the list is refused.
    EXPECT_EQ(CheckUserSheet(other, {other}, 0), "");
    EXPECT_EQ(CheckUserSheet(other, {other}), "名前「棚札」のシートはすでにあります。");
    other.name = "A4-24";
    // A user sheet may not take a preset's name, even when there are no user sheets at all.
    EXPECT_EQ(CheckUserSheet(other, {}), "名前「A4-24」のシートはすでにあります。");
    // A damaged entry is left out, not read as zeros.
    ini.WriteString("LABEL", "SHEET1", "66,33.9,x,8,6,12.9,66,33.9");
    EXPECT_TRUE(ReadUserSheets(ini).empty());
}

TEST(LabelSheets, SheetFile) {
    sLabelSheet s;
    std::string error;
    ASSERT_TRUE(
        ParseLabelSheetFile("# 自社の棚札\nwidth=50\nheight = 20\ncolumns=3\nrows=14\nleft=5\ntop=8.5\n"
                            "pitch-y=20.5\n",
                            "shelf", s, error))
        << error;
    EXPECT_EQ(s.name, "shelf");
    // No pitch-x is given, so it falls back to the width of 50. The explicit pitch-y of 20.5 is
    // kept.
    EXPECT_EQ(MmText(s.pitchX) + "/" + MmText(s.pitchY), "50/20.5");
    // Blank lines, '#' lines and spaces around '=' are accepted. The name comes from the second
    // argument when the file gives none.
    EXPECT_EQ(CheckLabelSheet(s), "");
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"width=50\nheight=20\ncolumns=3\nrows=14\nleft=5\n", "シートファイルに top (上余白) がありません。"},
        {"width=5O\n", "width (ラベルの幅) は mm の数で書いてください: 5O"},
        {"columns=0\n", "columns (列数) は 1 から 100 の整数で書いてください: 0"},
        {"\nwidth: 50\n",
         "シートファイルの 2 行目が読めません (name, width, height, columns, rows, left, top, pitch-x, pitch-y を "
         "key=value の形で書いてください): width: 50"},
    };
    // The output sheet is reused across cases, so only the return value and the error text are
    // checked.
    for (const auto& c : cases) {
        EXPECT_FALSE(ParseLabelSheetFile(c.text, "x", s, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

TEST(LabelSheets, FieldsAsTypedInTheWindow) {
    sLabelSheet s;
    // Full-width digits as the number fields read them; an empty pitch is
    // the label's size.
    ASSERT_EQ(LabelSheetFromTexts({" 棚札 ", "６６", "33.9", "3", "８", "6", "12.9", "", "34"}, s), "");
    EXPECT_EQ(LabelSheetTexts(s), (std::vector<std::string>{"棚札", "66", "33.9", "3", "8", "6", "12.9", "66", "34"}));
    struct Case {
        std::vector<std::string> texts;
        const char* message;
    } cases[] = {
        {{"x", "5O", "1", "1", "1", "0", "0", "", ""}, "ラベルの幅は mm の数を入力してください。"},
        {{"x", "50", "20", "0", "1", "0", "0", "", ""}, "列数は 1 から 100 の整数を入力してください。"},
        {{"x", "50", "20", "1", "1", "0", "", "", ""}, "上余白は mm の数を入力してください。"},
    };
    // A missing top margin is refused even though an empty pitch is allowed, so only the two pitch
    // fields may be left blank.
    for (const auto& c : cases) EXPECT_EQ(LabelSheetFromTexts(c.texts, s), c.message) << c.message;
}

// The check digit follows the EAN rule. For 490123456789, the digits weighted 1, 3, 1, … sum to
// 126, giving 10 − 6 = 4. For the 8-digit code 4901234, weights 3, 1, … sum to 43, giving 7.
TEST(Jan, CheckDigitAndFaults) {
    struct Case {
        const char* code;
        long long kind;
        JanFault fault;
        int expected;
        const char* line;  // JanFaultLine of item A-1 "ボルト"
    } cases[] = {
        {"4901234567894", 0, JanFault::None, 4, nullptr},
        {" 4901234567894 ", 0, JanFault::None, 4, nullptr},
        {"4901234567891", 0, JanFault::CheckDigit, 4,
         "ボルト (品番 A-1)  JANｺｰﾄﾞ 4901234567891: チェックデジットが違います (正しくは 4)"},
        {"490123456789", 0, JanFault::Length, 4,
         "ボルト (品番 A-1)  JANｺｰﾄﾞ 490123456789: 13桁ではありません (チェックデジットを付けると 4901234567894)"},
        {"49012345", 0, JanFault::Length, -1, "ボルト (品番 A-1)  JANｺｰﾄﾞ 49012345: 13桁ではありません"},
        {"49O1234567894", 0, JanFault::NotDigits, -1,
         "ボルト (品番 A-1)  JANｺｰﾄﾞ 49O1234567894: 数字でない文字があります"},
        {"49012347", 1, JanFault::None, 7, nullptr},
        {"49012348", 1, JanFault::CheckDigit, 7,
         "ボルト (品番 A-1)  JANｺｰﾄﾞ 49012348: チェックデジットが違います (正しくは 7)"},
        {"4901234567894", 1, JanFault::Length, -1, "ボルト (品番 A-1)  JANｺｰﾄﾞ 4901234567894: 8桁ではありません"},
    };
    for (const auto& c : cases) {
        // `expectedCheck` is computed whenever enough digits are present, including for a 12-digit
        // code missing its check digit. It is −1 when the length or the characters rule it out.
        sJanCheck j = CheckJan(c.code, c.kind);
        EXPECT_EQ(j.fault, c.fault) << c.code;
        EXPECT_EQ(j.expectedCheck, c.expected) << c.code;
        if (c.line) {
            // A fault line is only formed for faulty codes, so a code without a fault needs no
            // expected text.
            EXPECT_EQ(JanFaultLine("A-1", "ボルト", c.code, j), c.line);
        }
    }
}

// The labels of a plan as "page:slot:code".
std::vector<std::string> Places(const sLabelJob& job, const sLabelPlan& plan) {
    std::vector<std::string> out;
    // `slot` is zero-based within a page, and `item` indexes `job.items`. That index is how a plan
    // refers back to item codes.
    for (const auto& p : plan.places)
        out.push_back(std::to_string(p.page) + ":" + std::to_string(p.slot) + ":" + job.items[p.item].code);
    return out;
}

TEST(LabelPlan, StartPositionAndCopiesFillTheSheetRowByRow) {
    sLabelJob job;
    job.sheet = Sheet("A4-12");
    job.layout = LabelLayout::Small;
    // The start position is one-based, so 7 is slot 6. A takes slots 6 and 7, B with a count of 0
    // takes none, and C fills slots 8 to 11 before its fifth copy starts page 1 at slot 0.
    job.start = 7;
    job.items = {Item("A", "", 2), Item("B", "", 0), Item("C", "", 5)};
    sLabelPlan plan;
    ASSERT_EQ(PlanLabels(job, Meter, plan), "");
    // Label 7 of a 2×6 sheet: the first column of the fourth row.
    EXPECT_DOUBLE_EQ(job.sheet.SlotLeft(6), 18.6);
    // 21.2 + 3 × 42.3 = 148.1 mm, the top of the fourth row.
    EXPECT_DOUBLE_EQ(job.sheet.SlotTop(6), 21.2 + 3 * 42.3);
    EXPECT_EQ(Places(job, plan),
              (std::vector<std::string>{"0:6:A", "0:7:A", "0:8:C", "0:9:C", "0:10:C", "0:11:C", "1:0:C"}));
    EXPECT_EQ(plan.pages, 2);
    EXPECT_EQ(LabelSummaryLine({plan.Labels(), plan.pages}), "# ラベル: 7枚 (シート: 2)");
    EXPECT_EQ(LabelCountText(job), "ラベル 7枚 (シート 2枚)");

    // A whole sheet from label 1 is one page.
    job.start = 1;
    job.items = {Item("A", "", 12)};
    // Twelve labels from slot 0 fill the 2×6 sheet exactly, so no empty second page is added.
    ASSERT_EQ(PlanLabels(job, Meter, plan), "");
    EXPECT_EQ(plan.pages, 1);
}

TEST(LabelPlan, Refusals) {
    struct Case {
        const char* what;
        std::function<void(sLabelJob&)> change;
        std::string message;
    };
    const Case cases[] = {
        {"start beyond the sheet", [](sLabelJob& j) { j.start = 25; }, "開始位置は 1 から 24 の間で指定してください。"},
        {"start 0", [](sLabelJob& j) { j.start = 0; }, "開始位置は 1 から 24 の間で指定してください。"},
        {"no labels", [](sLabelJob& j) { j.items = {Item("A", "", 0)}; }, "印刷するラベルがありません。"},
        {"sheet off the page", [](sLabelJob& j) { j.sheet.columns = 4; },
         "シート A4-24: 列数と横ピッチ: 右端のラベルが用紙からはみ出します (右端 270 mm、用紙の幅 210 mm)。"},
        {"correction out of range", [](sLabelJob& j) { j.adjust.scaleY = 120; },
         "倍率 (縦) は 90 から 110 % の間で指定してください。"},
        {"wrong JAN codes",
         [](sLabelJob& j) {
             j.items = {Item("A", "4901234567891"), Item("B", "490123456789")};
         },
         "JANｺｰﾄﾞが正しくない品目があります。\n"
         "  name of A (品番 A)  JANｺｰﾄﾞ 4901234567891: チェックデジットが違います (正しくは 4)\n"
         "  name of B (品番 B)  JANｺｰﾄﾞ 490123456789: 13桁ではありません (チェックデジットを付けると "
         "4901234567894)"},
        {"EAN-13 on a 44-up sheet",
         [](sLabelJob& j) {
             // A4-44 labels are 25.4 mm high, one of the heights below 26 mm where EAN-13 is
             // refused in the design test.
             j.sheet = Sheet("A4-44");
             j.items = {Item("A", "4901234567894"), Item("B")};
         },
         "ラベルが小さすぎて、バーコードを読み取れる大きさで印刷できません (シート: A4-44 48.3×25.4 mm、レイアウト: "
         "標準)。\n  品番 A (EAN-13)"},
        {"long code on a 65-up sheet",
         [](sLabelJob& j) {
             j.sheet = Sheet("A4-65");
             j.layout = LabelLayout::Small;
             // In the Small layout on 38.1 mm labels, only the 231-module code is listed. "SHORT"
             // needs 11 × 8 + 22 = 110 modules and passes.
             j.items = {Item("SHORT"), Item("A-VERY-LONG-CODE")};
         },
         "ラベルが小さすぎて、バーコードを読み取れる大きさで印刷できません (シート: A4-65 38.1×21.2 mm、レイアウト: "
         "小)。\n  品番 A-VERY-LONG-CODE (Code 128)"},
        {"Code 128 of a Japanese code", [](sLabelJob& j) { j.items = {Item("部品-1")}; },
         "Code 128 にできない文字 (英数字と記号のほか) を含む品番があります (レイアウト: 標準)。QR "
         "のレイアウトなら印刷できます。\n  品番 部品-1"},
    };
    for (const auto& c : cases) {
        sLabelJob job;
        // Every case starts from A4-24 in the default layout with one item A, so each message
        // stems from the single change that case applies.
        job.sheet = Sheet("A4-24");
        job.items = {Item("A")};
        c.change(job);
        sLabelPlan plan;
        EXPECT_EQ(PlanLabels(job, Meter, plan), c.message) << c.what;
        // A refused plan holds no places, so partial output never reaches printing.
        EXPECT_TRUE(plan.places.empty()) << c.what;
    }
}

TEST(LabelPlan, WrongJanCodesMatterOnlyWhereTheJanIsPrintedAndCanBeLeftOut) {
    sLabelJob job;
    job.sheet = Sheet("A4-24");
    job.items = {Item("A", "4901234567894"), Item("B", "4901234567891"), Item("C")};
    // Only index 1 is listed. An item without a JAN has nothing to check, and the valid code of A
    // passes.
    EXPECT_EQ(JanFaultItems(job), (std::vector<size_t>{1}));
    DropItems(job, JanFaultItems(job));
    sLabelPlan plan;
    ASSERT_EQ(PlanLabels(job, Meter, plan), "");
    // DropItems removes B, so C moves to index 1 and follows A without a gap.
    EXPECT_EQ(Places(job, plan), (std::vector<std::string>{"0:0:A", "0:1:C"}));
    // There is one design per remaining item: A keeps its EAN-13, and C, having no JAN, is printed
    // as Code 128 of its code.
    EXPECT_EQ(plan.designs[0].symbol.kind, SymbolKind::Ean13);
    EXPECT_EQ(plan.designs[1].symbol.kind, SymbolKind::Code128);

    // These layouts do not print the JAN, so the same faulty code is neither reported nor a reason
    // to refuse.
    for (LabelLayout layout : {LabelLayout::Small, LabelLayout::Qr}) {
        job.layout = layout;
        job.items = {Item("B", "4901234567891")};
        EXPECT_TRUE(JanFaultItems(job).empty());
        EXPECT_EQ(PlanLabels(job, Meter, plan), "") << LabelLayoutName(layout);
    }
}

// Every layout on every sheet it fits: texts and the symbol with its quiet
// zones inside the label, clear of its edge, the modules never below the
// minimum, EAN between 80 % and 100 % at its nominal bar height.
TEST(LabelDesign, EverythingStaysInsideTheLabel) {
    const sLabelItem items[] = {Item("P-BOLT-M8", "4901234567894"), Item("P-8", "49012347", 1, 1), Item("ED-1200-BK"),
                                sLabelItem{"X1", "", "", 0, "", 1}};
    int designed = 0;
    for (const auto& sheet : LabelSheetPresets())
        for (int l = 0; l < kLabelLayoutCount; ++l)
            for (const auto& item : items) {
                LabelLayout layout = static_cast<LabelLayout>(l);
                sLabelDesign d;
                // The symbol is measured for the kind that LabelSymbolOf chooses for this item and
                // layout, in the same way PlanLabels would measure it.
                sSymbolModules m = Meter(LabelSymbolOf(item, layout));
                std::string where = sheet.name + " " + LabelLayoutName(layout) + " " + item.code;
                if (!DesignLabel(item, layout, sheet.width, sheet.height, m, d)) {
                    // Only EAN on the two smallest sheets, and codes of ten
                    // characters as Code 128 on the narrowest, are refused.
                    bool ean = layout == LabelLayout::Standard && !item.jan.empty();
                    // Worked numbers: A4-44 (25.4 mm) and A4-65 (21.2 mm) are below 26 mm high,
                    // and only A4-65 (38.1 mm) is below 40 mm wide. "P-BOLT-M8" has 9 characters
                    // and "ED-1200-BK" has 10.
                    EXPECT_TRUE((ean && sheet.height < 26) ||
                                (!ean && layout != LabelLayout::Qr && sheet.width < 40 && item.code.size() >= 9))
                        << where;
                    continue;
                }
                ++designed;
                auto inside = [&](double x, double y, double w, double h) {
                    // The tolerance absorbs rounding in sums of millimetres, so a box ending
                    // exactly on the inset still counts as inside.
                    const double e = 1e-9;
                    return x >= kLabelInset - e && y >= kLabelInset - e && x + w <= sheet.width - kLabelInset + e &&
                           y + h <= sheet.height - kLabelInset + e;
                };
                for (const auto& t : d.texts) {
                    EXPECT_TRUE(inside(t.x, t.y, t.width, t.height)) << where << " " << t.text;
                    EXPECT_GE(t.height, 2.0) << where << " " << t.text;
                }
                // A bar code's extent is its bars plus the modules under them, which hold the
                // digits for EAN. A QR code's extent is its modules alone.
                double h = d.symbol.kind == SymbolKind::Qr ? d.module * m.height : d.barHeight + d.module * m.below;
                EXPECT_TRUE(inside(d.symbolX, d.symbolY, d.module * m.width, h)) << where;
                EXPECT_GE(d.module, kMinModule) << where;
                // Texts lie above the symbol, or beside the QR code.
                for (const auto& t : d.texts)
                    EXPECT_LE(d.symbol.kind == SymbolKind::Qr ? d.symbolX + d.module * m.width : t.y + t.height,
                              d.symbol.kind == SymbolKind::Qr ? t.x : d.symbolY)
                        << where << " " << t.text;
                if (d.symbol.kind == SymbolKind::Ean13) {
                    EXPECT_LE(d.module, kEanNominalModule) << where;
                    EXPECT_NEAR(d.barHeight, d.module * kEan13BarModules, 1e-9) << where;
                }
                if (d.symbol.kind == SymbolKind::Code128) {
                    // The bars must be at least the minimum height and at least 15 % of the
                    // symbol's width. For example, 165 modules at 0.2 mm require 4.95 mm.
                    EXPECT_GE(d.barHeight, std::max(kMinBarHeight, 0.15 * d.module * m.width)) << where;
                }
            }
    EXPECT_GE(designed, 75);
}

TEST(LabelDesign, TheCodeStandsAtTheLabelsTopLeftCorner) {
    for (int l = 0; l < kLabelLayoutCount; ++l) {
        sLabelDesign d;
        sLabelItem item = Item("A-1");
        LabelLayout layout = static_cast<LabelLayout>(l);
        // 66×33.9 is the A4-24 label, which fits every layout, so each design must succeed.
        ASSERT_TRUE(DesignLabel(item, layout, 66, 33.9, Meter(LabelSymbolOf(item, layout)), d));
        ASSERT_FALSE(d.texts.empty());
        EXPECT_EQ(d.texts[0].text, "A-1");
        EXPECT_TRUE(d.texts[0].bold);
        if (layout == LabelLayout::Qr) continue;
        // In the QR layout the code is not placed at this corner, so the position check applies
        // only to the bar code layouts.
        EXPECT_DOUBLE_EQ(d.texts[0].x, kLabelInset);
        EXPECT_DOUBLE_EQ(d.texts[0].y, kLabelInset);
    }
}

TEST(LabelSettings, DeskSettingsAndTransform) {
    TempDir dir;
    IniFile ini(dir.File("Velmo.ini"));
    sLabelDeskSettings s = ReadLabelDeskSettings(ini);
    // An empty settings file gives A4-24 and the standard layout.
    EXPECT_EQ(s.sheet, "A4-24");
    EXPECT_EQ(s.layout, LabelLayout::Standard);
    s.sheet = "A4-44";
    s.layout = LabelLayout::Qr;
    // The order is offset X, offset Y, scale X, scale Y, in mm and percent, as the transform
    // values below show.
    s.adjust = {-0.5, 1.25, 99.5, 100.25};
    WriteLabelDeskSettings(ini, s);
    sLabelDeskSettings r = ReadLabelDeskSettings(ini);
    EXPECT_EQ(r.sheet, "A4-44");
    EXPECT_EQ(r.layout, LabelLayout::Qr);
    EXPECT_EQ(ini.ReadString("LABEL", "OFFSETX", ""), "-0.5");
    sLabelTransform t = LabelTransformOf(r.adjust);
    // The scales are divided by 100, so 99.5 % becomes 0.995, and the offsets pass through in mm.
    EXPECT_DOUBLE_EQ(t.sx, 0.995);
    EXPECT_DOUBLE_EQ(t.sy, 1.0025);
    EXPECT_DOUBLE_EQ(t.dx, -0.5);
    EXPECT_DOUBLE_EQ(t.dy, 1.25);
    // A correction out of range, typed into the file, is not applied.
    ini.WriteString("LABEL", "SCALEX", "50");
    EXPECT_DOUBLE_EQ(ReadLabelDeskSettings(ini).adjust.scaleX, 100);
    // The file still holds OFFSETX −0.5, yet the offset reads 0. One out-of-range value therefore
    // resets the whole correction, not just the scale.
    EXPECT_DOUBLE_EQ(ReadLabelDeskSettings(ini).adjust.offsetX, 0);
}

class LabelItems : public DataFileTest {};

TEST_F(LabelItems, ReadByCodeAndFromTheSupplyList) {
    InsertItems(dao, "B:1 A:0 C:0");
    Exec("UPDATE MasItem SET JANKBN = 1, JANCODE = '49012347', KIKAKU = 'M8' WHERE CD = 'A'");
    std::vector<std::string> missing;
    // The lookup "a" finds item A and returns the stored code. Requested order and repeats are
    // kept, and "Z" is reported as missing instead of being returned.
    std::vector<sLabelItem> items = ReadLabelItems(&dao, {"a", "B", "Z", "A"}, &missing);
    ASSERT_EQ(items.size(), 3u);
    // The spec comes from KIKAKU and the JAN kind from JANKBN, and a looked-up item gets one
    // label.
    EXPECT_EQ(items[0].code + "|" + items[0].name + "|" + items[0].spec + "|" + items[0].jan + "|" +
                  std::to_string(items[0].janKind) + "|" + std::to_string(items[0].count),
              "A|name of A|M8|49012347|1|1");
    EXPECT_EQ(items[1].code, "B");
    EXPECT_EQ(items[2].code, "A");
    EXPECT_EQ(missing, (std::vector<std::string>{"Z"}));

    auto row = [](const std::string& code, const std::string& packages) {
        // Only the code and package columns are filled. The other columns of a supply row are left
        // empty.
        std::vector<std::string> r(kSupColumnCount);
        r[kSupCode] = code;
        r[kSupPackages] = packages;
        return r;
    };
    // One label per package to order; a row whose item is gone has none.
    items = SupplyLabelItems(&dao, {row("C", "1,234"), row("Gone", "3"), row("A", "0"), row("B", "-2")});
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].code + ":" + std::to_string(items[0].count), "C:1234");
    EXPECT_EQ(items[1].code + ":" + std::to_string(items[1].count), "A:0");
    EXPECT_EQ(items[2].code + ":" + std::to_string(items[2].count), "B:0");
}

}  // namespace
