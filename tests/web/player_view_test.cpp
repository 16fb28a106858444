// The web report with a player named: the first page and the game pages show
// what the window's views show that player, cell for cell; the pages step
// through the games; the leaderboard moves beside the view; names stay text.

#include "web/player_view_pages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "common/colour_codes.h"
#include "files/store.h"
#include "support/tally_slots.h"
#include "support/temp_dir.h"
#include "stats/insight_games.h"
#include "stats/insights.h"
#include "views/main_grids.h"
#include "views/profile_lines.h"
#include "views/statistics_views.h"
#include "web/html_tree.h"
#include "web/site_files.h"
#include "web/web_report.h"

namespace fragtally::web {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::GameOutline;
using testing::HtmlTree;
using Rows = std::vector<std::vector<std::string>>;

using namespace testing::slots;
// The name holds a colour code, a tag with a handler, both kinds of quote and a ready-made entity.
// Without its code it must appear as <b onmouseover="x">&amp;' letter for letter.
const std::string kHostile = "^1<b onmouseover=\"x\">&amp;'";

// Games 1 to 4: the player ^1B plays 1, 2 and 4; game 3 is another's.
std::vector<GameOutline> Archive() {
  // Each outline lists the names, the kills as killer, victim, weapon and count, then the suicides
  // and the captures. The expected figures below are summed from these by hand, so a change here
  // changes them too.
  return {
      {{"A", "^1B", "C"},
       {{"A", "^1B", kRailgun, 3},
        {"^1B", "A", kRockets, 2},
        {"^1B", "C", kRailgun, 1},
        {"C", "A", kRailgun, 1}},
       {{"^1B", kFell, 1}, {"^1B", kLava, 2}},
       {"^1B"}},
      {{"A", "^1B", kHostile},
       {{"^1B", kHostile, kRailgun, 4}, {kHostile, "^1B", kRockets, 1}},
       {},
       {}},
      {{"A", "C"}, {{"A", "C", kRailgun, 1}}, {}, {}},
      {{"^1B", "C"}, {{"C", "^1B", kRailgun, 2}, {"^1B", "C", kRockets, 1}}, {}, {}},
  };
}

// The store is opened afresh at each call and closed on return, so games stored between two calls
// are in the second report. The site goes into the same folder each time, over what an earlier
// call left.
Status Report(const std::optional<std::string>& player, WebReportResult* result = nullptr) {
  Result<Store> store = Store::Open(".");
  if (!store.ok()) return store.status();
  WebReportOptions options;
  options.player = player;
  return WriteWebReport(*store, "site", options, result);
}

// Every row of a table, headings included: the text of each cell.
Rows TableRows(const GumboNode* table) {
  Rows rows;
  for (const GumboNode* tr : HtmlTree::ByTag(table, GUMBO_TAG_TR)) {
    std::vector<std::string>& row = rows.emplace_back();
    // Heading and data cells are gathered by one walk, so they stay in document order even in a
    // row that mixes both.
    for (const GumboNode* cell : HtmlTree::All(tr, [](const GumboNode* n) {
           return n->v.element.tag == GUMBO_TAG_TD || n->v.element.tag == GUMBO_TAG_TH;
         })) {
      row.push_back(HtmlTree::Text(cell));
    }
  }
  return rows;
}

const GumboNode* Table(const HtmlTree& page, const char* cls) {
  const auto found = page.All([&](const GumboNode* n) {
    return n->v.element.tag == GUMBO_TAG_TABLE && HtmlTree::HasClass(n, cls);
  });
  // The class must mark exactly one table of the page. EXPECT is used because ASSERT cannot stand
  // in a function that returns a value.
  EXPECT_EQ(found.size(), 1u) << cls;
  return found.empty() ? nullptr : found[0];
}

// A grid's cells as a page shows them: names without their colour codes.
Rows GridRows(const StringGrid& grid) {
  Rows rows;
  for (int r = 0; r < grid.RowCount(); ++r) {
    std::vector<std::string>& row = rows.emplace_back();
    // Cell takes the column first, then the row.
    for (int c = 0; c < grid.ColCount(); ++c) row.push_back(StripColourCodes(grid.Cell(c, r)));
  }
  return rows;
}

// The archive is stored in SetUp, which runs after dir_ has been constructed. Each test starts
// with the same four games and no site.
class PlayerViewTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::StoreOutlines(Archive()); }

  // The window's views over the archive for player, its lifetime figures as
  // totals.dat holds them once rebuilt for the player.
  struct Window {
    // The headings are written too, since the page's heading rows are compared along with the
    // figures. The totals must be rebuilt for the player before the lifetime grids are shown. A
    // constructor cannot hold ASSERT, hence EXPECT.
    Window(Store& store, const std::string& player) : views(grids, ArchiveViewSources(store)) {
      WriteHeadings(grids);
      EXPECT_TRUE(store.RebuildTotals(player).ok());
    }
    // The grids are declared before the views because the views are constructed from them.
    MainGrids grids;
    StatisticsViews views;
  };

  fragtally::testing::ScopedTempDir dir_;
};

