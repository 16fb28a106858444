// games.idx, the index beside games.dat: whatever state it is in (missing,
// cut short, damaged, stale, from another archive), a program shows exactly
// what a walk of games.dat shows and rebuilds totals.dat to the bytes of a
// full rebuild; a current one spares the walk.

#include "files/archive_index_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include "archive_fixture.h"
#include "files/archive_check.h"
#include "files/store.h"
#include "support/memory_store.h"
#include "support/temp_dir.h"

namespace fragtally {
namespace {

using files_internal::IndexChecksum;
using testing::DiskStore;
using testing::Le32;
using testing::MakeGame;
using testing::MemoryStore;
using testing::ReadFileBytes;
using testing::View;
using testing::WriteFileBytes;

using Games = std::vector<std::vector<testing::PlayerView>>;

Status Append(Store& store, const GameRoster& game) {
  return store.AppendGame(game.root, testing::PlayerCount(game));
}

// The number i picks both the players, by i % 5, and the seed, so a test can make the same game
// again: AppendGames(store, 1, 4) ends with the players a, b, c and me and seed 4. A failed append
// returns from here only, and the caller runs on.
void AppendGames(Store& store, int first, int count) {
  static const std::vector<std::vector<std::string>> kPlayers = {
      {"me"}, {"me", "you"}, {"Zed", "alpha", "me"}, {"you", "x"}, {"a", "b", "c", "me"}};
  for (int i = first; i < first + count; ++i) {
    const GameRoster game = MakeGame(kPlayers[static_cast<std::size_t>(i) % kPlayers.size()], i);
    ASSERT_TRUE(Append(store, game).ok());
  }
}

// Everything a program shows of the archive: the count and every game.
Games Shown(Store& store) {
  Games games;
  const std::int32_t count = store.GameCount();
  for (std::int32_t n = 1; n <= count; ++n) {
    GameRoster game;
    EXPECT_TRUE(store.ReadGame(n, game)) << "game " << n;
    games.push_back(View(game));
  }
  // One number past the count must be refused, so a count that is too low shows up as well.
  GameRoster beyond;
  EXPECT_FALSE(store.ReadGame(count + 1, beyond));
  return games;
}

// The default lets the store use and rewrite games.idx. A test that only wants to look, or wants
// the walk as its yardstick, passes kNone.
Store OpenOn(const std::filesystem::path& path, IndexUse use = IndexUse::kReadWrite) {
  Result<Store> store = Store::Open(path.string(), RealFileSystem(), use);
  EXPECT_TRUE(store.ok());
  return std::move(*store);
}

// totals.dat after a rebuild by a store that walks every game.
std::string FullRebuild(const std::filesystem::path& path, const std::string& player) {
  // This writes totals.dat itself, so a caller must read the bytes under test before it calls, or
  // it would compare the full rebuild with itself.
  Store store = OpenOn(path, IndexUse::kNone);
  EXPECT_TRUE(store.RebuildTotals(player).ok());
  return ReadFileBytes(path / kTotalsFile);
}

// Judges games.idx against games.dat as it stands now, through a store that does not use the
// index, so that looking does not renew it. Only the state is wanted, not the contents, hence the
// null.
files_internal::IndexFileState IndexState(const std::filesystem::path& path) {
  Store store = OpenOn(path, IndexUse::kNone);
  Result<files_internal::ArchiveReader> reader = files_internal::ArchiveReader::OfName(
      store.directory(), kGamesFile, StatusCode::kArchiveNotReadable);
  EXPECT_TRUE(reader.ok());
  const Result<files_internal::FileIdentity> identity = files_internal::IdentityOf(*reader);
  EXPECT_TRUE(identity.ok());
  return files_internal::ReadIndexFile(store.directory(), *reader, *identity, nullptr);
}

// games.idx with its checksum made right again after an edit of its body.
std::string Resealed(std::string index) {
  // The last 8 bytes are the checksum of everything before them, lowest byte first: a sum of
  // 0x0102 ends the file with 02 01 and six zeros. With the sum right again, only the checks
  // behind it can refuse the edit.
  index.resize(index.size() - 8);
  const std::uint64_t sum = IndexChecksum(index);
  for (int i = 0; i < 8; ++i) index += static_cast<char>(sum >> (8 * i));
  return index;
}

struct IndexCase {
  const char* name;
  // Changes games.idx (or games.dat behind its back) in the directory.
  std::function<void(const std::filesystem::path&)> make;
};

// googletest prints a parameter with this; without it a failing case would be shown as raw bytes.
std::ostream& operator<<(std::ostream& out, const IndexCase& c) { return out << c.name; }

std::string IndexOf(const std::filesystem::path& dir) { return ReadFileBytes(dir / kIndexFile); }
void SetIndex(const std::filesystem::path& dir, const std::string& bytes) {
  WriteFileBytes(dir / kIndexFile, bytes);
}

std::vector<IndexCase> IndexCases() {
  // Offsets in the file: magic 8, version 4, flags 4, then games.dat's
  // identity from byte 16 (its size at 32, the count at 72).
  return {
      {"Current", [](const auto&) {}},
      {"Missing", [](const auto& dir) { std::filesystem::remove(dir / kIndexFile); }},
      {"Empty", [](const auto& dir) { SetIndex(dir, ""); }},
      {"CutInTheHeader", [](const auto& dir) { SetIndex(dir, IndexOf(dir).substr(0, 30)); }},
      {"CutInTheOffsets",
       [](const auto& dir) {
         const std::string index = IndexOf(dir);
         // Takes the 8 bytes of the checksum and the last 5 player counts, so what is left no
         // longer ends in a sum that fits.
         SetIndex(dir, index.substr(0, index.size() - 13));
       }},
      {"ByteChangedInTheIdentity",
       [](const auto& dir) {
         std::string index = IndexOf(dir);
         index[33] = static_cast<char>(index[33] ^ 1);
         SetIndex(dir, index);
       }},
      {"ByteChangedInTheOffsets",
       [](const auto& dir) {
         std::string index = IndexOf(dir);
         // With 12 games this is game 1's player count, since 12 bytes of counts and 8 of checksum
         // end the file. The sum stays as it was and no longer fits.
         index[index.size() - 20] = static_cast<char>(index[index.size() - 20] ^ 0x40);
         SetIndex(dir, index);
       }},
      {"ByteChangedInTheChecksum",
       [](const auto& dir) {
         std::string index = IndexOf(dir);
         index.back() = static_cast<char>(index.back() ^ 0x10);
         SetIndex(dir, index);
       }},
      {"OtherVersionResealed",
       [](const auto& dir) {
         std::string index = IndexOf(dir);
         // Byte 8 is the first of the version. The sum fits, so only the version can turn the file
         // away.
         index[8] = 2;
         SetIndex(dir, Resealed(index));
       }},
      // The player counts of the games, one byte each, end the body: a
      // resealed index whose places are wrong, with the right total.
      {"LastTwoGamesSwappedResealed",
       [](const auto& dir) {
         std::string index = IndexOf(dir);
         // The last count is 9 bytes from the end. Of twelve games the last two have 2 and 3
         // players; swapped, the final block still ends at the same byte, but game 12 seems to
         // begin elsewhere.
         std::swap(index[index.size() - 10], index[index.size() - 9]);
         SetIndex(dir, Resealed(index));
       }},
      {"FirstTwoGamesSwappedResealed",
       [](const auto& dir) {
         std::string index = IndexOf(dir);
         const std::size_t first = index.size() - 8 - 12;  // 12 games
         // Games 1 and 2 have 2 and 3 players, so game 2 begins at 4 + 532 = 536. With the counts
         // swapped only that one boundary is wrong, far from the end of the archive.
         std::swap(index[first], index[first + 1]);
         SetIndex(dir, Resealed(index));
       }},
      {"GameCountChangedResealed",
       [](const auto& dir) {
         // The count it claims for games.dat no longer matches: stale.
         std::string index = IndexOf(dir);
         index[72] = static_cast<char>(index[72] + 1);
         SetIndex(dir, Resealed(index));
       }},
      {"Garbage", [](const auto& dir) { SetIndex(dir, std::string(5000, '\x5a')); }},
      {"ADirectory",
       [](const auto& dir) {
         // With a folder by that name no index file can take its place, so the test leaves out its
         // check for a current one.
         std::filesystem::remove(dir / kIndexFile);
         std::filesystem::create_directory(dir / kIndexFile);
       }},
      {"OfAnEarlierState",
       [](const auto& dir) {
         // The index of the archive before its last game, put back after it.
         const std::string archive = ReadFileBytes(dir / kGamesFile);
         // Taken before the append and put back only once the store that appends is closed, so the
         // index left behind is one game short.
         const std::string index = IndexOf(dir);
         {
           Store store = OpenOn(dir);
           AppendGames(store, 40, 1);
         }
         SetIndex(dir, index);
         static_cast<void>(archive);
       }},
      {"OfAnotherArchive",
       [](const auto& dir) {
         testing::TempDir other;
         {
           Store store = OpenOn(other.path());
           // Seven games in a folder of their own give an index that is well formed and has a
           // right checksum; only the identity of games.dat can show that it belongs elsewhere.
           AppendGames(store, 50, 7);
         }
         SetIndex(dir, IndexOf(other.path()));
       }},
      {"ArchiveChangedInPlaceByAnotherProgram",
       [](const auto& dir) {
         // Game 2's player count raised: the games from game 2 on are gone.
         std::string archive = ReadFileBytes(dir / kGamesFile);
         archive.replace(4 + 216, 4, Le32(9));
         WriteFileBytes(dir / kGamesFile, archive);
       }},
      {"ArchiveCutByAnotherProgram",
       [](const auto& dir) {
         const auto size = std::filesystem::file_size(dir / kGamesFile);
         std::filesystem::resize_file(dir / kGamesFile, size - 100);
       }},
      {"ArchiveGrownByAnotherProgram",
       [](const auto& dir) {
         // Leftover bytes, as a killed parse leaves them.
         WriteFileBytes(dir / kGamesFile,
                        ReadFileBytes(dir / kGamesFile) + std::string(3000, '\x01'));
       }},
  };
}

class IndexFile : public ::testing::TestWithParam<IndexCase> {};

TEST_P(IndexFile, ProgramsShowWhatAWalkShows) {
  DiskStore data;
  AppendGames(data.store(), 1, 12);
  ASSERT_TRUE(data.store().RebuildTotals("me").ok());
  GetParam().make(data.path());
  const bool isDirectory = std::filesystem::is_directory(data.path() / kIndexFile);

  // The yardstick is read from the archive after the change, so where games were lost the indexed
  // store must lose the same ones.
  Store walking = OpenOn(data.path(), IndexUse::kNone);
  const Games walked = Shown(walking);
  Store store = OpenOn(data.path());
  EXPECT_EQ(Shown(store), walked);
  ASSERT_TRUE(store.RebuildTotals("me").ok());
  const std::string totals = ReadFileBytes(data.path() / kTotalsFile);
  EXPECT_EQ(totals, FullRebuild(data.path(), "me"));

  // The next program finds a current index and walks no more.
  if (!isDirectory) {
    EXPECT_EQ(IndexState(data.path()), files_internal::IndexFileState::kCurrent);
    // A new store, so its number of walks begins at 0 and stays there only if the index left by
    // the last one is good for every game.
    Store next = OpenOn(data.path());
    EXPECT_EQ(Shown(next), walked);
    EXPECT_EQ(next.walks(), 0u);
  }
}

TEST_P(IndexFile, AnAppendAfterwardsKeepsEveryGame) {
  DiskStore data;
  AppendGames(data.store(), 1, 5);
  ASSERT_TRUE(data.store().RebuildTotals("me").ok());
  GetParam().make(data.path());
  {
    Store store = OpenOn(data.path());
    const Status appended = Append(store, MakeGame({"me", "late"}, 77));
    // Only damage from outside may refuse it; then nothing changes.
    if (!appended.ok()) {
      EXPECT_EQ(appended.code(), StatusCode::kArchiveDamaged);
    }
    // Whether the append went in or was refused, the totals must still be made from the games that
    // are there.
    ASSERT_TRUE(store.RebuildTotals("me").ok());
  }
  Store walking = OpenOn(data.path(), IndexUse::kNone);
  Store store = OpenOn(data.path());
  EXPECT_EQ(Shown(store), Shown(walking));
  const std::string totals = ReadFileBytes(data.path() / kTotalsFile);
  EXPECT_EQ(totals, FullRebuild(data.path(), "me"));
}

INSTANTIATE_TEST_SUITE_P(Table, IndexFile, ::testing::ValuesIn(IndexCases()),
                         [](const auto& param) { return std::string(param.param.name); });

TEST(IndexFile, ACurrentIndexSparesEveryWalk) {
  DiskStore data;
  AppendGames(data.store(), 1, 9);
  ASSERT_TRUE(data.store().RebuildTotals("me").ok());
  Store store = OpenOn(data.path());
  EXPECT_EQ(store.GameCount(), 9);
  GameRoster newest;
  EXPECT_TRUE(store.ReadGame(9, newest));
  AppendGames(store, 20, 3);
  ASSERT_TRUE(store.RebuildTotals("me").ok());
  EXPECT_EQ(store.GameCount(), 12);
  // Counts only this store's walks: reading game 9, appending three games and the rebuild all had
  // to do without one.
  EXPECT_EQ(store.walks(), 0u);
  EXPECT_EQ(ReadFileBytes(data.path() / kTotalsFile), FullRebuild(data.path(), "me"));
}

TEST(IndexFile, ReadingWorksWhereNothingCanBeWritten) {
  MemoryStore data;
  AppendGames(data.store(), 1, 4);
  ASSERT_TRUE(data.Has(kIndexFile));
  // Written before changes are refused, and too short to be an index, so the store has to find the
  // games by a walk and cannot put a new index in its place.
  data.files().SetBytes(MemoryStore::kDirectory, kIndexFile, "stale");
  const std::string index = data.Bytes(kIndexFile);
  data.faults().RefuseChanges();
  Result<Store> store = Store::Open(MemoryStore::kDirectory, data.faults());
  ASSERT_TRUE(store.ok());
  EXPECT_EQ(store->GameCount(), 4);
  GameRoster game;
  EXPECT_TRUE(store->ReadGame(4, game));
  EXPECT_EQ(View(game), View(MakeGame({"a", "b", "c", "me"}, 4)));
  EXPECT_EQ(data.Bytes(kIndexFile), index) << "nothing written";
}

TEST(IndexFile, AReadOnlyStoreNeverWritesIt) {
  MemoryStore data;
  AppendGames(data.store(), 1, 2);
  // An empty index would give the store a reason to write a new one; opened read-only, it must
  // count the games and leave the file empty.
  data.files().SetBytes(MemoryStore::kDirectory, kIndexFile, "");
  Result<Store> store = Store::Open(MemoryStore::kDirectory, data.files(), IndexUse::kReadOnly);
  ASSERT_TRUE(store.ok());
  EXPECT_EQ(store->GameCount(), 2);
  EXPECT_EQ(store->indexWrites(), 0u);
  EXPECT_EQ(data.Bytes(kIndexFile), "");
}

TEST(IndexFile, IsEncodedAndDecodedWithoutLoss) {
  files_internal::IndexFileContents contents;
  contents.games.file = {1, 2, 4 + 216 + 532, 3, 4, 5, 6, true};
  contents.games.stored = 2;
  auto index = std::make_shared<files_internal::GameIndex>();
  index->whole = {2, 4 + 216 + 532, 2, 4 + 216 + 532};
  // Holds where each block stops: 4 + 216 = 220 after a game of one player, then 220 + 532 = 752
  // after a game of two. The other figures agree with it: 752 is also the size given for
  // games.dat, and the last game has 2 players.
  index->ends = {4 + 216, 4 + 216 + 532};
  contents.index = index;
  contents.lastPlayers = 2;
  files_internal::TotalsRecord totals;
  totals.player = "me";
  totals.games = 1;
  totals.file = {7, 8, 96, 9, 10, 11, 12, true};
  totals.bytes[5] = 42;
  contents.totals = totals;
  const std::string bytes = files_internal::EncodeIndexFile(contents);
  const auto decoded = files_internal::DecodeIndexFile(bytes);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_TRUE(decoded->games == contents.games);
  EXPECT_EQ(decoded->index->ends, index->ends);
  EXPECT_EQ(decoded->lastPlayers, 2);
  ASSERT_TRUE(decoded->totals.has_value());
  EXPECT_TRUE(*decoded->totals == totals);
  // Every shorter prefix, and every single changed byte, is refused.
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    EXPECT_FALSE(files_internal::DecodeIndexFile(bytes.substr(0, length))) << length;
  }
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    std::string changed = bytes;
    // Flips one bit. In the body the bytes then no longer fit the sum; in the last 8 bytes the sum
    // itself is spoilt.
    changed[at] = static_cast<char>(changed[at] ^ 0x04);
    EXPECT_FALSE(files_internal::DecodeIndexFile(changed)) << at;
  }
}

