// Ends `fragtally-cli parse-server` at many moments of a parse of a grown
// server log, and checks after each end that the archive reads cleanly and
// that, once the player parses again, every game of the log is stored
// exactly once: games.dat, totals.dat and serverlogs.dat end as after an
// uninterrupted parse.
//
// As for the client log's parse: the fault hook ends the process after
// exactly n more bytes were written; a SIGKILL just before one of its system
// calls, under ptrace; and a SIGKILL after a random delay.
// FRAGTALLY_KILL_TEST_RUNS=n runs n more of the sampled moments, "all" every
// system call.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "cli/kill_support.h"
#include "cli/run_program.h"
#include "common/file_io.h"
#include "common/file_system.h"
#include "support/test_file_systems.h"
#include "files/archive.h"
#include "files/facts_file.h"
#include "support/temp_dir.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using testing::CountField;
using testing::ExtraRuns;
using testing::Listing;
using testing::ProgramRun;
using testing::ReadFileBytes;
using testing::RunProgram;
using testing::ScopedTempDir;
using testing::WholeGames;
using testing::WriteFileBytes;

const std::string kCli = FRAGTALLY_CLI_PATH;
const std::string kFaultCli = FRAGTALLY_FAULT_CLI_PATH;
const std::string kServerLogGen = FRAGTALLY_SERVERLOGGEN_PATH;
const std::string kPositions = "serverlogs.dat";