// The pages and the grids are filled separately from one archive, and then compared as text. The
// hand-counted figures further down guard against both sides being wrong in the same way.
TEST_F(PlayerViewTest, EveryGridOnThePagesIsTheWindowsGridCellForCell) {
  ASSERT_TRUE(Report("^1B").ok());
  Result<Store> store = Store::Open(".");
  ASSERT_TRUE(store.ok());
  Window window(*store, "^1B");

  // The first page: page 1 of the window, on the newest game.
  window.views.ShowGameRecord(4, "^1B");
  const HtmlTree first(ReadFileBytes("site/index.html"));
  EXPECT_EQ(HtmlTree::Text(first.ByTag(GUMBO_TAG_H1).at(0)), "Quake3Arena Stats for B");
  const struct {
    const char* cls;
    GridId grid;
  } firstPage[] = {{"lifetime-kills", GridId::kKillGrid},
                   {"lifetime-deaths", GridId::kSuicideGrid},
                   {"game-kills", GridId::kGameKillGrid},
                   {"game-deaths", GridId::kGameSuicideGrid}};
  for (const auto& [cls, grid] : firstPage) {
    EXPECT_EQ(TableRows(Table(first, cls)), GridRows(window.grids.Grid(grid))) << cls;
  }
  // Lifetime over games 1, 2 and 4: 2 + 1 + 4 + 1 kills, 1 capture.
  const Rows lifetime = TableRows(Table(first, "lifetime-kills"));
  // Railgun has 1 kill from game 1 and 4 from game 2; rockets have 2 from game 1 and 1 from game
  // 4.
  EXPECT_EQ(lifetime.at(1).at(kRailgun), "5");
  EXPECT_EQ(lifetime.at(1).at(kRockets), "3");
  EXPECT_EQ(lifetime.at(1).at(kCaptureSlot), "1");
  // The share is of all slots, the capture included: 5 of 5 + 3 + 1 = 9 is 55.6%, where 5 of the 8
  // kills alone would be 62.5%.
  EXPECT_EQ(lifetime.at(2).at(kRailgun), "55.6%");

  // Every game's page: pages 1 to 3 of the window on that game.
  for (std::int32_t n = 1; n <= 4; ++n) {
    // The same grids are filled again for each game, so the page of game n has to be compared
    // before the next turn.
    window.views.ShowGameRecord(n, "^1B");
    const HtmlTree page(ReadFileBytes("site/view/" + std::to_string(n) + ".html"));
    const struct {
      const char* cls;
      GridId grid;
    } gamePage[] = {
        {"game-kills", GridId::kGameKillGrid}, {"game-deaths", GridId::kGameSuicideGrid},
        {"all-kills", GridId::kGameGrid},      {"all-deaths", GridId::kGameGridS},
        {"victims", GridId::kVictimGrid},      {"weapon-victims", GridId::kWeaponGrid}};
    for (const auto& [cls, grid] : gamePage) {
      EXPECT_EQ(TableRows(Table(page, cls)), GridRows(window.grids.Grid(grid)))
          << "game " << n << ": " << cls;
    }
  }
  // Game 3 is not the player's: the figures are zero, the victims row blank.
  const HtmlTree other(ReadFileBytes("site/view/3.html"));
  EXPECT_EQ(TableRows(Table(other, "game-kills")).at(1),
            std::vector<std::string>(kTallySlots, "0"));
  // Two rows are the headings and the single blank one.
  EXPECT_EQ(TableRows(Table(other, "weapon-victims")).size(), 2u);
}

