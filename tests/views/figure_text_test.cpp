/*
 * Pins how figures become text: percentages, plain counts, hundredths and two-decimal numbers. A
 * percentage takes two steps, first a factor computed once from a whole tally and then that factor
 * applied to a count, and the tests go through both because the single-precision factor decides
 * how some halves round. The other tests cover signs, separators, the dash for a missing ratio and
 * the room a caller must provide.
 */
#include "views/figure_text.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <optional>
#include <string>

namespace fragtally {
namespace {

// The whole total sits in one slot, as these tests need a known sum and not a spread over the
// weapons.
KillTally TallyWithTotal(std::int32_t total) {
  KillTally kills{};
  kills[7] = total;
  return kills;
}

struct PercentCase {
  const char* name;
  std::int32_t count;
  std::int32_t total;
  char separator;
  const char* expected;
};

class PercentageTest : public ::testing::TestWithParam<PercentCase> {};

// The count need not stand in the tally itself: the factor carries all that is needed of the
// total.
TEST_P(PercentageTest, FormatsShareOfTotal) {
  const PercentCase& c = GetParam();
  const float factor = PercentageFactor(TallyWithTotal(c.total));
  EXPECT_EQ(FormatPercentage(c.count, factor, c.separator), c.expected);
}

// Halves such as 49 of 400 (12.25) and 3 of 16 (18.75) round up to 12.3 and 18.8. A total of zero
// must give "0.0%" and not the text of a division by zero.
INSTANTIATE_TEST_SUITE_P(
    Table, PercentageTest,
    ::testing::Values(
        // 6.25 exactly after the single-precision steps: the half goes away from zero.
        PercentCase{"OneOf16", 1, 16, '.', "6.3%"},
        // 7 / 112 is 6.25, but the single-precision factor makes it just below.
        PercentCase{"SevenOf112", 7, 112, '.', "6.2%"}, PercentCase{"TwoOf3", 2, 3, '.', "66.7%"},
        PercentCase{"OneOf3", 1, 3, '.', "33.3%"},
        PercentCase{"FortyNineOf400", 49, 400, '.', "12.3%"},
        PercentCase{"TenOf10", 10, 10, '.', "100.0%"},
        PercentCase{"ThreeOf16", 3, 16, '.', "18.8%"}, PercentCase{"NoneOf16", 0, 16, '.', "0.0%"},
        PercentCase{"TotalZero", 0, 0, '.', "0.0%"},
        PercentCase{"DecimalComma", 1, 3, ',', "33,3%"},
        PercentCase{"LargeTotal", 1234567, 9999999, '.', "12.3%"}),
    [](const ::testing::TestParamInfo<PercentCase>& param) {
      return std::string(param.param.name);
    });

// EXPECT_EQ compares floats exactly, so a factor that is off by its last bit fails.
TEST(PercentageFactorTest, TakesTheProductWithTheDoubleConstant) {
  // A single-precision 0.01 would give 10.000001 here.
  EXPECT_EQ(PercentageFactor(TallyWithTotal(10)), 10.0F);
  // An empty tally gives the factor 0, which turns any finite count into zero percent.
  EXPECT_EQ(PercentageFactor(KillTally{}), 0.0F);
}

// Three equal entries give a third each. Were captures left out of the sum, the total would be 2
// and the text "50.0%".
TEST(PercentageFactorTest, CountsCapturesInTheTotal) {
  KillTally kills{};
  kills[7] = 1;
  kills[8] = 1;
  kills[kCaptureSlot] = 1;
  const float factor = PercentageFactor(kills);
  EXPECT_EQ(FormatPercentage(kills[kCaptureSlot], factor, '.'), "33.3%");
}

// 1 of 16 is 62.5 tenths of a percent. Rounding halves upward instead of away from zero would give
// -62 for the negative count.
TEST(PercentTenthsTest, RoundsNegativeHalvesAwayFromZero) {
  const float factor = PercentageFactor(TallyWithTotal(16));
  EXPECT_EQ(PercentTenths(1, factor), 63);
  EXPECT_EQ(PercentTenths(-1, factor), -63);
  EXPECT_EQ(FormatPercentage(-1, factor, '.'), "-6.3%");
}

TEST(CountTextTest, PlainDigits) {
  EXPECT_EQ(CountText(0), "0");
  EXPECT_EQ(CountText(1234567), "1234567");
  EXPECT_EQ(CountText(-5), "-5");
}

// The input is a whole number of hundredths, so 5 needs two padding zeros to read 0.05, and the
// sign stands before the whole part: -150 is -1.50.
TEST(KdTextTest, HasTwoDecimalsAndTheGivenSeparator) {
  EXPECT_EQ(HundredthsText(268, '.'), "2.68");
  EXPECT_EQ(HundredthsText(13, ','), "0,13");
  EXPECT_EQ(HundredthsText(5, '.'), "0.05");
  EXPECT_EQ(HundredthsText(400, '.'), "4.00");
  EXPECT_EQ(HundredthsText(0, '.'), "0.00");
  EXPECT_EQ(HundredthsText(-150, '.'), "-1.50");
  EXPECT_EQ(KdText(268, ','), "2,68");
  EXPECT_EQ(KdText(std::nullopt, '.'), "\xE2\x80\x93");  // "–"
}

TEST(KdTextTest, TheWidestHundredthsFitTheirRoom) {
  // The writer's room is all a row writer keeps for a K/D: the lowest value
  // is the longest text, and nothing is written past its end.
  const std::int64_t lowest = std::numeric_limits<std::int64_t>::min();
  // The lowest value has no positive counterpart in 64 bits, so plain negation would overflow. Its
  // text has 21 characters: the sign, 17 digits, the separator and two decimals.
  EXPECT_EQ(HundredthsText(lowest, '.'), "-92233720368547758.08");
  EXPECT_EQ(HundredthsText(std::numeric_limits<std::int64_t>::max(), ','), "92233720368547758,07");
  // One byte more than the writer may use; the "x" in it shows a write past the allowed room.
  char room[kMaxHundredthsText + 1];
  room[kMaxHundredthsText] = 'x';
  const char* end = WriteHundredths(room, lowest, '.');
  EXPECT_LE(end - room, static_cast<std::ptrdiff_t>(kMaxHundredthsText));
  EXPECT_EQ(room[kMaxHundredthsText], 'x');
}

// -0.004 rounds to zero and must lose its sign, or it would read "-0.00".
TEST(TwoDecimalsTest, RoundsToTwoDecimalsAndNeverShowsMinusZero) {
  EXPECT_EQ(TwoDecimals(25.0), "25.00");
  EXPECT_EQ(TwoDecimals(8.333333333333334), "8.33");
  EXPECT_EQ(TwoDecimals(-3.456), "-3.46");
  EXPECT_EQ(TwoDecimals(-0.004), "0.00");
  EXPECT_EQ(TwoDecimals(0.0), "0.00");
}

}  // namespace
}  // namespace fragtally
