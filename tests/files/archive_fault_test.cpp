// An append interrupted at every byte it writes, by a killed process or by a
// failing write, must leave the archive with exactly the games it held before,
// or with the new game as well, and the next append must read back correctly.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "archive_fixture.h"
#include "common/file_io.h"
#include "common/file_system.h"
#include "support/test_file_systems.h"
#include "files/store.h"
#include "support/temp_dir.h"

namespace fragtally {
namespace {

using testing::MakeGame;
using testing::ReadFileBytes;
using testing::ReferenceArchive;
using testing::ReferenceBlock;
using testing::TempDir;
using testing::View;
using testing::WriteFileBytes;

struct Interruption {
  const char* name;
  std::int32_t games_before;  // one-player games already stored; 0: no data files yet
  FaultyFileSystem::Mode mode;
  bool every_byte;  // else only around the ends of each file's writes, to keep forks few
};

void PrintTo(const Interruption& interruption, std::ostream* out) { *out << interruption.name; }

// An append ended by the process's own exit leaves its writes in the page
// cache, so these files need not reach a disk: where a memory file system is
// at hand, the test's many flushes cost nothing there.
class InterruptedAppend : public ::testing::TestWithParam<Interruption> {
 protected:
  void SetUp() override {
    if (const char* saved = std::getenv("TMPDIR")) saved_tmpdir_ = saved;
    if (::access("/dev/shm", W_OK | X_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 1);
  }
  void TearDown() override {
    if (saved_tmpdir_) {
      ::setenv("TMPDIR", saved_tmpdir_->c_str(), 1);
    } else {
      ::unsetenv("TMPDIR");
    }
  }

 private:
  std::optional<std::string> saved_tmpdir_;
};

// Runs AppendGame with writes stopping after budget bytes. In kExit mode the
// append runs in a child process, which the seam ends as a kill would.
// Returns whether the append reported success.
bool AppendWithBudget(Store& store, FaultyFileSystem& faults, const GameRoster& game,
                      std::int64_t budget, FaultyFileSystem::Mode mode) {
  if (mode == FaultyFileSystem::Mode::kFail) {
    faults.FailWritesAfter(budget, FaultyFileSystem::Mode::kFail);
    const Status status = store.AppendGame(game.root, testing::PlayerCount(game));
    faults.Clear();
    return status.ok();
  }
  const pid_t child = ::fork();
  if (child == 0) {
    faults.FailWritesAfter(budget, FaultyFileSystem::Mode::kExit);
    const Status status = store.AppendGame(game.root, testing::PlayerCount(game));
    ::_exit(status.ok() ? 0 : 1);
  }
  int wait_status = 0;
  EXPECT_EQ(::waitpid(child, &wait_status, 0), child);
  EXPECT_TRUE(WIFEXITED(wait_status));
  const int code = WEXITSTATUS(wait_status);
  EXPECT_TRUE(code == 0 || code == FaultyFileSystem::kFaultExitCode) << code;
  return code == 0;
}

TEST_P(InterruptedAppend, KeepsEveryGameAndTheNextAppendReadsBack) {
  TempDir dir;
  FaultyFileSystem faults(RealFileSystem());
  Result<Store> opened = Store::Open(dir.path().string(), faults);
  ASSERT_TRUE(opened.ok()) << opened.status().ToString();
  Store& store = *opened;
  const Interruption& param = GetParam();
  std::vector<GameRoster> stored;
  for (std::int32_t i = 0; i < param.games_before; ++i) stored.push_back(MakeGame({"p"}, i + 1));
  std::vector<const GameRoster*> stored_ptrs;
  for (const auto& game : stored) stored_ptrs.push_back(&game);
  const std::string before = ReferenceArchive(stored_ptrs);
  const GameRoster interrupted = MakeGame({"solo"}, 500);
  const GameRoster next = MakeGame({"x", "y"}, 600);
  const auto block = static_cast<std::int64_t>(ReferenceBlock(interrupted).size());
  const std::int32_t old_count = param.games_before;
  // On a first start the append creates games.dat (4 bytes) and totals.dat
  // (96 bytes) before it writes the game.
  const std::int64_t setup = old_count == 0 ? 4 + 96 : 0;

  // The block, then at most two changed bytes of the count, then a margin.
  const std::int64_t last = setup + block + 4;
  std::vector<std::int64_t> budgets;
  for (std::int64_t budget = 0; budget <= last; ++budget) {
    const bool near_an_end = budget <= 1 || (budget >= 3 && budget <= 5) ||
                             (setup > 0 && budget >= setup - 1 && budget <= setup + 1) ||
                             budget >= setup + block - 2;
    if (param.every_byte || near_an_end) budgets.push_back(budget);
  }
  std::vector<const GameRoster*> without = stored_ptrs;
  without.push_back(&next);
  std::vector<const GameRoster*> with = stored_ptrs;
  with.push_back(&interrupted);
  with.push_back(&next);
  const std::string archive_without = ReferenceArchive(without);
  const std::string archive_with = ReferenceArchive(with);

  for (const std::int64_t budget : budgets) {
    SCOPED_TRACE("budget " + std::to_string(budget));
    if (old_count == 0) {
      std::filesystem::remove(dir / "games.dat");
      std::filesystem::remove(dir / "totals.dat");
    } else {
      WriteFileBytes(dir / "games.dat", before);
      WriteFileBytes(dir / "totals.dat", std::string(96, '\0'));
    }
    const bool reported_ok = AppendWithBudget(store, faults, interrupted, budget, param.mode);
    if (budget < setup + block) {
      EXPECT_FALSE(reported_ok);
    }

    const std::int32_t count = store.GameCount();
    ASSERT_TRUE(count == old_count || count == old_count + 1) << count;
    if (reported_ok) {
      EXPECT_EQ(count, old_count + 1);
    }
    if (budget < setup + block) {
      EXPECT_EQ(count, old_count) << "a game was claimed before it was whole";
    }
    for (const std::int32_t n : {1, old_count / 2 + 1, old_count}) {
      if (n < 1 || n > old_count) continue;
      GameRoster read;
      ASSERT_TRUE(store.ReadGame(n, read)) << n;
      EXPECT_EQ(View(read), View(stored[static_cast<std::size_t>(n - 1)])) << n;
    }
    if (count == old_count + 1) {
      GameRoster read;
      ASSERT_TRUE(store.ReadGame(count, read));
      EXPECT_EQ(View(read), View(interrupted));
    }

    ASSERT_TRUE(store.AppendGame(next.root, 2).ok());
    EXPECT_EQ(store.GameCount(), count + 1);
    GameRoster read;
    ASSERT_TRUE(store.ReadGame(count + 1, read));
    EXPECT_EQ(View(read), View(next));
    ASSERT_EQ(ReadFileBytes(dir / "games.dat"),
              count == old_count + 1 ? archive_with : archive_without);
  }
}

// 255 games: raising the count to 256 changes two of its bytes, so the count
// itself can be cut between them.
INSTANTIATE_TEST_SUITE_P(
    Table, InterruptedAppend,
    ::testing::Values(
        Interruption{"KilledAfterTwoGames", 2, FaultyFileSystem::Mode::kExit, true},
        Interruption{"WriteFailsAfterTwoGames", 2, FaultyFileSystem::Mode::kFail, true},
        Interruption{"KilledAfter255Games", 255, FaultyFileSystem::Mode::kExit, false},
        Interruption{"WriteFailsAfter255Games", 255, FaultyFileSystem::Mode::kFail, true},
        Interruption{"KilledOnFirstStart", 0, FaultyFileSystem::Mode::kExit, false},
        Interruption{"WriteFailsOnFirstStart", 0, FaultyFileSystem::Mode::kFail, true}),
    [](const ::testing::TestParamInfo<Interruption>& p) { return p.param.name; });

}  // namespace
}  // namespace fragtally
