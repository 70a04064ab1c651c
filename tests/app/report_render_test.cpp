// The six report layouts rendered to PDF and read back with pdftotext:
// page size and count, the texts and where they stand on the page.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>

#include "app/render/reportlayout.h"
#include "app/render/reportpreview.h"
#include "tests/support/pdfcheck.h"
#include "tests/support/testutil.h"
#include "tests/support/unprivileged.h"

namespace {

// Every position is compared within this tolerance, in mm. kMargin is the page margin added to
// band-relative positions.
constexpr double kTol = 0.3;  // mm
constexpr double kMargin = 10.0;

// The six reports that the layout and header tests loop over.
const ReportId kAll[] = {ReportId::Item,  ReportId::Tori,  ReportId::Parts,
                         ReportId::Genka, ReportId::Order, ReportId::Sup};

// The month, cost total and cost heading are fixed, so the header tests can look for these exact
// words. With the default empty lines the report has only its header and footer.
ReportSnapshot Report(ReportId id, std::vector<std::vector<std::string>> lines = {}) {
    ReportSnapshot r;
    r.id = id;
    r.title = GetReportInfo(id).title;
    r.month = "2024年05月";
    r.genkaTotal = "1,234,567.89";
    r.genkaHeading = "梱包費";
    r.lines = std::move(lines);
    return r;
}

// One line whose text i reads "L<i>".
std::vector<std::string> TokenLine(ReportId id) {
    std::vector<std::string> line;
    // Each text gets its own token, so a report with five texts prints L0 to L4, each appearing
    // once and findable by position.
    for (int i = 0; i < GetReportInfo(id).texts; ++i) line.push_back("L" + std::to_string(i));
    return line;
}

// n lines whose first text is a numbered code; repSup lines all in one group.
ReportSnapshot NumberedReport(ReportId id, int n) {
    ReportSnapshot r = Report(id);
    for (int i = 1; i <= n; ++i) {
        // Every other text is "x", so the only four-character words starting with 'C' are the
        // numbered codes that the page test counts.
        std::vector<std::string> line(static_cast<size_t>(GetReportInfo(id).texts), "x");
        char code[16];
        std::snprintf(code, sizeof code, "C%03d", i);
        // Category and source are the same in every line, so a repSup report prints a single group
        // band above all its items.
        if (id == ReportId::Sup) {
            line[0] = "仕入先";
            line[1] = "S001";
            line[2] = code;
        } else {
            // repTori takes the code in text 1, and the other reports in text 0.
            line[id == ReportId::Tori ? 1 : 0] = code;
        }
        r.lines.push_back(line);
    }
    return r;
}

// Each test renders into a TempDir that lives as long as the fixture; a second render of the same
// report overwrites <name>.pdf.
class ReportPdf : public ::testing::Test {
protected:
    PdfDoc Render(const ReportSnapshot& r) {
        std::string path = dir.File(std::string(GetReportInfo(r.id).name) + ".pdf");
        std::string error;
        // A failed render does not stop the test: the error text is shown and the file is still
        // read back.
        EXPECT_TRUE(RenderReportPdf(r, path, &error)) << error;
        PdfDoc doc = ReadPdf(path);
        EXPECT_TRUE(doc.ok) << "pdftotext could not read " << path;
        return doc;
    }

    // The one word with this text on the page.
    static PdfWord Word(const PdfPage& page, const std::string& text) {
        auto found = page.Find(text);
        // Exactly one match is required. When there is none, the NaN coordinates returned below
        // make every later EXPECT_NEAR on that word fail instead of reading an absent element.
        EXPECT_EQ(found.size(), 1u) << text;
        return found.empty() ? PdfWord{text, NAN, NAN, NAN, NAN} : found.front();
    }

