// A store keeps the places of the archive's games between calls; these tests
// check that it serves them only while the file is the one it walked.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "archive_fixture.h"
#include "files/store.h"
#include "support/memory_store.h"
#include "support/temp_dir.h"

namespace fragtally {
namespace {

using testing::DiskStore;
using testing::Le32;
using testing::MakeGame;
using testing::ReadFileBytes;
using testing::View;
using testing::WriteFileBytes;

Status Append(Store& store, const GameRoster& game) {
  return store.AppendGame(game.root, testing::PlayerCount(game));
}

// Games 1 to 3 of one, two and three players.
std::vector<GameRoster> StoreThreeGames(Store& store) {
  std::vector<GameRoster> games;
  games.push_back(MakeGame({"solo"}, 1));
  games.push_back(MakeGame({"x", "y"}, 2));
  games.push_back(MakeGame({"Zed", "alpha", "Beta"}, 3));
  for (const auto& game : games) EXPECT_TRUE(Append(store, game).ok());
  return games;
}

std::vector<std::vector<testing::PlayerView>> ReadEvery(Store& store) {
  std::vector<std::vector<testing::PlayerView>> games;
  const std::int32_t count = store.GameCount();
  for (std::int32_t n = 1; n <= count; ++n) {
    GameRoster game;
    EXPECT_TRUE(store.ReadGame(n, game));
    games.push_back(View(game));
  }
  GameRoster beyond;
  EXPECT_FALSE(store.ReadGame(count + 1, beyond));
  return games;
}

// What a program that never saw the archive before reads from it by a walk
// (games.idx is neither read nor written).
std::vector<std::vector<testing::PlayerView>> ReadAfresh(const std::filesystem::path& directory) {
  Result<Store> store = Store::Open(directory.string(), RealFileSystem(), IndexUse::kNone);
  EXPECT_TRUE(store.ok());
  return ReadEvery(*store);
}

TEST(ArchiveIndex, AnArchiveIsWalkedOnceForAnyNumberOfReads) {
  DiskStore data;
  const std::vector<GameRoster> games = StoreThreeGames(data.store());
  Result<Store> store = Store::Open(data.path().string(), RealFileSystem(), IndexUse::kNone);
  ASSERT_TRUE(store.ok());
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(store->GameCount(), 3);
    for (std::int32_t n = 3; n >= 1; --n) {
      GameRoster read;
      ASSERT_TRUE(store->ReadGame(n, read));
      EXPECT_EQ(View(read), View(games[static_cast<std::size_t>(n - 1)]));
    }
  }
  EXPECT_EQ(store->walks(), 1u);
}

TEST(ArchiveIndex, AppendingThroughTheStoreKeepsThePlacesOfEveryGame) {
  DiskStore data;
  const std::vector<GameRoster> games = StoreThreeGames(data.store());
  const std::uint64_t before = data.store().walks();
  EXPECT_EQ(data.store().GameCount(), 3);
  GameRoster read;
  ASSERT_TRUE(data.store().ReadGame(3, read));
  EXPECT_EQ(View(read), View(games[2]));
  EXPECT_EQ(data.store().walks(), before);
}

TEST(ArchiveIndex, RebuildingTheTotalsLeavesTheIndexForShowingGames) {
  DiskStore data;
  StoreThreeGames(data.store());
  Result<Store> store = Store::Open(data.path().string());
  ASSERT_TRUE(store.ok());
  ASSERT_TRUE(store->RebuildTotals("x").ok());
  const std::uint64_t before = store->walks();
  EXPECT_EQ(store->GameCount(), 3);
  GameRoster read;
  EXPECT_TRUE(store->ReadGame(2, read));
  EXPECT_EQ(store->walks(), before);
}

TEST(ArchiveIndex, ReadingTheNewestGameFirstIndexesTheWholeArchive) {
  DiskStore data;
  StoreThreeGames(data.store());
  Result<Store> store = Store::Open(data.path().string(), RealFileSystem(), IndexUse::kNone);
  ASSERT_TRUE(store.ok());
  GameRoster read;
  ASSERT_TRUE(store->ReadGame(1, read));  // stops at game 1: keeps nothing
  const std::uint64_t before = store->walks();
  ASSERT_TRUE(store->ReadGame(3, read));
  EXPECT_EQ(store->GameCount(), 3);
  ASSERT_TRUE(store->ReadGame(1, read));
  EXPECT_EQ(store->walks() - before, 1u);
}

// Changes made to the archive from outside after it was indexed; each must
// show at once.
struct Change {
  const char* name;
  std::function<void(DiskStore&)> make;
};

std::ostream& operator<<(std::ostream& out, const Change& change) { return out << change.name; }

// Keeps the file's times as they were, so that only the other marks can tell.
void KeepingTimes(const std::filesystem::path& file, const std::function<void()>& change) {
  struct stat before {};
  ASSERT_EQ(::stat(file.c_str(), &before), 0);
  change();
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
}

// Overwrites bytes in place, without changing the file's size.
void Poke(const std::filesystem::path& path, std::size_t offset, const std::string& bytes) {
  std::string file = ReadFileBytes(path);
  file.replace(offset, bytes.size(), bytes);
  const int fd = ::open(path.c_str(), O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, file.data(), file.size(), 0), static_cast<ssize_t>(file.size()));
  ::close(fd);
}

