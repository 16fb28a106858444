/*
 * Turns an archive of games into a site of static pages: games, players, maps, lists of games, a
 * leaderboard and a search. WriteWebReport compares the manifest left in the directory with the
 * present program and options, and so picks an update or a full report. A Report then reads the
 * games in order, feeding the player merge, the leaderboard and the tallies of maps and players,
 * and writes a page once what it shows is settled. The merge has to be settled before the first
 * game is added, since player ids number the pages. At the end the tallies go into the manifest,
 * from which the next update goes on.
 */
#include "web/web_report.h"

#include "common/contrast.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <bit>
#include <iterator>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "common/colour_codes.h"
#include "common/file_system.h"
#include "common/plural.h"
#include "common/utc_text.h"
#include "common/utf8.h"
#include "files/aliases_file.h"
#include "files/facts_file.h"
#include "files/store.h"
#include "views/figure_text.h"
#include "stats/insights.h"
#include "views/game_facts_text.h"
#include "stats/leaderboard.h"
#include "views/leaderboard_headings.h"
#include "views/main_grids.h"
#include "views/profile_lines.h"
#include "web/game_view.h"
#include "web/html.h"
#include "web/player_view_pages.h"
#include "web/site_files.h"
#include "web/site_manifest.h"
#include "web/site_scripts.h"

