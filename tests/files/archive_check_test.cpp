// The archive check over whole and damaged data files: every kind of damage is
// found and named, and what is harmless is not taken for damage.

#include "files/archive_check.h"

#include <gtest/gtest.h>

#include <algorithm>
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
#include "files/facts_file.h"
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
  // The vector gets its full size before a reference to a root is taken, since a later resize
  // could move the rosters and leave that reference dangling.
  games.resize(3);
  PlayerRecord*& first = games[0].root;
  CreditKill(first, 0, "Ann", "Bob");  // grapple
  CreditKill(first, 6, "Ann", "Cy");   // rocket
  CreditKill(first, 6, "Bob", "Ann");
  CreditKill(first, 14, "Cy", "");  // a capture: a kill slot without a victim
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
// A game takes 4 bytes for its player count and 160 + 52 * n for each of its n players. Game 1
// thus takes 4 + 3 * 316 = 952 bytes and game 2 begins at byte 956, the position that the expected
// problem texts name.
constexpr std::size_t kGame2 = kGame1 + 952;
constexpr std::size_t kGame3 = kGame2 + 532;
// Game 3 takes 4 + 212 = 216 bytes, so the whole archive is 1488 + 216 = 1704 bytes long.
// StoreGames holds the stored file to this length.
constexpr std::size_t kEnd = kGame3 + 216;
// Start of player p, from 0 in name order, in a game of n players that begins at byte game. A
// wrong n gives a wrong stride: in game 1 the players lie 160 + 156 = 316 bytes apart, in game 2
// only 264.
constexpr std::size_t Player(std::size_t game, std::size_t n, std::size_t p) {
  return game + 4 + p * (160 + 52 * n);
}
// Start of victim block v of player p, from 0. The n blocks follow the 160 fixed bytes of the
// player and stand in the order of the players, so block 0 of Bob in game 1 is about Ann. The
// expected texts count players and blocks from 1.
constexpr std::size_t Victim(std::size_t game, std::size_t n, std::size_t p, std::size_t v) {
  return Player(game, n, p) + 160 + 52 * v;
}
// A player's kills by weapon follow the 64-byte name field, 4 bytes to a slot. Slot 11 counts flag
// captures; it is the slot's place in the file, not the weapon number 14 that CreditKill takes.
constexpr std::size_t KillSlot(std::size_t player, std::size_t slot) {
  return player + 64 + 4 * slot;
}
// A victim block is its own kill count in 4 bytes, then 12 weapon slots of 4 bytes, 52 in all. It
// takes the start of the block, as Victim gives it, not that of the player.
constexpr std::size_t WeaponSlot(std::size_t victim, std::size_t slot) {
  return victim + 4 + 4 * slot;
}

// Overwrites four bytes in place and keeps the length, so that later offsets still hold. At least
// four bytes must follow at: nearer the end the string would grow, and past the end replace
// throws.
void Put(std::string& bytes, std::size_t at, std::int32_t value) {
  bytes.replace(at, 4, Le32(value));
}

// The facts stored with the three games: a team game of three, a game of
// two, a game alone.
GameFacts FixtureFacts(std::size_t game) {
  // The game is counted from 0 here but from 1 in FactsRecord. The store time differs from game to
  // game, so facts handed to the wrong game compare as unequal.
  GameFacts facts;
  facts.source = GameSource::kServerLog;
  facts.log = "games.log";
  facts.storedAt = 1700000000 + static_cast<std::int64_t>(game);
  facts.map = game == 0 ? "q3ctf1" : "q3dm17";
  facts.gametype = game == 0 ? 4 : 0;
  if (game == 0) {
    facts.redScore = 8;
    facts.blueScore = 5;
  }
  // These are the player counts of the rosters that CreditGames builds, in the same order. A
  // change to one needs the same change to the other.
  const std::size_t players[] = {3, 2, 1};
  for (std::size_t p = 0; p < players[game]; ++p) {
    facts.players.push_back({game == 0 ? Team::kRed : Team::kFree, p == 1, "K" + std::to_string(p),
                             static_cast<std::int32_t>(p), 0});
  }
  return facts;
}

