// The web report's update: a report into a site made before from fewer games
// makes only the pages that change, and leaves a site equal, file for file
// and byte for byte, to the one a full report of the same archive writes.
// Archives of a few hundred games with facts (maps, teams, keys, bots) and
// hostile names, cut at the edges of the pages of games.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "files/store.h"
#include "support/tally_slots.h"
#include "support/temp_dir.h"
#include "stats/insight_games.h"
#include "web/site_files.h"
#include "web/site_manifest.h"
#include "web/web_report.h"

namespace fragtally::web {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::GameOutline;

using namespace testing::slots;

const std::string kHostileName = "</script><img src=x onerror=alert(2)>\"\\\xE2\x80\xA8\xE9";
const std::string kHostileMap = "../../x\"<script>alert(1)</script>";

struct GameSpec {
  GameOutline outline;
  GameFacts facts;
  std::map<std::string, PlayerFacts> players;  // none: the game knows nothing of its players
};

void Store(const std::string& dir, const std::vector<GameSpec>& games, std::size_t from,
           std::size_t to) {
  fs::create_directories(dir);
  Result<fragtally::Store> store = fragtally::Store::Open(dir);
  ASSERT_TRUE(store.ok());
  for (std::size_t i = from; i < to; ++i) {
    const GameFigures figures = testing::FiguresOfOutline(games[i].outline, 0);
    GameFacts facts = games[i].facts;
    if (!games[i].players.empty()) {
      for (const PlayerFigures& p : figures.players)
        facts.players.push_back(games[i].players.at(p.name));
    }
    const GameRoster roster = testing::RosterOf(figures);
    Result<ArchiveAppender> appender = store->BeginAppend();
    ASSERT_TRUE(appender.ok());
    ASSERT_TRUE(
        appender->Add(roster.root, static_cast<std::int32_t>(figures.players.size()), &facts).ok());
    ASSERT_TRUE(appender->Commit().ok());
  }
}

WebReportResult Report(const std::string& archive, const std::string& site,
                       const WebReportOptions& options = {}) {
  Result<fragtally::Store> store = fragtally::Store::Open(archive);
  EXPECT_TRUE(store.ok());
  WebReportResult result;
  const Status status = WriteWebReport(*store, site, options, &result);
  EXPECT_TRUE(status.ok()) << status.ToString();
  return result;
}

// Every file of the site but the manifest, by path.
std::map<std::string, std::string> Files(const std::string& site) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(site)) {
    if (!entry.is_regular_file()) continue;
    const std::string path = fs::relative(entry.path(), site).generic_string();
    if (path != kManifestFile) files[path] = ReadFileBytes(entry.path());
  }
  return files;
}

// The first file of site a that site b does not hold as it is, or empty.
std::string Missing(const std::string& a, const std::string& b) {
  const auto y = Files(b);
  for (const auto& [path, bytes] : Files(a)) {
    const auto found = y.find(path);
    if (found == y.end() || found->second != bytes) return path;
  }
  return {};
}

// The first difference of two sites, or empty.
std::string Difference(const std::string& a, const std::string& b) {
  const auto x = Files(a);
  const auto y = Files(b);
  for (const auto& [path, bytes] : x) {
    const auto found = y.find(path);
    if (found == y.end()) return path + " only in " + a;
    if (found->second != bytes) return path + " differs";
  }
  for (const auto& [path, bytes] : y) {
    if (!x.contains(path)) return path + " only in " + b;
  }
  return {};
}

PlayerFacts On(Team team, std::optional<std::string> key = {}, bool bot = false) {
  PlayerFacts p;
  p.team = team;
  p.key = std::move(key);
  p.bot = bot;
  p.teamKills = 0;
  return p;
}

std::optional<std::string> KeyOf(const std::string& name) {
  if (name == "A") return "key-a";
  return std::nullopt;
}