// PlayersOfBlock turns a block's size back into its player count, which works because each count
// has a size of its own: 216 is 1 player, 532 is 2. A size that no count gives, such as 217, is
// answered with 0.
TEST(IndexFile, PlayerCountsOfBlocks) {
  for (std::uint64_t n = 1; n <= 300; ++n) {
    EXPECT_EQ(files_internal::PlayersOfBlock(format::GameBlockSize(n)),
              static_cast<std::int32_t>(n));
    EXPECT_EQ(files_internal::PlayersOfBlock(format::GameBlockSize(n) + 1), 0);
  }
  EXPECT_EQ(files_internal::PlayersOfBlock(0), 0);
  EXPECT_EQ(files_internal::PlayersOfBlock(215), 0);
}

// totals.dat after a rebuild that may sum only the new games, against a full
// rebuild, whatever happened in between.
struct TotalsCase {
  const char* name;
  // May hold a NUL: the four bytes m, e, NUL and x still stand for me, since the name ends at the
  // NUL, so that case needs no full sum.
  std::string player;  // the rebuild's player
  std::function<void(const std::filesystem::path&)> make;
  // Checked through the number of walks: 1 when the earlier sum cannot be used, 0 when only the
  // new games are added to it.
  bool summedInFull;  // whether the rebuild must walk every game
};