// Offsets in facts.idx of a game's record (from 1), and of its fields.
constexpr std::size_t FactsRecord(std::size_t game) { return 16 + 24 * (game - 1); }
// The index has a 16-byte head and then 24 bytes for each game: where its facts begin in
// facts.dat, their length from byte 8, and from byte 16 a print that ties them to the bytes of the
// game.
constexpr std::size_t kRecordLength = 8;
constexpr std::size_t kRecordPrint = 16;

// The data files as bytes in memory, for a case to damage before SetFiles stores them. A flag that
// a case clears leaves its file out altogether, which is not the same as an empty file; hasFacts
// stands for both facts files.
struct Files {
  std::string games;
  std::string totals;
  bool hasGames = true;
  bool hasTotals = true;
  std::string factsIndex;
  std::string factsData;
  bool hasFacts = true;
};

// One kind of damage and what the check must say of it. The number of problems must match exactly,
// while the texts need only contain the given pieces. firstProblem is looked at only when problems
// is above 0.
struct CheckCase {
  const char* name;
  std::function<void(Files&)> damage;
  std::int64_t problems;     // 0: whole
  const char* firstProblem;  // a piece of the first problem's words
  const char* note;          // a piece of some note, or nullptr
};

// The name of a case is also its test name, so it must be unique and made of letters and digits.
// KeptGames needs an entry for each case that has a games file, and EmptiedFacts one where kept
// games lose their facts.
const CheckCase kCases[] = {
    {"Whole", [](Files&) {}, 0, "", nullptr},
    {"NoDataFiles", [](Files& f) { f.hasGames = f.hasTotals = false; }, 0, "", "does not exist"},
    {"LeftoversOfAnInterruptedAppend", [](Files& f) { f.games += std::string(300, '\x07'); }, 0, "",
     "300 bytes after the last game are left from an interrupted parse; they are harmless"},
    {"ShortCountField", [](Files& f) { f.games = std::string(2, '\0'); }, 0, "", "shorter"},
    {"CountAboveGamesWithDamageBehind", [](Files& f) { f.games.resize(kGame3 + 100); }, 1,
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
       // The count is impossible and game 3 is cut short as well, yet one problem is expected: the
       // bad count is reported together with the number of whole games found behind it.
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
     "game 3 (at byte 1488), player 1 \"FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFF\": the name field has no NUL",
     nullptr},
    {"NamesOutOfOrder", [](Files& f) { f.games.replace(Player(kGame1, 3, 0), 3, "Zed"); }, 1,
     "player 2 \"Bob\": out of name order, after \"Zed\"", nullptr},
    {"NameRepeated", [](Files& f) { f.games.replace(Player(kGame2, 2, 1), 3, "Dee"); }, 1,
     "game 2 (at byte 956), player 2 \"Dee\": the name is repeated", nullptr},
    {"VictimCountAgainstItsWeapons", [](Files& f) { Put(f.games, Victim(kGame1, 3, 0, 1), 2); }, 2,
     "player 1 \"Ann\", victim block 2: counts 2 kills, but its kills by weapon add up to 1",
     nullptr},
    {"VictimWeaponAgainstItsCount",
     [](Files& f) { Put(f.games, WeaponSlot(Victim(kGame1, 3, 1, 0), 7), 1); }, 1,
     "player 2 \"Bob\", victim block 1: counts 1 kills, but its kills by weapon add up to 2",
     nullptr},
    {"CaptureInAVictimBlock",
     [](Files& f) { Put(f.games, WeaponSlot(Victim(kGame2, 2, 1, 0), 11), 1); }, 1,
     "player 2 \"Eve\", victim block 1: holds 1 flag captures", nullptr},
    {"KillsAgainstVictims", [](Files& f) { Put(f.games, KillSlot(Player(kGame2, 2, 1), 3), 4); }, 1,
     "player 2 \"Eve\": has 5 kills by weapon, but 1 in its victim blocks", nullptr},
    {"CapturesAreNoKills", [](Files& f) { Put(f.games, KillSlot(Player(kGame1, 3, 2), 11), 9); }, 0,
     "", nullptr},
    {"TotalsShort", [](Files& f) { f.totals.resize(95); }, 1,
     "totals.dat is 95 bytes long instead of 96 bytes", nullptr},
    {"TotalsLong", [](Files& f) { f.totals += '\0'; }, 1, "is 97 bytes long", nullptr},
    {"TotalsMissing", [](Files& f) { f.hasTotals = false; }, 0, "", "totals.dat does not exist"},
    {"FactsMissing", [](Files& f) { f.hasFacts = false; }, 0, "", nullptr},
    {"FactsOfTheLastGameMissing", [](Files& f) { f.factsIndex.resize(FactsRecord(3)); }, 0, "",
     "the last 1 game have no facts"},
    {"FactsLeftPastTheCount",
     [](Files& f) { f.factsIndex += f.factsIndex.substr(FactsRecord(3), 24); }, 0, "",
     "1 facts past the counted games are left from an interrupted parse"},
    {"FactsIndexOfAnotherKind", [](Files& f) { f.factsIndex[0] = 'X'; }, 1,
     "facts.idx is not a file of game facts", nullptr},
    {"FactsBytesDamaged",
     [](Files& f) {
       // One byte stands for the whole position, which works only while the facts of game 2 begin
       // below byte 256. The cast to unsigned char keeps a value above 127 from turning into a
       // huge index.
       const std::size_t at =
           static_cast<std::size_t>(static_cast<unsigned char>(f.factsIndex[FactsRecord(2)]));
       f.factsData[at + 20] ^= 0x55;
     },
     1, "the facts of game 2 cannot be used: its bytes do not read", nullptr},
    {"FactsOfAnotherGame", [](Files& f) { f.factsIndex[FactsRecord(1) + kRecordPrint] ^= 1; }, 0,
     "", "the facts of 1 game (the first is game 1) were stored for other games"},
    {"FactsPastTheEndOfTheirFile", [](Files& f) { f.factsData.resize(f.factsData.size() - 1); }, 1,
     "the facts of game 3 cannot be used: its bytes lie past the end of facts.dat", nullptr},
    {"FactsLongerThanTheirFile",
     [](Files& f) { Put(f.factsIndex, FactsRecord(2) + kRecordLength, 1 << 20); }, 1,
     "the facts of game 2 cannot be used: its bytes lie past the end", nullptr},
    {"ManyProblemsListedInPart",
     [](Files& f) {
       // Every victim block of 600 one-player games disagrees with its weapons.
       std::string game = Le32(1) + std::string(64, '\0') + std::string(96, '\0') + Le32(1) +
                          std::string(48, '\0');
       // The count agrees with the 600 games that follow, so only the blocks are at fault. Each
       // game gives two problems: its block counts 1 kill against 0 by weapon, and its player has
       // 0 kills by weapon against 1 in the blocks. That makes 1200.
       f.games = Le32(600);
       for (int i = 0; i < 600; ++i) f.games += game;
     },
     1200, "game 1 (at byte 4), player 1 \"\", victim block 1: counts 1 kills", nullptr},
};

