// `fragtally-cli parse` of a large log when its surroundings fail: the disk
// fills up part way through the new games (a file-size limit, and a full disk
// through the write hook), and the log's or the archive's directory is
// read-only. Each time the player gets one clear line and an exit code, the
// archive is byte for byte as it was, the log stays where it was, and
// `fragtally-cli check` finds the archive whole.
//
// FRAGTALLY_FAULT_TEST_RUNS=n tries n more sampled sizes (default: a short run).

#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cli/run_program.h"
#include "files/facts_file.h"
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
const std::string kFaultCli = FRAGTALLY_FAULT_CLI_PATH;
const std::string kLogGen = FRAGTALLY_LOGGEN_PATH;
const std::vector<std::string> kParse = {"parse", "q3", "--player", "Visor"};

// The unprivileged user the read-only tests run the program as, where the
// tests run as root (whom permission bits do not stop).
constexpr uid_t kNobody = 65534;

int ExtraRuns() {
  const char* runs = std::getenv("FRAGTALLY_FAULT_TEST_RUNS");
  return runs == nullptr ? 0 : std::atoi(runs);
}

class FaultTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (::access("/dev/shm", W_OK | X_OK) == 0) ::setenv("TMPDIR", "/dev/shm", 1);
    ScopedTempDir dir;
    const ProgramRun log = RunProgram(kLogGen, {"--seed", "11", "--games", "60"});
    ASSERT_EQ(log.exitCode, 0) << log.err;
    log_ = new std::string(log.out);
    const ProgramRun earlier = RunProgram(kLogGen, {"--seed", "12", "--games", "3"});
    fs::create_directory("q3");
    WriteFileBytes("q3/qconsole.log", earlier.out);
    ASSERT_EQ(RunProgram(kCli, kParse).exitCode, 0);
    archive_ = new std::string(ReadFileBytes("games.dat"));
    totals_ = new std::string(ReadFileBytes("totals.dat"));
    fs::remove("q3/qconsole000.log");
    // The archive as Reset leaves it, without facts: the parse writes the
    // facts of every game, the earlier ones' empty, before it raises the count.
    fs::remove(kFactsIndexFile);
    fs::remove(kFactsDataFile);
    WriteFileBytes("q3/qconsole.log", *log_);
    const ProgramRun whole = RunProgram(kCli, kParse);
    ASSERT_EQ(whole.exitCode, 0) << whole.err;
    after_ = new std::string(ReadFileBytes("games.dat"));
    blocks_ = after_->size() - archive_->size();
    added_ = blocks_ + fs::file_size(kFactsIndexFile) + fs::file_size(kFactsDataFile);
    ASSERT_GT(added_, 100000u) << "a large log";
  }
  static void TearDownTestSuite() {
    delete log_;
    delete archive_;
    delete totals_;
    delete after_;
  }

  void SetUp() override { Reset(); }

  static void Reset() {
    for (const auto& entry : fs::directory_iterator(".")) {
      fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add);
      fs::remove_all(entry.path());
    }
    fs::create_directory("q3");
    WriteFileBytes("games.dat", *archive_);
    WriteFileBytes("totals.dat", *totals_);
    WriteFileBytes("q3/qconsole.log", *log_);
    // The writer's lock file, as any earlier parse leaves it: a folder that
    // refuses new files still lets the parse take its lock.
    WriteFileBytes("fragtally.lock", "");
  }

  // The run failed as it should, and left everything as it was.
  void ExpectNothingChanged(const ProgramRun& run, int exitCode, const std::string& reason,
                            const std::string& moment) {
    SCOPED_TRACE(moment);
    EXPECT_EQ(run.exitCode, exitCode) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("fragtally-cli: ", 0), 0u) << run.err;
    EXPECT_NE(run.err.find(reason), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    EXPECT_TRUE(ReadFileBytes("games.dat") == *archive_) << "the archive as it was";
    EXPECT_TRUE(ReadFileBytes("totals.dat") == *totals_);
    EXPECT_TRUE(fs::exists("q3/qconsole.log")) << "the log is not rotated";
    EXPECT_FALSE(fs::exists("q3/qconsole000.log"));
    const ProgramRun check = RunProgram(kCli, {"check"});
    EXPECT_EQ(check.exitCode, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("The archive is whole."), std::string::npos) << check.out;
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(".")) {
      left.push_back(entry.path().string());
    }
    EXPECT_EQ(left.size(), 5u) << "nothing else is left behind";
  }

  // The sizes at which the disk fills: before the first new byte, inside the
  // first block, at the edges, and spread over the rest.
  static std::set<std::uint64_t> Sizes(std::uint64_t first, std::uint64_t span) {
    std::set<std::uint64_t> sizes = {first,       first + 1,        first + 4,
                                     first + 500, first + span / 2, first + span - 1};
    std::mt19937_64 random(17);
    for (int i = 0; i < 2 + ExtraRuns(); ++i) sizes.insert(first + random() % span);
    return sizes;
  }

  ScopedTempDir dir_;
  static inline std::string* log_ = nullptr;
  static inline std::string* archive_ = nullptr;
  static inline std::string* totals_ = nullptr;
  static inline std::string* after_ = nullptr;
  static inline std::uint64_t blocks_ = 0;  // the new game blocks' bytes
  static inline std::uint64_t added_ = 0;   // the bytes written before the count: blocks, facts
};

