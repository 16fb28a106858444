// Ends `fragtally-cli parse` at many moments of a parse of a large log, and
// checks after each end that the archive reads cleanly and that the log's
// games, once the player parses again, are stored exactly once.
//
// Three ways to end it: the fault hook ends the process after exactly n more
// bytes were written, also in the middle of a write; a SIGKILL just before
// one of its system calls, under ptrace; and a SIGKILL after a random delay.
// FRAGTALLY_KILL_TEST_RUNS=n runs n more of the sampled moments, "all" every
// system call (default: a short run).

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
// --force: the look for a running game only reads /proc, in thousands of
// system calls that would crowd the parse's own out of the sampled moments.
const std::vector<std::string> kParse = {"parse", "q3", "--player", "Sarge", "--force"};

// A log like the game writes it: games of 2 to 8 players between marker
// lines, with kills, deaths of one's own, captures, chat and other console text.
std::string GeneratedLog(int games, std::uint32_t seed) {
  static const char* const kNames[] = {"Sarge",  "Visor",    "^1Red^7Baron", "Klesk", "Xaero",
                                       "Anarki", "[LAN]Bob", "Mr. Nobody",   "Doom",  "Orbb"};
  static const char* const kKills[][2] = {
      {" was railed by ", ""},          {" ate ", "'s rocket"},
      {" was machinegunned by ", ""},   {" was melted by ", "'s plasmagun"},
      {" almost dodged ", "'s rocket"}, {" was pummeled by ", ""}};
  static const char* const kDeaths[] = {" cratered.", " blew himself up.", " sank like a rock.",
                                        " does a back flip into the lava."};
  std::mt19937 random(seed);
  const auto pick = [&](std::size_t n) { return static_cast<std::size_t>(random() % n); };
  std::string log = "logfile opened on Tue Dec 15 05:09:46 2026\n\n";
  for (int g = 0; g < games; ++g) {
    log += "------------ Map Loading ------------\n----- finished R_Init -----\n";
    const std::size_t players = 2 + pick(7);
    for (int line = 0; line < 300; ++line) {
      const std::string a = kNames[pick(players)];
      const std::string b = kNames[pick(players)];
      switch (pick(10)) {
        case 0: log += a + "^7" + kDeaths[pick(4)] + "\n"; break;
        case 1: log += a + "^7: gg, I was railed by a camper\n"; break;
        case 2: log += "Item: 3 weapon_rocketlauncher\n"; break;
        case 3: log += a + "^7 captured the RED flag!\n"; break;
        default: {
          const auto& kill = kKills[pick(6)];
          log += b + "^7" + kill[0] + a + "^7" + kill[1] + "\n";
        }
      }
    }
  }
  return log;
}

struct Snapshot {
  std::string archive;
  std::string totals;
  std::string listing;  // the games' facts as listed, their time of storing left out
};

