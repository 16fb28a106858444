// Store::ForEachGame: one walk handing over every whole game as ReadGame reads it.

#include "files/archive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "archive_fixture.h"
#include "files/archive_reader.h"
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
  // The path is relative, so a test must already be in a folder of its own when it calls this. The
  // store ends with the call, and with it the bytes behind anything a visitor kept only as a view.
  Result<Store> store = Store::Open(".");
  if (!store.ok()) return store.status();
  return store->ForEachGame(visit);
}

// The status comes back through the parameter, so that a test can judge it apart from the games
// handed over before the walk ended. Each game is copied during its visit, since the walk reuses
// its buffers for the next one.
std::vector<GameFigures> WalkAll(Status& status) {
  std::vector<GameFigures> games;
  status = WalkStoreHere([&](const GameFigures& game) {
    games.push_back(game);
    return true;
  });
  return games;
}

// The yardstick for a walk: each game read by its own number. One that cannot be read fails the
// test but still adds an entry, so the result keeps the length GameCount() gave.
std::vector<GameFigures> ReadAll() {
  std::vector<GameFigures> games;
  for (std::int32_t n = 1; n <= GameCount(); ++n) {
    GameRoster roster;
    EXPECT_TRUE(ReadGame(n, roster)) << n;
    games.push_back(FiguresOf(roster.root, n));
  }
  return games;
}

// Numbers start at 100 so that up to 900 names have the same length and sort in the order they are
// made: Names(3) gives player100, player101 and player102.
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
  // Pointers are taken only once games is full: while it grows, push_back may move the rosters and
  // leave earlier pointers dangling.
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

TEST(GameWalk, FiguresKeptFromAVisitStayWholeAfterTheReaderMovesOn) {
  ScopedTempDir dir;
  // Games of 30 players (about 53 KB each) reach past the reader's first
  // window, so later games are read over the bytes the earlier ones viewed.
  std::vector<GameRoster> games;
  for (std::int32_t seed = 1; seed <= 12; ++seed) games.push_back(MakeGame(Names(30), seed));
  std::vector<const GameRoster*> pointers;
  for (const GameRoster& game : games) pointers.push_back(&game);
  WriteFileBytes("games.dat", ReferenceArchive(pointers));

  std::vector<PlayerFigures> kept;
  std::vector<PlayerFigures> moved;
  // The first player is copied straight into kept; the last goes through a local copy that is then
  // moved. A list moved while viewing goes on viewing, so the second way shows that the copy
  // already had victims of its own.
  Status status = WalkStoreHere([&](const GameFigures& game) {
    kept.push_back(game.players.front());
    PlayerFigures copy = game.players.back();
    moved.push_back(std::move(copy));
    return true;
  });
  ASSERT_TRUE(status.ok()) << status.ToString();
  const std::vector<GameFigures> read = ReadAll();
  ASSERT_EQ(kept.size(), read.size());
  ASSERT_EQ(moved.size(), read.size());
  for (std::size_t i = 0; i < read.size(); ++i) {
    EXPECT_EQ(kept[i], read[i].players.front()) << i;
    EXPECT_EQ(moved[i], read[i].players.back()) << i;
    EXPECT_FALSE(kept[i].victims.viewing()) << i;
  }
  EXPECT_EQ(WalkAll(status), read);
}

