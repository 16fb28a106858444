#include "web/web_report.h"

#include "common/contrast.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <utility>

#include "common/colour_codes.h"
#include "files/store.h"
#include "views/figure_text.h"
#include "views/insights.h"
#include "views/leaderboard.h"
#include "views/main_grids.h"
#include "web/html.h"
#include "web/site_files.h"

namespace fragtally::web {
namespace {

// Bumped whenever the pages' shape changes, so that every page is rewritten.
constexpr const char* kSiteFormat = "fragtally web report 2";

constexpr const char* kStyle = R"(body{font-family:"DejaVu Sans",Verdana,sans-serif;font-size:14px;background:#d9d9d9;color:#111;margin:0}
header{background:#333;color:#eee;padding:.5em 1em}
header a{color:#fff;font-weight:bold;text-decoration:none}
main{padding:.5em 1em 2em}
h1{font-size:1.5em}h2{font-size:1.15em;margin-top:1.5em}
table{border-collapse:collapse;background:#ececec;margin:.5em 0}
th,td{border:1px solid #aaa;padding:.2em .5em;text-align:right;white-space:nowrap}
th{background:#c8c8c8}
td.name,th.name{text-align:left;font-weight:bold}
td.name a,h1 a{text-decoration:none;color:inherit}
table.sortable th{cursor:pointer}
dl.summary{display:grid;grid-template-columns:max-content max-content;gap:.2em 1em}
dl.summary dt{font-weight:bold}dl.summary dd{margin:0}
nav.pages a{margin-right:1em}
.name,h1{text-shadow:0 0 1px #555}
)";
// Behind the colour rules.
constexpr const char* kStyleAfterColours = R"(svg{background:#fff;border:1px solid #aaa}
svg .kd{fill:none;stroke:#c00;stroke-width:1.5}
svg .rating{fill:none;stroke:#00c;stroke-width:1.5}
svg .axis{stroke:#888;stroke-width:1}
svg text{font-size:11px;fill:#333}
)";

// The darkest background a name is drawn on (the heading cells of the
// who-killed-whom table); body and table cells are lighter.
constexpr Rgb kDarkestNameBackground{0xc8, 0xc8, 0xc8};

// The style sheet, the colour codes' rules made readable on every background
// a name stands on (common/contrast.h, as the window draws them).
std::string StyleSheet() {
  std::string css = kStyle;
  for (int code = 0; code <= 6; ++code) {
    const Rgb colour = ReadableOn(*CodeRgb(code), kDarkestNameBackground);
    fmt::format_to(std::back_inserter(css), ".c{}{{color:#{:02x}{:02x}{:02x}}}", code,
                   colour.red, colour.green, colour.blue);
  }
  css += '\n';
  css += kStyleAfterColours;
  return css;
}

// Sorts a table.sortable by the column whose heading was clicked; numbers
// as numbers, anything else by its text. The pages read fine without it.
constexpr const char* kSortScript = R"('use strict';
document.addEventListener('DOMContentLoaded', function () {
  document.querySelectorAll('table.sortable').forEach(function (table) {
    table.setAttribute('data-sorting', 'ready');
    table.querySelectorAll('thead th').forEach(function (th, column) {
      var ascending = false;
      th.addEventListener('click', function () {
        var body = table.tBodies[0];
        var rows = Array.prototype.slice.call(body.rows);
        ascending = !ascending;
        rows.sort(function (a, b) {
          var x = a.cells[column].textContent, y = b.cells[column].textContent;
          var nx = parseFloat(x), ny = parseFloat(y);
          var c = (!isNaN(nx) && !isNaN(ny)) ? nx - ny : x.localeCompare(y);
          return ascending ? c : -c;
        });
        rows.forEach(function (row) { body.appendChild(row); });
      });
    });
  });
});
)";

using Out = std::back_insert_iterator<std::string>;

std::string Weapon(int slot) { return std::string(kKillHeadings[static_cast<std::size_t>(slot)].text); }

std::string Two(double value) {
  std::string text = fmt::format("{:.2f}", value);
  if (text == "-0.00") text = "0.00";
  return text;
}

std::string Plural(std::int64_t n, std::string_view what) {
  return fmt::format("{} {}{}", n, what, n == 1 ? "" : "s");
}

// The start of every page; root leads from the page back to the site's top.
void Head(std::string& out, std::string_view root, const std::string& siteTitle,
          const std::string& pageTitle) {
  fmt::format_to(
      Out(out),
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'self'; script-src 'self'; img-src 'self'; base-uri 'none'; "
      "form-action 'none'\">\n"
      "<meta name=\"referrer\" content=\"no-referrer\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>{} - {}</title>\n<link rel=\"stylesheet\" href=\"{}style.css\">\n"
      "<script src=\"{}sort.js\" defer></script>\n</head>\n<body>\n"
      "<header><a href=\"{}index.html\">{}</a></header>\n<main>\n",
      pageTitle, Escape(siteTitle), root, root, root, Escape(siteTitle));
}

void Tail(std::string& out) { out += "</main>\n</body>\n</html>\n"; }

std::string PlayerLink(std::string_view root, std::int64_t id, std::string_view name) {
  return fmt::format("<a href=\"{}players/{}.html\">{}</a>", root, id + 1, ColouredName(name));
}

std::string KdCell(const std::optional<std::int64_t>& kd) { return KdText(kd, '.'); }

// A line chart of values (none: a gap) over points; labels give each point's
// last game. Numbers only: nothing of a name reaches the drawing.
std::string Chart(const std::vector<std::optional<double>>& values,
                  const std::vector<std::int32_t>& games, std::string_view cssClass,
                  std::string_view label) {
  constexpr double kWidth = 640, kHeight = 180, kLeft = 48, kRight = 10, kTop = 10, kBottom = 24;
  std::optional<double> low;
  std::optional<double> high;
  for (const auto& v : values) {
    if (!v) continue;
    low = low ? std::min(*low, *v) : *v;
    high = high ? std::max(*high, *v) : *v;
  }
  std::string out;
  fmt::format_to(Out(out),
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{}\" height=\"{}\" "
                 "viewBox=\"0 0 {} {}\" role=\"img\"><title>{}</title>",
                 kWidth, kHeight, kWidth, kHeight, Escape(label));
  fmt::format_to(Out(out),
                 "<line class=\"axis\" x1=\"{0}\" y1=\"{1}\" x2=\"{0}\" y2=\"{2}\"/>"
                 "<line class=\"axis\" x1=\"{0}\" y1=\"{2}\" x2=\"{3}\" y2=\"{2}\"/>",
                 kLeft, kTop, kHeight - kBottom, kWidth - kRight);
  if (!low || values.empty()) {
    out += "<text x=\"60\" y=\"90\">no figures</text></svg>";
    return out;
  }
  if (*high - *low < 1e-9) {
    *high += 1;
    *low -= 1;
  }
  const double plotW = kWidth - kLeft - kRight;
  const double plotH = kHeight - kTop - kBottom;
  const auto x = [&](std::size_t i) {
    return values.size() == 1 ? kLeft + plotW / 2
                              : kLeft + plotW * static_cast<double>(i) /
                                            static_cast<double>(values.size() - 1);
  };
  const auto y = [&](double v) { return kTop + plotH * (*high - v) / (*high - *low); };
  fmt::format_to(Out(out), "<text x=\"2\" y=\"{:.1f}\">{:.2f}</text><text x=\"2\" y=\"{:.1f}\">{:.2f}</text>",
                 kTop + 10, *high, kHeight - kBottom, *low);
  fmt::format_to(Out(out), "<text x=\"{}\" y=\"{}\">game {}</text>", kLeft, kHeight - 6, games.front());
  fmt::format_to(Out(out), "<text x=\"{}\" y=\"{}\" text-anchor=\"end\">game {}</text>",
                 kWidth - kRight, kHeight - 6, games.back());
  std::string points;
  const auto flush = [&] {
    if (points.empty()) return;
    fmt::format_to(Out(out), "<polyline class=\"{}\" points=\"{}\"/>", cssClass, points);
    points.clear();
  };
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (!values[i]) {
      flush();
      continue;
    }
    fmt::format_to(Out(points), "{}{:.1f},{:.1f}", points.empty() ? "" : " ", x(i), y(*values[i]));
    if (values.size() == 1 || (i + 1 < values.size() && !values[i + 1] && (i == 0 || !values[i - 1]))) {
      fmt::format_to(Out(out), "<circle class=\"{}\" cx=\"{:.1f}\" cy=\"{:.1f}\" r=\"2\"/>", cssClass,
                     x(i), y(*values[i]));
    }
  }
  flush();
  out += "</svg>";
  return out;
}

class Report {
 public:
  Report(Store& store, const WebReportOptions& options, SiteWriter& site)
      : store_(store),
        options_(options),
        site_(site),
        merge_({}, options.mergePlainNames),
        board_(true, {}, &merge_) {}

  Status Run(const WebReportProgress& progress, WebReportResult* result) {
    total_ = store_.GameCount();
    lists_ = (total_ + kGamesPerList - 1) / kGamesPerList;
    // The players are joined (keys, aliases.txt) over the whole archive first.
    if (Status merged = MergeStore(store_, merge_); !merged.ok()) return merged;
    Status failed = Status::Ok();
    const Status walked = store_.ForEachGameWithFacts([&](const GameFigures& game,
                                                          const GameFacts& facts) {
      board_.Add(game, facts);
      failed = GamePage(game);
      if (failed.ok()) failed = ListEntry(game);
      ++done_;
      if (failed.ok() && progress && !progress(done_, total_)) {
        failed = Status::Error(StatusCode::kCancelled, "the web report was stopped");
      }
      return failed.ok();
    });
    if (!failed.ok()) return failed;
    if (!walked.ok()) return walked;
    if (!pending_.empty()) {
      if (Status s = ListPage(); !s.ok()) return s;
    }
    for (std::size_t id = 0; id < board_.players(); ++id) {
      if (Status s = PlayerPage(id); !s.ok()) return s;
    }
    if (Status s = Index(); !s.ok()) return s;
    if (Status s = site_.Emit("style.css", StyleSheet()); !s.ok()) return s;
    if (Status s = site_.Emit("sort.js", kSortScript); !s.ok()) return s;
    if (result != nullptr) {
      result->games = done_;
      result->players = static_cast<std::int64_t>(board_.players());
    }
    return Status::Ok();
  }

 private:
  // A game's page depends on nothing but the game's figures, its players'
  // page numbers and whether a newer game exists (and the site's stamp): a
  // hash of these stands for the page, so that a second report does not
  // make the pages of games it already wrote.
  std::uint64_t GameMadeFrom(const GameFigures& game) const {
    std::uint64_t hash = HashBytes(fmt::format("{} {}", game.number, game.number < total_));
    for (const PlayerFigures& p : game.players) {
      hash = HashBytes(p.name, hash);
      hash = HashBytes(fmt::format("\n{}:{}:{}:", board_.IdOf(p.name), fmt::join(p.kills, ","),
                                   fmt::join(p.suicides, ",")),
                       hash);
      for (const VictimFigures& v : p.victims) hash = HashBytes(fmt::format("{},", v.count), hash);
    }
    return hash;
  }

  Status GamePage(const GameFigures& game) {
    return site_.EmitMadeFrom(fmt::format("games/{}.html", game.number), GameMadeFrom(game),
                              [&] { return GameHtml(game); });
  }

  std::string GameHtml(const GameFigures& game) {
    const std::vector<ScoreboardRow> rows = ScoreboardOf(game);
    std::string out;
    out.reserve(4096);
    Head(out, "../", options_.title, fmt::format("Game {}", game.number));
    fmt::format_to(Out(out), "<h1>Game {}</h1>\n<nav class=\"pages\">", game.number);
    if (game.number > 1) {
      fmt::format_to(Out(out), "<a href=\"{}.html\">Older game</a>", game.number - 1);
    }
    if (game.number < total_) {
      fmt::format_to(Out(out), "<a href=\"{}.html\">Newer game</a>", game.number + 1);
    }
    fmt::format_to(Out(out), "<a href=\"list-{}.html\">Games list</a></nav>\n",
                   (game.number - 1) / kGamesPerList + 1);

    out += "<h2>Scoreboard</h2>\n<table class=\"sortable scoreboard\">\n<thead><tr>"
           "<th class=\"name\">Name</th><th>Score</th><th>Kills</th><th>Deaths</th>"
           "<th>Suicides</th><th>Captures</th><th>K/D</th>";
    for (int s = 0; s < kInsightWeapons; ++s) fmt::format_to(Out(out), "<th>{}</th>", Weapon(s));
    out += "</tr></thead>\n<tbody>\n";
    for (const ScoreboardRow& r : rows) {
      fmt::format_to(Out(out),
                     "<tr><td class=\"name\">{}</td><td>{}</td><td>{}</td><td>{}</td><td>{}</td>"
                     "<td>{}</td><td>{}</td>",
                     PlayerLink("../", board_.IdOf(r.name), r.name), r.score, r.kills, r.deaths,
                     r.suicides, r.captures, KdCell(r.kd));
      for (const std::int64_t k : r.killsByWeapon) fmt::format_to(Out(out), "<td>{}</td>", k);
      out += "</tr>\n";
    }
    out += "</tbody>\n</table>\n";

    // Killers in rows, victims in columns, in the game's name order.
    out += "<h2>Who killed whom</h2>\n<table class=\"victims\">\n<thead><tr>"
           "<th class=\"name\">Killer \\ victim</th>";
    for (const ScoreboardRow& victim : OrderedByEntry(rows)) {
      fmt::format_to(Out(out), "<th class=\"name\">{}</th>", ColouredName(victim.name));
    }
    out += "</tr></thead>\n<tbody>\n";
    for (const ScoreboardRow& killer : OrderedByEntry(rows)) {
      const PlayerFigures& k = game.players[killer.entry];
      fmt::format_to(Out(out), "<tr><td class=\"name\">{}</td>", PlayerLink("../", board_.IdOf(killer.name), killer.name));
      for (const ScoreboardRow& victim : OrderedByEntry(rows)) {
        const std::int64_t count = victim.entry < k.victims.size() ? k.victims[victim.entry].count : 0;
        fmt::format_to(Out(out), "<td>{}</td>", count);
      }
      out += "</tr>\n";
    }
    out += "</tbody>\n</table>\n";
    Tail(out);
    return out;
  }

  static std::vector<ScoreboardRow> OrderedByEntry(std::vector<ScoreboardRow> rows) {
    std::sort(rows.begin(), rows.end(),
              [](const ScoreboardRow& a, const ScoreboardRow& b) { return a.entry < b.entry; });
    return rows;
  }

  struct ListItem {
    std::int32_t game = 0;
    std::size_t players = 0;
    std::int64_t kills = 0;
    std::int64_t topId = -1;
    std::string top;
    std::int64_t topScore = 0;
  };

  Status ListEntry(const GameFigures& game) {
    const std::vector<ScoreboardRow> rows = ScoreboardOf(game);
    ListItem item;
    item.game = game.number;
    item.players = rows.size();
    for (const ScoreboardRow& r : rows) item.kills += r.kills;
    if (!rows.empty()) {
      item.top = rows.front().name;
      item.topId = board_.IdOf(item.top);
      item.topScore = rows.front().score;
    }
    pending_.push_back(std::move(item));
    if (pending_.size() == static_cast<std::size_t>(kGamesPerList)) return ListPage();
    return Status::Ok();
  }

  Status ListPage() {
    const std::int32_t page = (pending_.front().game - 1) / kGamesPerList + 1;
    std::string out;
    out.reserve(16384);
    const std::string title =
        fmt::format("Games {} to {}", pending_.front().game, pending_.back().game);
    Head(out, "../", options_.title, title);
    fmt::format_to(Out(out), "<h1>{}</h1>\n<nav class=\"pages\">", title);
    if (page < lists_) fmt::format_to(Out(out), "<a href=\"list-{}.html\">Newer games</a>", page + 1);
    if (page > 1) fmt::format_to(Out(out), "<a href=\"list-{}.html\">Older games</a>", page - 1);
    out += "</nav>\n<table class=\"sortable games\">\n<thead><tr><th>Game</th><th>Players</th>"
           "<th>Kills</th><th class=\"name\">Top score</th><th>Score</th></tr></thead>\n<tbody>\n";
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
      fmt::format_to(Out(out),
                     "<tr><td><a href=\"{0}.html\">{0}</a></td><td>{1}</td><td>{2}</td>"
                     "<td class=\"name\">{3}</td><td>{4}</td></tr>\n",
                     it->game, it->players, it->kills,
                     it->topId >= 0 ? PlayerLink("../", it->topId, it->top) : std::string(),
                     it->topScore);
    }
    out += "</tbody>\n</table>\n";
    Tail(out);
    pending_.clear();
    return site_.Emit(fmt::format("games/list-{}.html", page), out);
  }

  Status PlayerPage(std::size_t id) {
    const PlayerDetail detail = board_.DetailOf(id);
    const std::string& name = board_.NameOf(id);
    const LeaderboardRow row = board_.RowOf(id);
    const Profile& p = detail.profile;
    std::string out;
    out.reserve(8192);
    Head(out, "../", options_.title, Escape(StripColourCodes(name)));
    fmt::format_to(Out(out), "<h1 class=\"name\">{}</h1>\n", ColouredName(name));
    fmt::format_to(Out(out), "<p>Rating {} (&#956; {}, &#963; {})</p>\n", Two(row.rating),
                   Two(row.mu), Two(row.sigma));

    const std::string none = "&#8211;";
    const auto who = [&](const std::optional<Profile::Player>& player, std::string_view what) {
      if (!player) return none;
      return fmt::format("{} ({})", PlayerLink("../", board_.IdOf(player->name), player->name),
                         Plural(player->count, what));
    };
    out += "<h2>Profile</h2>\n<table class=\"profile\">\n<tbody>\n";
    const std::vector<std::pair<std::string_view, std::string>> lines = {
        {"Games", fmt::format("{}", p.games)},
        {"Kills", fmt::format("{}", p.kills)},
        {"Deaths", fmt::format("{}", p.deaths)},
        {"Suicides", fmt::format("{}", p.suicides)},
        {"Captures", fmt::format("{}", p.captures)},
        {"K/D", KdCell(p.kd)},
        {"Favourite weapon", p.favouriteWeapon ? fmt::format("{} ({})", Weapon(p.favouriteWeapon->slot),
                                                             Plural(p.favouriteWeapon->kills, "kill"))
                                               : none},
        {"Best game", p.bestGame ? fmt::format("<a href=\"../games/{0}.html\">game {0}</a> ({1})",
                                               p.bestGame->game, Plural(p.bestGame->kills, "kill"))
                                 : none},
        {"Nemesis", who(p.nemesis, "death")},
        {"Favourite victim", who(p.favouriteVictim, "kill")},
        {"Last game", fmt::format("<a href=\"../games/{0}.html\">game {0}</a>", detail.lastGame)},
    };
    for (const auto& [label, value] : lines) {
      fmt::format_to(Out(out), "<tr><th>{}</th><td>{}</td></tr>\n", label, value);
    }
    out += "</tbody>\n</table>\n";

    out += "<h2>Kills by weapon</h2>\n<table class=\"weapons\">\n<thead><tr>";
    for (int s = 0; s < kInsightWeapons; ++s) fmt::format_to(Out(out), "<th>{}</th>", Weapon(s));
    out += "</tr></thead>\n<tbody><tr>";
    for (const std::int64_t k : detail.killsByWeapon) fmt::format_to(Out(out), "<td>{}</td>", k);
    out += "</tr></tbody>\n</table>\n";

    std::vector<std::optional<double>> kd;
    std::vector<std::optional<double>> rating;
    std::vector<std::int32_t> games;
    std::int32_t perPoint = 1;
    for (const SeriesPoint& point : detail.series) {
      const std::optional<std::int64_t> h = KdHundredths(point.kills, point.deaths);
      kd.push_back(h ? std::optional<double>(static_cast<double>(*h) / 100.0) : std::nullopt);
      rating.push_back(point.rating);
      games.push_back(point.lastGame);
      perPoint = std::max(perPoint, point.games);
    }
    fmt::format_to(Out(out), "<h2>Progress</h2>\n<p>K/D {}.</p>\n",
                   perPoint == 1 ? std::string("game by game")
                                 : fmt::format("over groups of up to {} games", perPoint));
    out += Chart(kd, games, "kd", "K/D over the player's games");
    out += "\n<h2>Rating over time</h2>\n";
    out += Chart(rating, games, "rating", "Rating after the player's games");

    out += "\n<h2>Opponents</h2>\n<table class=\"sortable opponents\">\n<thead><tr>"
           "<th class=\"name\">Name</th><th>Games</th><th>Kills</th><th>Deaths</th></tr></thead>\n"
           "<tbody>\n";
    for (const Opponent& o : detail.opponents) {
      fmt::format_to(Out(out),
                     "<tr><td class=\"name\">{}</td><td>{}</td><td>{}</td><td>{}</td></tr>\n",
                     PlayerLink("../", board_.IdOf(o.name), o.name), o.games, o.kills, o.deaths);
    }
    out += "</tbody>\n</table>\n";
    Tail(out);
    return site_.Emit(fmt::format("players/{}.html", id + 1), out);
  }

  Status Index() {
    std::vector<LeaderboardRow> rows = board_.Rows();
    std::array<std::int64_t, kInsightWeapons> weapons{};
    std::int64_t kills = 0;
    for (std::size_t id = 0; id < board_.players(); ++id) {
      const auto& byWeapon = board_.KillsByWeaponOf(id);
      for (std::size_t s = 0; s < weapons.size(); ++s) weapons[s] += byWeapon[s];
      kills += rows[id].kills;
    }
    RankRows(rows, options_.minGames);
    std::optional<int> busiest;
    for (int s = 0; s < kInsightWeapons; ++s) {
      if (weapons[static_cast<std::size_t>(s)] > 0 &&
          (!busiest || weapons[static_cast<std::size_t>(s)] > weapons[static_cast<std::size_t>(*busiest)])) {
        busiest = s;
      }
    }
    std::string out;
    out.reserve(256 * rows.size() + 4096);
    Head(out, "", options_.title, "Leaderboard");
    fmt::format_to(Out(out), "<h1>{}</h1>\n", Escape(options_.title));
    out += "<table class=\"sortable leaderboard\">\n<thead><tr><th>Rank</th>"
           "<th class=\"name\">Name</th><th>Games</th><th>Kills</th><th>Deaths</th>"
           "<th>Suicides</th><th>Captures</th><th>K/D</th><th>Favourite weapon</th>"
           "<th>&#956;</th><th>&#963;</th><th>Rating</th></tr></thead>\n<tbody>\n";
    for (const LeaderboardRow& r : rows) {
      fmt::format_to(Out(out),
                     "<tr><td>{}</td><td class=\"name\">{}</td><td>{}</td><td>{}</td><td>{}</td>"
                     "<td>{}</td><td>{}</td><td>{}</td><td>{}</td><td>{}</td><td>{}</td>"
                     "<td>{}</td></tr>\n",
                     r.rank, PlayerLink("", board_.IdOf(r.name), r.name), r.games, r.kills,
                     r.deaths, r.suicides, r.captures, KdCell(r.kd),
                     r.favouriteWeapon ? Weapon(*r.favouriteWeapon) : std::string("&#8211;"),
                     Two(r.mu), Two(r.sigma), Two(r.rating));
    }
    out += "</tbody>\n</table>\n";
    fmt::format_to(Out(out),
                   "<h2>The archive</h2>\n<dl class=\"summary\"><dt>Games</dt><dd>{}</dd>"
                   "<dt>Players</dt><dd>{}</dd><dt>Kills</dt><dd>{}</dd>"
                   "<dt>Busiest weapon</dt><dd>{}</dd></dl>\n",
                   done_, board_.players(), kills,
                   busiest ? fmt::format("{} ({})", Weapon(*busiest),
                                         Plural(weapons[static_cast<std::size_t>(*busiest)], "kill"))
                           : std::string("&#8211;"));
    if (lists_ > 0) {
      fmt::format_to(Out(out), "<p><a href=\"games/list-{}.html\">All games, newest first</a></p>\n",
                     lists_);
    }
    out += "<p>Rating: Weng and Lin's Bayesian approximation (Plackett-Luce model), "
           "&#956; &#8722; 3&#963;; a game's ranking is each player's kills minus suicides.</p>\n";
    Tail(out);
    return site_.Emit("index.html", out);
  }

  Store& store_;
  const WebReportOptions& options_;
  SiteWriter& site_;
  PlayerMerge merge_;
  LeaderboardAccumulator board_;
  std::int32_t total_ = 0;
  std::int32_t lists_ = 0;
  std::int32_t done_ = 0;
  std::vector<ListItem> pending_;
};

}  // namespace

Status WriteWebReport(Store& store, const std::string& dir, const WebReportOptions& options,
                      WebReportResult* result, const WebReportProgress& progress) {
  Result<SiteWriter> site = SiteWriter::Open(dir, std::string(kSiteFormat) + "\n" + options.title);
  if (!site.ok()) return site.status();
  Report report(store, options, *site);
  if (Status s = report.Run(progress, result); !s.ok()) return s;
  if (Status s = site->Finish(); !s.ok()) return s;
  if (result != nullptr) {
    result->pagesWritten = site->pagesWritten();
    result->pagesKept = site->pagesKept();
    result->writtenPaths = site->writtenPaths();
  }
  return Status::Ok();
}

}  // namespace fragtally::web
