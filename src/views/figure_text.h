#pragma once
// Figures as the grids show them: counts as plain decimal digits, and the
// share of each kill slot in all of a player's kills and captures with one
// decimal, halves rounded away from zero. Independent of the C library's
// locale: the decimal separator is given by the caller.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "parse/roster.h"

namespace fragtally {

// The percentage factor 100 / total, as a single-precision value computed in
// the steps the figures have always been shown with: total (all 12 slots,
// summed as a 32-bit integer) stored as float, times the double 0.01 and
// stored as float, then the double reciprocal stored as float. 0 for a total
// of 0. The single-precision steps decide the last digit in some cases: 7 of
// 112 reads 6.2, not 6.3.
float PercentageFactor(const KillTally& kills);

// count × factor in tenths, taken exactly and rounded half away from zero.
std::int64_t PercentTenths(std::int32_t count, float factor);

// count × factor with one decimal, the given decimal separator and "%":
// "6.3%", "33,3%". Digits only, no grouping.
std::string FormatPercentage(std::int32_t count, float factor, char decimalSeparator);

// A count as plain decimal digits, a minus sign only when negative.
std::string CountText(std::int64_t count);

// What stands for a K/D that does not exist (deaths 0) in text: "–" (U+2013).
inline constexpr std::string_view kNoRatioText = "\xE2\x80\x93";
// Hundredths with two decimals and the given separator: "2.68", "0,13", "-1.50".
std::string HundredthsText(std::int64_t hundredths, char decimalSeparator);
// The same text written at out, which has room for kMaxHundredthsText bytes;
// returns the end of what it wrote. For outputs of many rows.
inline constexpr std::size_t kMaxHundredthsText = 24;
char* WriteHundredths(char* out, std::int64_t hundredths, char decimalSeparator);
// A K/D for text and the window: HundredthsText, or kNoRatioText when there is none.
std::string KdText(const std::optional<std::int64_t>& hundredths, char decimalSeparator);

// Two decimals with a point, the way the rating is shown: "25.00", and
// "0.00" for any value that rounds to zero. Independent of the C library's
// locale.
std::string TwoDecimals(double value);

}  // namespace fragtally