class KillTest : public ::testing::Test {
 protected:
  // The start directory before the parse (3 games stored already) and after
  // an uninterrupted one, built once.
  static void SetUpTestSuite() {
    // Only the process ends here, never the machine, so the page cache is
    // what counts: a memory file system, where there is one, spares the
    // flushes to disk and keeps the run short.
    if (::access("/dev/shm", W_OK | X_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 1);
    ScopedTempDir dir;
    log_ = new std::string(GeneratedLog(40, 7));
    fs::create_directory("q3");
    WriteFileBytes("q3/qconsole.log", GeneratedLog(3, 1));
    ASSERT_EQ(RunProgram(kCli, kParse).exitCode, 0);
    fs::remove("q3/qconsole000.log");
    // An archive made before facts were kept: the parse gives its games
    // empty ones.
    fs::remove(kFactsIndexFile);
    fs::remove(kFactsDataFile);
    before_ = new Snapshot{ReadFileBytes("games.dat"), ReadFileBytes("totals.dat"), Listing(kCli)};
    earlier_ = GameCount();

    WriteFileBytes("q3/qconsole.log", *log_);
    const auto start = std::chrono::steady_clock::now();
    const ProgramRun run = RunProgram(kCli, kParse);
    parseTime_ = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(run.exitCode, 0) << run.err;
    after_ = new Snapshot{ReadFileBytes("games.dat"), ReadFileBytes("totals.dat"), Listing(kCli)};
    factsBytes_ = static_cast<std::int64_t>(ReadFileBytes(kFactsIndexFile).size() +
                                            ReadFileBytes(kFactsDataFile).size());
    factsData_ = static_cast<std::int64_t>(ReadFileBytes(kFactsDataFile).size());
    added_ = GameCount() - earlier_;
    ASSERT_GT(added_, 20);
    ASSERT_LT(earlier_ + added_, 256) << "keep the count to one byte: its rewrite is then whole";
  }
  static void TearDownTestSuite() {
    delete log_;
    delete before_;
    delete after_;
  }

  void SetUp() override { Reset(); }

  // The start directory as it was before the parse.
  static void Reset() {
    for (const auto& entry : fs::directory_iterator(".")) fs::remove_all(entry.path());
    fs::create_directory("q3");
    WriteFileBytes("games.dat", before_->archive);
    WriteFileBytes("totals.dat", before_->totals);
    WriteFileBytes("q3/qconsole.log", *log_);
  }

  // The checks after the process ended, wherever that was.
  void CheckAndRecover(const std::string& moment) {
    SCOPED_TRACE(moment);
    const std::string archive = ReadFileBytes("games.dat");
    const std::int32_t whole = WholeGames(archive);
    ASSERT_TRUE(whole == earlier_ || whole == earlier_ + added_) << "count " << whole;
    ASSERT_EQ(GameCount(), whole);
    const bool logInPlace = fs::exists("q3/qconsole.log");
    const bool logMoved = fs::exists("q3/qconsole000.log");
    ASSERT_NE(logInPlace, logMoved) << "the log is in exactly one place";
    const Snapshot& expected = whole == earlier_ ? *before_ : *after_;
    ASSERT_EQ(archive.substr(0, expected.archive.size()), expected.archive);
    if (logInPlace) {
      ASSERT_EQ(whole, earlier_) << "a log in place has no games stored";
    }
    ASSERT_TRUE(ReadFileBytes("totals.dat") == before_->totals ||
                ReadFileBytes("totals.dat") == after_->totals);
    const ProgramRun check = RunProgram(kCli, {"check"});
    ASSERT_EQ(check.exitCode, 0) << check.out << check.err;
    ASSERT_EQ(ReadFileBytes("games.dat"), archive) << "check only reads";
    // The facts are those of the games counted, never of a game not stored.
    ASSERT_EQ(Listing(kCli), expected.listing);

    // The player's way back when the games were left out: rename the log.
    if (logMoved && whole == earlier_) fs::rename("q3/qconsole000.log", "q3/qconsole.log");
    const ProgramRun again = RunProgram(kCli, kParse);
    if (whole == earlier_) {
      ASSERT_EQ(again.exitCode, 0) << again.err;
      ASSERT_EQ(again.out, std::to_string(added_) + " games added, " +
                               std::to_string(earlier_ + added_) + " games in the archive\n");
      ASSERT_EQ(ReadFileBytes("totals.dat"), after_->totals);
    } else {
      ASSERT_EQ(again.exitCode, 1) << "nothing left to parse";
    }
    ASSERT_EQ(ReadFileBytes("games.dat"), after_->archive) << "every game exactly once";
    ASSERT_EQ(Listing(kCli), after_->listing);
    ASSERT_FALSE(fs::exists("q3/qconsole.log"));
  }

  ScopedTempDir dir_;
  static inline std::string* log_ = nullptr;
  static inline Snapshot* before_ = nullptr;
  static inline Snapshot* after_ = nullptr;
  static inline std::int32_t earlier_ = 0;
  static inline std::int32_t added_ = 0;
  static inline std::int64_t factsBytes_ = 0;  // facts.idx and facts.dat after the parse
  static inline std::int64_t factsData_ = 0;
  static inline std::chrono::steady_clock::duration parseTime_{};
};

// The game count as a program reads it, without writing games.idx: a probe
// that wrote it would change what the traced parse reads.
std::int32_t CountWithoutWriting() {
  Result<Store> store = Store::Open(".", RealFileSystem(), IndexUse::kReadOnly);
  return store.ok() ? store->GameCount() : 0;
}

// The budgets: the edges of the phases (nothing written, the first byte, the
// end of the first game's block and the next block's count, the last block
// byte, the game count, the totals) and spread points between them.
std::set<std::int64_t> Budgets(std::int64_t blockBytes, const std::string& archive,
                               std::size_t firstNewBlock, int extra) {
  const auto n = static_cast<std::int64_t>(CountField(archive, firstNewBlock));
  const std::int64_t firstEnd = 4 + n * (160 + 52 * n);
  std::set<std::int64_t> budgets = {0,
                                    1,
                                    firstEnd - 1,
                                    firstEnd,
                                    firstEnd + 3,
                                    blockBytes - 1,
                                    blockBytes,
                                    blockBytes + 1,
                                    blockBytes + 50};
  std::mt19937_64 random(42);
  for (int i = 0; i < 3 + extra; ++i) {
    budgets.insert(static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(blockBytes)));
  }
  return budgets;
}

