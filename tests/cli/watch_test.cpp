// `fragtally-cli watch` run as a child process over a server log that the
// test writes while it runs: line by line (cut mid-line too), then truncated
// as a server does at a restart, then rotated (moved away, a new file under
// the name), and the program stopped with SIGTERM. Each game of the log has
// a player of its own, so that the report's game pages and the archive's
// listing tell every game apart: each finished game must show once in both,
// and a game still open must not show at all.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "cli/run_program.h"
#include "files/data_lock.h"
#include "support/open_file_holder.h"
#include "support/temp_dir.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using testing::OpenFileHolder;
using testing::ProgramRun;
using testing::ReadFileBytes;
using testing::RunProgram;
using testing::ScopedTempDir;
using testing::StartProgram;
using testing::WaitForProgram;
using testing::WriteFileBytes;

const std::string kCli = FRAGTALLY_CLI_PATH;
const std::string kLoggen = FRAGTALLY_LOGGEN_PATH;

// Generous: the program looks every 20 ms; a loaded machine may still be slow.
constexpr auto kPatience = std::chrono::seconds(60);

// Polls until done() holds or the patience runs out; returns done() then.
bool Eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + kPatience;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= until) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// One whole game of a dedicated server's log, as games.log has it: its own
// player `who` against Sarge. open: cut before its "ShutdownGame:".
std::string Game(const std::string& who, bool open = false) {
  std::string log = "  0:00 InitGame: \\sv_hostname\\watch test\\g_gametype\\0\\mapname\\q3dm17\n"
                    "  0:01 ClientConnect: 0\n"
                    "  0:01 ClientUserinfoChanged: 0 n\\Sarge\\t\\0\\model\\sarge\n"
                    "  0:02 ClientConnect: 1\n"
                    "  0:02 ClientUserinfoChanged: 1 n\\" +
                    who +
                    "\\t\\0\\model\\visor\n"
                    "  0:05 Kill: 0 1 10: Sarge killed " +
                    who +
                    " by MOD_RAILGUN\n"
                    "  0:09 Kill: 1 0 7: " +
                    who +
                    " killed Sarge by MOD_ROCKET_SPLASH\n"
                    "  0:12 Kill: 1 0 10: " +
                    who +
                    " killed Sarge by MOD_RAILGUN\n"
                    "  0:20 Exit: Fraglimit hit.\n";
  if (open) return log;
  return log + "  0:21 ShutdownGame:\n"
               "  0:21 ------------------------------------------------------------\n";
}

void Append(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  out << bytes;
}

// Appends bytes in small pieces that cut lines, as a server's buffered
// writes may, flushing each.
void AppendInPieces(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::app);
  for (std::size_t at = 0; at < bytes.size(); at += 29) {
    out << bytes.substr(at, 29);
    out.flush();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// How many of the report's game pages (games/N.html) name the player, for each player.
std::map<std::string, int> GamePagesNaming(const std::vector<std::string>& players) {
  std::map<std::string, int> pages;
  for (const std::string& player : players) pages[player] = 0;
  std::error_code ignored;
  static const std::regex kGamePage("[0-9]+\\.html");
  for (const auto& entry : fs::directory_iterator("site/games", ignored)) {
    if (!std::regex_match(entry.path().filename().string(), kGamePage)) continue;
    const std::string page = ReadFileBytes(entry.path().string());
    for (const std::string& player : players) {
      if (page.find(">" + player + "<") != std::string::npos) ++pages[player];
    }
  }
  return pages;
}

bool ReportShowsOnce(const std::string& player) { return GamePagesNaming({player})[player] == 1; }

// How many stored games each player played in, from the archive's listing.
std::map<std::string, int> StoredGamesOf(const std::vector<std::string>& players) {
  const ProgramRun run = RunProgram(kCli, {"games", "--format", "csv"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  std::map<std::string, int> games;
  for (const std::string& player : players) games[player] = 0;
  std::size_t start = 0;
  while (start < run.out.size()) {
    std::size_t end = run.out.find('\n', start);
    if (end == std::string::npos) end = run.out.size();
    const std::string line = run.out.substr(start, end - start);
    for (const std::string& player : players) {
      if (line.find(player) != std::string::npos) ++games[player];
    }
    start = end + 1;
  }
  return games;
}

// The watch process, ended by the test (and killed, should a test fail before).
class Watch {
 public:
  explicit Watch(const std::vector<std::string>& args)
      : pid_(StartProgram(kCli, args, ".watch.out", ".watch.err")) {}
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;
  ~Watch() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      WaitForProgram(pid_, ".watch.out", ".watch.err");
    }
  }

  std::string Output() const { return ReadFileBytes(".watch.out"); }

  // Sends signal and waits (boundedly) for the program's end.
  ProgramRun Stop(int signal) {
    ::kill(pid_, signal);
    const bool ended = Eventually([this] {
      int status = 0;
      const pid_t done = ::waitpid(pid_, &status, WNOHANG);
      if (done == pid_) status_ = status;
      return done == pid_;
    });
    ProgramRun run;
    if (!ended) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, &status_, 0);
      ADD_FAILURE() << "watch did not stop after signal " << signal;
    }
    pid_ = -1;
    if (WIFEXITED(status_)) run.exitCode = WEXITSTATUS(status_);
    if (WIFSIGNALED(status_)) run.signal = WTERMSIG(status_);
    run.out = ReadFileBytes(".watch.out");
    run.err = ReadFileBytes(".watch.err");
    return run;
  }

 private:
  pid_t pid_;
  int status_ = 0;
};