    // Where a text in a box of the layout (band-relative mm) must stand.
    static void ExpectInBox(const PdfWord& w, double left, double width, TextAlign align, double top,
                            const std::string& what) {
        // This converts band mm to page mm. For example, a left-aligned box at 14.6 mm must start
        // at 24.6 mm on the page.
        double x = kMargin + left;
        switch (align) {
            case TextAlign::Left: EXPECT_NEAR(w.left, x, kTol) << what; break;
            case TextAlign::Right: EXPECT_NEAR(w.right, x + width, kTol) << what; break;
            case TextAlign::Center: EXPECT_NEAR((w.left + w.right) / 2, x + width / 2, kTol) << what; break;
        }
        // Whatever the alignment, the word must also stay inside its box, give or take kTol on
        // each side.
        EXPECT_GE(w.left, x - kTol) << what << " starts before its column";
        EXPECT_LE(w.right, x + width + kTol) << what << " runs past its column";
        EXPECT_NEAR(w.top, kMargin + top, kTol) << what;
    }

    // The test's folder for the PDFs written by Render.
    TempDir dir;
};

}  // namespace

TEST_F(ReportPdf, PageIsA4LandscapeAndEveryColumnStandsWhereItsLayoutSays) {
    for (ReportId id : kAll) {
        SCOPED_TRACE(GetReportInfo(id).name);
        const ReportLayout& layout = GetReportLayout(id);
        PdfDoc doc = Render(Report(id, {TokenLine(id)}));
        ASSERT_EQ(doc.pages.size(), 1u);
        const PdfPage& page = doc.pages[0];
        // This checks A4 landscape, 297 by 210 mm, within half a millimetre.
        EXPECT_NEAR(page.width, 297.0, 0.5);
        EXPECT_NEAR(page.height, 210.0, 0.5);
        // The design font is drawn with the IPA P Gothic, embedded.
        std::regex embedded(R"(IPAPGothic\s+CID TrueType\s+\S+\s+yes)");
        // The regex needs the font listed as CID TrueType, then one more column, then "yes".
        EXPECT_TRUE(std::regex_search(PdfFonts(dir.File(std::string(GetReportInfo(id).name) + ".pdf")), embedded));

        // repSup prints its group band above the item band.
        double groupTop = layout.headerHeight + 0.7;
        // With group columns (repSup) the one token line prints a group band first, so the item
        // band sits one detail height lower. Other reports start their items at groupTop.
        double itemTop = layout.headerHeight + 0.7 + (layout.groupColumns.empty() ? 0 : layout.detailHeight);
        auto check = [&](const std::vector<ReportColumn>& columns, double headingTop, double dataTop) {
            for (const auto& c : columns) {
                // A column without a heading of its own prints the snapshot's genkaHeading, which
                // Report sets to 梱包費.
                std::string heading = c.heading ? c.heading : "梱包費";
                ExpectInBox(Word(page, heading), c.headingLeft, c.headingWidth, c.align, headingTop, heading);
                // c.text is the index of the line text the column prints, so its token is
                // L<c.text>.
                std::string token = "L" + std::to_string(c.text);
                ExpectInBox(Word(page, token), c.left, c.width, c.align, dataTop, heading + " " + token);
            }
        };
        check(layout.columns, layout.headingTop, itemTop);
        // For layouts without group columns this check does nothing.
        check(layout.groupColumns, layout.groupHeadingTop, groupTop);
    }
}

