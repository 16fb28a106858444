/*
 * Turns counts, hundredths and shares of a total into text. A percentage takes three steps:
 * PercentageFactor reduces a whole tally to one float, PercentTenths multiplies a count by it in
 * integer arithmetic and rounds, and FormatPercentage places the digits. The factor depends only
 * on the tally, so a caller computes it once and reuses it for every slot. Digits come from
 * std::to_chars, which ignores the locale.
 */
#include "views/figure_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace fragtally {

float PercentageFactor(const KillTally& kills) {
  // Summed with 32-bit wrap-around, as a 32-bit counter sum behaves.
  std::uint32_t sum = 0;
  for (const std::int32_t k : kills) sum += static_cast<std::uint32_t>(k);
  const auto total = static_cast<std::int32_t>(sum);

  // Each narrowing to float matters for the last digit. For a total of 112, 1.12 is stored
  // slightly high and its reciprocal slightly low, so 7 kills come to just under 62.5 tenths and
  // round to 62.
  float f = static_cast<float>(total);
  f = static_cast<float>(0.01 * static_cast<double>(f));
  if (f != 0.0F) f = static_cast<float>(1.0 / static_cast<double>(f));
  return f;
}

std::int64_t PercentTenths(std::int32_t count, float factor) {
  if (count == 0 || factor == 0.0F || !std::isfinite(factor)) return 0;
  // factor = mantissa × 2^exponent with an integer mantissa of at most 24 bits,
  // so count × factor × 10 = |count| × mantissa × 10 × 2^exponent, where the
  // integer part is below 2^59 and fits 64 bits exactly.
  int exponent = 0;
  // For count 1 and factor 6.25, frexp gives 0.78125 and 3, so the mantissa is 13107200 and the
  // exponent ends at -21. The product 131072000 shifted right by 21 is 62 with a remainder of
  // exactly half a unit, which rounds to 63.
  const double fraction = std::frexp(static_cast<double>(factor), &exponent);  // in [0.5, 1)
  const auto mantissa = static_cast<std::int64_t>(std::ldexp(fraction, 24));
  exponent -= 24;
  const bool negative = (count < 0) != (mantissa < 0);
  const std::uint64_t magnitude = static_cast<std::uint64_t>(std::llabs(count)) *
                                  static_cast<std::uint64_t>(std::llabs(mantissa)) * 10U;
  std::uint64_t tenths = 0;
  if (exponent >= 0) {
    // Only a factor of 2^24 or more gets here; PercentageFactor never exceeds 100.
    if (exponent > 4) throw std::out_of_range("percentage factor out of range");
    // A shift of at most 4 keeps a product below 2^59 under 2^63, so it still fits the signed
    // result.
    tenths = magnitude << exponent;
  } else if (exponent < -62) {
    tenths = 0;  // below 2^59 / 2^63: under a half
  } else {
    const int shift = -exponent;
    // The shift is 1 to 62 here, so half a unit is at least 1 and a product without remainder is
    // not rounded up.
    const std::uint64_t unit = std::uint64_t{1} << shift;
    tenths = magnitude >> shift;
    const std::uint64_t remainder = magnitude & (unit - 1);
    if (remainder >= unit / 2) ++tenths;  // halves away from zero (on the magnitude)
  }
  const auto value = static_cast<std::int64_t>(tenths);
  return negative ? -value : value;
}

std::string CountText(std::int64_t count) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, count);
  return std::string(buffer, result.ptr);
}

std::string FormatPercentage(std::int32_t count, float factor, char decimalSeparator) {
  const std::int64_t tenths = PercentTenths(count, factor);
  // The sign is split off first because -5 tenths divided by 10 gives 0 and would lose it; this
  // way it reads "-0.5%".
  const std::uint64_t magnitude =
      tenths < 0 ? static_cast<std::uint64_t>(-tenths) : static_cast<std::uint64_t>(tenths);
  std::string text = tenths < 0 ? "-" : "";
  text += CountText(static_cast<std::int64_t>(magnitude / 10));
  text += decimalSeparator;
  text += static_cast<char>('0' + magnitude % 10);
  text += '%';
  return text;
}

char* WriteHundredths(char* out, std::int64_t hundredths, char decimalSeparator) {
  // Negating as unsigned also covers the smallest 64-bit value, which has no positive counterpart
  // in the signed type.
  const std::uint64_t magnitude = hundredths < 0 ? 0 - static_cast<std::uint64_t>(hundredths)
                                                 : static_cast<std::uint64_t>(hundredths);
  if (hundredths < 0) *out++ = '-';
  out = std::to_chars(out, out + 20, magnitude / 100).ptr;
  *out++ = decimalSeparator;
  *out++ = static_cast<char>('0' + magnitude % 100 / 10);
  *out++ = static_cast<char>('0' + magnitude % 10);
  return out;
}

std::string HundredthsText(std::int64_t hundredths, char decimalSeparator) {
  char buffer[kMaxHundredthsText];
  return std::string(buffer, WriteHundredths(buffer, hundredths, decimalSeparator));
}

std::string KdText(const std::optional<std::int64_t>& hundredths, char decimalSeparator) {
  return hundredths ? HundredthsText(*hundredths, decimalSeparator) : std::string(kNoRatioText);
}

std::string TwoDecimals(double value) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  std::string text(buffer, result.ptr);
  // The sign is checked after rounding, since -0.004 only becomes "-0.00" once it is formatted.
  if (text == "-0.00") text = "0.00";
  return text;
}

}  // namespace fragtally
