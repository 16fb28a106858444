/*
 * Turns the figures of one shown game, or of a player's lifetime totals, into a finished string in
 * the asked format, and writes nothing itself. ShowReport and TotalsReport pick the formatter; the
 * game's text form is drawn from the filled grids, while its CSV and JSON forms go back to the
 * figures and need no grid. Tables of strings go through Aligned, records through CsvLine and
 * CsvField, and names bound for JSON through Latin1ToUtf8. The functions share no changing state,
 * so they can be called in any order.
 */
#include "cli/report.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "views/figure_text.h"
#include "views/statistics_views.h"

namespace fragtally::cli {
namespace {

using Json = nlohmann::ordered_json;
using Table = std::vector<std::vector<std::string>>;

std::string Text(std::string_view view) { return std::string(view); }

// The players of the game shown: none when no game is shown.
const std::vector<PlayerFigures>& Players(const ShownGame& shown) {
  // Static because the function returns a reference: an empty vector made on the spot would be
  // gone before the caller read it.
  static const std::vector<PlayerFigures> kNone;
  return shown.figures ? shown.figures->players : kNone;
}

using WeaponRows = WeaponGridRows;

// The rows WeaponGrid shows for the game shown, by the views' own rule.
WeaponRows WeaponRowsOf(const ShownGame& shown) {
  // With no game the rows stay default-made, so callers must go through victims before touching
  // killer, as both users below do.
  if (!shown.figures) return {};
  return fragtally::WeaponRowsOf(*shown.figures, shown.player);
}

// The figures of WeaponGrid's first row for a victim's name, or nullptr.
const VictimFigures* WeaponFiguresOf(const WeaponRows& rows,
                                     const std::vector<PlayerFigures>& players,
                                     std::string_view victim) {
  // Each v is a position in players and also in the killer's victims, so one index gives both the
  // name and the figures. With no victims the loop never runs and killer is not followed. The
  // first matching name wins.
  for (const std::size_t v : rows.victims) {
    if (players[v].name == victim) return &rows.killer->victims.at(v);
  }
  return nullptr;
}

// Rows are gathered one by one, but Cell takes the column first and then the row.
Table GridTable(const StringGrid& grid) {
  Table table;
  for (int r = 0; r < grid.RowCount(); ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < grid.ColCount(); ++c) row.push_back(grid.Cell(c, r));
    table.push_back(std::move(row));
  }
  return table;
}

// Keys come out in heading order because Json is the ordered variant. A smaller slots value stops
// early: the by-weapon figures pass kWeaponSlots to leave out the headings after the weapons.
Json KillObject(const KillTally& kills, int slots = kTallySlots) {
  Json object = Json::object();
  for (int s = 0; s < slots; ++s) {
    object[Text(kKillHeadings[static_cast<std::size_t>(s)].text)] =
        kills[static_cast<std::size_t>(s)];
  }
  return object;
}

// One factor, worked out from the whole tally, serves every slot. The shares are rounded to whole
// tenths before they become numbers, so 123 tenths is written as 12.3, in step with PercentText.
Json PercentObject(const KillTally& kills) {
  const float factor = PercentageFactor(kills);
  Json object = Json::object();
  for (int s = 0; s < kTallySlots; ++s) {
    const std::int64_t tenths = PercentTenths(kills[static_cast<std::size_t>(s)], factor);
    object[Text(kKillHeadings[static_cast<std::size_t>(s)].text)] =
        static_cast<double>(tenths) / 10.0;
  }
  return object;
}

// Suicide figures keyed by the death headings, in display order.
Json SuicideObject(const SuicideTally& suicides) {
  Json object = Json::object();
  for (int c = 0; c < kTallySlots; ++c) {
    // Here c is the display column and slot the place in the stored tally. The heading is looked
    // up by c and the figure by slot; mixing the two would put figures under the wrong headings.
    const int slot = kSuicideDisplaySlot[static_cast<std::size_t>(c)];
    object[Text(kSuicideHeadings[static_cast<std::size_t>(c)].text)] =
        suicides[static_cast<std::size_t>(slot)];
  }
  return object;
}

// The sign is set apart first because integer division would lose it: -5 tenths has a whole part
// of 0, yet must read "-0.5". 123 tenths gives "12" and "3", so "12.3". The percent sign is left
// to the caller.
std::string PercentText(std::int32_t count, float factor) {
  const std::int64_t tenths = PercentTenths(count, factor);
  const std::int64_t magnitude = tenths < 0 ? -tenths : tenths;
  std::string text = tenths < 0 ? "-" : "";
  text += CountText(magnitude / 10);
  text += '.';
  text += CountText(magnitude % 10);
  return text;
}

// The configured player's figures in the game shown, as page 1 shows them.
TotalsFigures CurrentFigures(const ShownGame& shown) {
  TotalsFigures figures;
  if (!shown.figures) return figures;
  // A player who did not take part in the game gets the same default figures as when no game is
  // shown.
  if (const PlayerFigures* player = FindPlayer(*shown.figures, shown.player)) {
    figures.kills = player->kills;
    figures.deaths = player->suicides;
  }
  return figures;
}

std::string ShowText(const ShownGame& shown, const MainGrids& grids) {
  std::string out;
  if (shown.games == 0) {
    out += "The archive holds no games.\n";
  } else {
    out += "Game " + CountText(shown.game) + " of " + CountText(shown.games) + "\n";
  }
  out += "Player: " + shown.player + "\n";
  // Every section starts with a blank line and aligns its own grid, so column widths are not
  // shared between sections.
  const auto section = [&](std::string_view title, GridId id) {
    out += '\n';
    out += title;
    out += '\n';
    out += Aligned(GridTable(grids.Grid(id)));
  };
  section("Kills & Captures", GridId::kGameGrid);
  section("Suicides", GridId::kGameGridS);
  section("Killers (rows) and their victims (columns)", GridId::kVictimGrid);
  section(shown.player + "'s victims by weapon", GridId::kWeaponGrid);
  section("Current game: kills", GridId::kGameKillGrid);
  section("Current game: suicides", GridId::kGameSuicideGrid);
  return out;
}

// The header and each row must add their cells in the same order: name, kills, suicides, victims,
// weapons. The victims columns follow the players of the game, so the width of the record differs
// from game to game.
std::string ShowCsv(const ShownGame& shown) {
  const std::vector<PlayerFigures>& players = Players(shown);
  const WeaponRows weapons = WeaponRowsOf(shown);

  std::vector<std::string> header{"name"};
  for (const Heading& h : kKillHeadings) header.push_back("kills." + Text(h.text));
  for (const Heading& h : kSuicideHeadings) header.push_back("suicides." + Text(h.text));
  for (const PlayerFigures& victim : players) header.push_back("victims." + victim.name);
  for (int s = 0; s < kWeaponSlots; ++s) {
    header.push_back("weapons." + Text(kKillHeadings[static_cast<std::size_t>(s)].text));
  }
  std::string out = CsvLine(header);

  for (const PlayerFigures& player : players) {
    std::vector<std::string> row{player.name};
    for (const std::int32_t k : player.kills) row.push_back(CountText(k));
    for (const int slot : kSuicideDisplaySlot) {
      row.push_back(CountText(player.suicides[static_cast<std::size_t>(slot)]));
    }
    for (std::size_t v = 0; v < players.size(); ++v) {
      row.push_back(CountText(player.victims.at(v).count));
    }
    const VictimFigures* byWeapon = WeaponFiguresOf(weapons, players, player.name);
    for (int s = 0; s < kWeaponSlots; ++s) {
      // An empty cell says that this player has no row among the weapon victims, which is
      // different from a counted 0.
      row.push_back(byWeapon != nullptr ? CountText(byWeapon->byWeapon[static_cast<std::size_t>(s)])
                                        : "");
    }
    out += CsvLine(row);
  }
  return out;
}

std::string ShowJson(const ShownGame& shown) {
  const std::vector<PlayerFigures>& players = Players(shown);

  Json document = Json::object();
  document["game"] = shown.game;
  document["games"] = shown.games;
  // The conversion is needed before dump, which by default throws on a string that is not valid
  // UTF-8.
  document["player"] = Latin1ToUtf8(shown.player);

  Json list = Json::array();
  for (const PlayerFigures& figures : players) {
    Json player = Json::object();
    player["name"] = Latin1ToUtf8(figures.name);
    player["kills"] = KillObject(figures.kills);
    player["suicides"] = SuicideObject(figures.suicides);
    Json killed = Json::object();
    for (std::size_t v = 0; v < players.size(); ++v) {
      killed[Latin1ToUtf8(players[v].name)] = figures.victims.at(v).count;
    }
    player["victims"] = std::move(killed);
    list.push_back(std::move(player));
  }
  document["players"] = std::move(list);

  const WeaponRows weapons = WeaponRowsOf(shown);
  Json byWeapon = Json::array();
  // With no victims this leaves an empty array, and killer is not followed.
  for (const std::size_t v : weapons.victims) {
    Json entry = Json::object();
    entry["victim"] = Latin1ToUtf8(players[v].name);
    entry["kills"] = KillObject(weapons.killer->victims.at(v).byWeapon, kWeaponSlots);
    byWeapon.push_back(std::move(entry));
  }
  document["weapons"] = std::move(byWeapon);

  const TotalsFigures current = CurrentFigures(shown);
  Json mine = Json::object();
  mine["kills"] = KillObject(current.kills);
  mine["percentages"] = PercentObject(current.kills);
  mine["suicides"] = SuicideObject(current.deaths);
  document["current"] = std::move(mine);
  return document.dump(2) + "\n";
}

// The tables are built sideways: each pass adds one cell to every row, so heading, count and share
// stay in one column. The empty first heading sits above the row labels.
std::string TotalsText(const PlayerTotals& totals) {
  const float factor = PercentageFactor(totals.kills);
  Table kills(3);
  Table deaths(2);
  kills[0].push_back("");
  kills[1].push_back("Kills");
  kills[2].push_back("Share");
  for (int s = 0; s < kTallySlots; ++s) {
    const std::int32_t k = totals.kills[static_cast<std::size_t>(s)];
    kills[0].push_back(Text(kKillHeadings[static_cast<std::size_t>(s)].text));
    kills[1].push_back(CountText(k));
    kills[2].push_back(PercentText(k, factor) + "%");
  }
  deaths[0].push_back("");
  deaths[1].push_back("Deaths");
  for (int c = 0; c < kTallySlots; ++c) {
    const int slot = kSuicideDisplaySlot[static_cast<std::size_t>(c)];
    deaths[0].push_back(Text(kSuicideHeadings[static_cast<std::size_t>(c)].text));
    deaths[1].push_back(CountText(totals.suicides[static_cast<std::size_t>(slot)]));
  }
  return "Lifetime figures of " + totals.player + " (from " + totals.source + ")\n\n" +
         Aligned(kills) + "\n" + Aligned(deaths);
}

// Heading and figure are pushed in pairs, which keeps the two records the same length. The shares
// carry no percent sign here, unlike in the text form.
std::string TotalsCsv(const PlayerTotals& totals) {
  const float factor = PercentageFactor(totals.kills);
  std::vector<std::string> header{"player"};
  std::vector<std::string> row{totals.player};
  for (int s = 0; s < kTallySlots; ++s) {
    header.push_back("kills." + Text(kKillHeadings[static_cast<std::size_t>(s)].text));
    row.push_back(CountText(totals.kills[static_cast<std::size_t>(s)]));
  }
  for (int s = 0; s < kTallySlots; ++s) {
    header.push_back("percentages." + Text(kKillHeadings[static_cast<std::size_t>(s)].text));
    row.push_back(PercentText(totals.kills[static_cast<std::size_t>(s)], factor));
  }
  for (int c = 0; c < kTallySlots; ++c) {
    const int slot = kSuicideDisplaySlot[static_cast<std::size_t>(c)];
    header.push_back("suicides." + Text(kSuicideHeadings[static_cast<std::size_t>(c)].text));
    row.push_back(CountText(totals.suicides[static_cast<std::size_t>(slot)]));
  }
  return CsvLine(header) + CsvLine(row);
}

std::string TotalsJson(const PlayerTotals& totals) {
  Json document = Json::object();
  document["player"] = Latin1ToUtf8(totals.player);
  document["source"] = totals.source;
  document["kills"] = KillObject(totals.kills);
  document["percentages"] = PercentObject(totals.kills);
  document["suicides"] = SuicideObject(totals.suicides);
  return document.dump(2) + "\n";
}

}  // namespace

