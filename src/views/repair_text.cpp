/*
 * Words the outcome of a repair from the number of dropped games and the logs to parse again, with
 * singular and plural forms.
 */
#include "views/repair_text.h"

namespace fragtally {

std::vector<std::string> DroppedGamesText(const RepairReport& report) {
  std::vector<std::string> lines;
  // A count of zero or less gives no lines, even if the report names logs.
  if (report.gamesDropped <= 0) return lines;
  const std::string dropped = report.gamesDropped == 1
                                  ? std::string("1 game was")
                                  : std::to_string(report.gamesDropped) + " games were";
  // Without a log of either kind there is nothing to advise, so a single sentence ends the text.
  if (report.serverLogsToParse.empty() && report.clientLogsToParse.empty()) {
    lines.push_back(dropped + " dropped; no log that held them is known.");
    return lines;
  }
  lines.push_back(dropped + " dropped. To get " + (report.gamesDropped == 1 ? "it" : "them") +
                  " back, parse these logs again (the games the archive kept are recognised and "
                  "skipped):");
  // Server logs come before client logs, each group in the report's order.
  for (const std::string& log : report.serverLogsToParse) lines.push_back("  server log: " + log);
  for (const std::string& log : report.clientLogsToParse) lines.push_back("  client log: " + log);
  return lines;
}

}  // namespace fragtally
