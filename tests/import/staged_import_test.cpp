// What the two imports share (import/staged_import.h), seen through each:
// the refusal of a log that is no regular file, the cancel that leaves every
// file as it was, and the one moment committing begins.

#include "import/staged_import.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "common/file_system.h"
#include "files/start_directory.h"
#include "files/store.h"
#include "import/log_scan.h"
#include "import/server_import.h"
#include "support/server_games.h"
#include "support/temp_dir.h"
#include "support/test_lock.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

const std::string kClientLog = "q3/qconsole.log";
const std::string kServerLog = "server/games.log";

// games of one player each, named prefix and their number, as a server logs them.
std::string ServerGames(int games, const std::string& prefix) {
  std::string log;
  for (int g = 0; g < games; ++g) {
    log += testing::FallingGame(prefix + std::to_string(g), testing::GameEnd::kShutdown);
  }
  return log;
}

// The same as the client prints it.
std::string ClientGames(int games, const std::string& prefix) {
  std::string log;
  for (int g = 0; g < games; ++g) {
    log += "----- finished R_Init -----\n" + prefix + std::to_string(g) + "^7 cratered.\n";
  }
  return log;
}

struct Import {
  const char* name;
  const std::string& log;
  std::string (*games)(int, const std::string&);
};
const Import kImports[] = {{"client", kClientLog, ClientGames},
                           {"server", kServerLog, ServerGames}};

class BothImportsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SaveStartDirectory();
    fs::create_directory("q3");
    fs::create_directory("server");
    Result<Store> opened = Store::Open(".");
    ASSERT_TRUE(opened.ok());
    store_.emplace(std::move(*opened));
  }

  Status Parse(const Import& import, const ImportProgress* progress = nullptr) {
    if (&import.log == &kClientLog) {
      return ParseLog(*store_, testing::TestLock(), RealFileSystem(), "q3", nullptr, progress);
    }
    return ParseServerLog(*store_, testing::TestLock(), RealFileSystem(), kServerLog, "A", nullptr,
                          progress);
  }

  // Every file below the current directory with its bytes ("" for one that
  // is not a regular file).
  static std::map<std::string, std::string> Files() {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(".")) {
      if (entry.is_directory()) continue;
      files[entry.path().string()] = entry.is_regular_file() ? ReadFileBytes(entry.path()) : "";
    }
    return files;
  }
  static void Restore(const std::map<std::string, std::string>& files) {
    for (const auto& [name, bytes] : Files()) {
      if (!files.contains(name)) fs::remove(name);
    }
    for (const auto& [name, bytes] : files) WriteFileBytes(name, bytes);
  }

  ScopedTempDir dir_;
  std::optional<Store> store_;
};

// A pipe or a device may never end: neither import reads one, and neither
// creates a data file for it.
TEST_F(BothImportsTest, BothRefuseALogThatIsNoRegularFile) {
  for (const Import& import : kImports) {
    SCOPED_TRACE(import.name);
    ASSERT_EQ(::mkfifo(import.log.c_str(), 0600), 0);
    const Status status = Parse(import);
    EXPECT_EQ(status.code(), StatusCode::kLogNotReadable) << status.ToString();
    EXPECT_EQ(status.message(), import.log + ": not a regular file");
    EXPECT_EQ(Files(), (std::map<std::string, std::string>{{"./" + import.log, ""}}));
    fs::remove(import.log);
  }
}

// Committing begins once, after the whole log was reported read and before
// anything is counted; no progress is asked after it.
TEST_F(BothImportsTest, BothTellOnceWhenCommittingBegins) {
  for (const Import& import : kImports) {
    SCOPED_TRACE(import.name);
    const std::string log = import.games(3, import.name);
    WriteFileBytes(import.log, log);
    const std::int32_t gamesBefore = store_->GameCount();
    std::uint64_t lastDone = 0;
    int commits = 0;
    ImportProgress progress;
    progress.onProgress = [&](std::uint64_t done, std::uint64_t total) {
      EXPECT_EQ(commits, 0) << "asked after committing began";
      EXPECT_EQ(total, log.size());
      lastDone = done;
      return true;
    };
    progress.onCommit = [&] {
      ++commits;
      EXPECT_EQ(lastDone, log.size());
      EXPECT_EQ(store_->GameCount(), gamesBefore) << "counted before committing began";
    };
    ASSERT_TRUE(Parse(import, &progress).ok());
    EXPECT_EQ(commits, 1);
    EXPECT_EQ(store_->GameCount(), gamesBefore + 3);
  }
}

// A server's parse cancelled at any report, the last chance before
// committing included: games.dat, totals.dat, games.idx, serverlogs.dat and
// the log stay byte for byte as they were, and the next parse stores every
// new game once. (The client's log: log_scan_test.)
TEST_F(BothImportsTest, ACancelledServerParseLeavesEveryFileAsItWas) {
  const std::string early = ServerGames(2, "Early");
  WriteFileBytes(kServerLog, early);
  ASSERT_TRUE(Parse(kImports[1]).ok());
  // Large enough for several reads of the log.
  WriteFileBytes(kServerLog, early + ServerGames(6000, "New"));
  const std::map<std::string, std::string> before = Files();

  int calls = 0;
  ImportProgress count;
  count.onProgress = [&](std::uint64_t, std::uint64_t) { return ++calls > 0; };
  ASSERT_TRUE(Parse(kImports[1], &count).ok());
  ASSERT_GE(calls, 3);
  Restore(before);

  for (const int stopAt : {1, 2, calls / 2, calls}) {
    SCOPED_TRACE("cancelled at call " + std::to_string(stopAt));
    int call = 0;
    bool committing = false;
    ImportProgress progress;
    progress.onProgress = [&](std::uint64_t, std::uint64_t) { return ++call < stopAt; };
    progress.onCommit = [&] { committing = true; };
    const Status status = Parse(kImports[1], &progress);
    EXPECT_EQ(status.code(), StatusCode::kCancelled) << status.ToString();
    EXPECT_EQ(call, stopAt);
    EXPECT_FALSE(committing);
    EXPECT_EQ(Files(), before);
  }
  ServerParseReport report;
  ASSERT_TRUE(
      ParseServerLog(*store_, testing::TestLock(), RealFileSystem(), kServerLog, "A", &report)
          .ok());
  EXPECT_EQ(report.gamesAdded, 6000);
  EXPECT_EQ(store_->GameCount(), 6002);
}

}  // namespace
}  // namespace fragtally
