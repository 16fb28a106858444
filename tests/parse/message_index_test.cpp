/*
 * Checks the search for obituary texts in a log line: which texts occur, where each first begins,
 * and which table entry they decide. Build gives each distinct text an id, shared by equal texts.
 * Find returns a mask with one bit per id found and writes one more than the text's offset into an
 * array at that id. AnswerFromFirstText is a shortcut that either gives the same decision or
 * declines, and Decided works the decision out through Find so that the two can be compared. The
 * tests call Build before any query, and some call it again on the same index with other tables.
 */
#include "parse/message_index.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>
#include <string_view>

namespace fragtally {
namespace {

using KillerTable = std::array<std::string_view, 2 * kKillerEntries>;

// The killer table holds two texts per entry: for entry i the prefix stands at 2 * i and the
// suffix, which may be empty, at 2 * i + 1. KillerText takes such a text index, while KillerNeeds
// takes the entry; for deaths the two are the same number.
class MessageIndexTest : public ::testing::Test {
 protected:
  void SetUp() override { FillCatalogue(); }
  // The argument must be a real id from 0 to 63, since a shift outside that range is undefined.
  // Rule out kNoText before calling this.
  std::uint64_t Bit(int text) { return std::uint64_t{1} << text; }
};

TEST_F(MessageIndexTest, EqualTextsShareOneIdAndEmptySuffixesNeedNothing) {
  MessageIndex index;
  index.Build(KillerMessages, DeathMessages);
  ASSERT_TRUE(index.usable());
  // Entries 4 and 6 both open with " ate ".
  EXPECT_EQ(index.KillerText(8), index.KillerText(12));
  // The two entries differ in their suffixes alone, so it is the suffix that tells them apart.
  EXPECT_NE(index.KillerText(9), index.KillerText(13));
  // Text 1 is the empty suffix of entry 0. It gets no id, and so entry 0 needs only the bit of its
  // prefix.
  EXPECT_EQ(index.KillerText(1), MessageIndex::kNoText);
  EXPECT_EQ(index.KillerNeeds(0), Bit(index.KillerText(0)));
  EXPECT_EQ(index.KillerNeeds(4), Bit(index.KillerText(8)) | Bit(index.KillerText(9)));
  EXPECT_EQ(index.DeathNeeds(10), Bit(index.DeathText(10)));
}

TEST_F(MessageIndexTest, FindsTheFirstOccurrenceOfEveryText) {
  MessageIndex index;
  index.Build(KillerMessages, DeathMessages);
  // Long enough for the sixteen-byte steps, with the texts at odd places
  // and " cratered." twice.
  const std::string_view line =
      "x cratered.y Ann^7 ate Bob^7's rocket and then cratered. again and again!";
  std::array<std::ptrdiff_t, 64> first{};
  const std::uint64_t found = index.Find(line, first);
  const int ate = index.KillerText(12);
  const int rocket = index.KillerText(13);
  const int cratered = index.DeathText(10);
  EXPECT_EQ(found, Bit(ate) | Bit(rocket) | Bit(cratered));
  // The stored value is the offset plus one: the text begins at offset 1, behind the x, which
  // gives 2. The second occurrence further on must not overwrite it.
  EXPECT_EQ(first[static_cast<std::size_t>(cratered)], 2);
  EXPECT_EQ(first[static_cast<std::size_t>(ate)], 19);
  EXPECT_EQ(first[static_cast<std::size_t>(rocket)], 29);
  EXPECT_EQ(index.Find("no message here, none at all", first), 0U);
}

// Each text alone, at every place in lines of several lengths: at the
// line's end (where fewer than eight bytes follow its start), across the
// sixteen-byte steps, and behind bytes that open other texts.
TEST_F(MessageIndexTest, FindsEveryTextAtEveryPlace) {
  MessageIndex index;
  index.Build(KillerMessages, DeathMessages);
  std::vector<std::string_view> texts(KillerMessages.begin(), KillerMessages.end());
  texts.insert(texts.end(), DeathMessages.begin(), DeathMessages.end());
  std::array<std::ptrdiff_t, 64> first{};
  for (const std::string_view text : texts) {
    // Empty suffixes have no id and cannot be searched for.
    if (text.empty()) continue;
    int id = MessageIndex::kNoText;
    // Looks the id up by comparing texts, first among the killers and then among the deaths. The
    // first match is enough because equal texts share one id.
    for (int i = 0; i < 2 * kKillerEntries && id == MessageIndex::kNoText; ++i) {
      if (KillerMessages[static_cast<std::size_t>(i)] == text) id = index.KillerText(i);
    }
    for (int i = 0; i < kDeathEntries && id == MessageIndex::kNoText; ++i) {
      if (DeathMessages[static_cast<std::size_t>(i)] == text) id = index.DeathText(i);
    }
    ASSERT_NE(id, MessageIndex::kNoText) << text;
    // Forty offsets move the text's start through more than two sixteen-byte steps.
    for (std::size_t before = 0; before < 40; ++before) {
      for (const std::size_t after : {0UL, 1UL, 7UL, 20UL}) {
        // The filler in front is made of spaces or apostrophes, bytes with which the texts
        // themselves open, so the search meets many false starts before the real one.
        const std::string line = std::string(before, before % 3 == 0 ? ' ' : '\'') +
                                 std::string(text) + std::string(after, 'x');
        const std::uint64_t found = index.Find(line, first);
        // Only this text's bit is tested, so other texts that the line may happen to contain do no
        // harm.
        ASSERT_NE(found & Bit(id), 0U) << line;
        EXPECT_EQ(first[static_cast<std::size_t>(id)], static_cast<std::ptrdiff_t>(before) + 1)
            << line;
        // One byte less of the text is not the text.
        const std::string cut = line.substr(0, before + text.size() - 1);
        EXPECT_EQ(index.Find(cut, first) & Bit(id), 0U) << cut;
      }
    }
  }
}

// The places inside a found text are passed over only where no text can
// begin: texts that begin inside another (" caught by " in " was caught by ")
// or that run on past its end (" by Zed") are still found, wherever the
// sixteen-byte steps fall.
TEST_F(MessageIndexTest, TextsThatBeginInsideAFoundTextAreFound) {
  // A copy, so the changed entries stay within this test.
  std::array<std::string_view, kDeathEntries> deaths = DeathMessages;
  deaths[0] = " caught by ";
  deaths[1] = " by Zed";
  MessageIndex index;
  index.Build(KillerMessages, deaths);
  ASSERT_TRUE(index.usable());
  const int caught = index.KillerText(0);
  const int inner = index.DeathText(0);
  const int runsOn = index.DeathText(1);
  std::array<std::ptrdiff_t, 64> first{};
  for (std::size_t before = 0; before < 24; ++before) {
    // With nothing in front, the long text begins at offset 5, the inner one at 9 and the one that
    // runs on at 16; plus one, these are the 6, 10 and 17 expected below.
    const std::string line = std::string(before, 'x') + "Ann^7 was caught by Zed^7";
    const std::uint64_t found = index.Find(line, first);
    const auto at = static_cast<std::ptrdiff_t>(before);
    EXPECT_EQ(found, Bit(caught) | Bit(inner) | Bit(runsOn)) << line;
    EXPECT_EQ(first[static_cast<std::size_t>(caught)], at + 6) << line;
    EXPECT_EQ(first[static_cast<std::size_t>(inner)], at + 10) << line;
    EXPECT_EQ(first[static_cast<std::size_t>(runsOn)], at + 17) << line;
  }
}

// The second Build with the normal tables must make the index usable again, so nothing of the
// earlier refusal may remain in it.
TEST_F(MessageIndexTest, AOneByteTextMakesTheIndexUnusable) {
  KillerTable killers = KillerMessages;
  killers[0] = "!";
  MessageIndex index;
  index.Build(killers, DeathMessages);
  EXPECT_FALSE(index.usable());
  index.Build(KillerMessages, DeathMessages);
  EXPECT_TRUE(index.usable());
}

// What the texts of a line decide, the long way: Find, then the entries in
// table order.
MessageIndex::Answer Decided(const MessageIndex& index, std::string_view line) {
  std::array<std::ptrdiff_t, 64> first{};
  const std::uint64_t found = index.Find(line, first);
  MessageIndex::Answer answer;
  if (const int i = index.FirstKillerEntry(found); i >= 0) {
    answer = {
        1, i,
        static_cast<std::size_t>(first[static_cast<std::size_t>(index.KillerText(2 * i))] - 1), 0};
  } else if (const int j = index.FirstDeathEntry(found); j >= 0) {
    answer = {2, j,
              static_cast<std::size_t>(first[static_cast<std::size_t>(index.DeathText(j))] - 1), 0};
  }
  return answer;
}

// The label becomes part of the test's name, so it must be unique and made of letters, digits and
// underscores.
struct FirstTextCase {
  const char* label;
  std::string line;
  bool answered;  // whether the first text tells; if so, it agrees with Find
};

void PrintTo(const FirstTextCase& c, std::ostream* os) { *os << c.label; }

class AnswerFromFirstTextTest : public ::testing::TestWithParam<FirstTextCase> {};

TEST_P(AnswerFromFirstTextTest, AnswersAsFindDecidesOrLeavesItToFind) {
  MessageIndex index;
  index.Build(KillerMessages, DeathMessages);
  ASSERT_TRUE(index.fast());
  const FirstTextCase& c = GetParam();
  MessageIndex::Answer answer;
  // A case marked as not answered has to be declined; a correct answer would fail it too. This
  // pins down which lines take the short way.
  ASSERT_EQ(index.AnswerFromFirstText(c.line, answer), c.answered);
  if (!c.answered) return;
  const MessageIndex::Answer decided = Decided(index, c.line);
  EXPECT_EQ(answer.result, decided.result);
  // When nobody is credited there is no entry or offset to compare.
  if (decided.result == 0) return;
  EXPECT_EQ(answer.entry, decided.entry);
  EXPECT_EQ(answer.at, decided.at);
  // The place is the first space or apostrophe in the line, which need not be where the text
  // begins: in the O'Neil line it is 1, while the prefix begins at 8.
  EXPECT_EQ(answer.place, c.line.find_first_of(" '"));
}

// The unanswered cases are mostly lines with a second opening byte or text where it could change
// the decision. The last three concern length: the prefix line has 22 bytes before the killer's
// name, so 40 x and the colour code make 64, which is still answered, and one x more makes 65,
// which is not. A line of 15 bytes is declined as well.
INSTANTIATE_TEST_SUITE_P(
    LinesOfTheLog, AnswerFromFirstTextTest,
    ::testing::Values(
        FirstTextCase{"railed", "Visor^7 was railed by Sarge^7", true},
        FirstTextCase{"rocket_at_the_end", "Visor^7 ate Sarge^7's rocket", true},
        FirstTextCase{"grenade_at_the_end", "Visor^7 ate Sarge^7's grenade", true},
        FirstTextCase{"telefrag_suffix_of_three_words",
                      "Visor^7 tried to invade Sarge^7's personal space", true},
        FirstTextCase{"short_suffix", "Visor^7 was blasted by Sarge^7's BFG", true},
        FirstTextCase{"ate_without_a_suffix_credits_nobody", "Visor^7 ate Sarge^7 gladly", false},
        FirstTextCase{"ate_and_nothing_behind", "Visorious^7 ate Sarge^7", true},
        FirstTextCase{"death", "Visor123^7 cratered.", true},
        FirstTextCase{"capture", "Visor^7 captured the RED flag!", true},
        FirstTextCase{"colour_codes_in_names", "^1Vi^7sor^7 was railed by ^4^1Red^7Baron^7", true},
        FirstTextCase{"no_opening_byte", "Visor^7:^2rematch?now", true},
        FirstTextCase{"no_text_anywhere", "Visor^7 entered the game", true},
        FirstTextCase{"space_in_the_victim", "Mr. Nobody^7 was railed by Sarge^7", true},
        FirstTextCase{"apostrophe_in_the_victim", "O'Neil^7 ate Sarge^7's rocket", true},
        FirstTextCase{"text_in_the_victim", "A cratered. B^7 was railed by Sarge^7", false},
        FirstTextCase{"space_in_the_killer", "Sarge^7 was railed by Mr. Nobody^7", false},
        FirstTextCase{"apostrophe_in_the_killer", "Sarge^7 was railed by O'Neil^7", false},
        FirstTextCase{"text_in_the_killer", "Sarge^7 was railed by Bob cratered.^7", false},
        FirstTextCase{"text_at_the_prefix_last_space", "Ann^7 was railed by was killed by Bob^7",
                      false},
        FirstTextCase{"suffix_not_at_the_end", "Visor^7 ate Sarge^7's rocket!!", false},
        FirstTextCase{"suffix_of_another_prefix", "Visor^7 was railed by Sarge^7's rocket", false},
        FirstTextCase{"two_suffixes", "Visor^7 ate Sarge^7's grenade's rocket", false},
        FirstTextCase{"earlier_entry_behind_the_suffix", "Visor^7 ate Sarge^7's rocket's grenade",
                      false},
        FirstTextCase{"death_at_the_prefix_last_space", "Annabel^7 ate cratered.^7", false},
        FirstTextCase{"chat_mark_in_front", "Bob^7: was railed by Ann^7", true},
        FirstTextCase{"fifteen_bytes", "Vi^7 cratered.x", false},
        FirstTextCase{"sixty_five_bytes", "Visor^7 was railed by " + std::string(41, 'x') + "^7",
                      false},
        FirstTextCase{"sixty_four_bytes", "Visor^7 was railed by " + std::string(40, 'x') + "^7",
                      true}),
    [](const ::testing::TestParamInfo<FirstTextCase>& param_info) {
      return param_info.param.label;
    });

// Where a short text opens a long one both stand at the first place, and
// Find decides between them; an opening ":" could end a chat mark inside a
// text, so the first text tells nothing at all.
TEST_F(MessageIndexTest, FirstTextLeavesToFindWhatItCannotTell) {
  std::array<std::string_view, kDeathEntries> deaths = DeathMessages;
  deaths[0] = " ate the flag.";  // opened by " ate "
  MessageIndex index;
  index.Build(KillerMessages, deaths);
  // The overlap does not switch the short way off for the whole index. Only the line where both
  // texts begin at the same offset is declined, and the railed line is still answered.
  ASSERT_TRUE(index.fast());
  MessageIndex::Answer answer;
  EXPECT_FALSE(index.AnswerFromFirstText("Visor^7 ate the flag. Sarge", answer));
  EXPECT_TRUE(index.AnswerFromFirstText("Visor^7 was railed by Sarge^7", answer));

  KillerTable killers = KillerMessages;
  killers[0] = ": was caught by ";
  // Unlike the overlap above, this affects the index as a whole: Find stays usable, but fast turns
  // false, and the railed line that was answered a moment ago is now declined.
  index.Build(killers, DeathMessages);
  ASSERT_TRUE(index.usable());
  EXPECT_FALSE(index.fast());
  EXPECT_FALSE(index.AnswerFromFirstText("Visor^7 was railed by Sarge^7", answer));
}

}  // namespace
}  // namespace fragtally
