// The process keeps the places of the archive's games between calls; these
// tests check that it serves them only while the file is the one it walked.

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
#include "files/archive.h"
#include "files/archive_reader.h"
#include "files/totals.h"
#include "support/temp_dir.h"

namespace fragtally {
namespace {

using files_internal::ArchiveWalks;
using files_internal::ForgetGameIndex;
using testing::Le32;
using testing::MakeGame;
using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::View;
using testing::WriteFileBytes;

Status Append(const GameRoster& game) { return AppendGame(game.root, testing::PlayerCount(game)); }

// Sets the file's modification time a minute back, as for an archive last
// written in an earlier session.
void Settle(const char* path) {
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  struct timespec times[2] = {now, now};
  times[1].tv_sec -= 60;
  ASSERT_EQ(::utimensat(AT_FDCWD, path, times, 0), 0);
}

// Games 1 to 3 of one, two and three players, settled.
std::vector<GameRoster> StoreThreeSettledGames() {
  std::vector<GameRoster> games;
  games.push_back(MakeGame({"solo"}, 1));
  games.push_back(MakeGame({"x", "y"}, 2));
  games.push_back(MakeGame({"Zed", "alpha", "Beta"}, 3));
  for (const auto& game : games) EXPECT_TRUE(Append(game).ok());
  Settle(kGamesFile);
  return games;
}

// What a process that never saw the archive before reads from it.
std::vector<std::vector<testing::PlayerView>> ReadAfresh() {
  ForgetGameIndex();
  std::vector<std::vector<testing::PlayerView>> games;
  const std::int32_t count = GameCount();
  for (std::int32_t n = 1; n <= count; ++n) {
    GameRoster game;
    EXPECT_TRUE(ReadGame(n, game));
    games.push_back(View(game));
  }
  return games;
}

std::vector<std::vector<testing::PlayerView>> ReadNow() {
  std::vector<std::vector<testing::PlayerView>> games;
  const std::int32_t count = GameCount();
  for (std::int32_t n = 1; n <= count; ++n) {
    GameRoster game;
    EXPECT_TRUE(ReadGame(n, game));
    games.push_back(View(game));
  }
  GameRoster beyond;
  EXPECT_FALSE(ReadGame(count + 1, beyond));
  return games;
}

TEST(ArchiveIndex, ASettledArchiveIsWalkedOnceForAnyNumberOfReads) {
  ScopedTempDir dir;
  const std::vector<GameRoster> games = StoreThreeSettledGames();
  ForgetGameIndex();
  const std::uint64_t before = ArchiveWalks();
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(GameCount(), 3);
    for (std::int32_t n = 3; n >= 1; --n) {
      GameRoster read;
      ASSERT_TRUE(ReadGame(n, read));
      EXPECT_EQ(View(read), View(games[static_cast<std::size_t>(n - 1)]));
    }
  }
  EXPECT_EQ(ArchiveWalks() - before, 1u);
}

TEST(ArchiveIndex, RebuildingTheTotalsLeavesTheIndexForShowingGames) {
  ScopedTempDir dir;
  StoreThreeSettledGames();
  ForgetGameIndex();
  ASSERT_TRUE(RebuildTotals("x").ok());
  const std::uint64_t before = ArchiveWalks();
  EXPECT_EQ(GameCount(), 3);
  GameRoster read;
  EXPECT_TRUE(ReadGame(2, read));
  EXPECT_EQ(ArchiveWalks(), before);
}

TEST(ArchiveIndex, ReadingTheNewestGameFirstIndexesTheWholeArchive) {
  ScopedTempDir dir;
  StoreThreeSettledGames();
  ForgetGameIndex();
  GameRoster read;
  ASSERT_TRUE(ReadGame(1, read));  // stops at game 1: keeps nothing
  const std::uint64_t before = ArchiveWalks();
  ASSERT_TRUE(ReadGame(3, read));
  EXPECT_EQ(GameCount(), 3);
  ASSERT_TRUE(ReadGame(1, read));
  EXPECT_EQ(ArchiveWalks() - before, 1u);
}

TEST(ArchiveIndex, AFreshlyWrittenArchiveIsWalkedEveryTime) {
  ScopedTempDir dir;
  ASSERT_TRUE(Append(MakeGame({"a", "b"}, 1)).ok());
  const std::uint64_t before = ArchiveWalks();
  EXPECT_EQ(GameCount(), 1);
  EXPECT_EQ(GameCount(), 1);
  EXPECT_EQ(ArchiveWalks() - before, 2u);
}

// Changes made to a settled archive after it was indexed; each must show at once.
struct Change {
  const char* name;
  std::function<void()> make;
};

std::ostream& operator<<(std::ostream& out, const Change& change) { return out << change.name; }

// Keeps the file's times as they were, so that only the other marks can tell.
void KeepingTimes(const std::function<void()>& change) {
  struct stat before {};
  ASSERT_EQ(::stat(kGamesFile, &before), 0);
  change();
  const struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, kGamesFile, times, 0), 0);
}

// Overwrites bytes in place, without changing the file's size.
void Poke(std::size_t offset, const std::string& bytes) {
  std::string file = ReadFileBytes(kGamesFile);
  file.replace(offset, bytes.size(), bytes);
  const int fd = ::open(kGamesFile, O_WRONLY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::pwrite(fd, file.data(), file.size(), 0), static_cast<ssize_t>(file.size()));
  ::close(fd);
}

std::vector<Change> Changes() {
  return {
      {"AppendedGame", [] { ASSERT_TRUE(Append(MakeGame({"late"}, 4)).ok()); }},
      // Game 2's player count no longer fits: games 2 and 3 are gone.
      {"DamagedInPlace", [] { Poke(4 + 216, Le32(9)); }},
      {"DamagedInPlaceWithOldTimes", [] { KeepingTimes([] { Poke(4 + 216, Le32(9)); }); }},
      {"CountLoweredWithOldTimes", [] { KeepingTimes([] { Poke(0, Le32(1)); }); }},
      {"ReplacedBySameSizedFileWithOldTimes",
       [] {
         KeepingTimes([] {
           std::string file = ReadFileBytes(kGamesFile);
           file.replace(4 + 4, 4, "Solo");  // game 1's player renamed
           WriteFileBytes("other.dat", file);
           std::filesystem::rename("other.dat", kGamesFile);
         });
       }},
      {"Truncated", [] { std::filesystem::resize_file(kGamesFile, 4 + 216 + 532 + 10); }},
  };
}

class ArchiveIndexChange : public ::testing::TestWithParam<Change> {};

TEST_P(ArchiveIndexChange, IsSeenAtTheNextRead) {
  ScopedTempDir dir;
  StoreThreeSettledGames();
  ForgetGameIndex();
  ReadNow();  // indexes the settled file
  GetParam().make();
  const auto now = ReadNow();
  EXPECT_EQ(now, ReadAfresh());
}

INSTANTIATE_TEST_SUITE_P(Table, ArchiveIndexChange, ::testing::ValuesIn(Changes()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(ArchiveIndex, AnotherDirectorysArchiveIsNotTakenForTheKeptOne) {
  ScopedTempDir first;
  StoreThreeSettledGames();
  EXPECT_EQ(GameCount(), 3);
  ScopedTempDir second;
  ASSERT_TRUE(Append(MakeGame({"other"}, 9)).ok());
  EXPECT_EQ(GameCount(), 1);
}

}  // namespace
}  // namespace fragtally
