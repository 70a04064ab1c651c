// Amounts in cents as the pattern "#,##0.##" shows them, for sums that must
// add up to the cent as shown (the five kinds of a cost and its total).
// Defined in ucommon.cpp beside FormatMoney, whose rounding they share.
#pragma once
#include <optional>
#include <string>

// The amount FormatMoney shows, in cents (FormatCents(*MoneyCents(v)) ==
// FormatMoney(v)); nothing when it is beyond ±10^17 cents or not finite.
std::optional<long long> MoneyCents(double v);
// "#,##0.##" of an amount in cents (cents / 100 as FormatMoney shows it).
std::string FormatCents(long long cents);
