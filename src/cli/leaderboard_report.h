#pragma once
// What fragtally-cli's leaderboard command prints: the leaderboard's rows as
// aligned text, CSV or JSON (docs/cli-output.md).

#include <string>
#include <vector>

#include "cli/report.h"
#include "stats/leaderboard.h"

namespace fragtally::cli {

// rows ranked (RankRows). plainNames strips the colour codes from names in
// text and CSV; JSON always keeps a name's bytes.
std::string LeaderboardReport(const std::vector<LeaderboardRow>& rows, Format format,
                              bool plainNames);

// A double written with the fewest digits that read back as the same double.
std::string RoundTripNumber(double value);

}  // namespace fragtally::cli
