/*
 * Feeds hand-written game server logs to ServerLogParser and compares the games it hands to its
 * store callback with expected tallies. Small builders make the log lines, Parse runs them through
 * a parser and copies each stored roster into plain values, and the tests read those values with
 * the resume offset and open flag taken after the last Feed. Tables check how a means of death is
 * credited and which line ClientObituary prints for it. One test replays random kills through both
 * the parser and HandleObituaryLine and expects equal rosters.
 */
#include "parse/server_log.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "parse/roster.h"

namespace fragtally {
namespace {

// Holds copies only and no pointer into the roster, so a test can use it after the store callback
// has returned, whatever happens to the tree then.
struct PlayerFigures {
  std::string name;
  KillTally kills{};
  SuicideTally suicides{};
  // The counts carry no victim names. An entry is known only by its place, so two lists can be
  // compared only when both games have the same players.
  std::vector<std::int32_t> victimCounts;  // in name order

  // Compares all four members, so the order of victimCounts matters as well as its sums.
  bool operator==(const PlayerFigures&) const = default;
};

struct Game {
  std::vector<PlayerFigures> players;
  // Offset in the whole log, as the parser reports it: just past the LF of the ShutdownGame line,
  // or the start of the next InitGame line when the game was not shut down.
  std::uint64_t end = 0;