class ArchiveCheckTest : public ::testing::TestWithParam<CheckCase> {
 protected:
  // The three games, then the case's damage.
  Files Damaged(const CheckCase& c);
  // GoogleTest builds a new fixture for each test, so the damage of one case never reaches the
  // next.
  MemoryStore data;
};

// The three games with their facts, stored as a parse stores them.
Files StoreGames(MemoryStore& data) {
  std::vector<GameRoster> games;
  CreditGames(games);
  Result<ArchiveAppender> appender = data.store().BeginAppend();
  EXPECT_TRUE(appender.ok());
  for (std::size_t i = 0; i < games.size(); ++i) {
    const GameFacts facts = FixtureFacts(i);
    EXPECT_TRUE(appender->Add(games[i].root, testing::PlayerCount(games[i]), &facts).ok());
  }
  // The totals are rebuilt only after the commit, so that they cover the three games just added.
  // The rosters are freed after that, once nothing here needs them.
  EXPECT_TRUE(appender->Commit().ok());
  EXPECT_TRUE(data.store().RebuildTotals("Ann").ok());
  for (GameRoster& game : games) FreeRoster(game);
  Files files;
  files.games = data.Bytes(kGamesFile);
  files.totals = data.Bytes(kTotalsFile);
  files.factsIndex = data.Bytes(kFactsIndexFile);
  files.factsData = data.Bytes(kFactsDataFile);
  // Guards the offsets above: if the layout or the games change, this fails in place of a case
  // damaging the wrong bytes. The index must be 16 + 3 * 24 = 88 bytes long.
  EXPECT_EQ(files.games.size(), kEnd);
  EXPECT_EQ(files.factsIndex.size(), FactsRecord(4));
  return files;
}