TEST_F(KillTest, EndedAfterAnyNumberOfWrittenBytes) {
  const auto blockBytes =
      static_cast<std::int64_t>(after_->archive.size() - before_->archive.size());
  auto budgets = Budgets(blockBytes, after_->archive, before_->archive.size(), ExtraRuns());
  // The facts' bytes and records follow the blocks, before the count.
  for (const std::int64_t edge : {blockBytes + factsData_, blockBytes + factsBytes_}) {
    budgets.insert({edge - 1, edge, edge + 1});
  }
  for (std::int64_t budget : budgets) {
    Reset();
    const ProgramRun run = RunProgram(
        kFaultCli, kParse, {"FRAGTALLY_TEST_EXIT_AFTER_BYTES=" + std::to_string(budget)});
    const std::string moment = "ended after " + std::to_string(budget) + " bytes";
    // Past the last write of the parse, the run ends normally.
    ASSERT_TRUE(run.exitCode == FaultyFileSystem::kFaultExitCode ||
                (run.exitCode == 0 && budget > blockBytes + factsBytes_))
        << moment << ": exit " << run.exitCode << " " << run.err;
    CheckAndRecover(moment);
    if (HasFatalFailure()) return;
  }
}

// The same with games.idx beside the archive, recording totals.dat as
// rebuilt for the player, and ends also past the raise of the count (in the
// index and the totals): every program afterwards shows what a walk shows,
// and the next parse gives the totals of a full rebuild.
TEST_F(KillTest, EndedWithAnIndexBeside) {
  const auto blockBytes =
      static_cast<std::int64_t>(after_->archive.size() - before_->archive.size());
  auto budgets = Budgets(blockBytes, after_->archive, before_->archive.size(), ExtraRuns());
  for (const std::int64_t past : {2, 64, 200, 600, 2000}) budgets.insert(blockBytes + past);
  for (std::int64_t budget : budgets) {
    Reset();
    {
      Result<Store> store = Store::Open(".");
      ASSERT_TRUE(store.ok());
      ASSERT_TRUE(store->RebuildTotals("Sarge").ok());
      ASSERT_EQ(ReadFileBytes("totals.dat"), before_->totals);
      ASSERT_TRUE(fs::exists(kIndexFile));
    }
    const ProgramRun run = RunProgram(
        kFaultCli, kParse, {"FRAGTALLY_TEST_EXIT_AFTER_BYTES=" + std::to_string(budget)});
    const std::string moment = "ended after " + std::to_string(budget) + " bytes";
    ASSERT_TRUE(run.exitCode == FaultyFileSystem::kFaultExitCode || run.exitCode == 0)
        << moment << ": exit " << run.exitCode << " " << run.err;
    const ProgramRun count = RunProgram(kCli, {"count"});
    ASSERT_EQ(count.out, std::to_string(WholeGames(ReadFileBytes("games.dat"))) + "\n") << moment;
    CheckAndRecover(moment);
    if (HasFatalFailure()) return;
  }
}

// Every system call is a moment at which the files can change. A clean run
// counts the calls and notes the two that matter, the log's rename and the
// raise of the game count; the parse is then killed just before each call
// around them and before a sample of the others. FRAGTALLY_KILL_TEST_RUNS=all
// tries every call.
TEST_F(KillTest, KilledBeforeAnySystemCall) {
  long renamed = -1;  // the first call that finds the log moved
  long counted = -1;  // the first call that finds the games counted
  const long calls =
      testing::RunUntilSystemCall(kCli, kParse, -1, ".trace.out", ".trace.err", [&](long k) {
        if (renamed < 0 && !fs::exists("q3/qconsole.log")) renamed = k;
        if (counted < 0 && CountWithoutWriting() != earlier_) counted = k;
      });
  if (calls < 0) GTEST_SKIP() << "tracing a program is not allowed here";
  ASSERT_GE(renamed, 0);
  ASSERT_GE(counted, 0);
  ASSERT_LT(renamed, counted) << "the log is moved before its games are counted";

  testing::KillBeforeSystemCalls(
      kCli, kParse, calls, renamed - 2, counted + 3, [] { Reset(); },
      [this](const std::string& moment) { CheckAndRecover(moment); });
}

TEST_F(KillTest, KilledAfterARandomDelay) {
  testing::KillAfterRandomDelays(
      kCli, kParse, parseTime_, [] { Reset(); },
      [this](const std::string& moment) { CheckAndRecover(moment); });
}

}  // namespace
}  // namespace fragtally