TEST_F(ReportPdf, ColumnsAgreeWithTheDesign) {
    // Page positions in mm of a few columns, straight from the design.
    struct Spot {
        ReportId id;
        const char* text;
        TextAlign edge;  // which edge is checked
        double x;
    };
    // These are page positions, margin included; Item's 品番 at 24.6 is 10 plus its band left of
    // 14.6.
    const Spot spots[] = {
        {ReportId::Item, "品番", TextAlign::Left, 24.6},      {ReportId::Item, "L4", TextAlign::Left, 214.0},
        {ReportId::Tori, "L1", TextAlign::Left, 24.5},  // text 1 under 区分
        {ReportId::Tori, "L0", TextAlign::Left, 38.9},  // text 0 under コード
        {ReportId::Parts, "L2", TextAlign::Right, 110.6},     {ReportId::Parts, "L3", TextAlign::Center, 132.35},
        {ReportId::Genka, "梱包費", TextAlign::Right, 191.6}, {ReportId::Genka, "L1", TextAlign::Right, 213.5},
        {ReportId::Order, "L4", TextAlign::Right, 247.4},     {ReportId::Sup, "L1", TextAlign::Left, 47.9},
        {ReportId::Sup, "必要数", TextAlign::Right, 124.6},   {ReportId::Sup, "L4", TextAlign::Right, 125.4},
        {ReportId::Sup, "L8", TextAlign::Right, 268.5},
    };
    for (const auto& s : spots) {
        SCOPED_TRACE(std::string(GetReportInfo(s.id).name) + " " + s.text);
        PdfDoc doc = Render(Report(s.id, {TokenLine(s.id)}));
        ASSERT_EQ(doc.pages.size(), 1u);
        PdfWord w = Word(doc.pages[0], s.text);
        // The centre is the midpoint of the word's left and right edges.
        double x = s.edge == TextAlign::Left ? w.left : s.edge == TextAlign::Right ? w.right : (w.left + w.right) / 2;
        EXPECT_NEAR(x, s.x, kTol);
    }
}

TEST_F(ReportPdf, PageHeaderAndFooterTexts) {
    struct Case {
        ReportId id;
        double titleTop, footerTop;  // page mm
        const char* legendLast;      // last word of the legend, or nullptr
        double legendTop, pageNumberTop;
    };
    const Case cases[] = {
        {ReportId::Item, 24.3, 179.5, nullptr, 0, 185.1},
        {ReportId::Tori, 24.3, 179.5, nullptr, 0, 185.1},
        {ReportId::Parts, 24.3, 175.4, "＊Parts", 177.3, 181.0},
        {ReportId::Genka, 22.2, 175.4, "＊Parts", 177.3, 181.0},
        {ReportId::Order, 24.3, 179.5, nullptr, 0, 185.1},
        {ReportId::Sup, 24.3, 175.4, "＊Parts", 178.0, 182.0},
    };
    const std::regex date(R"(\d{4}/\d{2}/\d{2})"), time(R"(\d{2}:\d{2}:\d{2})");
    for (const auto& c : cases) {
        SCOPED_TRACE(GetReportInfo(c.id).name);
        // No lines are added, so each page-header and footer text should appear once.
        PdfDoc doc = Render(Report(c.id));  // no lines: header and footer only
        ASSERT_EQ(doc.pages.size(), 1u);
        const PdfPage& page = doc.pages[0];
        PdfWord title = Word(page, GetReportInfo(c.id).title);
        // The title starts at the same x in every report; only its top differs (22.2 mm for
        // repGenka).
        EXPECT_NEAR(title.left, 25.9, kTol);
        EXPECT_NEAR(title.top, c.titleTop, kTol);

        // Print date and time, right-aligned at 253.0 mm of the band.
        ASSERT_GE(page.words.size(), 2u);
        // The date is taken as the word just before the time in reading order, so the two must
        // come out next to each other.
        auto timeWord = std::find_if(page.words.begin(), page.words.end(),
                                     [&](const PdfWord& w) { return std::regex_match(w.text, time); });
        ASSERT_NE(timeWord, page.words.end());
        EXPECT_NEAR(timeWord->right, 263.0, kTol);
        EXPECT_NEAR(timeWord->top, 23.8, kTol);
        EXPECT_TRUE(std::regex_match((timeWord - 1)->text, date)) << (timeWord - 1)->text;

        // With no lines on the page, the page number is the only word "1".
        PdfWord number = Word(page, "1");
        EXPECT_NEAR(number.right, 264.0, kTol);
        EXPECT_NEAR(number.top, c.pageNumberTop, kTol);
        if (c.legendLast) {
            PdfWord legend = Word(page, c.legendLast);
            EXPECT_NEAR(legend.right, 264.0, kTol);
            EXPECT_NEAR(legend.top, c.legendTop, kTol);
            EXPECT_TRUE(page.Has("凡例)"));
            // Every report that prints a legend includes ■Body in it, except repSup.
            EXPECT_EQ(page.Has("■Body"), c.id != ReportId::Sup);
        }
    }
}

