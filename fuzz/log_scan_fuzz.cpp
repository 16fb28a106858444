// The whole log scan on an arbitrary qconsole.log, into a fresh archive.

#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "files/archive.h"
#include "fuzz_dir.h"
#include "import/log_scan.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fragtally;
  fuzz::EnterScratchDirectory();
  ::unlink(kGamesFile);
  ::unlink(kTotalsFile);
  ::unlink("qconsole000.log");
  fuzz::WriteFile("qconsole.log", data, size);

  ParseReport report;
  const Status status = ParseLogDirectory(".", &report);
  if (!status.ok()) __builtin_trap();
  // Every stored game reads back whole.
  const std::int32_t count = GameCount();
  if (count != report.gamesAdded) __builtin_trap();
  for (std::int32_t n = 1; n <= count; ++n) {
    GameRoster roster;
    if (!ReadGame(n, roster) || roster.root == nullptr) __builtin_trap();
  }
  return 0;
}
