#pragma once
// What fragtally-cli's progress, opponents and profile commands print: the
// insights over the whole archive as aligned text, CSV or JSON
// (docs/cli-output.md describes every shape). K/D is written with a decimal
// point; in text a missing one reads "–", in CSV it is empty, in JSON null.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "cli/report.h"
#include "stats/insights.h"

namespace fragtally::cli {

// Takes a report's bytes piece by piece, in order.
using ReportSink = std::function<void(std::string_view piece)>;

// One row per game of the player. CSV: game,players,kills,deaths,suicides,captures.
// plainNames: names without their colour codes in text and CSV (JSON keeps the bytes).
// Handed to sink as it is written, in pieces of at most kProgressPiece bytes
// that never cut a row.
inline constexpr std::size_t kProgressPiece = 64 * 1024;
void WriteProgressReport(const Insights& insights, Format format, bool plainNames,
                         const ReportSink& sink);
// The same in one string.
std::string ProgressReport(const Insights& insights, Format format, bool plainNames = false);
// One row per opponent in the opponents' order. CSV: name,games,kills,deaths.
std::string OpponentsReport(const Insights& insights, Format format, bool plainNames = false);
// The lifetime profile; text or JSON (CSV is given as text).
std::string ProfileReport(const Insights& insights, Format format, bool plainNames = false);

}  // namespace fragtally::cli
