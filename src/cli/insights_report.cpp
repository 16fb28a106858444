/*
 * Turns gathered insights into the progress, opponents and profile reports. Progress rows are
 * formatted by hand into the fixed buffer of Pieces, which passes full portions to the sink; the
 * caller's last Flush delivers the rest. Opponents and profile are built whole, as tables of cells
 * for text and CSV and as a JSON document for JSON. Names become UTF-8 for JSON and otherwise keep
 * their bytes, apart from the colour codes that plainNames removes from progress and opponents.
 */
#include "cli/insights_report.h"

#include "cli/report.h"

#include "common/colour_codes.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <vector>

#include "views/figure_text.h"
#include "views/profile_lines.h"
#include "views/main_grids.h"

namespace fragtally::cli {
namespace {

using Json = nlohmann::ordered_json;
using Row = std::vector<std::string>;

// K/D is held in hundredths, so 268 becomes 2.68; a missing ratio becomes JSON null rather than 0.
Json KdJson(const std::optional<std::int64_t>& hundredths) {
  if (!hundredths) return nullptr;
  return static_cast<double>(*hundredths) / 100.0;
}

// progress prints one line per game of the player, tens of thousands of
// them: its formats write their rows straight into a buffer of a few pages,
// with no table of cells, and hand it on whenever it is full, so that the
// output never stands whole in memory.
constexpr std::size_t kProgressColumns = 6;

// The order here fixes the columns of all three progress formats: kHeader, the CSV heading and
// kKeys list the same six in the same order and must change with it.
std::array<std::int64_t, kProgressColumns> ProgressFields(const PlayerGame& g) {
  return {g.game, g.players, g.kills, g.deaths, g.suicides, g.captures};
}

// The room a count's text takes at most: a sign and 19 digits.
constexpr std::size_t kMaxCountText = 20;

// Needs kMaxCountText writable bytes at out, enough even for the lowest int64, whose text is 20
// characters. Returns the end of the digits and writes no terminating zero.
char* WriteCount(char* out, std::int64_t value) {
  return std::to_chars(out, out + kMaxCountText, value).ptr;
}

std::size_t CountWidth(std::int64_t value) {
  char buffer[kMaxCountText];
  return static_cast<std::size_t>(WriteCount(buffer, value) - buffer);
}

char* WriteText(char* out, std::string_view text) {
  return std::copy(text.begin(), text.end(), out);
}

// A K/D as nlohmann::json writes the double hundredths / 100: "2.68", "0.5", "2.0".
char* WriteKdNumber(char* out, std::int64_t hundredths) {
  char* end = WriteHundredths(out, hundredths, '.');
  // Drops at most one zero, so 250 goes from "2.50" to "2.5" and 200 from "2.00" to "2.0", while
  // 268 stays "2.68".
  return end[-1] == '0' ? end - 1 : end;
}

// A report's bytes on their way out in pieces of at most kProgressPiece
// bytes, each handed on when the next row might not fit.
class Pieces {
 public:
  // Keeps a reference to sink, which must therefore outlive this object. The buffer gets its full
  // size here and is never resized, so flushing does not move it.
  explicit Pieces(const ReportSink& sink) : sink_(sink), buffer_(kProgressPiece) {}

  // Where to write at most room bytes (room at most kMaxRoom); Wrote says
  // where the writing ended.
  static constexpr std::size_t kMaxRoom = 1024;
  // Flushes before a row that might not fit, so a row written after one call stays in one piece:
  // with 65,000 bytes used, asking for 1,024 passes 65,536 and empties the buffer first. The
  // pointer is good only until the next Room, Append or Flush, and the bytes count only once Wrote
  // is called.
  char* Room(std::size_t room) {
    if (used_ + room > buffer_.size()) Flush();
    return buffer_.data() + used_;
  }
  void Wrote(const char* end) { used_ = static_cast<std::size_t>(end - buffer_.data()); }
  // Takes text of any length by filling the buffer and flushing as often as needed: 70,000 bytes
  // into an empty buffer go as 65,536 and then 4,464. Unlike Room, it may split the text between
  // two pieces.
  void Append(std::string_view text) {
    while (!text.empty()) {
      if (used_ == buffer_.size()) Flush();
      const std::size_t part = std::min(text.size(), buffer_.size() - used_);
      Wrote(WriteText(buffer_.data() + used_, text.substr(0, part)));
      text.remove_prefix(part);
    }
  }
  // An empty buffer does not call the sink, so a second Flush in a row does nothing.
  void Flush() {
    if (used_ > 0) sink_(std::string_view(buffer_.data(), used_));
    used_ = 0;
  }

