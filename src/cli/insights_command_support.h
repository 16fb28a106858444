#pragma once
// What fragtally-cli's progress, opponents and profile commands share: their
// options, and the one walk over games.dat that gathers the insights.

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "cli/cli.h"
#include "cli/insights_report.h"
#include "cli/report.h"
#include "stats/insights.h"

namespace fragtally::cli {

struct InsightsOptions {
  std::optional<std::string> player;
  bool plainNames = false;
  Format format = Format::kText;
};

// Adds --player NAME and --format: text, csv and json, or text and json
// without withCsv.
void AddInsightsOptions(CLI::App& command, InsightsOptions& options, bool withCsv);

// Writes a report of the insights to sink.
using InsightsWriter = void (*)(const Insights& insights, Format format, bool plainNames,
                                const ReportSink& sink);

// Gathers the insights of the configured player over games.dat and prints
// what write writes, as it writes it. Only reads: games.dat, and
// fragtally.ini without --player.
int RunInsights(Context& context, const InsightsOptions& options, InsightsDetail detail,
                InsightsWriter write);

}  // namespace fragtally::cli
