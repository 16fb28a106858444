#include "cli/leaderboard_report.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "common/colour_codes.h"
#include "views/figure_text.h"
#include "stats/insights.h"
#include "views/main_grids.h"

namespace fragtally::cli {
namespace {

using Json = nlohmann::ordered_json;

std::string NameText(const std::string& name, bool plainNames) {
  return plainNames ? StripColourCodes(name) : name;
}

std::string BotText(const std::optional<bool>& bot) {
  if (!bot) return {};
  return *bot ? "yes" : "no";
}

std::string TeamKillsText(const std::optional<std::int64_t>& teamKills) {
  return teamKills ? CountText(*teamKills) : std::string();
}

// Unknown in the text's table.
std::string Or(const std::string& text) { return text.empty() ? std::string("-") : text; }

std::string WeaponText(const std::optional<int>& slot) {
  return slot ? std::string(kKillHeadings[static_cast<std::size_t>(*slot)].text) : std::string();
}

// Two decimals, independent of the C library's locale.
std::string TwoDecimals(double value) {
  char buffer[64];
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, 2);
  std::string text(buffer, result.ptr);
  if (text == "-0.00") text = "0.00";
  return text;
}

std::string LeaderboardText(const std::vector<LeaderboardRow>& rows, bool plainNames) {
  std::vector<std::vector<std::string>> table{{"rank", "name", "games", "kills", "deaths",
                                               "suicides", "captures", "K/D", "weapon", "mu",
                                               "sigma", "rating", "team kills", "bot"}};
  for (const LeaderboardRow& r : rows) {
    const std::string weapon = WeaponText(r.favouriteWeapon);
    table.push_back({CountText(r.rank), NameText(r.name, plainNames), CountText(r.games),
                     CountText(r.kills), CountText(r.deaths), CountText(r.suicides),
                     CountText(r.captures), KdText(r.kd, '.'),
                     weapon.empty() ? std::string(kNoRatioText) : weapon, TwoDecimals(r.mu),
                     TwoDecimals(r.sigma), TwoDecimals(r.rating), Or(TeamKillsText(r.teamKills)),
                     Or(BotText(r.bot))});
  }
  return Aligned(table);
}

std::string LeaderboardCsv(const std::vector<LeaderboardRow>& rows, bool plainNames) {
  std::string out = CsvLine({"rank", "name", "games", "kills", "deaths", "suicides", "captures",
                             "kd", "favourite_weapon", "mu", "sigma", "rating", "team_kills",
                             "bot"});
  for (const LeaderboardRow& r : rows) {
    out += CsvLine({CountText(r.rank), NameText(r.name, plainNames), CountText(r.games),
                    CountText(r.kills), CountText(r.deaths), CountText(r.suicides),
                    CountText(r.captures), r.kd ? HundredthsText(*r.kd, '.') : std::string(),
                    WeaponText(r.favouriteWeapon), RoundTripNumber(r.mu),
                    RoundTripNumber(r.sigma), RoundTripNumber(r.rating),
                    TeamKillsText(r.teamKills), BotText(r.bot)});
  }
  return out;
}

std::string LeaderboardJson(const std::vector<LeaderboardRow>& rows) {
  Json list = Json::array();
  for (const LeaderboardRow& r : rows) {
    Json row = Json::object();
    row["rank"] = r.rank;
    row["name"] = Latin1ToUtf8(r.name);
    row["games"] = r.games;
    row["kills"] = r.kills;
    row["deaths"] = r.deaths;
    row["suicides"] = r.suicides;
    row["captures"] = r.captures;
    row["kd"] = r.kd ? Json(static_cast<double>(*r.kd) / 100.0) : Json(nullptr);
    row["favourite_weapon"] = r.favouriteWeapon ? Json(WeaponText(r.favouriteWeapon)) : Json(nullptr);
    // nlohmann::json writes a double with the fewest digits that read back the same.
    row["mu"] = r.mu;
    row["sigma"] = r.sigma;
    row["rating"] = r.rating;
    row["team_kills"] = r.teamKills ? Json(*r.teamKills) : Json(nullptr);
    row["bot"] = r.bot ? Json(*r.bot) : Json(nullptr);
    Json names = Json::array();
    for (const std::string& name : r.names) names.push_back(Latin1ToUtf8(name));
    row["names"] = std::move(names);
    row["key"] = r.key ? Json(Latin1ToUtf8(*r.key)) : Json(nullptr);
    list.push_back(std::move(row));
  }
  return list.dump(2) + "\n";
}

}  // namespace

std::string RoundTripNumber(double value) {
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

std::string LeaderboardReport(const std::vector<LeaderboardRow>& rows, Format format,
                              bool plainNames) {
  switch (format) {
    case Format::kText: return LeaderboardText(rows, plainNames);
    case Format::kCsv: return LeaderboardCsv(rows, plainNames);
    case Format::kJson: return LeaderboardJson(rows);
  }
  return {};
}

}  // namespace fragtally::cli
