// The facts beside the archive: their bytes read back as written, games
// stored without them, and facts of uncounted games passed over and then
// overwritten, as uncounted game blocks are; facts written while their games
// are staged, unseen until the count and gone with an abandon; facts held
// until their log is named.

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
  // A game of one player who only dies by himself.
  static void AddGame(ArchiveAppender& appender, const std::string& name, const GameFacts* facts) {
    GameRoster roster;
    CreditDeath(roster.root, 0, name);
    CompleteRoster(roster.root);
    ASSERT_TRUE(appender.Add(roster.root, 1, facts).ok());
    FreeRoster(roster);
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

// Facts of one game that take some kilobytes, so that a few hundred games
// take more than the writer keeps in memory.
GameFacts LargeFacts(int game) {
  GameFacts facts = TeamGame();
  facts.players.clear();
  facts.map = "map" + std::to_string(game);
  facts.hostname = std::string(2000, 'h');
  return facts;
}

// Staged beside facts files already there, or in an archive without them.
class StagedFacts : public FactsStore, public ::testing::WithParamInterface<bool> {};

TEST_P(StagedFacts, AreWrittenUnseenUntilTheCountAndGoWithAnAbandon) {
  constexpr int kStaged = 300;  // about 600 KB of facts
  const bool factsBefore = GetParam();
  const GameFacts first = LargeFacts(0);
  Append({"a"}, factsBefore ? &first : nullptr);
  const std::string archive = data.Bytes(kGamesFile);
  const std::string index = data.Bytes(kFactsIndexFile);
  const std::string bytes = data.Bytes(kFactsDataFile);
  ASSERT_EQ(data.Has(kFactsIndexFile), factsBefore);

  Result<ArchiveAppender> appender = data.store().BeginAppend();
  ASSERT_TRUE(appender.ok());
  std::vector<GameFacts> staged;
  for (int game = 1; game <= kStaged; ++game) {
    staged.push_back(LargeFacts(game));
    AddGame(*appender, "p" + std::to_string(game), &staged.back());
    if (HasFatalFailure()) return;
  }
  // On their way to the file already, behind the counted game's facts; a
  // reader still sees the one counted game with its facts.
  ASSERT_GT(data.Bytes(kFactsDataFile).size(), bytes.size() + 256 * 1024);
  EXPECT_EQ(data.Bytes(kFactsDataFile).substr(0, bytes.size()), bytes);
  {
    Result<Store> reader = Store::Open(MemoryStore::kDirectory, data.files(), IndexUse::kReadOnly);
    ASSERT_TRUE(reader.ok());
    ASSERT_EQ(reader->GameCount(), 1);
    const std::optional<GameFigures> game = reader->ReadGameFigures(1);
    ASSERT_TRUE(game.has_value());
    const Result<GameFacts> facts = reader->ReadGameFacts(*game);
    ASSERT_TRUE(facts.ok());
    EXPECT_EQ(*facts, factsBefore ? first : GameFacts{});
    EXPECT_FALSE(reader->ReadGameFigures(2).has_value());
  }
  ExpectWhole();

  // Abandoned: the files as they were, those the append made gone.
  appender->Abandon();
  EXPECT_EQ(data.Bytes(kGamesFile), archive);
  EXPECT_EQ(data.Has(kFactsIndexFile), factsBefore);
  EXPECT_EQ(data.Has(kFactsDataFile), factsBefore);
  if (factsBefore) {
    EXPECT_EQ(data.Bytes(kFactsIndexFile), index);
    EXPECT_EQ(data.Bytes(kFactsDataFile), bytes);
  }

  // Ended without a word (a crash): what was written stays uncounted, and
  // the next append writes over it and cuts it off.
  {
    Result<ArchiveAppender> crashed = data.store().BeginAppend();
    ASSERT_TRUE(crashed.ok());
    for (int game = 1; game <= kStaged; ++game) {
      AddGame(*crashed, "p" + std::to_string(game), &staged[static_cast<std::size_t>(game - 1)]);
      if (HasFatalFailure()) return;
    }
  }
  data.store().Refresh();
  ASSERT_EQ(data.store().GameCount(), 1);
  ExpectWhole();
  GameFacts next = TeamGame();
  next.players.resize(1);
  Append({"n"}, &next);
  EXPECT_EQ(FactsOf(1), factsBefore ? first : GameFacts{});
  EXPECT_EQ(FactsOf(2), next);
  EXPECT_EQ(data.Bytes(kFactsIndexFile).size(),
            format::kFactsHeaderSize + 2 * format::kFactsRecordSize);
  EXPECT_EQ(data.Bytes(kFactsDataFile).size(),
            (factsBefore ? EncodeGameFacts(first).size() : 0) + EncodeGameFacts(next).size());
  ExpectWhole();
}

INSTANTIATE_TEST_SUITE_P(FactsStore, StagedFacts, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                           return param.param ? "BesideFacts" : "WithoutFacts";
                         });

