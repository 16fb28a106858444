#pragma once
// The web report's options, one set for every command that writes the site
// (report, and watch after each batch of games it stores).

#include <CLI/CLI.hpp>

#include "web/web_report.h"

namespace fragtally::cli {

// --title, --min-games, --all-games and --merge-plain-names on sub, into options.
void AddWebReportOptions(CLI::App& sub, web::WebReportOptions& options);

}  // namespace fragtally::cli