namespace fragtally::web {
namespace {

// Bumped whenever the pages' shape or the bytes of the manifest's state
// change, so that the next report makes every page (made-from differs).
constexpr const char* kSiteFormat = "fragtally web report 4";

#ifndef FRAGTALLY_VERSION
// The version is part of the number MadeFrom returns. Builds that leave it undefined look alike
// there, and then a changed page shape is noticed through kSiteFormat alone.
#define FRAGTALLY_VERSION "unknown"
#endif

// Plain CSS that StyleSheet appends as it stands. It does not pass through fmt, so its braces are
// single, unlike those of the colour rules.
constexpr const char* kStyle =
    R"(body{font-family:"DejaVu Sans",Verdana,sans-serif;font-size:14px;background:#d9d9d9;color:#111;margin:0}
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
  // CodeRgb is dereferenced unchecked, so each code from 0 to 6 must have a colour.
  for (int code = 0; code <= 6; ++code) {
    const Rgb colour = ReadableOn(*CodeRgb(code), kDarkestNameBackground);
    // A doubled brace prints one brace, and two hex digits are kept for small values: code 1 with
    // red 200, green 0 and blue 10 gives .c1{color:#c8000a}.
    fmt::format_to(std::back_inserter(css), ".c{}{{color:#{:02x}{:02x}{:02x}}}", code, colour.red,
                   colour.green, colour.blue);
  }
  css += '\n';
  // This part has to come last. Its rules for narrow screens set main, header and body again with
  // selectors of equal weight, and between equals the later rule wins.
  css += kStyleAfterColours;
  return css;
}

using Out = std::back_insert_iterator<std::string>;

std::string Weapon(int slot) { return std::string(WeaponName(slot)); }

std::string Two(double value) { return TwoDecimals(value); }

// The start of every page; root leads from the page back to the site's top.
void Head(std::string& out, std::string_view root, const std::string& siteTitle,
          const std::string& pageTitle, std::string_view moreScripts = {}) {
  // The site's title is escaped here, but pageTitle, root and moreScripts go in as they are, so a
  // caller must pass a page title that is already HTML. The policy allows the site's own style and
  // script files and nothing inline: pages carry classes instead of style attributes, and a new
  // script needs a file of its own. root is empty for pages at the top and "../" for those one
  // directory down.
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

// Closes the elements Head left open, so the two calls belong together in a page.
void Tail(std::string& out) { out += "</main>\n</body>\n</html>\n"; }

// Page numbers are ids plus one, so id 0 links to players/1.html, and no part of the name reaches
// the address. The id must not be negative: a caller whose name may be unknown checks first, as
// MakePlayerView does.
std::string PlayerLink(std::string_view root, std::int64_t id, std::string_view name) {
  return fmt::format("<a href=\"{}players/{}.html\">{}</a>", root, id + 1, ColouredName(name));
}

std::string KdCell(const std::optional<std::int64_t>& kd) { return KdText(kd, '.'); }

// A line chart of values (none: a gap) over points; labels give each point's
// last game. Numbers only: nothing of a name reaches the drawing.
std::string Chart(const std::vector<std::optional<double>>& values,
                  const std::vector<std::int32_t>& games, std::string_view cssClass,
                  std::string_view label) {
  // The margins leave room for the value labels on the left and the game numbers below. What
  // remains for the lines is 582 wide (640 - 48 - 10) and 146 high (180 - 10 - 24).
  constexpr double kWidth = 640, kHeight = 180, kLeft = 48, kRight = 10, kTop = 10, kBottom = 24;
  std::optional<double> low;
  std::optional<double> high;
  // The first figure sets both low and high, so testing low alone further down tells whether there
  // was one.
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
  // Without a figure the axes still stand, with a text in place of the line. Returning here also
  // keeps games.front() and games.back() from being reached with nothing in them.
  if (!low || values.empty()) {
    out += "<text x=\"60\" y=\"90\">no figures</text></svg>";
    return out;
  }
  // Equal figures would make the divisor in y zero. Widening the range puts them at half height: a
  // constant 2.50 is drawn between the labels 3.50 and 1.50.
  if (*high - *low < 1e-9) {
    *high += 1;
    *low -= 1;
  }
  const double plotW = kWidth - kLeft - kRight;
  const double plotH = kHeight - kTop - kBottom;
  // Spreads the points evenly by their place in the series: three points stand at 48, 339 and 630.
  // A lone point goes to the middle, as values.size() - 1 would be a division by zero.
  const auto x = [&](std::size_t i) {
    return values.size() == 1
               ? kLeft + plotW / 2
               : kLeft + plotW * static_cast<double>(i) / static_cast<double>(values.size() - 1);
  };
  // SVG counts downwards, so the highest value lands at 10, the top margin, and the lowest at 156,
  // on the horizontal axis.
  const auto y = [&](double v) { return kTop + plotH * (*high - v) / (*high - *low); };
  fmt::format_to(Out(out),
                 "<text x=\"2\" y=\"{:.1f}\">{:.2f}</text><text x=\"2\" y=\"{:.1f}\">{:.2f}</text>",
                 kTop + 10, *high, kHeight - kBottom, *low);
  fmt::format_to(Out(out), "<text x=\"{}\" y=\"{}\">game {}</text>", kLeft, kHeight - 6,
                 games.front());
  fmt::format_to(Out(out), "<text x=\"{}\" y=\"{}\" text-anchor=\"end\">game {}</text>",
                 kWidth - kRight, kHeight - 6, games.back());
  std::string points;
  // Writes the points gathered so far as one polyline and starts afresh. Calling it at a missing
  // value leaves a break in the line instead of joining the points on both sides; the call after
  // the loop writes the last run.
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
    // A polyline of a single point shows no line. The dot marks the figure of a chart with one
    // value, and a figure followed by a gap when it begins the chart or comes after another gap.
    if (values.size() == 1 ||
        (i + 1 < values.size() && !values[i + 1] && (i == 0 || !values[i - 1]))) {
      fmt::format_to(Out(out), "<circle class=\"{}\" cx=\"{:.1f}\" cy=\"{:.1f}\" r=\"2\"/>",
                     cssClass, x(i), y(*values[i]));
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

// A change to one of these counts reaches MadeFrom only through kSiteFormat or the version. With
// neither changed, an update would leave pages of the old size beside pages of the new one.
inline constexpr std::size_t kRecentMapGames = 20;
inline constexpr std::size_t kMapTopPlayers = 10;
inline constexpr std::size_t kPlayerPageGames = 10;
// The games of each player the state keeps: the player's last page of games
// (and the games the player's page shows) is made from them in an update.
inline constexpr std::size_t kKeptPlayerGames = kGamesPerList + kPlayerPageGames;

// The whole of this goes into the manifest's state. A new field needs a place in SaveState and the
// same place in LoadReportState, and the initialiser in ViewOf lists the fields in this order.
struct MapStats {
  std::string name;
  std::int32_t games = 0;
  std::array<std::int64_t, kInsightWeapons> weapons{};
  std::unordered_map<std::int64_t, MapPlayer> players;
  std::vector<std::int32_t> recent;  // the last kRecentMapGames games, oldest first
};

// A heading in HTML, its letters beyond ASCII as character references.
std::string HeadingHtml(std::string_view utf8) {
  // Walks the text one sequence at a time: a Greek mu (U+03BC) becomes &#956;, while a single byte
  // passes through Escape. The loop's own step accounts for one byte of a longer sequence, hence
  // length - 1.
  std::string out;
  for (std::size_t at = 0; at < utf8.size(); ++at) {
    char32_t code = 0;
    const std::size_t length = Utf8SequenceAt(utf8, at, &code);
    if (length > 1) {
      fmt::format_to(Out(out), "&#{};", static_cast<std::uint32_t>(code));
      at += length - 1;
    } else {
      out += Escape(utf8.substr(at, 1));
    }
  }
  return out;
}

// Returns HTML, so callers put it in the page without escaping it. When FavouriteWeapon finds
// none, the text is a dash.
std::string BusiestText(const std::array<std::int64_t, kInsightWeapons>& weapons) {
  const std::optional<int> busiest = FavouriteWeapon(weapons);
  return busiest ? fmt::format("{} ({})", Weapon(*busiest),
                               Plural(weapons[static_cast<std::size_t>(*busiest)], "kill"))
                 : std::string("&#8211;");
}

// A negative index stands for a game whose map is not known and gives plain text. Otherwise the
// page number is the index plus one, and the name appears in the link's text alone.
std::string MapLink(std::string_view root, std::int32_t map, const std::string& name) {
  if (map < 0) return "unknown";
  return fmt::format("<a href=\"{}maps/{}.html\">{}</a>", root, map + 1, Escape(name));
}

// One object serves one run: tallies, page counts and the manifest grow in its members and are not
// reset. It keeps references to the store, the options and the writer and a pointer to the
// previous manifest, which must outlive it. After a run that ends stale its manifest is unfinished
// and must not be written.
class Report {
 public:
  // previous: what the site in the directory was made from, when it was
  // made from the same options and program (else a full report).
  Report(Store& store, const WebReportOptions& options, SiteWriter& site,
         const SiteManifest* previous, std::uint64_t madeFrom)
      : store_(store),
        options_(options),
        site_(site),
        previous_(previous),
        merge_({}, options.mergePlainNames),
        board_(true, {}, &merge_) {
    manifest_.madeFrom = madeFrom;
  }

  // Whether the archive's first games are not those the site was made from
  // (a repaired or replaced archive, players joined otherwise): the report
  // stopped, and must be made again in full.
  bool stale() const { return stale_; }
  // The pages the site holds, written or kept.
  std::int64_t pages() const { return pages_ + (playerView_ ? playerView_->pages() : 0); }
  // What the site is now made from.
  const SiteManifest& manifest() const { return manifest_; }

  // Games are read first, and the pages of players, maps and indexes follow, because those show
  // sums known only after the last game. A stale archive is told by an Ok status together with
  // stale(), so the caller has to ask for both; another status means that the report failed or was
  // stopped.
  Status Run(const WebReportProgress& progress, WebReportResult* result) {
    total_ = store_.GameCount();
    // Rounds up: kGamesPerList games fit one list, and one game more needs a second. Knowing the
    // number of lists beforehand lets a list link to a newer one that is not written yet.
    lists_ = (total_ + kGamesPerList - 1) / kGamesPerList;
    if (options_.player) playerView_ = MakePlayerView();
    if (previous_ != nullptr && previous_->games > total_) {
      stale_ = true;  // games were taken out of the archive
      return Status::Ok();
    }
    // An update of an archive that has not grown still runs through: pages whose files are gone
    // are made again, and the others are kept.
    grew_ = previous_ != nullptr && total_ > previous_->games;
    if (previous_ != nullptr) {
      // An update goes on from the state the last report left.
      if (Status s = Continue(); !s.ok() || stale_) return s;
      // This has to come before the new games are added. It leaves the rows of an unfinished last
      // list in pending_, with listNeeded_ set to match, and the new games go on from there.
      if (Status s = OldPages(); !s.ok()) return s;
      // Counting on from the old games matters beyond the progress shown: AddToMap takes done_ + 1
      // as the number of the game being added. For the same reason done_ is raised after AddGame,
      // here and in the full walk.
      done_ = previous_->games;
      // These games are read for the second time. Continue went through them once to settle the
      // merge, which must be done before a player's id is used.
      for (std::int32_t n = previous_->games + 1; n <= total_; ++n) {
        Result<std::pair<GameFigures, GameFacts>> read = ReadGame(n);
        if (!read.ok()) return read.status();
        const auto& [game, facts] = *read;
        if (Status s = AddGame(game, facts); !s.ok()) return s;
        ++done_;
        if (progress && !progress(done_, total_)) {
          return Status::Error(StatusCode::kCancelled, "the web report was stopped");
        }
      }
    } else {
      // The players are joined (keys, aliases.txt) over the whole archive first.
      if (Status merged = MergeStore(store_, merge_); !merged.ok()) return merged;
      // The walk's callback can answer only yes or no, so the status that stopped it is kept out
      // here. It is looked at before the walk's own status, as it holds the actual reason.
      Status failed = Status::Ok();
      const Status walked =
          store_.ForEachGameWithFacts([&](const GameFigures& game, const GameFacts& facts) {
            failed = AddGame(game, facts);
            ++done_;
            if (failed.ok() && progress && !progress(done_, total_)) {
              failed = Status::Error(StatusCode::kCancelled, "the web report was stopped");
            }
            return failed.ok();
          });
      if (!failed.ok()) return failed;
      if (!walked.ok()) return walked;
    }
    // A list that is not full was not closed by ListEntry, so it is written here. ListPage does
    // nothing if that list need not be made, as when an update finds no new games and the file in
    // place.
    if (total_ % kGamesPerList != 0) {
      if (Status s = ListPage(lists_); !s.ok()) return s;
    }
    // Zero in a full report. Then id >= oldPlayers holds for each player below, and previous_,
    // which is null in that case, is not read. In an update the same test keeps new players from
    // indexing past the old list.
    const std::size_t oldPlayers = previous_ != nullptr ? previous_->players.size() : 0;
    for (std::size_t id = 0; id < board_.players(); ++id) {
      const auto [identity, figures] = HashesOf(id);
      const std::int64_t pages = static_cast<std::int64_t>(PlayerGamePages(id));
      // Entries are added in id order, so that the position in the manifest is the player's id.
      // Continue relies on this when it compares.
      manifest_.players.push_back({identity, figures, pages});
      // A player's pages show the player's own figures and rating (which
      // change only with the player's games) and other players' names.
      const bool changed = id >= oldPlayers ||
                           touchedPlayers_.contains(static_cast<std::int64_t>(id)) ||
                           previous_->players[id].figures != figures;
      if (Needs(fmt::format("players/{}.html", id + 1), changed)) {
        if (Status s = PlayerPage(id); !s.ok()) return s;
      }
      // The player's pages of games before the last one are full and keep
      // their links; the last one gains games or a link to a newer one.
      const std::int64_t oldPages = id < oldPlayers ? previous_->players[id].gamePages : 0;
      // (Pages made as the games were read are counted already.)
      for (auto page = static_cast<std::int64_t>(madePages_[id]) + 1; page <= pages; ++page) {
        // Take a player who had two pages of games and still has two after a new game: page 1 is
        // asked for as unchanged and stays, while page 2 is made again because it gained a row.
        if (Needs(fmt::format("players/{}-games-{}.html", id + 1, page),
                  changed && page >= oldPages)) {
          if (Status s = PlayerGamesPage(id, static_cast<std::size_t>(page)); !s.ok()) return s;
        }
      }
    }
    const std::size_t oldMaps = previous_ != nullptr ? previous_->mapGames.size() : 0;
    for (std::size_t map = 0; map < maps_.size(); ++map) {
      // The position is the map's index, as for the players: Continue compares the number of games
      // map by map.
      manifest_.mapGames.push_back(maps_[map].games);
      const bool changed = map >= oldMaps || touchedMaps_.contains(static_cast<std::int32_t>(map));
      if (Needs(fmt::format("maps/{}.html", map + 1), changed)) {
        if (Status s = MapPage(map); !s.ok()) return s;
      }
    }
    if (Needs("maps/index.html", !touchedMaps_.empty())) {
      if (Status s = MapsIndex(); !s.ok()) return s;
    }
    // The search shows every player's shown name and every map's name: for
    // the players and maps of the last report they are the same.
    const bool newNames =
        previous_ == nullptr || board_.players() != oldPlayers || maps_.size() != oldMaps;
    if (playerView_) {
      if (Status s = playerView_->Finish(); !s.ok()) return s;
    }
    if (Needs(kSearchIndexFile, newNames)) {
      if (Status s = SearchIndex(); !s.ok()) return s;
    }
    // This page, the style sheet and the scripts depend on the program and the options alone. A
    // change in those alters MadeFrom and leads to a full report, so an update writes them just
    // when a file is gone.
    if (Needs("search.html", false)) {
      if (Status s = SearchPage(); !s.ok()) return s;
    }
    // The leaderboard also shows the totals of the archive, so one new game is enough to change
    // it, whoever played.
    if (Needs(LeaderboardPage(), grew_)) {
      if (Status s = Index(); !s.ok()) return s;
    }
    if (Needs("style.css", false)) {
      if (Status s = site_.Write("style.css", StyleSheet()); !s.ok()) return s;
    }
    if (Needs("sort.js", false)) {
      if (Status s = site_.Write("sort.js", kSortScript); !s.ok()) return s;
    }
    if (Needs("search.js", false)) {
      if (Status s = site_.Write("search.js", kSearchScript); !s.ok()) return s;
    }
    manifest_.games = total_;
    // Takes the first game and the last three in rising order, leaving out numbers below 1 and
    // those already taken. For two games the candidates are 1, 0, 1 and 2, and prints of 1 and 2
    // are kept. The last entry is thus the last game of the archive, which Continue demands.
    for (const std::int32_t n : {1, total_ - 2, total_ - 1, total_}) {
      if (n < 1 || (!manifest_.fingerprints.empty() && manifest_.fingerprints.back().first >= n))
        continue;
      Result<std::uint64_t> print = FingerprintOf(n);
      if (!print.ok()) return print.status();
      manifest_.fingerprints.emplace_back(n, *print);
    }
    // Taken after the last game is added, because the next update starts from exactly these
    // tallies.
    SaveState();
    if (result != nullptr) {
      // In an update this is still the count of the whole archive, since done_ began at the number
      // of games already reported.
      result->games = done_;
      result->players = static_cast<std::int64_t>(board_.players());
    }
    return Status::Ok();
  }

 private:
  // Counts the page and tells whether to make it: always in a full report;
  // in an update when what it shows changed, or its file is gone.
  bool Needs(const std::string& path, bool changed) {
    // Each call counts one page, so ask once for a page, and ask even when it will probably be
    // kept. The file is looked for only in an update and only if what the page shows is unchanged.
    ++pages_;
    return previous_ == nullptr || changed || !site_.Has(path);
  }

  // The order of the steps matters. The leaderboard takes the game first, so that it knows the
  // players when ViewOf asks for their ids and when AddToPlayers sizes its vectors by
  // board_.players(). The view in turn gives AddToMap the index of the map.
  Status AddGame(const GameFigures& game, const GameFacts& facts) {
    // The leaderboard rates a team game by its teams and leaves bots unrated.
    board_.Add(game, facts);
    const GameView view = ViewOf(game, facts);
    AddToMap(view);
    if (Status s = AddToPlayers(view, game.number); !s.ok()) return s;
    // A full report needs no such marks, as everything counts as changed there.
    if (previous_ != nullptr) Touch(game, view);
    // A game's page shows the game, and a link to the next game when there is one.
    if (Needs(fmt::format("games/{}.html", game.number), true)) {
      if (Status s = site_.Write(fmt::format("games/{}.html", game.number), GameHtml(game, view));
          !s.ok()) {
        return s;
      }
    }
    if (playerView_) {
      if (Status s = playerView_->AddGame(game); !s.ok()) return s;
    }
    return ListEntry(game, view);
  }

  // The player's view as the site's first page, framed as every other page.
  std::unique_ptr<PlayerViewPages> MakePlayerView() {
    // The functions in the frame hold a pointer to this Report and read the leaderboard when they
    // are called, not now. They are owned by playerView_, a member, so they do not outlive what
    // they point to, as long as the Report itself is not copied or moved.
    PlayerViewFrame frame;
    frame.head = [this](std::string& out, std::string_view root, const std::string& title) {
      Head(out, root, options_.title, title);
    };
    frame.tail = [](std::string& out) { Tail(out); };
    frame.playerLink = [this](std::string_view root, const std::string& name) {
      // A name the leaderboard does not know has a negative id and is shown without a link.
      const std::int64_t id = board_.IdOf(name);
      return id < 0 ? ColouredName(name) : PlayerLink(root, id, name);
    };
    frame.leaderboardPage = LeaderboardPage();
    return std::make_unique<PlayerViewPages>(*options_.player, total_, site_, std::move(frame));
  }

  std::string LeaderboardPage() const {
    // With a player named, index.html belongs to the player's view and the leaderboard moves to an
    // address of its own. Links and writes must ask here instead of naming index.html themselves.
    return options_.player ? kLeaderboardBesidePlayerView : "index.html";
  }

  // A game's facts, as the walk hands them over.
  Result<GameFacts> FactsOf(const GameFigures& game) {
    Result<GameFacts> facts = store_.ReadGameFacts(game);
    // Facts that do not have one entry for each player of the figures lose their list of players,
    // while the rest of the facts stays. An empty list is left as it is.
    if (facts.ok() && !facts->players.empty() && facts->players.size() != game.players.size()) {
      facts->players.clear();
    }
    return facts;
  }

  // Game n of the archive with its facts.
  Result<std::pair<GameFigures, GameFacts>> ReadGame(std::int32_t n) {
    std::optional<GameFigures> game = store_.ReadGameFigures(n);
    if (!game) {
      return Status::Error(StatusCode::kArchiveNotReadable,
                           fmt::format("cannot read game {} of games.dat", n));
    }
    Result<GameFacts> facts = FactsOf(*game);
    if (!facts.ok()) return facts.status();
    return std::pair<GameFigures, GameFacts>(std::move(*game), std::move(*facts));
  }

  Result<std::uint64_t> FingerprintOf(std::int32_t n) {
    Result<std::pair<GameFigures, GameFacts>> read = ReadGame(n);
    if (!read.ok()) return read.status();
    const auto& [game, facts] = *read;
    return Fingerprint(game, facts);
  }

  // Loads what the last report left and joins the new games' players to it;
  // stale_ when the archive, the merge of its players or the state are not
  // those the site was made from (nothing is written before this is known).
  Status Continue() {
    for (const auto& [n, print] : previous_->fingerprints) {
      const Result<std::uint64_t> now = n <= total_ ? FingerprintOf(n) : Result<std::uint64_t>(0);
      // A game that cannot be read now counts as changed. The report then falls back to a full one
      // instead of failing at this point.
      if (!now.ok() || *now != print) {
        stale_ = true;
        return Status::Ok();
      }
    }
    // Run ends its list of prints with the last game reported. A manifest without that print
    // cannot show that its last game is still the same, so it is not built upon.
    if (previous_->fingerprints.empty() ||
        previous_->fingerprints.back().first != previous_->games) {
      stale_ = true;
      return Status::Ok();
    }
    if (Status read = merge_.ReadAliasesOf(store_); !read.ok()) return read;
    // One reader passes through the whole state in the order SaveState wrote it: the merge, the
    // leaderboard, then the maps and players of this class. A part read out of turn would take the
    // bytes of another.
    StateReader in(previous_->state);
    if (!merge_.LoadState(in)) {
      stale_ = true;
      return Status::Ok();
    }
    // The new games' names and keys, then the merge made again: the players
    // of the old games must be those they were.
    const std::size_t several = merge_.NamesOfSeveralKeys();
    for (std::int32_t n = previous_->games + 1; n <= total_; ++n) {
      Result<std::pair<GameFigures, GameFacts>> read = ReadGame(n);
      if (!read.ok()) return read.status();
      const auto& [game, facts] = *read;
      merge_.See(game, facts);
    }
    merge_.Finish();
    // The checks stop at the first that fails, and their order is needed: LoadReportState checks
    // its ids against board_.players(), so the leaderboard must be loaded first. done() then
    // requires that no bytes are left over. The two sizes are compared before the loops below
    // index the old manifest by player and by map.
    stale_ = merge_.NamesOfSeveralKeys() != several || !board_.LoadState(in) ||
             !board_.MatchesMerge() || !LoadReportState(in) || !in.done() ||
             board_.players() != previous_->players.size() ||
             maps_.size() != previous_->mapGames.size();
    // No new game has been added yet, so the loaded figures must give exactly the old numbers. A
    // differing identity shows that the new games' names or keys changed who an old player is.
    for (std::size_t id = 0; !stale_ && id < board_.players(); ++id) {
      const auto [identity, figures] = HashesOf(id);
      stale_ = identity != previous_->players[id].identity ||
               figures != previous_->players[id].figures ||
               static_cast<std::int64_t>(PlayerGamePages(id)) != previous_->players[id].gamePages;
    }
    for (std::size_t map = 0; !stale_ && map < maps_.size(); ++map) {
      stale_ = maps_[map].games != previous_->mapGames[map];
    }
    // A player's earlier pages of games are not in the state: one gone
    // takes a full report.
    for (std::size_t id = 0; !stale_ && id < board_.players(); ++id) {
      const std::size_t pages = PlayerGamePages(id);
      for (std::size_t page = 1; !stale_ && page < pages; ++page) {
        // Counted from 0, a page begins at game (page - 1) * kGamesPerList. If that is below
        // gamesBefore_, part of the page is not in the state and its file must still be there. The
        // last page is left out of the check: of 3 * kGamesPerList games the state holds the last
        // kGamesPerList + 10, which covers page 3.
        if ((page - 1) * static_cast<std::size_t>(kGamesPerList) < gamesBefore_[id]) {
          stale_ = !site_.Has(fmt::format("players/{}-games-{}.html", id + 1, page));
        }
      }
    }
    return Status::Ok();
  }

  // In an update, the pages of the games and lists the last report made:
  // the last game's (which gains a link to the next) and its list (which
  // gains games or a link), and any whose file is gone.
  Status OldPages() {
    const std::int32_t old = previous_->games;
    for (std::int32_t n = 1; n <= old; ++n) {
      // The last old game is made again when the archive grew. Any other game is read just when
      // its page has to be replaced, so a usual update reads few of the old ones.
      if (!Needs(fmt::format("games/{}.html", n), grew_ && n == old)) continue;
      Result<std::pair<GameFigures, GameFacts>> read = ReadGame(n);
      if (!read.ok()) return read.status();
      const auto& [game, facts] = *read;
      const GameView view = ViewOf(game, facts);
      if (Status s = site_.Write(fmt::format("games/{}.html", n), GameHtml(game, view)); !s.ok()) {
        return s;
      }
    }
    // Gives the list that holds game old: with kGamesPerList games it is list 1, with one more it
    // is list 2. WriteWebReport drops a manifest without games, so old is at least 1.
    const std::int32_t lastList = (old - 1) / kGamesPerList + 1;
    for (std::int32_t page = 1; page <= lastList; ++page) {
      // AddListItem and ListPage both look at this flag, so it has to be set for each list before
      // its games are read.
      listNeeded_ = Needs(fmt::format("games/list-{}.html", page), grew_ && page == lastList);
      if (!listNeeded_) continue;
      // The last list ends at the last old game. The rows after that come from AddGame, which
      // would otherwise add the same games twice.
      const std::int32_t last = std::min(old, page * kGamesPerList);
      for (std::int32_t n = (page - 1) * kGamesPerList + 1; n <= last; ++n) {
        Result<std::pair<GameFigures, GameFacts>> read = ReadGame(n);
        if (!read.ok()) return read.status();
        const auto& [game, facts] = *read;
        AddListItem(game, ViewOf(game, facts));
      }
      // The last list goes on with the new games when it is not full.
      if (last == page * kGamesPerList) {
        if (Status s = ListPage(page); !s.ok()) return s;
      }
    }
    // A full last list is written already, and the next game begins a new one, for which ListEntry
    // sets the flag. If the list has room, the flag is kept, since its remaining games and the
    // final ListPage call depend on it.
    listNeeded_ = listNeeded_ && old % kGamesPerList != 0;
    return Status::Ok();
  }

  // The game's figures and facts, as a number.
  static std::uint64_t Fingerprint(const GameFigures& game, const GameFacts& facts) {
    // Each step passes the hash so far on to the next, so the order of players and fields counts
    // as well. Names are preceded by their length and counts by a mark, so that one field cannot
    // run into the next and give the bytes of another game.
    std::uint64_t hash = HashBytes(fmt::format("{} {}\n", game.number, game.players.size()));
    const std::vector<unsigned char> encoded = EncodeGameFacts(facts);
    hash = HashBytes(
        std::string_view(reinterpret_cast<const char*>(encoded.data()), encoded.size()), hash);
    for (const PlayerFigures& p : game.players) {
      hash = HashBytes(fmt::format("{}:{}\n", p.name.size(), p.name), hash);
      hash = HashBytes(fmt::format("{}:{}:{}:", fmt::join(p.kills, ","), fmt::join(p.suicides, ","),
                                   p.victims.size()),
                       hash);
      for (const VictimFigures& v : p.victims) hash = HashBytes(fmt::format("{},", v.count), hash);
    }
    return hash;
  }

  // Who the player is (what other pages show of them), and their figures
  // (what changes when they play).
  std::pair<std::uint64_t, std::uint64_t> HashesOf(std::size_t id) const {
    // The two numbers are kept apart so that Continue can check both, while Run compares the
    // figures alone to see whether a player's pages changed.
    const LeaderboardRow row = board_.RowOf(id);
    std::uint64_t identity = HashBytes(fmt::format("{}:{}\n", row.name.size(), row.name));
    identity =
        HashBytes(row.key ? fmt::format("{}:{}\n", row.key->size(), *row.key) : "-\n", identity);
    for (const std::string& name : row.names) {
      identity = HashBytes(fmt::format("{}:{}\n", name.size(), name), identity);
    }
    const std::size_t played = PlayedCount(id);
    // An unknown figure is hashed as -1, which no real count gives. A player whose team kills
    // become known to be 0 therefore differs from one for whom they are unknown.
    const std::int64_t teamKills = id < teamKills_.size() && teamKills_[id] ? *teamKills_[id] : -1;
    // Ratings go in as the bits of the double, so that a difference too small for rounded text is
    // still noticed. The number of the last game is part of the text, because a player's page
    // links to it.
    const std::uint64_t figures = HashBytes(
        fmt::format("{} {} {} {} {} {:016x} {:016x} {} {} {} {} {} {}", row.games, row.kills,
                    row.deaths, row.suicides, row.captures, std::bit_cast<std::uint64_t>(row.mu),
                    std::bit_cast<std::uint64_t>(row.sigma), row.teamKills.value_or(-1),
                    row.bot ? (*row.bot ? 1 : 0) : -1, fmt::join(board_.KillsByWeaponOf(id), ","),
                    played, played == 0 ? 0 : GameAt(id, played - 1).game, teamKills));
    return {identity, figures};
  }

  // The state an update goes on from: the merge, the leaderboard, the maps
  // and of each player the last games and team kills.
  void SaveState() {
    // Fields are written one after another without names or marks, so LoadReportState has to read
    // the same fields in the same order. A change on one side needs the same change on the other
    // and a new kSiteFormat.
    StateWriter out;
    merge_.SaveState(out);
    board_.SaveState(out);
    out.U64(maps_.size());
    for (const MapStats& map : maps_) {
      out.Text(map.name);
      out.I64(map.games);
      for (const std::int64_t k : map.weapons) out.I64(k);
      out.U64(map.players.size());
      // The map hands out its players in no fixed order. That does no harm to loading, since each
      // entry carries the id it belongs to.
      for (const auto& [id, player] : map.players) {
        out.U64(static_cast<std::uint64_t>(id));
        out.I64(player.games);
        out.I64(player.kills);
        out.I64(player.deaths);
        out.F64(player.rating.mu);
        out.F64(player.rating.sigma);
      }
      out.U64(map.recent.size());
      for (const std::int32_t n : map.recent) out.I64(n);
    }
    out.U64(games_.size());
    for (std::size_t id = 0; id < games_.size(); ++id) {
      const std::size_t played = PlayedCount(id);
      // games_ is trimmed only when a page of games is completed, so it may hold more than this.
      // The number played is written beside the number kept, and their difference tells the reader
      // how many games come before.
      const std::size_t kept = std::min(played, kKeptPlayerGames);
      out.U64(played);
      out.U64(kept);
      for (std::size_t i = played - kept; i < played; ++i) {
        const PlayerGame& g = GameAt(id, i);
        out.I64(g.game);
        out.I64(g.map);
        out.I64(g.score);
        out.U64(g.team);
        out.I64(g.outcome);
        out.Bool(g.teamGame);
        out.Bool(g.teams);
        out.I64(g.place);
        out.I64(g.of);
      }
      out.Optional(teamKills_[id]);
    }
    manifest_.state = out.bytes();
  }

  bool LoadReportState(StateReader& in) {
    maps_.resize(in.Count(15));
    for (std::size_t m = 0; m < maps_.size() && in.ok(); ++m) {
      MapStats& map = maps_[m];
      map.name = in.Text();
      map.games = static_cast<std::int32_t>(in.I64());
      for (std::int64_t& k : map.weapons) k = in.I64();
      const std::size_t players = in.Count(20);
      for (std::size_t i = 0; i < players && in.ok(); ++i) {
        // The id has to be below the number of players, which is why the leaderboard is loaded
        // before this.
        MapPlayer& player = map.players[static_cast<std::int64_t>(in.Index(board_.players()))];
        player.games = in.I64();
        player.kills = in.I64();
        player.deaths = in.I64();
        player.rating.mu = in.F64();
        player.rating.sigma = in.F64();
      }
      map.recent.resize(in.Count(1));
      for (std::int32_t& n : map.recent) n = static_cast<std::int32_t>(in.I64());
      // mapIds_ is not saved but built again here, with each map under its old index and so under
      // its old page number. A name that comes twice cannot come from SaveState, and the state is
      // refused.
      if (!mapIds_.try_emplace(map.name, m).second) return false;
    }
    const std::size_t players = in.Count(3);
    // The vectors below are indexed by player id and share one size, so another number of players
    // than the leaderboard's makes the state unusable.
    if (players != board_.players()) return false;
    games_.resize(players);
    gamesBefore_.resize(players);
    teamKills_.resize(players);
    madePages_.resize(players);
    for (std::size_t id = 0; id < players && in.ok(); ++id) {
      const std::size_t played = static_cast<std::size_t>(in.U64());
      games_[id].resize(in.Count(9));
      // More games kept than played would make the subtraction below wrap round to a huge number.
      if (games_[id].size() > played) return false;
      // With 130 games played and 60 kept this is 70, and GameAt(id, 129) then reads the last of
      // the 60, at index 59.
      gamesBefore_[id] = played - games_[id].size();
      for (PlayerGame& g : games_[id]) {
        g.game = static_cast<std::int32_t>(in.I64());
        g.map = static_cast<std::int32_t>(in.I64());
        g.score = in.I64();
        g.team = static_cast<std::uint8_t>(in.Index(kTeamUnknown + 1));
        g.outcome = static_cast<std::int8_t>(in.I64());
        g.teamGame = in.Bool();
        g.teams = in.Bool();
        g.place = static_cast<std::int32_t>(in.I64());
        g.of = static_cast<std::int32_t>(in.I64());
        // -1 stands for an unknown map; beyond that the index has to lie within maps_, because
        // PlayerGameRows uses it without a further check.
        if (g.map < -1 || g.map >= static_cast<std::int32_t>(maps_.size())) return false;
      }
      teamKills_[id] = in.Optional<std::int64_t>();
    }
    return in.ok();
  }

  // A game the previous report did not have: its players and map change.
  void Touch(const GameFigures& game, const GameView& view) {
    for (const Seat& seat : view.seats) touchedPlayers_.insert(seat.id);
    // Marks those named in the figures as well, in case one has no seat in the view. An unknown
    // name gives a negative id, which does no harm: the set is only asked for the ids of real
    // players.
    for (const PlayerFigures& p : game.players) touchedPlayers_.insert(board_.IdOf(p.name));
    if (view.map >= 0) touchedMaps_.insert(view.map);
  }

  GameView ViewOf(const GameFigures& game, GameFacts facts) {
    GameView view = GameViewOf(game, std::move(facts),
                               [&](const std::string& name) { return board_.IdOf(name); });
    if (!view.facts.map.empty()) {
      // A name not met before takes the next index, which is also its page number less one. Games
      // must therefore come in the archive's order, or maps would change their addresses. A game
      // that names no map adds nothing here.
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
    // done_ still counts the games before this one, so done_ + 1 is its number. The oldest entry
    // stands in front and falls out once the list is too long.
    map.recent.push_back(done_ + 1);
    if (map.recent.size() > kRecentMapGames) map.recent.erase(map.recent.begin());
    // The players' ratings are gathered first and written back after UpdateRatings, because the
    // game is rated as a whole: each player is measured against the others' ratings from before
    // it. Both loops go through the seats in the same order, which ties ratings[i] to its player.
    std::vector<Rating> ratings;
    std::vector<std::int64_t> scores;
    for (const Seat& seat : view.seats) {
      MapPlayer& player = map.players[seat.id];
      ++player.games;
      player.kills += seat.row.kills;
      player.deaths += seat.row.deaths;
      for (std::size_t s = 0; s < map.weapons.size(); ++s)
        map.weapons[s] += seat.row.killsByWeapon[s];
      ratings.push_back(player.rating);
      scores.push_back(seat.row.score);
    }
    UpdateRatings(ratings, scores);
    for (std::size_t i = 0; i < view.seats.size(); ++i) {
      map.players[view.seats[i].id].rating = ratings[i];
    }
  }

  // The number of games the player played, and the i-th (from 0; only the
  // last kKeptPlayerGames after an update).
  std::size_t PlayedCount(std::size_t id) const {
    // Counts the games trimmed from memory too, so pages and links stay right after a trim. A
    // player not entered in games_ yet has none.
    return id < games_.size() ? gamesBefore_[id] + games_[id].size() : 0;
  }
  const PlayerGame& GameAt(std::size_t id, std::size_t i) const {
    // The index counts from the player's first game, not from the first one kept. It must be at
    // least gamesBefore_[id], as the unsigned subtraction would wrap round for an earlier game.
    return games_[id][i - gamesBefore_[id]];
  }

  Status AddToPlayers(const GameView& view, std::int32_t number) {
    // The four vectors share the player id as index and grow together. New players start without
    // games, pages or known team kills.
    if (games_.size() < board_.players()) {
      games_.resize(board_.players());
      gamesBefore_.resize(board_.players());
      teamKills_.resize(board_.players());
      madePages_.resize(board_.players());
    }
    for (const Seat& seat : view.seats) {
      const auto id = static_cast<std::size_t>(seat.id);
      games_[id].push_back(PlayerGameOf(view, seat, number));
      // The sum stays empty until a game tells the figure, so a page can say "unknown" instead of
      // 0. Games without it add nothing afterwards.
      if (seat.facts.teamKills) {
        teamKills_[id] = teamKills_[id].value_or(0) + *seat.facts.teamKills;
      }
      // A page of the player's games is whole, and has a newer one, once a
      // game after it comes: it is made then, so that only the player's
      // last games are kept, however long the archive.
      const std::size_t played = PlayedCount(id);
      // Holds for the first game of a new page. When a player's game kGamesPerList + 1 arrives,
      // page 1 is complete, and since PlayerGamePages already says 2, its link to the newer page
      // is written too.
      if (played > 1 && (played - 1) % kGamesPerList == 0) {
        const std::size_t page = (played - 1) / kGamesPerList;
        // Run begins its own loop over the player's pages after this number, so that a page
        // written here is not written again.
        madePages_[id] = page;
        if (Needs(fmt::format("players/{}-games-{}.html", id + 1, page), true)) {
          if (Status s = PlayerGamesPage(id, page); !s.ok()) return s;
        }
        // Trimming has to wait until the page is written, as its rows are read from these games.
        // What stays is enough for a whole page and the games shown on the player's own page.
        if (games_[id].size() > kKeptPlayerGames) {
          const std::size_t drop = games_[id].size() - kKeptPlayerGames;
          games_[id].erase(games_[id].begin(),
                           games_[id].begin() + static_cast<std::ptrdiff_t>(drop));
          gamesBefore_[id] += drop;
        }
      }
    }
    return Status::Ok();
  }

  static std::string DateText(const GameFacts& facts) {
    // The first word tells which date it is: when the game was played, or, lacking that, when it
    // was stored. The first is text from the facts and is escaped.
    if (!facts.playedAt.empty()) return "played " + Escape(facts.playedAt);
    if (facts.storedAt) return "stored " + UtcText(*facts.storedAt);
    return "unknown";
  }

  static std::string TeamScoreText(const GameView& view) {
    // "no teams" needs both signs, a view without teams and a game type that has none. With just
    // one of them the score is called unknown.
    if (!view.teams && GametypeWithoutTeams(view.facts.gametype)) {
      return "no teams";
    }
    if (!view.teamGame) return "unknown";
    // Both scores are read unchecked, so teamGame may be set only when the facts have the two of
    // them. AddListItem depends on the same rule.
    return fmt::format("red {} &#8211; blue {}", *view.facts.redScore, *view.facts.blueScore);
  }

  std::string WinnerText(const GameView& view, std::string_view root) const {
    // Returns HTML. A team game without a winning team is a draw. Otherwise a single winner gets a
    // link, and without one the answer is "unknown" if nobody has a seat or there were teams whose
    // result is not known, else "draw".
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
    // total_ is known from the start, so the link is written before the next game is read. Once an
    // update adds a game, this answer changes for the last old page, which is why OldPages makes
    // it again.
    if (game.number < total_) {
      fmt::format_to(Out(out), "<a href=\"{}.html\">Newer game</a>", game.number + 1);
    }
    // Game kGamesPerList is the last of list 1 and the game after it the first of list 2.
    // ListEntry reckons in the same way, so the link leads to the list with this game.
    fmt::format_to(Out(out), "<a href=\"list-{}.html\">Games list</a></nav>\n",
                   (game.number - 1) / kGamesPerList + 1);
    fmt::format_to(
        Out(out),
        "<dl class=\"summary facts\"><dt>Map</dt><dd>{}</dd><dt>Game type</dt><dd>{}</dd>"
        "<dt>Server</dt><dd>{}</dd><dt>Date</dt><dd>{}</dd><dt>Ended</dt><dd>{}</dd>"
        "<dt>Team score</dt><dd>{}</dd><dt>Winner</dt><dd>{}</dd></dl>\n",
        MapLink("../", view.map, facts.map), GametypeName(facts.gametype),
        facts.hostname.empty() ? std::string("unknown") : ColouredName(facts.hostname),
        DateText(facts), facts.exit.empty() ? std::string("unknown") : Escape(facts.exit),
        TeamScoreText(view), WinnerText(view, "../"));

    // One table per team, in the game's order of teams; one table when the
    // game had no teams or they are not known.
    std::array<std::vector<const Seat*>, 5> byTeam;
    // The team code is the index, so it has to be below 5, and that includes kTeamUnknown. The
    // pointers lead into view.seats, which does not change while the page is made.
    for (const Seat& seat : view.seats) byTeam[TeamCode(seat.facts.team)].push_back(&seat);
    // Headings are needed when the players fall into more than one group, or when one of them is
    // red or blue. If all are free, or all of unknown team, a single table stands without a
    // heading.
    const bool grouped = std::count_if(byTeam.begin(), byTeam.end(),
                                       [](const auto& seats) { return !seats.empty(); }) > 1 ||
                         !byTeam[static_cast<std::size_t>(Team::kRed)].empty() ||
                         !byTeam[static_cast<std::size_t>(Team::kBlue)].empty();
    out += "<h2>Scoreboard</h2>\n";
    if (!view.gameScores) out += "<p>Score: kills minus suicides.</p>\n";
    for (const std::uint8_t team :
         {std::uint8_t{1}, std::uint8_t{2}, std::uint8_t{0}, std::uint8_t{3}, kTeamUnknown}) {
      const std::vector<const Seat*>& seats = byTeam[team];
      if (seats.empty()) continue;
      const std::string_view name = TeamCodeName(team);
      if (grouped) {
        std::string heading = fmt::format("Team {}", name);
        if (team == 1 && facts.redScore) heading += fmt::format(": {}", *facts.redScore);
        if (team == 2 && facts.blueScore) heading += fmt::format(": {}", *facts.blueScore);
        // Codes other than red and blue replace the heading made above, as "Team" before their
        // name would not fit.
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
      // One heading per weapon slot. The row cells below run through killsByWeapon in the same
      // order, so columns and figures stay together.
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
    // The entry is the player's index in game.players, and the figures of victims are indexed by
    // it as well. Sorting rows and columns alike puts each player's kills of themselves on the
    // diagonal.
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
      fmt::format_to(Out(out), "<tr><td class=\"name\">{}</td>",
                     PlayerLink("../", killer->id, killer->row.name));
      for (const Seat* victim : ordered) {
        const std::size_t entry = victim->row.entry;
        // The list of victims may be shorter than the list of players; those beyond its end were
        // not killed by this player and count 0.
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

  // Rows are kept as finished text because the game's view is gone when the list is written. The
  // type and the winner are HTML already, while mapName is raw and is escaped by MapLink.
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
    // The first game of a list decides whether its rows are gathered at all, and the last one
    // writes the page. Games must therefore come in order and without a break.
    if ((game.number - 1) % kGamesPerList == 0) {
      // A list page shows its games and a link to the next list: in an
      // update, the list of the last game reported and those after it change.
      const std::int32_t page = (game.number - 1) / kGamesPerList + 1;
      listNeeded_ = Needs(fmt::format("games/list-{}.html", page), true);
    }
    AddListItem(game, view);
    if (game.number % kGamesPerList == 0) return ListPage(game.number / kGamesPerList);
    return Status::Ok();
  }

  void AddListItem(const GameFigures& game, const GameView& view) {
    // A list is bounded by game numbers, not by rows. A game left out for having fewer than two
    // players still takes its place, so a page may show fewer rows than its title spans.
    if (listNeeded_ && (view.Playing() >= 2 || options_.allGames)) {
      ListItem item;
      item.game = game.number;
      item.map = view.map;
      item.mapName = view.facts.map;
      item.type = view.facts.gametype ? GametypeName(view.facts.gametype) : "&#8211;";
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
  }

  Status ListPage(std::int32_t page) {
    // Nothing is pending in this case, because AddListItem looks at the same flag.
    if (!listNeeded_) return Status::Ok();
    const std::int32_t first = (page - 1) * kGamesPerList + 1;
    const std::int32_t last = std::min(page * kGamesPerList, total_);
    std::string out;
    out.reserve(16384);
    const std::string title = fmt::format("Games {} to {}", first, last);
    Head(out, "../", options_.title, title);
    fmt::format_to(Out(out), "<h1>{}</h1>\n<nav class=\"pages\">", title);
    if (page < lists_)
      fmt::format_to(Out(out), "<a href=\"list-{}.html\">Newer games</a>", page + 1);
    if (page > 1) fmt::format_to(Out(out), "<a href=\"list-{}.html\">Older games</a>", page - 1);
    out += "</nav>\n";
    if (!options_.allGames) out += "<p>Games of fewer than two players are not listed.</p>\n";
    out += "<table class=\"sortable games\">\n<thead><tr><th>Game</th><th>Map</th><th>Type</th>"
           "<th>Players</th><th>Kills</th><th>Score</th><th class=\"name\">Winner</th></tr>"
           "</thead>\n<tbody>\n";
    // Rows were added oldest first and are shown newest first.
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
      fmt::format_to(
          Out(out),
          "<tr><td><a href=\"{0}.html\">{0}</a></td><td class=\"t\">{1}</td><td class=\"t\">{2}</td><td>{3}</td>"
          "<td>{4}</td><td>{5}</td><td class=\"name\">{6}</td></tr>\n",
          it->game, MapLink("../", it->map, it->mapName), it->type, it->players, it->kills,
          it->score, it->winner);
    }
    out += "</tbody>\n</table>\n";
    Tail(out);
    // The next list starts with no rows, even if writing this one fails.
    pending_.clear();
    return site_.Write(fmt::format("games/list-{}.html", page), out);
  }

  // The names a player has played under. One name per player for now; a
  // merge of players by key or alias lists all of its names here.
  std::vector<std::string> NamesOf(std::size_t id) const { return {board_.NameOf(id)}; }

  // The player's games, newest first, as rows of a table.
  std::string PlayerGameRows(std::size_t id, std::size_t from, std::size_t to,
                             std::string_view root) const {
    std::string out;
    // Counts down with i one above the game shown. An unsigned index that ran down to the game
    // itself could not fall below 0 to end the loop.
    for (std::size_t i = to; i > from; --i) {
      const PlayerGame& g = GameAt(id, i - 1);
      const std::string map =
          g.map < 0 ? std::string("unknown")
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
    return (PlayedCount(id) + kGamesPerList - 1) / kGamesPerList;
  }

  // players/N-games-K.html: the player's games (K-1)*kGamesPerList+1 ..
  // K*kGamesPerList in the order played, shown newest first. A page shows
  // nothing of the games after it but a link to the next page, so that a
  // new game changes only the player's last page (and the one before it
  // when the game begins a page).
  Status PlayerGamesPage(std::size_t id, std::size_t page) {
    const std::size_t pages = PlayerGamePages(id);
    const std::string& name = board_.NameOf(id);
    {
      // Counted from 0 with the end left out: page 2 begins at kGamesPerList, and its title says
      // one more. Called from AddToPlayers, the player already has one game beyond the page, and
      // the minimum stops at the page's end.
      const std::size_t from = (page - 1) * static_cast<std::size_t>(kGamesPerList);
      const std::size_t to =
          std::min(PlayedCount(id), page * static_cast<std::size_t>(kGamesPerList));
      std::string out;
      out.reserve(8192);
      Head(out, "../", options_.title,
           fmt::format("{} - games {} to {}", Escape(StripColourCodes(name)), from + 1, to));
      fmt::format_to(Out(out),
                     "<h1 class=\"name\"><a href=\"{}.html\">{}</a>: games {} to {}</h1>\n", id + 1,
                     ColouredName(name), from + 1, to);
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
      return site_.Write(fmt::format("players/{}-games-{}.html", id + 1, page), out);
    }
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

    out += "<h2>Profile</h2>\n<table class=\"profile\">\n<tbody>\n";
    // The profile's lines as every front end words them; a name links to its
    // player, a game to its page, and a figure that does not exist is a dash
    // (the K/D's as the leaderboard's).
    const auto profileRow = [&](std::string_view label, const std::string& value) {
      fmt::format_to(Out(out), "<tr><th>{}</th><td>{}</td></tr>\n", label, value);
    };
    // A row's value is HTML by the time it reaches profileRow, so each branch escapes its text or
    // builds a link. The order of the tests matters, as a line with a name is linked whatever its
    // label says.
    for (const ProfileLine& line : ProfileLines(p, '.')) {
      std::string value;
      if (!line.name.empty()) {
        value = PlayerLink("../", board_.IdOf(line.name), line.name) + Escape(line.text);
      } else if (line.label == "Best game" && p.bestGame) {
        // The line's text has to begin with the same "game N" as built here: that many characters
        // are cut off and put back as a link. If the wording in ProfileLines changes, this must
        // change with it.
        const std::string game = fmt::format("game {}", p.bestGame->game);
        value = fmt::format("<a href=\"../games/{}.html\">{}</a>{}", p.bestGame->game, game,
                            Escape(std::string_view(line.text).substr(game.size())));
      } else if (line.text == kNoRatioText && line.label != "K/D") {
        value = "&#8211;";
      } else {
        value = Escape(line.text);
      }
      profileRow(line.label, value);
      // The player's team kills come from this class's own sum and not from the profile, so their
      // row is slipped in behind the line with this label. If the label changes, the row
      // disappears.
      if (line.label == "Captures") {
        profileRow("Team kills",
                   teamKills_[id] ? fmt::format("{}", *teamKills_[id]) : std::string("unknown"));
      }
    }
    profileRow("Last game",
               fmt::format("<a href=\"../games/{0}.html\">game {0}</a>", detail.lastGame));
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

    const std::size_t played = PlayedCount(id);
    // A player with 25 games gets rows 15 to 24, one with 3 gets all three. The link leads to the
    // highest page number, which holds the newest games.
    fmt::format_to(
        Out(out),
        "<h2>Games</h2>\n<p>The last {} of {}; <a href=\"{}-games-{}.html\">"
        "all games, newest first</a>.</p>\n<table class=\"sortable player-games\">\n{}<tbody>\n{}"
        "</tbody>\n</table>\n",
        std::min(played, kPlayerPageGames), Plural(static_cast<std::int64_t>(played), "game"),
        id + 1, PlayerGamePages(id), kPlayerGamesHead,
        PlayerGameRows(id, played - std::min(played, kPlayerPageGames), played, "../"));

    // The three vectors grow together, one entry per point, as Chart places the values by index
    // and takes its labels from the first and last of games.
    std::vector<std::optional<double>> kd;
    std::vector<std::optional<double>> rating;
    std::vector<std::int32_t> games;
    std::int32_t perPoint = 1;
    for (const SeriesPoint& point : detail.series) {
      // The K/D comes in hundredths, so 150 is drawn as 1.5. A point without one stays empty and
      // makes a gap in the line.
      const std::optional<std::int64_t> h = KdHundredths(point.kills, point.deaths);
      kd.push_back(h ? std::optional<double>(static_cast<double>(*h) / 100.0) : std::nullopt);
      rating.push_back(point.rating);
      games.push_back(point.lastGame);
      // A point may stand for several games. The largest group decides the wording, so "game by
      // game" is said only if no point covers more than one.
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
    return site_.Write(fmt::format("players/{}.html", id + 1), out);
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
    // The pointers lead into map.players, which stays unchanged while the page is made. Its order
    // is not fixed, so what decides the order of the rows is the sorting below.
    std::vector<Entry> entries;
    for (const auto& [id, player] : map.players) entries.push_back({id, &player});
    // Players shown by the same name go by their page's number.
    const auto byName = [&](const Entry& a, const Entry& b) {
      const int order = CompareNames(board_.NameOf(static_cast<std::size_t>(a.id)),
                                     board_.NameOf(static_cast<std::size_t>(b.id)));
      return order != 0 ? order < 0 : a.id < b.id;
    };
    // Each table sorts a copy, because the first one's cut to kMapTopPlayers would otherwise hide
    // players from the second. better is asked both ways round, and when neither player comes
    // first the name and then the id decide, which keeps equal players in a fixed order.
    const auto table = [&](std::string_view heading, std::string_view cls, auto better) {
      std::vector<Entry> sorted = entries;
      std::sort(sorted.begin(), sorted.end(), [&](const Entry& a, const Entry& b) {
        if (better(a, b)) return true;
        if (better(b, a)) return false;
        return byName(a, b);
      });
      if (sorted.size() > kMapTopPlayers) sorted.resize(kMapTopPlayers);
      fmt::format_to(
          Out(out),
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
    // Compared in hundredths, the figures as shown, so that K/Ds that read alike count as equal. A
    // player without a K/D comes after those who have one, and between equals the one with more
    // kills goes first: 30 kills before 3.
    table("Top players by K/D on this map", "map-kd", [](const Entry& a, const Entry& b) {
      const auto x = KdHundredths(a.player->kills, a.player->deaths);
      const auto y = KdHundredths(b.player->kills, b.player->deaths);
      if (x != y) return x.has_value() && (!y || *x > *y);
      return a.player->kills > b.player->kills;
    });
    out += "<h2>Last games</h2>\n<p class=\"recent\">";
    // The numbers are kept oldest first, and the page shows the newest first.
    for (auto it = map.recent.rbegin(); it != map.recent.rend(); ++it) {
      fmt::format_to(Out(out), "<a href=\"../games/{0}.html\">{0}</a> ", *it);
    }
    out += "</p>\n";
    Tail(out);
    return site_.Write(fmt::format("maps/{}.html", index + 1), out);
  }

  Status MapsIndex() {
    std::string out;
    out.reserve(4096 + 128 * maps_.size());
    Head(out, "../", options_.title, "Maps");
    out += "<h1>Maps</h1>\n";
    if (maps_.empty()) out += "<p>No game of the archive names its map.</p>\n";
    out += "<table class=\"sortable maps\">\n<thead><tr><th class=\"name\">Map</th><th>Games</th>"
           "<th>Players</th><th>Busiest weapon</th></tr></thead>\n<tbody>\n";
    // Rows stand in the order in which the maps first appeared, the same order as their page
    // numbers.
    for (std::size_t i = 0; i < maps_.size(); ++i) {
      fmt::format_to(Out(out),
                     "<tr><td class=\"name\">{}</td><td>{}</td><td>{}</td><td>{}</td></tr>\n",
                     MapLink("../", static_cast<std::int32_t>(i), maps_[i].name), maps_[i].games,
                     maps_[i].players.size(), BusiestText(maps_[i].weapons));
    }
    out += "</tbody>\n</table>\n";
    Tail(out);
    return site_.Write("maps/index.html", out);
  }

  // search.html and its index: every player's and map's name (colour codes
  // left out) with its page's address.
  Status SearchIndex() {
    // The index is a script and not a data file: the policy in Head lets a page load the site's
    // scripts, but no data. An entry is a pair such as ["name","players/1.html"], and the closing
    // line ends the statement that the prefix begins.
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
    return site_.Write(kSearchIndexFile, index);
  }

  Status SearchPage() {
    std::string out;
    // Deferred scripts run in the order they stand in the page. The index comes first, so it is
    // there when search.js starts.
    Head(out, "", options_.title, "Search",
         fmt::format(
             "<script src=\"{}\" defer></script>\n<script src=\"search.js\" defer></script>\n",
             kSearchIndexFile));
    // The form starts hidden, because without script it could do nothing. The noscript text then
    // leads to the two pages that hold the same names.
    out +=
        "<h1>Search players and maps</h1>\n"
        "<form id=\"search-form\" role=\"search\" hidden><input id=\"search\" type=\"search\" "
        "placeholder=\"A player's or a map's name\" aria-label=\"Name\" autocomplete=\"off\">"
        "</form>\n<ul id=\"results\"></ul>\n"
        "<noscript><p>The search needs script. Every player is on the <a href=\"" +
        LeaderboardPage() +
        "\">leaderboard</a>, every map in the <a href=\"maps/index.html\">maps</a>.</p></noscript>\n";
    Tail(out);
    return site_.Write("search.html", out);
  }

  Status Index() {
    std::vector<LeaderboardRow> rows = board_.Rows();
    std::array<std::int64_t, kInsightWeapons> weapons{};
    std::int64_t kills = 0;
    // The sums are taken before the ranking, while rows[id] is still the row of player id. After
    // RankRows a position in rows says nothing about the id.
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
    out += "<table class=\"sortable leaderboard\">\n<thead><tr>";
    // The headings follow the order of the enum up to kRating. The cells of a row are written out
    // by hand below, so a new or moved column has to be changed in both places.
    for (std::size_t c = 0; c <= static_cast<std::size_t>(LeaderboardColumn::kRating); ++c) {
      const auto column = static_cast<LeaderboardColumn>(c);
      out += column == LeaderboardColumn::kName ? "<th class=\"name\">" : "<th>";
      out += HeadingHtml(HeadingOf(column).title);
      out += "</th>";
    }
    out += "</tr></thead>\n<tbody>\n";
    // The id is looked up by name here, as the rows are in ranked order now and r carries no
    // position of its own.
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
    // Lists are numbered from the oldest games on, so the highest number is the newest list.
    if (lists_ > 0) {
      fmt::format_to(Out(out),
                     "<p><a href=\"games/list-{}.html\">All games, newest first</a></p>\n", lists_);
    }
    out += "<p><a href=\"maps/index.html\">Maps</a> &#183; <a href=\"search.html\">Search players "
           "and maps</a></p>\n";
    out += "<p>Rating: Weng and Lin's Bayesian approximation (Plackett-Luce model), "
           "&#956; &#8722; 3&#963;; a game's ranking is each player's kills minus suicides.</p>\n";
    Tail(out);
    return site_.Write(LeaderboardPage(), out);
  }

  Store& store_;
  const WebReportOptions& options_;
  SiteWriter& site_;
  const SiteManifest* previous_;  // none: a full report
  SiteManifest manifest_;
  bool stale_ = false;
  bool grew_ = false;        // an update with new games
  bool listNeeded_ = false;  // the list page of the games being read is made
  std::int64_t pages_ = 0;
  std::unordered_set<std::int64_t> touchedPlayers_;
  std::unordered_set<std::int32_t> touchedMaps_;
  // Declared before board_, which is given its address: members are built in this order and
  // destroyed in the reverse one, so the merge is there for as long as the leaderboard.
  PlayerMerge merge_;
  LeaderboardAccumulator board_;
  std::int32_t total_ = 0;
  std::int32_t lists_ = 0;
  std::int32_t done_ = 0;
  // The rows of the list now being gathered, oldest first. They may pass from OldPages to the new
  // games when the last list was not full.
  std::vector<ListItem> pending_;
  // A map's index is fixed once it is given, as page numbers, the players' games and the saved
  // state refer to it.
  std::vector<MapStats> maps_;
  std::unordered_map<std::string, std::size_t> mapIds_;
  std::vector<std::vector<PlayerGame>> games_;  // by player id, in the order played
  std::vector<std::size_t> gamesBefore_;        // by player id: the games left out of games_
  std::vector<std::size_t> madePages_;          // by player id: pages of games made while reading
  std::vector<std::optional<std::int64_t>> teamKills_;  // by player id; none known: unknown
  std::unique_ptr<PlayerViewPages> playerView_;         // with a player named
};

// What every page depends on besides the archive: the program, the pages'
// format, the options and aliases.txt.
std::uint64_t MadeFrom(Store& store, const WebReportOptions& options) {
  // An aliases file that cannot be read counts as none. The wording keeps an empty file apart from
  // a missing one.
  const Result<std::string> aliases =
      ReadWholeFile(store.directory(), kAliasesFile, StatusCode::kIoError, kAliasesFile);
  // A new option that alters the pages must be added here, or an update would keep pages made with
  // its old value. The title is preceded by its length, so that a title with a line break in it
  // cannot pass for the fields after it.
  return HashBytes(fmt::format(
      "{}\n{}\n{}:{}\n{} {} {}\n{}\n{}", kSiteFormat, FRAGTALLY_VERSION, options.title.size(),
      options.title, options.minGames, options.allGames, options.mergePlainNames,
      options.player ? "player " + *options.player : std::string("no player"),
      aliases.ok() ? "aliases " + *aliases : std::string("no aliases")));
}

}  // namespace

// Writes the site for the archive into dir, as an update when the manifest there allows it. result
// may be null and progress may be empty. On an error or a stop the pages written so far remain,
// but without a manifest.
Status WriteWebReport(Store& store, const std::string& dir, const WebReportOptions& options,
                      WebReportResult* result, const WebReportProgress& progress) {
  Result<SiteWriter> site = SiteWriter::Open(dir);
  if (!site.ok()) return site.status();
  const std::uint64_t madeFrom = MadeFrom(store, options);
  std::optional<SiteManifest> previous = ParseManifest(site->ReadManifest());
  // A manifest from other options, another program or other aliases is of no use. One without
  // games is dropped as well, since OldPages needs a last old game.
  if (previous && (previous->madeFrom != madeFrom || previous->games <= 0)) previous.reset();
  // The player's view sums every game of the archive: a site with it is made
  // in full each time.
  if (options.player) previous.reset();
  // No manifest while pages are written: a report that stops half way
  // leaves a site whose next report makes every page.
  if (Status s = site->RemoveManifest(); !s.ok()) return s;
  // Runs twice at most. A Report turns stale only when it was given a previous manifest, and the
  // second round has none.
  for (;;) {
    Report report(store, options, *site, previous ? &*previous : nullptr, madeFrom);
    if (Status s = report.Run(progress, result); !s.ok()) return s;
    if (report.stale()) {
      previous.reset();
      site->ForgetWritten();
      continue;
    }
    // Written after the pages, so that a manifest in the directory means the report ran to its
    // end.
    if (Status s = site->WriteManifest(FormatManifest(report.manifest())); !s.ok()) return s;
    if (result != nullptr) {
      result->pagesWritten = site->pagesWritten();
      // The style sheet, the scripts and the search index also pass through Needs, so they are
      // among the pages counted here.
      result->pagesKept = report.pages() - site->pagesWritten();
      result->writtenPaths = site->writtenPaths();
      // False as well when an update was begun and given up as stale, because previous was dropped
      // for the second round.
      result->update = previous.has_value();
    }
    return Status::Ok();
  }
}

}  // namespace fragtally::web