std::string ServerLog(int games, int seed) {
  const ProgramRun run = RunProgram(kServerLogGen, {"--seed", std::to_string(seed), "--games",
                                                    std::to_string(games), "--open-end"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  return run.out;
}

struct Snapshot {
  std::string archive;
  std::string totals;
  std::string positions;
  std::string factsIndex;
  std::string factsData;
  std::string listing;  // the games' facts as listed, their time of storing left out
};

Snapshot Take() {
  return {ReadFileBytes("games.dat"),     ReadFileBytes("totals.dat"),   ReadFileBytes(kPositions),
          ReadFileBytes(kFactsIndexFile), ReadFileBytes(kFactsDataFile), Listing(kCli)};
}

std::string Games(std::int32_t n) { return std::to_string(n) + (n == 1 ? " game" : " games"); }

class ServerKillTest : public ::testing::Test {
 protected:
  // Before: the first part of the server's log stored, and a game of the
  // client's log after it. After: the grown log parsed without a break.
  static void SetUpTestSuite() {
    if (::access("/dev/shm", W_OK | X_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 1);
    // The log lives outside the start directories, at one path for every
    // test: serverlogs.dat knows it by that path.
    logDir_ = new ScopedTempDir();
    logPath_ = new std::string((logDir_->path() / "games.log").string());
    parseArgs_ = {"parse-server", *logPath_, "--player", "Sarge"};
    ScopedTempDir dir;
    const std::string whole = ServerLog(70, 5);
    // Cut in the middle of a game: its start is stored with the rest.
    const std::size_t cut = whole.find("InitGame:", whole.size() / 8) + 200;
    fs::create_directory("q3");
    WriteFileBytes(*logPath_, whole.substr(0, cut));
    ASSERT_EQ(RunProgram(kCli, parseArgs_).exitCode, 0);
    WriteFileBytes("q3/qconsole.log", "----- finished R_Init -----\nSarge^7 cratered.\n");
    ASSERT_EQ(RunProgram(kCli, {"parse", "q3", "--player", "Sarge"}).exitCode, 0);
    fs::remove("q3/qconsole000.log");
    before_ = new Snapshot(Take());
    earlier_ = GameCount();
    ASSERT_GT(earlier_, 2);

    log_ = new std::string(whole);
    WriteFileBytes(*logPath_, *log_);
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run = RunProgram(kCli, parseArgs_);
    parseTime_ = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(run.exitCode, 0) << run.err;
    after_ = new Snapshot(Take());
    added_ = GameCount() - earlier_;
    ASSERT_GT(added_, 20);
    ASSERT_LT(earlier_ + added_, 256) << "keep the count to one byte: its rewrite is then whole";
  }
  static void TearDownTestSuite() {
    delete log_;
    delete before_;
    delete after_;
    delete logPath_;
    delete logDir_;
  }

  void SetUp() override { Reset(); }

  static void Reset() {
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
    WriteFileBytes("games.dat", before_->archive);
    WriteFileBytes("totals.dat", before_->totals);
    WriteFileBytes(kPositions, before_->positions);
    WriteFileBytes(kFactsIndexFile, before_->factsIndex);
    WriteFileBytes(kFactsDataFile, before_->factsData);
    WriteFileBytes(*logPath_, *log_);
  }

  void CheckAndRecover(const std::string& moment) {
    SCOPED_TRACE(moment);
    const std::string archive = ReadFileBytes("games.dat");
    const std::int32_t whole = WholeGames(archive);
    ASSERT_TRUE(whole == earlier_ || whole == earlier_ + added_) << "count " << whole;
    ASSERT_EQ(GameCount(), whole);
    const Snapshot& expected = whole == earlier_ ? *before_ : *after_;
    ASSERT_EQ(archive.substr(0, expected.archive.size()), expected.archive);
    const std::string positions = ReadFileBytes(kPositions);
    ASSERT_TRUE(positions == before_->positions || positions == after_->positions);
    ASSERT_TRUE(ReadFileBytes("totals.dat") == before_->totals ||
                ReadFileBytes("totals.dat") == after_->totals);
    const ProgramRun check = RunProgram(kCli, {"check"});
    ASSERT_EQ(check.exitCode, 0) << check.out << check.err;
    ASSERT_EQ(ReadFileBytes("games.dat"), archive) << "check only reads";
    // The facts are those of the games counted, never of a game not stored.
    ASSERT_EQ(Listing(kCli), expected.listing);
    ASSERT_EQ(ReadFileBytes(*logPath_), *log_) << "the log is never touched";

    const ProgramRun again = RunProgram(kCli, parseArgs_);
    ASSERT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.err, "");
    ASSERT_EQ(again.out, Games(whole == earlier_ ? added_ : 0) + " added, " +
                             Games(earlier_ + added_) + " in the archive\n");
    ASSERT_EQ(ReadFileBytes("games.dat"), after_->archive) << "every game exactly once";
    ASSERT_EQ(ReadFileBytes("totals.dat"), after_->totals);
    ASSERT_EQ(ReadFileBytes(kPositions), after_->positions);
    ASSERT_EQ(Listing(kCli), after_->listing);
    ASSERT_EQ(ReadFileBytes(kFactsIndexFile).size(), after_->factsIndex.size());
    ASSERT_EQ(ReadFileBytes(kFactsDataFile).size(), after_->factsData.size());
  }

  ScopedTempDir dir_;
  static inline ScopedTempDir* logDir_ = nullptr;
  static inline std::string* logPath_ = nullptr;
  static inline std::vector<std::string> parseArgs_;
  static inline std::string* log_ = nullptr;
  static inline Snapshot* before_ = nullptr;
  static inline Snapshot* after_ = nullptr;
  static inline std::int32_t earlier_ = 0;
  static inline std::int32_t added_ = 0;
  static inline std::chrono::steady_clock::duration parseTime_{};
};

// The budgets: the edges of the phases (serverlogs.dat, the first game
// block, the last block byte, the count, the totals) and spread points.
TEST_F(ServerKillTest, EndedAfterAnyNumberOfWrittenBytes) {
  const auto positions = static_cast<std::int64_t>(after_->positions.size());
  const auto blocks = static_cast<std::int64_t>(after_->archive.size() - before_->archive.size());
  const auto firstPlayers =
      static_cast<std::int64_t>(CountField(after_->archive, before_->archive.size()));
  const std::int64_t firstEnd = positions + 4 + firstPlayers * (160 + 52 * firstPlayers);
  // The facts' bytes, then their records, go between the blocks and the count.
  const auto factsData =
      static_cast<std::int64_t>(after_->factsData.size() - before_->factsData.size());
  const auto factsRecords =
      static_cast<std::int64_t>(after_->factsIndex.size() - before_->factsIndex.size());
  const std::int64_t factsStart = positions + blocks;
  const std::int64_t counted = factsStart + factsData + factsRecords + 1;
  std::set<std::int64_t> budgets = {0,
                                    1,
                                    positions - 1,
                                    positions,
                                    positions + 1,
                                    firstEnd - 1,
                                    firstEnd,
                                    factsStart - 1,
                                    factsStart,
                                    factsStart + 1,
                                    factsStart + factsData - 1,
                                    factsStart + factsData,
                                    factsStart + factsData + 1,
                                    counted - 2,
                                    counted - 1,
                                    counted,
                                    counted + 50,
                                    counted + 95};
  std::mt19937_64 random(42);
  for (int i = 0; i < 3 + ExtraRuns(); ++i) {
    budgets.insert(static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(counted + 96)));
  }
  for (std::int64_t budget : budgets) {
    Reset();
    const ProgramRun run = RunProgram(
        kFaultCli, parseArgs_, {"FRAGTALLY_TEST_EXIT_AFTER_BYTES=" + std::to_string(budget)});
    const std::string moment = "ended after " + std::to_string(budget) + " bytes";
    ASSERT_TRUE(run.exitCode == FaultyFileSystem::kFaultExitCode ||
                (run.exitCode == 0 && budget >= counted + 96))
        << moment << ": exit " << run.exitCode << " " << run.err;
    CheckAndRecover(moment);
    if (HasFatalFailure()) return;
  }
}

// A clean run notes the two calls that matter, the one that replaces
// serverlogs.dat and the first that finds the games counted; the parse is
// then killed just before each call around them and a sample of the others.
TEST_F(ServerKillTest, KilledBeforeAnySystemCall) {
  long remembered = -1;  // the first call that finds the new positions in place
  long counted = -1;     // the first call that finds the games counted
  const long calls =
      testing::RunUntilSystemCall(kCli, parseArgs_, -1, ".trace.out", ".trace.err", [&](long k) {
        if (remembered < 0 && ReadFileBytes(kPositions) != before_->positions) remembered = k;
        if (counted < 0 && GameCount() != earlier_) counted = k;
      });
  if (calls < 0) GTEST_SKIP() << "tracing a program is not allowed here";
  ASSERT_GE(remembered, 0);
  ASSERT_GE(counted, 0);
  ASSERT_LT(remembered, counted) << "the positions are kept before the games are counted";

  testing::KillBeforeSystemCalls(
      kCli, parseArgs_, calls, remembered - 3, counted + 3, [] { Reset(); },
      [this](const std::string& moment) { CheckAndRecover(moment); });
}

TEST_F(ServerKillTest, KilledAfterARandomDelay) {
  testing::KillAfterRandomDelays(
      kCli, parseArgs_, parseTime_, [] { Reset(); },
      [this](const std::string& moment) { CheckAndRecover(moment); });
}

}  // namespace
}  // namespace fragtally
