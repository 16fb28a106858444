#include "parse/roster.h"
#include "parse/roster_builder.h"

#include <gtest/gtest.h>

#include <cstdio>

#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "parse/obituary.h"

namespace fragtally {
namespace {

std::vector<std::string> PlayerNames(PlayerRecord* root) {
  std::vector<std::string> names;
  WalkInOrder(root, [&](PlayerRecord& p) { names.emplace_back(FieldName(p.name)); });
  return names;
}

std::vector<std::string> VictimNames(VictimRecord* root) {
  std::vector<std::string> names;
  WalkInOrder(root, [&](VictimRecord& v) { names.emplace_back(FieldName(v.name)); });
  return names;
}

PlayerRecord* Find(PlayerRecord* root, std::string_view name) {
  PlayerRecord* found = nullptr;
  WalkInOrder(root, [&](PlayerRecord& p) {
    if (FieldName(p.name) == name) found = &p;
  });
  return found;
}

VictimRecord* FindVictim(PlayerRecord* player, std::string_view name) {
  VictimRecord* found = nullptr;
  WalkInOrder(player->victims, [&](VictimRecord& v) {
    if (FieldName(v.name) == name) found = &v;
  });
  return found;
}

class RosterTest : public ::testing::Test {
 protected:
  void SetUp() override { FillCatalogue(); }
  // Lines as the scan hands them over, with their line feed.
  void Feed(std::initializer_list<std::string> lines) {
    for (const auto& line : lines) HandleObituaryLine(roster_.root, line + "\n");
  }
  GameRoster roster_;
};

TEST_F(RosterTest, KillLineCreditsKillerVictimEntryAndVictimRecord) {
  Feed({"Ann^7 was railed by Bob^7"});
  ASSERT_EQ(PlayerNames(roster_.root), (std::vector<std::string>{"Ann", "Bob"}));
  PlayerRecord* bob = Find(roster_.root, "Bob");
  EXPECT_EQ(bob->kills[7], 1);
  ASSERT_EQ(VictimNames(bob->victims), std::vector<std::string>{"Ann"});
  EXPECT_EQ(bob->victims->count, 1);
  EXPECT_EQ(bob->victims->byWeapon[7], 1);
  // The victim got a record of its own, with nothing counted.
  PlayerRecord* ann = Find(roster_.root, "Ann");
  EXPECT_EQ(ann->kills, KillTally{});
  EXPECT_EQ(ann->suicides, SuicideTally{});
  EXPECT_EQ(ann->victims, nullptr);
  // Killer first: the first record inserted is the root.
  EXPECT_EQ(FieldName(roster_.root->name), "Bob");
}

TEST_F(RosterTest, CaptureCountsSlot11AndNoVictim) {
  Feed({"Ann^7 captured the BLUE flag!", "Ann^7 captured the RED flag!"});
  ASSERT_EQ(PlayerNames(roster_.root), std::vector<std::string>{"Ann"});
  EXPECT_EQ(roster_.root->kills[kCaptureSlot], 2);
  EXPECT_EQ(roster_.root->victims, nullptr);
}

TEST_F(RosterTest, DeathMessagesCountSuicideSlots) {
  Feed({"Ann^7 cratered.", "Ann^7 does a back flip into the lava.",
        "Ann^7 does a back flip into the lava.", "Ann^7 was in the wrong place.", "Ann^7 melted.",
        "Ann^7 entered the game"});
  ASSERT_EQ(PlayerNames(roster_.root), std::vector<std::string>{"Ann"});
  SuicideTally expected{};
  expected[4] = 1;   // Fell
  expected[9] = 2;   // Lava
  expected[10] = 1;  // Fog
  expected[8] = 1;   // Slime
  EXPECT_EQ(roster_.root->suicides, expected);
  EXPECT_EQ(roster_.root->kills, KillTally{});
}

TEST_F(RosterTest, SelfKillCountsInOwnVictimEntry) {
  Feed({"Ann^7 was railed by Ann^7"});
  ASSERT_EQ(PlayerNames(roster_.root), std::vector<std::string>{"Ann"});
  EXPECT_EQ(roster_.root->kills[7], 1);
  VictimRecord* self = FindVictim(roster_.root, "Ann");
  ASSERT_NE(self, nullptr);
  EXPECT_EQ(self->count, 1);
}

TEST_F(RosterTest, LineLosesItsLastCharacterBeforeClassifying) {
  // Without a line feed the last real character is dropped: "Bob^" + "7"
  // loses the 7, and the name cut ends two characters earlier.
  HandleObituaryLine(roster_.root, "Ann^7 was railed by Bob^7");
  EXPECT_NE(Find(roster_.root, "Bo"), nullptr);
}

TEST_F(RosterTest, NamesOrderByUnsignedBytesAndCaseAndColourMatter) {
  for (const char* name : {"b", "B", "", "\xC3\xA9", "^1B", "Bob", "Bo"}) {
    AddPlayer(roster_.root, name);
  }
  AddPlayer(roster_.root, "B");  // found, not inserted again
  EXPECT_EQ(PlayerNames(roster_.root),
            (std::vector<std::string>{"", "B", "Bo", "Bob", "^1B", "b", "\xC3\xA9"}));
}

TEST_F(RosterTest, LongNamesAreCutTo63BytesAndThenShareARecord) {
  const std::string longA = std::string(63, 'x') + "A";
  const std::string longB = std::string(63, 'x') + "B";
  AddPlayer(roster_.root, longA);
  AddPlayer(roster_.root, longB);
  ASSERT_EQ(PlayerNames(roster_.root), std::vector<std::string>{std::string(63, 'x')});
  EXPECT_EQ(roster_.root->name[63], '\0');
}

TEST_F(RosterTest, CompleteRosterGivesEveryPlayerEveryVictimInNameOrder) {
  Feed({"Cy^7 was railed by Ann^7", "Ann^7 ate Bob^7's rocket", "Dee^7 cratered.",
        "Cy^7 was railed by Ann^7"});
  EXPECT_EQ(CompleteRoster(roster_.root), 4);
  const std::vector<std::string> all{"Ann", "Bob", "Cy", "Dee"};
  WalkInOrder(roster_.root, [&](PlayerRecord& p) { EXPECT_EQ(VictimNames(p.victims), all); });
  // Existing entries kept their counts; new ones are zero.
  PlayerRecord* ann = Find(roster_.root, "Ann");
  EXPECT_EQ(FindVictim(ann, "Cy")->count, 2);
  EXPECT_EQ(FindVictim(ann, "Bob")->count, 0);
  EXPECT_EQ(FindVictim(Find(roster_.root, "Bob"), "Ann")->byWeapon[5], 1);
  // Completing again changes nothing.
  EXPECT_EQ(CompleteRoster(roster_.root), 4);
  EXPECT_EQ(VictimNames(ann->victims), all);
}

TEST_F(RosterTest, CompleteRosterOfOneAndOfNone) {
  EXPECT_EQ(CompleteRoster(roster_.root), 0);
  FreeRoster(roster_);
  EXPECT_EQ(roster_.root, nullptr);
  Feed({"Ann^7 cratered."});
  EXPECT_EQ(CompleteRoster(roster_.root), 1);
  EXPECT_EQ(VictimNames(roster_.root->victims), std::vector<std::string>{"Ann"});
}

TEST_F(RosterTest, CountsKeepTheirInvariants) {
  Feed({"A^7 was railed by B^7", "A^7 was killed by B^7", "C^7 ate B^7's grenade",
        "B^7 was blasted by C^7's BFG", "C^7 captured the RED flag!"});
  CompleteRoster(roster_.root);
  WalkInOrder(roster_.root, [](PlayerRecord& p) {
    int kills = 0;
    for (int s = 0; s < 11; ++s) kills += p.kills[static_cast<std::size_t>(s)];
    int victims = 0;
    WalkInOrder(p.victims, [&](VictimRecord& v) {
      int byWeaponSum = 0;
      for (int s = 0; s < 11; ++s) byWeaponSum += v.byWeapon[static_cast<std::size_t>(s)];
      EXPECT_EQ(v.count, byWeaponSum);
      EXPECT_EQ(v.byWeapon[kCaptureSlot], 0);
      victims += v.count;
    });
    EXPECT_EQ(kills, victims) << FieldName(p.name);
  });
  EXPECT_EQ(Find(roster_.root, "B")->kills[2], 1);  // " was killed by " is Machine Gun
  EXPECT_EQ(Find(roster_.root, "C")->kills[kCaptureSlot], 1);
}

TEST_F(RosterTest, EmptyNamesAreValidKeys) {
  // Found by fuzzing: a message at the start of the line leaves an empty
  // killer name that points nowhere.
  Feed({" was gunned down by \x0e", "^7 was railed by ^7"});
  EXPECT_EQ(PlayerNames(roster_.root), (std::vector<std::string>{"", " was gunned down by \x0e"}));
  EXPECT_EQ(Find(roster_.root, "")->kills[3], 1);
  EXPECT_EQ(Find(roster_.root, "")->kills[7], 1);
}

TEST_F(RosterTest, LineEndsAtItsFirstNulLikeACString) {
  const std::string line = std::string("Ann^7 cratered.\n") + '\0' + "Bob^7 was railed by Cy^7\n";
  HandleObituaryLine(roster_.root, line);
  EXPECT_EQ(PlayerNames(roster_.root), std::vector<std::string>{"Ann"});
}

// Names that arrive in ascending order build a tree that is one long chain.
// Completing, walking and releasing it must not recurse once per record.
TEST(DegenerateRoster, DeepTreesAreWalkedCompletedAndFreedWithoutRecursion) {
  GameRoster roster;
  constexpr int kDeep = 3000;
  char name[16];
  for (int i = 0; i < kDeep; ++i) {
    std::snprintf(name, sizeof name, "p%06d", i);
    // Insert at the deepest point directly, as ascending names would.
    AddPlayer(roster.root, name);
  }
  EXPECT_EQ(CompleteRoster(roster.root), kDeep);
  FreeRoster(roster);
  EXPECT_EQ(roster.root, nullptr);
}

TEST(DegenerateRoster, HalfAMillionChainedRecordsAreWalkedAndFreed) {
  // Built as the archive reader builds a game: a chain through `right`, and
  // each player's victims a chain too.
  constexpr int kPlayers = 500000;
  GameRoster roster;
  PlayerRecord** tail = &roster.root;
  for (int i = 0; i < kPlayers; ++i) {
    *tail = new PlayerRecord;
    tail = &(*tail)->right;
  }
  VictimRecord** victimTail = &roster.root->victims;
  for (int i = 0; i < kPlayers; ++i) {
    *victimTail = new VictimRecord;
    victimTail = &(*victimTail)->right;
  }
  int visited = 0;
  WalkInOrder(roster.root, [&](PlayerRecord&) { ++visited; });
  EXPECT_EQ(visited, kPlayers);
  // A left-leaning chain too (the mirror image, from descending names).
  PlayerRecord* leftChain = nullptr;
  for (int i = 0; i < kPlayers; ++i) {
    auto* p = new PlayerRecord;
    p->left = leftChain;
    leftChain = p;
  }
  visited = 0;
  WalkInOrder(leftChain, [&](PlayerRecord&) { ++visited; });
  EXPECT_EQ(visited, kPlayers);
  FreeRoster(leftChain);
  FreeRoster(roster);
  EXPECT_EQ(leftChain, nullptr);
}

}  // namespace
}  // namespace fragtally

