// fragtally-cli check: reads games.dat and totals.dat, and says in plain words
// whether the archive is whole. It only reads: safe to run after a crash.

#include <iostream>

#include "cli/cli.h"
#include "common/plural.h"
#include "files/archive_check.h"

namespace fragtally::cli {
namespace {

// Damage is a finding here, not a failure: it comes back inside the ArchiveCheck and ends in
// kExitNotWhole, while Fail covers a folder or file that could not be examined.
int RunCheck(Context& context) {
  Result<Store> store = Store::Open(context.DataDir(), context.files(), IndexUse::kReadOnly);
  if (!store.ok()) return Fail(store.status());
  // Only when both files are absent does the reader's error apply. A lone totals.dat still goes
  // through the check, since its missing games.dat is something to report on.
  if (!store->directory().Exists(kGamesFile) && !store->directory().Exists(kTotalsFile)) {
    // The same words as every reader's.
    const Result<Store> reading = context.OpenForReading();
    if (!reading.ok()) return Fail(reading.status());
  }
  const Result<ArchiveCheck> check = CheckDataFiles(*store);
  if (!check.ok()) return Fail(check.status());
  if (check->gamesFileExists) {
    std::cout << kGamesFile << ": " << check->gamesFileSize << " bytes, the count says "
              << check->storedCount << ", " << Plural(check->wholeGames, "whole game") << "\n";
  }
  if (check->totalsFileExists) {
    std::cout << kTotalsFile << ": " << check->totalsFileSize << " bytes\n";
  }
  for (const std::string& note : check->notes) std::cout << "note: " << note << '\n';
  for (const std::string& problem : check->problems) std::cout << "problem: " << problem << '\n';
  if (check->whole()) {
    std::cout << "The archive is whole.\n";
    return kExitOk;
  }
  // problemCount may be larger than the list of problems: with 120 counted and 100 listed, the
  // line speaks of 20 more. The cast keeps the subtraction signed.
  const auto unlisted = check->problemCount - static_cast<std::int64_t>(check->problems.size());
  if (unlisted > 0) std::cout << "... and " << unlisted << " more problems\n";
  std::cout << "The archive is not whole: " << check->problemCount
            << (check->problemCount == 1 ? " problem" : " problems") << ".\n";
  std::cout << "fragtally-cli repair keeps every whole game before the first damage and sets "
               "the damaged files aside.\n";
  return kExitNotWhole;
}

}  // namespace

// The returned lambda holds context by reference, so context must outlive the Command; RunCli
// keeps both as locals until the command has run.
Command AddCheckCommand(CLI::App& app, Context& context) {
  CLI::App* sub = app.add_subcommand(
      "check", "Read games.dat and totals.dat and say whether the archive is whole (exit 9 "
               "when it is not). Writes nothing.");
  return {sub, [&context] { return RunCheck(context); }};
}

}  // namespace fragtally::cli
