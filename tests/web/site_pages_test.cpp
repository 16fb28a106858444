// The web report's pages of games with facts, maps, players' games and the
// search, over a small archive whose games carry facts (and one that does
// not): read back with an HTML parser, the search's index with a JSON parser.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "files/store.h"
#include "support/tally_slots.h"
#include "support/temp_dir.h"
#include "stats/insight_games.h"
#include "web/html_tree.h"
#include "web/site_scripts.h"
#include "web/web_report.h"

namespace fragtally::web {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::GameOutline;
using testing::HtmlTree;

using namespace testing::slots;

const std::string kHostileMap = "../../x\"<script>alert(1)</script>";
const std::string kHostileName = "</script><img src=x onerror=alert(2)>\"\\\xE2\x80\xA8\xE9";

// Appends a game with its facts; players' facts by name (none: the game
// knows nothing of its players).
void StoreWithFacts(const GameOutline& outline, GameFacts facts,
                    const std::map<std::string, PlayerFacts>& players = {}) {
  const GameFigures figures = testing::FiguresOfOutline(outline, 0);
  if (!players.empty()) {
    for (const PlayerFigures& p : figures.players) facts.players.push_back(players.at(p.name));
  }
  const GameRoster roster = testing::RosterOf(figures);
  Result<Store> store = Store::Open(".");
  ASSERT_TRUE(store.ok());
  Result<ArchiveAppender> appender = store->BeginAppend();
  ASSERT_TRUE(appender.ok());
  ASSERT_TRUE(
      appender->Add(roster.root, static_cast<std::int32_t>(figures.players.size()), &facts).ok());
  ASSERT_TRUE(appender->Commit().ok());
}

PlayerFacts On(Team team, std::int32_t score, std::optional<std::int32_t> teamKills = {}) {
  PlayerFacts p;
  p.team = team;
  p.score = score;
  p.teamKills = teamKills;
  return p;
}

// Players by first appearance: A 1, C 2, D 3, ^1B 4, then the hostile name 5, E 6.
void StoreFixture() {
  GameFacts ctf;
  ctf.map = "q3ctf1";
  ctf.gametype = 4;
  ctf.hostname = "^1Srv";
  ctf.exit = "Capturelimit hit.";
  ctf.playedAt = "2003-04-09 21:16:16";
  ctf.redScore = 3;
  ctf.blueScore = 1;
  StoreWithFacts({{"A", "^1B", "C", "D"},
                  {{"A", "C", kRailgun, 3}, {"C", "A", kRockets, 1}, {"D", "^1B", kRailgun, 2}},
                  {},
                  {}},
                 ctf,
                 {{"A", On(Team::kRed, 10, 1)},
                  {"^1B", On(Team::kRed, 5, 0)},
                  {"C", On(Team::kBlue, 7, 0)},
                  {"D", On(Team::kBlue, 2, 0)}});
  GameFacts ffa;
  ffa.map = kHostileMap;
  ffa.gametype = 0;
  ffa.storedAt = 0;
  StoreWithFacts(
      {{"A", "C", kHostileName},
       {{"A", "C", kRailgun, 2}, {kHostileName, "A", kRailgun, 1}},
       {},
       {}},
      ffa,
      {{"A", On(Team::kFree, 2)}, {"C", On(Team::kFree, 0)}, {kHostileName, On(Team::kFree, 1)}});
  // Stored before facts were kept.
  testing::StoreOutlines(
      {{{"A", "^1B"}, {{"^1B", "A", kRailgun, 1}}, {}, {}}, {{"E"}, {}, {}, {}}});
}

void Report(const WebReportOptions& options = {}) {
  Result<Store> store = Store::Open(".");
  ASSERT_TRUE(store.ok());
  const Status status = WriteWebReport(*store, "site", options, nullptr);
  ASSERT_TRUE(status.ok()) << status.ToString();
}

std::vector<const GumboNode*> WithClass(const HtmlTree& page, GumboTag tag, const char* cls) {
  return page.All(
      [&](const GumboNode* n) { return n->v.element.tag == tag && HtmlTree::HasClass(n, cls); });
}

// The texts of a table's body rows, one vector of cells per row.
std::vector<std::vector<std::string>> BodyRows(const GumboNode* table) {
  std::vector<std::vector<std::string>> rows;
  for (const GumboNode* body : HtmlTree::ByTag(table, GUMBO_TAG_TBODY)) {
    for (const GumboNode* tr : HtmlTree::ByTag(body, GUMBO_TAG_TR)) {
      std::vector<std::string>& row = rows.emplace_back();
      for (const GumboNode* td : HtmlTree::ByTag(tr, GUMBO_TAG_TD))
        row.push_back(HtmlTree::Text(td));
    }
  }
  return rows;
}

// The summary's terms and what each says.
std::map<std::string, std::string> Facts(const HtmlTree& page) {
  std::map<std::string, std::string> facts;
  const auto lists = WithClass(page, GUMBO_TAG_DL, "facts");
  EXPECT_EQ(lists.size(), 1u);
  if (lists.empty()) return facts;
  const auto terms = HtmlTree::ByTag(lists[0], GUMBO_TAG_DT);
  const auto values = HtmlTree::ByTag(lists[0], GUMBO_TAG_DD);
  EXPECT_EQ(terms.size(), values.size());
  for (std::size_t i = 0; i < terms.size() && i < values.size(); ++i) {
    facts[HtmlTree::Text(terms[i])] = HtmlTree::Text(values[i]);
  }
  return facts;
}

class SitePagesTest : public ::testing::Test {
 protected:
  void SetUp() override { StoreFixture(); }
  fragtally::testing::ScopedTempDir dir_;
};

TEST_F(SitePagesTest, AMatchPageShowsItsFactsAndATableForEachTeam) {
  Report();
  const HtmlTree ctf(ReadFileBytes("site/games/1.html"));
  EXPECT_EQ(Facts(ctf),
            (std::map<std::string, std::string>{{"Map", "q3ctf1"},
                                                {"Game type", "Capture the Flag"},
                                                {"Server", "Srv"},
                                                {"Date", "played 2003-04-09 21:16:16"},
                                                {"Ended", "Capturelimit hit."},
                                                {"Team score", "red 3 \xE2\x80\x93 blue 1"},
                                                {"Winner", "red team"}}));
  const auto mapLinks = ctf.All([](const GumboNode* n) {
    return n->v.element.tag == GUMBO_TAG_A && HtmlTree::Attribute(n, "href") == "../maps/1.html";
  });
  EXPECT_EQ(mapLinks.size(), 1u);
  // Red first, by the game's own score; name, score, kills, deaths, team kills.
  const auto red = WithClass(ctf, GUMBO_TAG_TABLE, "team-red");
  const auto blue = WithClass(ctf, GUMBO_TAG_TABLE, "team-blue");
  ASSERT_EQ(red.size(), 1u);
  ASSERT_EQ(blue.size(), 1u);
  const auto redRows = BodyRows(red[0]);
  ASSERT_EQ(redRows.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(redRows[0].begin(), redRows[0].begin() + 5),
            (std::vector<std::string>{"A", "10", "3", "1", "1"}));
  EXPECT_EQ(redRows[1][0], "B");
  const auto blueRows = BodyRows(blue[0]);
  ASSERT_EQ(blueRows.size(), 2u);
  EXPECT_EQ(blueRows[0][0], "C");
  EXPECT_EQ(blueRows[0][1], "7");
  EXPECT_EQ(WithClass(ctf, GUMBO_TAG_H3, "team-red").size(), 1u);

  // A game without teams: the player alone at the top wins; the date is the
  // day it was stored.
  const auto ffa = Facts(HtmlTree(ReadFileBytes("site/games/2.html")));
  EXPECT_EQ(ffa.at("Date"), "stored 1970-01-01T00:00:00Z");
  EXPECT_EQ(ffa.at("Winner"), "A");
  EXPECT_EQ(ffa.at("Team score"), "no teams");
  EXPECT_EQ(ffa.at("Map"), kHostileMap);

  // A game stored before facts were kept: unknown, one table, no team.
  const HtmlTree old(ReadFileBytes("site/games/3.html"));
  const auto facts = Facts(old);
  for (const char* term : {"Map", "Game type", "Server", "Date", "Ended", "Team score"}) {
    EXPECT_EQ(facts.at(term), "unknown") << term;
  }
  EXPECT_EQ(facts.at("Winner"), "B");
  EXPECT_EQ(WithClass(old, GUMBO_TAG_TABLE, "scoreboard").size(), 1u);
  EXPECT_TRUE(old.ByTag(GUMBO_TAG_H3).empty());
}

// Teams known, their scores not: nobody is said to have won.
TEST_F(SitePagesTest, ATeamGameWithoutTeamScoresHasNoWinner) {
  GameFacts facts;
  facts.gametype = 4;
  StoreWithFacts({{"A", "E"}, {{"A", "E", kRailgun, 5}}, {}, {}}, facts,
                 {{"A", On(Team::kRed, 5)}, {"E", On(Team::kBlue, 0)}});
  Report();
  const auto game = Facts(HtmlTree(ReadFileBytes("site/games/5.html")));
  EXPECT_EQ(game.at("Team score"), "unknown");
  EXPECT_EQ(game.at("Winner"), "unknown");
  const HtmlTree games(ReadFileBytes("site/players/1-games-1.html"));
  const auto rows = BodyRows(WithClass(games, GUMBO_TAG_TABLE, "player-games").at(0));
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0], (std::vector<std::string>{"5", "unknown", "red", "unknown", "5"}));
}