std::vector<Change> Changes() {
  return {
      {"AppendedGameByAnotherProgram",
       [](DiskStore& data) {
         Result<Store> other = Store::Open(data.path().string());
         ASSERT_TRUE(other.ok());
         ASSERT_TRUE(Append(*other, MakeGame({"late"}, 4)).ok());
       }},
      // Game 2's player count no longer fits: games 2 and 3 are gone.
      {"DamagedInPlace", [](DiskStore& data) { Poke(data.path() / kGamesFile, 4 + 216, Le32(9)); }},
      {"DamagedInPlaceWithOldTimes",
       [](DiskStore& data) {
         const auto games = data.path() / kGamesFile;
         KeepingTimes(games, [&] { Poke(games, 4 + 216, Le32(9)); });
       }},
      {"CountLoweredWithOldTimes",
       [](DiskStore& data) {
         const auto games = data.path() / kGamesFile;
         KeepingTimes(games, [&] { Poke(games, 0, Le32(1)); });
       }},
      {"ReplacedBySameSizedFileWithOldTimes",
       [](DiskStore& data) {
         const auto games = data.path() / kGamesFile;
         KeepingTimes(games, [&] {
           std::string file = ReadFileBytes(games);
           file.replace(4 + 4, 4, "Solo");  // game 1's player renamed
           WriteFileBytes(data.path() / "other.dat", file);
           std::filesystem::rename(data.path() / "other.dat", games);
         });
       }},
      {"Truncated",
       [](DiskStore& data) {
         std::filesystem::resize_file(data.path() / kGamesFile, 4 + 216 + 532 + 10);
       }},
  };
}

class ArchiveIndexChange : public ::testing::TestWithParam<Change> {};

TEST_P(ArchiveIndexChange, IsSeenAtTheNextRead) {
  DiskStore data;
  StoreThreeGames(data.store());
  ReadEvery(data.store());  // indexes the file
  GetParam().make(data);
  const auto now = ReadEvery(data.store());
  EXPECT_EQ(now, ReadAfresh(data.path()));
}

// The same changes seen by a program that starts after them, with the
// games.idx written before them beside the archive.
TEST_P(ArchiveIndexChange, MakesTheIndexFileStale) {
  DiskStore data;
  StoreThreeGames(data.store());
  ASSERT_TRUE(data.Has(kIndexFile));
  GetParam().make(data);
  Result<Store> store = Store::Open(data.path().string());
  ASSERT_TRUE(store.ok());
  EXPECT_EQ(ReadEvery(*store), ReadAfresh(data.path()));
  // Another fragtally program writes a current index with its games.
  const bool byProgram = std::string(GetParam().name) == "AppendedGameByAnotherProgram";
  EXPECT_EQ(store->walks(), byProgram ? 0u : 1u) << "the stale index was not used";
  Result<Store> next = Store::Open(data.path().string());
  ASSERT_TRUE(next.ok());
  EXPECT_EQ(ReadEvery(*next), ReadAfresh(data.path()));
  EXPECT_EQ(next->walks(), 0u) << "the index was written anew";
}

INSTANTIATE_TEST_SUITE_P(Table, ArchiveIndexChange, ::testing::ValuesIn(Changes()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ArchiveIndex, EachStoreKeepsThePlacesOfItsOwnArchive) {
  DiskStore first;
  StoreThreeGames(first.store());
  EXPECT_EQ(first.store().GameCount(), 3);
  DiskStore second;
  ASSERT_TRUE(Append(second.store(), MakeGame({"other"}, 9)).ok());
  EXPECT_EQ(second.store().GameCount(), 1);
  EXPECT_EQ(first.store().GameCount(), 3);
}

}  // namespace
}  // namespace fragtally