namespace fragtally {
namespace {

// A completed game as plain values, for comparing two ways of building it.
std::string GameBytes(const PlayerRecord* root) {
  std::string bytes;
  const auto add = [&](const void* data, std::size_t size) {
    bytes.append(static_cast<const char*>(data), size);
  };
  WalkInOrder(const_cast<PlayerRecord*>(root), [&](PlayerRecord& p) {
    add(p.name, kNameField);
    add(p.suicides.data(), sizeof p.suicides);
    add(p.kills.data(), sizeof p.kills);
    WalkInOrder(p.victims, [&](VictimRecord& v) {
      add(v.name, kNameField);
      add(&v.count, sizeof v.count);
      add(v.byWeapon.data(), sizeof v.byWeapon);
    });
  });
  return bytes;
}

// The builder against HandleObituaryLine and CompleteRoster, over games of
// lines made of names that share prefixes, differ in case or colour codes,
// are empty or longer than a name field, in every kind of message.
TEST(RosterBuilder, GivesTheGameTheTreesGive) {
  FillCatalogue();
  std::vector<std::string> names = {
      "", "A", "Ann", "Anna", "ann", "^1Ann", "Ann^7",
      "\xff"
      "x",
      std::string(63, 'L'), std::string(64, 'L'), std::string(90, 'L') + "z", "Bo b", "Cy",
      // Of 9 to 24 bytes, alike in their first and last eight.
      "Ann_1234567", "Ann_1234568", "Bob_12345678_Bob", "Bob_12345X78_Bob", "Cy_abcdefghij_12345",
      "Cy_abcdefgXij_12345",
      // Alike in their first eight bytes, ordered by a later one, unsigned.
      "Ann_1234", "Ann_1234\xe9", "Ann_1234a", "\xe9tienne_9", "Zed_123456"};
  // Enough players, in some games, to outgrow the builder's first tables.
  for (int i = 0; i < 150; ++i) names.push_back("p" + std::to_string(i));
  const std::vector<std::string> shapes = {"%1^7 was railed by %2^7",
                                           "%1^7 ate %2^7's rocket",
                                           "%1^7 ate %2^7's grenade",
                                           "%1^7 tried to invade %2^7's personal space",
                                           "%1^7 captured the RED flag!",
                                           "%1^7 captured the BLUE flag!",
                                           "%1^7 cratered.",
                                           "%1^7 melted himself.",
                                           "%1^7: I was railed by %2",
                                           "%1^7 entered the game",
                                           "%1 ate %2^7 ate %1^7's grenade",
                                           "%1^7 was killed by %2^7"};
  std::uint32_t random = 12345;
  const auto next = [&](std::size_t n) {
    random = random * 1103515245u + 12345u;
    return static_cast<std::size_t>(random >> 8) % n;
  };
  RosterBuilder builder;
  for (int game = 0; game < 60; ++game) {
    GameRoster trees;
    const std::size_t lines = next(game % 3 == 0 ? 2000 : 40);
    for (std::size_t i = 0; i < lines; ++i) {
      std::string line = shapes[next(shapes.size())];
      for (const char* mark : {"%1", "%2"}) {
        const std::string& name = names[next(names.size())];
        for (std::size_t at; (at = line.find(mark)) != std::string::npos;) {
          line.replace(at, 2, name);
        }
      }
      line += '\n';
      HandleObituaryLine(trees.root, line);
      builder.Credit(line);
    }
    const std::int32_t expected = CompleteRoster(trees.root);
    std::int32_t players = -1;
    const GameRoster built = builder.Finish(players);
    ASSERT_EQ(players, expected) << "game " << game;
    ASSERT_EQ(GameBytes(built.root), GameBytes(trees.root)) << "game " << game;
  }
}

TEST(RosterBuilder, AnUnfinishedGameIsReleasedAndAnEmptyOneHasNoPlayers) {
  FillCatalogue();
  {
    RosterBuilder builder;
    builder.Credit("Ann^7 was railed by Bob^7\n");
  }  // released here; the sanitizers see a leak otherwise
  RosterBuilder builder;
  std::int32_t players = -1;
  EXPECT_EQ(builder.Finish(players).root, nullptr);
  EXPECT_EQ(players, 0);
}

// Released records are kept per thread for the next games. Records live on
// past the thread that made them: a game handed to another thread and freed
// there, and a game freed when its thread ends, after that thread's kept
// records are gone; every game made afterwards still reads as credited.
TEST(RosterBuilder, RecordsOutliveTheThreadThatMadeThem) {
  FillCatalogue();
  const auto playGame = [](RosterBuilder& builder, std::int32_t& players) {
    builder.Credit("Ann^7 was railed by Bob^7\n");
    builder.Credit("Cy^7 was railed by Bob^7\n");
    builder.Credit("Bob^7 blew himself up.\n");
    return builder.Finish(players);
  };
  const auto expectGame = [](const GameRoster& game, std::int32_t players) {
    ASSERT_EQ(players, 3);
    ASSERT_NE(game.root, nullptr);
    const PlayerRecord* bob = game.root->right;  // Ann, Bob, Cy
    ASSERT_NE(bob, nullptr);
    EXPECT_EQ(FieldName(bob->name), "Bob");
    std::int32_t kills = 0;
    std::int32_t suicides = 0;
    for (const std::int32_t k : bob->kills) kills += k;
    for (const std::int32_t k : bob->suicides) suicides += k;
    EXPECT_EQ(kills, 2);
    EXPECT_EQ(suicides, 1);
    std::int32_t victims = 0;
    for (const VictimRecord* v = bob->victims; v != nullptr; v = v->right) victims += v->count;
    EXPECT_EQ(victims, 2);
  };
  GameRoster handedOver;
  std::int32_t handedPlayers = 0;
  std::thread worker([&] {
    // Made before the thread keeps any record, so freed after its kept ones.
    thread_local GameRoster freedAtTheEnd;
    RosterBuilder builder;
    for (int game = 0; game < 50; ++game) {
      std::int32_t players = 0;
      const GameRoster played = playGame(builder, players);
      expectGame(played, players);
    }
    handedOver = playGame(builder, handedPlayers);
    std::int32_t players = 0;
    freedAtTheEnd = playGame(builder, players);
  });
  worker.join();
  expectGame(handedOver, handedPlayers);
  handedOver = GameRoster();  // freed in this thread, kept by its cache
  RosterBuilder builder;
  for (int game = 0; game < 3; ++game) {
    std::int32_t players = 0;
    const GameRoster played = playGame(builder, players);
    expectGame(played, players);
  }
}

}  // namespace
}  // namespace fragtally
