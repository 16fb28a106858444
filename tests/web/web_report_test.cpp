// The web report over small archives: the pages' structure read back with an
// HTML parser, every link leading to a page of the site, names never becoming
// file names, the incremental report rewriting only the pages that changed,
// and a stop asked for by the caller.

#include "web/web_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "files/store.h"
#include "support/tally_slots.h"
#include "support/temp_dir.h"
#include "common/contrast.h"
#include "stats/insight_games.h"
#include "web/html_tree.h"

namespace fragtally::web {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::GameOutline;
using testing::HtmlTree;

using namespace testing::slots;

std::vector<GameOutline> Archive() {
  return {
      {{"A", "^1B", "C,q\"t"},
       {{"A", "^1B", kRailgun, 3}, {"^1B", "A", kRockets, 1}, {"C,q\"t", "A", kRailgun, 1}},
       {{"A", kFell, 1}},
       {"A"}},
      {{"A", "^1B"}, {{"^1B", "A", kRailgun, 4}}, {}, {}},
      {{"D"}, {}, {}, {}},
  };
}

WebReportResult Report(const WebReportOptions& options = {}) {
  Result<Store> store = Store::Open(".");
  EXPECT_TRUE(store.ok());
  WebReportResult result;
  const Status status = WriteWebReport(*store, "site", options, &result);
  EXPECT_TRUE(status.ok()) << status.ToString();
  return result;
}

class WebReportTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::StoreOutlines(Archive()); }
  fragtally::testing::ScopedTempDir dir_;
};

