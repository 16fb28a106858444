#include "cli/insights_report.h"

#include "cli/report.h"

#include "common/colour_codes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "views/figure_text.h"
#include "views/profile_lines.h"
#include "views/main_grids.h"

namespace fragtally::cli {
namespace {

using Json = nlohmann::ordered_json;
using Row = std::vector<std::string>;

Json KdJson(const std::optional<std::int64_t>& hundredths) {
  if (!hundredths) return nullptr;
  return static_cast<double>(*hundredths) / 100.0;
}

// progress prints one line per game of the player, tens of thousands of
// them: its formats write straight into one string, with no table of cells.
constexpr std::size_t kProgressColumns = 6;

std::array<std::int64_t, kProgressColumns> ProgressFields(const PlayerGame& g) {
  return {g.game, g.players, g.kills, g.deaths, g.suicides, g.captures};
}

void AppendCount(std::string& out, std::int64_t value) {
  char buffer[24];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  out.append(buffer, result.ptr);
}

std::size_t CountWidth(std::int64_t value) {
  char buffer[24];
  return static_cast<std::size_t>(std::to_chars(buffer, buffer + sizeof buffer, value).ptr -
                                  buffer);
}

// A K/D as nlohmann::json writes the double hundredths / 100: "2.68", "0.5", "2.0".
void AppendKdNumber(std::string& out, std::int64_t hundredths) {
  std::string text = HundredthsText(hundredths, '.');
  if (text.back() == '0') text.pop_back();
  out += text;
}

std::string ProgressText(const Insights& insights) {
  static constexpr std::array<std::string_view, kProgressColumns + 1> kHeader = {
      "game", "players", "kills", "deaths", "suicides", "captures", "K/D"};
  std::array<std::size_t, kProgressColumns> widths{};
  for (std::size_t c = 0; c < kProgressColumns; ++c) widths[c] = kHeader[c].size();
  for (const PlayerGame& g : insights.games()) {
    const auto fields = ProgressFields(g);
    for (std::size_t c = 0; c < kProgressColumns; ++c) {
      widths[c] = std::max(widths[c], CountWidth(fields[c]));
    }
  }
  std::string out = "Games of " + insights.player() + "\n\n";
  out.reserve(out.size() + (insights.games().size() + 1) * 64);
  const auto pad = [&](std::size_t from, std::size_t column) {
    out.append(widths[column] + 2 - (out.size() - from), ' ');
  };
  for (std::size_t c = 0; c < kProgressColumns; ++c) {
    const std::size_t from = out.size();
    out += kHeader[c];
    pad(from, c);
  }
  out += kHeader[kProgressColumns];
  out += '\n';
  for (const PlayerGame& g : insights.games()) {
    const auto fields = ProgressFields(g);
    for (std::size_t c = 0; c < kProgressColumns; ++c) {
      const std::size_t from = out.size();
      AppendCount(out, fields[c]);
      pad(from, c);
    }
    out += KdText(KdHundredths(g.kills, g.deaths), '.');
    out += '\n';
  }
  return out;
}

std::string ProgressCsv(const Insights& insights) {
  std::string out = "game,players,kills,deaths,suicides,captures\n";
  out.reserve(out.size() + insights.games().size() * 32);
  for (const PlayerGame& g : insights.games()) {
    const auto fields = ProgressFields(g);
    for (std::size_t c = 0; c < kProgressColumns; ++c) {
      if (c > 0) out += ',';
      AppendCount(out, fields[c]);
    }
    out += '\n';
  }
  return out;
}

// The layout nlohmann::json's dump(2) gives a list of flat objects.
std::string ProgressJson(const Insights& insights) {
  static constexpr std::array<std::string_view, kProgressColumns> kKeys = {
      "game", "players", "kills", "deaths", "suicides", "captures"};
  if (insights.games().empty()) return "[]\n";
  std::string out = "[";
  out.reserve(insights.games().size() * 160);
  bool first = true;
  for (const PlayerGame& g : insights.games()) {
    out += first ? "\n  {" : ",\n  {";
    first = false;
    const auto fields = ProgressFields(g);
    for (std::size_t c = 0; c < kProgressColumns; ++c) {
      out += "\n    \"";
      out += kKeys[c];
      out += "\": ";
      AppendCount(out, fields[c]);
      out += ',';
    }
    out += "\n    \"kd\": ";
    const std::optional<std::int64_t> kd = KdHundredths(g.kills, g.deaths);
    if (kd) {
      AppendKdNumber(out, *kd);
    } else {
      out += "null";
    }
    out += "\n  }";
  }
  out += "\n]\n";
  return out;
}

// A name as the output shows it.
std::string NameText(const std::string& name, bool plainNames) {
  return plainNames ? StripColourCodes(name) : name;
}

std::string OpponentsText(const Insights& insights, bool plainNames) {
  std::vector<Row> table{{"name", "games", "kills", "deaths"}};
  for (const Opponent& o : insights.opponents()) {
    table.push_back({NameText(o.name, plainNames), CountText(o.games), CountText(o.kills),
                     CountText(o.deaths)});
  }
  return "Opponents of " + NameText(insights.player(), plainNames) + "\n\n" + Aligned(table);
}

std::string OpponentsCsv(const Insights& insights, bool plainNames) {
  std::string out = CsvLine({"name", "games", "kills", "deaths"});
  for (const Opponent& o : insights.opponents()) {
    out += CsvLine({NameText(o.name, plainNames), CountText(o.games), CountText(o.kills),
                    CountText(o.deaths)});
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
  std::vector<Row> lines;
  for (const ProfileLine& line : ProfileLines(insights.profile(), '.')) {
    lines.push_back({line.label, line.Value()});
  }
  std::vector<Row> weapons(2);
  weapons[0].push_back("");
  weapons[1].push_back("Kills");
  for (int s = 0; s < kInsightWeapons; ++s) {
    weapons[0].push_back(std::string(WeaponName(s)));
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
    weapon["weapon"] = std::string(WeaponName(p.favouriteWeapon->slot));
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
    weapons[std::string(WeaponName(s))] = insights.killsByWeapon()[static_cast<std::size_t>(s)];
  }
  document["weapons"] = std::move(weapons);
  return document.dump(2) + "\n";
}

}  // namespace

std::string ProgressReport(const Insights& insights, Format format, bool plainNames) {
  // Only the text's heading names anyone.
  if (plainNames && format == Format::kText)
    return StripColourCodes(ProgressReport(insights, format));
  switch (format) {
    case Format::kText: return ProgressText(insights);
    case Format::kCsv: return ProgressCsv(insights);
    case Format::kJson: return ProgressJson(insights);
  }
  return {};
}

std::string OpponentsReport(const Insights& insights, Format format, bool plainNames) {
  switch (format) {
    case Format::kText: return OpponentsText(insights, plainNames);
    case Format::kCsv: return OpponentsCsv(insights, plainNames);
    case Format::kJson: return OpponentsJson(insights);
  }
  return {};
}

std::string ProfileReport(const Insights& insights, Format format, bool) {
  if (format == Format::kJson) return ProfileJson(insights);
  return ProfileText(insights);
}

}  // namespace fragtally::cli