TEST_F(SitePagesTest, MapPagesRankTheMapsPlayersWithinItsGames) {
  Report();
  const HtmlTree index(ReadFileBytes("site/maps/index.html"));
  const auto maps = BodyRows(WithClass(index, GUMBO_TAG_TABLE, "maps").at(0));
  ASSERT_EQ(maps.size(), 2u);
  EXPECT_EQ(maps[0], (std::vector<std::string>{"q3ctf1", "1", "4", "Railgun (5 kills)"}));
  EXPECT_EQ(maps[1][0], kHostileMap);

  const HtmlTree ctf(ReadFileBytes("site/maps/1.html"));
  EXPECT_EQ(HtmlTree::Text(ctf.ByTag(GUMBO_TAG_H1).at(0)), "q3ctf1");
  // Kills - suicides within the map's one game: A 3, D 2, C 1, B 0.
  std::vector<std::string> byRating;
  for (const auto& row : BodyRows(WithClass(ctf, GUMBO_TAG_TABLE, "map-rating").at(0))) {
    byRating.push_back(row[0]);
  }
  EXPECT_EQ(byRating, (std::vector<std::string>{"A", "D", "C", "B"}));
  // By K/D: A 3.00, C 0.33, B 0.00; D never died and has none.
  std::vector<std::string> byKd;
  for (const auto& row : BodyRows(WithClass(ctf, GUMBO_TAG_TABLE, "map-kd").at(0))) {
    byKd.push_back(row[0] + " " + row[4]);
  }
  EXPECT_EQ(byKd, (std::vector<std::string>{"A 3.00", "C 0.33", "B 0.00", "D \xE2\x80\x93"}));

  // The hostile map's name is text on its page and nowhere a file name.
  const HtmlTree hostile(ReadFileBytes("site/maps/2.html"));
  EXPECT_EQ(HtmlTree::Text(hostile.ByTag(GUMBO_TAG_H1).at(0)), kHostileMap);
  EXPECT_EQ(hostile.ByTag(GUMBO_TAG_SCRIPT).size(), 1u);
}