TEST_F(FaultTest, FileSizeLimitReachedPartWay) {
  for (const std::uint64_t limit : Sizes(archive_->size(), blocks_)) {
    Reset();
    const ProgramRun run = RunProgram(kCli, kParse, {}, [limit] {
      // Writes past the limit then fail with EFBIG instead of ending the process.
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      const rlimit size{limit, limit};
      return ::sigaction(SIGXFSZ, &ignore, nullptr) == 0 && ::setrlimit(RLIMIT_FSIZE, &size) == 0;
    });
    ExpectNothingChanged(run, 4, "games.dat: File too large",
                         "file size limit " + std::to_string(limit));
    if (HasFailure()) return;
  }
}

TEST_F(FaultTest, DiskFullPartWay) {
  // Up to the raise of the game count, a one-byte write here.
  for (const std::uint64_t room : Sizes(0, added_ + 1)) {
    Reset();
    const ProgramRun run =
        RunProgram(kFaultCli, kParse, {"FRAGTALLY_TEST_FULL_AFTER_BYTES=" + std::to_string(room)});
    ExpectNothingChanged(run, 4, "No space left on device",
                         "disk full after " + std::to_string(room) + " bytes");
    if (HasFailure()) return;
  }

  // Full just after the count was raised: the games are stored and the log is
  // moved, only the totals are not rebuilt, and the player is told so.
  Reset();
  const ProgramRun run = RunProgram(
      kFaultCli, kParse, {"FRAGTALLY_TEST_FULL_AFTER_BYTES=" + std::to_string(added_ + 1)});
  EXPECT_EQ(run.exitCode, 4);
  EXPECT_NE(run.err.find("60 games added, but totals.dat was not rebuilt"), std::string::npos)
      << run.err;
  EXPECT_TRUE(ReadFileBytes("games.dat") == *after_);
  EXPECT_TRUE(ReadFileBytes("totals.dat") == *totals_);
  EXPECT_TRUE(fs::exists("q3/qconsole000.log"));
  EXPECT_EQ(RunProgram(kCli, {"check"}).exitCode, 0);
}

