// Exact sums of quantities over structure lines: the values are kept in 64
// bits, each product and the running sum in 128, and a result beyond ±2^53
// (the largest magnitude a double column such as NEED or INZU holds exactly)
// is refused, naming the item. The procurement explosion and the structure
// comparison add their products of quantities with this.
#pragma once
#include <string>

// The largest magnitude held exactly: 2^53.
constexpr long long kMaxExactQuantity = 9007199254740992LL;

class clsExactSum {
public:
    // Adds factor x value: the product of two 64-bit values is exact in 128
    // bits. A sum that has passed far beyond any result it could still give
    // is marked out of range at once and stays so, so that no sum of many
    // terms can wrap around.
    void AddProduct(long long factor, long long value) {
        if (over_) return;
        sum_ += static_cast<__int128>(factor) * value;
        if (sum_ > kGuard || sum_ < -kGuard) {
            over_ = true;
            sum_ = 0;
        }
    }
    void Add(long long value) { AddProduct(1, value); }
    // Adds ceil(factor x value x 100 / percent) (percent 1 to 100): what a
    // line with that yield asks of its child, exact in 128 bits (value is a
    // sum that fitted, so the product stays below 2^123).
    void AddProductOverYield(long long factor, long long value, int percent) {
        if (percent >= 100) return AddProduct(factor, value);
        if (over_) return;
        long long small = 0;
        if (!__builtin_mul_overflow(factor, value, &small) && !__builtin_mul_overflow(small, 100LL, &small) &&
            small < (1LL << 62) && small > -(1LL << 62)) {
            // The product fits well within 64 bits, as nearly every one
            // does: the division in 64 bits is several times cheaper.
            sum_ += small >= 0 ? (small + percent - 1) / percent : small / percent;
        } else {
            __int128 p = static_cast<__int128>(factor) * value * 100;
            sum_ += p >= 0 ? (p + percent - 1) / percent : p / percent;
        }
        if (sum_ > kGuard || sum_ < -kGuard) {
            over_ = true;
            sum_ = 0;
        }
    }
    // The sum lies within ±kMaxExactQuantity.
    bool Fits() const { return !over_ && sum_ <= kMaxExactQuantity && sum_ >= -kMaxExactQuantity; }
    // The sum; 0 when it does not fit.
    long long Value() const { return Fits() ? static_cast<long long>(sum_) : 0; }

private:
    // Terms are below 2^63 x 2^63; 2^120 keeps every sum far from 2^127.
    static constexpr __int128 kGuard = static_cast<__int128>(1) << 120;
    __int128 sum_ = 0;
    bool over_ = false;
};

// The refusal of a value out of range, naming the item and what the value is
// ("必要数", "員数"): "品番 X の必要数が扱える範囲(±9,007,199,254,740,992)を超えています。"
inline std::string ExactRangeMessage(const std::string& code, const std::string& what) {
    return "品番 " + code + " の" + what + "が扱える範囲(±9,007,199,254,740,992)を超えています。";
}
