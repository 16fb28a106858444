// fragtally-cli open: the found log parsed unless the game holds it, the
// report with the player's view updated in the data folder, and its first
// page handed to the opener (a fake one here, that records what it was given).

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/run_program.h"
#include "cli/running_game.h"
#include "settings/settings.h"
#include "support/open_file_holder.h"
#include "support/temp_dir.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using testing::kFirstLog;
using testing::OpenFileHolder;
using testing::ProgramRun;
using testing::ReadFileBytes;
using testing::WriteFileBytes;

const std::string kCli = FRAGTALLY_CLI_PATH;
// The log after the first one.
const std::string& kSecondLog = testing::kRunningLog;

class OpenCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(game_);
    WriteFileBytes(game_ / "q3config.cfg", "seta name \"^1Ann\"\n");
    WriteFileBytes(dir_.path() / "opener",
                   "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$0.log\"\nexit 0\n");
    WriteFileBytes(dir_.path() / "failing-opener", "#!/bin/sh\nexit 3\n");
    for (const char* script : {"opener", "failing-opener"}) {
      ::chmod((dir_.path() / script).c_str(), 0755);
    }
  }

  ProgramRun Open(const std::vector<std::string>& args = {}, const std::string& opener = "opener") {
    std::vector<std::string> all = {"open"};
    all.insert(all.end(), args.begin(), args.end());
    return testing::RunProgram(
        kCli, all,
        {"HOME=" + home_.string(), "FRAGTALLY_OPENER=" + (dir_.path() / opener).string()});
  }

  // The pages the opener was given, one a line.
  std::string Opened() const {
    return fs::exists(dir_.path() / "opener.log") ? ReadFileBytes(dir_.path() / "opener.log") : "";
  }

  std::string FirstPage() const { return (fs::canonical(data_) / "report/index.html").string(); }

  testing::ScopedTempDir dir_;
  fs::path home_ = dir_.path() / "home";
  fs::path game_ = home_ / ".q3a/baseq3";
  fs::path data_ = home_ / ".local/share/fragtally";
};

TEST_F(OpenCommandTest, ParsesTheFoundLogUpdatesTheReportAndOpensItsFirstPage) {
  WriteFileBytes(game_ / "qconsole.log", kFirstLog);
  const ProgramRun run = Open();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The log is moved aside as parse moves it; the archive is the window's.
  EXPECT_EQ(ReadFileBytes(game_ / "qconsole000.log"), kFirstLog);
  EXPECT_FALSE(fs::exists(game_ / "qconsole.log"));
  EXPECT_TRUE(fs::exists(data_ / "games.dat"));
  EXPECT_FALSE(fs::exists("games.dat"));
  EXPECT_EQ(Opened(), FirstPage() + "\n");
  EXPECT_EQ(run.out.rfind("1 game added, 1 game in the archive\nWeb report of 1 games", 0), 0u)
      << run.out;
  EXPECT_NE(run.out.find("Opened " + FirstPage() + "\n"), std::string::npos) << run.out;
  // The player is the one the game's config names.
  const std::string page = ReadFileBytes(data_ / "report/index.html");
  EXPECT_NE(page.find("Quake3Arena Stats for <span class=\"c1\">Ann</span>"), std::string::npos);
  EXPECT_TRUE(fs::exists(data_ / "report/leaderboard.html"));
  EXPECT_TRUE(fs::exists(data_ / "report/view/1.html"));

  // The next log: parsed too, the report grows.
  WriteFileBytes(game_ / "qconsole.log", kSecondLog);
  const ProgramRun next = Open({"--player", "Cy"});
  ASSERT_EQ(next.exitCode, 0) << next.err;
  EXPECT_EQ(ReadFileBytes(game_ / "qconsole001.log"), kSecondLog);
  EXPECT_TRUE(fs::exists(data_ / "report/view/3.html"));
  EXPECT_NE(ReadFileBytes(data_ / "report/index.html").find("Quake3Arena Stats for Cy"),
            std::string::npos);
}

// The window's settings name the log folder and the player; what detect
// finds is then not looked at.
TEST_F(OpenCommandTest, TheWindowsSettingsComeBeforeWhatDetectFinds) {
  WriteFileBytes(game_ / "qconsole.log", kFirstLog);
  fs::create_directories(data_);
  fs::create_directories("elsewhere");
  WriteFileBytes("elsewhere/qconsole.log", kSecondLog);
  Settings settings;
  ASSERT_TRUE(SetLogDirectory(settings, (dir_.path() / "elsewhere").string()).ok());
  SetPlayerName(settings, "Cy");
  ASSERT_TRUE(SettingsFile((data_ / "fragtally.ini").string()).SaveSettings(settings).ok());
  const ProgramRun run = Open();
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.rfind("2 games added, 2 games in the archive\n", 0), 0u) << run.out;
  EXPECT_EQ(ReadFileBytes("elsewhere/qconsole000.log"), kSecondLog);
  EXPECT_EQ(ReadFileBytes(game_ / "qconsole.log"), kFirstLog);
  EXPECT_NE(ReadFileBytes(data_ / "report/index.html").find("Quake3Arena Stats for Cy"),
            std::string::npos);

  // A folder given comes first.
  WriteFileBytes("elsewhere/qconsole.log", kFirstLog);
  fs::create_directories("given");
  WriteFileBytes("given/qconsole.log", kSecondLog);
  const ProgramRun given = Open({"given", "--no-open"});
  ASSERT_EQ(given.exitCode, 0) << given.err;
  EXPECT_EQ(given.out.rfind("2 games added, 4 games in the archive\n", 0), 0u) << given.out;
  EXPECT_EQ(ReadFileBytes("given/qconsole000.log"), kSecondLog);
  EXPECT_EQ(ReadFileBytes("elsewhere/qconsole.log"), kFirstLog);
}

