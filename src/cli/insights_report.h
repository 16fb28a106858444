#pragma once
// What fragtally-cli's progress, opponents and profile commands print: the
// insights over the whole archive as aligned text, CSV or JSON
// (docs/cli-output.md describes every shape). K/D is written with a decimal
// point; in text a missing one reads "–", in CSV it is empty, in JSON null.

#include <string>

#include "cli/report.h"
#include "stats/insights.h"

namespace fragtally::cli {

// One row per game of the player. CSV: game,players,kills,deaths,suicides,captures.
// plainNames: names without their colour codes in text and CSV (JSON keeps the bytes).
std::string ProgressReport(const Insights& insights, Format format, bool plainNames = false);
// One row per opponent in the opponents' order. CSV: name,games,kills,deaths.
std::string OpponentsReport(const Insights& insights, Format format, bool plainNames = false);
// The lifetime profile; text or JSON (CSV is given as text).
std::string ProfileReport(const Insights& insights, Format format, bool plainNames = false);

}  // namespace fragtally::cli
