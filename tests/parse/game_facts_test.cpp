// The facts a server log gives of its games, for each kind of log fragtally
// reads: small logs with teams, a team switch, team kills, bots, player keys,
// an "Exit:" and a team score, a game without one, and a game cut off at the
// end of the log.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "parse/game_facts.h"
#include "parse/server_log.h"

namespace fragtally {
namespace {

struct ParsedGame {
  std::vector<std::string> names;
  GameFacts facts;
};

// Each game is copied out inside the callback, while the parser's facts are still those of the
// game that just ended. A game the parser does not hand over, such as one cut off by the end of
// the log, leaves no entry.
std::vector<ParsedGame> Parse(const std::string& log) {
  std::vector<ParsedGame> games;
  // The callback needs the parser, which does not exist yet when the callback is made. It captures
  // this pointer by reference and so sees the address stored after construction; that must happen
  // before Feed, which runs the callback.
  const ServerLogParser* reading = nullptr;
  ServerLogParser parser(0, [&](const PlayerRecord* roster, std::int32_t, std::uint64_t) {
    ParsedGame game;
    WalkInOrder(roster, [&](const PlayerRecord& p) { game.names.emplace_back(FieldName(p.name)); });
    game.facts = reading->facts();
    games.push_back(std::move(game));
    return Status::Ok();
  });
  reading = &parser;
  // Not an ASSERT, which can only be used in a function returning void.
  EXPECT_TRUE(parser.Feed(log).ok());
  return games;
}

// The values fill PlayerFacts in the order of its fields. Score and team kills have the same type,
// so swapping them would compile and silently change the expectation.
PlayerFacts Player(std::optional<Team> team, std::optional<bool> bot,
                   std::optional<std::string> key, std::optional<std::int32_t> score,
                   std::optional<std::int32_t> teamKills) {
  return {team, bot, std::move(key), score, teamKills};
}

struct Case {
  const char* name;
  std::string log;
  std::vector<std::string> names;  // of the first game
  GameFacts facts;                 // of the first game
  // Stays 1 even for kTeamGame, whose second InitGame has no ShutdownGame after it and is not
  // handed over.
  std::size_t games = 1;
};

// Exit, host name and playedAt are plain strings, so "" stands for a log that does not give them,
// whereas the numbers use nullopt. Only the OSP row passes a playedAt, as its log alone has a
// ServerTime line.
GameFacts Facts(std::string map, std::optional<std::int32_t> gametype, std::string hostname,
                std::string exit, std::optional<std::int32_t> red, std::optional<std::int32_t> blue,
                std::vector<PlayerFacts> players, std::string playedAt = {}) {
  GameFacts facts;
  facts.map = std::move(map);
  facts.gametype = gametype;
  facts.hostname = std::move(hostname);
  facts.exit = std::move(exit);
  facts.redScore = red;
  facts.blueScore = blue;
  facts.players = std::move(players);
  facts.playedAt = std::move(playedAt);
  return facts;
}

// A capture-the-flag game: Ann (red, key) kills Bob (blue); the bot Cyb (red)
// kills Ann, a team kill; Bob moves to red and kills Ann, another; then the
// game ends with its team score and every client's score. A second game
// follows, cut off by the end of the log.
const char* const kTeamGame =
    "  0:00 InitGame: \\sv_hostname\\Code Miner Server\\g_gametype\\4\\mapname\\q3ctf1\n"
    "  0:01 ClientConnect: 0\n"
    "  0:01 ClientUserinfoChanged: 0 n\\Ann\\t\\1\\model\\sarge\\id\\32A851D406DF2479\n"
    "  0:01 ClientConnect: 1\n"
    "  0:01 ClientUserinfoChanged: 1 n\\Bob\\t\\2\\model\\visor\\id\\\n"
    "  0:02 ClientUserinfoChanged: 2 n\\Cyb\\t\\1\\model\\grunt\\skill\\ 4.00\\tt\\0\n"
    "  0:10 Kill: 0 1 10: Ann killed Bob by MOD_RAILGUN\n"
    "  0:11 Kill: 2 0 7: Cyb killed Ann by MOD_ROCKET_SPLASH\n"
    "  0:12 ClientUserinfoChanged: 1 n\\Bob\\t\\1\\model\\visor\n"
    "  0:13 Kill: 1 0 3: Bob killed Ann by MOD_MACHINEGUN\n"
    "  0:14 Kill: 1 1 7: Bob killed Bob by MOD_ROCKET_SPLASH\n"
    "  0:20 Exit: Capturelimit hit.\n"
    "  0:20 red:8  blue:5\n"
    "  0:20 score: 12  ping: 0  client: 0 Ann\n"
    "  0:20 score: -1  ping: 50  client: 1 Bob\n"
    "  0:20 score: 3  ping: 0  client: 2 Cyb\n"
    "  0:21 ShutdownGame:\n"
    "  0:00 InitGame: \\g_gametype\\0\\mapname\\q3dm6\n"
    "  0:01 ClientUserinfoChanged: 0 n\\Ann\\t\\0\n"
    "  0:10 Kill: 0 0 10: Ann killed Ann by MOD_ROCKET_SPLASH\n";

// In kTeamGame a kill is judged by the teams at that moment, while the team reported is the last
// one. Ann kills Bob while he is blue, so she has 0 team kills; Cyb kills Ann, both red, for 1;
// Bob kills Ann after his switch, for 1, and his suicide at 0:14 adds nothing. Bob ends as red,
// his empty id gives no key, and his score of -1 is kept as it is.
TEST(GameFactsTest, EachKindOfLogGivesItsFacts) {
  // Names come in name order, not client order: Eva, client 5, stands before Pizzuto, client 4.
  // Sharing t\0 makes no team kill, so Ann has 0 in the free-for-all, while two players on t\2
  // under game type 3 give 1. A player without a score line has nullopt as score, not 0. Zed
  // appears only in the kill line, so even bot is unknown for him, where Ann's userinfo line makes
  // it false.
  const std::vector<Case> cases = {
      {"ioquake3 games.log: teams, a switch, team kills, a bot, keys, exit and team score",
       kTeamGame,
       {"Ann", "Bob", "Cyb"},
       Facts("q3ctf1", 4, "Code Miner Server", "Capturelimit hit.", 8, 5,
             {Player(Team::kRed, false, "32A851D406DF2479", 12, 0),
              Player(Team::kRed, false, std::nullopt, -1, 1),
              Player(Team::kRed, true, std::nullopt, 3, 1)})},
      {"the dedicated server's console log, without a clock; a free-for-all without team score",
       "InitGame: \\sv_hostname\\noname\\g_gametype\\0\\mapname\\q3dm17\n"
       "ClientUserinfoChanged: 0 n\\Ann\\t\\0\\cl_guid\\ABC\n"
       "ClientUserinfoChanged: 1 n\\Bob\\t\\0\n"
       "Kill: 0 1 10: Ann killed Bob by MOD_RAILGUN\n"
       "broadcast: print \"Ann^7 was railed by Bob^7\\n\"\n"
       "Exit: Fraglimit hit.\n"
       "score: 20  ping: 0  client: 0 Ann\n"
       "ShutdownGame:\n",
       {"Ann", "Bob"},
       Facts("q3dm17", 0, "noname", "Fraglimit hit.", std::nullopt, std::nullopt,
             {Player(Team::kFree, false, "ABC", 20, 0),
              Player(Team::kFree, false, std::nullopt, std::nullopt, 0)})},
      {"OSP: a clock of seconds and the server's time",
       "ServerTime:\t20030409211616\t21:16:16 (09 Apr 2003)\n"
       "0.0 InitGame: \\sv_hostname\\osp\\g_gametype\\3\\mapname\\pro-q3tourney4\n"
       "0.5 ClientUserinfoChanged: 0 n\\Ann\\t\\2\n"
       "0.5 ClientUserinfoChanged: 1 n\\Bob\\t\\2\n"
       "66.6 Kill: 0 1 3: Ann killed Bob by MOD_MACHINEGUN 1\n"
       "70.1 ShutdownGame:\n",
       {"Ann", "Bob"},
       Facts("pro-q3tourney4", 3, "osp", "", std::nullopt, std::nullopt,
             {Player(Team::kBlue, false, std::nullopt, std::nullopt, 1),
              Player(Team::kBlue, false, std::nullopt, std::nullopt, 0)},
             "2003-04-09 21:16:16")},
      {"Excessive Plus: the key in the connect line",
       " 0:00 InitGame: \\sv_hostname\\XP\\g_gametype\\1\\mapname\\ztn3tourney1\n"
       " 0:01 ClientConnect: 0 \\ip\\10.0.0.1:27960\\guid\\F00D\\name\\Ann\n"
       " 0:01 ClientUserinfoChanged: 0 n\\Ann\\t\\0\n"
       " 0:01 ClientConnect: 1 \\ip\\10.0.0.2:27960\\guid\\\\name\\Bob\n"
       " 0:01 ClientUserinfoChanged: 1 n\\Bob\\t\\0\n"
       " 0:05 Kill: 1 0 7: Bob killed Ann by MOD_ROCKET_SPLASH\n"
       " 0:09 ShutdownGame:\n",
       {"Ann", "Bob"},
       Facts("ztn3tourney1", 1, "XP", "", std::nullopt, std::nullopt,
             {Player(Team::kFree, false, "F00D", std::nullopt, 0),
              Player(Team::kFree, false, std::nullopt, std::nullopt, 0)})},
      {"Urban Terror: the key in ClientUserinfo, the team in ClientUserinfoChanged",
       "  0:00 InitGame: \\sv_hostname\\UrT\\g_gametype\\4\\mapname\\ut4_turnpike\n"
       "  0:01 ClientUserinfo: 4 \\ip\\10.0.0.4:27960\\name\\Pizzuto\\cl_guid\\C0FFEE\n"
       "  0:01 ClientUserinfoChanged: 4 n\\Pizzuto\\t\\2\\r\\1\\tl\\0\n"
       "  0:01 ClientUserinfoChanged: 5 n\\Eva\\t\\1\\r\\0\\tl\\0\n"
       "  0:05 Kill: 4 5 19: Pizzuto killed Eva by UT_MOD_LR300\n"
       "  0:09 ShutdownGame:\n",
       {"Eva", "Pizzuto"},
       Facts("ut4_turnpike", 4, "UrT", "", std::nullopt, std::nullopt,
             {Player(Team::kRed, false, std::nullopt, std::nullopt, 0),
              Player(Team::kBlue, false, "C0FFEE", std::nullopt, 0)})},
      {"no game type: team kills unknown; a name the log never gave: nothing known",
       "  0:00 InitGame: \\mapname\\q3dm1\n"
       "  0:01 ClientUserinfoChanged: 0 n\\Ann\\t\\1\n"
       "  0:05 Kill: 0 1 10: Ann killed Zed by MOD_RAILGUN\n"
       "  0:09 ShutdownGame:\n",
       {"Ann", "Zed"},
       Facts("q3dm1", std::nullopt, "", "", std::nullopt, std::nullopt,
             {Player(Team::kRed, false, std::nullopt, std::nullopt, std::nullopt),
              Player(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt)})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<ParsedGame> games = Parse(c.log);
    // Fatal, because games[0] is read next.
    ASSERT_EQ(games.size(), c.games);
    EXPECT_EQ(games[0].names, c.names);
    const GameFacts& got = games[0].facts;
    EXPECT_EQ(got.map, c.facts.map);
    EXPECT_EQ(got.gametype, c.facts.gametype);
    EXPECT_EQ(got.hostname, c.facts.hostname);
    EXPECT_EQ(got.exit, c.facts.exit);
    EXPECT_EQ(got.redScore, c.facts.redScore);
    EXPECT_EQ(got.blueScore, c.facts.blueScore);
    EXPECT_EQ(got.playedAt, c.facts.playedAt);
    // Fatal, because the loop indexes both lists by the size of the first.
    ASSERT_EQ(got.players.size(), c.facts.players.size());
    for (std::size_t i = 0; i < got.players.size(); ++i) {
      // Takes the expected name, so each case needs as many names as players in its facts.
      SCOPED_TRACE(c.names[i]);
      EXPECT_EQ(got.players[i].team, c.facts.players[i].team);
      EXPECT_EQ(got.players[i].bot, c.facts.players[i].bot);
      EXPECT_EQ(got.players[i].key, c.facts.players[i].key);
      EXPECT_EQ(got.players[i].score, c.facts.players[i].score);
      EXPECT_EQ(got.players[i].teamKills, c.facts.players[i].teamKills);
    }
  }
}

// A name cut to 29 bytes in the kill's obituary still finds the facts of the
// full name, and its team kills.
TEST(GameFactsTest, ALongNameKeepsItsFacts) {
  // At 36 bytes the name is longer than the roster keeps: the expected entry is its first 29,
  // "AVeryLongPlayerNameOfThirtyFi". The userinfo, kill and score lines all carry it in full.
  const std::string name = "AVeryLongPlayerNameOfThirtyFiveBytes";
  const std::vector<ParsedGame> games = Parse("InitGame: \\g_gametype\\4\n"
                                              "ClientUserinfoChanged: 0 n\\" +
                                              name +
                                              "\\t\\2\\id\\K1\n"
                                              "ClientUserinfoChanged: 1 n\\Bob\\t\\2\n"
                                              "Kill: 0 1 10: " +
                                              name +
                                              " killed Bob by MOD_RAILGUN\n"
                                              "score: 7  ping: 0  client: 0 " +
                                              name +
                                              "\n"
                                              "ShutdownGame:\n");
  ASSERT_EQ(games.size(), 1u);
  // Fatal, since the checks below take the long name to be player 0.
  ASSERT_EQ(games[0].names, (std::vector<std::string>{name.substr(0, 29), "Bob"}));
  // The underscore is needed because long is a keyword.
  const PlayerFacts& long_ = games[0].facts.players[0];
  EXPECT_EQ(long_.team, Team::kBlue);
  EXPECT_EQ(long_.key, "K1");
  EXPECT_EQ(long_.score, 7);
  // Both players are on t\2 under game type 4, so the one kill is a team kill and must be counted
  // for the shortened name.
  EXPECT_EQ(long_.teamKills, 1);
}

TEST(GameFactsTest, TheServerTimeReadsAsADate) {
  // The 14 digits are split into date and time, 2003 04 09 and 21 16 16; the readable time after
  // the second tab adds nothing to the result.
  EXPECT_EQ(PlayedAtFromServerTime("\t20030409211616\t21:16:16 (09 Apr 2003)"),
            "2003-04-09 21:16:16");
  // Without such digits the text is kept as written, here with its two spaces before the 9; only
  // the blanks at both ends go.
  EXPECT_EQ(PlayedAtFromServerTime(" Wed Apr  9 21:16:16 2003 "), "Wed Apr  9 21:16:16 2003");
}

}  // namespace
}  // namespace fragtally