TEST(VictimList, AViewActsAsItsOwnCopyAndNeverChangesWhatItViews) {
  const std::vector<VictimFigures> stored = {{1, {1}}, {0, {}}, {2, {0, 2}}};
  struct Case {
    const char* name;
    std::function<void(VictimList&)> change;
    std::vector<VictimFigures> after;
  };
  // Each case changes a viewing list in one way and names the elements expected then. The change
  // must land in a copy of the list's own: Element sets the middle count to 9, while the viewed
  // vector keeps 0 there.
  const Case cases[] = {
      {"Nothing", [](VictimList&) {}, stored},
      {"Element", [](VictimList& list) { list[1].count = 9; }, {stored[0], {9, {}}, stored[2]}},
      {"At",
       [](VictimList& list) { list.at(2).byWeapon[1] = 7; },
       {stored[0], stored[1], {2, {0, 7}}}},
      {"Resize", [](VictimList& list) { list.resize(2); }, {stored[0], stored[1]}},
      {"PushBack",
       [](VictimList& list) {
         // Needs the three viewed elements copied before the fourth is added, or the list would
         // end with {5, {5}} alone.
         list.push_back({5, {5}});
       },
       {stored[0], stored[1], stored[2], {5, {5}}}},
      {"Clear", [](VictimList& list) { list.clear(); }, {}},
      {"Iterate",
       [](VictimList& list) {
         for (VictimFigures& v : list) v.count += 1;
       },
       {{2, {1}}, {1, {}}, {3, {0, 2}}}},
  };
  for (const Case& c : cases) {
    std::vector<VictimFigures> viewed = stored;
    VictimList list;
    list.push_back({8, {8}});  // room of its own, left from earlier use
    list.View(viewed.data(), viewed.size());
    const VictimList copied = list;
    VictimList moved = list;
    moved.View(viewed.data(), viewed.size());
    const VictimList taken = std::move(moved);
    c.change(list);
    EXPECT_EQ(std::vector<VictimFigures>(list.begin(), list.end()), c.after) << c.name;
    EXPECT_EQ(viewed, stored) << c.name;
    // A copy holds its own elements; a moved view still views.
    viewed[0].count = 42;
    EXPECT_FALSE(copied.viewing()) << c.name;
    EXPECT_EQ(std::vector<VictimFigures>(copied.begin(), copied.end()), stored) << c.name;
    EXPECT_TRUE(taken.viewing()) << c.name;
    EXPECT_EQ(taken.data(), viewed.data()) << c.name;
    // The 42 set above reaches taken but not copied, which still has 1 there, so the two differ in
    // every case.
    EXPECT_EQ(taken == copied, false) << c.name;
  }
}

TEST(NameInField, TheBytesBeforeTheFirstNulAtMost63) {
  // Lengths at each edge of the 16-byte parts the search looks at, another
  // NUL after the first, a NUL in the field's last byte, and no NUL at all.
  for (const std::size_t length :
       std::initializer_list<std::size_t>{0, 1, 15, 16, 17, 31, 32, 33, 47, 48, 49, 62, 63, 64}) {
    unsigned char field[kNameField];
    for (std::size_t i = 0; i < kNameField; ++i)
      field[i] = static_cast<unsigned char>('a' + i % 26);
    // Length 64 writes no NUL at all, and the name is then cut to 63. The second NUL goes in only
    // where it fits: for 15 it is at 17, for 62 it would be past the field.
    if (length < kNameField) field[length] = 0;
    if (length + 2 < kNameField) field[length + 2] = 0;
    const std::string_view name = files_internal::NameInField(field);
    EXPECT_EQ(name.size(), std::min(length, kMaxNameLength)) << length;
    // The name must point into the field itself. As void pointers both sides are printed as
    // addresses; a char pointer would be printed as a string, and the field may hold no NUL to end
    // it.
    EXPECT_EQ(static_cast<const void*>(name.data()), static_cast<const void*>(field)) << length;
  }
}

TEST(GameWalk, StopsWhenVisitSaysSo) {
  ScopedTempDir dir;
  const GameRoster one = MakeGame({"a"}, 1);
  const GameRoster two = MakeGame({"a", "b"}, 2);
  WriteFileBytes("games.dat", ReferenceArchive({&one, &two, &one}));
  int visits = 0;
  // The first visit makes 1 and goes on, the second makes 2 and stops, so the third game is never
  // handed over. Stopping early is no failure of the walk.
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
  // Game 1 takes 216 bytes after the 4 of the count, so game 2 begins at byte 220 with its own
  // player count: a zero there leaves one whole game. In CountAboveTheBlocks the count says 7, but
  // only 3 blocks follow.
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
    // Damage is not an error of the walk: it ends where the whole games end, and GameCount() and
    // ReadGame must stop at the same place.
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