TEST_F(SitePagesTest, NoFileIsWrittenOutsideTheSite) {
  // The site is made two folders below this test's own, so that every folder
  // a path could climb into is one that no other test writes to meanwhile.
  const fs::path top = fs::current_path();
  fs::create_directories("a/b");
  fs::current_path("a/b");
  StoreFixture();
  const fs::path work = fs::current_path();
  std::set<std::string> before;
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    before.insert(entry.path().string());
  }
  Report();
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    const std::string path = entry.path().string();
    if (path.rfind((work / "site").string(), 0) == 0) continue;
    EXPECT_EQ(before.count(path), 1u) << path;
  }
  for (const auto& entry : fs::recursive_directory_iterator("site")) {
    for (const char ch : fs::relative(entry.path(), "site").string()) {
      EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch)) || ch == '/' || ch == '.' ||
                  ch == '-' || ch == '_')
          << entry.path();
    }
  }
}

// On every page a name or map name from a log stays text: no element, no
// handler, no script but the site's own.
TEST_F(SitePagesTest, HostileNamesAreTextOnEveryNewPage) {
  Report();
  for (const auto& entry : fs::recursive_directory_iterator("site")) {
    if (entry.path().extension() != ".html") continue;
    const HtmlTree page(ReadFileBytes(entry.path()));
    EXPECT_TRUE(page.ByTag(GUMBO_TAG_IMG).empty()) << entry.path();
    for (const GumboNode* script : page.ByTag(GUMBO_TAG_SCRIPT)) {
      const std::string src = HtmlTree::Attribute(script, "src");
      const std::string file = src.substr(src.rfind('/') + 1);
      EXPECT_TRUE(file == "sort.js" || file == "search.js" || file == kSearchIndexFile)
          << entry.path() << ": " << src;
      EXPECT_EQ(HtmlTree::Text(script), "") << entry.path();
    }
    for (const GumboNode* e : page.All([](const GumboNode*) { return true; })) {
      const GumboVector& attributes = e->v.element.attributes;
      for (unsigned i = 0; i < attributes.length; ++i) {
        const std::string name = static_cast<const GumboAttribute*>(attributes.data[i])->name;
        EXPECT_NE(name.rfind("on", 0), 0u) << entry.path() << ": " << name;
      }
    }
  }
  // The name as its characters (the Latin-1 byte as U+00E9), on the pages new to the site.
  const std::string shown = "</script><img src=x onerror=alert(2)>\"\\\xE2\x80\xA8\xC3\xA9";
  for (const char* path : {"site/players/5.html", "site/players/5-games-1.html", "site/maps/2.html",
                           "site/games/2.html"}) {
    const HtmlTree page(ReadFileBytes(path));
    const auto names = page.All([](const GumboNode* n) { return HtmlTree::HasClass(n, "name"); });
    const bool found = std::any_of(names.begin(), names.end(), [&](const GumboNode* n) {
      return HtmlTree::Text(n).find(shown) != std::string::npos;
    });
    EXPECT_TRUE(found) << path;
  }
}