// Cells are written raw, without padding or quoting, and a grid without rows still gets its
// heading line.
std::string GridsText(const MainGrids& grids) {
  std::string out;
  for (const GridId id : kAllGrids) {
    const StringGrid& grid = grids.Grid(id);
    out += "# ";
    out += GridName(id);
    out += '\n';
    for (int r = 0; r < grid.RowCount(); ++r) {
      for (int c = 0; c < grid.ColCount(); ++c) {
        if (c > 0) out += '\t';
        out += grid.Cell(c, r);
      }
      out += '\n';
    }
  }
  return out;
}

std::string ShowReport(const ShownGame& shown, const MainGrids& grids, Format format) {
  switch (format) {
    case Format::kText: return ShowText(shown, grids);
    case Format::kCsv: return ShowCsv(shown);
    case Format::kJson: return ShowJson(shown);
  }
  // Reached only by a value outside the enumerators. The switch has no default, so compilers can
  // warn when a new Format is not handled.
  return {};
}

std::string TotalsReport(const PlayerTotals& totals, Format format) {
  switch (format) {
    case Format::kText: return TotalsText(totals);
    case Format::kCsv: return TotalsCsv(totals);
    case Format::kJson: return TotalsJson(totals);
  }
  return {};
}

// Columns padded to their widest cell, two spaces apart, no trailing spaces.
std::string Aligned(const std::vector<std::vector<std::string>>& table) {
  std::vector<std::size_t> widths;
  for (const auto& row : table) {
    // Rows may differ in length: the widths grow to the longest row, and shorter rows simply end
    // early.
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string out;
  for (const auto& row : table) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      // The last cell gets no padding. In a column 5 wide, a cell of 2 bytes is followed by 5 - 2
      // + 2 = 5 spaces.
      if (c + 1 < row.size()) line.append(widths[c] - row[c].size() + 2, ' ');
    }
    // Empty last cells can still leave padding behind. For a line of nothing but spaces the search
    // returns npos, and npos + 1 wraps to 0, so the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    out += line;
    out += '\n';
  }
  return out;
}

std::string CsvLine(const std::vector<std::string>& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += CsvField(fields[i]);
  }
  return line + '\n';
}

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    // Plain char may be signed; without the cast a byte such as 0xE9 would be negative and pass as
    // ASCII in the test below.
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else {
      // Two bytes are enough for 0x80 to 0xFF. For 0xE9 the top two bits give 0xC0 | 0x03 = 0xC3,
      // and the low six give 0x80 | 0x29 = 0xA9.
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

std::string CsvField(std::string_view text) {
  // Empty text also returns here, so a blank cell is written as nothing between its commas.
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (const char ch : text) {
    // The extra quote goes in before the character itself, so a"b becomes "a""b". Line breaks are
    // kept as they are inside the quotes.
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
  return out;
}

}  // namespace fragtally::cli