TEST_F(ReportPdf, MonthTextAndCostTotal) {
    for (ReportId id : {ReportId::Order, ReportId::Sup}) {
        PdfDoc doc = Render(Report(id));
        PdfWord month = Word(doc.pages.at(0), "2024年05月");
        // repOrder and repSup print the month at the same spot.
        EXPECT_NEAR(month.left, 66.1, kTol);
        EXPECT_NEAR(month.top, 26.9, kTol);
    }
    PdfDoc doc = Render(Report(ReportId::Genka));
    const PdfPage& page = doc.pages.at(0);
    PdfWord label = Word(page, "費用合計");
    EXPECT_NEAR(label.right, 100.5, kTol);
    EXPECT_NEAR(label.top, 25.3, kTol);
    PdfWord total = Word(page, "1,234,567.89");
    EXPECT_NEAR(total.right, 133.1, kTol);
    EXPECT_NEAR(total.top, 24.8, kTol);
    // Reports without these header texts do not print them.
    EXPECT_FALSE(Render(Report(ReportId::Item)).pages.at(0).Has("2024年05月"));
}

TEST_F(ReportPdf, AsManyPagesAsTheLinesNeedEachWithHeaderAndFooter) {
    // 21 detail bands fit between header and footer of the lists, 20 where the
    // footer is 24.6 mm high.
    struct Case {
        ReportId id;
        int lines;
        int pages;
    };
    // repItem has 21 bands per page, so 43 lines give 21, 21 and 1. repParts has 20 bands. repSup
    // with 19 lines uses 20 bands (group plus items), and 20 lines need 21, so a second page.
    const Case cases[] = {
        {ReportId::Item, 0, 1},  {ReportId::Item, 21, 1},  {ReportId::Item, 22, 2},
        {ReportId::Item, 43, 3}, {ReportId::Parts, 20, 1}, {ReportId::Parts, 21, 2},
        {ReportId::Tori, 22, 2}, {ReportId::Sup, 19, 1},   {ReportId::Sup, 20, 2},  // one group band + items
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(GetReportInfo(c.id).name) + " " + std::to_string(c.lines));
        PdfDoc doc = Render(NumberedReport(c.id, c.lines));
        ASSERT_EQ(static_cast<int>(doc.pages.size()), c.pages);
        int seen = 0;
        double lastTop = 0;
        for (int p = 0; p < c.pages; ++p) {
            const PdfPage& page = doc.pages[static_cast<size_t>(p)];
            EXPECT_TRUE(page.Has(GetReportInfo(c.id).title)) << "page " << p + 1;
            // Each page repeats the column headings, either 品番 or 区分.
            EXPECT_TRUE(page.Has("品番") || page.Has("区分")) << "page " << p + 1;
            // Each page must carry its own number, once, in the footer below 175 mm.
            PdfWord number = Word(page, std::to_string(p + 1));
            EXPECT_GT(number.top, 175.0);
            // lastTop restarts on each page, so the order is checked within a page while seen
            // counts across all pages.
            lastTop = 0;
            for (const auto& w : page.words) {
                if (w.text.size() == 4 && w.text[0] == 'C') {
                    // Every line once, in order, between header and footer.
                    char expect[16];
                    std::snprintf(expect, sizeof expect, "C%03d", ++seen);
                    EXPECT_EQ(w.text, expect);
                    // The codes must stand below the column headings and above the footer.
                    EXPECT_GT(w.top, 45.0);
                    EXPECT_LT(w.top, 175.0);
                    EXPECT_GT(w.top, lastTop);
                    lastTop = w.top;
                }
            }
        }
        // Every line is printed exactly once over all pages.
        EXPECT_EQ(seen, c.lines);
    }
}