TEST(WatchTest, StoresEachEndedGameOnceThroughGrowthTruncationAndRotation) {
  ScopedTempDir dir;
  fs::create_directory("server");
  const std::string log = "server/games.log";
  const std::vector<std::string> players = {"Alpha", "Bravo",   "Charlie", "Delta",
                                            "Echo",  "Foxtrot", "Golf"};
  // A game begun before the program starts.
  WriteFileBytes(log, Game("Alpha").substr(0, 150));
  Watch watch({"watch", log, "--html", "site", "--interval", "20", "--player", "Sarge"});

  // Growth: the rest of the first game, then two games in pieces written by
  // a thread while the report is looked at; each shows once it ended.
  Append(log, Game("Alpha").substr(150));
  ASSERT_TRUE(Eventually([] { return ReportShowsOnce("Alpha"); }));
  std::thread writer([&log] {
    AppendInPieces(log, Game("Bravo"));
    AppendInPieces(log, Game("Charlie"));
  });
  const bool grown = Eventually([] { return ReportShowsOnce("Charlie"); });
  writer.join();
  ASSERT_TRUE(grown);
  EXPECT_TRUE(ReportShowsOnce("Bravo"));

  // A game still open shows nowhere, however long it is left.
  Append(log, Game("Delta", true));
  // Truncated as by a server that starts its log anew: the open game's end
  // never comes; the new log's game is stored.
  { std::ofstream truncate(log, std::ios::binary | std::ios::trunc); }
  AppendInPieces(log, Game("Echo"));
  ASSERT_TRUE(Eventually([] { return ReportShowsOnce("Echo"); }));

  // Rotated: the log moved away and a new one begun under its name.
  fs::rename(log, "server/games.log.1");
  WriteFileBytes(log, Game("Foxtrot"));
  ASSERT_TRUE(Eventually([] { return ReportShowsOnce("Foxtrot"); }));

  // Stopped while a game is still open.
  Append(log, Game("Golf", true));
  const ProgramRun stopped = watch.Stop(SIGTERM);
  EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
  EXPECT_EQ(stopped.signal, 0);

  const ProgramRun check = RunProgram(kCli, {"check"});
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
  const std::map<std::string, int> once = {{"Alpha", 1}, {"Bravo", 1}, {"Charlie", 1},
                                           {"Delta", 0}, {"Echo", 1},  {"Foxtrot", 1},
                                           {"Golf", 0}};
  EXPECT_EQ(StoredGamesOf(players), once);
  EXPECT_EQ(GamePagesNaming(players), once);
  // One line per stored batch, each saying what it added.
  const std::string out = stopped.out;
  EXPECT_NE(out.find(" added from " + log + ", "), std::string::npos) << out;
  EXPECT_NE(out.find("; web report in site: "), std::string::npos) << out;
  EXPECT_EQ(out.find(" 0 games added"), std::string::npos) << out;

  // The open game's end, parsed by parse-server after the stop: stored once,
  // with nothing of the earlier games again.
  Append(log, "  0:21 ShutdownGame:\n");
  const ProgramRun parsed = RunProgram(kCli, {"parse-server", log, "--player", "Sarge"});
  ASSERT_EQ(parsed.exitCode, 0) << parsed.err;
  EXPECT_EQ(parsed.out, "1 game added, 6 games in the archive\n");
  std::map<std::string, int> all = once;
  all["Golf"] = 1;
  EXPECT_EQ(StoredGamesOf(players), all);
}