std::ostream& operator<<(std::ostream& out, const TotalsCase& c) { return out << c.name; }

std::vector<TotalsCase> TotalsCases() {
  return {
      {"NothingElseChanged", "me", [](const auto&) {}, false},
      {"PlayerNameChanged", "you", [](const auto&) {}, true},
      {"PlayerNameWithTrailingNul", std::string("me\0x", 4), [](const auto&) {}, false},
      {"TotalsRewrittenFromOutsideWithItsOwnBytes", "me",
       [](const auto& dir) { WriteFileBytes(dir / kTotalsFile, ReadFileBytes(dir / kTotalsFile)); },
       true},
      {"TotalsZeroedFromOutside", "me",
       [](const auto& dir) { WriteFileBytes(dir / kTotalsFile, std::string(96, '\0')); }, true},
      {"TotalsRemoved", "me", [](const auto& dir) { std::filesystem::remove(dir / kTotalsFile); },
       true},
      {"ArchiveChangedFromOutside", "me",
       [](const auto& dir) {
         std::string archive = ReadFileBytes(dir / kGamesFile);
         // The archive keeps its size and its count, and no block moves; only the file's identity
         // can tell that a game already summed is different.
         archive[4 + 4 + 64] = 7;  // game 1's first kill counter
         WriteFileBytes(dir / kGamesFile, archive);
       },
       true},
      {"IndexMissing", "me", [](const auto& dir) { std::filesystem::remove(dir / kIndexFile); },
       true},
      {"IndexDamaged", "me",
       [](const auto& dir) {
         std::string index = ReadFileBytes(dir / kIndexFile);
         // The checksum is left alone, so the whole index is refused, and its record of the totals
         // with it.
         index[index.size() / 2] = static_cast<char>(index[index.size() / 2] ^ 1);
         WriteFileBytes(dir / kIndexFile, index);
       },
       true},
  };
}

