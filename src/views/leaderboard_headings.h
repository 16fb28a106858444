#pragma once
// The leaderboard's columns and their headings, one list for every front end
// that shows its rows (stats/leaderboard.h): the window's Players page and the
// web report show the title, fragtally-cli's text table the short heading,
// its CSV and JSON the key. Each front end picks its columns and their order.

#include <array>
#include <cstddef>
#include <string_view>

namespace fragtally {

enum class LeaderboardColumn {
  kRank,
  kName,
  kGames,
  kKills,
  kDeaths,
  kSuicides,
  kCaptures,
  kKd,
  kWeapon,
  kMu,
  kSigma,
  kRating,
  kTeamKills,
  kBot,
};
inline constexpr std::size_t kLeaderboardColumns = 14;

struct LeaderboardHeading {
  std::string_view title;       // UTF-8
  std::string_view shortTitle;  // the text table's
  std::string_view key;         // CSV's and JSON's
};

// In the order of LeaderboardColumn, which is the companion's order.
inline constexpr std::array<LeaderboardHeading, kLeaderboardColumns> kLeaderboardHeadings = {{
    {"Rank", "rank", "rank"},
    {"Name", "name", "name"},
    {"Games", "games", "games"},
    {"Kills", "kills", "kills"},
    {"Deaths", "deaths", "deaths"},
    {"Suicides", "suicides", "suicides"},
    {"Captures", "captures", "captures"},
    {"K/D", "K/D", "kd"},
    {"Favourite weapon", "weapon", "favourite_weapon"},
    {"\xCE\xBC", "mu", "mu"},
    {"\xCF\x83", "sigma", "sigma"},
    {"Rating", "rating", "rating"},
    {"Team kills", "team kills", "team_kills"},
    {"Bot", "bot", "bot"},
}};

constexpr const LeaderboardHeading& HeadingOf(LeaderboardColumn column) {
  return kLeaderboardHeadings[static_cast<std::size_t>(column)];
}

}  // namespace fragtally
