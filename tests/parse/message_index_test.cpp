#include "parse/message_index.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>
#include <string_view>

namespace fragtally {
namespace {

using KillerTable = std::array<std::string_view, 2 * kKillerEntries>;

class MessageIndexTest : public ::testing::Test {
 protected:
  void SetUp() override { FillCatalogue(); }
  std::uint64_t Bit(int text) { return std::uint64_t{1} << text; }
};

TEST_F(MessageIndexTest, EqualTextsShareOneIdAndEmptySuffixesNeedNothing) {
  MessageIndex index;
  index.Build(KillerMessages, DeathMessages);
  ASSERT_TRUE(index.usable());
  // Entries 4 and 6 both open with " ate ".
  EXPECT_EQ(index.KillerText(8), index.KillerText(12));
  EXPECT_NE(index.KillerText(9), index.KillerText(13));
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
    if (text.empty()) continue;
    int id = MessageIndex::kNoText;
    for (int i = 0; i < 2 * kKillerEntries && id == MessageIndex::kNoText; ++i) {
      if (KillerMessages[static_cast<std::size_t>(i)] == text) id = index.KillerText(i);
    }
    for (int i = 0; i < kDeathEntries && id == MessageIndex::kNoText; ++i) {
      if (DeathMessages[static_cast<std::size_t>(i)] == text) id = index.DeathText(i);
    }
    ASSERT_NE(id, MessageIndex::kNoText) << text;
    for (std::size_t before = 0; before < 40; ++before) {
      for (const std::size_t after : {0UL, 1UL, 7UL, 20UL}) {
        const std::string line = std::string(before, before % 3 == 0 ? ' ' : '\'') +
                                 std::string(text) + std::string(after, 'x');
        const std::uint64_t found = index.Find(line, first);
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
    const std::string line = std::string(before, 'x') + "Ann^7 was caught by Zed^7";
    const std::uint64_t found = index.Find(line, first);
    const auto at = static_cast<std::ptrdiff_t>(before);
    EXPECT_EQ(found, Bit(caught) | Bit(inner) | Bit(runsOn)) << line;
    EXPECT_EQ(first[static_cast<std::size_t>(caught)], at + 6) << line;
    EXPECT_EQ(first[static_cast<std::size_t>(inner)], at + 10) << line;
    EXPECT_EQ(first[static_cast<std::size_t>(runsOn)], at + 17) << line;
  }
}

TEST_F(MessageIndexTest, AOneByteTextMakesTheIndexUnusable) {
  KillerTable killers = KillerMessages;
  killers[0] = "!";
  MessageIndex index;
  index.Build(killers, DeathMessages);
  EXPECT_FALSE(index.usable());
  index.Build(KillerMessages, DeathMessages);
  EXPECT_TRUE(index.usable());
}

}  // namespace
}  // namespace fragtally
