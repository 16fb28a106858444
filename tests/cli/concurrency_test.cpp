// Many fragtally-cli processes on one data folder at once: client parses of
// different logs, server parses of one log and readers. Every game is stored
// exactly once, the archive stays whole, no reader fails, and a writer either
// stores its log or refuses with its log in place. A writer killed while it
// holds the folder's lock does not block the next one.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "cli/run_program.h"
#include "files/data_lock.h"
#include "files/store.h"
#include "support/temp_dir.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::ReadFileBytes;
using testing::RunProgram;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

const std::string kCli = FRAGTALLY_CLI_PATH;
const std::string kLoggen = FRAGTALLY_LOGGEN_PATH;
const std::string kServerLoggen = FRAGTALLY_SERVERLOGGEN_PATH;
constexpr const char* kPlayer = "Visor";

std::string Generated(const std::string& program, const std::vector<std::string>& args) {
  const ProgramRun run = RunProgram(program, args);
  if (run.exitCode != 0) throw std::runtime_error(program + " failed: " + run.err);
  return run.out;
}

// Every game of the archive in dir as one line of text, counted: the same
// games in any order give the same map.
std::map<std::string, int> GamesIn(const std::string& dir) {
  std::map<std::string, int> games;
  Result<Store> store = Store::Open(dir, RealFileSystem(), IndexUse::kNone);
  if (!store.ok()) return games;
  const Status walked = store->ForEachGame([&](const GameFigures& game) {
    std::string key;
    for (const PlayerFigures& player : game.players) {
      key += player.name + ":";
      for (const std::int32_t k : player.kills) key += std::to_string(k) + ",";
      for (const VictimFigures& victim : player.victims) key += std::to_string(victim.count) + ",";
      key += ";";
    }
    ++games[key];
    return true;
  });
  EXPECT_TRUE(walked.ok()) << walked.ToString();
  return games;
}

// totals.dat as a rebuild from nothing makes it for games.dat of dir.
std::string FullRebuild(const std::string& dir) {
  const testing::TempDir fresh;
  fs::copy_file(fs::path(dir) / kGamesFile, fresh / kGamesFile);
  Result<Store> store = Store::Open(fresh.path().string(), RealFileSystem(), IndexUse::kNone);
  EXPECT_TRUE(store.ok());
  EXPECT_TRUE(store->RebuildTotals(kPlayer).ok());
  return ReadFileBytes(fresh / kTotalsFile);
}

class ConcurrencyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The generators' output passes through files in the current directory:
    // a folder of its own, not the one other test processes share.
    const ScopedTempDir generating;
    logA_ = new std::string(Generated(kLoggen, {"--games", "40", "--seed", "11"}));
    logB_ = new std::string(Generated(kLoggen, {"--games", "50", "--seed", "12"}));
    server_ = new std::string(Generated(kServerLoggen, {"--games", "40", "--seed", "13"}));
  }
  static void TearDownTestSuite() {
    delete logA_;
    delete logB_;
    delete server_;
  }

  // The logs in place and an empty archive in data/, so that readers find one
  // from the start.
  void Reset() {
    for (const char* dir : {"a", "b", "server", "data"}) fs::remove_all(dir);
    for (const char* dir : {"a", "b", "server", "data"}) fs::create_directory(dir);
    WriteFileBytes("a/qconsole.log", *logA_);
    WriteFileBytes("b/qconsole.log", *logB_);
    WriteFileBytes("server/games.log", *server_);
    WriteFileBytes("data/games.dat", std::string(4, '\0'));
    WriteFileBytes("data/totals.dat", std::string(96, '\0'));
  }

  // What the three logs give when parsed one after the other.
  std::map<std::string, int> Expected() {
    Reset();
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"parse", "a", "--player", kPlayer},
          std::vector<std::string>{"parse", "b", "--player", kPlayer},
          std::vector<std::string>{"parse-server", "server/games.log", "--player", kPlayer}}) {
      std::vector<std::string> all = args;
      all.insert(all.end(), {"--data-dir", "data"});
      const ProgramRun run = RunProgram(kCli, all);
      EXPECT_EQ(run.exitCode, 0) << run.err;
    }
    return GamesIn("data");
  }

  ScopedTempDir dir_;
  static std::string* logA_;
  static std::string* logB_;
  static std::string* server_;
};

std::string* ConcurrencyTest::logA_ = nullptr;
std::string* ConcurrencyTest::logB_ = nullptr;
std::string* ConcurrencyTest::server_ = nullptr;

struct Writer {
  std::vector<std::string> args;
  std::string log;  // what must stay in place when it refuses
  pid_t pid = 0;
};

