// The two quantities of the planning windows: production = shipments - stock
// and supply = need - stock, as the grids show them while typing and as they
// are stored.
#include "core/planning/planrules.h"

#include <gtest/gtest.h>

#include <limits>

#include "common/exactsum.h"
#include "core/planning/productionplan.h"
#include "core/planning/supplylist.h"

namespace {

constexpr long long kMax = std::numeric_limits<long long>::max();
constexpr long long kMin = std::numeric_limits<long long>::min();

TEST(PlanRules, DifferencesAsTheGridsShowThem) {
    struct Case {
        long long a, b;
        bool fits;
        long long whole;
        const char* text;
    };
    // Typed text may hold any 64-bit number: a difference beyond 64 bits is
    // shown as the nearest double, never wrapped around.
    const Case cases[] = {
        {10, 4, true, 6, "6"},
        {4, 10, true, -6, "-6"},
        {kMax, 0, true, kMax, "9223372036854775807"},
        {kMax, -1, false, kMax, "9.22337203685478E18"},
        {kMin, 1, false, kMin, "-9.22337203685478E18"},
    };
    for (const Case& c : cases) {
        for (const sPlanDifference& d : {Production(c.a, c.b), Supply(c.a, c.b)}) {
            EXPECT_EQ(d.fits, c.fits) << c.a << " - " << c.b;
            EXPECT_EQ(d.whole, c.whole) << c.a << " - " << c.b;
            EXPECT_EQ(d.Text(), c.text) << c.a << " - " << c.b;
        }
    }
    // The production plan's recomputation and the support list's take them.
    PlanRow order = {"S1", "n", "9223372036854775807", "-1", ""};
    OrderFrameConfig().recompute(order);
    EXPECT_EQ(order[ocProduction], "9.22337203685478E18");
    PlanRow supply = {"", "", "ﾊﾟｰﾂ", "P", "n", "9223372036854775807", "-1", "", "0", "", "", "0", ""};
    SupRecompute(supply);
    EXPECT_EQ(supply[kSupSupply], "9.22337203685478E18");
    // A production beyond 64 bits is out of the column's range like any other.
    sOrderValues v = OrderValuesOf(order);
    EXPECT_EQ(v.production, kMax);
    EXPECT_EQ(OrderRangeMessage({v}), "品番[S1]の出荷数が -32768～32767 の範囲を超えています。\n保存できません。");
}

TEST(PlanRules, TheStoredSupplyIsExactWithinTwoToThe53) {
    struct Case {
        long long need, stock;
        bool exact;
        long long supply;
    };
    const Case cases[] = {
        {30, 12, true, 18},
        {12, 30, true, -18},
        {kMaxExactQuantity, 0, true, kMaxExactQuantity},
        {0, kMaxExactQuantity, true, -kMaxExactQuantity},
        {kMaxExactQuantity, -1, false, 0},
        {-kMaxExactQuantity, 1, false, 0},
        {kMax, kMin, false, 0},
    };
    for (const Case& c : cases) {
        long long supply = 99;
        EXPECT_EQ(ExactSupply(c.need, c.stock, supply), c.exact) << c.need << " - " << c.stock;
        EXPECT_EQ(supply, c.supply) << c.need << " - " << c.stock;
    }
}

}  // namespace