TEST_F(ReportPdf, SupGroupBandOnlyWhenCategoryOrSourceChanges) {
    auto line = [](const char* t0, const char* t1, const char* code) {
        return std::vector<std::string>{t0, t1, code, "名", "1", "0", "1", "10", "10", "箱", "1", "1"};
    };
    std::vector<std::vector<std::string>> lines;
    // Nine groups of one line fill 18 bands; a tenth line in the ninth group
    // makes 19; the next group needs two more bands and moves to page 2
    // together with its first item.
    for (int g = 1; g <= 9; ++g) lines.push_back(line("仕入先", ("S00" + std::to_string(g)).c_str(), "PA"));
    lines.push_back(line("仕入先", "S009", "PB"));
    // Only the category changes, yet this still opens a new group.
    lines.push_back(line("払出先", "S009", "PC"));  // only the category differs
    lines.push_back(line("払出先", "S009", "PD"));
    PdfDoc doc = Render(Report(ReportId::Sup, lines));
    ASSERT_EQ(doc.pages.size(), 2u);
    const PdfPage& p1 = doc.pages[0];
    const PdfPage& p2 = doc.pages[1];
    // Nine group bands on page 1 carry 仕入先. S009 appears once because PB shares the ninth group's
    // band.
    EXPECT_EQ(p1.Find("仕入先").size(), 9u);
    EXPECT_EQ(p1.Find("S009").size(), 1u);
    EXPECT_EQ(p1.Find("PB").size(), 1u);
    EXPECT_FALSE(p1.Has("払出先"));
    ASSERT_EQ(p2.Find("払出先").size(), 1u);
    PdfWord group = p2.Find("払出先")[0];
    // The group band on page 2 starts right under the header: margin 10, plus header 35.3, plus
    // 0.7 mm. Each following band is 6.3 mm lower.
    EXPECT_NEAR(group.top, 10 + 35.3 + 0.7, kTol);
    EXPECT_NEAR(Word(p2, "PC").top, group.top + 6.3, kTol);
    EXPECT_NEAR(Word(p2, "PD").top, group.top + 12.6, kTol);
}

TEST_F(ReportPdf, LongTextsAreClippedToTheirColumn) {
    // 品番 of repItem is 45 mm wide; the next column starts right after it.
    std::string longCode = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCDEFGHIJ";
    std::string longName(40, 'W');
    PdfDoc doc = Render(
        Report(ReportId::Item, {{longCode, "Body", "通称名が長い場合でも次の列に重ならない" + longName, "F", "S"}}));
    const PdfPage& page = doc.pages.at(0);
    // This accepts only a non-empty proper prefix, so a word matches only if the code was cut.
    auto starts = [](const std::string& full, const std::string& part) {
        return !part.empty() && part.size() < full.size() && full.compare(0, part.size(), part) == 0;
    };
    PdfWord code;
    for (const auto& w : page.words)
        if (starts(longCode, w.text)) code = w;
    ASSERT_FALSE(code.text.empty()) << "the start of the code is printed";
    EXPECT_NEAR(code.left, 24.6, kTol);
    EXPECT_LE(code.right, 10 + 14.6 + 45.0);
    // The cut code ends at or before the column's right edge, 69.6 mm, and within 4 mm of it, so
    // the column is filled rather than cut short early.
    EXPECT_GT(code.right, 10 + 14.6 + 45.0 - 4.0) << "as much as fits is printed";
    EXPECT_NEAR(Word(page, "Body").left, 10 + 59.3, kTol);
    PdfWord form = Word(page, "F");
    for (const auto& w : page.words) {
        // Words on the same row as "F" and to its left include the long name, which must end by
        // 164.5 mm.
        if (std::abs(w.top - form.top) < 1 && w.left < form.left) {
            EXPECT_LE(w.right, 10 + 154.5 + kTol) << w.text;
        }
    }
}