TEST_F(ConcurrencyTest, WritersAndReadersOnOneDataFolder) {
  const std::map<std::string, int> expected = Expected();
  std::size_t expectedGames = 0;
  for (const auto& [game, n] : expected) expectedGames += static_cast<std::size_t>(n);
  ASSERT_GT(expectedGames, 100u);

  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    Reset();
    // Odd rounds give up at once when the folder is taken, so that refusals
    // happen too; even rounds wait.
    const std::string wait = round % 2 == 1 ? "0" : "60";
    std::vector<Writer> writers = {
        {{"parse", "a", "--player", kPlayer}, "a/qconsole.log"},
        {{"parse", "b", "--player", kPlayer}, "b/qconsole.log"},
        {{"parse-server", "server/games.log", "--player", kPlayer}, ""},
        {{"parse-server", "server/games.log", "--player", kPlayer}, ""},
    };
    for (std::size_t i = 0; i < writers.size(); ++i) {
      Writer& writer = writers[i];
      writer.args.insert(writer.args.end(), {"--data-dir", "data", "--wait", wait});
      const std::string name = ".writer" + std::to_string(i);
      writer.pid = testing::StartProgram(kCli, writer.args, name + ".out", name + ".err");
    }
    // Readers until every writer has ended, and a few after.
    std::vector<ProgramRun> ended(writers.size());
    std::vector<bool> done(writers.size(), false);
    std::int64_t lastCount = 0;
    int readers = 0;
    for (int after = 0; after < 3;) {
      for (const std::vector<std::string>& args :
           {std::vector<std::string>{"count"}, std::vector<std::string>{"check"},
            std::vector<std::string>{"totals", "--format", "json"}}) {
        std::vector<std::string> all = args;
        all.insert(all.end(), {"--data-dir", "data"});
        const ProgramRun run = RunProgram(kCli, all);
        ++readers;
        EXPECT_EQ(run.exitCode, 0) << args[0] << ": " << run.out << run.err;
        if (args[0] == "count") {
          const std::int64_t count = std::stoll(run.out.empty() ? "0" : run.out);
          EXPECT_GE(count, lastCount) << "the count never goes back";
          lastCount = count;
        }
      }
      bool all = true;
      for (std::size_t i = 0; i < writers.size(); ++i) {
        if (done[i]) continue;
        int status = 0;
        if (::waitpid(writers[i].pid, &status, WNOHANG) == writers[i].pid) {
          done[i] = true;
          const std::string name = ".writer" + std::to_string(i);
          ended[i].exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
          ended[i].out = ReadFileBytes(name + ".out");
          ended[i].err = ReadFileBytes(name + ".err");
        } else {
          all = false;
        }
      }
      if (all) ++after;
    }
    EXPECT_GT(readers, 3);

    // A refusal changed nothing of its own: run plainly again, it stores its games.
    for (std::size_t i = 0; i < writers.size(); ++i) {
      const ProgramRun& run = ended[i];
      if (run.exitCode == 0) continue;
      EXPECT_EQ(run.exitCode, 11) << run.err;
      EXPECT_NE(run.err.find("another fragtally"), std::string::npos) << run.err;
      EXPECT_EQ(run.out, "");
      if (!writers[i].log.empty()) {
        EXPECT_TRUE(fs::exists(writers[i].log)) << "left in place";
      }
      std::vector<std::string> again = writers[i].args;
      again.resize(again.size() - 2);  // without --wait
      const ProgramRun rerun = RunProgram(kCli, again);
      EXPECT_EQ(rerun.exitCode, 0) << rerun.err;
    }

    EXPECT_EQ(GamesIn("data"), expected) << "every game exactly once";
    const ProgramRun check = RunProgram(kCli, {"check", "--data-dir", "data"});
    EXPECT_EQ(check.exitCode, 0) << check.out;
    EXPECT_EQ(ReadFileBytes("data/totals.dat"), FullRebuild("data"));
    if (HasFailure()) return;
  }
}