class IncrementalTotals : public ::testing::TestWithParam<TotalsCase> {};

TEST_P(IncrementalTotals, GiveTheBytesOfAFullRebuild) {
  DiskStore data;
  AppendGames(data.store(), 1, 6);
  // Sums that pass 32 bits: they wrap the same way in parts as in one go.
  GameRoster big;
  // Twice this figure is 2 * 2147483642 = 4294967284, which wraps to -12 in 32 bits. One of the
  // two games is summed by the first rebuild and the other later, so a sum made in parts has to
  // wrap as well.
  AddPlayer(big.root, "me")->kills[5] = std::numeric_limits<std::int32_t>::max() - 5;
  CompleteRoster(big.root);
  ASSERT_TRUE(Append(data.store(), big).ok());
  // Seven games are summed here, and five more follow: big once again and four others. The case
  // makes its change after that, so the rebuild under test meets both an earlier sum and new
  // games.
  ASSERT_TRUE(data.store().RebuildTotals("me").ok());
  ASSERT_TRUE(Append(data.store(), big).ok());
  AppendGames(data.store(), 30, 4);
  GetParam().make(data.path());

  Store store = OpenOn(data.path());
  ASSERT_TRUE(store.RebuildTotals(GetParam().player).ok());
  EXPECT_EQ(store.walks(), GetParam().summedInFull ? 1u : 0u);
  const std::string totals = ReadFileBytes(data.path() / kTotalsFile);
  EXPECT_EQ(totals, FullRebuild(data.path(), GetParam().player));
}