void SetFiles(MemoryStore& data, const Files& files) {
  // Everything is removed first, so that a file whose flag is cleared is really absent. kIndexFile
  // is not put back, since Files holds no bytes for it. The status is dropped because a file that
  // was not there is as good as removed.
  for (const char* name : {kGamesFile, kTotalsFile, kIndexFile, kFactsIndexFile, kFactsDataFile}) {
    static_cast<void>(data.store().directory().Remove(name, StatusCode::kIoError));
  }
  if (files.hasGames) data.SetBytes(kGamesFile, files.games);
  if (files.hasTotals) data.SetBytes(kTotalsFile, files.totals);
  if (files.hasFacts) {
    data.SetBytes(kFactsIndexFile, files.factsIndex);
    data.SetBytes(kFactsDataFile, files.factsData);
  }
  // The bytes were changed without going through the store, so it has to look at the files afresh
  // before a test uses it.
  data.store().Refresh();
}

Files ArchiveCheckTest::Damaged(const CheckCase& c) {
  Files files = StoreGames(data);
  // The damage is done to the copy and then stored, and the same copy is returned, so that the
  // tests can compare the files with the exact bytes they held before the check or the repair.
  c.damage(files);
  SetFiles(data, files);
  return files;
}

// The games whose facts a repair empties in each case (from 1).
std::vector<std::int32_t> EmptiedFacts(const std::string& name) {
  // Without a usable index no game has facts. Otherwise only the games named here lose theirs.
  // CapturesAreNoKills is among them because raising the captures of Cy changes the bytes of game
  // 1, which then no longer match the print stored with its facts.
  if (name == "FactsMissing" || name == "FactsIndexOfAnotherKind") return {1, 2, 3};
  if (name == "FactsOfTheLastGameMissing" || name == "FactsPastTheEndOfTheirFile") return {3};
  if (name == "FactsBytesDamaged" || name == "FactsLongerThanTheirFile") return {2};
  if (name == "FactsOfAnotherGame" || name == "CapturesAreNoKills") return {1};
  return {};
}

// The games a repair keeps in each case: every whole game before the first
// damage.
std::int32_t KeptGames(const std::string& name) {
  // Damage inside a game ends the kept games just before it, even if whole games follow:
  // NameRepeated hits game 2, so 1 is kept although game 3 is whole. A wrong count alone costs no
  // game, so NegativeCount keeps 3. A name that is not listed makes at() throw.
  static const std::map<std::string, std::int32_t> kKept = {{"Whole", 3},
                                                            {"LeftoversOfAnInterruptedAppend", 3},
                                                            {"ShortCountField", 0},
                                                            {"CountAboveGamesWithDamageBehind", 2},
                                                            {"CountAboveGamesNothingBehind", 3},
                                                            {"NegativeCount", 3},
                                                            {"SmallestCount", 3},
                                                            {"NegativeCountWithDamageBehind", 2},
                                                            {"ZeroPlayers", 1},
                                                            {"NegativePlayers", 2},
                                                            {"AbsurdPlayers", 0},
                                                            {"NameWithoutNul", 2},
                                                            {"NamesOutOfOrder", 0},
                                                            {"NameRepeated", 1},
                                                            {"VictimCountAgainstItsWeapons", 0},
                                                            {"VictimWeaponAgainstItsCount", 0},
                                                            {"CaptureInAVictimBlock", 1},
                                                            {"KillsAgainstVictims", 1},
                                                            {"CapturesAreNoKills", 3},
                                                            {"TotalsShort", 3},
                                                            {"TotalsLong", 3},
                                                            {"TotalsMissing", 3},
                                                            {"FactsMissing", 3},
                                                            {"FactsOfTheLastGameMissing", 3},
                                                            {"FactsLeftPastTheCount", 3},
                                                            {"FactsIndexOfAnotherKind", 3},
                                                            {"FactsBytesDamaged", 3},
                                                            {"FactsOfAnotherGame", 3},
                                                            {"FactsPastTheEndOfTheirFile", 3},
                                                            {"FactsLongerThanTheirFile", 3},
                                                            {"ManyProblemsListedInPart", 0}};
  return kKept.at(name);
}