// The expected rows are made here from the insights of the stored games, in the wording and order
// the pages should use.
TEST_F(PlayerViewTest, TheProfileGamesAndOpponentsAreTheInsightsRows) {
  ASSERT_TRUE(Report("^1B").ok());
  Result<Store> store = Store::Open(".");
  ASSERT_TRUE(store.ok());
  InsightsAccumulator accumulator("^1B");
  ASSERT_TRUE(store
                  ->ForEachGame([&](const GameFigures& game) {
                    accumulator.Add(game);
                    return true;
                  })
                  .ok());
  // Finish is called on an rvalue, so the accumulator is not to be used after this.
  const Insights insights = std::move(accumulator).Finish();
  const HtmlTree first(ReadFileBytes("site/index.html"));

  Rows profile;
  for (const ProfileLine& line : ProfileLines(insights.profile(), '.')) {
    // The page puts the name and the text of a line in one cell. Colour codes are taken from the
    // name only.
    profile.push_back({line.label, StripColourCodes(line.name) + line.text});
  }
  EXPECT_EQ(TableRows(Table(first, "profile")), profile);

  // The player's games, newest first, on the first page and in the list.
  Rows games = {{"Game", "Players", "Kills", "Deaths", "Suicides", "Captures", "K/D"}};
  // The insights hold the games oldest first, so they are read backwards to match the page.
  for (auto it = insights.games().rbegin(); it != insights.games().rend(); ++it) {
    games.push_back({std::to_string(it->game), std::to_string(it->players),
                     std::to_string(it->kills), std::to_string(it->deaths),
                     std::to_string(it->suicides), std::to_string(it->captures),
                     KdText(KdHundredths(it->kills, it->deaths), '.')});
  }
  // The headings and games 4, 2 and 1; game 3 is not the player's.
  ASSERT_EQ(games.size(), 4u);
  EXPECT_EQ(games[1][0], "4");
  EXPECT_EQ(TableRows(Table(first, "player-view-games")), games);
  EXPECT_EQ(
      TableRows(Table(HtmlTree(ReadFileBytes("site/view/games-1.html")), "player-view-games")),
      games);

  Rows opponents = {{"Name", "Games", "Kills", "Deaths"}};
  for (const Opponent& o : insights.opponents()) {
    opponents.push_back({StripColourCodes(o.name), std::to_string(o.games), std::to_string(o.kills),
                         std::to_string(o.deaths)});
  }
  // The count includes the row of headings.
  EXPECT_EQ(opponents.size(), 4u);  // A, C and the hostile name
  EXPECT_EQ(TableRows(Table(first, "opponents")), opponents);
}

// The href of the link whose text is text, "" when there is none.
std::string LinkTo(const HtmlTree& page, const std::string& text) {
  for (const GumboNode* a : page.ByTag(GUMBO_TAG_A)) {
    // The whole text must match, and the first such link in the document counts.
    if (HtmlTree::Text(a) == text) return HtmlTree::Attribute(a, "href");
  }
  return "";
}