INSTANTIATE_TEST_SUITE_P(Table, IncrementalTotals, ::testing::ValuesIn(TotalsCases()),
                         [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace fragtally

namespace fragtally {
namespace {

// The check walks the archive whatever games.idx says: a stale or damaged
// index is a note, never damage, and the check writes nothing.
TEST(IndexFileCheck, AStaleOrDamagedIndexIsANoteOnly) {
  struct Case {
    const char* name;
    std::function<void(const std::filesystem::path&)> make;
    // The text the note must begin with. A missing index gets no note, as the archive can be read
    // without it.
    const char* note;  // empty: no note
  };
  const std::vector<Case> cases = {
      {"Current", [](const auto&) {}, ""},
      {"Missing", [](const auto& dir) { std::filesystem::remove(dir / kIndexFile); }, ""},
      {"Stale",
       [](const auto& dir) {
         // Two bytes more change the size of games.dat, so the index written before no longer fits
         // it, though no counted game is touched.
         WriteFileBytes(dir / kGamesFile, ReadFileBytes(dir / kGamesFile) + "xx");
       },
       "games.idx is stale"},
      {"Damaged", [](const auto& dir) { WriteFileBytes(dir / kIndexFile, "FTGAMIDX"); },
       "games.idx is damaged"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DiskStore data;
    AppendGames(data.store(), 1, 3);
    c.make(data.path());
    const std::string index = std::filesystem::exists(data.path() / kIndexFile)
                                  ? ReadFileBytes(data.path() / kIndexFile)
                                  : "";
    Store store = OpenOn(data.path(), IndexUse::kReadOnly);
    const Result<ArchiveCheck> check = CheckDataFiles(store);
    ASSERT_TRUE(check.ok());
    // (The generated games' counters do not add up, which the check finds:
    // only the index must not count as damage.)
    for (const std::string& problem : check->problems) {
      EXPECT_EQ(problem.find("games.idx"), std::string::npos) << problem;
    }
    bool noted = false;
    for (const std::string& note : check->notes) {
      if (note.find("games.idx") != std::string::npos) {
        noted = true;
        // rfind from position 0 finds the text only at the very start. An empty text would pass
        // for any note, which is why noted is checked after the loop.
        EXPECT_EQ(note.rfind(c.note, 0), 0u) << note;
      }
    }
    EXPECT_EQ(noted, std::string(c.note) != "");
    const std::string after = std::filesystem::exists(data.path() / kIndexFile)
                                  ? ReadFileBytes(data.path() / kIndexFile)
                                  : "";
    EXPECT_EQ(after, index) << "the check writes nothing";
  }
}

}  // namespace
}  // namespace fragtally
