#pragma once
// The web report as one player's window: with a player named, the site's
// first page shows what the window shows that player, made by the window's
// own display-free views (views/statistics_views.h, insights.h,
// profile_lines.h, game_buckets.h), never figured again here.
//
//   index.html             the player's view: "Quake3Arena Stats for NAME",
//                          lifetime kills by weapon and deaths by cause, the
//                          newest game of the archive as the current game,
//                          the profile, the last games, the progress chart
//                          and the opponents; the leaderboard is then at
//                          leaderboard.html
//   view/N.html            game N as the window shows it to the player: the
//                          player's figures, every player's kills and
//                          deaths, who killed whom and the player's victims
//                          by weapon; older and newer game, as the window's
//                          browse buttons step through the archive
//   view/games-K.html      the player's games (K-1)*kGamesPerList+1 ..
//                          K*kGamesPerList, newest first
//   view/progress.html     the chart's points as a table, and the lifetime
//                          kills by weapon
//
// The archive is fed one game at a time: per game only the player's short
// row of the insights is kept, and the newest game's figures.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/status.h"
#include "files/game_figures.h"
#include "stats/insights.h"

namespace fragtally {
class MainGrids;
class StatisticsViews;
}  // namespace fragtally

namespace fragtally::web {

class SiteWriter;

inline constexpr const char* kPlayerViewPage = "index.html";
// Where the leaderboard goes when the first page is a player's view.
inline constexpr const char* kLeaderboardBesidePlayerView = "leaderboard.html";
inline constexpr const char* kPlayerViewFolder = "view";
// The player's last games on the first page.
inline constexpr std::size_t kPlayerViewRecentGames = 10;

// What the pages take from the rest of the site.
struct PlayerViewFrame {
  // The start of a page at root ("" or "../") with its title (HTML), and its end.
  std::function<void(std::string& out, std::string_view root, const std::string& pageTitle)> head;
  std::function<void(std::string& out)> tail;
  // A link to the site's page of the player of that name (HTML), or the name
  // in its colours when the site has no such page.
  std::function<std::string(std::string_view root, const std::string& name)> playerLink;
  std::string leaderboardPage = kLeaderboardBesidePlayerView;
};

class PlayerViewPages {
 public:
  // player: the name as the archive holds it (bytes, compared exactly, as
  // the window compares it); total: the games in the archive.
  PlayerViewPages(std::string player, std::int32_t total, SiteWriter& site, PlayerViewFrame frame);
  ~PlayerViewPages();
  PlayerViewPages(const PlayerViewPages&) = delete;
  PlayerViewPages& operator=(const PlayerViewPages&) = delete;

  // Takes in the archive's next game and writes its view/N.html.
  Status AddGame(const GameFigures& game);
  // Writes the first page, the games lists and the progress page.
  Status Finish();
  // The pages written so far: the view sums every game of the archive, so
  // each report makes all of its pages.
  std::int64_t pages() const { return pages_; }

 private:
  Status Write(const std::string& path, std::string_view content);
  std::string GamePage(const GameFigures& game);
  std::string FirstPage(const Insights& insights);
  Status GamesPages(const Insights& insights);
  Status ProgressPage(const Insights& insights);
  std::string GameRows(const Insights& insights, std::size_t from, std::size_t to,
                       std::string_view root) const;
  std::size_t GamesPagesOf(const Insights& insights) const;

  std::string player_;
  std::int32_t total_;
  SiteWriter& site_;
  PlayerViewFrame frame_;
  std::unique_ptr<MainGrids> grids_;
  std::unique_ptr<StatisticsViews> views_;
  // The game the views read (while a page is made), the archive's newest
  // game, and the player's lifetime sums so far.
  const GameFigures* reading_ = nullptr;
  std::optional<GameFigures> newest_;
  TotalsFigures totals_;
  InsightsAccumulator insights_;
  std::int64_t pages_ = 0;
};

}  // namespace fragtally::web