  // Matches the exact bytes of the name, so a name the parser cut must be looked up in its cut
  // form. The pointer leads into players and holds only while that vector is unchanged.
  const PlayerFigures* Player(const std::string& name) const {
    for (const auto& p : players) {
      if (p.name == name) return &p;
    }
    return nullptr;
  }
};

// resume and open describe the parser after its last Feed, while games grows during the Feed
// calls.
struct Parsed {
  std::vector<Game> games;
  std::uint64_t resume = 0;
  bool open = false;
};

// Feeds log in pieces of `piece` bytes (0: all at once).
Parsed Parse(const std::string& log, std::size_t piece = 0, std::uint64_t start = 0) {
  Parsed parsed;
  // start only tells the parser which offset the first byte has; nothing is skipped here. A caller
  // that resumes must pass a log already cut at that offset.
  ServerLogParser parser(
      start, [&](const PlayerRecord* roster, std::int32_t players, std::uint64_t end) {
        Game game;
        game.end = end;
        // The walk goes in name order, which makes the players vectors of two parses comparable
        // element by element.
        WalkInOrder(roster, [&](const PlayerRecord& p) {
          PlayerFigures f{std::string(FieldName(p.name)), p.kills, p.suicides, {}};
          WalkInOrder(p.victims, [&](const VictimRecord& v) { f.victimCounts.push_back(v.count); });
          // Each player's victim tree must hold one entry per player of the game, the player
          // included, with zero counts for those not killed. Two players therefore give two
          // entries each.
          EXPECT_EQ(f.victimCounts.size(), static_cast<std::size_t>(players));
          game.players.push_back(f);
        });
        parsed.games.push_back(game);
        // Ok lets the parser go on to the next game; an error would end the reading, as
        // StopsAtTheFirstFailureOfStore shows.
        return Status::Ok();
      });
  // A step of 0 would never leave the loop below. With size + 1 the first step already passes the
  // end, so the whole log goes into a single Feed.
  if (piece == 0) piece = log.size() + 1;
  for (std::size_t at = 0; at < log.size(); at += piece) {
    // substr clips the last piece: a log of 10 bytes in pieces of 7 is fed as 7 and then 3 bytes.
    EXPECT_TRUE(parser.Feed(std::string_view(log).substr(at, piece)).ok());
  }
  parsed.resume = parser.resumeOffset();
  parsed.open = parser.gameOpen();
  return parsed;
}

// The LF belongs to the line here and in the builders below, because the parser does not act on a
// line before its LF has arrived.
const std::string kInit = "InitGame: \\sv_hostname\\noname\\g_gametype\\0\\mapname\\q3dm17\n";
const std::string kShutdown = "ShutdownGame:\n";

std::string Userinfo(int client, const std::string& name) {
  return "ClientUserinfoChanged: " + std::to_string(client) + " n\\" + name +
         "\\t\\0\\model\\sarge\\hmodel\\sarge\\c1\\4\\c2\\5\\hc\\100\\w\\0\\l\\0\\tt\\0\\tl\\0\n";
}

// The third number is 7 whatever the means, so the credit must come from the means' name at the
// end of the line: MOD_SHOTGUN lands in kill slot 3 and MOD_RAILGUN in slot 7 with the same
// number. Killer 1022 stands for the world.
std::string Kill(int killer, int victim, const std::string& killerText,
                 const std::string& victimText, const std::string& means) {
  return "Kill: " + std::to_string(killer) + " " + std::to_string(victim) + " 7: " + killerText +
         " killed " + victimText + " by " + means + "\n";
}

// What a Kill line credits: a kill of the killer in a KillTally slot, or a
// death of the victim in a SuicideTally slot.
struct Credit {
  bool kill;
  int slot;
};
constexpr Credit K(int slot) { return {true, slot}; }
constexpr Credit D(int slot) { return {false, slot}; }

// The same means can be credited in three ways, depending on the killer. MOD_ROCKET_SPLASH is
// death slot 11 by the world, death slot 1 by oneself and kill slot 5 by another client. MOD_LAVA
// stays a death in slot 9 even when another client is named as killer, but becomes slot 11 when
// killer and victim are the same.
struct MeansCase {
  const char* means;
  Credit byWorld;
  Credit bySelf;
  Credit byOther;
};

// Every means of death, as the base game's client credits it (slots as in
// the catalogue's tables).
const MeansCase kMeansCases[] = {
    {"MOD_UNKNOWN", D(11), D(11), K(2)},
    {"MOD_SHOTGUN", D(11), D(11), K(3)},
    {"MOD_GAUNTLET", D(11), D(11), K(1)},
    {"MOD_MACHINEGUN", D(11), D(11), K(2)},
    {"MOD_GRENADE", D(11), D(11), K(4)},
    {"MOD_GRENADE_SPLASH", D(11), D(0), K(4)},
    {"MOD_ROCKET", D(11), D(11), K(5)},
    {"MOD_ROCKET_SPLASH", D(11), D(1), K(5)},
    {"MOD_PLASMA", D(11), D(11), K(8)},
    {"MOD_PLASMA_SPLASH", D(11), D(2), K(8)},
    {"MOD_RAILGUN", D(11), D(11), K(7)},
    {"MOD_LIGHTNING", D(11), D(11), K(6)},
    {"MOD_BFG", D(11), D(11), K(9)},
    {"MOD_BFG_SPLASH", D(11), D(3), K(9)},
    {"MOD_WATER", D(7), D(11), D(7)},
    {"MOD_SLIME", D(8), D(11), D(8)},
    {"MOD_LAVA", D(9), D(11), D(9)},
    {"MOD_CRUSH", D(5), D(11), D(5)},
    {"MOD_TELEFRAG", D(11), D(11), K(10)},
    {"MOD_FALLING", D(4), D(11), D(4)},
    {"MOD_SUICIDE", D(11), D(11), D(11)},
    {"MOD_TARGET_LASER", D(6), D(11), D(6)},
    {"MOD_TRIGGER_HURT", D(10), D(11), D(10)},
    {"MOD_GRAPPLE", D(11), D(11), K(0)},
    {"MOD_NAIL", D(11), D(11), K(2)},
    {"MOD_CHAINGUN", D(11), D(11), K(2)},
    {"MOD_PROXIMITY_MINE", D(11), D(11), K(2)},
    {"MOD_KAMIKAZE", D(11), D(11), K(2)},
    {"MOD_JUICED", D(11), D(11), K(2)},
    {"MOD_NEW_GUN", D(11), D(11), K(2)},
};

// Checks that game holds exactly the credit: the killer's kill (with the
// victim entry) or the victim's death, and nothing else.
void ExpectCredit(const Game& game, const Credit& credit, const std::string& killer,
                  const std::string& victim) {
  for (const auto& p : game.players) {
    for (int s = 0; s < kTallySlots; ++s) {
      // In a death by oneself killer and victim have the same name, so the name cannot tell which
      // tally is meant; credit.kill decides, and at most one of the two flags is true.
      const bool killHere = credit.kill && p.name == killer && s == credit.slot;
      const bool deathHere = !credit.kill && p.name == victim && s == credit.slot;
      EXPECT_EQ(p.kills[static_cast<std::size_t>(s)], killHere ? 1 : 0)
          << p.name << " kill slot " << s;
      EXPECT_EQ(p.suicides[static_cast<std::size_t>(s)], deathHere ? 1 : 0)
          << p.name << " death slot " << s;
    }
  }
  if (credit.kill) {
    const PlayerFigures* k = game.Player(killer);
    // ASSERT leaves only this helper, not the test that called it, so the caller goes on with its
    // next check.
    ASSERT_NE(k, nullptr);
    std::int32_t total = 0;
    // With Bob killing Ann, Bob's entries in name order are 1 for Ann and 0 for himself. The sum
    // of 1 shows that the kill was entered once and not repeated for other players.
    for (std::int32_t c : k->victimCounts) total += c;
    EXPECT_EQ(total, 1);
  }
  // The victim must be on the roster even when the credit is a kill and the victim's own tallies
  // stay at zero.
  EXPECT_NE(game.Player(victim), nullptr);
}

TEST(ServerLogParserTest, EveryMeansOfDeathByTheWorldByOneselfAndByAnotherClient) {
  for (const MeansCase& c : kMeansCases) {
    SCOPED_TRACE(c.means);
    const std::string head = kInit + Userinfo(2, "Ann") + Userinfo(3, "Bob");
    // Three games in one log, one for each kind of killer. The head is repeated because names from
    // userinfo are forgotten when a new game starts.
    const Parsed parsed = Parse(head + Kill(1022, 2, "<world>", "Ann", c.means) + kShutdown +  //
                                head + Kill(2, 2, "Ann", "Ann", c.means) + kShutdown +         //
                                head + Kill(3, 2, "Bob", "Ann", c.means) + kShutdown);
    ASSERT_EQ(parsed.games.size(), 3u);
    // The world is not a player, so there is no killer name to look for; each byWorld credit in
    // the table is a death of Ann.
    ExpectCredit(parsed.games[0], c.byWorld, "", "Ann");
    ExpectCredit(parsed.games[1], c.bySelf, "Ann", "Ann");
    ExpectCredit(parsed.games[2], c.byOther, "Bob", "Ann");
  }
}

struct ObituaryCase {
  const char* name;
  std::uint32_t killer;
  std::uint32_t victim;
  const char* means;
  const char* line;
};

// Byte for byte what the client prints (cg_event.c, CG_Obituary).
const ObituaryCase kObituaryCases[] = {
    {"rocket", 3, 2, "MOD_ROCKET", "Ann^7 ate Bob^7's rocket"},
    {"railgun", 3, 2, "MOD_RAILGUN", "Ann^7 was railed by Bob^7"},
    {"telefrag", 3, 2, "MOD_TELEFRAG", "Ann^7 tried to invade Bob^7's personal space"},
    {"plasma splash", 3, 2, "MOD_PLASMA_SPLASH", "Ann^7 was melted by Bob^7's plasmagun"},
    {"expansion weapon", 3, 2, "MOD_NAIL", "Ann^7 was killed by Bob^7"},
    {"fall by another", 3, 2, "MOD_FALLING", "Ann^7 cratered."},
    {"fall by oneself", 2, 2, "MOD_FALLING", "Ann^7 killed himself."},
    {"own rocket", 2, 2, "MOD_ROCKET_SPLASH", "Ann^7 blew himself up."},
    {"own bfg", 2, 2, "MOD_BFG_SPLASH", "Ann^7 should have used a smaller gun."},
    {"world", 1022, 2, "MOD_ROCKET", "Ann^7 died."},
    {"lava by world", 1022, 2, "MOD_LAVA", "Ann^7 does a back flip into the lava."},
    {"killer number 64 is nobody", 64, 2, "MOD_RAILGUN", "Ann^7 died."},
};

TEST(ClientObituaryTest, IsTheLineTheClientPrints) {
  for (const ObituaryCase& c : kObituaryCases) {
    // The killer's name is Bob in every row, also where killer and victim are both client 2. The
    // expected lines say "himself" there, so the client numbers decide and not the names. Number
    // 64 gives "died." for a railgun, just as 1022 does for a rocket.
    EXPECT_EQ(ClientObituary(c.killer, c.victim, MeansOfDeathByName(c.means), "Bob", "Ann"), c.line)
        << c.name;
  }
}

// Water, slime, lava, crushing, falling and the like have the same text by another client as by
// the world, without naming a killer. When killer and victim are equal, a few splash means have a
// line of their own and the rest fall to "killed himself."
struct MeansLines {
  const char* means;
  const char* byOther;  // client 3 ("Bob") kills client 2 ("Ann")
  const char* bySelf;
  const char* byWorld;
};

// Every means of death: the line the client prints for it, byte for byte.
const MeansLines kMeansLines[] = {
    {"MOD_UNKNOWN", "Ann^7 was killed by Bob^7", "Ann^7 killed himself.", "Ann^7 died."},
    {"MOD_SHOTGUN", "Ann^7 was gunned down by Bob^7", "Ann^7 killed himself.", "Ann^7 died."},
    {"MOD_GAUNTLET", "Ann^7 was pummeled by Bob^7", "Ann^7 killed himself.", "Ann^7 died."},
    {"MOD_MACHINEGUN", "Ann^7 was machinegunned by Bob^7", "Ann^7 killed himself.", "Ann^7 died."},
    {"MOD_GRENADE", "Ann^7 ate Bob^7's grenade", "Ann^7 killed himself.", "Ann^7 died."},
    {"MOD_GRENADE_SPLASH", "Ann^7 was shredded by Bob^7's shrapnel",
     "Ann^7 tripped on his own grenade.", "Ann^7 died."},
    {"MOD_ROCKET", "Ann^7 ate Bob^7's rocket", "Ann^7 killed himself.", "Ann^7 died."},
    {"MOD_ROCKET_SPLASH", "Ann^7 almost dodged Bob^7's rocket", "Ann^7 blew himself up.",
     "Ann^7 died."},
    {"MOD_PLASMA", "Ann^7 was melted by Bob^7's plasmagun", "Ann^7 killed himself.", "Ann^7 died."},
    {"MOD_PLASMA_SPLASH", "Ann^7 was melted by Bob^7's plasmagun", "Ann^7 melted himself.",
     "Ann^7 died."},
    {"MOD_RAILGUN", "Ann^7 was railed by Bob^7", "Ann^7 killed himself.", "Ann^7 died."},
    {"MOD_LIGHTNING", "Ann^7 was electrocuted by Bob^7", "Ann^7 killed himself.", "Ann^7 died."},
    {"MOD_BFG", "Ann^7 was blasted by Bob^7's BFG", "Ann^7 killed himself.", "Ann^7 died."},
    {"MOD_BFG_SPLASH", "Ann^7 was blasted by Bob^7's BFG", "Ann^7 should have used a smaller gun.",
     "Ann^7 died."},
    {"MOD_WATER", "Ann^7 sank like a rock.", "Ann^7 killed himself.", "Ann^7 sank like a rock."},
    {"MOD_SLIME", "Ann^7 melted.", "Ann^7 killed himself.", "Ann^7 melted."},
    {"MOD_LAVA", "Ann^7 does a back flip into the lava.", "Ann^7 killed himself.",
     "Ann^7 does a back flip into the lava."},
    {"MOD_CRUSH", "Ann^7 was squished.", "Ann^7 killed himself.", "Ann^7 was squished."},
    {"MOD_TELEFRAG", "Ann^7 tried to invade Bob^7's personal space", "Ann^7 killed himself.",
     "Ann^7 died."},
    {"MOD_FALLING", "Ann^7 cratered.", "Ann^7 killed himself.", "Ann^7 cratered."},
    {"MOD_SUICIDE", "Ann^7 suicides.", "Ann^7 killed himself.", "Ann^7 suicides."},
    {"MOD_TARGET_LASER", "Ann^7 saw the light.", "Ann^7 killed himself.", "Ann^7 saw the light."},
    {"MOD_TRIGGER_HURT", "Ann^7 was in the wrong place.", "Ann^7 killed himself.",
     "Ann^7 was in the wrong place."},
    {"MOD_GRAPPLE", "Ann^7 was caught by Bob^7", "Ann^7 killed himself.", "Ann^7 died."},
    {"MOD_NAIL", "Ann^7 was killed by Bob^7", "Ann^7 killed himself.", "Ann^7 died."},
    {"MOD_CHAINGUN", "Ann^7 was killed by Bob^7", "Ann^7 killed himself.", "Ann^7 died."},
    {"MOD_PROXIMITY_MINE", "Ann^7 was killed by Bob^7", "Ann^7 killed himself.", "Ann^7 died."},
    {"MOD_KAMIKAZE", "Ann^7 was killed by Bob^7", "Ann^7 killed himself.", "Ann^7 died."},
    {"MOD_JUICED", "Ann^7 was killed by Bob^7", "Ann^7 killed himself.", "Ann^7 died."},
};

TEST(ClientObituaryTest, EveryMeansOfDeathGivesItsLine) {
  for (const MeansLines& c : kMeansLines) {
    const MeansOfDeath means = MeansOfDeathByName(c.means);
    EXPECT_EQ(ClientObituary(3, 2, means, "Bob", "Ann"), c.byOther) << c.means;
    // Equal client numbers select the line for a death by oneself.
    EXPECT_EQ(ClientObituary(2, 2, means, "Ann", "Ann"), c.bySelf) << c.means;
    EXPECT_EQ(ClientObituary(1022, 2, means, "", "Ann"), c.byWorld) << c.means;
  }
}

// The reader credits each Kill line as the name trees credit the line the
// client prints for it (HandleObituaryLine, CompleteRoster), names that hold
// a NUL, a message text or more than 29 bytes included.
TEST(ServerLogParserTest, CreditsAsTheNameTreesCreditTheClientsLines) {
  // The index in this list serves as the client number. The name with a NUL needs its explicit
  // length of 4, since a string built from the literal alone would end at "Cy".
  const std::vector<std::string> names = {"Ann",
                                          "Bob",
                                          std::string("Cy\0z", 4),
                                          "Dee was railed by Eve",
                                          "^1Red^7Baron",
                                          "Long" + std::string(40, 'g'),
                                          "",
                                          "Al ate Bo",
                                          "Mr. Nobody"};
  const char* const means[] = {"MOD_RAILGUN", "MOD_ROCKET", "MOD_ROCKET_SPLASH", "MOD_FALLING",
                               "MOD_GRENADE", "MOD_LAVA",   "MOD_TELEFRAG",      "MOD_NAIL"};
  std::string log = kInit;
  GameRoster trees;
  // The fixed seed makes each run produce the same 400 kills, so a failure can be repeated.
  std::uint32_t seed = 7;
  const auto next = [&](std::uint32_t n) {
    // Unsigned arithmetic wraps at 2^32, which the generator relies on. The result uses the upper
    // bits, as the low bits of such a generator repeat quickly, and lies in 0 to n - 1, so n must
    // not be 0. From seed 7 the first step gives 3429651764, shifted 52332, and next(3) is 0: the
    // first killer is the world.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) % n;
  };
  for (int k = 0; k < 400; ++k) {
    const auto count = static_cast<std::uint32_t>(names.size());
    // About one kill in three is by the world. Otherwise the killer is drawn from the same range
    // as the victim, so the two can coincide and deaths by oneself are covered too.
    const std::uint32_t killer = next(3) == 0 ? 1022 : next(count);
    const std::uint32_t victim = next(count);
    const char* const m = means[next(static_cast<std::uint32_t>(std::size(means)))];
    const std::string killerText = killer < names.size() ? names[killer] : "<world>";
    // The log holds no userinfo lines, so the parser must take both names from the text. None of
    // the names contains " killed ", which keeps the cut between killer and victim unambiguous.
    log += Kill(static_cast<int>(killer), static_cast<int>(victim), killerText, names[victim], m);
    // The same kill reaches the trees as the client's printed line. ClientObituary returns it
    // without a line end, so the LF is added here.
    HandleObituaryLine(
        trees.root,
        ClientObituary(killer, victim, MeansOfDeathByName(m), killerText, names[victim]) + "\n");
  }
  log += kShutdown;
  // Runs once, after the last obituary line. The player count it returns is checked below against
  // the number of records the walk visits.
  const std::int32_t players = CompleteRoster(trees.root);
  const Parsed parsed = Parse(log);
  ASSERT_EQ(parsed.games.size(), 1u);
  std::vector<PlayerFigures> expected;
  WalkInOrder(trees.root, [&](const PlayerRecord& p) {
    // Must build the figures just as the callback in Parse does, or the two vectors could not be
    // compared as a whole.
    PlayerFigures f{std::string(FieldName(p.name)), p.kills, p.suicides, {}};
    WalkInOrder(p.victims, [&](const VictimRecord& v) { f.victimCounts.push_back(v.count); });
    expected.push_back(f);
  });
  EXPECT_EQ(static_cast<std::int32_t>(expected.size()), players);
  EXPECT_EQ(parsed.games[0].players, expected);
}

TEST(ClientObituaryTest, CutsBothNamesTo29Bytes) {
  const std::string victim = "VictimVictimVictimVictimVictim12345";  // 35 bytes
  const std::string killer = "^1Killer^2Killer^3Killer^4Killer";     // 32 bytes
  // Colour codes count as bytes: the killer is cut to "^1Killer^2Killer^3Killer^4Kil". The "^7"
  // comes after the cut and is not part of the 29 bytes.
  EXPECT_EQ(ClientObituary(1, 2, MeansOfDeath::kGrenade, killer, victim),
            victim.substr(0, 29) + "^7 ate " + killer.substr(0, 29) + "^7's grenade");
}

// A clock is optional blanks, one or more digits, a colon, exactly two digits and one space. If
// one part is missing the line comes back whole, with its leading blanks, as "  1:23" without a
// closing space shows.
TEST(StripClockTest, RemovesOnlyALeadingClock) {
  struct Case {
    const char* line;
    const char* rest;
  };
  const Case cases[] = {
      {"  1:23 Kill: x", "Kill: x"},
      {"123:45 InitGame:", "InitGame:"},
      {"1:23 ", ""},
      {"  0:00 ------", "------"},
      {"Kill: 1 2 3:", "Kill: 1 2 3:"},
      {" :23 Kill", " :23 Kill"},    // no digit before the colon
      {"1:2 Kill", "1:2 Kill"},      // one digit after it
      {"1:234 Kill", "1:234 Kill"},  // three digits after it
      {"1:23Kill", "1:23Kill"},      // no space
      {"1:23  Kill", " Kill"},       // exactly one space is removed
      {"  1:23", "  1:23"},
  };
  for (const Case& c : cases) EXPECT_EQ(StripClock(c.line), c.rest) << c.line;
}

TEST(ServerLogParserTest, NamesComeFromUserinfoBeforeTheLineText) {
  // Names that hold the words the line's text is cut at.
  const std::string text = "Joe killed by Mo killed Al by Bo";
  const std::string kill = "Kill: 0 1 10: " + text + " by MOD_RAILGUN\n";
  // Both clients have names, so numbers 0 and 1 settle who they are and the text, which contains "
  // killed " twice, is not cut at all.
  const Parsed named =
      Parse(kInit + Userinfo(0, "Joe killed by Mo") + Userinfo(1, "Al by Bo") + kill + kShutdown);
  ASSERT_EQ(named.games.size(), 1u);
  ASSERT_NE(named.games[0].Player("Joe killed by Mo"), nullptr);
  EXPECT_EQ(named.games[0].Player("Joe killed by Mo")->kills[7], 1);
  EXPECT_NE(named.games[0].Player("Al by Bo"), nullptr);
  // No third player may appear from a piece of the line's text.
  EXPECT_EQ(named.games[0].players.size(), 2u);

  // Unnamed clients: the killer up to the first " killed ", the victim from
  // there up to the last " by ".
  const Parsed unnamed = Parse(kInit + kill + kShutdown);
  ASSERT_EQ(unnamed.games.size(), 1u);
  ASSERT_NE(unnamed.games[0].Player("Joe"), nullptr);
  EXPECT_EQ(unnamed.games[0].Player("Joe")->kills[7], 1);
  // The first " killed " ends the killer at "Joe". The victim then runs to the " by " in front of
  // MOD_RAILGUN and so keeps the second " killed " and the earlier " by " in its name.
  EXPECT_NE(unnamed.games[0].Player("by Mo killed Al by Bo"), nullptr);
}

TEST(ServerLogParserTest, ANameHoldsForTheRestOfItsGameOnly) {
  const Parsed parsed =
      Parse(kInit + Userinfo(0, "Old") + Userinfo(1, "Vic") + Kill(0, 1, "x", "y", "MOD_RAILGUN") +
            Userinfo(0, "New") + Kill(0, 1, "x", "y", "MOD_RAILGUN") + kShutdown + kInit +
            Kill(0, 1, "Txt", "Vt", "MOD_RAILGUN") + kShutdown);
  ASSERT_EQ(parsed.games.size(), 2u);
  // A kill stays with the name that was valid when its line was read. The later rename gives a
  // second player instead of moving the first kill. The texts "x" and "y" match no userinfo name,
  // so using them would show up here.
  EXPECT_EQ(parsed.games[0].Player("Old")->kills[7], 1);
  EXPECT_EQ(parsed.games[0].Player("New")->kills[7], 1);
  EXPECT_EQ(parsed.games[1].Player("Txt")->kills[7], 1) << "a new game forgets the names";
  EXPECT_NE(parsed.games[1].Player("Vt"), nullptr);
}

TEST(ServerLogParserTest, ALongNameIsCutAsInTheClientsLine) {
  const std::string longName = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefgh";  // 34 bytes
  const Parsed parsed = Parse(kInit + Userinfo(0, longName) + Userinfo(1, "Vic") +
                              Kill(0, 1, "x", "y", "MOD_SHOTGUN") +
                              Kill(1022, 0, "<world>", "y", "MOD_LAVA") + kShutdown);
  ASSERT_EQ(parsed.games.size(), 1u);
  // The cut name must be the same whether the client kills or dies. Both lines then meet in one
  // record, with the shotgun kill in slot 3 and the lava death in slot 9.
  const PlayerFigures* p = parsed.games[0].Player(longName.substr(0, 29));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->kills[3], 1);
  EXPECT_EQ(p->suicides[9], 1);
}

TEST(ServerLogParserTest, AClockChangesNothing) {
  const std::string plain = kInit + Userinfo(0, "Ann") + Userinfo(1, "Bob") +
                            Kill(0, 1, "Ann", "Bob", "MOD_ROCKET") +
                            Kill(1022, 0, "<world>", "Ann", "MOD_FALLING") + kShutdown;
  std::string clocked;
  std::size_t at = 0;
  int minute = 0;
  // Each line of plain ends in LF, so find succeeds on each pass. Without that, lf + 1 would wrap
  // to 0 and the loop would start over.
  while (at < plain.size()) {
    const std::size_t lf = plain.find('\n', at);
    // Gives clocks of varying width, with and without blanks in front: "  0:00 ", "7:01 ", "
    // 14:02 ".
    clocked += (minute % 2 == 0 ? "  " : "") + std::to_string(minute * 7) + ":0" +
               std::to_string(minute % 10) + " " + plain.substr(at, lf + 1 - at);
    at = lf + 1;
    ++minute;
  }
  const Parsed a = Parse(plain);
  const Parsed b = Parse(clocked);
  ASSERT_EQ(a.games.size(), 1u);
  ASSERT_EQ(b.games.size(), 1u);
  EXPECT_EQ(a.games[0].players, b.games[0].players);
  EXPECT_EQ(a.games[0].Player("Ann")->kills[5], 1);
  EXPECT_EQ(a.games[0].Player("Ann")->suicides[4], 1);
  // Offsets count the bytes as fed, clocks included. The ends of the two games therefore differ,
  // and only their players are compared above.
  EXPECT_EQ(b.games[0].end, clocked.size());
}

TEST(ServerLogParserTest, LinesAreWholeWithoutCarriageReturnsWhateverThePieces) {
  // An InitGame line far longer than the client log's 511-byte pieces, CR LF
  // line ends and a CR inside a line.
  const std::string init = "InitGame: \\sv_hostname\\" + std::string(900, 'x') + "\r\n";
  // The CR inside MOD_ROCKET_SPLASH has to vanish for the means to be recognised: death slot 1 is
  // expected below, while an unknown means would put Ann's own death in slot 11.
  const std::string log = init + Userinfo(0, "Ann") +
                          "Kill: 0 0 7: Ann killed Ann by MOD_ROC\rKET_SPLASH\r\n" +
                          "ShutdownGame:\r\n";
  // Pieces of 1 byte split each line everywhere, also between CR and LF, and 512 bytes is less
  // than the InitGame line, so a line must be carried over from one Feed to the next.
  for (std::size_t piece : {0u, 1u, 7u, 512u}) {
    SCOPED_TRACE(piece);
    const Parsed parsed = Parse(log, piece);
    ASSERT_EQ(parsed.games.size(), 1u);
    EXPECT_EQ(parsed.games[0].Player("Ann")->suicides[1], 1);
    // The dropped CRs still count in the offsets, which refer to the log as it stands on disk.
    EXPECT_EQ(parsed.games[0].end, log.size());
    EXPECT_FALSE(parsed.open);
    EXPECT_EQ(parsed.resume, log.size());
  }
}

TEST(ServerLogParserTest, ALastLineWithoutLineFeedIsNotRead) {
  const std::string head = kInit + Kill(0, 1, "Ann", "Bob", "MOD_RAILGUN");
  // Without its LF the ShutdownGame line does not close the game. Nothing is stored, and the
  // resume offset goes back to the InitGame line so that the whole game is read again.
  const Parsed unfinished = Parse(head + "ShutdownGame:");
  EXPECT_TRUE(unfinished.games.empty());
  EXPECT_TRUE(unfinished.open);
  EXPECT_EQ(unfinished.resume, 0u) << "the open game's InitGame line";
  const Parsed partKill = Parse(kInit + "Kill: 0 1 10: Ann killed Bob by MOD_RAILGUN");
  EXPECT_TRUE(partKill.games.empty());
}

TEST(ServerLogParserTest, AServerThatWentDownMidGame) {
  // The first game ends with no ShutdownGame: the next InitGame closes it.
  const std::string first = kInit + Kill(0, 1, "Ann", "Bob", "MOD_RAILGUN");
  const std::string second = kInit + Kill(1, 0, "Bob", "Ann", "MOD_SHOTGUN") + kShutdown;
  // The first game is stored when the second InitGame arrives. It ends where that line begins, so
  // the two games meet without a gap or an overlap.
  const Parsed parsed = Parse(first + second);
  ASSERT_EQ(parsed.games.size(), 2u);
  EXPECT_EQ(parsed.games[0].end, first.size()) << "the next game's InitGame line starts there";
  EXPECT_EQ(parsed.games[0].Player("Ann")->kills[7], 1);
  EXPECT_EQ(parsed.games[1].Player("Bob")->kills[3], 1);
  EXPECT_EQ(parsed.games[1].end, first.size() + second.size());
}

TEST(ServerLogParserTest, AnOpenGameAtTheEndIsReadAgainFromItsInitGame) {
  const std::string done = kInit + Kill(0, 1, "Ann", "Bob", "MOD_RAILGUN") + kShutdown;
  const std::string open = kInit + Kill(1, 0, "Bob", "Ann", "MOD_SHOTGUN");
  const std::string rest = Kill(1, 0, "Bob", "Ann", "MOD_SHOTGUN") + kShutdown;
  const Parsed first = Parse(done + open);
  ASSERT_EQ(first.games.size(), 1u);
  EXPECT_TRUE(first.open);
  EXPECT_EQ(first.resume, done.size());

  // The log grew; the next parse starts at the resume offset.
  const std::string grown = done + open + rest;
  // The log is cut at the resume offset and the same offset is given as start, which keeps the
  // reported ends absolute. The kill in open is read a second time and the one in rest is new, so
  // Bob has 2 shotgun kills; resuming at the old end of the log would have lost the first.
  const Parsed second = Parse(grown.substr(first.resume), 0, first.resume);
  ASSERT_EQ(second.games.size(), 1u);
  EXPECT_EQ(second.games[0].Player("Bob")->kills[3], 2);
  EXPECT_EQ(second.games[0].end, grown.size());
  EXPECT_EQ(second.resume, grown.size());
}

TEST(ServerLogParserTest, OnlyKillsAndCapturesInsideAGameCount) {
  const std::string log =
      Kill(0, 1, "Pre", "Game", "MOD_RAILGUN") +  // before any game
      kInit + kShutdown +                         // a game without players
      kInit + "broadcast: print \"Cy^7 captured the RED flag!\\n\"\n" +
      "broadcast: print \"Cy^7 captured the BLUE flag!\\n\"\n" +
      "broadcast: print \"Ann^7 was railed by Bob^7\\n\"\n" +  // no capture: ignored
      "broadcast: chat \"Bob^7: Ann^7 was railed by Bob^7\"\n" +
      "say: Bob: Kill: 0 1 10: Bob killed Ann by MOD_RAILGUN\n" +
      "broadcast: print \"Dee^7 captured the RED flag!\"\n" +  // no \n: not the server's
      "Item: 2 team_CTF_blueflag\n" + kShutdown +
      Kill(0, 1, "Post", "Game", "MOD_RAILGUN");  // after it
  const Parsed parsed = Parse(log);
  // The log holds two games, but the one without players is not handed to the store. The kills
  // before and after the games open none either, so the resume offset below can be the end of the
  // log.
  ASSERT_EQ(parsed.games.size(), 1u);
  ASSERT_EQ(parsed.games[0].players.size(), 1u);
  EXPECT_EQ(parsed.games[0].players[0].name, "Cy");
  // Both flag colours count in the same slot.
  EXPECT_EQ(parsed.games[0].players[0].kills[kCaptureSlot], 2);
  EXPECT_FALSE(parsed.open);
  EXPECT_EQ(parsed.resume, log.size());
}

TEST(ServerLogParserTest, StopsAtTheFirstFailureOfStore) {
  int calls = 0;
  ServerLogParser parser(0, [&](const PlayerRecord*, std::int32_t, std::uint64_t) {
    ++calls;
    return Status::Error(StatusCode::kArchiveNotWritable, "full");
  });
  const std::string game = kInit + Kill(0, 1, "Ann", "Bob", "MOD_RAILGUN") + kShutdown;
  // The first game's store call fails and the second game of the same Feed is not offered. The
  // error stays: the next Feed returns the same code without calling store again, hence a single
  // call.
  EXPECT_EQ(parser.Feed(game + game).code(), StatusCode::kArchiveNotWritable);
  EXPECT_EQ(parser.Feed(game).code(), StatusCode::kArchiveNotWritable);
  EXPECT_EQ(calls, 1);
}

// A Kill line torn by another write still names killer and victim by their
// numbers; a means of death that cannot be read is an unknown one.
TEST(ServerLogParserTest, AKillLineCutShortStillCreditsTheKill) {
  const std::string head = kInit + Userinfo(1, "Ann") + Userinfo(2, "Bob");
  // The numbers 1 and 2 find Ann and Bob through their userinfo, so "Da" is not taken as a name.
  // MOD_RAIL is no known means and gives kill slot 2, like the lines with no means at all.
  for (const std::string cut : {"Kill: 1 2 7: Da\n", "Kill: 1 2 7:\n", "Kill: 1 2 7\n",
                                "Kill: 1 2 7: Ann killed Bob by MOD_RAIL\n"}) {
    SCOPED_TRACE(cut);
    const Parsed parsed = Parse(head + cut + kShutdown);
    ASSERT_EQ(parsed.games.size(), 1u);
    ExpectCredit(parsed.games[0], K(2), "Ann", "Bob");
  }
  // Torn in front of the client numbers, nothing can be credited.
  EXPECT_TRUE(Parse(head + "Kill: 1 2\n" + "Kill: 1\n" + kShutdown).games.empty());
  // A victim or killer who has no name yet stands as the line names them.
  const Parsed unnamed = Parse(kInit + "Kill: 3 4 7: Da\n" + kShutdown);
  ASSERT_EQ(unnamed.games.size(), 1u);
  // The text has no " killed ", so all of it names the killer.
  ExpectCredit(unnamed.games[0], K(2), "Da", "");
}

// OSP and CPMA: a clock of seconds and a number behind the means of death.
TEST(ServerLogParserTest, AGameOfOspOrCpmaCountsAsTheBaseGamesForm) {
  const std::string base = "  0:00 " + kInit + "  0:01 " + Userinfo(1, "Ann") + "  0:01 " +
                           Userinfo(2, "Bob") + "  1:06 " +
                           Kill(1, 2, "Ann", "Bob", "MOD_RAILGUN") + "  1:43 " +
                           Kill(2, 2, "Bob", "Bob", "MOD_ROCKET_SPLASH") + " 20:34 " + kShutdown;
  // The clock must go even when the character after its point is no digit, as in "1./ " and "103.+
  // ". The number behind the means must be dropped as well: read as part of the name, it would
  // make the means unknown and move the railgun kill from slot 7 to slot 2.
  const std::string mod =
      "0.0 " + kInit + "1.2 " + Userinfo(1, "Ann") + "1./ " + Userinfo(2, "Bob") +
      "66.6 Kill: 1 2 10: Ann killed Bob by MOD_RAILGUN 10\n" +
      "103.+ Kill: 2 2 7: Bob killed Bob by MOD_ROCKET_SPLASH 7\n" + "1234.5 " + kShutdown;
  const Parsed expected = Parse(base);
  ASSERT_EQ(expected.games.size(), 1u);
  const Parsed parsed = Parse(mod);
  ASSERT_EQ(parsed.games.size(), 1u);
  EXPECT_EQ(parsed.games[0].players, expected.games[0].players);
}

// Excessive Plus logs a capture as "Flag_Capture: <client> <seconds>": the
// client's name at that moment is credited, as the base game's broadcast.
TEST(ServerLogParserTest, AnExcessivePlusCaptureCreditsTheClientsCurrentName) {
  const std::string log = kInit + Userinfo(1, "Ann") + " 10:47 Flag_Capture: 1 21.650\n" +
                          Userinfo(1, "Annie") + "Flag_Capture: 1 3.5\n" + "Flag_Capture: 1 4.0\n" +
                          "Flag_Capture: 5 1.0\n" + kShutdown;
  const Parsed parsed = Parse(log);
  ASSERT_EQ(parsed.games.size(), 1u);
  // Client 5 has no name, so its capture is credited to nobody and adds no player. Ann keeps the
  // capture made before the rename, and the two later ones go to Annie.
  ASSERT_EQ(parsed.games[0].players.size(), 2u);
  EXPECT_EQ(parsed.games[0].Player("Ann")->kills[kCaptureSlot], 1);
  EXPECT_EQ(parsed.games[0].Player("Annie")->kills[kCaptureSlot], 2);
}

// What the reading met: game starts, kills and captures, means of death
// that this game does not know.
TEST(ServerLogParserTest, TellsWhatItMet) {
  std::vector<ServerGameReading> games;
  // The callback needs the parser that is still being constructed with it. It captures this
  // pointer by reference, and the pointer is set before the first Feed, the call in which store
  // runs.
  const ServerLogParser* reading = nullptr;
  ServerLogParser parser(0, [&](const PlayerRecord*, std::int32_t, std::uint64_t) {
    // The reading has to be copied inside the callback, while game() still describes the game
    // being stored; the next game starts again from zero.
    games.push_back(reading->game());
    return Status::Ok();
  });
  reading = &parser;
  // The kill stands before any InitGame and so does not count as seen, although the game start
  // behind it does.
  ASSERT_TRUE(parser.Feed("Kill: 0 1 7: A killed B by UT_MOD_AK103\n" + kInit).ok());
  EXPECT_TRUE(parser.sawGameStart());
  EXPECT_FALSE(parser.sawKillOrCapture());
  ASSERT_TRUE(parser
                  .Feed(Kill(0, 1, "A", "B", "UT_MOD_AK103") + Kill(0, 1, "A", "B", "MOD_UNKNOWN") +
                        Kill(0, 1, "A", "B", "UT_MOD_DEAGLE") + "Kill: 0 1 7: A\n" +
                        Kill(0, 1, "A", "B", "MOD_SHOTGUN") + kShutdown + kInit +
                        "broadcast: print \"Cy^7 captured the RED flag!\\n\"\n" + kShutdown)
                  .ok());
  EXPECT_TRUE(parser.sawKillOrCapture());
  ASSERT_EQ(games.size(), 2u);
  // Five Kill lines count, the torn "Kill: 0 1 7: A" among them. Three are unknown: UT_MOD_AK103,
  // UT_MOD_DEAGLE and the torn line without a means. MOD_UNKNOWN is itself a known name and is not
  // one of them.
  EXPECT_EQ(games[0].kills, 5);
  EXPECT_EQ(games[0].unknownKills, 3);
  EXPECT_EQ(games[0].firstUnknownMeans, "UT_MOD_AK103");
  // A capture sets sawKillOrCapture but does not raise kills.
  EXPECT_EQ(games[1].kills, 0);
  EXPECT_EQ(games[1].unknownKills, 0);
}

}  // namespace
}  // namespace fragtally
