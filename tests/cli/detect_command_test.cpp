// fragtally-cli detect over fake homes: its lines, their order, escapes and
// exit codes.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_program.h"
#include "support/temp_dir.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::WriteFileBytes;

// Lays out small fake homes, runs the real program over them and checks what it prints. Each test
// writes files of known size and time with File, then runs detect through the fixture or, for the
// environment, directly. An output line has six tab-separated columns: folder, log size, log time,
// player name, name of a moved log, and logging on or off, with - where there is nothing to tell.
const std::string kCli = FRAGTALLY_CLI_PATH;

// Writes a file (and its folders) modified at the given seconds since 1970 (UTC).
void File(const fs::path& path, std::string_view bytes, std::int64_t seconds) {
  fs::create_directories(path.parent_path());
  WriteFileBytes(path, bytes);
  const struct timespec times[2] = {{static_cast<time_t>(seconds), 0},
                                    {static_cast<time_t>(seconds), 0}};
  // The time is set after the write, which would otherwise replace it. A failed ASSERT here leaves
  // only File, and the test goes on.
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class DetectCommandTest : public ::testing::Test {
 protected:
  ProgramRun Detect() { return testing::RunProgram(kCli, {"detect", "--home", home_.string()}); }

  testing::ScopedTempDir dir_;
  // Declared after dir_, since members are initialised in that order and this one reads
  // dir_.path(). The folder itself does not exist until File makes it.
  fs::path home_ = dir_.path() / "home";
};

TEST_F(DetectCommandTest, OneLinePerFolderTheNewestLogFirst) {
  const std::string xdg = (home_ / ".local/share/Quake3/baseq3").string();
  File(home_ / ".local/share/Quake3/baseq3/qconsole.log", "0123456789", 1773054050);
  // This config lies under .config and its log under .local/share, yet both must end up in one
  // line.
  File(home_ / ".config/Quake3/baseq3/q3config.cfg", "seta name \"  ^1Ann^0  ie\"\n", 0);
  File(home_ / ".q3a/baseq3/qconsole.log", "", 946684800);
  File(home_ / ".q3a/cpma/q3config.cfg", "seta name \"Cy\"\n", 0);
  File(home_ / ".q3a/defrag/q3config.cfg", "seta model \"sarge\"\n", 0);
  const ProgramRun run = Detect();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string q3a = (home_ / ".q3a").string();
  EXPECT_EQ(run.out, xdg + "\t10\t2026-03-09T11:00:50Z\t^1Ann  ie\t-\ton\n" + q3a +
                         "/baseq3\t0\t2000-01-01T00:00:00Z\t-\t-\ton\n" + q3a +
                         "/cpma\t-\t-\tCy\t-\t-\n" + q3a + "/defrag\t-\t-\t-\t-\t-\n");
}

TEST_F(DetectCommandTest, TabsLineFeedsAndBackslashesAreEscaped) {
  File(home_ / ".q3a/a\tb\\c\nd/qconsole.log", "x", 0);
  const ProgramRun run = Detect();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out,
            (home_ / ".q3a").string() + "/a\\tb\\\\c\\nd\t1\t1970-01-01T00:00:00Z\t-\t-\ton\n");
}

TEST_F(DetectCommandTest, WithoutALogItExits1WithAHint) {
  File(home_ / ".q3a/baseq3/q3config.cfg", "seta name \"Cy\"\n", 0);
  const ProgramRun run = Detect();
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.out, (home_ / ".q3a/baseq3").string() + "\t-\t-\tCy\t-\t-\n");
  EXPECT_EQ(run.err.rfind("fragtally-cli: ", 0), 0u) << run.err;
  // On an empty err both sides would be npos, as size() - 1 wraps around, so the prefix check
  // above is what rules out silence.
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  EXPECT_NE(run.err.find("+set logfile 2"), std::string::npos) << run.err;

  fs::remove_all(home_);
  const ProgramRun nothing = Detect();
  EXPECT_EQ(nothing.exitCode, 1);
  EXPECT_EQ(nothing.out, "");
}

// Right after a parse the log is qconsoleNNN.log beside the config: the
// folder is found, with logging on, and comes before a folder with a config
// only.
TEST_F(DetectCommandTest, ALogMovedByAParseIsFound) {
  File(home_ / ".q3a/baseq3/qconsole000.log", "x", 0);
  File(home_ / ".q3a/baseq3/qconsole002.log", "x", 0);
  // With two digits this is no qconsoleNNN.log, though as plain text it would sort after
  // qconsole002.log, the one expected.
  File(home_ / ".q3a/baseq3/qconsole01.log", "x", 0);
  File(home_ / ".q3a/baseq3/q3config.cfg", "seta name \"^1Xa^7ero\"\nseta logfile \"2\"\n", 0);
  File(home_ / ".q3a/arena/q3config.cfg", "seta logfile \"0\"\n", 0);
  const ProgramRun run = Detect();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const std::string q3a = (home_ / ".q3a").string();
  EXPECT_EQ(run.out, q3a + "/baseq3\t-\t-\t^1Xa^7ero\tqconsole002.log\ton\n" + q3a +
                         "/arena\t-\t-\t-\t-\toff\n");
}

TEST_F(DetectCommandTest, WithoutHomeItReadsTheEnvironment) {
  // The log lies outside home_, so only XDG_DATA_HOME can lead to it.
  File(dir_.path() / "data/Quake3/baseq3/qconsole.log", "x", 0);
  const ProgramRun run = testing::RunProgram(
      kCli, {"detect"},
      {"HOME=" + home_.string(), "XDG_DATA_HOME=" + (dir_.path() / "data").string()});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.rfind((dir_.path() / "data/Quake3/baseq3").string() + "\t1\t", 0), 0u)
      << run.out;
}

}  // namespace
}  // namespace fragtally
