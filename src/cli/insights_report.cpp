#include "cli/insights_report.h"

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "views/figure_text.h"
#include "views/main_grids.h"

namespace fragtally::cli {
namespace {

using Json = nlohmann::ordered_json;
using Row = std::vector<std::string>;

// Columns padded to their widest cell, two spaces apart, no trailing spaces;
// as show and totals align theirs. Widths count bytes: names are bytes.
std::string Aligned(const std::vector<Row>& table) {
  std::vector<std::size_t> widths;
  for (const Row& row : table) {
    if (widths.size() < row.size()) widths.resize(row.size(), 0);
    for (std::size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], row[c].size());
  }
  std::string out;
  for (const Row& row : table) {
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

std::string CsvLine(const Row& fields) {
  std::string line;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) line += ',';
    line += CsvField(fields[i]);
  }
  return line + '\n';
}

Json KdJson(const std::optional<std::int64_t>& hundredths) {
  if (!hundredths) return nullptr;
  return static_cast<double>(*hundredths) / 100.0;
}

std::string WeaponName(int slot) {
  return std::string(kKillHeadings[static_cast<std::size_t>(slot)].text);
}

std::string ProgressText(const Insights& insights) {
  std::vector<Row> table{{"game", "players", "kills", "deaths", "suicides", "captures", "K/D"}};
  for (const PlayerGame& g : insights.games()) {
    table.push_back({CountText(g.game), CountText(g.players), CountText(g.kills),
                     CountText(g.deaths), CountText(g.suicides), CountText(g.captures),
                     KdText(KdHundredths(g.kills, g.deaths), '.')});
  }
  return "Games of " + insights.player() + "\n\n" + Aligned(table);
}

std::string ProgressCsv(const Insights& insights) {
  std::string out = CsvLine({"game", "players", "kills", "deaths", "suicides", "captures"});
  for (const PlayerGame& g : insights.games()) {
    out += CsvLine({CountText(g.game), CountText(g.players), CountText(g.kills),
                    CountText(g.deaths), CountText(g.suicides), CountText(g.captures)});
  }
  return out;
}

std::string ProgressJson(const Insights& insights) {
  Json list = Json::array();
  for (const PlayerGame& g : insights.games()) {
    Json row = Json::object();
    row["game"] = g.game;
    row["players"] = g.players;
    row["kills"] = g.kills;
    row["deaths"] = g.deaths;
    row["suicides"] = g.suicides;
    row["captures"] = g.captures;
    row["kd"] = KdJson(KdHundredths(g.kills, g.deaths));
    list.push_back(std::move(row));
  }
  return list.dump(2) + "\n";
}

std::string OpponentsText(const Insights& insights) {
  std::vector<Row> table{{"name", "games", "kills", "deaths"}};
  for (const Opponent& o : insights.opponents()) {
    table.push_back({o.name, CountText(o.games), CountText(o.kills), CountText(o.deaths)});
  }
  return "Opponents of " + insights.player() + "\n\n" + Aligned(table);
}

std::string OpponentsCsv(const Insights& insights) {
  std::string out = CsvLine({"name", "games", "kills", "deaths"});
  for (const Opponent& o : insights.opponents()) {
    out += CsvLine({o.name, CountText(o.games), CountText(o.kills), CountText(o.deaths)});
  }
  return out;
}

std::string OpponentsJson(const Insights& insights) {
  Json list = Json::array();
  for (const Opponent& o : insights.opponents()) {
    Json row = Json::object();
    row["name"] = Latin1ToUtf8(o.name);
    row["games"] = o.games;
    row["kills"] = o.kills;
    row["deaths"] = o.deaths;
    list.push_back(std::move(row));
  }
  return list.dump(2) + "\n";
}

std::string ProfileText(const Insights& insights) {
  const Profile& p = insights.profile();
  const std::string none(kNoRatioText);
  // "1 kill", "2 kills".
  const auto count = [](std::int64_t n, std::string_view what) {
    return CountText(n) + " " + std::string(what) + (n == 1 ? "" : "s");
  };
  std::vector<Row> lines{
      {"Games", CountText(p.games)},
      {"Kills", CountText(p.kills)},
      {"Deaths", CountText(p.deaths)},
      {"Suicides", CountText(p.suicides)},
      {"Captures", CountText(p.captures)},
      {"K/D", KdText(p.kd, '.')},
      {"Favourite weapon", p.favouriteWeapon ? WeaponName(p.favouriteWeapon->slot) + " (" +
                                                   count(p.favouriteWeapon->kills, "kill") + ")"
                                             : none},
      {"Best game", p.bestGame ? "game " + CountText(p.bestGame->game) + " (" +
                                     count(p.bestGame->kills, "kill") + ")"
                               : none},
      {"Nemesis",
       p.nemesis ? p.nemesis->name + " (" + count(p.nemesis->count, "death") + ")" : none},
      {"Favourite victim", p.favouriteVictim ? p.favouriteVictim->name + " (" +
                                                   count(p.favouriteVictim->count, "kill") + ")"
                                             : none},
  };
  std::vector<Row> weapons(2);
  weapons[0].push_back("");
  weapons[1].push_back("Kills");
  for (int s = 0; s < kInsightWeapons; ++s) {
    weapons[0].push_back(WeaponName(s));
    weapons[1].push_back(CountText(insights.killsByWeapon()[static_cast<std::size_t>(s)]));
  }
  return "Profile of " + insights.player() + "\n\n" + Aligned(lines) + "\n" + Aligned(weapons);
}

std::string ProfileJson(const Insights& insights) {
  const Profile& p = insights.profile();
  Json document = Json::object();
  document["player"] = Latin1ToUtf8(insights.player());
  document["games"] = p.games;
  document["kills"] = p.kills;
  document["deaths"] = p.deaths;
  document["suicides"] = p.suicides;
  document["captures"] = p.captures;
  document["kd"] = KdJson(p.kd);
  Json weapon = nullptr;
  if (p.favouriteWeapon) {
    weapon = Json::object();
    weapon["weapon"] = WeaponName(p.favouriteWeapon->slot);
    weapon["kills"] = p.favouriteWeapon->kills;
  }
  document["favourite_weapon"] = std::move(weapon);
  Json best = nullptr;
  if (p.bestGame) {
    best = Json::object();
    best["game"] = p.bestGame->game;
    best["kills"] = p.bestGame->kills;
  }
  document["best_game"] = std::move(best);
  const auto player = [](const std::optional<Profile::Player>& who, const char* what) {
    if (!who) return Json(nullptr);
    Json object = Json::object();
    object["name"] = Latin1ToUtf8(who->name);
    object[what] = who->count;
    return object;
  };
  document["nemesis"] = player(p.nemesis, "deaths");
  document["favourite_victim"] = player(p.favouriteVictim, "kills");
  Json weapons = Json::object();
  for (int s = 0; s < kInsightWeapons; ++s) {
    weapons[WeaponName(s)] = insights.killsByWeapon()[static_cast<std::size_t>(s)];
  }
  document["weapons"] = std::move(weapons);
  return document.dump(2) + "\n";
}

}  // namespace

std::string ProgressReport(const Insights& insights, Format format) {
  switch (format) {
    case Format::kText: return ProgressText(insights);
    case Format::kCsv: return ProgressCsv(insights);
    case Format::kJson: return ProgressJson(insights);
  }
  return {};
}

std::string OpponentsReport(const Insights& insights, Format format) {
  switch (format) {
    case Format::kText: return OpponentsText(insights);
    case Format::kCsv: return OpponentsCsv(insights);
    case Format::kJson: return OpponentsJson(insights);
  }
  return {};
}

std::string ProfileReport(const Insights& insights, Format format) {
  if (format == Format::kJson) return ProfileJson(insights);
  return ProfileText(insights);
}

}  // namespace fragtally::cli