TEST_F(PlayerViewTest, TheGamesAreSteppedThroughAndEveryLinkStaysInTheSite) {
  ASSERT_TRUE(Report("^1B").ok());
  const HtmlTree first(ReadFileBytes("site/index.html"));
  EXPECT_EQ(LinkTo(first, "Browse the games"), "view/4.html");
  EXPECT_EQ(LinkTo(first, "Leaderboard"), "leaderboard.html");
  for (std::int32_t n = 1; n <= 4; ++n) {
    const HtmlTree page(ReadFileBytes("site/view/" + std::to_string(n) + ".html"));
    // Links are relative to the page's own folder, so they lack the "view/" that the first page
    // needs. At either end of the archive the link is absent, which LinkTo reports as "".
    EXPECT_EQ(LinkTo(page, "Older game"), n > 1 ? std::to_string(n - 1) + ".html" : "") << n;
    EXPECT_EQ(LinkTo(page, "Newer game"), n < 4 ? std::to_string(n + 1) + ".html" : "") << n;
    EXPECT_EQ(HtmlTree::Text(page.ByTag(GUMBO_TAG_H1).at(0)),
              "Game " + std::to_string(n) + " of 4");
  }
  // The leaderboard stays whole beside the view; the search points to it.
  const HtmlTree board(ReadFileBytes("site/leaderboard.html"));
  EXPECT_TRUE(HtmlTree::HasClass(board.ByTag(GUMBO_TAG_TABLE).at(0), "leaderboard"));
  EXPECT_EQ(LinkTo(HtmlTree(ReadFileBytes("site/search.html")), "leaderboard"), "leaderboard.html");

  // The site's path is made canonical because the targets are too; a symbolic link in the
  // temporary path would otherwise spoil the prefix check.
  const fs::path site = fs::canonical("site");
  for (const auto& entry : fs::recursive_directory_iterator(site)) {
    if (entry.path().extension() != ".html") continue;
    const HtmlTree page(ReadFileBytes(entry.path()));
    for (const GumboNode* a : page.ByTag(GUMBO_TAG_A)) {
      const std::string href = HtmlTree::Attribute(a, "href");
      // Resolving the href from the page's folder removes each "..", so a link that climbs out of
      // the site no longer starts with the site's path.
      const fs::path target = fs::weakly_canonical(entry.path().parent_path() / href);
      EXPECT_TRUE(fs::exists(target)) << entry.path() << " -> " << href;
      EXPECT_EQ(target.string().rfind(site.string(), 0), 0u) << href;
    }
  }
}

TEST_F(PlayerViewTest, ThePlayersGamesListGoesInPagesNewestFirst) {
  // The new games are added behind the four of SetUp, which makes 154 games in the archive.
  testing::StoreOutlines(std::vector<GameOutline>(
      150, GameOutline{{"^1B", "C"}, {{"^1B", "C", kRailgun, 1}}, {}, {}}));  // 153 of ^1B's
  ASSERT_TRUE(Report("^1B").ok());
  const HtmlTree first(ReadFileBytes("site/index.html"));
  EXPECT_EQ(LinkTo(first, "Games, newest first"), "view/games-2.html");
  // The first page shows only the most recent games; the 1 is the row of headings.
  EXPECT_EQ(TableRows(Table(first, "player-view-games")).size(), 1 + kPlayerViewRecentGames);
  const HtmlTree newest(ReadFileBytes("site/view/games-2.html"));
  const Rows rows = TableRows(Table(newest, "player-view-games"));
  // The list pages are numbered from the oldest: page 1 holds 100 of the 153 games and page 2 the
  // remaining 53, so the highest number is the newest.
  ASSERT_EQ(rows.size(), 1u + 53u);
  EXPECT_EQ(rows[1][0], "154");
  EXPECT_EQ(LinkTo(newest, "Older games"), "games-1.html");
  EXPECT_EQ(LinkTo(newest, "Newer games"), "");
  const HtmlTree oldest(ReadFileBytes("site/view/games-1.html"));
  EXPECT_EQ(TableRows(Table(oldest, "player-view-games")).back()[0], "1");
  EXPECT_EQ(LinkTo(oldest, "Newer games"), "games-2.html");
  EXPECT_FALSE(fs::exists("site/view/games-3.html"));
  EXPECT_TRUE(fs::exists("site/view/154.html"));
}

