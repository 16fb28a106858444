// Store::ForEachGame: one walk handing over every whole game as ReadGame reads it.

#include "files/archive.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive_fixture.h"
#include "files/store.h"
#include "support/temp_dir.h"

namespace fragtally {
namespace {

using testing::Le32;
using testing::MakeGame;
using testing::ReferenceArchive;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// Walks the store in the current directory.
Status WalkStoreHere(const std::function<bool(const GameFigures&)>& visit) {
  Result<Store> store = Store::Open(".");
  if (!store.ok()) return store.status();
  return store->ForEachGame(visit);
}

std::vector<GameFigures> WalkAll(Status& status) {
  std::vector<GameFigures> games;
  status = WalkStoreHere([&](const GameFigures& game) {
    games.push_back(game);
    return true;
  });
  return games;
}

std::vector<GameFigures> ReadAll() {
  std::vector<GameFigures> games;
  for (std::int32_t n = 1; n <= GameCount(); ++n) {
    GameRoster roster;
    EXPECT_TRUE(ReadGame(n, roster)) << n;
    games.push_back(FiguresOf(roster.root, n));
  }
  return games;
}

std::vector<std::string> Names(std::size_t count) {
  std::vector<std::string> names;
  for (std::size_t i = 0; i < count; ++i) names.push_back("player" + std::to_string(100 + i));
  return names;
}

TEST(GameWalk, HandsOverEveryGameAsReadGameReadsIt) {
  ScopedTempDir dir;
  // Sizes that grow and shrink, so that reused buffers show any leftover, and
  // a game of 40 players whose block is larger than one view of the reader.
  const std::vector<std::size_t> sizes = {3, 1, 4, 40, 2, 1, 5};
  std::vector<GameRoster> games;
  std::int32_t seed = 1;
  for (const std::size_t size : sizes) games.push_back(MakeGame(Names(size), seed++));
  std::vector<const GameRoster*> pointers;
  for (const GameRoster& game : games) pointers.push_back(&game);
  WriteFileBytes("games.dat", ReferenceArchive(pointers));

  Status status;
  const std::vector<GameFigures> walked = WalkAll(status);
  ASSERT_TRUE(status.ok()) << status.ToString();
  ASSERT_EQ(walked.size(), sizes.size());
  EXPECT_EQ(walked, ReadAll());
  for (std::size_t i = 0; i < walked.size(); ++i) {
    EXPECT_EQ(walked[i].number, static_cast<std::int32_t>(i + 1));
    EXPECT_EQ(walked[i].players.size(), sizes[i]);
  }
}

TEST(GameWalk, StopsWhenVisitSaysSo) {
  ScopedTempDir dir;
  const GameRoster one = MakeGame({"a"}, 1);
  const GameRoster two = MakeGame({"a", "b"}, 2);
  WriteFileBytes("games.dat", ReferenceArchive({&one, &two, &one}));
  int visits = 0;
  const Status status = WalkStoreHere([&](const GameFigures&) { return ++visits < 2; });
  EXPECT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ(visits, 2);
}

TEST(GameWalk, ADamagedArchiveGivesTheWholeGamesBeforeTheDamage) {
  const GameRoster one = MakeGame({"a"}, 1);
  const GameRoster two = MakeGame({"a", "b"}, 2);
  const GameRoster three = MakeGame({"a", "b", "c"}, 3);
  const std::string whole = ReferenceArchive({&one, &two, &three});
  struct Case {
    const char* name;
    std::string bytes;
    std::size_t games;
  };
  const Case cases[] = {
      {"Empty", "", 0},
      {"NoGames", Le32(0), 0},
      {"CountAboveTheBlocks", Le32(7) + whole.substr(4), 3},
      {"NegativeCount", Le32(-1) + whole.substr(4), 0},
      {"LastGameOneByteShort", whole.substr(0, whole.size() - 1), 2},
      {"ZeroPlayersInGameTwo", whole.substr(0, 220) + Le32(0) + whole.substr(224), 1},
  };
  for (const Case& c : cases) {
    ScopedTempDir dir;
    WriteFileBytes("games.dat", c.bytes);
    Status status;
    const std::vector<GameFigures> walked = WalkAll(status);
    EXPECT_TRUE(status.ok()) << c.name << ": " << status.ToString();
    EXPECT_EQ(walked.size(), c.games) << c.name;
    EXPECT_EQ(static_cast<std::int32_t>(walked.size()), GameCount()) << c.name;
    EXPECT_EQ(walked, ReadAll()) << c.name;
  }
}

TEST(GameWalk, AMissingArchiveIsAnErrorAndIsNotCreated) {
  ScopedTempDir dir;
  int visits = 0;
  const Status status = WalkStoreHere([&](const GameFigures&) { return ++visits > 0; });
  EXPECT_EQ(status.code(), StatusCode::kArchiveNotReadable) << status.ToString();
  EXPECT_EQ(visits, 0);
  EXPECT_FALSE(std::filesystem::exists("games.dat"));
}

}  // namespace
}  // namespace fragtally