 private:
  const ReportSink& sink_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

void ProgressText(const Insights& insights, bool plainNames, Pieces& out) {
  static constexpr std::array<std::string_view, kProgressColumns + 1> kHeader = {
      "game", "players", "kills", "deaths", "suicides", "captures", "K/D"};
  const std::vector<PlayerGame>& games = insights.games();
  // The widest text of a column is that of its lowest or of its highest value.
  std::array<std::int64_t, kProgressColumns> lowest{};
  // Both bounds start at 0 instead of the first game's values. That cannot widen a column, as "0"
  // is shorter than every heading, and it also covers an empty list of games.
  std::array<std::int64_t, kProgressColumns> highest{};
  for (const PlayerGame& g : games) {
    const auto fields = ProgressFields(g);
    for (std::size_t c = 0; c < kProgressColumns; ++c) {
      lowest[c] = std::min(lowest[c], fields[c]);
      highest[c] = std::max(highest[c], fields[c]);
    }
  }
  // Each column starts two spaces past the widest text of the one before.
  std::array<std::size_t, kProgressColumns + 1> starts{};
  // If the highest game number is 12345, the first column is 5 wide, not the 4 of "game", and
  // "players" starts at 7; with small counts there, "kills" starts at 7 + 7 + 2 = 16.
  for (std::size_t c = 0; c < kProgressColumns; ++c) {
    const std::size_t width =
        std::max({kHeader[c].size(), CountWidth(lowest[c]), CountWidth(highest[c])});
    starts[c + 1] = starts[c] + width + 2;
  }
  const std::size_t counts = starts[kProgressColumns];
  // Six columns of at most 20 characters and two spaces come to 132 bytes; with the ratio and the
  // newline, a row has to stay within what Room may be asked for.
  static_assert(kProgressColumns * (kMaxCountText + 2) + kMaxHundredthsText + 1 <=
                Pieces::kMaxRoom);
  const std::size_t longestRow = counts + std::max(kMaxHundredthsText, kNoRatioText.size()) + 1;

  // Only the heading names anyone.
  const std::string heading = "Games of " + insights.player() + "\n\n";
  out.Append(plainNames ? StripColourCodes(heading) : heading);
  char* at = out.Room(longestRow);
  for (std::size_t c = 0; c < kProgressColumns; ++c) {
    // Blanks the column together with its gap before the title is laid over its left end; the last
    // heading follows without padding.
    std::memset(at + starts[c], ' ', starts[c + 1] - starts[c]);
    WriteText(at + starts[c], kHeader[c]);
  }
  at = WriteText(at + counts, kHeader[kProgressColumns]);
  *at++ = '\n';
  out.Wrote(at);
  for (const PlayerGame& g : games) {
    at = out.Room(longestRow);
    // The buffer may still hold bytes of an earlier piece, so the whole count area is blanked
    // before the numbers are placed at their starts.
    std::memset(at, ' ', counts);
    const auto fields = ProgressFields(g);
    for (std::size_t c = 0; c < kProgressColumns; ++c) WriteCount(at + starts[c], fields[c]);
    at += counts;
    if (const std::optional<std::int64_t> kd = KdHundredths(g.kills, g.deaths)) {
      at = WriteHundredths(at, *kd, '.');
    } else {
      at = WriteText(at, kNoRatioText);
    }
    *at++ = '\n';
    out.Wrote(at);
  }
}

// Holds only digits, signs and commas, so no field needs quoting. K/D is left out, and a player
// without games gives the heading alone.
void ProgressCsv(const Insights& insights, Pieces& out) {
  out.Append("game,players,kills,deaths,suicides,captures\n");
  for (const PlayerGame& g : insights.games()) {
    char* at = out.Room(kProgressColumns * (kMaxCountText + 1));
    const auto fields = ProgressFields(g);
    for (std::size_t c = 0; c < kProgressColumns; ++c) {
      at = WriteCount(at, fields[c]);
      *at++ = c + 1 < kProgressColumns ? ',' : '\n';
    }
    out.Wrote(at);
  }
}

// The layout nlohmann::json's dump(2) gives a list of flat objects.
void ProgressJson(const Insights& insights, Pieces& out) {
  // Each key brings its own line break and indentation. Together the six take 92 bytes and their
  // counts with commas at most 126, so an object stays far below kMaxRoom.
  static constexpr std::array<std::string_view, kProgressColumns> kKeys = {
      "\n    \"game\": ",   "\n    \"players\": ",  "\n    \"kills\": ",
      "\n    \"deaths\": ", "\n    \"suicides\": ", "\n    \"captures\": "};
  // An empty list is a bare "[]" in nlohmann::json's layout, while the code below would put a line
  // break between the brackets.
  if (insights.games().empty()) {
    out.Append("[]\n");
    return;
  }
  out.Append("[");
  bool first = true;
  for (const PlayerGame& g : insights.games()) {
    char* at = out.Room(Pieces::kMaxRoom);
    // The comma goes in front of each object but the first, so the last one has none after it.
    // Within an object each count can end in a comma because "kd" always follows.
    at = WriteText(at, first ? "\n  {" : ",\n  {");
    first = false;
    const auto fields = ProgressFields(g);
    for (std::size_t c = 0; c < kProgressColumns; ++c) {
      at = WriteText(at, kKeys[c]);
      at = WriteCount(at, fields[c]);
      *at++ = ',';
    }
    at = WriteText(at, "\n    \"kd\": ");
    if (const std::optional<std::int64_t> kd = KdHundredths(g.kills, g.deaths)) {
      at = WriteKdNumber(at, *kd);
    } else {
      at = WriteText(at, "null");
    }
    at = WriteText(at, "\n  }");
    out.Wrote(at);
  }
  out.Append("\n]\n");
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

// The conversion to UTF-8 is needed because dump throws on strings that are not valid UTF-8. Keys
// come out in the order they are set here, as Json is the ordered variant.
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
  // Two rows rather than one per weapon: names above, kills below, with an empty corner cell over
  // "Kills" so that both rows have the same number of cells.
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
  // Starts as null and becomes an object only when there is a favourite weapon, so the key is
  // present in either case; best_game works the same way.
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
  // Builds nemesis and favourite_victim alike; what names the count's key, which is "deaths" for
  // the first and "kills" for the second.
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

void WriteProgressReport(const Insights& insights, Format format, bool plainNames,
                         const ReportSink& sink) {
  Pieces out(sink);
  switch (format) {
    case Format::kText: ProgressText(insights, plainNames, out); break;
    case Format::kCsv: ProgressCsv(insights, out); break;
    case Format::kJson: ProgressJson(insights, out); break;
  }
  // Without this the rows since the last full buffer, or the whole of a short report, would never
  // reach the sink.
  out.Flush();
}

std::string ProgressReport(const Insights& insights, Format format, bool plainNames) {
  std::string report;
  WriteProgressReport(insights, format, plainNames,
                      [&](std::string_view piece) { report += piece; });
  return report;
}

std::string OpponentsReport(const Insights& insights, Format format, bool plainNames) {
  switch (format) {
    case Format::kText: return OpponentsText(insights, plainNames);
    case Format::kCsv: return OpponentsCsv(insights, plainNames);
    case Format::kJson: return OpponentsJson(insights);
  }
  // Reached only by a value outside the three formats; the switch has no default case.
  return {};
}

std::string ProfileReport(const Insights& insights, Format format, bool) {
  if (format == Format::kJson) return ProfileJson(insights);
  return ProfileText(insights);
}

}  // namespace fragtally::cli