// 260 games: free for all and team games on three maps (one named to break
// out of its page), games without facts, lone warm-ups, a bot, players with
// keys, a hostile name; players come and go, so that their pages of games
// fill and begin at different games.
std::vector<GameSpec> Games() {
  const std::vector<std::string> maps = {"q3dm17", kHostileMap, "q3ctf1"};
  std::vector<GameSpec> games;
  for (int i = 0; i < 260; ++i) {
    GameSpec g;
    const std::string a = i % 7 == 3 ? kHostileName : "A";
    const std::string b = "^1B";
    const std::string c = i < 120 ? "C" : "^3Late";
    if (i % 50 == 49) {
      g.outline = {{a}, {}, {}, {}};  // a warm-up alone
    } else if (i % 9 == 4) {
      // stored before facts were kept
      g.outline = {{a, b}, {{b, a, kRailgun, 1 + i % 3}}, {}, {}};
      games.push_back(g);
      continue;
    } else if (i % 5 == 0) {
      g.outline = {{a, b, c, "Bot"},
                   {{a, c, kRailgun, 1 + i % 4}, {c, b, kRockets, 2}, {"Bot", a, kRockets, 1}},
                   {},
                   {a}};
      g.facts.gametype = 4;
      g.facts.redScore = i % 3;
      g.facts.blueScore = 1;
      g.players = {{a, On(Team::kRed, KeyOf(a))},
                   {b, On(Team::kBlue)},
                   {c, On(Team::kRed)},
                   {"Bot", On(Team::kBlue, {}, true)}};
    } else {
      g.outline = {{a, b, c}, {{a, b, kRailgun, 1 + i % 5}, {b, c, kRockets, 1 + i % 2}}, {}, {}};
      g.facts.gametype = 0;
      g.players = {{a, On(Team::kFree, KeyOf(a))}, {b, On(Team::kFree)}, {c, On(Team::kFree)}};
    }
    g.facts.map = maps[static_cast<std::size_t>(i) % maps.size()];
    g.facts.hostname = "^2Srv";
    g.facts.storedAt = 1000000 + i;
    games.push_back(g);
  }
  return games;
}

std::string FirstGamesPage(int id) {
  return "site/players/" + std::to_string(id) + "-games-1.html";
}

class SiteUpdateTest : public ::testing::Test {
 protected:
  fragtally::testing::ScopedTempDir dir_;
};

TEST_F(SiteUpdateTest, AnUpdateLeavesTheSiteAFullReportWrites) {
  const std::vector<GameSpec> games = Games();
  Store("all", games, 0, games.size());
  Report("all", "full");
  // Reports after 1 game, at and around the edges of the lists (100 games)
  // and the players' pages of games, one game before the end, and a report
  // of no new game.
  const std::vector<std::vector<std::size_t>> cuts = {
      {1, 260}, {99, 100, 101, 260}, {100, 200, 201}, {150, 259, 260, 260}};
  for (const std::vector<std::size_t>& steps : cuts) {
    const std::string archive = "cut-" + std::to_string(steps.front());
    std::size_t stored = 0;
    for (const std::size_t n : steps) {
      Store(archive, games, stored, n);
      const bool first = stored == 0;
      stored = n;
      const WebReportResult result = Report(archive, archive + "/site");
      EXPECT_EQ(result.update, !first) << archive << " at " << n;
    }
    if (stored < games.size()) {
      Store(archive, games, stored, games.size());
      EXPECT_TRUE(Report(archive, archive + "/site").update);
    }
    EXPECT_EQ(Difference("full", archive + "/site"), "") << archive;
  }
}

TEST_F(SiteUpdateTest, AnUpdateWritesOnlyThePagesThatChange) {
  // 100 games of A and ^1B on q3dm17, then one of A and C on a new map.
  std::vector<GameSpec> games(100);
  for (GameSpec& g : games) {
    g.outline = {{"A", "^1B"}, {{"A", "^1B", kRailgun, 2}}, {}, {}};
    g.facts.map = "q3dm17";
  }
  games.push_back({{{"A", "C"}, {{"C", "A", kRockets, 1}}, {}, {}}, {}, {}});
  games.back().facts.map = "q3dm6";
  Store(".", games, 0, 100);
  const WebReportResult first = Report(".", "site");
  EXPECT_FALSE(first.update);
  EXPECT_EQ(first.pagesKept, 0);

  Store(".", games, 100, 101);
  const WebReportResult second = Report(".", "site");
  EXPECT_TRUE(second.update);
  // Game 100 and list 1 gain a link to the next; A's first page of games too;
  // ^1B and q3dm17 are left alone.
  EXPECT_EQ(
      std::set<std::string>(second.writtenPaths.begin(), second.writtenPaths.end()),
      (std::set<std::string>{"index.html", "games/100.html", "games/101.html", "games/list-1.html",
                             "games/list-2.html", "players/1.html", "players/1-games-1.html",
                             "players/1-games-2.html", "players/3.html", "players/3-games-1.html",
                             "maps/2.html", "maps/index.html", "search-index.js"}));
  EXPECT_EQ(second.pagesWritten + second.pagesKept, first.pagesWritten + 6);
  EXPECT_EQ(second.pagesWritten, static_cast<std::int64_t>(second.writtenPaths.size()));

  Report(".", "again");
  EXPECT_EQ(Difference("site", "again"), "");
}

