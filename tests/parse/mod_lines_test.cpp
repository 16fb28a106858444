#include "parse/mod_lines.h"

#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "parse/obituary.h"
#include "support/temp_dir.h"

namespace fragtally {
namespace {

struct LineCase {
  const char* mod;
  const char* base;
};

void PrintTo(const LineCase& c, std::ostream* os) { *os << c.mod; }

// Excessive Plus lines of the client's log and the lines the base game
// prints for the same events.
const LineCase kClientCases[] = {
    // Kills: the clock, the "^7^s" behind each name and the "." go.
    {"^1[^723^1:^724^1]^7 ^1su6mr6ak6^7^s was railed by Sv^7^s.",
     "^1su6mr6ak6^7 was railed by Sv^7"},
    {"^1[^723^1:^726^1]^7 UNLUCKY^7^s was pummeled by Tanya^7^s.",
     "UNLUCKY^7 was pummeled by Tanya^7"},
    // A kill whose message goes on behind the killer.
    {"^1[^700^1:^705^1]^7 A^sB^7^s ate C^xff00ffD^7^s's rocket.",
     "A^sB^7 ate C^xff00ffD^7's rocket"},
    {"^1[^700^1:^705^1]^7 Ann^7^s tried to invade Bob^7^s's personal space.",
     "Ann^7 tried to invade Bob^7's personal space"},
    // Deaths: a taunt behind the message goes; names keep their ^s and ^x.
    {"^1[^723^1:^725^1]^7 u^xeeff55?^so_Hexyu^7^s killed itself. ^3CAMPER ALERT.",
     "u^xeeff55?^so_Hexyu^7 killed itself."},
    {"^1[^701^1:^702^1]^7 Ann^7^s cratered.", "Ann^7 cratered."},
    {"^1[^701^1:^702^1]^7 Ann^7^s does a back flip into the lava. ^1HOT!",
     "Ann^7 does a back flip into the lava."},
    // Captures of each colour, the time left out.
    {"^1[^723^1:^724^1]^7 Tanya^s captured ^4BLUE^s's flag! (5.450s)",
     "Tanya^7 captured the BLUE flag!"},
    {"^1[^759^1:^700^1]^7 ^xff0000Red^sGuy^s captured ^1RED^s's flag! (61.200s)",
     "^xff0000Red^sGuy^7 captured the RED flag!"},
    {"^1[^700^1:^701^1]^7 Tanya^7^s captured ^4BLUE^s's flag! (5.450s)",
     "Tanya^7 captured the BLUE flag!"},
    // Any other message of the mod: only the clock and the "^s" go.
    {"^1[^723^1:^724^1]^7 Sv^7^s: gg", "Sv^7: gg"},
    {"^1[^723^1:^724^1]^7 Sv^7^s entered the game", "Sv^7 entered the game"},
    // Lines without the clock are the base game's.
    {"Ann^7 was railed by Bob^7", "Ann^7 was railed by Bob^7"},
    {"Tanya^s captured ^4BLUE^s's flag! (5.450s)", "Tanya^s captured ^4BLUE^s's flag! (5.450s)"},
    {"^1[^7a3^1:^724^1]^7 Ann^7^s cratered.", "^1[^7a3^1:^724^1]^7 Ann^7^s cratered."},
    {"^1[^723^1:^724^1]^7Ann^7^s cratered.", "^1[^723^1:^724^1]^7Ann^7^s cratered."},
    {"^1[^723^1:^724^1]", "^1[^723^1:^724^1]"},
};

class ExcessivePlusClientTest : public ::testing::TestWithParam<LineCase> {
 protected:
  void SetUp() override { FillCatalogue(); }
};

TEST_P(ExcessivePlusClientTest, ReadsAsTheBaseGamesLine) {
  EXPECT_EQ(ExcessivePlusClientLine(GetParam().mod), GetParam().base);
  // As the scan hands it: with its line break, or with the last byte of a
  // piece cut from a long line, which is never read.
  std::string out;
  for (const char end : {'\n', 'x'}) {
    const std::string piece = std::string(GetParam().mod) + end;
    EXPECT_EQ(BaseClientPiece(piece, out), std::string(GetParam().base) + end);
  }
}

INSTANTIATE_TEST_SUITE_P(Lines, ExcessivePlusClientTest, ::testing::ValuesIn(kClientCases));

// Excessive Plus's chat, once read as the base game's line, carries the chat
// mark in front of whatever a player typed, so it credits nobody.
TEST(ExcessivePlusClientTest, ChatIsNeverAMessage) {
  FillCatalogue();
  for (const char* chat : {
           "^1[^723^1:^724^1]^7 Sv^7^s: ^2Ann^7^s was railed by Bob^7^s.",
           "^1[^723^1:^724^1]^7 (Sv^7^s)^7^s: ^5Ann^7^s cratered. ^3CAMPER ALERT.",
           "^1[^723^1:^724^1]^7 [Sv^7^s]^7^s: ^6Tanya^s captured ^4BLUE^s's flag! (5.450s)",
           "^1[^723^1:^724^1]^7 Sv^7^s: I ate Bob's rocket",
       }) {
    const std::string base = ExcessivePlusClientLine(chat);
    std::int32_t index = -1;
    std::string_view name;
    std::string_view victim;
    EXPECT_EQ(ClassifyLine(base, index, name, victim), kNothing) << chat << " read as " << base;
  }
}

// OSP, CPMA and Excessive Plus lines of a server's games.log and the lines the
// base game writes for the same events. Client 1 is named Tanya, client 2 has
// no name.
const LineCase kServerCases[] = {
    // A clock of seconds and one character, read as minutes and seconds.
    {"66.6 Kill: 1 5 3: BOLEK killed n0npax by MOD_MACHINEGUN 1",
     "  1:06 Kill: 1 5 3: BOLEK killed n0npax by MOD_MACHINEGUN"},
    {"0.0 InitGame: \\sv_hostname\\osp", "  0:00 InitGame: \\sv_hostname\\osp"},
    {"1234.5 ShutdownGame:", " 20:34 ShutdownGame:"},
    {"  59.9 ClientUserinfoChanged: 1 n\\Tanya\\t\\1",
     "  0:59 ClientUserinfoChanged: 1 n\\Tanya\\t\\1"},
    {"6000.0 Exit: Timelimit hit.", "100:00 Exit: Timelimit hit."},
    // CPMA: the tenth may be punctuation.
    {"103./ Kill: 2 3 10: A killed B by MOD_RAILGUN 3",
     "  1:43 Kill: 2 3 10: A killed B by MOD_RAILGUN"},
    {"57.+ Kill: 2 3 10: A killed B by MOD_RAILGUN",
     "  0:57 Kill: 2 3 10: A killed B by MOD_RAILGUN"},
    // The number behind the means of death, with either clock or none.
    {"  1:23 Kill: 2 3 10: A killed B by MOD_RAILGUN 12",
     "  1:23 Kill: 2 3 10: A killed B by MOD_RAILGUN"},
    {"Kill: 1022 3 19: <world> killed B by MOD_FALLING 0",
     "Kill: 1022 3 19: <world> killed B by MOD_FALLING"},
    {"  1:23 Kill: 2 3 10: A killed B 7 by MOD_RAILGUN 4",
     "  1:23 Kill: 2 3 10: A killed B 7 by MOD_RAILGUN"},
    // Excessive Plus: a capture as the base game's broadcast for the client's name.
    {" 10:47 Flag_Capture: 1 21.650",
     " 10:47 broadcast: print \"Tanya^7 captured the RED flag!\\n\""},
    {"Flag_Capture: 1 5.000", "broadcast: print \"Tanya^7 captured the RED flag!\\n\""},
    // The base game's lines, and lines that only look like a mod's.
    {" 10:47 Flag_Capture: 2 21.650", " 10:47 Flag_Capture: 2 21.650"},
    {" 10:47 Flag_Capture: 64 21.650", " 10:47 Flag_Capture: 64 21.650"},
    {" 10:47 Flag_Capture: x", " 10:47 Flag_Capture: x"},
    {"  1:23 Kill: 2 3 10: A killed B by MOD_RAILGUN",
     "  1:23 Kill: 2 3 10: A killed B by MOD_RAILGUN"},
    {"  0:01 Kill: 2 3 10: A killed B by UT_MOD_AK103",
     "  0:01 Kill: 2 3 10: A killed B by UT_MOD_AK103"},
    {"  0:01 Kill: 2 3 10: A killed B by 5", "  0:01 Kill: 2 3 10: A killed B by 5"},
    {"Kill: 1 2 7: Da", "Kill: 1 2 7: Da"},
    {"Kill: 1 2 7", "Kill: 1 2 7"},
    {"  1:15 say: A: Kill: 1 2 10: a killed b by MOD_RAILGUN 3",
     "  1:15 say: A: Kill: 1 2 10: a killed b by MOD_RAILGUN 3"},
    {"12.5", "12.5"},
    {"12.5x Kill: 1 2 7: A killed B by MOD_BFG 1", "12.5x Kill: 1 2 7: A killed B by MOD_BFG 1"},
    {"99999999999999999999.0 InitGame:", "99999999999999999999.0 InitGame:"},
    {"", ""},
};

TEST(ServerModLineTest, ReadsAsTheBaseGamesLine) {
  std::array<std::optional<std::string>, 64> names;
  names[1] = "Tanya";
  for (const LineCase& c : kServerCases) {
    std::string out;
    EXPECT_EQ(BaseServerLine(c.mod, names, out), c.base) << c.mod;
  }
}

// Every line of the base game's fixture logs passes untouched, so their
// archives stay what they were.
TEST(ModLinesTest, LeaveEveryBaseGameLineAsItIs) {
  FillCatalogue();
  const std::array<std::optional<std::string>, 64> names;
  for (const char* log : {"qconsole.log", "qconsole_client.log", "games.log", "games_client.log"}) {
    std::istringstream lines(
        testing::ReadFileBytes(std::string(FRAGTALLY_IMPORT_DATA_DIR) + "/" + log));
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
      std::string out;
      EXPECT_EQ(BaseServerLine(line, names, out).data(), line.data()) << log << ": " << line;
      EXPECT_EQ(BaseClientPiece(line + "\n", out), line + "\n") << log << ": " << line;
      ++count;
    }
    EXPECT_GT(count, 50) << log;
  }
}

}  // namespace
}  // namespace fragtally
