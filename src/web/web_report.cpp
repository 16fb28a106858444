#include "web/web_report.h"

#include "common/contrast.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>

#include "common/colour_codes.h"
#include "common/utc_text.h"
#include "files/facts_file.h"
#include "files/store.h"
#include "views/figure_text.h"
#include "views/insights.h"
#include "views/leaderboard.h"
#include "views/main_grids.h"
#include "web/game_view.h"
#include "web/html.h"
#include "web/player_view_pages.h"
#include "web/site_files.h"
#include "web/site_scripts.h"

namespace fragtally::web {
namespace {

// Bumped whenever the pages' shape changes, so that every page is rewritten.
constexpr const char* kSiteFormat = "fragtally web report 3";

constexpr const char* kStyle = R"(body{font-family:"DejaVu Sans",Verdana,sans-serif;font-size:14px;background:#d9d9d9;color:#111;margin:0}
header{background:#333;color:#eee;padding:.5em 1em}
header a{color:#fff;font-weight:bold;text-decoration:none}
main{padding:.5em 1em 2em}
h1{font-size:1.5em}h2{font-size:1.15em;margin-top:1.5em}
table{border-collapse:collapse;background:#ececec;margin:.5em 0}
th,td{border:1px solid #aaa;padding:.2em .5em;text-align:right;white-space:nowrap}
th{background:#c8c8c8}
td.name,th.name{text-align:left;font-weight:bold}
td.t{text-align:left}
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
svg{max-width:100%;height:auto}
header nav{display:inline;margin-left:1.5em}header nav a{margin-right:1em;font-weight:normal}
table{display:block;max-width:100%;overflow-x:auto;width:max-content}
h3.team-red{color:#a00}h3.team-blue{color:#00a}
table.team-red{border-left:4px solid #c00}table.team-blue{border-left:4px solid #00c}
form#search-form input{font-size:1em;padding:.3em;width:20em;max-width:90%}
h1,h2,h3,header,p,dd,li{overflow-wrap:anywhere}
@media (max-width:600px){main{padding:.5em}header{padding:.5em}body{font-size:13px}
dl.summary{grid-template-columns:max-content auto}}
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
          const std::string& pageTitle, std::string_view moreScripts = {}) {
  fmt::format_to(
      Out(out),
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; "
      "style-src 'self'; script-src 'self'; img-src 'self'; base-uri 'none'; "
      "form-action 'none'\">\n"
      "<meta name=\"referrer\" content=\"no-referrer\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>{1} - {2}</title>\n<link rel=\"stylesheet\" href=\"{0}style.css\">\n"
      "<script src=\"{0}sort.js\" defer></script>\n{3}</head>\n<body>\n"
      "<header><a href=\"{0}index.html\">{2}</a><nav><a href=\"{0}maps/index.html\">Maps</a><a href=\"{0}search.html\">Search</a></nav></header>\n"
      "<main>\n",
      root, pageTitle, Escape(siteTitle), moreScripts);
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

// What the pages keep of a map: its figures and its players' within its games.
struct MapPlayer {
  std::int64_t games = 0;
  std::int64_t kills = 0;
  std::int64_t deaths = 0;
  Rating rating;
};

inline constexpr std::size_t kRecentMapGames = 20;
inline constexpr std::size_t kMapTopPlayers = 10;
inline constexpr std::size_t kPlayerPageGames = 10;

struct MapStats {
  std::string name;
  std::int32_t games = 0;
  std::array<std::int64_t, kInsightWeapons> weapons{};
  std::unordered_map<std::int64_t, MapPlayer> players;
  std::vector<std::int32_t> recent;  // the last kRecentMapGames games, oldest first
};

// The weapon with most kills; none without kills.
std::optional<int> Busiest(const std::array<std::int64_t, kInsightWeapons>& weapons) {
  std::optional<int> busiest;
  for (int s = 0; s < kInsightWeapons; ++s) {
    if (weapons[static_cast<std::size_t>(s)] > 0 &&
        (!busiest || weapons[static_cast<std::size_t>(s)] > weapons[static_cast<std::size_t>(*busiest)])) {
      busiest = s;
    }
  }
  return busiest;
}

std::string BusiestText(const std::array<std::int64_t, kInsightWeapons>& weapons) {
  const std::optional<int> busiest = Busiest(weapons);
  return busiest ? fmt::format("{} ({})", Weapon(*busiest),
                               Plural(weapons[static_cast<std::size_t>(*busiest)], "kill"))
                 : std::string("&#8211;");
}

std::string MapLink(std::string_view root, std::int32_t map, const std::string& name) {
  if (map < 0) return "unknown";
  return fmt::format("<a href=\"{}maps/{}.html\">{}</a>", root, map + 1, Escape(name));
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
    if (options_.player) playerView_ = MakePlayerView();
    // The players are joined (keys, aliases.txt) over the whole archive first.
    if (Status merged = MergeStore(store_, merge_); !merged.ok()) return merged;
    Status failed = Status::Ok();
    const Status walked = store_.ForEachGameWithFacts([&](const GameFigures& game,
                                                          const GameFacts& facts) {
      failed = AddGame(game, facts);
      ++done_;
      if (failed.ok() && progress && !progress(done_, total_)) {
        failed = Status::Error(StatusCode::kCancelled, "the web report was stopped");
      }
      return failed.ok();
    });
    if (!failed.ok()) return failed;
    if (!walked.ok()) return walked;
    if (done_ % kGamesPerList != 0) {
      if (Status s = ListPage(lists_); !s.ok()) return s;
    }
    for (std::size_t id = 0; id < board_.players(); ++id) {
      if (Status s = PlayerPage(id); !s.ok()) return s;
      if (Status s = PlayerGamesPages(id); !s.ok()) return s;
    }
    for (std::size_t map = 0; map < maps_.size(); ++map) {
      if (Status s = MapPage(map); !s.ok()) return s;
    }
    if (Status s = MapsIndex(); !s.ok()) return s;
    if (playerView_) {
      if (Status s = playerView_->Finish(); !s.ok()) return s;
    }
    if (Status s = Search(); !s.ok()) return s;
    if (Status s = Index(); !s.ok()) return s;
    if (Status s = site_.Emit("style.css", StyleSheet()); !s.ok()) return s;
    if (Status s = site_.Emit("sort.js", kSortScript); !s.ok()) return s;
    if (Status s = site_.Emit("search.js", kSearchScript); !s.ok()) return s;
    if (result != nullptr) {
      result->games = done_;
      result->players = static_cast<std::int64_t>(board_.players());
    }
    return Status::Ok();
  }

 private:
  Status AddGame(const GameFigures& game, const GameFacts& facts) {
    // The leaderboard rates a team game by its teams and leaves bots unrated.
    board_.Add(game, facts);
    const GameView view = ViewOf(game, facts);
    AddToMap(view);
    AddToPlayers(view, game.number);
    if (Status s = GamePage(game, view); !s.ok()) return s;
    if (playerView_) {
      if (Status s = playerView_->AddGame(game); !s.ok()) return s;
    }
    return ListEntry(game, view);
  }

  // The player's view as the site's first page, framed as every other page.
  std::unique_ptr<PlayerViewPages> MakePlayerView() {
    PlayerViewFrame frame;
    frame.head = [this](std::string& out, std::string_view root, const std::string& title) {
      Head(out, root, options_.title, title);
    };
    frame.tail = [](std::string& out) { Tail(out); };
    frame.playerLink = [this](std::string_view root, const std::string& name) {
      const std::int64_t id = board_.IdOf(name);
      return id < 0 ? ColouredName(name) : PlayerLink(root, id, name);
    };
    frame.leaderboardPage = LeaderboardPage();
    return std::make_unique<PlayerViewPages>(*options_.player, total_, site_, std::move(frame));
  }

  std::string LeaderboardPage() const {
    return options_.player ? kLeaderboardBesidePlayerView : "index.html";
  }

  GameView ViewOf(const GameFigures& game, GameFacts facts) {
    GameView view = GameViewOf(game, std::move(facts), [&](const std::string& name) { return board_.IdOf(name); });
    if (!view.facts.map.empty()) {
      const auto [found, added] = mapIds_.try_emplace(view.facts.map, maps_.size());
      if (added) maps_.push_back(MapStats{view.facts.map, 0, {}, {}, {}});
      view.map = static_cast<std::int32_t>(found->second);
    }
    return view;
  }

  // The map's figures, and its players' ratings over the map's games alone,
  // each game ranking its players by kills - suicides.
  void AddToMap(const GameView& view) {
    if (view.map < 0) return;
    MapStats& map = maps_[static_cast<std::size_t>(view.map)];
    ++map.games;
    map.recent.push_back(done_ + 1);
    if (map.recent.size() > kRecentMapGames) map.recent.erase(map.recent.begin());
    std::vector<Rating> ratings;
    std::vector<std::int64_t> scores;
    for (const Seat& seat : view.seats) {
      MapPlayer& player = map.players[seat.id];
      ++player.games;
      player.kills += seat.row.kills;
      player.deaths += seat.row.deaths;
      for (std::size_t s = 0; s < map.weapons.size(); ++s) map.weapons[s] += seat.row.killsByWeapon[s];
      ratings.push_back(player.rating);
      scores.push_back(seat.row.score);
    }
    UpdateRatings(ratings, scores);
    for (std::size_t i = 0; i < view.seats.size(); ++i) {
      map.players[view.seats[i].id].rating = ratings[i];
    }
  }

  void AddToPlayers(const GameView& view, std::int32_t number) {
    if (games_.size() < board_.players()) {
      games_.resize(board_.players());
      teamKills_.resize(board_.players());
    }
    for (const Seat& seat : view.seats) {
      const auto id = static_cast<std::size_t>(seat.id);
      games_[id].push_back(PlayerGameOf(view, seat, number));
      if (seat.facts.teamKills) {
        teamKills_[id] = teamKills_[id].value_or(0) + *seat.facts.teamKills;
      }
    }
  }

  // A game's page depends on nothing but the game's figures and facts, its
  // players' page numbers, its map's number and whether a newer game exists
  // (and the site's stamp): a hash of these stands for the page, so that a
  // second report does not make the pages of games it already wrote.
  std::uint64_t GameMadeFrom(const GameFigures& game, const GameView& view) const {
    std::uint64_t hash =
        HashBytes(fmt::format("{} {} {}", game.number, game.number < total_, view.map));
    const std::vector<unsigned char> facts = EncodeGameFacts(view.facts);
    hash = HashBytes(std::string_view(reinterpret_cast<const char*>(facts.data()), facts.size()), hash);
    for (const PlayerFigures& p : game.players) {
      hash = HashBytes(p.name, hash);
      hash = HashBytes(fmt::format("\n{}:{}:{}:", board_.IdOf(p.name), fmt::join(p.kills, ","),
                                   fmt::join(p.suicides, ",")),
                       hash);
      for (const VictimFigures& v : p.victims) hash = HashBytes(fmt::format("{},", v.count), hash);
    }
    return hash;
  }

  Status GamePage(const GameFigures& game, const GameView& view) {
    return site_.EmitMadeFrom(fmt::format("games/{}.html", game.number), GameMadeFrom(game, view),
                              [&] { return GameHtml(game, view); });
  }

  static std::string DateText(const GameFacts& facts) {
    if (!facts.playedAt.empty()) return "played " + Escape(facts.playedAt);
    if (facts.storedAt) return "stored " + UtcText(*facts.storedAt);
    return "unknown";
  }

  static std::string TeamScoreText(const GameView& view) {
    if (!view.teams && GametypeWithoutTeams(view.facts.gametype)) {
      return "no teams";
    }
    if (!view.teamGame) return "unknown";
    return fmt::format("red {} &#8211; blue {}", *view.facts.redScore, *view.facts.blueScore);
  }

  std::string WinnerText(const GameView& view, std::string_view root) const {
    if (view.teamGame) {
      return view.winningTeam ? fmt::format("{} team", TeamName(*view.winningTeam)) : "draw";
    }
    if (view.winner) {
      const Seat& seat = view.seats[*view.winner];
      return PlayerLink(root, seat.id, seat.row.name);
    }
    return view.seats.empty() || view.teams ? "unknown" : "draw";
  }

  std::string GameHtml(const GameFigures& game, const GameView& view) {
    const GameFacts& facts = view.facts;
    std::string out;
    out.reserve(8192);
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
    fmt::format_to(
        Out(out),
        "<dl class=\"summary facts\"><dt>Map</dt><dd>{}</dd><dt>Game type</dt><dd>{}</dd>"
        "<dt>Server</dt><dd>{}</dd><dt>Date</dt><dd>{}</dd><dt>Ended</dt><dd>{}</dd>"
        "<dt>Team score</dt><dd>{}</dd><dt>Winner</dt><dd>{}</dd></dl>\n",
        MapLink("../", view.map, facts.map), GametypeText(facts.gametype),
        facts.hostname.empty() ? std::string("unknown") : ColouredName(facts.hostname),
        DateText(facts), facts.exit.empty() ? std::string("unknown") : Escape(facts.exit),
        TeamScoreText(view), WinnerText(view, "../"));

    // One table per team, in the game's order of teams; one table when the
    // game had no teams or they are not known.
    std::array<std::vector<const Seat*>, 5> byTeam;
    for (const Seat& seat : view.seats) byTeam[TeamCode(seat.facts.team)].push_back(&seat);
    const bool grouped = std::count_if(byTeam.begin(), byTeam.end(),
                                       [](const auto& seats) { return !seats.empty(); }) > 1 ||
                         !byTeam[static_cast<std::size_t>(Team::kRed)].empty() ||
                         !byTeam[static_cast<std::size_t>(Team::kBlue)].empty();
    out += "<h2>Scoreboard</h2>\n";
    if (!view.gameScores) out += "<p>Score: kills minus suicides.</p>\n";
    for (const std::uint8_t team : {std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{0},
                                    std::uint8_t{3}, kTeamUnknown}) {
      const std::vector<const Seat*>& seats = byTeam[team];
      if (seats.empty()) continue;
      const std::string_view name = TeamCodeName(team);
      if (grouped) {
        std::string heading = fmt::format("Team {}", name);
        if (team == 1 && facts.redScore) heading += fmt::format(": {}", *facts.redScore);
        if (team == 2 && facts.blueScore) heading += fmt::format(": {}", *facts.blueScore);
        if (team == 0) heading = "Free";
        if (team == 3) heading = "Spectators";
        if (team == kTeamUnknown) heading = "Team unknown";
        fmt::format_to(Out(out), "<h3 class=\"team-{}\">{}</h3>\n", name, heading);
      }
      fmt::format_to(Out(out),
                     "<table class=\"sortable scoreboard team-{}\">\n<thead><tr>"
                     "<th class=\"name\">Name</th><th>Score</th><th>Kills</th><th>Deaths</th>"
                     "<th>Team kills</th><th>Suicides</th><th>Captures</th><th>K/D</th>",
                     name);
      for (int s = 0; s < kInsightWeapons; ++s) fmt::format_to(Out(out), "<th>{}</th>", Weapon(s));
      out += "</tr></thead>\n<tbody>\n";
      for (const Seat* seat : seats) {
        const ScoreboardRow& r = seat->row;
        fmt::format_to(Out(out),
                       "<tr><td class=\"name\">{}</td><td>{}</td><td>{}</td><td>{}</td><td>{}</td>"
                       "<td>{}</td><td>{}</td><td>{}</td>",
                       PlayerLink("../", seat->id, r.name), seat->score, r.kills, r.deaths,
                       seat->facts.teamKills ? fmt::format("{}", *seat->facts.teamKills)
                                             : std::string("&#8211;"),
                       r.suicides, r.captures, KdCell(r.kd));
        for (const std::int64_t k : r.killsByWeapon) fmt::format_to(Out(out), "<td>{}</td>", k);
        out += "</tr>\n";
      }
      out += "</tbody>\n</table>\n";
    }

    // Killers in rows, victims in columns, in the game's name order.
    std::vector<const Seat*> ordered;
    for (const Seat& seat : view.seats) ordered.push_back(&seat);
    std::sort(ordered.begin(), ordered.end(),
              [](const Seat* a, const Seat* b) { return a->row.entry < b->row.entry; });
    out += "<h2>Who killed whom</h2>\n<table class=\"victims\">\n<thead><tr>"
           "<th class=\"name\">Killer \\ victim</th>";
    for (const Seat* victim : ordered) {
      fmt::format_to(Out(out), "<th class=\"name\">{}</th>", ColouredName(victim->row.name));
    }
    out += "</tr></thead>\n<tbody>\n";
    for (const Seat* killer : ordered) {
      const PlayerFigures& k = game.players[killer->row.entry];
      fmt::format_to(Out(out), "<tr><td class=\"name\">{}</td>", PlayerLink("../", killer->id, killer->row.name));
      for (const Seat* victim : ordered) {
        const std::size_t entry = victim->row.entry;
        const std::int64_t count = entry < k.victims.size() ? k.victims[entry].count : 0;
        fmt::format_to(Out(out), "<td>{}</td>", count);
      }
      out += "</tr>\n";
    }
    out += "</tbody>\n</table>\n";
    std::array<std::int64_t, kInsightWeapons> weapons{};
    for (const Seat& seat : view.seats) {
      for (std::size_t s = 0; s < weapons.size(); ++s) weapons[s] += seat.row.killsByWeapon[s];
    }
    fmt::format_to(Out(out), "<p>Busiest weapon: {}.</p>\n", BusiestText(weapons));
    Tail(out);
    return out;
  }

  struct ListItem {
    std::int32_t game = 0;
    std::int32_t map = -1;
    std::string mapName;
    std::string type;
    std::size_t players = 0;
    std::int64_t kills = 0;
    std::string score;
    std::string winner;
  };

  Status ListEntry(const GameFigures& game, const GameView& view) {
    if (view.Playing() >= 2 || options_.allGames) {
      ListItem item;
      item.game = game.number;
      item.map = view.map;
      item.mapName = view.facts.map;
      item.type = view.facts.gametype ? GametypeText(view.facts.gametype) : "&#8211;";
      item.players = view.Playing();
      for (const Seat& seat : view.seats) item.kills += seat.row.kills;
      if (view.teamGame) {
        item.score = fmt::format("{}:{}", *view.facts.redScore, *view.facts.blueScore);
      } else if (!view.seats.empty()) {
        item.score = fmt::format("{}", view.seats.front().score);
      }
      item.winner = WinnerText(view, "../");
      pending_.push_back(std::move(item));
    }
    if (game.number % kGamesPerList == 0) return ListPage(game.number / kGamesPerList);
    return Status::Ok();
  }

  Status ListPage(std::int32_t page) {
    const std::int32_t first = (page - 1) * kGamesPerList + 1;
    const std::int32_t last = std::min(page * kGamesPerList, total_);
    std::string out;
    out.reserve(16384);
    const std::string title = fmt::format("Games {} to {}", first, last);
    Head(out, "../", options_.title, title);
    fmt::format_to(Out(out), "<h1>{}</h1>\n<nav class=\"pages\">", title);
    if (page < lists_) fmt::format_to(Out(out), "<a href=\"list-{}.html\">Newer games</a>", page + 1);
    if (page > 1) fmt::format_to(Out(out), "<a href=\"list-{}.html\">Older games</a>", page - 1);
    out += "</nav>\n";
    if (!options_.allGames) out += "<p>Games of fewer than two players are not listed.</p>\n";
    out += "<table class=\"sortable games\">\n<thead><tr><th>Game</th><th>Map</th><th>Type</th>"
           "<th>Players</th><th>Kills</th><th>Score</th><th class=\"name\">Winner</th></tr>"
           "</thead>\n<tbody>\n";
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
      fmt::format_to(Out(out),
                     "<tr><td><a href=\"{0}.html\">{0}</a></td><td class=\"t\">{1}</td><td class=\"t\">{2}</td><td>{3}</td>"
                     "<td>{4}</td><td>{5}</td><td class=\"name\">{6}</td></tr>\n",
                     it->game, MapLink("../", it->map, it->mapName), it->type, it->players,
                     it->kills, it->score, it->winner);
    }
    out += "</tbody>\n</table>\n";
    Tail(out);
    pending_.clear();
    return site_.Emit(fmt::format("games/list-{}.html", page), out);
  }

  // The names a player has played under. One name per player for now; a
  // merge of players by key or alias lists all of its names here.
  std::vector<std::string> NamesOf(std::size_t id) const { return {board_.NameOf(id)}; }

  // The player's games, newest first, as rows of a table.
  std::string PlayerGameRows(std::size_t id, std::size_t from, std::size_t to, std::string_view root) const {
    const std::vector<PlayerGame>& games = games_[id];
    std::string out;
    for (std::size_t i = to; i > from; --i) {
      const PlayerGame& g = games[i - 1];
      const std::string map = g.map < 0 ? std::string("unknown")
                                        : MapLink(root, g.map, maps_[static_cast<std::size_t>(g.map)].name);
      fmt::format_to(Out(out),
                     "<tr><td><a href=\"{0}games/{1}.html\">{1}</a></td><td class=\"t\">{2}</td>"
                     "<td class=\"t\">{3}</td><td class=\"t\">{4}</td><td>{5}</td></tr>\n",
                     root, g.game, map, TeamCodeName(g.team), ResultText(g), g.score);
    }
    return out;
  }

  static constexpr const char* kPlayerGamesHead =
      "<thead><tr><th>Game</th><th>Map</th><th>Team</th><th>Result</th><th>Score</th></tr></thead>\n";

  std::size_t PlayerGamePages(std::size_t id) const {
    return (games_[id].size() + kGamesPerList - 1) / kGamesPerList;
  }

  // players/N-games-K.html: the player's games (K-1)*kGamesPerList+1 ..
  // K*kGamesPerList in the order played, shown newest first.
  Status PlayerGamesPages(std::size_t id) {
    const std::size_t pages = PlayerGamePages(id);
    const std::string& name = board_.NameOf(id);
    for (std::size_t page = 1; page <= pages; ++page) {
      const std::size_t from = (page - 1) * static_cast<std::size_t>(kGamesPerList);
      const std::size_t to = std::min(games_[id].size(), page * static_cast<std::size_t>(kGamesPerList));
      std::string out;
      out.reserve(8192);
      Head(out, "../", options_.title,
           fmt::format("{} - games {} to {}", Escape(StripColourCodes(name)), from + 1, to));
      fmt::format_to(Out(out), "<h1 class=\"name\"><a href=\"{}.html\">{}</a>: games {} to {} of {}</h1>\n",
                     id + 1, ColouredName(name), from + 1, to, games_[id].size());
      out += "<nav class=\"pages\">";
      if (page < pages) {
        fmt::format_to(Out(out), "<a href=\"{}-games-{}.html\">Newer games</a>", id + 1, page + 1);
      }
      if (page > 1) {
        fmt::format_to(Out(out), "<a href=\"{}-games-{}.html\">Older games</a>", id + 1, page - 1);
      }
      out += "</nav>\n<table class=\"sortable player-games\">\n";
      out += kPlayerGamesHead;
      out += "<tbody>\n" + PlayerGameRows(id, from, to, "../") + "</tbody>\n</table>\n";
      Tail(out);
      if (Status s = site_.Emit(fmt::format("players/{}-games-{}.html", id + 1, page), out); !s.ok()) {
        return s;
      }
    }
    return Status::Ok();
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
        {"Team kills", teamKills_[id] ? fmt::format("{}", *teamKills_[id]) : std::string("unknown")},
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

    out += "<h2>Names</h2>\n<ul class=\"names\">\n";
    for (const std::string& alias : NamesOf(id)) {
      fmt::format_to(Out(out), "<li class=\"name\">{}</li>\n", ColouredName(alias));
    }
    out += "</ul>\n";

    out += "<h2>Kills by weapon</h2>\n<table class=\"weapons\">\n<thead><tr>";
    for (int s = 0; s < kInsightWeapons; ++s) fmt::format_to(Out(out), "<th>{}</th>", Weapon(s));
    out += "</tr></thead>\n<tbody><tr>";
    for (const std::int64_t k : detail.killsByWeapon) fmt::format_to(Out(out), "<td>{}</td>", k);
    out += "</tr></tbody>\n</table>\n";

    const std::size_t played = games_[id].size();
    fmt::format_to(Out(out), "<h2>Games</h2>\n<p>The last {} of {}; <a href=\"{}-games-{}.html\">"
                   "all games, newest first</a>.</p>\n<table class=\"sortable player-games\">\n{}<tbody>\n{}"
                   "</tbody>\n</table>\n",
                   std::min(played, kPlayerPageGames), Plural(static_cast<std::int64_t>(played), "game"),
                   id + 1, PlayerGamePages(id), kPlayerGamesHead,
                   PlayerGameRows(id, played - std::min(played, kPlayerPageGames), played, "../"));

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

  // maps/N.html: N is the map's order of first appearance in the archive,
  // never its name (a log's text).
  Status MapPage(std::size_t index) {
    const MapStats& map = maps_[index];
    std::string out;
    out.reserve(8192);
    Head(out, "../", options_.title, Escape(map.name));
    fmt::format_to(Out(out),
                   "<h1>{}</h1>\n<dl class=\"summary\"><dt>Games</dt><dd>{}</dd>"
                   "<dt>Players</dt><dd>{}</dd><dt>Busiest weapon</dt><dd>{}</dd></dl>\n",
                   Escape(map.name), map.games, map.players.size(), BusiestText(map.weapons));
    struct Entry {
      std::int64_t id;
      const MapPlayer* player;
    };
    std::vector<Entry> entries;
    for (const auto& [id, player] : map.players) entries.push_back({id, &player});
    const auto byName = [&](const Entry& a, const Entry& b) {
      return CompareNames(board_.NameOf(static_cast<std::size_t>(a.id)),
                          board_.NameOf(static_cast<std::size_t>(b.id))) < 0;
    };
    const auto table = [&](std::string_view heading, std::string_view cls, auto better) {
      std::vector<Entry> sorted = entries;
      std::sort(sorted.begin(), sorted.end(), [&](const Entry& a, const Entry& b) {
        if (better(a, b)) return true;
        if (better(b, a)) return false;
        return byName(a, b);
      });
      if (sorted.size() > kMapTopPlayers) sorted.resize(kMapTopPlayers);
      fmt::format_to(Out(out),
                     "<h2>{}</h2>\n<table class=\"sortable {}\">\n<thead><tr><th class=\"name\">Name"
                     "</th><th>Games</th><th>Kills</th><th>Deaths</th><th>K/D</th><th>Rating</th>"
                     "</tr></thead>\n<tbody>\n",
                     heading, cls);
      for (const Entry& e : sorted) {
        const MapPlayer& p = *e.player;
        fmt::format_to(Out(out),
                       "<tr><td class=\"name\">{}</td><td>{}</td><td>{}</td><td>{}</td><td>{}</td>"
                       "<td>{}</td></tr>\n",
                       PlayerLink("../", e.id, board_.NameOf(static_cast<std::size_t>(e.id))),
                       p.games, p.kills, p.deaths, KdCell(KdHundredths(p.kills, p.deaths)),
                       Two(p.rating.Conservative()));
      }
      out += "</tbody>\n</table>\n";
    };
    table("Top players by rating on this map", "map-rating", [](const Entry& a, const Entry& b) {
      return a.player->rating.Conservative() > b.player->rating.Conservative() + kRatingTie;
    });
    table("Top players by K/D on this map", "map-kd", [](const Entry& a, const Entry& b) {
      const auto x = KdHundredths(a.player->kills, a.player->deaths);
      const auto y = KdHundredths(b.player->kills, b.player->deaths);
      if (x != y) return x.has_value() && (!y || *x > *y);
      return a.player->kills > b.player->kills;
    });
    out += "<h2>Last games</h2>\n<p class=\"recent\">";
    for (auto it = map.recent.rbegin(); it != map.recent.rend(); ++it) {
      fmt::format_to(Out(out), "<a href=\"../games/{0}.html\">{0}</a> ", *it);
    }
    out += "</p>\n";
    Tail(out);
    return site_.Emit(fmt::format("maps/{}.html", index + 1), out);
  }

  Status MapsIndex() {
    std::string out;
    out.reserve(4096 + 128 * maps_.size());
    Head(out, "../", options_.title, "Maps");
    out += "<h1>Maps</h1>\n";
    if (maps_.empty()) out += "<p>No game of the archive names its map.</p>\n";
    out += "<table class=\"sortable maps\">\n<thead><tr><th class=\"name\">Map</th><th>Games</th>"
           "<th>Players</th><th>Busiest weapon</th></tr></thead>\n<tbody>\n";
    for (std::size_t i = 0; i < maps_.size(); ++i) {
      fmt::format_to(Out(out),
                     "<tr><td class=\"name\">{}</td><td>{}</td><td>{}</td><td>{}</td></tr>\n",
                     MapLink("../", static_cast<std::int32_t>(i), maps_[i].name), maps_[i].games,
                     maps_[i].players.size(), BusiestText(maps_[i].weapons));
    }
    out += "</tbody>\n</table>\n";
    Tail(out);
    return site_.Emit("maps/index.html", out);
  }

  // search.html and its index: every player's and map's name (colour codes
  // left out) with its page's address.
  Status Search() {
    std::string index = kSearchIndexPrefix;
    index += "{\"players\":[";
    for (std::size_t id = 0; id < board_.players(); ++id) {
      fmt::format_to(Out(index), "{}[{},\"players/{}.html\"]", id == 0 ? "" : ",\n",
                     JsonString(StripColourCodes(board_.NameOf(id))), id + 1);
    }
    index += "],\n\"maps\":[";
    for (std::size_t i = 0; i < maps_.size(); ++i) {
      fmt::format_to(Out(index), "{}[{},\"maps/{}.html\"]", i == 0 ? "" : ",\n",
                     JsonString(maps_[i].name), i + 1);
    }
    index += "]};\n";
    if (Status s = site_.Emit(kSearchIndexFile, index); !s.ok()) return s;

    std::string out;
    Head(out, "", options_.title, "Search",
         fmt::format("<script src=\"{}\" defer></script>\n<script src=\"search.js\" defer></script>\n",
                     kSearchIndexFile));
    out += "<h1>Search players and maps</h1>\n"
           "<form id=\"search-form\" role=\"search\" hidden><input id=\"search\" type=\"search\" "
           "placeholder=\"A player's or a map's name\" aria-label=\"Name\" autocomplete=\"off\">"
           "</form>\n<ul id=\"results\"></ul>\n"
           "<noscript><p>The search needs script. Every player is on the <a href=\"" +
           LeaderboardPage() + "\">leaderboard</a>, every map in the <a href=\"maps/index.html\">maps</a>.</p></noscript>\n";
    Tail(out);
    return site_.Emit("search.html", out);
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
                   "<dt>Busiest weapon</dt><dd>{}</dd><dt>Maps</dt><dd>{}</dd></dl>\n",
                   done_, board_.players(), kills, BusiestText(weapons), maps_.size());
    if (lists_ > 0) {
      fmt::format_to(Out(out), "<p><a href=\"games/list-{}.html\">All games, newest first</a></p>\n",
                     lists_);
    }
    out += "<p><a href=\"maps/index.html\">Maps</a> &#183; <a href=\"search.html\">Search players "
           "and maps</a></p>\n";
    out += "<p>Rating: Weng and Lin's Bayesian approximation (Plackett-Luce model), "
           "&#956; &#8722; 3&#963;; a game's ranking is each player's kills minus suicides.</p>\n";
    Tail(out);
    return site_.Emit(LeaderboardPage(), out);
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
  std::vector<MapStats> maps_;
  std::unordered_map<std::string, std::size_t> mapIds_;
  std::vector<std::vector<PlayerGame>> games_;   // by player id, in the order played
  std::vector<std::optional<std::int64_t>> teamKills_;  // by player id; none known: unknown
  std::unique_ptr<PlayerViewPages> playerView_;  // with a player named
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
