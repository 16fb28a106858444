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

// The players the views wrote: none when GameGrid shows only its blank row.
int PlayerRows(const MainGrids& grids) {
  const StringGrid& game = grids.Grid(GridId::kGameGrid);
  if (game.RowCount() == 2 && game.Cell(1, 1).empty()) return 0;
  return game.RowCount() - 1;
}

std::int32_t Count(const StringGrid& grid, int col, int row) {
  return TextToInt(grid.Cell(col, row));
}

// WeaponGrid's row for a victim's name, or 0.
int WeaponRow(const MainGrids& grids, std::string_view victim) {
  const StringGrid& weapons = grids.Grid(GridId::kWeaponGrid);
  for (int r = 1; r < weapons.RowCount(); ++r) {
    if (!weapons.Cell(1, r).empty() && weapons.Cell(0, r) == victim) return r;
  }
  return 0;
}

Table GridTable(const StringGrid& grid) {
  Table table;
  for (int r = 0; r < grid.RowCount(); ++r) {
    std::vector<std::string> row;
    for (int c = 0; c < grid.ColCount(); ++c) row.push_back(grid.Cell(c, r));
    table.push_back(std::move(row));
  }
  return table;
}

// Columns padded to their widest cell, two spaces apart, no trailing spaces.
std::string Aligned(const Table& table) {
  std::vector<std::size_t> widths;
  for (const auto& row : table) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string out;
  for (const auto& row : table) {
    std::string line;
    for (std::size_t c = 0; c < row.size(); ++c) {
      line += row[c];
      if (c + 1 < row.size()) line.append(widths[c] - row[c].size() + 2, ' ');
    }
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

Json KillObject(const KillTally& kills, int slots = kTallySlots) {
  Json object = Json::object();
  for (int s = 0; s < slots; ++s) {
    object[Text(kKillHeadings[static_cast<std::size_t>(s)].text)] = kills[static_cast<std::size_t>(s)];
  }
  return object;
}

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
    const int slot = kSuicideDisplaySlot[static_cast<std::size_t>(c)];
    object[Text(kSuicideHeadings[static_cast<std::size_t>(c)].text)] =
        suicides[static_cast<std::size_t>(slot)];
  }
  return object;
}

std::string PercentText(std::int32_t count, float factor) {
  const std::int64_t tenths = PercentTenths(count, factor);
  const std::int64_t magnitude = tenths < 0 ? -tenths : tenths;
  std::string text = tenths < 0 ? "-" : "";
  text += CountText(magnitude / 10);
  text += '.';
  text += CountText(magnitude % 10);
  return text;
}

struct GameFigures {
  KillTally kills{};
  SuicideTally suicides{};
};

GameFigures PlayerFigures(const MainGrids& grids, int row) {
  GameFigures figures;
  const StringGrid& game = grids.Grid(GridId::kGameGrid);
  const StringGrid& deaths = grids.Grid(GridId::kGameGridS);
  for (int s = 0; s < kTallySlots; ++s) {
    figures.kills[static_cast<std::size_t>(s)] = Count(game, s + 1, row);
  }
  for (int c = 0; c < kTallySlots; ++c) {
    const int slot = kSuicideDisplaySlot[static_cast<std::size_t>(c)];
    figures.suicides[static_cast<std::size_t>(slot)] = Count(deaths, c + 1, row);
  }
  return figures;
}