TEST_F(ConcurrencyTest, AWriterKilledWhileItHoldsTheLockBlocksNoOne) {
  Reset();
  // A log big enough that the parse is still running when it is killed.
  WriteFileBytes("a/qconsole.log", Generated(kLoggen, {"--games", "1500", "--seed", "5"}));
  const pid_t pid = testing::StartProgram(kCli, {"parse", "a", "--data-dir", "data"}, ".killed.out",
                                          ".killed.err");
  // It holds the lock once its line is in the lock file.
  const std::string line = std::to_string(pid) + " ";
  bool holding = false;
  for (int i = 0; i < 2000 && !holding; ++i) {
    holding = ReadFileBytes("data/fragtally.lock").rfind(line, 0) == 0;
    if (!holding) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(holding) << ReadFileBytes("data/fragtally.lock");
  LockHolder holder;
  const Result<DataLock> busy = TryLockDataFolder("data", &holder);
  ::kill(pid, SIGKILL);
  const ProgramRun killed = testing::WaitForProgram(pid, ".killed.out", ".killed.err");
  if (killed.signal == SIGKILL) {
    ASSERT_FALSE(busy.ok());
    EXPECT_EQ(busy.status().code(), StatusCode::kDataFolderBusy);
    EXPECT_EQ(holder.pid, pid);
    EXPECT_EQ(holder.program, "fragtally-cli");
  }

  const ProgramRun next = RunProgram(kCli, {"parse", "b", "--data-dir", "data", "--wait", "0"});
  EXPECT_EQ(next.exitCode, 0) << next.err;
  const ProgramRun check = RunProgram(kCli, {"check", "--data-dir", "data"});
  EXPECT_EQ(check.exitCode, 0) << check.out;
}

TEST_F(ConcurrencyTest, AWriterWaitsAndSaysForWhom) {
  Reset();
  LockHolder none;
  Result<DataLock> held = TryLockDataFolder("data", &none);
  ASSERT_TRUE(held.ok()) << held.status().ToString();
  const std::string before = ReadFileBytes("data/games.dat");
  const ProgramRun refused =
      RunProgram(kCli, {"parse", "a", "--data-dir", "data", "--wait", "0.3"});
  EXPECT_EQ(refused.exitCode, 11);
  EXPECT_EQ(refused.out, "");
  // One line while it waits, one when it gives up.
  const std::string waiting =
      "fragtally-cli: waiting for another fragtally (process " + std::to_string(::getpid()) + ", ";
  EXPECT_EQ(refused.err.rfind(waiting, 0), 0u) << refused.err;
  EXPECT_EQ(std::count(refused.err.begin(), refused.err.end(), '\n'), 2) << refused.err;
  EXPECT_NE(refused.err.find("a/qconsole.log was left in place"), std::string::npos) << refused.err;
  EXPECT_TRUE(fs::exists("a/qconsole.log"));
  EXPECT_EQ(ReadFileBytes("data/games.dat"), before);

  // Readers are not held up by it.
  const ProgramRun count = RunProgram(kCli, {"count", "--data-dir", "data"});
  EXPECT_EQ(count.exitCode, 0) << count.err;
  EXPECT_EQ(count.out, "0\n");

  { const DataLock released = std::move(*held); }
  const ProgramRun stored = RunProgram(kCli, {"parse", "a", "--data-dir", "data"});
  EXPECT_EQ(stored.exitCode, 0) << stored.err;
  EXPECT_FALSE(fs::exists("a/qconsole.log"));
}

}  // namespace
}  // namespace fragtally

namespace fragtally {
namespace {

// Every file of the current directory's tree with its bytes.
std::map<std::string, std::string> Tree() {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(".")) {
    if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
      files[entry.path().string()] = ReadFileBytes(entry.path());
    }
  }
  return files;
}

TEST_F(ConcurrencyTest, ReadersCreateAndChangeNothing) {
  Reset();
  ASSERT_EQ(RunProgram(kCli, {"parse", "a", "--data-dir", "data"}).exitCode, 0);
  fs::remove("data/games.idx");
  fs::remove("data/fragtally.lock");
  const auto before = Tree();
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"count"}, std::vector<std::string>{"show"},
        std::vector<std::string>{"totals"}, std::vector<std::string>{"check"},
        std::vector<std::string>{"progress"}, std::vector<std::string>{"opponents"},
        std::vector<std::string>{"profile"}}) {
    std::vector<std::string> all = args;
    all.insert(all.end(), {"--data-dir", "data"});
    const ProgramRun run = RunProgram(kCli, all);
    EXPECT_EQ(run.exitCode, 0) << args[0] << ": " << run.err;
  }
  EXPECT_EQ(Tree(), before) << "no file made or changed, not even games.idx";

  // A damaged archive is refused by every reader, and still nothing changes.
  std::string games = ReadFileBytes("data/games.dat");
  games.resize(games.size() - 10);
  WriteFileBytes("data/games.dat", games);
  const auto damaged = Tree();
  for (const char* command : {"count", "show", "totals", "progress", "profile"}) {
    const ProgramRun run = RunProgram(kCli, {command, "--data-dir", "data"});
    EXPECT_EQ(run.exitCode, 4) << command << ": " << run.err;
    EXPECT_NE(run.err.find("repair"), std::string::npos) << run.err;
  }
  EXPECT_EQ(Tree(), damaged);
}

}  // namespace
}  // namespace fragtally