TEST_F(SitePagesTest, APlayersGamesAreListedCompleteNewestFirstInPages) {
  testing::StoreOutlines(
      std::vector<GameOutline>(150, GameOutline{{"A", "E"}, {{"E", "A", kRailgun, 1}}, {}, {}}));
  Report();
  // A plays games 1 to 3 and 5 to 154: 153 games, in two pages.
  std::vector<std::string> listed;
  for (const char* page : {"site/players/1-games-2.html", "site/players/1-games-1.html"}) {
    const HtmlTree tree(ReadFileBytes(page));
    for (const auto& row : BodyRows(WithClass(tree, GUMBO_TAG_TABLE, "player-games").at(0))) {
      listed.push_back(row[0]);
    }
  }
  EXPECT_FALSE(fs::exists("site/players/1-games-3.html"));
  std::vector<std::string> expected;
  for (int game = 154; game >= 5; --game) expected.push_back(std::to_string(game));
  for (const char* game : {"3", "2", "1"}) expected.emplace_back(game);
  EXPECT_EQ(listed, expected);

  const HtmlTree oldest(ReadFileBytes("site/players/1-games-1.html"));
  const auto rows = BodyRows(WithClass(oldest, GUMBO_TAG_TABLE, "player-games").at(0));
  ASSERT_EQ(rows.size(), 100u);
  // Game, map, team, result, score.
  EXPECT_EQ(rows[99], (std::vector<std::string>{"1", "q3ctf1", "red", "won", "10"}));
  EXPECT_EQ(rows[98], (std::vector<std::string>{"2", kHostileMap, "free", "1st of 3", "2"}));
  EXPECT_EQ(rows[97], (std::vector<std::string>{"3", "unknown", "unknown", "2nd of 2", "0"}));

  // The player's own page: the last ten games, the names, the team kills.
  const HtmlTree player(ReadFileBytes("site/players/1.html"));
  const auto last = BodyRows(WithClass(player, GUMBO_TAG_TABLE, "player-games").at(0));
  ASSERT_EQ(last.size(), 10u);
  EXPECT_EQ(last[0][0], "154");
  const auto all = player.All([](const GumboNode* n) {
    return n->v.element.tag == GUMBO_TAG_A && HtmlTree::Attribute(n, "href") == "1-games-2.html";
  });
  EXPECT_EQ(all.size(), 1u);
  const auto names = WithClass(player, GUMBO_TAG_UL, "names");
  ASSERT_EQ(names.size(), 1u);
  EXPECT_EQ(HtmlTree::Text(names[0]), "\nA\n");
  const std::string text = HtmlTree::Text(player.root());
  EXPECT_NE(text.find("Team kills1"), std::string::npos);
  EXPECT_NE(HtmlTree::Text(HtmlTree(ReadFileBytes("site/players/6.html")).root())
                .find("Team killsunknown"),
            std::string::npos);
}

