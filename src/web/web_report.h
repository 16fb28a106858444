#pragma once
// The web report: a static site of the archive for a community to publish.
//
//   index.html              the leaderboard (its first <table>) and the archive's figures
//   players/N.html          a player: profile, kills by weapon, progress, opponents, rating
//   games/N.html            a game: scoreboard and who killed whom
//   games/list-K.html       games (K-1)*kGamesPerList+1 .. K*kGamesPerList, newest first
//                           (games of fewer than two players only with allGames)
//   players/N-games-K.html  the player's games (K-1)*kGamesPerList+1 .. K*kGamesPerList
//   maps/index.html         the maps the games' facts name
//   maps/N.html             a map: its games, its top players, its busiest weapon
//   search.html             a search of players and maps (search.js, search-index.js)
//   style.css, sort.js      the site's own style and table sorting
//
// With a player named (WebReportOptions::player), index.html is that
// player's view, as the window shows it (player_view_pages.h, with its pages
// under view/), and the leaderboard page is leaderboard.html.
//
// Page names are numbers: a player's (a map's) N is the order of first
// appearance in the archive (from 1), which never changes as the archive
// grows; no name or map name becomes a file name. Pages carry a
// Content-Security-Policy that allows no script but the site's own and no
// resource from elsewhere; they work without any script.
//
// A report into an empty directory walks the archive once (after the walk
// that joins the players); per game only the game being read and its facts
// are held, per player sums and the last games played (a player's page of
// games is written once a later game comes). It leaves a
// manifest (site_manifest.h) with the state the next report goes on from:
// that report reads only the games stored since and makes only the pages
// they change (the index, the new games', the last list pages, the pages of
// their players and maps), and leaves the site a full report would write.
// A manifest it cannot trust (other options, program or aliases.txt, other
// first or last games, players joined otherwise) makes every page.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "common/status.h"

namespace fragtally {
class Store;
}

namespace fragtally::web {

inline constexpr std::int32_t kGamesPerList = 100;

struct WebReportOptions {
  std::string title = "fragtally";
  std::int64_t minGames = 0;  // the index lists players of at least this many games
  bool allGames = false;      // the games lists show games of fewer than two players too
  // Names that differ only in colour codes are one player (stats/player_merge.h).
  bool mergePlainNames = false;
  // The site's first page is this player's view (the name's bytes, as the
  // archive holds them); none: the first page is the leaderboard.
  std::optional<std::string> player;
};

struct WebReportResult {
  std::int32_t games = 0;
  std::int64_t players = 0;
  std::int64_t pagesWritten = 0;
  std::int64_t pagesKept = 0;  // pages of the site left as they were
  std::vector<std::string> writtenPaths;
  // Whether the report continued the site's last one (only the pages that
  // change made), rather than making every page.
  bool update = false;
};

// Called after each game read, with the games done and the games in all;
// returns false to stop (the report then fails with kCancelled; pages written
// so far stay, each whole, and no manifest: the next report makes every
// page). An update counts from the games the site already had.
using WebReportProgress = std::function<bool(std::int32_t done, std::int32_t total)>;

Status WriteWebReport(Store& store, const std::string& dir, const WebReportOptions& options,
                      WebReportResult* result, const WebReportProgress& progress = {});

}  // namespace fragtally::web