// SIGTERM (and SIGINT) while games keep ending, at a few moments after the
// last of them was written (so that some signals come during a parse): the
// program ends with 0 after the step under way, the archive reads whole, and
// a later parse of the log stores exactly the games the program had not.
TEST(WatchTest, StopSignalLeavesTheArchiveWhole) {
  struct Case {
    int signal;
    int delayMs;
  };
  for (const Case c : {Case{SIGTERM, 0}, Case{SIGTERM, 2}, Case{SIGTERM, 5}, Case{SIGTERM, 12},
                       Case{SIGINT, 0}, Case{SIGINT, 5}}) {
    SCOPED_TRACE("signal " + std::to_string(c.signal) + " after " + std::to_string(c.delayMs) +
                 " ms");
    ScopedTempDir dir;
    const std::string log = "games.log";
    WriteFileBytes(log, Game("Alpha"));
    Watch watch({"watch", log, "--html", "site", "--interval", "10"});
    ASSERT_TRUE(Eventually([] { return ReportShowsOnce("Alpha"); }));
    std::vector<std::string> players = {"Alpha"};
    for (int n = 0; n < 12; ++n) {
      players.push_back("Runner" + std::string(1, static_cast<char>('A' + n)));
      Append(log, Game(players.back()));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(c.delayMs));
    const ProgramRun stopped = watch.Stop(c.signal);
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
    const ProgramRun check = RunProgram(kCli, {"check"});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    const ProgramRun parsed = RunProgram(kCli, {"parse-server", log});
    ASSERT_EQ(parsed.exitCode, 0) << parsed.err;
    EXPECT_NE(parsed.out.find(", 13 games in the archive\n"), std::string::npos) << parsed.out;
    const std::map<std::string, int> games = StoredGamesOf(players);
    for (const std::string& player : players) EXPECT_EQ(games.at(player), 1) << player;
  }
}

// The data folder's lock is the program's only while it parses: another
// writer gets it at once in between, and the report follows that writer's
// games too; while another writer holds it, a game that ended waits, and is
// stored once the lock is free. A negative check waits a while: a program
// that ignored the lock would store the game meanwhile.
TEST(WatchTest, TakesTheLockOnlyForAParse) {
  ScopedTempDir dir;
  WriteFileBytes("games.log", Game("Alpha"));
  WriteFileBytes("other.log", Game("Bravo"));
  Watch watch({"watch", "games.log", "--html", "site", "--interval", "20"});
  ASSERT_TRUE(Eventually([] { return ReportShowsOnce("Alpha"); }));

  const ProgramRun other = RunProgram(kCli, {"--wait", "0", "parse-server", "other.log"});
  EXPECT_EQ(other.exitCode, 0) << other.err;
  ASSERT_TRUE(Eventually([] { return ReportShowsOnce("Bravo"); }));

  {
    Result<DataLock> held = TryLockDataFolder(".", nullptr);
    ASSERT_TRUE(held.ok()) << held.status().ToString();
    const std::string archive = ReadFileBytes("games.dat");
    Append("games.log", Game("Charlie"));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(ReadFileBytes("games.dat"), archive) << "stored while another writer held the lock";
  }
  ASSERT_TRUE(Eventually([] { return ReportShowsOnce("Charlie"); }));
  const ProgramRun stopped = watch.Stop(SIGTERM);
  EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
  EXPECT_EQ(stopped.err, "") << "a busy folder is tried again without a word";
  EXPECT_EQ(StoredGamesOf({"Alpha", "Bravo", "Charlie"}),
            (std::map<std::string, int>{{"Alpha", 1}, {"Bravo", 1}, {"Charlie", 1}}));
}

// A folder of the game's own log: its qconsole.log is left alone while the
// game holds it open, and parsed (and moved aside, as parse does) once the
// game let go of it. A server log looked at after the folder tells when the
// program has looked at the folder while the game held its log.
TEST(WatchTest, ParsesAClientLogOnceTheGameClosedIt) {
  ScopedTempDir dir;
  fs::create_directory("q3");
  const ProgramRun generated = RunProgram(kLoggen, {"--seed", "4", "--games", "3"});
  ASSERT_EQ(generated.exitCode, 0) << generated.err;
  WriteFileBytes("q3/qconsole.log", generated.out);
  auto game = std::make_unique<OpenFileHolder>("q3/qconsole.log");
  Watch watch({"watch", "q3", "games.log", "--interval", "20", "--player", "Sarge"});
  WriteFileBytes("games.log", Game("Alpha"));
  ASSERT_TRUE(
      Eventually([&watch] { return watch.Output().find("games.log") != std::string::npos; }));
  EXPECT_TRUE(fs::exists("q3/qconsole.log")) << "parsed while the game held it";
  EXPECT_EQ(watch.Output(), "1 game added from games.log, 1 game in the archive\n");

  game.reset();
  ASSERT_TRUE(Eventually([] { return fs::exists("q3/qconsole000.log"); }));
  const ProgramRun stopped = watch.Stop(SIGTERM);
  EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
  EXPECT_FALSE(fs::exists("q3/qconsole.log"));
  EXPECT_NE(stopped.out.find("\n3 games added from q3/qconsole.log (moved to "), std::string::npos)
      << stopped.out;
  EXPECT_NE(stopped.out.find(", 4 games in the archive\n"), std::string::npos) << stopped.out;
  const ProgramRun check = RunProgram(kCli, {"check"});
  EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
}

}  // namespace
}  // namespace fragtally
