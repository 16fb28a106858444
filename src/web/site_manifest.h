#pragma once
// What a web report's site was made from, kept in the site's directory
// (site_files.h: kManifestFile) so that the next report into it makes only
// the pages that change:
//   - madeFrom: a hash of the program's version, the pages' format, the
//     report's options and aliases.txt's bytes;
//   - the number of games the site shows and a fingerprint of each of the
//     last of them (their figures and facts);
//   - per map (in map order) its number of games;
//   - per player (in id order) a hash of who the player is (the shown name,
//     the key and the names joined into the player), a hash of the player's
//     figures, and the number of the player's pages of games;
//   - the state the next report goes on from (bytes of its own).
// The text ends in a line holding the hash of everything before it: a
// manifest cut short or changed by hand does not parse, and the report then
// makes every page.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fragtally::web {

struct SiteManifest {
  struct Player {
    std::uint64_t identity = 0;
    std::uint64_t figures = 0;
    std::int64_t gamePages = 0;
  };
  std::uint64_t madeFrom = 0;
  std::int32_t games = 0;
  // Game numbers (the first and the last few) with their fingerprints.
  std::vector<std::pair<std::int32_t, std::uint64_t>> fingerprints;
  std::vector<std::int32_t> mapGames;
  std::vector<Player> players;
  // What the report goes on from in an update (web_report.cpp).
  std::string state;
};

std::string FormatManifest(const SiteManifest& manifest);
// nullopt for anything but the text FormatManifest writes.
std::optional<SiteManifest> ParseManifest(std::string_view text);

}  // namespace fragtally::web