TEST_F(SiteUpdateTest, WhatTheUpdateCannotTrustMakesEveryPage) {
  const std::vector<GameSpec> games = Games();
  Store("all", games, 0, 120);
  Report("all", "full");
  struct Case {
    const char* what;
    std::function<void(const std::string& archive, const std::string& site)> change;
    WebReportOptions options;
  };
  WebReportOptions allGames;
  allGames.allGames = true;
  WebReportOptions merged;
  merged.mergePlainNames = true;
  const std::vector<Case> cases = {
      {"a manifest cut short",
       [](const std::string&, const std::string& site) {
         const std::string bytes = ReadFileBytes(site + "/" + kManifestFile);
         std::ofstream(site + "/" + kManifestFile, std::ios::binary)
             << bytes.substr(0, bytes.size() / 2);
       },
       {}},
      {"a manifest changed by hand",
       [](const std::string&, const std::string& site) {
         std::string bytes = ReadFileBytes(site + "/" + kManifestFile);
         bytes[bytes.size() / 3] ^= 1;
         std::ofstream(site + "/" + kManifestFile, std::ios::binary) << bytes;
       },
       {}},
      {"no manifest",
       [](const std::string&, const std::string& site) { fs::remove(site + "/" + kManifestFile); },
       {}},
      {"another option", [](const std::string&, const std::string&) {}, allGames},
      {"names merged by their plain text", [](const std::string&, const std::string&) {}, merged},
      {"aliases.txt",
       [](const std::string& archive, const std::string&) {
         std::ofstream(archive + "/aliases.txt") << "A\t^1B\n";
       },
       {}},
      {"another archive of as many games and more",
       [&](const std::string& archive, const std::string&) {
         fs::remove_all(archive);
         std::vector<GameSpec> other = games;
         std::rotate(other.begin(), other.begin() + 1, other.end());
         Store(archive, other, 0, 120);
       },
       {}},
      {"a player's name joined to another's key",
       [&](const std::string& archive, const std::string&) {
         GameSpec g = games[1];
         g.players.at("^1B").key = "key-a";
         Store(archive, {g}, 0, 1);
       },
       {}},
  };
  for (const Case& c : cases) {
    const std::string archive = std::string("case-") + std::to_string(&c - cases.data());
    Store(archive, games, 0, 100);
    Report(archive, archive + "/site");
    Store(archive, games, 100, 110);
    c.change(archive, archive + "/site");
    Store(archive, games, 110, 120);
    const WebReportResult result = Report(archive, archive + "/site", c.options);
    EXPECT_FALSE(result.update) << c.what;
    EXPECT_EQ(result.pagesKept, 0) << c.what;
    // Against a full report of the same archive and options.
    const std::string full = archive + "-full";
    Report(archive, full, c.options);
    // (Pages of players the site no longer has stay behind, unlinked.)
    EXPECT_EQ(Missing(full, archive + "/site"), "") << c.what;
    // And the next report goes on from this one.
    EXPECT_TRUE(Report(archive, archive + "/site", c.options).update) << c.what;
  }
}