TEST_P(ArchiveCheckTest, RepairKeepsTheWholeGamesAndSetsTheDamageAside) {
  const CheckCase& c = GetParam();
  const Files files = Damaged(c);
  RepairReport report;
  // The player name must be the one given to RebuildTotals in StoreGames and at the end of this
  // test, or the totals could differ without any fault in the repair.
  const Status repaired = RepairArchive(data.store(), testing::TestLock(), &report, "Ann");
  if (!files.hasGames) {
    EXPECT_EQ(repaired.code(), StatusCode::kNoArchive);
    EXPECT_FALSE(data.Has(kGamesFile)) << "nothing is made";
    return;
  }
  ASSERT_TRUE(repaired.ok()) << repaired.ToString();
  // Looked up only after the return above, since NoDataFiles has no entry in the map.
  const std::int32_t kept = KeptGames(c.name);
  EXPECT_EQ(report.gamesKept, kept);

  const Result<ArchiveCheck> after = CheckDataFiles(data.store());
  ASSERT_TRUE(after.ok());
  EXPECT_TRUE(after->whole()) << (after->problems.empty() ? "" : after->problems.front());
  EXPECT_EQ(after->wholeGames, kept);
  // The facts follow the kept games: each keeps its own, but damaged ones.
  const std::vector<std::int32_t> emptied = EmptiedFacts(c.name);
  // Only kept games are read back, so EmptiedFacts need not mention games that the repair drops.
  for (std::int32_t n = 1; n <= kept; ++n) {
    SCOPED_TRACE("game " + std::to_string(n));
    const std::optional<GameFigures> game = data.store().ReadGameFigures(n);
    ASSERT_TRUE(game.has_value());
    const Result<GameFacts> facts = data.store().ReadGameFacts(*game);
    ASSERT_TRUE(facts.ok()) << facts.status().ToString();
    const bool empty = std::find(emptied.begin(), emptied.end(), n) != emptied.end();
    // Lost facts read as an empty GameFacts with an ok status, not as an error. The game number
    // counts from 1 and FixtureFacts from 0.
    EXPECT_EQ(*facts, empty ? GameFacts{} : FixtureFacts(static_cast<std::size_t>(n - 1)));
  }

  // Cases that give only notes end here. This also keeps ShortCountField, whose file has 2 bytes,
  // away from the substr below, which would throw on it.
  if (c.problems == 0) {
    EXPECT_TRUE(report.setAside.empty());
    EXPECT_EQ(data.Bytes(kGamesFile), files.games) << "a whole archive is left as it is";
    return;
  }
  // Every kept game byte for byte as it was, behind the count of them.
  const std::size_t ends[] = {4, kGame2, kGame3, kEnd};
  // ends[kept] is where the last kept game stops. With 2 kept it is 1488, so 1484 bytes are taken
  // from byte 4 on; with none kept it is 4 and the piece is empty.
  const std::string keptBytes = files.games.substr(4, ends[kept] - 4);
  // True when the repair has to write games.dat anew. For TotalsShort or FactsBytesDamaged the
  // file already equals the count and the kept games, so no copy of it is expected.
  const bool gamesDamaged = files.games.size() < 4 || files.games != Le32(kept) + keptBytes;
  EXPECT_EQ(data.Bytes(kGamesFile), Le32(kept) + keptBytes);
  // The damaged files set aside byte for byte, under names of their own.
  std::size_t copies = 0;
  for (const std::string& copy : report.setAside) {
    ASSERT_TRUE(data.Has(copy)) << copy;
    if (copy.rfind("games.dat.damaged-", 0) == 0) {
      EXPECT_EQ(data.Bytes(copy), files.games);
      ++copies;
    } else if (copy.rfind("facts.idx.damaged-", 0) == 0) {
      EXPECT_EQ(data.Bytes(copy), files.factsIndex);
    } else if (copy.rfind("facts.dat.damaged-", 0) == 0) {
      EXPECT_EQ(data.Bytes(copy), files.factsData);
    } else {
      // A copy with none of the earlier prefixes must be one of totals.dat, so a file set aside
      // under an unexpected name fails here.
      EXPECT_EQ(copy.rfind("totals.dat.damaged-", 0), 0u) << copy;
      EXPECT_EQ(data.Bytes(copy), files.totals);
    }
  }
  // Only the copy of games.dat is required, and exactly once. Copies of the facts and totals files
  // are compared when they are listed, but a missing one is not noticed here.
  EXPECT_EQ(copies, gamesDamaged ? 1u : 0u);
  // The totals are those of the kept games.
  const std::string totals = data.Bytes(kTotalsFile);
  // Rebuilding from the kept games must give the same bytes that the repair left, which shows that
  // its totals no longer count a dropped game.
  ASSERT_TRUE(data.store().RebuildTotals("Ann").ok());
  EXPECT_EQ(data.Bytes(kTotalsFile), totals);
}

