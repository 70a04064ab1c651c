// The two quantities the planning windows compute, each in one place:
//   production (生産数, OrderPlan.SEISAN) = shipments (出荷数) - stock (在庫数)
//   supply     (調達数, Supply.SUPPLY)    = need (必要数) - stock (在庫数)
// The production plan window, its save and velmo-cli plan take the first; the
// explosion, the procurement support window, its save and velmo-cli supply
// the second.
#pragma once
#include <string>

// The difference of two whole numbers as a plan row holds it. The values are
// read from columns or from typed text, so the difference may pass 64 bits
// (only typed text can be that large).
struct sPlanDifference {
    bool fits = true;     // within 64 bits
    long long whole = 0;  // the difference; beyond 64 bits the limit on its side
    double value = 0;     // the difference as the nearest double
    // The text of a computed cell: the whole number in plain decimal, or
    // beyond 64 bits the double's text.
    std::string Text() const;
};

// production = shipments - stock.
sPlanDifference Production(long long shipments, long long stock);

// supply = need - stock, as the support window shows it while stock is typed.
sPlanDifference Supply(long long need, long long stock);

// supply = need - stock as it is stored: exact within ±2^53 (what NEED and
// SUPPLY, doubles, hold exactly); false when it is out of that range.
bool ExactSupply(long long need, long long stock, long long& supply);