TEST_F(OpenCommandTest, WhileTheGameRunsTheLogIsLeftAloneAndTheReportStillOpens) {
  WriteFileBytes(game_ / "qconsole.log", kFirstLog);
  ASSERT_EQ(Open().exitCode, 0);
  fs::remove_all(data_ / "report");
  WriteFileBytes(game_ / "qconsole.log", kSecondLog);
  const testing::UnchangedFiles unchanged(data_, game_);
  OpenFileHolder game((game_ / "qconsole.log").string());
  const ProgramRun run = Open();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("process " + std::to_string(game.pid())), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("the game is running, so its log was not parsed"), std::string::npos)
      << run.err;
  unchanged.Expect();
  EXPECT_TRUE(fs::exists(data_ / "report/index.html"));
  EXPECT_EQ(Opened(), FirstPage() + "\n" + FirstPage() + "\n");
}

TEST_F(OpenCommandTest, WithoutALogTheReportShowsTheArchiveAndWithoutEitherNothingOpens) {
  // Nothing stored yet, no log: nothing to show, no page opened.
  const ProgramRun nothing = Open();
  EXPECT_EQ(nothing.exitCode, 12) << nothing.err;
  EXPECT_NE(nothing.err.find("no qconsole.log found"), std::string::npos) << nothing.err;
  EXPECT_EQ(Opened(), "");
  EXPECT_FALSE(fs::exists(data_ / "report"));

  WriteFileBytes(game_ / "qconsole.log", kFirstLog);
  ASSERT_EQ(Open().exitCode, 0);
  // The log was moved aside: the next routine finds no new log and reports anyway.
  fs::remove_all(data_ / "report");
  const ProgramRun run = Open();
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.err.find("there is no " + (game_ / "qconsole.log").string()), std::string::npos)
      << run.err;
  EXPECT_TRUE(fs::exists(data_ / "report/view/1.html"));
  EXPECT_EQ(Opened(), FirstPage() + "\n" + FirstPage() + "\n");
}

TEST_F(OpenCommandTest, NoOpenAndAFailingOpenerAndAFailedParseSayWhatHappened) {
  WriteFileBytes(game_ / "qconsole.log", kFirstLog);
  const ProgramRun quiet = Open({"--no-open"});
  EXPECT_EQ(quiet.exitCode, 0) << quiet.err;
  EXPECT_NE(quiet.out.find("The report's first page: " + FirstPage() + "\n"), std::string::npos)
      << quiet.out;
  EXPECT_EQ(Opened(), "");

  const ProgramRun failed = Open({}, "failing-opener");
  EXPECT_EQ(failed.exitCode, 8);
  EXPECT_NE(failed.err.find("exit code 3"), std::string::npos) << failed.err;
  EXPECT_NE(failed.err.find("the report's first page is " + FirstPage()), std::string::npos)
      << failed.err;

  // A server's log is for parse-server: the parse's exit code, nothing opened.
  WriteFileBytes(game_ / "qconsole.log",
                 "  0:00 InitGame: \\mapname\\q3dm17\n"
                 "  0:01 ClientUserinfoChanged: 0 n\\Ann\\t\\0\n"
                 "  0:30 Kill: 1022 0 19: <world> killed Ann by MOD_FALLING\n"
                 "  1:00 ShutdownGame:\n");
  const ProgramRun server = Open();
  EXPECT_EQ(server.exitCode, 13) << server.err;
  EXPECT_EQ(Opened(), "");

  // --data-dir names the data folder; the report is beside its archive.
  WriteFileBytes(game_ / "qconsole.log", kFirstLog);
  const ProgramRun given = testing::RunProgram(kCli, {"--data-dir", "mine", "open", "--no-open"},
                                               {"HOME=" + home_.string()});
  EXPECT_EQ(given.exitCode, 0) << given.err;
  EXPECT_TRUE(fs::exists("mine/games.dat"));
  EXPECT_TRUE(fs::exists("mine/report/index.html"));
}

}  // namespace
}  // namespace fragtally