// Page 1's current-game figures, read back from its grids.
GameFigures CurrentFigures(const MainGrids& grids) {
  GameFigures figures;
  const StringGrid& kills = grids.Grid(GridId::kGameKillGrid);
  const StringGrid& deaths = grids.Grid(GridId::kGameSuicideGrid);
  for (int s = 0; s < kTallySlots; ++s) {
    figures.kills[static_cast<std::size_t>(s)] = Count(kills, s, 1);
  }
  for (int c = 0; c < kTallySlots; ++c) {
    const int slot = kSuicideDisplaySlot[static_cast<std::size_t>(c)];
    figures.suicides[static_cast<std::size_t>(slot)] = Count(deaths, c, 1);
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

std::string ShowCsv(const MainGrids& grids) {
  const int players = PlayerRows(grids);
  const StringGrid& game = grids.Grid(GridId::kGameGrid);
  const StringGrid& victims = grids.Grid(GridId::kVictimGrid);
  const StringGrid& weapons = grids.Grid(GridId::kWeaponGrid);

  std::vector<std::string> header{"name"};
  for (const Heading& h : kKillHeadings) header.push_back("kills." + Text(h.text));
  for (const Heading& h : kSuicideHeadings) header.push_back("suicides." + Text(h.text));
  for (int v = 1; v <= players; ++v) header.push_back("victims." + victims.Cell(v, 0));
  for (int s = 0; s < kWeaponSlots; ++s) {
    header.push_back("weapons." + Text(kKillHeadings[static_cast<std::size_t>(s)].text));
  }
  std::string out = CsvLine(header);

  for (int r = 1; r <= players; ++r) {
    std::vector<std::string> row{game.Cell(0, r)};
    for (int c = 1; c <= kTallySlots; ++c) row.push_back(game.Cell(c, r));
    for (int c = 1; c <= kTallySlots; ++c) row.push_back(grids.Grid(GridId::kGameGridS).Cell(c, r));
    for (int v = 1; v <= players; ++v) row.push_back(victims.Cell(v, r));
    const int w = WeaponRow(grids, game.Cell(0, r));
    for (int s = 1; s <= kWeaponSlots; ++s) row.push_back(w > 0 ? weapons.Cell(s, w) : "");
    out += CsvLine(row);
  }
  return out;
}

std::string ShowJson(const ShownGame& shown, const MainGrids& grids) {
  const int players = PlayerRows(grids);
  const StringGrid& game = grids.Grid(GridId::kGameGrid);
  const StringGrid& victims = grids.Grid(GridId::kVictimGrid);
  const StringGrid& weapons = grids.Grid(GridId::kWeaponGrid);

  Json document = Json::object();
  document["game"] = shown.game;
  document["games"] = shown.games;
  document["player"] = Latin1ToUtf8(shown.player);

  Json list = Json::array();
  for (int r = 1; r <= players; ++r) {
    const GameFigures figures = PlayerFigures(grids, r);
    Json player = Json::object();
    player["name"] = Latin1ToUtf8(game.Cell(0, r));
    player["kills"] = KillObject(figures.kills);
    player["suicides"] = SuicideObject(figures.suicides);
    Json killed = Json::object();
    for (int v = 1; v <= players; ++v) {
      killed[Latin1ToUtf8(victims.Cell(v, 0))] = Count(victims, v, r);
    }
    player["victims"] = std::move(killed);
    list.push_back(std::move(player));
  }
  document["players"] = std::move(list);

  Json byWeapon = Json::array();
  for (int r = 1; r < weapons.RowCount(); ++r) {
    if (weapons.Cell(1, r).empty()) continue;  // the blank row of a player not in the game
    KillTally kills{};
    for (int s = 0; s < kWeaponSlots; ++s) {
      kills[static_cast<std::size_t>(s)] = Count(weapons, s + 1, r);
    }
    Json entry = Json::object();
    entry["victim"] = Latin1ToUtf8(weapons.Cell(0, r));
    entry["kills"] = KillObject(kills, kWeaponSlots);
    byWeapon.push_back(std::move(entry));
  }
  document["weapons"] = std::move(byWeapon);

  const GameFigures current = CurrentFigures(grids);
  Json mine = Json::object();
  mine["kills"] = KillObject(current.kills);
  mine["percentages"] = PercentObject(current.kills);
  mine["suicides"] = SuicideObject(current.suicides);
  document["current"] = std::move(mine);
  return document.dump(2) + "\n";
}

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
    case Format::kCsv: return ShowCsv(grids);
    case Format::kJson: return ShowJson(shown, grids);
  }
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

std::string Latin1ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out += ch;
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

std::string CsvField(std::string_view text) {
  if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
  std::string out = "\"";
  for (const char ch : text) {
    if (ch == '"') out += '"';
    out += ch;
  }
  out += '"';
  return out;
}

}  // namespace fragtally::cli