// Facts held until the commit name the log given last, and their files come
// out as those of the same games appended with that log from the start.
TEST_F(FactsStore, HeldFactsNameTheLogGivenBeforeTheCommit) {
  GameFacts ofLog;
  ofLog.source = GameSource::kClientLog;
  ofLog.log = "qconsole.log";
  ofLog.storedAt = 1700000000;
  GameFacts moved = ofLog;
  moved.log = "qconsole000.log";
  const GameFacts other = LargeFacts(1);
  GameFacts otherMoved = other;
  otherMoved.log = moved.log;
  // Runs of shared facts, a game without any, and facts of their own.
  const std::vector<const GameFacts*> held = {&ofLog, &ofLog, nullptr, &ofLog, &other, &ofLog};
  const std::vector<const GameFacts*> named = {&moved, &moved,      nullptr,
                                               &moved, &otherMoved, &moved};

  GameFacts earlier = TeamGame();
  earlier.players.resize(2);
  Append({"e", "f"}, &earlier);
  const std::string index = data.Bytes(kFactsIndexFile);
  const std::string bytes = data.Bytes(kFactsDataFile);
  Result<ArchiveAppender> appender = data.store().BeginAppend();
  ASSERT_TRUE(appender.ok());
  appender->HoldFacts();
  for (std::size_t i = 0; i < held.size(); ++i) {
    AddGame(*appender, "g" + std::to_string(i), held[i]);
  }
  EXPECT_EQ(data.Bytes(kFactsIndexFile), index) << "nothing written before the commit";
  EXPECT_EQ(data.Bytes(kFactsDataFile), bytes);
  appender->SetLogOfPending("qconsole000.log");
  ASSERT_TRUE(appender->Commit().ok());
  for (std::size_t i = 0; i < held.size(); ++i) {
    const GameFacts expected = named[i] == nullptr ? GameFacts{} : *named[i];
    EXPECT_EQ(FactsOf(static_cast<std::int32_t>(i + 2)), expected) << "game " << i + 2;
  }
  ExpectWhole();

  MemoryStore streamed;
  {
    GameRoster roster;
    CreditDeath(roster.root, 0, "e");
    CreditDeath(roster.root, 0, "f");
    CompleteRoster(roster.root);
    Result<ArchiveAppender> first = streamed.store().BeginAppend();
    ASSERT_TRUE(first.ok());
    ASSERT_TRUE(first->Add(roster.root, 2, &earlier).ok());
    ASSERT_TRUE(first->Commit().ok());
    FreeRoster(roster);
  }
  Result<ArchiveAppender> second = streamed.store().BeginAppend();
  ASSERT_TRUE(second.ok());
  for (std::size_t i = 0; i < named.size(); ++i) {
    AddGame(*second, "g" + std::to_string(i), named[i]);
  }
  ASSERT_TRUE(second->Commit().ok());
  for (const char* name : {kGamesFile, kFactsIndexFile, kFactsDataFile}) {
    EXPECT_EQ(data.Bytes(name), streamed.Bytes(name)) << name;
  }
}

// Facts written as they came keep their log: naming another one stops the
// append rather than storing games that name the wrong log.
TEST_F(FactsStore, FactsWrittenAlreadyCannotNameAnotherLog) {
  GameFacts ofLog;
  ofLog.source = GameSource::kClientLog;
  ofLog.log = "qconsole.log";
  Result<ArchiveAppender> appender = data.store().BeginAppend();
  ASSERT_TRUE(appender.ok());
  AddGame(*appender, "a", &ofLog);
  appender->SetLogOfPending("qconsole000.log");
  EXPECT_FALSE(appender->Commit().ok());
  appender->Abandon();
  EXPECT_EQ(data.store().GameCount(), 0);
  EXPECT_FALSE(data.Has(kFactsIndexFile));
  EXPECT_FALSE(data.Has(kFactsDataFile));
}

// A write of the staged facts that fails stops the append, which then
// leaves every file as it was.
TEST_F(FactsStore, AFailedWriteOfStagedFactsStopsTheAppend) {
  const GameFacts first = LargeFacts(0);
  Append({"a"}, &first);
  const std::string archive = data.Bytes(kGamesFile);
  const std::string index = data.Bytes(kFactsIndexFile);
  const std::string bytes = data.Bytes(kFactsDataFile);
  Result<ArchiveAppender> appender = data.store().BeginAppend();
  ASSERT_TRUE(appender.ok());
  // Room for a few games' blocks and facts, not for 300 games' facts.
  data.faults().FailWritesAfter(100 * 1024);
  Status status;
  std::vector<GameFacts> staged;
  staged.reserve(300);
  for (int game = 1; game <= 300 && status.ok(); ++game) {
    GameRoster roster;
    CreditDeath(roster.root, 0, "p" + std::to_string(game));
    CompleteRoster(roster.root);
    staged.push_back(LargeFacts(game));
    status = appender->Add(roster.root, 1, &staged.back());
    FreeRoster(roster);
  }
  if (status.ok()) status = appender->Commit();
  EXPECT_FALSE(status.ok());
  EXPECT_FALSE(appender->Commit().ok()) << "nothing is committed after a lost write";
  data.faults().FailWritesAfter(-1);
  appender->Abandon();
  EXPECT_EQ(data.Bytes(kGamesFile), archive);
  EXPECT_EQ(data.Bytes(kFactsIndexFile), index);
  EXPECT_EQ(data.Bytes(kFactsDataFile), bytes);
  ExpectWhole();
}

}  // namespace
}  // namespace fragtally
