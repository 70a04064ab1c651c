/*
 * Production and supply quantities as the difference of two long long counts: the exact difference
 * when it fits, else a saturated whole beside the floating value that Text shows. ExactSupply
 * accepts only an exact difference within ±kMaxExactQuantity and sets 0 otherwise.
 */
#include "core/planning/planrules.h"

#include <limits>

#include "common/exactsum.h"
#include "common/ucommon.h"

namespace {

sPlanDifference Difference(long long a, long long b) {
    sPlanDifference d;
    d.value = static_cast<double>(a) - static_cast<double>(b);
    d.fits = !__builtin_sub_overflow(a, b, &d.whole);
    // LLONG_MAX minus -1 gives whole LLONG_MAX.
    if (!d.fits) d.whole = a < b ? std::numeric_limits<long long>::min() : std::numeric_limits<long long>::max();
    return d;
}

}  // namespace

std::string sPlanDifference::Text() const { return fits ? std::to_string(whole) : FloatToStr(value); }

sPlanDifference Production(long long shipments, long long stock) { return Difference(shipments, stock); }

sPlanDifference Supply(long long need, long long stock) { return Difference(need, stock); }

bool ExactSupply(long long need, long long stock, long long& supply) {
    sPlanDifference d = Supply(need, stock);
    bool exact = d.fits && d.whole <= kMaxExactQuantity && d.whole >= -kMaxExactQuantity;
    supply = exact ? d.whole : 0;
    return exact;
}
