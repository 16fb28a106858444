/*
 * Lays out leaderboard rows as an aligned table, CSV or a JSON list, in the order in which they
 * arrive. Column titles and keys come from the shared headings, while each format builds its cells
 * by hand, so the cells have to follow the order of kLeaderboardHeadings. Text rounds the rating
 * figures to two decimals; CSV and JSON keep enough digits to restore the exact double. A value
 * that is not known gets a mark in text, an empty field in CSV and null in JSON.
 */
#include "cli/leaderboard_report.h"

#include <charconv>
#include <nlohmann/json.hpp>

#include "common/colour_codes.h"
#include "views/figure_text.h"
#include "views/leaderboard_headings.h"
#include "stats/insights.h"
#include "views/main_grids.h"

namespace fragtally::cli {
namespace {

using Json = nlohmann::ordered_json;

std::string NameText(const std::string& name, bool plainNames) {
  return plainNames ? StripColourCodes(name) : name;
}

// Three outcomes: "yes", "no", or empty text when it is not known whether the player is a bot.
// Text output then passes the empty one through Or, which shows "-".
std::string BotText(const std::optional<bool>& bot) {
  if (!bot) return {};
  return *bot ? "yes" : "no";
}

std::string TeamKillsText(const std::optional<std::int64_t>& teamKills) {
  return teamKills ? CountText(*teamKills) : std::string();
}

// Unknown in the text's table.
std::string Or(const std::string& text) { return text.empty() ? std::string("-") : text; }

// Tests whether a slot is present, not its number, so slot 0 still gets its weapon's name.
std::string WeaponText(const std::optional<int>& slot) {
  return slot ? std::string(WeaponName(*slot)) : std::string();
}

std::string Key(LeaderboardColumn column) { return std::string(HeadingOf(column).key); }

std::string LeaderboardText(const std::vector<LeaderboardRow>& rows, bool plainNames) {
  std::vector<std::vector<std::string>> table(1);
  for (const LeaderboardHeading& h : kLeaderboardHeadings) table[0].emplace_back(h.shortTitle);
  for (const LeaderboardRow& r : rows) {
    const std::string weapon = WeaponText(r.favouriteWeapon);
    // The cells must match the headings one for one; a new column needs a cell at the same place
    // here and in LeaderboardCsv.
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
  std::vector<std::string> keys;
  for (const LeaderboardHeading& h : kLeaderboardHeadings) keys.emplace_back(h.key);
  std::string out = CsvLine(keys);
  for (const LeaderboardRow& r : rows) {
    // Missing values stay empty, so a reader of the CSV can tell unknown team kills from a count
    // of 0.
    out += CsvLine({CountText(r.rank), NameText(r.name, plainNames), CountText(r.games),
                    CountText(r.kills), CountText(r.deaths), CountText(r.suicides),
                    CountText(r.captures), r.kd ? HundredthsText(*r.kd, '.') : std::string(),
                    WeaponText(r.favouriteWeapon), RoundTripNumber(r.mu), RoundTripNumber(r.sigma),
                    RoundTripNumber(r.rating), TeamKillsText(r.teamKills), BotText(r.bot)});
  }
  return out;
}

std::string LeaderboardJson(const std::vector<LeaderboardRow>& rows) {
  using enum LeaderboardColumn;
  Json list = Json::array();
  for (const LeaderboardRow& r : rows) {
    Json row = Json::object();
    row[Key(kRank)] = r.rank;
    row[Key(kName)] = Latin1ToUtf8(r.name);
    row[Key(kGames)] = r.games;
    row[Key(kKills)] = r.kills;
    row[Key(kDeaths)] = r.deaths;
    row[Key(kSuicides)] = r.suicides;
    row[Key(kCaptures)] = r.captures;
    // The ratio is held in hundredths: 150 is written as 1.5.
    row[Key(kKd)] = r.kd ? Json(static_cast<double>(*r.kd) / 100.0) : Json(nullptr);
    row[Key(kWeapon)] = r.favouriteWeapon ? Json(WeaponText(r.favouriteWeapon)) : Json(nullptr);
    // nlohmann::json writes a double with the fewest digits that read back the same.
    row[Key(kMu)] = r.mu;
    row[Key(kSigma)] = r.sigma;
    row[Key(kRating)] = r.rating;
    row[Key(kTeamKills)] = r.teamKills ? Json(*r.teamKills) : Json(nullptr);
    row[Key(kBot)] = r.bot ? Json(*r.bot) : Json(nullptr);
    // Besides the displayed name, JSON alone lists all of the row's names and its key, which is
    // null when the row has none.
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
  // The shortest exact form of a double takes at most 24 characters, so 64 always suffice and the
  // result needs no error check. For example, 0.1 gives "0.1", not a long run of digits.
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
