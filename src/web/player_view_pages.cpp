/*
 * Writes the pages that show the archive from one player's side. AddGame takes the games one at a
 * time, adds each to the running totals and insights, and writes that game's page at once, so of
 * the full figures only the newest game's are kept. Finish then writes the games lists, the
 * progress page and the first page from what was gathered. The grids are filled by
 * StatisticsViews, which reads back through reading_ and totals_, so reading_ must point at a game
 * before the views are asked to show it.
 */
#include "web/player_view_pages.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "common/colour_codes.h"
#include "common/plural.h"
#include "stats/game_buckets.h"
#include "stats/lifetime_totals.h"
#include "views/figure_text.h"
#include "views/main_grids.h"
#include "views/profile_lines.h"
#include "views/statistics_views.h"
#include "web/html.h"
#include "web/site_files.h"
#include "web/web_report.h"

namespace fragtally::web {
namespace {

using Out = std::back_insert_iterator<std::string>;

// StatisticsViews expects grids that already have their headings, so they are written before the
// views are built.
std::unique_ptr<MainGrids> HeadedGrids() {
  auto grids = std::make_unique<MainGrids>();
  WriteHeadings(*grids);
  return grids;
}

// A grid as the window shows it: row 0 its headings, every other row its
// cells; names (column 0 of a grid with a name column, and row 0 of
// VictimGrid) in their colours. Every cell's text is escaped.
std::string GridTable(const StringGrid& grid, std::string_view cls, bool namesInHeadings = false) {
  // A fixed column is taken as the sign that column 0 holds player names.
  const bool nameColumn = grid.FixedCols() > 0;
  std::string out;
  fmt::format_to(Out(out), "<table class=\"grid {}\">\n<thead><tr>", cls);
  for (int c = 0; c < grid.ColCount(); ++c) {
    const std::string& cell = grid.Cell(c, 0);
    // With namesInHeadings the headings from column 1 on are players as well; the corner cell
    // still follows nameColumn.
    if ((namesInHeadings && c > 0) || (nameColumn && c == 0)) {
      fmt::format_to(Out(out), "<th class=\"name\">{}</th>", ColouredName(cell));
    } else {
      fmt::format_to(Out(out), "<th>{}</th>", Escape(cell));
    }
  }
  out += "</tr></thead>\n<tbody>\n";
  for (int r = 1; r < grid.RowCount(); ++r) {
    out += "<tr>";
    for (int c = 0; c < grid.ColCount(); ++c) {
      const std::string& cell = grid.Cell(c, r);
      if (nameColumn && c == 0) {
        fmt::format_to(Out(out), "<td class=\"name\">{}</td>", ColouredName(cell));
      } else {
        fmt::format_to(Out(out), "<td>{}</td>", Escape(cell));
      }
    }
    out += "</tr>\n";
  }
  out += "</tbody>\n</table>\n";
  return out;
}

std::string Mean(double value) { return fmt::format("{:.2f}", value); }

// The chart of the player's games: one point per bucket of games, its K/D
// (the window's Progress chart's K/D line). Numbers only reach the drawing.
std::string KdChart(const ChartBuckets& chart, std::string_view label) {
  // The margins leave a plot of 582 by 146 units; the left one holds the two value labels, the
  // bottom one the game numbers.
  constexpr double kWidth = 640, kHeight = 180, kLeft = 48, kRight = 10, kTop = 10, kBottom = 24;
  std::string out;
  fmt::format_to(Out(out),
                 "<svg class=\"progress\" xmlns=\"http://www.w3.org/2000/svg\" width=\"{0}\" "
                 "height=\"{1}\" viewBox=\"0 0 {0} {1}\" role=\"img\"><title>{2}</title>",
                 kWidth, kHeight, Escape(label));
  fmt::format_to(Out(out),
                 "<line class=\"axis\" x1=\"{0}\" y1=\"{1}\" x2=\"{0}\" y2=\"{2}\"/>"
                 "<line class=\"axis\" x1=\"{0}\" y1=\"{2}\" x2=\"{3}\" y2=\"{2}\"/>",
                 kLeft, kTop, kHeight - kBottom, kWidth - kRight);
  // Lowest and highest K/D in hundredths, over the buckets that have one.
  std::optional<std::int64_t> low;
  std::optional<std::int64_t> high;
  for (const GameBucket& b : chart.buckets) {
    if (!b.kd) continue;
    low = low ? std::min(*low, *b.kd) : *b.kd;
    high = high ? std::max(*high, *b.kd) : *b.kd;
  }
  // This also catches a chart without buckets, so it has to come before the front() and back()
  // calls below.
  if (!low) {
    out += "<text x=\"60\" y=\"90\">no figures</text></svg>";
    return out;
  }
  double top = static_cast<double>(*high) / 100.0;
  double bottom = static_cast<double>(*low) / 100.0;
  // When all values are equal the range is widened by 1 each way, which avoids a division by zero
  // and puts the line at mid-height: 1.50 gives a range of 0.50 to 2.50 and y = 83.
  if (top - bottom < 1e-9) {
    top += 1;
    bottom -= 1;
  }
  const double first = chart.buckets.front().x;
  const double last = chart.buckets.back().x;
  const double plotW = kWidth - kLeft - kRight;
  const double plotH = kHeight - kTop - kBottom;
  const auto x = [&](double at) {
    // A single position has no width to scale by, so its point goes to the middle of the plot, at
    // x = 339.
    return last - first < 1e-9 ? kLeft + plotW / 2 : kLeft + plotW * (at - first) / (last - first);
  };
  // SVG counts y downwards, so the highest value gets the smallest y, kTop.
  const auto y = [&](double v) { return kTop + plotH * (top - v) / (top - bottom); };
  fmt::format_to(Out(out),
                 "<text x=\"2\" y=\"{:.1f}\">{:.2f}</text><text x=\"2\" y=\"{:.1f}\">{:.2f}</text>",
                 kTop + 10, top, kHeight - kBottom, bottom);
  fmt::format_to(Out(out), "<text x=\"{}\" y=\"{}\">game {}</text>", kLeft, kHeight - 6,
                 chart.buckets.front().firstGame);
  fmt::format_to(Out(out), "<text x=\"{}\" y=\"{}\" text-anchor=\"end\">game {}</text>",
                 kWidth - kRight, kHeight - 6, chart.buckets.back().lastGame);
  std::string points;
  // Ends the current line, if it has points, and starts a new one.
  const auto flush = [&] {
    if (points.empty()) return;
    fmt::format_to(Out(out), "<polyline class=\"kd\" points=\"{}\"/>", points);
    points.clear();
  };
  for (const GameBucket& b : chart.buckets) {
    if (!b.kd) {
      // A bucket without a K/D leaves a gap in the line instead of being bridged or drawn as 0.
      flush();
      continue;
    }
    const double v = static_cast<double>(*b.kd) / 100.0;
    fmt::format_to(Out(points), "{}{:.1f},{:.1f}", points.empty() ? "" : " ", x(b.x), y(v));
    // Each point gets a circle too, because a polyline of one point between two gaps would show
    // nothing.
    fmt::format_to(Out(out), "<circle class=\"kd\" cx=\"{:.1f}\" cy=\"{:.1f}\" r=\"1.5\"/>", x(b.x),
                   y(v));
  }
  flush();
  out += "</svg>\n";
  return out;
}

// What the chart's K/D line says, in the window's words.
std::string KdLegend(const ChartBuckets& chart) {
  // Buckets of one game carry a moving K/D over the latest games, larger buckets the K/D of their
  // own games, so the legend has to follow chart.size.
  return chart.size == 1 ? fmt::format("K/D of the last {} games (none while their deaths are 0)",
                                       kMovingKdGames)
                         : fmt::format("K/D of each {} games", chart.size);
}

// The columns must stay in the order in which GameRows writes its cells.
constexpr const char* kGamesHead =
    "<thead><tr><th>Game</th><th>Players</th><th>Kills</th><th>Deaths</th><th>Suicides</th>"
    "<th>Captures</th><th>K/D</th></tr></thead>\n";

}  // namespace

PlayerViewPages::PlayerViewPages(std::string player, std::int32_t total, SiteWriter& site,
                                 PlayerViewFrame frame)
    : player_(std::move(player)),
      total_(total),
      site_(site),
      frame_(std::move(frame)),
      grids_(HeadedGrids()),
      insights_(player_, InsightsDetail{true, false}) {
  // The views can read only the game reading_ points at; any other number counts as no game and
  // leaves the game grids blank. The totals are those gathered so far. No facts source is given,
  // so the views know no teams here. The functions capture this, which ties them to this object's
  // address.
  ViewSources sources{
      [this](std::int32_t n) -> std::optional<GameFigures> {
        if (reading_ != nullptr && reading_->number == n) return *reading_;
        return std::nullopt;
      },
      [this] { return totals_; },
      {},
  };
  views_ = std::make_unique<StatisticsViews>(*grids_, std::move(sources), '.');
}

// Defined here, where the types behind views_ and grids_ are complete, as unique_ptr needs in
// order to delete them.
PlayerViewPages::~PlayerViewPages() = default;

Status PlayerViewPages::AddGame(const GameFigures& game) {
  insights_.Add(game);
  AddLifetimeFigures(game, player_, totals_.kills, totals_.deaths);
  // The newest game stays for the first page's current game.
  if (game.number >= total_) newest_ = game;
  // Lets GamePage's views find this game. The pointer is cleared again before the return, whether
  // or not the write succeeded, so it does not outlive the caller's object.
  reading_ = &game;
  const Status written =
      Write(fmt::format("{}/{}.html", kPlayerViewFolder, game.number), GamePage(game));
  reading_ = nullptr;
  return written;
}

Status PlayerViewPages::Write(const std::string& path, std::string_view content) {
  // Counts the page before it is written, so a failed write is counted too.
  ++pages_;
  return site_.Write(path, content);
}

std::string PlayerViewPages::GamePage(const GameFigures& game) {
  // Refills the shared grids for this game. It must run before the GridTable calls below, which
  // would otherwise print the game shown before.
  views_->ShowGameRecord(game.number, player_);
  // Escaped once here, as it goes into the title and the link text below unchanged.
  const std::string plain = Escape(StripColourCodes(player_));
  std::string out;
  out.reserve(16384);
  frame_.head(out, "../", fmt::format("{} - game {}", plain, game.number));
  fmt::format_to(Out(out), "<h1>Game {} of {}</h1>\n<nav class=\"pages\">", game.number, total_);
  // Pages are numbered from 1 to total_, so the first has no older neighbour and the last no newer
  // one. The newer link is written before its page exists, which is why total_ must be known from
  // the start.
  if (game.number > 1) {
    fmt::format_to(Out(out), "<a class=\"older\" href=\"{}.html\">Older game</a>", game.number - 1);
  }
  if (game.number < total_) {
    fmt::format_to(Out(out), "<a class=\"newer\" href=\"{}.html\">Newer game</a>", game.number + 1);
  }
  fmt::format_to(Out(out),
                 "<a href=\"../{}\">Stats for {}</a><a href=\"../games/{}.html\">The game's page: "
                 "scoreboard, map, server</a></nav>\n",
                 kPlayerViewPage, plain, game.number);
  const MainGrids& g = *grids_;
  fmt::format_to(Out(out), "<h2>Current Game</h2>\n<p class=\"name\">{}</p>\n",
                 ColouredName(player_));
  out += GridTable(g.Grid(GridId::kGameKillGrid), "game-kills");
  out += GridTable(g.Grid(GridId::kGameSuicideGrid), "game-deaths");
  out += "<h2>Kills &amp; Captures</h2>\n";
  out += GridTable(g.Grid(GridId::kGameGrid), "all-kills");
  out += "<h2>Suicides</h2>\n";
  out += GridTable(g.Grid(GridId::kGameGridS), "all-deaths");
  out += "<h2>Victims</h2>\n<p>Killers in rows, victims in columns.</p>\n";
  out += GridTable(g.Grid(GridId::kVictimGrid), "victims", true);
  fmt::format_to(Out(out), "<h2><span class=\"name\">{}</span>'s victims by weapon</h2>\n",
                 ColouredName(player_));
  out += GridTable(g.Grid(GridId::kWeaponGrid), "weapon-victims");
  frame_.tail(out);
  return out;
}

// Rows for the games at indices from up to but not including to, written backwards: 100 and 103
// give 102, 101, 100. root is the path from the page holding the table to the site's top folder,
// empty or "../".
std::string PlayerViewPages::GameRows(const Insights& insights, std::size_t from, std::size_t to,
                                      std::string_view root) const {
  const std::vector<PlayerGame>& games = insights.games();
  std::string out;
  // i stays one above the index it reads, so the unsigned counter can stop at from = 0 without
  // wrapping round.
  for (std::size_t i = to; i > from; --i) {
    const PlayerGame& g = games[i - 1];
    fmt::format_to(Out(out),
                   "<tr><td><a href=\"{0}{1}/{2}.html\">{2}</a></td><td>{3}</td><td>{4}</td>"
                   "<td>{5}</td><td>{6}</td><td>{7}</td><td>{8}</td></tr>\n",
                   root, kPlayerViewFolder, g.game, g.players, g.kills, g.deaths, g.suicides,
                   g.captures, Escape(KdText(KdHundredths(g.kills, g.deaths), '.')));
  }
  return out;
}

std::size_t PlayerViewPages::GamesPagesOf(const Insights& insights) const {
  // Rounds up, so a last page that is partly filled counts: with 50 games per list, 120 games
  // would give 169 / 50 = 3 pages. No games give 0 pages.
  return (insights.games().size() + kGamesPerList - 1) / kGamesPerList;
}

Status PlayerViewPages::Finish() {
  // Moves the insights out, so no game may be added and Finish may not be called again afterwards.
  // The first page that fails to write ends the work, and the pages after it are left out.
  const Insights insights = std::move(insights_).Finish();
  if (Status s = GamesPages(insights); !s.ok()) return s;
  if (Status s = ProgressPage(insights); !s.ok()) return s;
  return Write(kPlayerViewPage, FirstPage(insights));
}

std::string PlayerViewPages::FirstPage(const Insights& insights) {
  // The window opens on the newest game of the archive.
  reading_ = newest_ ? &*newest_ : nullptr;
  views_->ShowGameRecord(total_, player_);
  reading_ = nullptr;
  const std::string plain = Escape(StripColourCodes(player_));
  const std::size_t played = insights.games().size();
  std::string out;
  // Only a size estimate that grows with the opponents table; a longer page still fits.
  out.reserve(32768 + 128 * insights.opponents().size());
  frame_.head(out, "", "Stats for " + plain);
  fmt::format_to(Out(out), "<h1 class=\"name\">Quake3Arena Stats for {}</h1>\n",
                 ColouredName(player_));
  fmt::format_to(Out(out),
                 "<nav class=\"pages\"><a href=\"{}\">Leaderboard</a>"
                 "<a href=\"{}/progress.html\">Progress</a>",
                 frame_.leaderboardPage, kPlayerViewFolder);
  // The list pages count upwards from the oldest games, so the last page is the newest. Without
  // games that number would be 0, a page GamesPages does not write.
  if (played > 0) {
    fmt::format_to(Out(out), "<a href=\"{}/games-{}.html\">Games, newest first</a>",
                   kPlayerViewFolder, GamesPagesOf(insights));
  }
  // Depends on the archive and not on played: the games can be browsed even if the player is in
  // none of them.
  if (total_ > 0) {
    fmt::format_to(Out(out), "<a href=\"{}/{}.html\">Browse the games</a>", kPlayerViewFolder,
                   total_);
  }
  out += "</nav>\n";
  if (played == 0) {
    fmt::format_to(Out(out),
                   "<p class=\"none\">No game of the archive has a player named {}.</p>\n",
                   ColouredName(player_));
  } else {
    fmt::format_to(Out(out), "<p>On the leaderboard: {}</p>\n", frame_.playerLink("", player_));
  }

  const MainGrids& g = *grids_;
  out += "<h2>Lifetime</h2>\n";
  out += GridTable(g.Grid(GridId::kKillGrid), "lifetime-kills");
  out += GridTable(g.Grid(GridId::kSuicideGrid), "lifetime-deaths");
  out += "<h2>Current Game</h2>\n";
  if (total_ > 0) {
    fmt::format_to(Out(out),
                   "<p>Game {0} of {0}: <a class=\"current\" href=\"{1}/{0}.html\">every player, "
                   "who killed whom</a>.</p>\n",
                   total_, kPlayerViewFolder);
  } else {
    out += "<p>The archive holds no game.</p>\n";
  }
  out += GridTable(g.Grid(GridId::kGameKillGrid), "game-kills");
  out += GridTable(g.Grid(GridId::kGameSuicideGrid), "game-deaths");

  out += "<h2>Profile</h2>\n<table class=\"profile\">\n<tbody>\n";
  for (const ProfileLine& line : ProfileLines(insights.profile(), '.')) {
    // A line that names a player starts with a link, which is markup already; only the text after
    // it is escaped.
    const std::string value = line.name.empty()
                                  ? Escape(line.text)
                                  : frame_.playerLink("", line.name) + Escape(line.text);
    fmt::format_to(Out(out), "<tr><th>{}</th><td>{}</td></tr>\n", Escape(line.label), value);
  }
  out += "</tbody>\n</table>\n";

  // Never more than played, so played - shown below cannot wrap round: with 7 games and room for
  // more, the rows run from index 0 to 7.
  const std::size_t shown = std::min(played, kPlayerViewRecentGames);
  fmt::format_to(Out(out), "<h2>Last games</h2>\n<p>The last {} of {}", shown,
                 Plural(static_cast<std::int64_t>(played), "game"));
  if (played > 0) {
    fmt::format_to(Out(out), "; <a href=\"{}/games-{}.html\">all games, newest first</a>",
                   kPlayerViewFolder, GamesPagesOf(insights));
  }
  fmt::format_to(Out(out),
                 ".</p>\n<table class=\"sortable player-view-games\">\n{}<tbody>\n{}"
                 "</tbody>\n</table>\n",
                 kGamesHead, GameRows(insights, played - shown, played, ""));

  // The same buckets as in ProgressPage, so the chart here matches the points listed there.
  const ChartBuckets chart = BucketGames(insights.games());
  fmt::format_to(Out(out),
                 "<h2>Progress</h2>\n<p>{}; <a href=\"{}/progress.html\">the chart's "
                 "points</a>.</p>\n",
                 Escape(KdLegend(chart)), kPlayerViewFolder);
  out += KdChart(chart, KdLegend(chart));

  out += "<h2>Opponents</h2>\n<table class=\"sortable opponents\">\n<thead><tr>"
         "<th class=\"name\">Name</th><th>Games</th><th>Kills</th><th>Deaths</th></tr></thead>\n"
         "<tbody>\n";
  for (const Opponent& o : insights.opponents()) {
    fmt::format_to(Out(out),
                   "<tr><td class=\"name\">{}</td><td>{}</td><td>{}</td><td>{}</td></tr>\n",
                   frame_.playerLink("", o.name), o.games, o.kills, o.deaths);
  }
  out += "</tbody>\n</table>\n";
  frame_.tail(out);
  return out;
}

// Page 1 holds the first games and later pages the newer ones, so a full page keeps its games when
// more are added. Inside a page GameRows puts the newest on top.
Status PlayerViewPages::GamesPages(const Insights& insights) {
  const std::size_t pages = GamesPagesOf(insights);
  const std::size_t played = insights.games().size();
  const std::string plain = Escape(StripColourCodes(player_));
  for (std::size_t page = 1; page <= pages; ++page) {
    const std::size_t from = (page - 1) * static_cast<std::size_t>(kGamesPerList);
    // Cuts the last page to the games there are: with 50 per list and 120 games, page 3 runs from
    // index 100 to 120 and is headed "games 101 to 120".
    const std::size_t to = std::min(played, page * static_cast<std::size_t>(kGamesPerList));
    std::string out;
    out.reserve(16384);
    frame_.head(out, "../", fmt::format("{} - games {} to {}", plain, from + 1, to));
    fmt::format_to(Out(out),
                   "<h1><a class=\"name\" href=\"../{}\">{}</a>: games {} to {} of {}</h1>\n"
                   "<nav class=\"pages\">",
                   kPlayerViewPage, ColouredName(player_), from + 1, to, played);
    // A higher page number means newer games, so the newer link goes to page + 1.
    if (page < pages)
      fmt::format_to(Out(out), "<a href=\"games-{}.html\">Newer games</a>", page + 1);
    if (page > 1) fmt::format_to(Out(out), "<a href=\"games-{}.html\">Older games</a>", page - 1);
    fmt::format_to(Out(out),
                   "</nav>\n<table class=\"sortable player-view-games\">\n{}<tbody>\n{}"
                   "</tbody>\n</table>\n",
                   kGamesHead, GameRows(insights, from, to, "../"));
    frame_.tail(out);
    if (Status s = Write(fmt::format("{}/games-{}.html", kPlayerViewFolder, page), out); !s.ok()) {
      return s;
    }
  }
  return Status::Ok();
}

// Draws the chart and lists its buckets beneath it, one row each, with links to the pages of the
// first and last game. Those links need no folder, since this page lies beside the game pages.
Status PlayerViewPages::ProgressPage(const Insights& insights) {
  const ChartBuckets chart = BucketGames(insights.games());
  const std::string plain = Escape(StripColourCodes(player_));
  std::string out;
  out.reserve(8192 + 128 * chart.buckets.size());
  frame_.head(out, "../", plain + " - progress");
  fmt::format_to(Out(out), "<h1><a class=\"name\" href=\"../{}\">{}</a>: progress</h1>\n",
                 kPlayerViewPage, ColouredName(player_));
  out += KdChart(chart, KdLegend(chart));
  // With one game per bucket the kills and deaths are that game's own figures, so the note about
  // means is left out.
  const std::string per =
      chart.size == 1 ? std::string() : fmt::format(" (mean of each {} games)", chart.size);
  fmt::format_to(Out(out),
                 "<table class=\"points\">\n<thead><tr><th>First game</th><th>Last game</th>"
                 "<th>Games</th><th>Kills{0}</th><th>Deaths{0}</th><th>{1}</th></tr></thead>\n"
                 "<tbody>\n",
                 per, Escape(KdLegend(chart)));
  for (const GameBucket& b : chart.buckets) {
    fmt::format_to(Out(out),
                   "<tr><td><a href=\"{0}.html\">{0}</a></td><td><a href=\"{1}.html\">{1}</a></td>"
                   "<td>{2}</td><td>{3}</td><td>{4}</td><td>{5}</td></tr>\n",
                   b.firstGame, b.lastGame, b.count, Mean(b.kills), Mean(b.deaths),
                   Escape(KdText(b.kd, '.')));
  }
  out += "</tbody>\n</table>\n<h2>Lifetime kills by weapon</h2>\n<table class=\"weapons\">\n"
         "<thead><tr>";
  // The headings are the first kInsightWeapons of the kill grid's, so killsByWeapon must hold the
  // same weapons in the same order for the figures below to line up.
  for (int s = 0; s < kInsightWeapons; ++s) {
    fmt::format_to(Out(out), "<th>{}</th>",
                   Escape(kKillHeadings[static_cast<std::size_t>(s)].text));
  }
  out += "</tr></thead>\n<tbody><tr>";
  for (const std::int64_t k : insights.killsByWeapon()) fmt::format_to(Out(out), "<td>{}</td>", k);
  out += "</tr></tbody>\n</table>\n";
  frame_.tail(out);
  return Write(fmt::format("{}/progress.html", kPlayerViewFolder), out);
}

}  // namespace fragtally::web
