// fragtally-cli parse leaves alone a log that another process (the running
// game) holds open, unless --force.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "cli/run_program.h"
#include "cli/running_game.h"
#include "support/open_file_holder.h"
#include "support/temp_dir.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using testing::kFirstLog;
using testing::kRunningLog;
using testing::OpenFileHolder;
using testing::ProgramRun;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

const std::string kCli = FRAGTALLY_CLI_PATH;

class ParseGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory("q3");
    // An archive with one game, so that a parse that should change nothing has something to keep.
    WriteFileBytes("q3/qconsole.log", kFirstLog);
    // This parse moves its log aside as number 000, which is why the later parses in these tests
    // leave theirs as q3/qconsole001.log.
    ASSERT_EQ(testing::RunProgram(kCli, {"parse", "q3", "--player", "Ann"}).exitCode, 0);
    WriteFileBytes("q3/qconsole.log", kRunningLog);
    // Made last, because SetUp's own parse and the new log would otherwise count as changes. That
    // is also why the member is an optional: it cannot be built with the fixture.
    unchanged_.emplace(".", "q3");
  }

  void ExpectNothingChanged() { unchanged_->Expect(); }

  testing::ScopedTempDir dir_;
  std::optional<testing::UnchangedFiles> unchanged_;
};

TEST_F(ParseGuardTest, ALogHeldOpenElsewhereIsRefusedWithExitCode10) {
  // The holder lives to the end of the test, so the log is open both while parse runs and while
  // the files are compared.
  OpenFileHolder game("q3/qconsole.log");
  const ProgramRun run = testing::RunProgram(kCli, {"parse", "q3", "--player", "Ann"});
  EXPECT_EQ(run.exitCode, 10);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err.rfind("fragtally-cli: ", 0), 0u) << run.err;
  // The first newline must be the last character. On an empty text both sides would be npos and
  // agree, so the prefix check above is needed too.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  EXPECT_NE(run.err.find("process " + std::to_string(game.pid()) + " (cli_tests)"),
            std::string::npos)
      << run.err;
  EXPECT_NE(run.err.find("--force"), std::string::npos) << run.err;
  ExpectNothingChanged();
}

TEST_F(ParseGuardTest, ForceParsesAnyway) {
  OpenFileHolder game("q3/qconsole.log");
  const ProgramRun run = testing::RunProgram(kCli, {"parse", "q3", "--player", "Ann", "--force"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // The running log's two games join the one stored by SetUp, which makes 3.
  EXPECT_EQ(run.out, "2 games added, 3 games in the archive\n");
  EXPECT_EQ(ReadFileBytes("q3/qconsole001.log"), kRunningLog);
  EXPECT_FALSE(fs::exists("q3/qconsole.log"));
}

TEST_F(ParseGuardTest, ALogClosedAgainParsesNormally) {
  {
    // The inner block ends the holder's life. The same log is refused inside it and parsed after
    // it, so nothing but the open file can be the cause of exit code 10.
    OpenFileHolder game("q3/qconsole.log");
    ASSERT_EQ(testing::RunProgram(kCli, {"parse", "q3"}).exitCode, 10);
  }
  const ProgramRun run = testing::RunProgram(kCli, {"parse", "q3", "--player", "Ann"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "2 games added, 3 games in the archive\n");
  EXPECT_TRUE(fs::exists("q3/qconsole001.log"));
}

}  // namespace
}  // namespace fragtally