// Runs the program as a user whom permission bits stop: the current one, or
// nobody where the tests run as root. Empty when neither is possible.
class Unprivileged {
 public:
  Unprivileged() {
    if (::geteuid() != 0) {
      usable_ = true;
      return;
    }
    const auto drop = [] {
      return ::setgroups(0, nullptr) == 0 && ::setresgid(kNobody, kNobody, kNobody) == 0 &&
             ::setresuid(kNobody, kNobody, kNobody) == 0;
    };
    // The user must reach the program and the test directory. The build
    // may lie where that user cannot go (under /root): the program is
    // copied to a folder of the temporary directory that everyone may read.
    fs::permissions(".", fs::perms::all);
    programDir_ = fs::temp_directory_path() / ("fragtally-nobody-" + std::to_string(::getpid()));
    std::error_code error;
    fs::create_directory(programDir_, error);
    fs::permissions(programDir_, fs::perms::owner_all | fs::perms::group_read |
                                     fs::perms::group_exec | fs::perms::others_read |
                                     fs::perms::others_exec);
    program_ = (programDir_ / "fragtally-cli").string();
    fs::copy_file(kCli, program_, fs::copy_options::overwrite_existing, error);
    fs::permissions(program_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                  fs::perms::others_read | fs::perms::others_exec);
    const ProgramRun probe = RunProgram(program_, {"--version"}, {}, drop);
    usable_ = probe.exitCode == 0;
    why_ = "cannot run " + program_ + " as user " + std::to_string(kNobody) + " (exit " +
           std::to_string(probe.exitCode) + ")";
    drop_ = drop;
  }
  ~Unprivileged() {
    std::error_code ignored;
    if (!programDir_.empty()) fs::remove_all(programDir_, ignored);
  }
  Unprivileged(const Unprivileged&) = delete;
  Unprivileged& operator=(const Unprivileged&) = delete;
  bool usable() const { return usable_; }
  const std::string& why() const { return why_; }

  // Hands the directory's content to the user, who then owns it.
  void Own() const {
    if (::geteuid() != 0) return;
    for (const auto& entry : fs::recursive_directory_iterator(".")) {
      if (::lchown(entry.path().c_str(), kNobody, kNobody) != 0) ADD_FAILURE() << entry.path();
    }
  }

  // The output goes outside the test directory, which may refuse new files.
  ProgramRun Run(const std::vector<std::string>& args) const {
    const std::string base =
        (fs::temp_directory_path() / ("fragtally-fault-" + std::to_string(::getpid()))).string();
    return testing::WaitForProgram(
        testing::StartProgram(program_, args, base + ".out", base + ".err", {}, false, drop_),
        base + ".out", base + ".err");
  }

 private:
  bool usable_ = false;
  std::string why_;
  std::function<bool()> drop_;
  std::string program_ = kCli;
  fs::path programDir_;
};

constexpr fs::perms kReadOnlyDirectory = fs::perms::owner_read | fs::perms::owner_exec |
                                         fs::perms::group_read | fs::perms::group_exec |
                                         fs::perms::others_read | fs::perms::others_exec;

TEST_F(FaultTest, ReadOnlyLogDirectory) {
  const Unprivileged user;
  if (!user.usable()) GTEST_SKIP() << user.why();
  user.Own();
  fs::permissions("q3", kReadOnlyDirectory);
  const ProgramRun run = user.Run(kParse);
  fs::permissions("q3", fs::perms::owner_all, fs::perm_options::add);
  ExpectNothingChanged(run, 6, "Permission denied", "read-only log directory");
}

TEST_F(FaultTest, ReadOnlyArchiveDirectory) {
  const Unprivileged user;
  if (!user.usable()) GTEST_SKIP() << user.why();
  user.Own();
  // The directory refuses new files, the data files themselves stay writable:
  // totals.dat could not be replaced after the games were stored.
  fs::permissions(".", kReadOnlyDirectory);
  const ProgramRun writableFiles = user.Run(kParse);
  fs::permissions(".", fs::perms::owner_all, fs::perm_options::add);
  ExpectNothingChanged(writableFiles, 4, "totals.dat could not be replaced",
                       "read-only archive directory");

  // And the data files read-only as well.
  Reset();
  user.Own();
  const fs::perms readOnlyFile =
      fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
  fs::permissions("games.dat", readOnlyFile);
  fs::permissions("totals.dat", readOnlyFile);
  fs::permissions(".", kReadOnlyDirectory);
  const ProgramRun readOnly = user.Run(kParse);
  fs::permissions(".", fs::perms::owner_all, fs::perm_options::add);
  ExpectNothingChanged(readOnly, 4, "games.dat: Permission denied",
                       "read-only archive directory and files");
}

}  // namespace
}  // namespace fragtally
