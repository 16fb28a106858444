// fragtally-cli with a hook for the kill tests: with
// FRAGTALLY_TEST_EXIT_AFTER_BYTES=n in the environment, the process ends at
// once, as if killed, after n more bytes were written to disk.

#include <cstdlib>
#include <string>

#include "cli/cli.h"
#include "common/file_io.h"

int main(int argc, char** argv) {
  if (const char* budget = std::getenv("FRAGTALLY_TEST_EXIT_AFTER_BYTES")) {
    fragtally::fault::FailWritesAfter(std::stoll(budget), fragtally::fault::Mode::kExit);
  }
  return fragtally::cli::RunCli(argc, argv);
}
