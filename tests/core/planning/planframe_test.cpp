// The planning frame: states and enabled commands, the recomputation after
// an edit, Clear and the close questions, the CSV line rules, the settings.
#include <gtest/gtest.h>

#include "common/formats/sjis.h"
#include "core/planning/planframe.h"
#include "core/planning/productionplan.h"
#include "core/planning/supplylist.h"
#include "tests/support/testutil.h"

namespace {

// Same order as a real search: reset the window, enter the edit state, then set the rows. The
// first test shows that this order turns the commands on.
clsPlanFrame OrderFrameWithRows(std::vector<PlanRow> rows) {
    clsPlanFrame f(OrderFrameConfig());
    f.ResetWindow();
    f.SetEditState(true);
    f.SetRows(std::move(rows));
    return f;
}

TEST(PlanFrame, CommandsFollowTheStateAndTheRows) {
    clsPlanFrame f(OrderFrameConfig());
    f.ResetWindow();
    // Before any search, only the search controls are on.
    sPlanActions a = f.Actions();
    EXPECT_TRUE(a.searchControls);
    EXPECT_FALSE(a.save || a.clear || a.print || a.csv || a.view);
    EXPECT_EQ(a.closeHint, "閉じる");
    EXPECT_EQ(a.closeMenu, "閉じる(&X)");

    // A search that finds nothing: edit state, Clear on, the rest off.
    f.SetEditState(true);
    // An empty result still enters the edit state, and from there Clear is the only command left
    // on.
    f.SetRows({});
    a = f.Actions();
    EXPECT_FALSE(a.searchControls);
    EXPECT_TRUE(a.clear);
    EXPECT_FALSE(a.save || a.print || a.csv || a.view);
    EXPECT_EQ(a.closeHint, "戻る");
    EXPECT_EQ(a.closeMenu, "戻る(&X)");

    // Row layout: code, name, shipments, stock, production.
    f.SetRows({{"S1", "Set", "1", "0", "1"}});
    a = f.Actions();
    EXPECT_TRUE(a.save && a.print && a.csv && a.view && a.clear);

    // Leaving the edit state empties the grid.
    f.SetEditState(false);
    EXPECT_FALSE(f.HasRows());
    EXPECT_FALSE(f.Actions().print);
}

// Production is shipments minus stock, and text that is not an integer counts as 0. "12a" gives 0
// - 5 = -5, stock "" gives 10 - 0 = 10, and " 8 " gives 3. The typed text, spaces and all, is kept
// in the cell.
TEST(PlanFrame, EditRecomputesProductionAndKeepsTheTypedText) {
    struct Case {
        int column;
        std::string text;
        std::string shipments, stock, production;
    };
    const Case cases[] = {
        {ocShipments, "12", "12", "5", "7"}, {ocShipments, "12a", "12a", "5", "-5"},  // not an integer: 0
        {ocStock, "20", "10", "20", "-10"},                                           // negative production
        {ocStock, "", "10", "", "10"},       {ocShipments, " 8 ", " 8 ", "5", "3"},
    };
    for (const auto& c : cases) {
        clsPlanFrame f = OrderFrameWithRows({{"A1", "A", "10", "5", "5"}});
        ASSERT_TRUE(f.EditCell(0, c.column, c.text));
        EXPECT_EQ(f.Cell(0, ocShipments), c.shipments) << c.text;
        EXPECT_EQ(f.Cell(0, ocStock), c.stock) << c.text;
        EXPECT_EQ(f.Cell(0, ocProduction), c.production) << c.text;
        EXPECT_TRUE(f.Modified());
    }
    // The code, the name and the computed column are not edited.
    clsPlanFrame f = OrderFrameWithRows({{"A1", "A", "10", "5", "5"}});
    // These columns are refused, and row 1 does not exist in a one-row grid. None of these
    // refusals sets Modified.
    for (int col : {0, 1, 4, 7}) EXPECT_FALSE(f.EditCell(0, col, "9"));
    EXPECT_FALSE(f.EditCell(1, ocShipments, "9"));
    EXPECT_FALSE(f.Modified());
}

TEST(PlanFrame, EscPutsBackTheCellItsComputedCellsAndModified) {
    // Typed over an unchanged grid, and over a grid with an earlier change.
    for (bool changedBefore : {false, true}) {
        clsPlanFrame f = OrderFrameWithRows({{"A1", "A", "30", "4", "26"}, {"B1", "B", "3", "1", "2"}});
        if (changedBefore) f.EditCell(1, ocStock, "0");
        // BeginCellEdit records the cell as it is. Two keystrokes then recompute production to 90
        // - 4 = 86 before the cancel.
        f.BeginCellEdit(0, ocShipments);
        f.EditCell(0, ocShipments, "9");
        f.EditCell(0, ocShipments, "90");
        ASSERT_EQ(f.Cell(0, ocProduction), "86");
        // Returns 0 and puts back the cell, its computed production and Modified as they were at
        // BeginCellEdit. An earlier change to row B (stock 0, production 3 - 0 = 3) survives.
        EXPECT_EQ(f.CancelCellEdit(), 0);
        EXPECT_EQ(f.Rows()[0], (PlanRow{"A1", "A", "30", "4", "26"}));
        EXPECT_EQ(f.Modified(), changedBefore);
        EXPECT_EQ(f.Rows()[1], (PlanRow{"B1", "B", "3", changedBefore ? "0" : "1", changedBefore ? "3" : "2"}));
        // Nothing to put back once the editor has closed.
        EXPECT_EQ(f.CancelCellEdit(), -1);
    }
    // A confirmed edit stays.
    clsPlanFrame f = OrderFrameWithRows({{"A1", "A", "30", "4", "26"}});
    f.BeginCellEdit(0, ocStock);
    f.EditCell(0, ocStock, "5");
    // EndCellEdit closes the editor, so the next cancel returns -1 and 5 / 25 stay.
    f.EndCellEdit();
    EXPECT_EQ(f.CancelCellEdit(), -1);
    EXPECT_EQ(f.Rows()[0], (PlanRow{"A1", "A", "30", "5", "25"}));
    EXPECT_TRUE(f.Modified());
}

TEST(PlanFrame, EnterAndTabMoves) {
    clsPlanFrame order = OrderFrameWithRows({{"A1"}, {"B1"}, {"C1"}});
    clsPlanFrame supply(SupplyFrameConfig());
    supply.SetEditState(true);
    supply.SetRows({{}, {}});
    struct Case {
        const clsPlanFrame* frame;
        sPlanCell from;
        PlanMove move;
        sPlanCell to;
        std::vector<bool> hidden;
    };
    const PlanMove next = PlanMove::NextEditable, prev = PlanMove::PreviousEditable;
    const Case cases[] = {
        // Enter: the same column one row down (up with Shift), also in a
        // read-only column; the first and the last row stay.
        {&order, {0, ocShipments}, PlanMove::NextRow, {1, ocShipments}, {}},
        {&order, {1, ocName}, PlanMove::PreviousRow, {0, ocName}, {}},
        {&order, {2, ocStock}, PlanMove::NextRow, {2, ocStock}, {}},
        {&order, {0, ocProduction}, PlanMove::PreviousRow, {0, ocProduction}, {}},
        // Tab: 出荷数 → 在庫数 → the next row's 出荷数, passing 生産数, 品番, 通称名.
        {&order, {0, ocShipments}, next, {0, ocStock}, {}},
        {&order, {0, ocStock}, next, {1, ocShipments}, {}},
        {&order, {1, ocShipments}, prev, {0, ocStock}, {}},
        {&order, {1, ocCode}, next, {1, ocShipments}, {}},
        {&order, {1, ocProduction}, prev, {1, ocStock}, {}},
        {&order, {2, ocStock}, next, {2, ocStock}, {}},
        {&order, {0, ocShipments}, prev, {0, ocShipments}, {}},
        {&order, {2, ocProduction}, next, {2, ocProduction}, {}},
        // A column the user narrowed to nothing is passed over.
        {&order, {0, ocShipments}, next, {1, ocShipments}, {false, false, false, true, false}},
        // 在庫数 → the next row's 在庫数 in 発注支援.
        {&supply, {0, kSupStock}, next, {1, kSupStock}, {}},
        {&supply, {1, kSupStock}, prev, {0, kSupStock}, {}},
        {&supply, {0, kSupCode}, next, {0, kSupStock}, {}},
        {&supply, {1, kSupAmount}, prev, {1, kSupStock}, {}},
        {&supply, {1, kSupStock}, next, {1, kSupStock}, {}},
    };
    for (const auto& c : cases) {
        // MoveCell is const and only computes the target. At the first or last row the cell stays
        // put.
        sPlanCell to = c.frame->MoveCell(c.from, c.move, c.hidden);
        EXPECT_EQ(to, c.to) << "from " << c.from.row << "," << c.from.column << " move " << static_cast<int>(c.move)
                            << ": " << to.row << "," << to.column;
    }
    // Typing starts in the first editable cell on screen.
    EXPECT_EQ(order.FirstEditableCell(), (sPlanCell{0, ocShipments}));
    // Hiding the third column (index 2) makes typing start in 在庫数.
    EXPECT_EQ(order.FirstEditableCell({false, false, true}), (sPlanCell{0, ocStock}));
    EXPECT_EQ(supply.FirstEditableCell(), (sPlanCell{0, kSupStock}));
}

TEST(PlanFrame, CloseAsksOnlyAfterChanges) {
    clsPlanFrame f = OrderFrameWithRows({{"A1", "A", "10", "5", "5"}, {"B1", "B", "3", "1", "2"}});
    // In the edit state with nothing changed, closing simply leaves the edit state.
    EXPECT_EQ(f.CloseCommand(), PlanClose::Leave);
    EXPECT_FALSE(f.ExitNeedsQuestion());

    // Clear zeroes shipments, stock and production in every row, but keeps the codes. It also
    // marks the frame modified, so closing asks first.
    f.Clear();
    for (int r = 0; r < 2; ++r)
        for (int c : {ocShipments, ocStock, ocProduction}) EXPECT_EQ(f.Cell(r, c), "0");
    EXPECT_EQ(f.Cell(1, ocCode), "B1");
    EXPECT_EQ(f.CloseCommand(), PlanClose::AskLeave);
    EXPECT_TRUE(f.ExitNeedsQuestion());

    // Saved drops the modified mark, so closing no longer asks.
    f.Saved();
    EXPECT_EQ(f.CloseCommand(), PlanClose::Leave);
    EXPECT_FALSE(f.ExitNeedsQuestion());

    f.EditCell(0, ocStock, "1");
    // Leave exits the edit state and drops an unsaved edit's mark. The next close then closes the
    // window.
    f.Leave();
    EXPECT_FALSE(f.EditState());
    EXPECT_FALSE(f.Modified());
    EXPECT_EQ(f.CloseCommand(), PlanClose::CloseWindow);
}

TEST(PlanFrame, ClearRecomputesWhatFollowsFromTheClearedCells) {
    clsPlanFrame f(SupplyFrameConfig());
    f.SetEditState(true);
    f.SetRows({{"仕入先", "T1:東海ネジ", "ﾊﾟｰﾂ", "P-1", "Part", "60", "70", "-10", "10", "0", "箱", "120", "0"}});
    // Only the stock (70) is cleared. The figures after it follow from it: 60 - 0 = 60, then 6,
    // then 7,200, written with a thousands separator.
    f.Clear();
    EXPECT_EQ(f.Rows()[0], (PlanRow{"仕入先", "T1:東海ネジ", "ﾊﾟｰﾂ", "P-1", "Part", "60", "0", "60", "10", "6", "箱",
                                    "120", "7,200"}));
    EXPECT_TRUE(f.Modified());
}

TEST(PlanFrame, CsvFieldRule) {
    struct Case {
        std::string in, out;
    };
    const Case cases[] = {
        {"ABC", "ABC"},
        {"", ""},
        {"\"A B\"", " \"A  B\" "},
        {"a,b", " a,b "},
        {"x\ty", " x\ty "},
        {"\"q\"\"", "\"q\"\""},  // quotes stay as they are
        {"全角　空白", "全角　空白"},
    };
    // Text with an ASCII space, comma or tab gets a space on each side, and its ASCII spaces are
    // doubled. Quotes and the full-width space are left as they are.
    for (const auto& c : cases) EXPECT_EQ(PlanCsvField(c.in), c.out) << c.in;
}

TEST(PlanFrame, CsvBytesOfTheProductionPlan) {
    // The code and name are quoted first, and the field rule is applied afterwards. So `Set "A",
    // big` becomes `"Set "A", big"` and then ` "Set  "A",  big" `. Numbers stay unquoted and as
    // typed ("12a"). The bytes are Shift JIS with CRLF line ends.
    clsPlanFrame f = OrderFrameWithRows({{"S-1", "Set \"A\", big", "12a", "3", "-3"}, {"B1", "本体", "5", "0", "5"}});
    std::string expected =
        "品番,通称名,出荷数,在庫数,生産数\r\n"
        "\"S-1\", \"Set  \"A\",  big\" ,12a,3,-3\r\n"
        "\"B1\",\"本体\",5,0,5\r\n";
    EXPECT_EQ(f.CsvBytes(), ToSjis(expected));
}

TEST(PlanFrame, SettingsRoundTripUnderTheWindowsKeys) {
    TempDir dir;
    IniFile ini(dir.File("Velmo.ini"));
    sPlanFrameConfig config = OrderFrameConfig();

    // Nothing stored: both boxes checked, tool bar first, no widths (the
    // window sizes the columns).
    sPlanFrameSettings s = LoadPlanFrameSettings(ini, config.keys);
    EXPECT_TRUE(s.checks[0] && s.checks[1]);
    EXPECT_TRUE(s.toolBarFirst);
    const std::optional<int> none;
    // A width that was never stored reads as none.
    EXPECT_EQ(LoadPlanGridWidths(ini, config), (std::vector<std::optional<int>>{none, none, none, none, none}));

    s.checks = {false, true};
    s.toolBarFirst = false;
    s.break2 = true;
    s.width1 = 210;
    SavePlanFrameSettings(ini, config.keys, s);
    SavePlanGridWidths(ini, config, {80, 200, 60, 60, 70});
    EXPECT_EQ(ini.ReadString("PREFORM", "CHKS_SET_OR", ""), "0");
    EXPECT_EQ(ini.ReadString("PREFORM", "CHKS_BODY_OR", ""), "1");
    EXPECT_EQ(ini.ReadString("PREFORM", "OCOOL_1", ""), "2");
    EXPECT_EQ(ini.ReadString("PREFORM", "OCOOL_2", ""), "1");
    EXPECT_EQ(ini.ReadString("PREFORM", "OCOOL_2B", ""), "1");
    // The grid width keys count from 0, so OGRIDW4 holds the fifth width, 70.
    EXPECT_EQ(ini.ReadString("PREFORM", "OGRIDW4", ""), "70");

    sPlanFrameSettings back = LoadPlanFrameSettings(ini, config.keys);
    EXPECT_FALSE(back.checks[0]);
    EXPECT_TRUE(back.checks[1]);
    EXPECT_FALSE(back.toolBarFirst);
    EXPECT_TRUE(back.break2);
    EXPECT_EQ(back.width1, 210);
    EXPECT_EQ(LoadPlanGridWidths(ini, config), (std::vector<std::optional<int>>{80, 200, 60, 60, 70}));
    // A width without a value is not written; the one stored stays.
    SavePlanGridWidths(ini, config, {90, none, none, none, none});
    EXPECT_EQ(LoadPlanGridWidths(ini, config), (std::vector<std::optional<int>>{90, 200, 60, 60, 70}));

    // A hidden column reads as 0 whatever is stored; a width that is no
    // number as none.
    config.columns[1].hidden = true;
    // A hidden column reads 0 even with 200 stored for it.
    EXPECT_EQ(LoadPlanGridWidths(ini, config)[1], 0);
    ini.WriteString("PREFORM", "OGRIDW2", "wide");
    EXPECT_EQ(LoadPlanGridWidths(ini, config)[2], none);
}

TEST(PlanFrame, ColumnsWithoutAStoredWidthFitTheirTextAndTheWindow) {
    sPlanFrameConfig config = OrderFrameConfig();  // 通称名 is the wide column
    const std::optional<int> none;
    struct Case {
        const char* what;
        std::vector<sPlanColumnFit> columns;  // stored, header, content
        int available;
        std::vector<int> widths;
    };
    const Case cases[] = {
        {"header or content, whichever is wider",
         {{none, 40, 90}, {none, 50, 200}, {none, 50, 30}, {none, 50, 0}, {none, 50, 60}},
         1000,
         {90, 200, 50, 50, 60}},
        {"a stored width wins, also 0",
         {{120, 40, 90}, {none, 50, 200}, {0, 50, 30}, {none, 50, 0}, {none, 50, 60}},
         1000,
         {120, 200, 0, 50, 60}},
        {"the name gives up what is missing",
         {{none, 40, 90}, {none, 50, 200}, {none, 50, 30}, {none, 50, 0}, {none, 50, 60}},
         400,
         {90, 150, 50, 50, 60}},
        {"but not below its header",
         {{none, 40, 90}, {none, 50, 200}, {none, 50, 30}, {none, 50, 0}, {none, 50, 60}},
         200,
         {90, 50, 50, 50, 60}},
        {"a stored name keeps its width",
         {{none, 40, 90}, {300, 50, 200}, {none, 50, 30}, {none, 50, 0}, {none, 50, 60}},
         400,
         {90, 300, 50, 50, 60}},
    };
    // The name is the only wide column here. Case 3: 90+200+50+50+60 = 450 against 400, so the
    // name gives up 50. Case 4 would need -50, so the name is held at its header, 50. A stored
    // name is never shrunk, even when the total overflows.
    for (const auto& c : cases) EXPECT_EQ(PlanFitWidths(config, c.columns, c.available), c.widths) << c.what;

    // Two wide columns share the cut in proportion to their room; the
    // hidden 品区分 of 発注支援 stays 0.
    sPlanFrameConfig supply = SupplyFrameConfig();
    std::vector<sPlanColumnFit> fit(kSupColumnCount, sPlanColumnFit{none, 50, 50});
    fit[kSupTehaiSaki].content = 350;  // 300 beyond its header
    fit[kSupName].content = 150;       // 100 beyond
    fit[kSupHinKbn].content = 80;
    // The width available is 200 short of the fitted total. The two wide columns have 300 and 100
    // of room beyond their headers, so the 200 is split 150 and 50.
    std::vector<int> w = PlanFitWidths(supply, fit, 50 * 10 + 350 + 150 - 200);
    EXPECT_EQ(w[kSupTehaiSaki], 200);
    EXPECT_EQ(w[kSupName], 100);
    EXPECT_EQ(w[kSupHinKbn], 0);
    EXPECT_EQ(w[kSupNeed], 50);
}

}  // namespace