TEST_P(ArchiveCheckTest, FindsAndNamesTheDamage) {
  const CheckCase& c = GetParam();
  const Files files = Damaged(c);

  const Result<ArchiveCheck> check = CheckDataFiles(data.store());
  ASSERT_TRUE(check.ok()) << check.status().ToString();
  std::string all;
  for (const auto& p : check->problems) all += "problem: " + p + "\n";
  for (const auto& n : check->notes) all += "note: " + n + "\n";
  // problemCount counts every problem, while the list stops at kMaxListedProblems.
  // ManyProblemsListedInPart relies on this: 1200 are counted, however few are listed.
  EXPECT_EQ(check->problemCount, c.problems) << all;
  EXPECT_EQ(check->whole(), c.problems == 0);
  EXPECT_LE(check->problems.size(), ArchiveCheck::kMaxListedProblems);
  if (c.problems > 0) {
    ASSERT_FALSE(check->problems.empty());
    EXPECT_NE(check->problems.front().find(c.firstProblem), std::string::npos) << all;
  }
  if (c.note != nullptr) {
    // The note is searched for in the problems and notes together, so this does not tell which of
    // the two lists held it.
    EXPECT_NE(all.find(c.note), std::string::npos) << all;
  }
  // Only reads: a missing file stays missing.
  EXPECT_EQ(data.Has(kGamesFile), files.hasGames);
  EXPECT_EQ(data.Has(kTotalsFile), files.hasTotals);
  EXPECT_EQ(data.Has(kFactsIndexFile), files.hasFacts);
  if (files.hasFacts) {
    EXPECT_EQ(data.Bytes(kFactsIndexFile), files.factsIndex);
  }
}

// Runs both tests above for each case and names them after the case, so a failure shows which
// damage it was.
INSTANTIATE_TEST_SUITE_P(Archives, ArchiveCheckTest, ::testing::ValuesIn(kCases),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ArchiveCheckErrors, AnUnreadableArchiveIsAnErrorNotAVerdict) {
  DiskStore data;
  // A directory in the place of games.dat exists but cannot be read as a file. This needs a store
  // on a real disk. The failure must come back as the status of the Result, not as a problem in an
  // ArchiveCheck, which would pass for a judgement on the data.
  std::filesystem::create_directory(data.path() / kGamesFile);
  const Result<ArchiveCheck> check = CheckDataFiles(data.store());
  ASSERT_FALSE(check.ok());
  EXPECT_EQ(check.status().code(), StatusCode::kArchiveNotReadable);
}

}  // namespace
}  // namespace fragtally