TEST_F(ReportPdf, SupCodesAreCondensedToTheirColumnRatherThanCut) {
    // 品番 of repSup (mark and code) is 23.5 mm wide: codes of full length
    // print whole, narrower and 1 mm clear of the name, so that P-BOARD-1200
    // and P-BOARD-1400 stay apart (18 characters fit); a text beyond that is cut.
    const double right = 10 + 14.8 + 23.5 - 1.0;
    std::string beyond(40, 'W');
    std::vector<std::vector<std::string>> lines;
    // The mark and a space come before each code, so the code is read back as a word of its own.
    for (const char* code : {"＊ P-BOARD-1200", "＊ P-BOARD-1400", "□ U-ABCDEFGHIJKLMNOP", "＊ P-MTR-24V", "＊ P-1"})
        lines.push_back({"仕入先", "S004", code, "N", "1", "0", "1", "1", "1", "枚", "3400", "3,400"});
    lines.push_back({"仕入先", "S004", "＊ " + beyond, "N", "1", "0", "1", "1", "1", "枚", "3400", "3,400"});
    PdfDoc doc = Render(Report(ReportId::Sup, lines));
    const PdfPage& page = doc.pages.at(0);
    for (const char* code : {"P-BOARD-1200", "P-BOARD-1400", "U-ABCDEFGHIJKLMNOP", "P-MTR-24V", "P-1"}) {
        PdfWord w = Word(page, code);
        EXPECT_LE(w.right, right + kTol) << code;
    }
    bool cut = false;
    for (const auto& w : page.words) {
        // This is a prefix test: only words beginning with WWW are checked.
        if (w.text.rfind("WWW", 0) != 0) continue;
        // cut keeps the result for the last such word, which the check after the loop relies on.
        cut = w.text.size() < beyond.size();
        EXPECT_LE(w.right, right + kTol);
    }
    EXPECT_TRUE(cut) << "a text too wide even condensed is cut";
}

TEST_F(ReportPdf, AFailedWriteIsReportedAndLeavesTheOldFile) {
    std::string error;
    // Fifty repItem lines make three pages (21, 21 and 8).
    ReportSnapshot r = NumberedReport(ReportId::Item, 50);

    // A folder that does not exist, and a "folder" that is a file.
    WriteText(dir.File("plain"), "x");
    for (const std::string& path : {dir.File("missing/out.pdf"), dir.File("plain/out.pdf")}) {
        error.clear();
        EXPECT_FALSE(RenderReportPdf(r, path, &error)) << path;
        // The error must name the path it failed on, with the Japanese message.
        EXPECT_NE(error.find(path), std::string::npos) << error;
        EXPECT_NE(error.find("PDFﾌｧｲﾙを作成できません"), std::string::npos) << error;
    }

    // A full disk: the file keeps its old content.
    std::string out = dir.File("out.pdf");
    WriteText(out, "old report");
    {
        // The size limit holds only in this block, so the read below is not limited.
        FileSizeLimit limit(4096);
        error.clear();
        EXPECT_FALSE(RenderReportPdf(r, out, &error));
        EXPECT_FALSE(error.empty());
    }
    // The failed render must leave the earlier content untouched.
    EXPECT_EQ(ReadText(out), "old report");
}

TEST_F(ReportPdf, AReadOnlyFolderIsReported) {
    // When RerunAsNobody returns true, this run does nothing further.
    if (RerunAsNobody()) return;
    std::string ro = dir.File("ro");
    std::filesystem::create_directory(ro);
    // The folder's owner may read and enter it but not write, so out.pdf cannot be created.
    std::filesystem::permissions(ro, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
    std::string error;
    EXPECT_FALSE(RenderReportPdf(NumberedReport(ReportId::Item, 50), ro + "/out.pdf", &error));
    EXPECT_NE(error.find(ro + "/out.pdf"), std::string::npos) << error;
    // The failed write must not leave a partial file behind.
    EXPECT_FALSE(std::filesystem::exists(ro + "/out.pdf"));
}