TEST_F(SitePagesTest, GamesListsShowMapAndWinnerAndHideLoneGames) {
  Report();
  const auto listed = [] {
    const HtmlTree list(ReadFileBytes("site/games/list-1.html"));
    return BodyRows(WithClass(list, GUMBO_TAG_TABLE, "games").at(0));
  };
  auto rows = listed();
  ASSERT_EQ(rows.size(), 3u);  // game 4, of E alone, is left out
  EXPECT_EQ(rows[0][0], "3");
  // Game, map, type, players, kills, score, winner.
  EXPECT_EQ(rows[2], (std::vector<std::string>{"1", "q3ctf1", "Capture the Flag", "4", "6", "3:1",
                                               "red team"}));
  EXPECT_EQ(rows[0],
            (std::vector<std::string>{"3", "unknown", "\xE2\x80\x93", "2", "1", "1", "B"}));
  WebReportOptions all;
  all.allGames = true;
  Report(all);
  rows = listed();
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0][0], "4");
}

TEST_F(SitePagesTest, TheSearchIndexHoldsEveryNameAsJsonText) {
  Report();
  const std::string file = ReadFileBytes(std::string("site/") + kSearchIndexFile);
  const std::string prefix = kSearchIndexPrefix;
  ASSERT_EQ(file.rfind(prefix, 0), 0u);
  ASSERT_GE(file.size(), prefix.size() + 2);
  ASSERT_EQ(file.substr(file.size() - 2), ";\n");
  // Nothing in it could end a script element or a line of script.
  EXPECT_EQ(file.find('<'), std::string::npos);
  EXPECT_EQ(file.find("\xE2\x80\xA8"), std::string::npos);
  const auto index =
      nlohmann::json::parse(file.substr(prefix.size(), file.size() - prefix.size() - 2));
  std::map<std::string, std::string> players;
  for (const auto& entry : index.at("players")) players[entry.at(0)] = entry.at(1);
  // The Latin-1 byte as its character; colour codes left out.
  const std::string hostile = "</script><img src=x onerror=alert(2)>\"\\\xE2\x80\xA8\xC3\xA9";
  EXPECT_EQ(players, (std::map<std::string, std::string>{{"A", "players/1.html"},
                                                         {"C", "players/2.html"},
                                                         {"D", "players/3.html"},
                                                         {"B", "players/4.html"},
                                                         {hostile, "players/5.html"},
                                                         {"E", "players/6.html"}}));
  ASSERT_EQ(index.at("maps").size(), 2u);
  EXPECT_EQ(index.at("maps")[1].at(0), kHostileMap);
  EXPECT_EQ(index.at("maps")[1].at(1), "maps/2.html");

  // The search page works without script: it says where the names are.
  const HtmlTree search(ReadFileBytes("site/search.html"));
  EXPECT_EQ(search.ByTag(GUMBO_TAG_SCRIPT).size(), 3u);
  EXPECT_EQ(search.ByTag(GUMBO_TAG_INPUT).size(), 1u);
  EXPECT_TRUE(fs::exists("site/search.js"));
}

TEST(JsonString, EscapesWhatCouldEndTheTextOrTheScript) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "\"plain\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"</script>", "\"\\u003c/script\\u003e\""},
      {"&\n\x01\x7F", "\"\\u0026\\u000a\\u0001\\u007f\""},
      {"\xE2\x80\xA8\xE2\x80\xA9", "\"\\u2028\\u2029\""},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},  // valid UTF-8 stays
      {"caf\xE9", "\"caf\\u00e9\""},       // a Latin-1 byte is its character
  };
  for (const auto& [bytes, json] : cases) {
    EXPECT_EQ(JsonString(bytes), json) << bytes;
    EXPECT_TRUE(nlohmann::json::accept(json)) << json;
  }
}

}  // namespace
}  // namespace fragtally::web