TEST_F(SiteUpdateTest, DeletedPagesComeBack) {
  const std::vector<GameSpec> games = Games();
  Store(".", games, 0, 250);
  Report(".", "site");
  Store(".", games, 250, 255);
  // A game's page, a list and a player's page are made again from the
  // state and the archive.
  for (const char* page :
       {"games/7.html", "games/list-1.html", "players/2.html", "maps/1.html", "style.css"}) {
    ASSERT_TRUE(fs::remove(fs::path("site") / page)) << page;
  }
  WebReportResult result = Report(".", "site");
  EXPECT_TRUE(result.update);
  const std::set<std::string> written(result.writtenPaths.begin(), result.writtenPaths.end());
  for (const char* page :
       {"games/7.html", "games/list-1.html", "players/2.html", "maps/1.html", "style.css"}) {
    EXPECT_TRUE(written.contains(page)) << page;
  }
  Report(".", "full");
  EXPECT_EQ(Difference("full", "site"), "");

  // A player's first page of games, which the state does not keep: a full report.
  Store(".", games, 255, 260);
  std::size_t removed = 0;
  for (int id = 1; id <= 10; ++id)
    if (fs::remove(FirstGamesPage(id))) ++removed;
  ASSERT_GT(removed, 0u);
  result = Report(".", "site");
  EXPECT_FALSE(result.update);
  Report(".", "full2");
  EXPECT_EQ(Difference("full2", "site"), "");
}

TEST_F(SiteUpdateTest, AStoppedUpdateLeavesNoManifestAndTheNextReportMakesEveryPage) {
  const std::vector<GameSpec> games = Games();
  Store(".", games, 0, 150);
  Report(".", "site");
  Store(".", games, 150, 160);
  {
    Result<fragtally::Store> store = fragtally::Store::Open(".");
    ASSERT_TRUE(store.ok());
    const Status stopped = WriteWebReport(
        *store, "site", {}, nullptr, [](std::int32_t done, std::int32_t) { return done < 155; });
    EXPECT_EQ(stopped.code(), StatusCode::kCancelled);
  }
  EXPECT_FALSE(fs::exists("site/" + std::string(kManifestFile)));
  const WebReportResult next = Report(".", "site");
  EXPECT_FALSE(next.update);
  Report(".", "full");
  EXPECT_EQ(Difference("full", "site"), "");
}

TEST_F(SiteUpdateTest, GamesTakenOutOfTheArchiveMakeEveryPage) {
  const std::vector<GameSpec> games = Games();
  Store("big", games, 0, 130);
  Report("big", "site");
  // The site's directory now reported from an archive of fewer games.
  Store("small", games, 0, 120);
  const WebReportResult result = Report("small", "site");
  EXPECT_FALSE(result.update);
  Report("small", "full");
  // The pages of games 121 to 130 stay behind, unlinked; every other page is
  // the full report's.
  EXPECT_EQ(Missing("full", "site"), "");
}

TEST(SiteManifest, ReadsBackWhatItWritesAndNothingElse) {
  SiteManifest manifest;
  manifest.madeFrom = 0x0123456789abcdefull;
  manifest.games = 260;
  manifest.fingerprints = {{1, 7}, {258, 0xffffffffffffffffull}, {259, 0}, {260, 42}};
  manifest.mapGames = {3, 0, 250};
  manifest.players = {{1, 2, 3}, {4, 5, 0}};
  manifest.state = std::string("bytes\nend 0\n\0state", 18);
  const std::string text = FormatManifest(manifest);
  const std::optional<SiteManifest> back = ParseManifest(text);
  ASSERT_TRUE(back.has_value());
  EXPECT_EQ(back->madeFrom, manifest.madeFrom);
  EXPECT_EQ(back->games, 260);
  EXPECT_EQ(back->fingerprints, manifest.fingerprints);
  EXPECT_EQ(back->mapGames, manifest.mapGames);
  ASSERT_EQ(back->players.size(), 2u);
  EXPECT_EQ(back->players[1].identity, 4u);
  EXPECT_EQ(back->players[0].gamePages, 3);
  EXPECT_EQ(back->state, manifest.state);
  // Every shorter text, and every one with a byte changed, is refused.
  for (std::size_t n = 0; n < text.size(); ++n) {
    EXPECT_FALSE(ParseManifest(text.substr(0, n)).has_value()) << n;
    std::string changed = text;
    changed[n] = static_cast<char>(changed[n] ^ 0x20);
    EXPECT_FALSE(ParseManifest(changed).has_value()) << n;
  }
}

}  // namespace
}  // namespace fragtally::web
