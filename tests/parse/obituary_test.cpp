/*
 * Holds two classifiers of console lines to the same answers: ClassifyLine, which has shortcuts,
 * and ClassifyLineByTables, which searches the message texts in table order. Hand-written cases
 * pin the result, the table index and the cut names for both. Two randomised tests then build
 * lines from fragments of the real message tables and use the table search as the reference for
 * the fast one. The last checks walk the tables themselves, so the index numbers written into the
 * cases stay tied to the texts they stand for.
 */
#include "parse/obituary.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "parse/message_index.h"

namespace fragtally {
namespace {

// One line and what a classifier must report for it. For result 0 the index and both names are
// placeholders, because the check then asks that the outputs were not written at all.
struct ClassifyCase {
  const char* label;
  std::string line;
  int result;
  std::int32_t index;
  std::string name;
  std::string victim;  // not checked for result 2
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ClassifyCase. Failures then show the label instead of the bytes of the struct.
void PrintTo(const ClassifyCase& c, std::ostream* os) { *os << c.label; }

// Each row of the two instantiations below becomes a test of its own, with the set-up run before
// it.
class ClassifyLineTest : public ::testing::TestWithParam<ClassifyCase> {
 protected:
  void SetUp() override { FillCatalogue(); }
};

using Classifier = int (*)(std::string_view, std::int32_t&, std::string_view&, std::string_view&);

// The outputs start with values no case expects, -7 and "untouched", so a classifier that writes
// to one it should leave alone is caught.
void ExpectClassified(Classifier classify, const ClassifyCase& c) {
  std::int32_t index = -7;
  std::string_view name = "untouched";
  std::string_view victim = "untouched";
  // A fatal failure leaves only this helper, not the test that called it, so the second classifier
  // is still tried after the first one fails.
  ASSERT_EQ(classify(c.line, index, name, victim), c.result);
  if (c.result == kNothing) {
    EXPECT_EQ(index, -7);
    EXPECT_EQ(name, "untouched");
    EXPECT_EQ(victim, "untouched");
    return;
  }
  EXPECT_EQ(index, c.index);
  EXPECT_EQ(name, c.name);
  if (c.result == kKillerMatch) {
    EXPECT_EQ(victim, c.victim);
  } else {
    // A death has one player, who is reported in name; victim must keep what the caller had in it.
    EXPECT_EQ(victim, "untouched");
  }
}

TEST_P(ClassifyLineTest, CutsNamesAsTheTablesSay) {
  ExpectClassified(ClassifyLine, GetParam());
  ExpectClassified(ClassifyLineByTables, GetParam());
}

// A name is cut two bytes before the text that follows it, whatever those bytes are. In
// "suffix_anywhere" entry 4 finds its "'s grenade" at the end, and the cut takes "Cy" instead of a
// "^7", leaving "Bob^7's rocket and ". In "kill_beats_death" it takes "d." and leaves "Ann^7
// cratere". With fewer than two bytes in front of a death text nothing can be cut, and the whole
// line is the name. Where several entries fit, the lowest index wins: " was caught by " is entry 0
// and beats the earlier " was railed by ", entry 9.
INSTANTIATE_TEST_SUITE_P(
    WorkedExamplesAndEdges, ClassifyLineTest,
    ::testing::Values(
        ClassifyCase{"railed", "Ann^7 was railed by Bob^7", 1, 9, "Bob", "Ann"},
        ClassifyCase{"rocket_not_grenade", "Ann^7 ate Bob^7's rocket", 1, 6, "Bob", "Ann"},
        ClassifyCase{"grenade", "Ann^7 ate Bob^7's grenade", 1, 4, "Bob", "Ann"},
        ClassifyCase{"capture_blue", "Ann^7 captured the BLUE flag!", 1, 14, "Ann", "Ann"},
        ClassifyCase{"capture_red", "Ann^7 captured the RED flag!", 1, 15, "Ann", "Ann"},
        ClassifyCase{"killed_by", "Ann^7 was killed by Bob^7", 1, 13, "Bob", "Ann"},
        ClassifyCase{"telefrag", "Ann^7 tried to invade Bob^7's personal space", 1, 12, "Bob",
                     "Ann"},
        ClassifyCase{"cratered", "Ann^7 cratered.", 2, 10, "Ann", ""},
        ClassifyCase{"entered", "Ann^7 entered the game", 0, 0, "", ""},
        ClassifyCase{"name_holds_message", "Al ate Bo^7 ate Cy^7's grenade", 1, 4, "Bo^7 ate Cy",
                     ""},
        ClassifyCase{"table_order_beats_position", "Ann^7 was railed by Bob^7 was caught by Cy^7",
                     1, 0, "Cy", "Ann^7 was railed by Bob"},
        ClassifyCase{"suffix_anywhere", "Ann^7 ate Bob^7's rocket and Cy's grenade", 1, 4,
                     "Bob^7's rocket and ", "Ann"},
        ClassifyCase{"both_names_empty", "^7 was railed by ^7", 1, 9, "", ""},
        ClassifyCase{"message_at_start", " cratered.^7", 2, 10, " cratered.^7", ""},
        ClassifyCase{"message_at_second_char", "A cratered.", 2, 10, "A cratered.", ""},
        ClassifyCase{"melted_himself", "Ann^7 melted himself.", 2, 6, "Ann", ""},
        ClassifyCase{"melted_slime", "Ann^7 melted.", 2, 19, "Ann", ""},
        ClassifyCase{"died_last_entry", "Ann^7 died.", 2, 21, "Ann", ""},
        ClassifyCase{"case_sensitive", "Ann^7 WAS RAILED BY Bob^7", 0, 0, "", ""},
        ClassifyCase{"prefix_needs_its_space", "Ann^7was railed by Bob^7", 0, 0, "", ""},
        ClassifyCase{"kill_beats_death", "Ann^7 cratered. was railed by Bob^7", 1, 9, "Bob",
                     "Ann^7 cratere"},
        ClassifyCase{"empty_line", "", 0, 0, "", ""}),
    [](const ::testing::TestParamInfo<ClassifyCase>& param_info) {
      // The label becomes part of the test's name, so within one instantiation it must be unique
      // and hold only letters, digits and underscores.
      return param_info.param.label;
    });

// A message text that a player typed follows the chat mark "^7: " and
// credits nobody; one that the game printed stands in front of any such mark.
INSTANTIATE_TEST_SUITE_P(
    ChatLines, ClassifyLineTest,
    ::testing::Values(
        ClassifyCase{"chat_without_colour", "Bob^7: I was railed by Ann", 0, 0, "", ""},
        ClassifyCase{"chat_to_everyone", "Bob^7: ^2Ann^7 was railed by Bob^7", 0, 0, "", ""},
        ClassifyCase{"team_chat", "(Bob^7)^7: ^5Ann^7 ate Cy^7's rocket", 0, 0, "", ""},
        ClassifyCase{"private_chat", "[Bob^7]^7: ^6Ann^7 captured the RED flag!", 0, 0, "", ""},
        ClassifyCase{"chat_of_a_death", "Bob^7: ^2I cratered.", 0, 0, "", ""},
        ClassifyCase{"chat_of_a_kill_and_a_death", "Bob^7: ^2Al^7 cratered. was railed by X^7", 0,
                     0, "", ""},
        ClassifyCase{"mark_ends_in_the_message", "Bob^7: was railed by Ann^7", 0, 0, "", ""},
        ClassifyCase{"name_holds_the_mark", "Al^7: x^7 was railed by Bob^7", 0, 0, "", ""},
        ClassifyCase{"mark_behind_the_message", "Ann^7 was railed by Bob^7: hi^7", 1, 9,
                     "Bob^7: hi", "Ann"},
        ClassifyCase{"mark_behind_a_death", "Ann^7 cratered.^7: ^2oops", 2, 10, "Ann", ""},
        ClassifyCase{"mark_needs_its_space", "Bob^7:^2Ann^7 was railed by Cy^7", 1, 9, "Cy",
                     "Bob^7:^2Ann"},
        ClassifyCase{"message_first_then_chat_text", " cratered.^7: x", 2, 10, " cratered.^7: x",
                     ""},
        ClassifyCase{"colon_and_space_without_the_mark", "Bob7: Ann^7 was railed by Cy^7", 1, 9,
                     "Cy", "Bob7: Ann"},
        ClassifyCase{"mark_before_a_long_line",
                     "Bob^7: ^2Ann^7 was railed by Cy^7 and by Dee^7 too", 0, 0, "", ""}),
    [](const ::testing::TestParamInfo<ClassifyCase>& param_info) {
      return param_info.param.label;
    });

// The one-pass search must give exactly what the ordered searches give, on
// lines built to make texts overlap, repeat, nest in names and sit at the edges.
TEST(ClassifyLineCatalogue, OnePassAgreesWithTheOrderedSearches) {
  FillCatalogue();
  // The broken marks, such as "^", "7", ": " and "^7:", can join up across pieces, so a name's end
  // or a chat mark also arises where no single piece holds it.
  std::vector<std::string> pieces = {"^7",        "Ann",  "",     " ",    "'s",  "s",
                                     "7",         "^",    "\x01", "\xff", "by ", " was",
                                     "'s rocket", "^7: ", ": ",   "^7:"};
  // An entry takes two slots, the text before the killer's name and the text behind it, hence
  // twice the number of entries.
  for (int i = 0; i < 2 * kKillerEntries; ++i) {
    pieces.emplace_back(KillerMessages[static_cast<std::size_t>(i)]);
  }
  for (const auto text : DeathMessages) {
    pieces.emplace_back(text);
    // First halves, such as " crat" of " cratered.", make a text begin without being completed.
    pieces.emplace_back(text.substr(0, text.size() / 2));
  }
  // The fixed seed gives the same lines on every run, so a failure can be repeated.
  std::mt19937 random(20261215);
  for (int round = 0; round < 50000; ++round) {
    std::string line;
    // Zero to six pieces; zero gives the empty line.
    const int count = static_cast<int>(random() % 7);
    for (int k = 0; k < count; ++k) line += pieces[random() % pieces.size()];
    // Both sides start out equal, so the comparisons below also hold for lines that match nothing,
    // provided that neither classifier writes its outputs.
    std::int32_t indexFast = -1;
    std::int32_t indexPlain = -1;
    std::string_view nameFast, victimFast, namePlain, victimPlain;
    const int fast = ClassifyLine(line, indexFast, nameFast, victimFast);
    const int plain = ClassifyLineByTables(line, indexPlain, namePlain, victimPlain);
    ASSERT_EQ(fast, plain) << line;
    ASSERT_EQ(indexFast, indexPlain) << line;
    ASSERT_EQ(nameFast, namePlain) << line;
    ASSERT_EQ(victimFast, victimPlain) << line;
  }
}

// Lines in the shapes the game prints (victim, "^7", message text, killer,
// "^7", suffix), with names that hold spaces, apostrophes, colour codes,
// message texts and suffixes, at lengths around the sixteen and 64 bytes
// where the answer from the first text stops: that answer, and the
// fallback to the whole search wherever it cannot tell, agree with the
// ordered searches, and most plain lines are answered from their first text.
TEST(ClassifyLineCatalogue, FirstTextAnswerAgreesWithTheOrderedSearches) {
  // ClassifyLine does not tell which way it found its answer, so the test builds an index of its
  // own to ask for the first-text answer directly.
  MessageIndex index;
  index.Build(KillerMessages, DeathMessages);
  ASSERT_TRUE(index.fast());
  // The order matters: the plain rounds below pick entries 0 and 14, "Ann" and "Klesk93", by
  // position.
  const std::vector<std::string> names = {"Ann",         "Mr. Nobody",
                                          "O'Neil",      "^1Red^7Baron",
                                          "^7Orbb",      "",
                                          "x",           "Bob^7: hi",
                                          " cratered.",  "was killed by Cy",
                                          "'s rocket",   "A^7's BFG",
                                          "Sarge^7 ate", "abcdefghijklmnopqrstuvwxyz0123456789",
                                          "Klesk93",     "^4^1Red^7Baron",
                                          "Cy ",         "'"};
  std::vector<std::string> texts;
  for (int i = 0; i < kKillerEntries; ++i) {
    // The \x01 marks the gap where the second name goes when a line is put together.
    texts.push_back(std::string(KillerMessages[static_cast<std::size_t>(2 * i)]) + "\x01" +
                    std::string(KillerMessages[static_cast<std::size_t>(2 * i + 1)]));
  }
  for (const auto text : DeathMessages) texts.push_back(std::string(text));
  // These two are in neither table: an event that credits nobody, and a chat text that forms the
  // chat mark with the "^7" put in front of it.
  texts.emplace_back(" entered the game");
  texts.emplace_back(": ^2gg");
  std::mt19937 random(20261218);
  int answered = 0;
  int plain = 0;
  for (int round = 0; round < 60000; ++round) {
    const std::string& text = texts[random() % texts.size()];
    const bool plainNames = random() % 2 == 0;
    const auto name = [&] {
      // The remainder is taken before the multiplication, so the plain index is 0 or 14. Each call
      // draws anew, and victim and killer may be the same or differ.
      return plainNames ? names[random() % 2 * 14] : names[random() % names.size()];
    };
    std::string line = name() + "^7";
    const std::size_t gap = text.find('\x01');
    if (gap == std::string::npos) {
      line += text;
    } else {
      line += text.substr(0, gap) + name() + "^7" + text.substr(gap + 1);
    }
    // One line in eight gets more text behind its message. This happens in plain rounds too, so
    // some of the lines counted below are not in the game's bare form.
    if (random() % 8 == 0) line += names[random() % names.size()];
    std::int32_t indexFast = -1;
    std::int32_t indexPlain = -1;
    std::string_view nameFast, victimFast, namePlain, victimPlain;
    const int fast = ClassifyLine(line, indexFast, nameFast, victimFast);
    ASSERT_EQ(fast, ClassifyLineByTables(line, indexPlain, namePlain, victimPlain)) << line;
    ASSERT_EQ(indexFast, indexPlain) << line;
    ASSERT_EQ(nameFast, namePlain) << line;
    ASSERT_EQ(victimFast, victimPlain) << line;
    MessageIndex::Answer answer;
    // "Ann^7 cratered." has 15 bytes and is not counted, while "Klesk93^7 cratered." has 19 and
    // is.
    if (plainNames && line.size() >= 16 && line.size() <= 64) {
      ++plain;
      if (index.AnswerFromFirstText(line, answer)) ++answered;
    }
  }
  // The comparisons above would still pass if the shortcut gave up on every line, since the whole
  // search would answer instead. This bound makes such a loss of speed fail the test.
  EXPECT_GT(answered, plain * 3 / 4);
}

// The texts are there when the program is built: nothing has to fill them
// before a line is classified.
static_assert(KillerMessages[2 * 9] == " was railed by " &&
              KillerMessages[2 * 6 + 1] == "'s rocket");
// Moving one of these entries stops the build here; the index numbers in the cases above, such as
// 10 for " cratered." and 21 for " died.", would have to move with it.
static_assert(DeathMessages[10] == " cratered." && DeathMessages[kDeathEntries - 1] == " died.");

TEST(ClassifyLineCatalogue, EveryMessageTextStartsWithASpaceAndMapsToItsSlot) {
  FillCatalogue();
  for (int i = 0; i < kKillerEntries; ++i) {
    // Calling front() on an empty view is undefined, so this also relies on no first text being
    // empty.
    EXPECT_EQ(KillerMessages[static_cast<std::size_t>(2 * i)].front(), ' ') << i;
  }
  for (int i = 0; i < kDeathEntries; ++i) {
    EXPECT_EQ(DeathMessages[static_cast<std::size_t>(i)].front(), ' ') << i;
  }
  // Each killer message, alone in a line, is found under its own index unless
  // an earlier entry with the same prefix takes it (" ate " 4 before 6).
  for (int i = 0; i < kKillerEntries; ++i) {
    const std::string line = "V^7" + std::string(KillerMessages[static_cast<std::size_t>(2 * i)]) +
                             "K^7" +
                             std::string(KillerMessages[static_cast<std::size_t>(2 * i + 1)]);
    std::int32_t index = -1;
    std::string_view name;
    std::string_view victim;
    ASSERT_EQ(ClassifyLine(line, index, name, victim), kKillerMatch) << line;
    EXPECT_EQ(index, i) << line;
    EXPECT_EQ(victim, "V");
    // A capture credits the player in front of the text, so V is both name and victim there, and
    // the K behind the text is ignored.
    EXPECT_EQ(name, i >= kFirstCaptureEntry ? "V" : "K") << line;
  }
  for (int i = 0; i < kDeathEntries; ++i) {
    // This holds only while no death text contains an earlier one. " melted himself." and "
    // melted." can both be in the table because the full stop keeps the shorter from matching
    // inside the longer.
    const std::string line = "D^7" + std::string(DeathMessages[static_cast<std::size_t>(i)]);
    std::int32_t index = -1;
    std::string_view name;
    std::string_view victim;
    ASSERT_EQ(ClassifyLine(line, index, name, victim), kDeathMatch) << line;
    EXPECT_EQ(index, i) << line;
    EXPECT_EQ(name, "D");
  }
}

}  // namespace
}  // namespace fragtally
