// The archive check over whole and damaged data files: every kind of damage is
// found and named, and what is harmless is not taken for damage.

#include "files/archive_check.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "files/archive.h"
#include "files/archive_fixture.h"
#include "files/archive_repair.h"
#include "files/totals.h"
#include "parse/roster.h"
#include "support/memory_store.h"
#include "support/temp_dir.h"
#include "support/test_lock.h"

namespace fragtally {
namespace {

using testing::Le32;
using testing::ReadFileBytes;
using testing::DiskStore;
using testing::MemoryStore;
using testing::WriteFileBytes;

// Games as a parse credits them, so that kills and victim blocks agree:
// game 1 Ann, Bob, Cy (n = 3), game 2 Dee, Eve (n = 2), game 3 Fay alone.
void CreditGames(std::vector<GameRoster>& games) {
  games.resize(3);
  PlayerRecord*& first = games[0].root;
  CreditKill(first, 0, "Ann", "Bob");    // grapple
  CreditKill(first, 6, "Ann", "Cy");     // rocket
  CreditKill(first, 6, "Bob", "Ann");
  CreditKill(first, 14, "Cy", "");       // a capture: a kill slot without a victim
  AddPlayer(first, "Bob");
  AddPlayer(first, "Cy");
  CreditDeath(first, 4, "Bob");
  CreditKill(games[1].root, 2, "Eve", "Dee");
  AddPlayer(games[1].root, "Dee");
  CreditDeath(games[2].root, 0, "Fay");
  for (GameRoster& game : games) CompleteRoster(game.root);
}

// Offsets in the archive of three games written by CreditGames.
constexpr std::size_t kGame1 = 4;
constexpr std::size_t kGame2 = kGame1 + 952;
constexpr std::size_t kGame3 = kGame2 + 532;
constexpr std::size_t kEnd = kGame3 + 216;
constexpr std::size_t Player(std::size_t game, std::size_t n, std::size_t p) {
  return game + 4 + p * (160 + 52 * n);
}
constexpr std::size_t Victim(std::size_t game, std::size_t n, std::size_t p, std::size_t v) {
  return Player(game, n, p) + 160 + 52 * v;
}
constexpr std::size_t KillSlot(std::size_t player, std::size_t slot) { return player + 64 + 4 * slot; }
constexpr std::size_t WeaponSlot(std::size_t victim, std::size_t slot) { return victim + 4 + 4 * slot; }

void Put(std::string& bytes, std::size_t at, std::int32_t value) { bytes.replace(at, 4, Le32(value)); }

struct Files {
  std::string games;
  std::string totals;
  bool hasGames = true;
  bool hasTotals = true;
};

struct CheckCase {
  const char* name;
  std::function<void(Files&)> damage;
  std::int64_t problems;    // 0: whole
  const char* firstProblem; // a piece of the first problem's words
  const char* note;         // a piece of some note, or nullptr
};

const CheckCase kCases[] = {
    {"Whole", [](Files&) {}, 0, "", nullptr},
    {"NoDataFiles",
     [](Files& f) { f.hasGames = f.hasTotals = false; }, 0, "", "does not exist"},
    {"LeftoversOfAnInterruptedAppend",
     [](Files& f) { f.games += std::string(300, '\x07'); }, 0, "",
     "300 bytes after the last game are left from an interrupted parse; they are harmless"},
    {"ShortCountField", [](Files& f) { f.games = std::string(2, '\0'); }, 0, "", "shorter"},
    {"CountAboveGamesWithDamageBehind",
     [](Files& f) { f.games.resize(kGame3 + 100); }, 1,
     "the game count says 3 games, but only 2 games are whole: game 3 (at byte 1488) says it "
     "has 1 players, more than the 100 bytes that follow can hold",
     nullptr},
    {"CountAboveGamesNothingBehind", [](Files& f) { Put(f.games, 0, 5); }, 1,
     "the game count says 5 games, but the file ends after 3 games", nullptr},
    {"NegativeCount", [](Files& f) { Put(f.games, 0, -1); }, 1,
     "is -1, which no archive can hold; 3 games whole behind it, which repair keeps", nullptr},
    {"SmallestCount", [](Files& f) { Put(f.games, 0, std::numeric_limits<std::int32_t>::min()); },
     1, "is -2147483648, which no archive can hold; 3 games whole behind", nullptr},
    {"NegativeCountWithDamageBehind",
     [](Files& f) {
       Put(f.games, 0, -3);
       f.games.resize(kGame3 + 100);
     },
     1, "is -3, which no archive can hold; 2 games whole behind it", nullptr},
    {"ZeroPlayers", [](Files& f) { Put(f.games, kGame2, 0); }, 1,
     "game 2 (at byte 956) gives an impossible player count of 0", nullptr},
    {"NegativePlayers", [](Files& f) { Put(f.games, kGame3, -7); }, 1,
     "impossible player count of -7", nullptr},
    {"AbsurdPlayers", [](Files& f) { Put(f.games, kGame1, 0x7fffffff); }, 1,
     "game 1 (at byte 4) says it has 2147483647 players, more than", nullptr},
    {"NameWithoutNul",
     [](Files& f) { f.games.replace(Player(kGame3, 1, 0), 64, std::string(64, 'F')); }, 1,
     "game 3 (at byte 1488), player 1 \"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\": the name field has no NUL", nullptr},
    {"NamesOutOfOrder",
     [](Files& f) { f.games.replace(Player(kGame1, 3, 0), 3, "Zed"); }, 1,
     "player 2 \"Bob\": out of name order, after \"Zed\"", nullptr},
    {"NameRepeated",
     [](Files& f) { f.games.replace(Player(kGame2, 2, 1), 3, "Dee"); }, 1,
     "game 2 (at byte 956), player 2 \"Dee\": the name is repeated", nullptr},
    {"VictimCountAgainstItsWeapons",
     [](Files& f) { Put(f.games, Victim(kGame1, 3, 0, 1), 2); }, 2,
     "player 1 \"Ann\", victim block 2: counts 2 kills, but its kills by weapon add up to 1",
     nullptr},
    {"VictimWeaponAgainstItsCount",
     [](Files& f) { Put(f.games, WeaponSlot(Victim(kGame1, 3, 1, 0), 7), 1); }, 1,
     "player 2 \"Bob\", victim block 1: counts 1 kills, but its kills by weapon add up to 2",
     nullptr},
    {"CaptureInAVictimBlock",
     [](Files& f) { Put(f.games, WeaponSlot(Victim(kGame2, 2, 1, 0), 11), 1); }, 1,
     "player 2 \"Eve\", victim block 1: holds 1 flag captures", nullptr},
    {"KillsAgainstVictims",
     [](Files& f) { Put(f.games, KillSlot(Player(kGame2, 2, 1), 3), 4); }, 1,
     "player 2 \"Eve\": has 5 kills by weapon, but 1 in its victim blocks", nullptr},
    {"CapturesAreNoKills",
     [](Files& f) { Put(f.games, KillSlot(Player(kGame1, 3, 2), 11), 9); }, 0, "", nullptr},
    {"TotalsShort", [](Files& f) { f.totals.resize(95); }, 1,
     "totals.dat is 95 bytes long instead of 96 bytes", nullptr},
    {"TotalsLong", [](Files& f) { f.totals += '\0'; }, 1, "is 97 bytes long", nullptr},
    {"TotalsMissing", [](Files& f) { f.hasTotals = false; }, 0, "", "totals.dat does not exist"},
    {"ManyProblemsListedInPart",
     [](Files& f) {
       // Every victim block of 600 one-player games disagrees with its weapons.
       std::string game = Le32(1) + std::string(64, '\0') + std::string(96, '\0') + Le32(1) +
                          std::string(48, '\0');
       f.games = Le32(600);
       for (int i = 0; i < 600; ++i) f.games += game;
     },
     1200, "game 1 (at byte 4), player 1 \"\", victim block 1: counts 1 kills", nullptr},
};

class ArchiveCheckTest : public ::testing::TestWithParam<CheckCase> {
 protected:
  // The three games, then the case's damage.
  Files Damaged(const CheckCase& c);
  MemoryStore data;
};

Files ArchiveCheckTest::Damaged(const CheckCase& c) {
  std::vector<GameRoster> games;
  CreditGames(games);
  for (const GameRoster& game : games) {
    EXPECT_TRUE(data.store().AppendGame(game.root, testing::PlayerCount(game)).ok());
  }
  EXPECT_TRUE(data.store().RebuildTotals("Ann").ok());
  for (GameRoster& game : games) FreeRoster(game);
  Files files{data.Bytes(kGamesFile), data.Bytes(kTotalsFile)};
  EXPECT_EQ(files.games.size(), kEnd);
  c.damage(files);
  static_cast<void>(data.store().directory().Remove(kGamesFile, StatusCode::kIoError));
  static_cast<void>(data.store().directory().Remove(kTotalsFile, StatusCode::kIoError));
  static_cast<void>(data.store().directory().Remove(kIndexFile, StatusCode::kIoError));
  if (files.hasGames) data.SetBytes(kGamesFile, files.games);
  if (files.hasTotals) data.SetBytes(kTotalsFile, files.totals);
  data.store().Refresh();
  return files;
}

// The games a repair keeps in each case: every whole game before the first
// damage.
std::int32_t KeptGames(const std::string& name) {
  static const std::map<std::string, std::int32_t> kKept = {
      {"Whole", 3}, {"LeftoversOfAnInterruptedAppend", 3}, {"ShortCountField", 0},
      {"CountAboveGamesWithDamageBehind", 2}, {"CountAboveGamesNothingBehind", 3},
      {"NegativeCount", 3}, {"SmallestCount", 3}, {"NegativeCountWithDamageBehind", 2}, {"ZeroPlayers", 1}, {"NegativePlayers", 2}, {"AbsurdPlayers", 0},
      {"NameWithoutNul", 2}, {"NamesOutOfOrder", 0}, {"NameRepeated", 1},
      {"VictimCountAgainstItsWeapons", 0}, {"VictimWeaponAgainstItsCount", 0},
      {"CaptureInAVictimBlock", 1}, {"KillsAgainstVictims", 1}, {"CapturesAreNoKills", 3},
      {"TotalsShort", 3}, {"TotalsLong", 3}, {"TotalsMissing", 3},
      {"ManyProblemsListedInPart", 0}};
  return kKept.at(name);
}

TEST_P(ArchiveCheckTest, RepairKeepsTheWholeGamesAndSetsTheDamageAside) {
  const CheckCase& c = GetParam();
  const Files files = Damaged(c);
  RepairReport report;
  const Status repaired = RepairArchive(data.store(), testing::TestLock(), &report, "Ann");
  if (!files.hasGames) {
    EXPECT_EQ(repaired.code(), StatusCode::kNoArchive);
    EXPECT_FALSE(data.Has(kGamesFile)) << "nothing is made";
    return;
  }
  ASSERT_TRUE(repaired.ok()) << repaired.ToString();
  const std::int32_t kept = KeptGames(c.name);
  EXPECT_EQ(report.gamesKept, kept);

  const Result<ArchiveCheck> after = CheckDataFiles(data.store());
  ASSERT_TRUE(after.ok());
  EXPECT_TRUE(after->whole()) << (after->problems.empty() ? "" : after->problems.front());
  EXPECT_EQ(after->wholeGames, kept);

  if (c.problems == 0) {
    EXPECT_TRUE(report.setAside.empty());
    EXPECT_EQ(data.Bytes(kGamesFile), files.games) << "a whole archive is left as it is";
    return;
  }
  // Every kept game byte for byte as it was, behind the count of them.
  const std::size_t ends[] = {4, kGame2, kGame3, kEnd};
  const std::string keptBytes = files.games.substr(4, ends[kept] - 4);
  const bool gamesDamaged = files.games.size() < 4 || files.games != Le32(kept) + keptBytes;
  EXPECT_EQ(data.Bytes(kGamesFile), Le32(kept) + keptBytes);
  // The damaged files set aside byte for byte, under names of their own.
  std::size_t copies = 0;
  for (const std::string& copy : report.setAside) {
    ASSERT_TRUE(data.Has(copy)) << copy;
    if (copy.rfind("games.dat.damaged-", 0) == 0) {
      EXPECT_EQ(data.Bytes(copy), files.games);
      ++copies;
    } else {
      EXPECT_EQ(copy.rfind("totals.dat.damaged-", 0), 0u) << copy;
      EXPECT_EQ(data.Bytes(copy), files.totals);
    }
  }
  EXPECT_EQ(copies, gamesDamaged ? 1u : 0u);
  // The totals are those of the kept games.
  const std::string totals = data.Bytes(kTotalsFile);
  ASSERT_TRUE(data.store().RebuildTotals("Ann").ok());
  EXPECT_EQ(data.Bytes(kTotalsFile), totals);
}

TEST_P(ArchiveCheckTest, FindsAndNamesTheDamage) {
  const CheckCase& c = GetParam();
  std::vector<GameRoster> games;
  CreditGames(games);
  for (const GameRoster& game : games) {
    ASSERT_TRUE(data.store().AppendGame(game.root, testing::PlayerCount(game)).ok());
  }
  ASSERT_TRUE(data.store().RebuildTotals("Ann").ok());
  for (GameRoster& game : games) FreeRoster(game);
  Files files{data.Bytes(kGamesFile), data.Bytes(kTotalsFile)};
  ASSERT_EQ(files.games.size(), kEnd);
  c.damage(files);
  static_cast<void>(data.store().directory().Remove(kGamesFile, StatusCode::kIoError));
  static_cast<void>(data.store().directory().Remove(kTotalsFile, StatusCode::kIoError));
  if (files.hasGames) data.SetBytes(kGamesFile, files.games);
  if (files.hasTotals) data.SetBytes(kTotalsFile, files.totals);

  const Result<ArchiveCheck> check = CheckDataFiles(data.store());
  ASSERT_TRUE(check.ok()) << check.status().ToString();
  std::string all;
  for (const auto& p : check->problems) all += "problem: " + p + "\n";
  for (const auto& n : check->notes) all += "note: " + n + "\n";
  EXPECT_EQ(check->problemCount, c.problems) << all;
  EXPECT_EQ(check->whole(), c.problems == 0);
  EXPECT_LE(check->problems.size(), ArchiveCheck::kMaxListedProblems);
  if (c.problems > 0) {
    ASSERT_FALSE(check->problems.empty());
    EXPECT_NE(check->problems.front().find(c.firstProblem), std::string::npos) << all;
  }
  if (c.note != nullptr) {
    EXPECT_NE(all.find(c.note), std::string::npos) << all;
  }
  // Only reads: a missing file stays missing.
  EXPECT_EQ(data.Has(kGamesFile), files.hasGames);
  EXPECT_EQ(data.Has(kTotalsFile), files.hasTotals);
}

INSTANTIATE_TEST_SUITE_P(Archives, ArchiveCheckTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ArchiveCheckErrors, AnUnreadableArchiveIsAnErrorNotAVerdict) {
  DiskStore data;
  std::filesystem::create_directory(data.path() / kGamesFile);
  const Result<ArchiveCheck> check = CheckDataFiles(data.store());
  ASSERT_FALSE(check.ok());
  EXPECT_EQ(check.status().code(), StatusCode::kArchiveNotReadable);
}

}  // namespace
}  // namespace fragtally
