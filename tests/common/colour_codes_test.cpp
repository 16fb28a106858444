// The game's colour codes in names, by the engine's rule.

#include "common/colour_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace fragtally {
namespace {

// Runs byte strings through ColourRuns and StripColourCodes and compares the results with the runs
// and the plain text that each table row expects. The parameterised suite turns every row into a
// test named after the row, so row names have to be unique and made of characters GoogleTest
// accepts. A separate test walks the characters from '0' to 'z' through IsColourCode and
// ColourOfCode.
struct ColourCase {
  const char* name;
  // A std::string rather than a const char*, so that a row can hold a NUL byte when its length is
  // given.
  std::string bytes;
  std::vector<ColourRun> runs;
  std::string stripped;
};

// 'a' is 97 - 48 = 49, which modulo 8 is colour 1; 'H' is 24, colour 0; 'z' is 74, colour 2. The
// second of two carets can still start a code, so ^^1x is a plain ^ and then x in colour 1. Codes
// with no text after them leave no run.
const std::vector<ColourCase> kCases = {
    {"Empty", "", {}, ""},
    {"NoCodes", "Anarki", {{kDefaultColour, "Anarki"}}, "Anarki"},
    {"TextBeforeTheFirstCodeHasNoColour",
     "Ann^1Red",
     {{kDefaultColour, "Ann"}, {1, "Red"}},
     "AnnRed"},
    {"CodesInsideAName", "^1Ra^7ze^4r", {{1, "Ra"}, {7, "ze"}, {4, "r"}}, "Razer"},
    {"EightIsZeroAgain", "^8dark^9red", {{0, "dark"}, {1, "red"}}, "darkred"},
    {"LettersColourToo", "^afoo^Hbar^zq", {{1, "foo"}, {0, "bar"}, {2, "q"}}, "foobarq"},
    {"DoubleCaretIsText", "a^^ b^^", {{kDefaultColour, "a^^ b^^"}}, "a^^ b^^"},
    {"DoubleCaretBeforeACode", "^^1x", {{kDefaultColour, "^"}, {1, "x"}}, "^x"},
    {"DoubleCaretBeforeALetter", "a^^bc", {{kDefaultColour, "a^"}, {2, "c"}}, "a^c"},
    {"TrailingCaretIsText", "Bob^", {{kDefaultColour, "Bob^"}}, "Bob^"},
    {"CaretBeforePunctuationIsText", "^!a^ b", {{kDefaultColour, "^!a^ b"}}, "^!a^ b"},
    {"CaretBeforeANonAsciiByteIsText",
     "^\xe9t\xe9",
     {{kDefaultColour, "^\xe9t\xe9"}},
     "^\xe9t\xe9"},
    {"CodeBeforeANonAsciiByte", "^3\xe9", {{3, "\xe9"}}, "\xe9"},
    {"OnlyCodes", "^1^2^3", {}, ""},
    {"LastOfNeighbouringCodesWins", "^1^2x", {{2, "x"}}, "x"},
    {"SameColourAgainIsOneRun", "^1a^1b", {{1, "ab"}}, "ab"},
    {"CodeAtTheEnd", "Ann^7", {{kDefaultColour, "Ann"}}, "Ann"},
    {"NulIsAByteLikeAnyOther",
     std::string("a\0^1b", 5),
     {{kDefaultColour, std::string("a\0", 2)}, {1, "b"}},
     std::string("a\0b", 3)},
};

class ColourCodesTest : public ::testing::TestWithParam<ColourCase> {};

TEST_P(ColourCodesTest, RunsAndStrippedText) {
  EXPECT_EQ(ColourRuns(GetParam().bytes), GetParam().runs);
  EXPECT_EQ(StripColourCodes(GetParam().bytes), GetParam().stripped);
}

INSTANTIATE_TEST_SUITE_P(Names, ColourCodesTest, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(ColourCodes, EveryCodeCharacterGivesItsColour) {
  // The engine's table: (character - '0') modulo 8, for every letter and digit.
  for (char ch = '0'; ch <= 'z'; ++ch) {
    const std::string code = std::string("^") + ch;
    // The range also crosses the punctuation between digits and letters, which must not count as a
    // code.
    const bool alnum = (ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a');
    EXPECT_EQ(IsColourCode(code, 0), alnum) << code;
    if (alnum) {
      EXPECT_EQ(ColourOfCode(ch), (ch - '0') % 8) << code;
    }
  }
  EXPECT_FALSE(IsColourCode("^", 0));
  // The offset has to be that of the caret itself, here 1.
  EXPECT_FALSE(IsColourCode("a^1", 0));
  EXPECT_TRUE(IsColourCode("a^1", 1));
}

}  // namespace
}  // namespace fragtally