TEST_F(WebReportTest, TheIndexsFirstTableIsTheLeaderboard) {
  Report();
  const HtmlTree index(ReadFileBytes("site/index.html"));
  const auto tables = index.ByTag(GUMBO_TAG_TABLE);
  ASSERT_FALSE(tables.empty());
  const auto rows = HtmlTree::ByTag(tables[0], GUMBO_TAG_TR);
  ASSERT_EQ(rows.size(), 5u);  // the heading and four players
  std::vector<std::string> names;
  std::vector<std::string> ranks;
  for (std::size_t r = 1; r < rows.size(); ++r) {
    const auto cells = HtmlTree::ByTag(rows[r], GUMBO_TAG_TD);
    ASSERT_GE(cells.size(), 8u);
    ranks.push_back(HtmlTree::Text(cells[0]));
    EXPECT_TRUE(HtmlTree::HasClass(cells[1], "name"));
    names.push_back(HtmlTree::Text(cells[1]));
    // A player who never died has no K/D: one en dash, encoded once.
    if (names.back() == "C,q\"t" || names.back() == "D") {
      EXPECT_EQ(HtmlTree::Text(cells[7]), "\xE2\x80\x93") << names.back();
    }
  }
  EXPECT_EQ(ranks, (std::vector<std::string>{"1", "2", "3", "4"}));
  // The headings as the page has always written them, μ and σ as references.
  EXPECT_NE(ReadFileBytes("site/index.html")
                .find("<thead><tr><th>Rank</th><th class=\"name\">Name</th><th>Games</th>"
                      "<th>Kills</th><th>Deaths</th><th>Suicides</th><th>Captures</th>"
                      "<th>K/D</th><th>Favourite weapon</th><th>&#956;</th><th>&#963;</th>"
                      "<th>Rating</th></tr></thead>"),
            std::string::npos);
  // ^1B wins both games it plays; the codes are colour, not text.
  EXPECT_EQ(names.front(), "B");
  EXPECT_NE(std::find(names.begin(), names.end(), "C,q\"t"), names.end());
  const auto red = index.All([](const GumboNode* n) { return HtmlTree::HasClass(n, "c1"); });
  ASSERT_FALSE(red.empty());
  EXPECT_EQ(HtmlTree::Text(red[0]), "B");

  const std::string summary = HtmlTree::Text(index.ByTag(GUMBO_TAG_DL).at(0));
  EXPECT_NE(summary.find("Games3"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Players4"), std::string::npos) << summary;
  EXPECT_NE(summary.find("Railgun (8 kills)"), std::string::npos) << summary;

  // --min-games leaves the rarer players out of the index only.
  WebReportOptions options;
  options.minGames = 2;
  Report(options);
  const HtmlTree fewer(ReadFileBytes("site/index.html"));
  EXPECT_EQ(HtmlTree::ByTag(fewer.ByTag(GUMBO_TAG_TABLE)[0], GUMBO_TAG_TR).size(), 3u);
  EXPECT_TRUE(fs::exists("site/players/4.html"));
}

// aliases.txt beside the archive joins names into one player of the index
// and of one player page, as the leaderboard does; --merge-plain-names joins
// names that differ only in colour codes.
TEST_F(WebReportTest, TheLeaderboardJoinsThePlayersAsTheCompanionDoes) {
  testing::StoreOutlines({{{"B", "D"}, {{"B", "D", kRailgun, 1}}, {}, {}}});
  const auto names = [] {
    const HtmlTree index(ReadFileBytes("site/index.html"));
    const auto rows = HtmlTree::ByTag(index.ByTag(GUMBO_TAG_TABLE).at(0), GUMBO_TAG_TR);
    std::multiset<std::string> shown;
    for (std::size_t r = 1; r < rows.size(); ++r) {
      shown.insert(HtmlTree::Text(HtmlTree::ByTag(rows[r], GUMBO_TAG_TD).at(1)));
    }
    return shown;
  };
  Report();
  EXPECT_EQ(names(), (std::multiset<std::string>{"A", "B", "B", "C,q\"t", "D"}));

  WebReportOptions plain;
  plain.mergePlainNames = true;
  EXPECT_EQ(Report(plain).players, 4);
  EXPECT_EQ(names(), (std::multiset<std::string>{"A", "B", "C,q\"t", "D"}));

  std::ofstream("aliases.txt") << "# the admin's word\nBoss\tA\tD\n";
  EXPECT_EQ(Report().players, 4);
  EXPECT_EQ(names(), (std::multiset<std::string>{"B", "B", "Boss", "C,q\"t"}));
}

// Each colour code's rule in the style sheet reads at 3:1 or better against
// every light background a name stands on (body, table cells, heading cells).
TEST_F(WebReportTest, NameColoursKeepTheirContrastOnThePage) {
  Report();
  const std::string css = ReadFileBytes("site/style.css");
  const auto hex = [](const std::string& text) {
    return Rgb{std::stoi(text.substr(0, 2), nullptr, 16), std::stoi(text.substr(2, 2), nullptr, 16),
               std::stoi(text.substr(4, 2), nullptr, 16)};
  };
  for (int code = 0; code <= 6; ++code) {
    const std::string rule = ".c" + std::to_string(code) + "{color:#";
    const std::size_t at = css.find(rule);
    ASSERT_NE(at, std::string::npos) << rule;
    const Rgb colour = hex(css.substr(at + rule.size(), 6));
    for (const char* background : {"d9d9d9", "ececec", "c8c8c8"}) {
      ASSERT_NE(css.find(std::string("background:#") + background), std::string::npos);
      EXPECT_GE(ContrastRatio(colour, hex(background)), kMinNameContrast)
          << "colour " << code << " on #" << background;
    }
    // A shade of its own colour: red stays a red.
    if (code == 1) {
      EXPECT_GT(colour.red, 128);
      EXPECT_EQ(colour.green + colour.blue, 0);
    }
  }
}

TEST_F(WebReportTest, PlayerAndGamePagesHoldTheirTables) {
  Report();
  // Players are numbered in the order they first appear: the first game's
  // names in byte order, A, C,q"t, ^1B.
  const HtmlTree player(ReadFileBytes("site/players/1.html"));
  const std::string text = HtmlTree::Text(player.root());
  for (const char* part : {"Profile", "Kills by weapon", "Progress", "Rating over time",
                           "Opponents", "Nemesis", "Favourite victim"}) {
    EXPECT_NE(text.find(part), std::string::npos) << part;
  }
  EXPECT_EQ(player.ByTag(GUMBO_TAG_SVG).size(), 2u);
  const auto opponents = player.All([](const GumboNode* n) {
    return n->v.element.tag == GUMBO_TAG_TABLE && HtmlTree::HasClass(n, "opponents");
  });
  ASSERT_EQ(opponents.size(), 1u);
  // B (3 kills by A, 5 of A) first, then C,q"t.
  const auto rows = HtmlTree::ByTag(opponents[0], GUMBO_TAG_TR);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(HtmlTree::Text(HtmlTree::ByTag(rows[1], GUMBO_TAG_TD)[0]), "B");
  EXPECT_EQ(HtmlTree::Attribute(HtmlTree::ByTag(rows[1], GUMBO_TAG_A)[0], "href"),
            "../players/3.html");

  const HtmlTree game(ReadFileBytes("site/games/1.html"));
  const auto tables = game.ByTag(GUMBO_TAG_TABLE);
  ASSERT_EQ(tables.size(), 2u);
  const auto board = HtmlTree::ByTag(tables[0], GUMBO_TAG_TR);
  ASSERT_EQ(board.size(), 4u);
  // By score (kills - suicides), then name bytes: A 3 - 1, C,q"t 1, ^1B 1.
  std::vector<std::string> order;
  for (std::size_t r = 1; r < board.size(); ++r) {
    const auto cells = HtmlTree::ByTag(board[r], GUMBO_TAG_TD);
    order.push_back(HtmlTree::Text(cells[0]) + " " + HtmlTree::Text(cells[1]));
  }
  EXPECT_EQ(order, (std::vector<std::string>{"A 2", "C,q\"t 1", "B 1"}));
  // Who killed whom, in name order: A's row shows 3 kills of ^1B (the third column).
  const auto matrix = HtmlTree::ByTag(tables[1], GUMBO_TAG_TR);
  ASSERT_EQ(matrix.size(), 4u);
  const auto aRow = HtmlTree::ByTag(matrix[1], GUMBO_TAG_TD);
  ASSERT_EQ(aRow.size(), 4u);
  EXPECT_EQ(HtmlTree::Text(aRow[0]), "A");
  EXPECT_EQ(HtmlTree::Text(aRow[3]), "3");
}

TEST_F(WebReportTest, EveryLinkLeadsToAPageOfTheSite) {
  const WebReportResult result = Report();
  EXPECT_EQ(result.games, 3);
  EXPECT_EQ(result.players, 4);
  const fs::path site = fs::canonical("site");
  int links = 0;
  for (const auto& entry : fs::recursive_directory_iterator(site)) {
    if (entry.path().extension() != ".html") continue;
    const HtmlTree page(ReadFileBytes(entry.path()));
    for (const GumboNode* a : page.ByTag(GUMBO_TAG_A)) {
      const std::string href = HtmlTree::Attribute(a, "href");
      const fs::path target = fs::weakly_canonical(entry.path().parent_path() / href);
      EXPECT_TRUE(fs::exists(target)) << entry.path() << " -> " << href;
      EXPECT_EQ(target.string().rfind(site.string(), 0), 0u) << href;
      ++links;
    }
    // Nothing is loaded from elsewhere, and the policy says so.
    for (const GumboNode* e : page.All([](const GumboNode*) { return true; })) {
      for (const char* attribute : {"src", "href"}) {
        const std::string value = HtmlTree::Attribute(e, attribute);
        EXPECT_EQ(value.find(':'), std::string::npos) << entry.path() << ": " << value;
      }
    }
    const auto policy = page.All([](const GumboNode* n) {
      return n->v.element.tag == GUMBO_TAG_META &&
             HtmlTree::Attribute(n, "http-equiv") == "Content-Security-Policy";
    });
    ASSERT_EQ(policy.size(), 1u) << entry.path();
    EXPECT_EQ(HtmlTree::Attribute(policy[0], "content").rfind("default-src 'none'; ", 0), 0u);
  }
  EXPECT_GT(links, 20);
}

std::set<std::string> Written(const WebReportResult& result) {
  return {result.writtenPaths.begin(), result.writtenPaths.end()};
}

TEST_F(WebReportTest, ASecondReportRewritesOnlyThePagesThatChanged) {
  const WebReportResult first = Report();
  EXPECT_EQ(first.pagesKept, 0);
  EXPECT_EQ(Report().pagesWritten, 0);  // nothing new: nothing written

  // A new game of A and D: their pages and games lists, the index, the new
  // game, the game before it (which now links to a newer one) and the list
  // page.
  testing::StoreOutlines({{{"A", "D"}, {{"D", "A", kRailgun, 1}}, {}, {}}});
  const WebReportResult second = Report();
  EXPECT_EQ(Written(second),
            (std::set<std::string>{"index.html", "players/1.html", "players/4.html",
                                   "players/1-games-1.html", "players/4-games-1.html",
                                   "games/3.html", "games/4.html", "games/list-1.html"}));
  EXPECT_EQ(second.pagesWritten + second.pagesKept, first.pagesWritten + 1);

  // A page deleted by hand comes back; a new title rewrites everything.
  fs::remove("site/games/2.html");
  EXPECT_EQ(Written(Report()), (std::set<std::string>{"games/2.html"}));
  WebReportOptions titled;
  titled.title = "Clan <b>";
  const WebReportResult retitled = Report(titled);
  EXPECT_EQ(retitled.pagesKept, 0);
  EXPECT_NE(ReadFileBytes("site/index.html").find("<h1>Clan &lt;b&gt;</h1>"), std::string::npos);
  // No temporary file is left behind.
  for (const auto& entry : fs::recursive_directory_iterator("site")) {
    EXPECT_EQ(entry.path().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

TEST_F(WebReportTest, GamesAreListedNewestFirstInPagesOfAFixedSize) {
  std::vector<GameOutline> more(kGamesPerList,
                                GameOutline{{"A", "E"}, {{"A", "E", kRailgun, 1}}, {}, {}});
  testing::StoreOutlines(more);  // 103 games in all
  Report();
  EXPECT_TRUE(fs::exists("site/games/list-1.html"));
  EXPECT_TRUE(fs::exists("site/games/list-2.html"));
  EXPECT_FALSE(fs::exists("site/games/list-3.html"));
  const HtmlTree newest(ReadFileBytes("site/games/list-2.html"));
  const auto rows = HtmlTree::ByTag(newest.ByTag(GUMBO_TAG_TABLE).at(0), GUMBO_TAG_TR);
  ASSERT_EQ(rows.size(), 4u);  // games 103, 102, 101
  EXPECT_EQ(HtmlTree::Text(HtmlTree::ByTag(rows[1], GUMBO_TAG_TD)[0]), "103");
  EXPECT_NE(ReadFileBytes("site/index.html").find("href=\"games/list-2.html\""), std::string::npos);
}

TEST_F(WebReportTest, AStopEndsTheReportAsCancelled) {
  Result<Store> store = Store::Open(".");
  ASSERT_TRUE(store.ok());
  std::vector<std::int32_t> seen;
  const Status status =
      WriteWebReport(*store, "site", {}, nullptr, [&](std::int32_t done, std::int32_t total) {
        seen.push_back(done);
        EXPECT_EQ(total, 3);
        return done < 2;
      });
  EXPECT_EQ(status.code(), StatusCode::kCancelled);
  EXPECT_EQ(seen, (std::vector<std::int32_t>{1, 2}));
  EXPECT_FALSE(fs::exists("site/index.html"));
}

}  // namespace
}  // namespace fragtally::web
