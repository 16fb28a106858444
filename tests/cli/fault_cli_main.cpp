// fragtally-cli with hooks for the kill and fault tests: with
// FRAGTALLY_TEST_EXIT_AFTER_BYTES=n in the environment, the process ends at
// once, as if killed, after n more bytes were written to disk; with
// FRAGTALLY_TEST_FULL_AFTER_BYTES=n, every write past n more bytes fails as
// on a full disk (ENOSPC).

#include <cerrno>
#include <cstdlib>
#include <string>

#include "cli/cli.h"
#include "common/file_system.h"
#include "support/test_file_systems.h"

int main(int argc, char** argv) {
  using fragtally::FaultyFileSystem;
  FaultyFileSystem files(fragtally::RealFileSystem());
  if (const char* budget = std::getenv("FRAGTALLY_TEST_EXIT_AFTER_BYTES")) {
    files.FailWritesAfter(std::stoll(budget), FaultyFileSystem::Mode::kExit);
  } else if (const char* room = std::getenv("FRAGTALLY_TEST_FULL_AFTER_BYTES")) {
    files.FailWritesAfter(std::stoll(room), FaultyFileSystem::Mode::kFail, ENOSPC);
  }
  return fragtally::cli::RunCli(argc, argv, files);
}