TEST_F(PlayerViewTest, AHostileNameStaysTextAndNamesNoFile) {
  const fs::path top = fs::current_path();
  // The listing is taken before the report, so whatever appears outside the site afterwards is
  // missing from it and fails.
  std::set<std::string> before;
  for (const auto& entry : fs::recursive_directory_iterator(top))
    before.insert(entry.path().string());
  ASSERT_TRUE(Report(kHostile).ok());
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    const std::string path = entry.path().string();
    if (path.rfind((top / "site").string(), 0) == 0) {
      // Inside the site, file names may hold letters, digits and a few plain signs; the name's
      // quotes, spaces or brackets would show here.
      for (const char ch : fs::relative(entry.path(), "site").string()) {
        EXPECT_TRUE(std::isalnum(static_cast<unsigned char>(ch)) || ch == '/' || ch == '.' ||
                    ch == '-' || ch == '_')
            << path;
      }
      continue;
    }
    EXPECT_EQ(before.count(path), 1u) << path;
  }
  const std::string shown = StripColourCodes(kHostile);
  for (const char* path : {"site/index.html", "site/view/2.html", "site/view/games-1.html",
                           "site/view/progress.html"}) {
    const HtmlTree page(ReadFileBytes(path));
    // A b element could only come from the name's own tag read as markup.
    EXPECT_TRUE(page.ByTag(GUMBO_TAG_B).empty()) << path;
    for (const GumboNode* e : page.All([](const GumboNode*) { return true; })) {
      const GumboVector& attributes = e->v.element.attributes;
      for (unsigned i = 0; i < attributes.length; ++i) {
        const std::string name = static_cast<const GumboAttribute*>(attributes.data[i])->name;
        EXPECT_NE(name.rfind("on", 0), 0u) << path << ": " << name;
      }
    }
    const auto names = page.All([](const GumboNode* n) { return HtmlTree::HasClass(n, "name"); });
    // The name has to be there as text as well, or a page that dropped it would pass. A cell may
    // hold more than the name, so it is searched for.
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const GumboNode* n) {
      return HtmlTree::Text(n).find(shown) != std::string::npos;
    })) << path;
  }
  const HtmlTree game(ReadFileBytes("site/view/2.html"));
  // The name ends in an apostrophe itself, so two follow each other in this heading.
  EXPECT_EQ(HtmlTree::Text(game.ByTag(GUMBO_TAG_H2).back()), shown + "'s victims by weapon");
}

TEST_F(PlayerViewTest, APlayerOfNoGameGetsAnEmptyViewAndTheLeaderboardStaysFirstWithoutOne) {
  ASSERT_TRUE(Report("Nobody").ok());
  const HtmlTree first(ReadFileBytes("site/index.html"));
  EXPECT_EQ(TableRows(Table(first, "lifetime-kills")).at(1),
            std::vector<std::string>(kTallySlots, "0"));
  // Only the headings are left, as no game has this player.
  EXPECT_EQ(TableRows(Table(first, "player-view-games")).size(), 1u);
  EXPECT_EQ(first.All([](const GumboNode* n) { return HtmlTree::HasClass(n, "none"); }).size(), 1u);

  // Without a player the first page is the leaderboard again.
  ASSERT_TRUE(Report(std::nullopt).ok());
  const HtmlTree board(ReadFileBytes("site/index.html"));
  EXPECT_TRUE(HtmlTree::HasClass(board.ByTag(GUMBO_TAG_TABLE).at(0), "leaderboard"));
}

// The view sums every game, so a site with it is made in full at every
// report: after a new game, a report into the old site leaves the same pages
// as one into an empty folder, and a view of the player gives way to
// another player's.
TEST_F(PlayerViewTest, AReportIntoAnOldSiteLeavesWhatAFreshOneWrites) {
  ASSERT_TRUE(Report("^1B").ok());
  // This becomes game 5, stored while the site of the first four is still in place.
  testing::StoreOutlines({{{"^1B", "C"}, {{"^1B", "C", kRailgun, 1}}, {}, {}}});
  WebReportResult second;
  ASSERT_TRUE(Report("^1B", &second).ok());
  // The second report must say that it was a full one, not an update of the old site.
  EXPECT_FALSE(second.update);
  const auto pages = [](const fs::path& dir) {
    std::map<std::string, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(dir)) {
      // The manifest is no page and is left out. The keys are paths relative to the site, so two
      // sites can be compared wherever they lie.
      if (entry.is_regular_file() && entry.path().filename() != kManifestFile) {
        out[fs::relative(entry.path(), dir).string()] = ReadFileBytes(entry.path());
      }
    }
    return out;
  };
  const auto kept = pages("site");
  // With the old site moved away, the next report starts without a folder to build on.
  fs::rename("site", "old-site");
  ASSERT_TRUE(Report("^1B").ok());
  EXPECT_EQ(pages("site"), kept);
  // The new game's page must be among those kept, so the two sets do not agree merely by both
  // lacking it.
  EXPECT_EQ(kept.count("view/5.html"), 1u);

  WebReportResult other;
  ASSERT_TRUE(Report("C", &other).ok());
  // Page 1 existed for ^1B already, so a difference shows that it was written anew for C.
  EXPECT_NE(ReadFileBytes("site/view/1.html"), kept.at("view/1.html"));
}

}  // namespace
}  // namespace fragtally::web
