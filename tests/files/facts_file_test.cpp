// The facts beside the archive: their bytes read back as written, games
// stored without them, and facts of uncounted games passed over and then
// overwritten, as uncounted game blocks are.

#include "files/facts_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/archive_check.h"
#include "files/formats.h"
#include "files/store.h"
#include "support/memory_store.h"
#include "parse/roster.h"

namespace fragtally {
namespace {

using testing::MemoryStore;

GameFacts TeamGame() {
  GameFacts facts;
  facts.source = GameSource::kServerLog;
  facts.log = "games.log";
  facts.storedAt = -5;
  facts.playedAt = "2003-04-09 21:16:16";
  facts.map = "q3ctf1";
  facts.gametype = 4;
  facts.hostname = "Code Miner Server";
  facts.exit = "Capturelimit hit.";
  facts.redScore = 8;
  facts.blueScore = -1;
  facts.players = {{Team::kRed, false, "32A8", 12, 0},
                   {Team::kSpectator, true, std::nullopt, std::nullopt, std::nullopt},
                   {std::nullopt, std::nullopt, std::string(), -3, 2}};
  return facts;
}

TEST(FactsFile, BytesReadBackAsWritten) {
  const GameFacts facts = TeamGame();
  const std::vector<unsigned char> bytes = EncodeGameFacts(facts);
  const std::optional<GameFacts> back = DecodeGameFacts(bytes.data(), bytes.size());
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(*back, facts);
  // Every shorter piece, and one byte more, is refused.
  for (std::size_t size = 0; size < bytes.size(); ++size) {
    EXPECT_FALSE(DecodeGameFacts(bytes.data(), size).has_value()) << size;
  }
  std::vector<unsigned char> longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(DecodeGameFacts(longer.data(), longer.size()).has_value());
}

class FactsStore : public ::testing::Test {
 protected:
  void Append(const std::vector<std::string>& names, const GameFacts* facts) {
    // Players who only die by themselves: a game the check finds whole.
    GameRoster roster;
    for (const std::string& name : names) CreditDeath(roster.root, 0, name);
    CompleteRoster(roster.root);
    Result<ArchiveAppender> appender = data.store().BeginAppend();
    ASSERT_TRUE(appender.ok());
    ASSERT_TRUE(appender->Add(roster.root, static_cast<std::int32_t>(names.size()), facts).ok());
    ASSERT_TRUE(appender->Commit().ok());
    FreeRoster(roster);
  }
  GameFacts FactsOf(std::int32_t n) {
    const std::optional<GameFigures> game = data.store().ReadGameFigures(n);
    EXPECT_TRUE(game.has_value());
    if (!game) return {};
    const Result<GameFacts> facts = data.store().ReadGameFacts(*game);
    EXPECT_TRUE(facts.ok()) << facts.status().ToString();
    return facts.ok() ? *facts : GameFacts{};
  }
  void ExpectWhole() {
    const Result<ArchiveCheck> check = CheckDataFiles(data.store());
    ASSERT_TRUE(check.ok());
    EXPECT_TRUE(check->whole()) << (check->problems.empty() ? "" : check->problems.front());
  }
  MemoryStore data;
};

TEST_F(FactsStore, GamesStoredWithoutFactsHaveNoneAndMakeNoFile) {
  Append({"a", "b"}, nullptr);
  EXPECT_FALSE(data.Has(kFactsIndexFile));
  EXPECT_FALSE(data.Has(kFactsDataFile));
  EXPECT_TRUE(FactsOf(1).empty());
  // The first game with facts writes a record for each game before it too.
  GameFacts facts = TeamGame();
  facts.players.pop_back();
  Append({"x", "y"}, &facts);
  EXPECT_TRUE(FactsOf(1).empty());
  EXPECT_EQ(FactsOf(2), facts);
  EXPECT_EQ(data.Bytes(kFactsIndexFile).size(),
            format::kFactsHeaderSize + 2 * format::kFactsRecordSize);
  // And from then on every game gets its record, with facts or without.
  Append({"c"}, nullptr);
  EXPECT_TRUE(FactsOf(3).empty());
  EXPECT_EQ(data.Bytes(kFactsIndexFile).size(),
            format::kFactsHeaderSize + 3 * format::kFactsRecordSize);
  ExpectWhole();
}

TEST_F(FactsStore, FactsOfAnUncountedGameArePassedOverThenOverwritten) {
  GameFacts first = TeamGame();
  first.players.resize(2);
  Append({"a", "b"}, &first);
  const std::string archive = data.Bytes(kGamesFile);
  // A parse that ended before it raised the count: its facts are written,
  // its game is not counted.
  GameFacts lost = TeamGame();
  lost.players.resize(1);
  lost.map = "lost";
  Append({"z"}, &lost);
  data.SetBytes(kGamesFile, archive + data.Bytes(kGamesFile).substr(archive.size()));
  std::string count = data.Bytes(kGamesFile);
  count.replace(0, 4, std::string("\x01\0\0\0", 4));
  data.SetBytes(kGamesFile, count);
  data.store().Refresh();
  ASSERT_EQ(data.store().GameCount(), 1);
  ExpectWhole();

  GameFacts next = TeamGame();
  next.players.resize(1);
  next.map = "next";
  Append({"n"}, &next);
  EXPECT_EQ(FactsOf(1), first);
  EXPECT_EQ(FactsOf(2), next);
  EXPECT_EQ(data.Bytes(kFactsIndexFile).size(),
            format::kFactsHeaderSize + 2 * format::kFactsRecordSize);
  EXPECT_EQ(data.Bytes(kFactsDataFile).size(),
            EncodeGameFacts(first).size() + EncodeGameFacts(next).size())
      << "the lost game's bytes were overwritten and cut";
  ExpectWhole();
}

}  // namespace
}  // namespace fragtally
