/*
 * Runs whole parses of a client log against a real archive and checks three things together: the
 * games stored, the archive's bytes and where the log ends up. A parse stores the games and
 * renames the log, so the tests break it at different stages and then look for lost or doubled
 * games. The archive goes through faults_ and the log directory through logs_, which lets a test
 * fail one side while the other keeps working. The last test cancels through the progress callback
 * instead of causing a fault.
 */
#include "import/log_scan.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "common/file_system.h"
#include "support/test_file_systems.h"
#include "files/facts_file.h"
#include "files/formats.h"
#include "files/start_directory.h"
#include "files/server_log_positions.h"
#include "files/store.h"
#include "parse/roster.h"
#include "import/store_fixture.h"
#include "support/temp_dir.h"
#include "support/test_lock.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// The line that starts a game in a client log. A start with no kill before the next one yields no
// stored game.
const std::string kInit = "----- finished R_Init -----\n";

// A log of games with one player each, named by their number, each game's
// block 216 bytes.
std::string SoloGames(int games, const std::string& prefix = "P") {
  // The heading stands before the first start line and so belongs to no game. SoloGames(2,
  // "Early") gives one game with Early0 and one with Early1.
  std::string log = "logfile opened\n\n";
  for (int g = 0; g < games; ++g) log += kInit + prefix + std::to_string(g) + "^7 cratered.\n";
  return log;
}
// With one game of one player this is 4 + (160 + 52) = 216 bytes. The failure tests use it to
// place a write fault inside a chosen game.
constexpr std::size_t kSoloBlock = 4 + 1 * (160 + 52 * 1);

std::vector<std::string> PlayersOfGame(Store& store, std::int32_t n) {
  GameRoster game;
  std::vector<std::string> names;
  // An unreadable game gives an empty list, so the caller's comparison fails and shows the
  // difference.
  if (!store.ReadGame(n, game)) return names;
  WalkInOrder(game.root, [&](PlayerRecord& p) { names.emplace_back(FieldName(p.name)); });
  return names;
}

// The logs in q3, reached through a file system of their own whose writes
// and renames a test can make fail.
class ParseLogDirectoryTest : public testing::StoreTest {
 protected:
  ParseLogDirectoryTest() : StoreTest("q3") {}

  Status Parse(std::string_view directory, ParseReport* report = nullptr,
               const ImportProgress* progress = nullptr) {
    // The store keeps the file system it was opened with. logs_ serves only the log's side of the
    // parse.
    return ParseLog(*store_, testing::TestLock(), logs_, directory, report, progress);
  }
  std::vector<std::string> PlayersOfGame(std::int32_t n) {
    return fragtally::PlayersOfGame(*store_, n);
  }

  static void WriteLog(const std::string& bytes) { WriteFileBytes("q3/qconsole.log", bytes); }

  // Stores some games first, so that the archive has something to lose.
  void StoreEarlierGames() {
    WriteLog(SoloGames(2, "Early"));
    ASSERT_TRUE(Parse("q3").ok());
    // Frees number 000, so the log a test writes next can rotate to that name again.
    ASSERT_TRUE(fs::remove("q3/qconsole000.log"));
    ASSERT_EQ(store().GameCount(), 2);
  }

  FaultyFileSystem logs_{RealFileSystem()};  // the logs'
};

TEST_F(ParseLogDirectoryTest, StoresEveryGameAndRotatesTheLog) {
  // Three starts but two games: the second start is followed directly by the third, and its empty
  // game is dropped without taking a number.
  const std::string log =
      kInit + "Ann^7 was railed by Bob^7\n" + kInit + kInit + "Cy^7 cratered.\n";
  WriteLog(log);
  ParseReport report;
  const Status status = Parse("q3", &report);
  ASSERT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ(report.gamesAdded, 2);
  EXPECT_EQ(report.rotatedTo, "q3/qconsole000.log");
  EXPECT_FALSE(fs::exists("q3/qconsole.log"));
  EXPECT_EQ(ReadFileBytes("q3/qconsole000.log"), log);
  EXPECT_EQ(store().GameCount(), 2);
  EXPECT_EQ(PlayersOfGame(1), (std::vector<std::string>{"Ann", "Bob"}));
  EXPECT_EQ(PlayersOfGame(2), (std::vector<std::string>{"Cy"}));
}

TEST_F(ParseLogDirectoryTest, AppendsBehindEarlierGamesAndRotatesToTheNextName) {
  StoreEarlierGames();
  WriteFileBytes("q3/qconsole000.log", "an older log");
  WriteLog(SoloGames(1, "Late"));
  ParseReport report;
  ASSERT_TRUE(Parse("q3", &report).ok());
  EXPECT_EQ(report.rotatedTo, "q3/qconsole001.log");
  EXPECT_EQ(store().GameCount(), 3);
  EXPECT_EQ(PlayersOfGame(3), std::vector<std::string>{"Late0"});
  EXPECT_EQ(ReadFileBytes("q3/qconsole000.log"), "an older log");
}

TEST_F(ParseLogDirectoryTest, NoLogFileTouchesNothing) {
  EXPECT_EQ(Parse("q3").code(), StatusCode::kNoLogFile);
  // A directory that does not exist gives the same status as one without a log.
  EXPECT_EQ(Parse("missing").code(), StatusCode::kNoLogFile);
  EXPECT_TRUE(fs::is_empty("q3"));
  EXPECT_FALSE(fs::exists("games.dat"));
  EXPECT_FALSE(fs::exists("totals.dat"));
}

TEST_F(ParseLogDirectoryTest, ALogWithoutGamesIsRotatedAndStoresNothing) {
  // The three logs are an empty one, a kill before any start, and starts without a kill. Each is
  // still rotated, since the parse itself succeeded.
  for (const std::string& log :
       std::vector<std::string>{"", "Ann^7 cratered.\n", kInit + kInit + "no one died\n"}) {
    WriteLog(log);
    ParseReport report;
    ASSERT_TRUE(Parse("q3", &report).ok());
    EXPECT_EQ(report.gamesAdded, 0);
    EXPECT_FALSE(fs::exists("q3/qconsole.log"));
    EXPECT_FALSE(fs::exists("games.dat")) << "the archive is opened only for a game";
    fs::remove(report.rotatedTo);
  }
}

TEST_F(ParseLogDirectoryTest, TheLogDirectoryIsFoundFromTheStartDirectory) {
  WriteLog(SoloGames(1));
  fs::create_directory("elsewhere");
  // The working directory is moved away on purpose. "q3/" must still be resolved from the start
  // directory, or the parse would look for elsewhere/q3. The double slash in rotatedTo comes from
  // joining the given text unchanged.
  ASSERT_EQ(::chdir("elsewhere"), 0);
  ParseReport report;
  ASSERT_TRUE(ParseLogDirectory("q3/", &report).ok());
  EXPECT_EQ(fs::current_path(), dir_.path());
  EXPECT_EQ(report.rotatedTo, "q3//qconsole000.log");
  EXPECT_EQ(store().GameCount(), 1);
  EXPECT_FALSE(fs::exists("elsewhere/games.dat"));
}

TEST_F(ParseLogDirectoryTest, ADirectoryOfAnyLengthIsParsed) {
  const std::string deep = "q3/" + std::string(250, 'a') + "/" + std::string(250, 'b');
  fs::create_directories(deep);
  WriteFileBytes(deep + "/qconsole.log", SoloGames(3));
  ParseReport report;
  ASSERT_TRUE(Parse(deep, &report).ok());
  EXPECT_EQ(report.rotatedTo, deep + "/qconsole000.log");
  EXPECT_EQ(store().GameCount(), 3);
}

// Every failure leaves the archive showing exactly the games it held and the
// log in its place; a parse after the cause is gone stores the log's games
// once, right behind the earlier ones.
struct FailureCase {
  const char* name;
  StatusCode expected;
  // Receives the archive's file system. Causes that concern the log or the directory entries
  // change the disk directly and ignore it.
  void (*cause)(FaultyFileSystem& archive);
  // Undoes what cause did on disk. Write faults need no cure, because the test clears them itself.
  void (*cure)();
};

class ParseFailures : public ParseLogDirectoryTest,
                      public ::testing::WithParamInterface<FailureCase> {};

// GoogleTest finds this by argument lookup and prints the case's name in place of the struct's raw
// bytes.
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

TEST_P(ParseFailures, StoreNothingAndLeaveTheLogInPlace) {
  StoreEarlierGames();
  const std::string archiveBefore = ReadFileBytes("games.dat");
  const std::string totalsBefore = ReadFileBytes("totals.dat");
  const std::string log = SoloGames(3, "New");
  WriteLog(log);
  // Set only after the earlier games are stored, so a write budget counts from the first byte of
  // the parse under test.
  GetParam().cause(faults_);

  const Status status = Parse("q3");
  EXPECT_EQ(status.code(), GetParam().expected) << status.ToString();
  EXPECT_FALSE(status.message().empty());
  faults_.Clear();
  // Must run before the files are read back: in ArchiveIsADirectory, games.dat is a directory
  // until the cure.
  GetParam().cure();
  EXPECT_EQ(store().GameCount(), 2);
  // Only the old length is compared, because a failed parse may leave uncounted bytes behind the
  // counted games.
  EXPECT_EQ(ReadFileBytes("games.dat").substr(0, archiveBefore.size()), archiveBefore);
  EXPECT_EQ(ReadFileBytes("totals.dat"), totalsBefore);
  ASSERT_EQ(ReadFileBytes("q3/qconsole.log"), log);

  const Status again = Parse("q3");
  ASSERT_TRUE(again.ok()) << again.ToString();
  EXPECT_EQ(store().GameCount(), 5);
  // The exact size shows that the second parse wrote over such leftovers. Three games add 3 * 216
  // = 648 bytes, whatever the failed attempt had already written.
  EXPECT_EQ(fs::file_size("games.dat"), archiveBefore.size() + 3 * kSoloBlock);
  EXPECT_EQ(PlayersOfGame(3), std::vector<std::string>{"New0"});
  EXPECT_EQ(PlayersOfGame(5), std::vector<std::string>{"New2"});
}

void Nothing() {}

// A path one byte short of the system's limit: the log's directory is
// reached one step at a time, and its log is renamed inside it.
const std::string& LongLogDirectory() {
  static const std::string dir = [] {
    // The log's name with its slash takes 13 bytes, which leaves 4081 for the directory. Starting
    // from "q3", twenty steps of 201 bytes reach 4022, and the last step fills the remaining 59
    // with a slash and 58 letters. Stopping at 256 or fewer keeps that last name within 255 bytes.
    constexpr std::size_t kLength = 4094 - std::string_view("/qconsole.log").size();
    std::string d = "q3";
    while (kLength - d.size() > 256) d += "/" + std::string(200, 'd');
    d += "/" + std::string(kLength - d.size() - 1, 'e');
    return d;
  }();
  return dir;
}

// The write budgets choose the place of the fault: 100 bytes end inside the first block of 216, 2
// * 216 + 7 = 439 end seven bytes into the third, and 3 * 216 = 648 let all three blocks through
// and fail what is written after them.
const FailureCase kFailures[] = {
    {"LogIsADirectory", StatusCode::kLogNotReadable,
     [](FaultyFileSystem&) {
       // The log is moved aside, not deleted, because the test later compares its bytes and parses
       // it again.
       fs::rename("q3/qconsole.log", "q3/saved.log");
       fs::create_directory("q3/qconsole.log");
     },
     [] {
       fs::remove("q3/qconsole.log");
       fs::rename("q3/saved.log", "q3/qconsole.log");
     }},
    {"LogIsADanglingLink", StatusCode::kLogNotReadable,
     [](FaultyFileSystem&) {
       fs::rename("q3/qconsole.log", "q3/saved.log");
       // An entry exists at the log's name but cannot be opened, so the parse must report an
       // unreadable log and not a missing one.
       fs::create_symlink("nowhere.log", "q3/qconsole.log");
     },
     [] {
       fs::remove("q3/qconsole.log");
       fs::rename("q3/saved.log", "q3/qconsole.log");
     }},
    {"ArchiveIsADirectory", StatusCode::kArchiveNotWritable,
     [](FaultyFileSystem&) {
       fs::rename("games.dat", "saved.dat");
       fs::create_directory("games.dat");
     },
     [] {
       fs::remove("games.dat");
       fs::rename("saved.dat", "games.dat");
     }},
    {"ArchiveWriteFailsInTheFirstGame", StatusCode::kArchiveNotWritable,
     [](FaultyFileSystem& archive) { archive.FailWritesAfter(100); }, Nothing},
    {"ArchiveWriteFailsInTheLastGame", StatusCode::kArchiveNotWritable,
     [](FaultyFileSystem& archive) { archive.FailWritesAfter(2 * kSoloBlock + 7); }, Nothing},
    {"RaisingTheCountFails", StatusCode::kArchiveNotWritable,
     [](FaultyFileSystem& archive) { archive.FailWritesAfter(3 * kSoloBlock); }, Nothing},
    {"NoFreeRotatedName", StatusCode::kNoFreeRotatedName,
     [](FaultyFileSystem&) {
       for (int n = 0; n <= 999; ++n) {
         char name[32];
         std::snprintf(name, sizeof name, "q3/qconsole%03d.log", n);
         WriteFileBytes(name, "old");
       }
     },
     [] { fs::remove("q3/qconsole417.log"); }},
};

INSTANTIATE_TEST_SUITE_P(Failures, ParseFailures, ::testing::ValuesIn(kFailures),
                         [](const ::testing::TestParamInfo<FailureCase>& param_info) {
                           return std::string(param_info.param.name);
                         });

TEST_F(ParseLogDirectoryTest, ARefusedRenameStoresNothingAndLeavesTheLog) {
  StoreEarlierGames();
  const std::string archiveBefore = ReadFileBytes("games.dat");
  WriteLog(SoloGames(3, "New"));
  logs_.RefuseChanges(EACCES);  // a log directory without write rights

  const Status status = Parse("q3");
  EXPECT_EQ(status.code(), StatusCode::kRenameRefused) << status.ToString();
  EXPECT_EQ(store().GameCount(), 2);
  // The archive's own file system still accepts writes here, so again only the counted part has to
  // match.
  EXPECT_EQ(ReadFileBytes("games.dat").substr(0, archiveBefore.size()), archiveBefore);
  EXPECT_EQ(ReadFileBytes("q3/qconsole.log"), SoloGames(3, "New"));
}

TEST_F(ParseLogDirectoryTest, ALogNearTheLongestPathIsParsedAndRotated) {
  const std::string& deep = LongLogDirectory();
  ASSERT_EQ(LogPath(deep).size(), 4094u);
  fs::create_directories(deep);
  WriteFileBytes(LogPath(deep), SoloGames(3, "New"));
  ParseReport report;
  const Status status = Parse(deep, &report);
  ASSERT_TRUE(status.ok()) << status.ToString();
  EXPECT_EQ(store().GameCount(), 3);
  // The new name is three bytes longer than the old one, which makes this path 4081 + 16 = 4097
  // bytes. That is too long for a single Linux call, so the rename cannot be made by the full
  // path.
  EXPECT_EQ(report.rotatedTo, deep + "/qconsole000.log");
}

// When the count fails half raised, the new games already show: the log must
// then keep its new name, or the next parse would store them a second time.
TEST_F(ParseLogDirectoryTest, ACountThatFailsHalfRaisedKeepsTheLogMoved) {
  // Leaves qconsole000.log in place, which is why the second log moves to 001.
  WriteLog(SoloGames(255, "Old"));
  ASSERT_TRUE(Parse("q3").ok());
  ASSERT_EQ(store().GameCount(), 255);
  // 255 to 256 changes two bytes of the count; the second write fails. The
  // game's facts (a client's: where it came from) go before the count.
  WriteLog(SoloGames(1, "New"));
  // Built only to learn its encoded size. The log name has to be as long as the one the parse
  // records, or the budget below would end at a different byte.
  GameFacts facts;
  facts.source = GameSource::kClientLog;
  facts.log = "qconsole001.log";
  facts.storedAt = 0;
  const auto factsBytes =
      static_cast<std::int64_t>(EncodeGameFacts(facts).size() + format::kFactsRecordSize);
  // Room for the game's block, its facts and one byte of the count, so the fault falls between the
  // count's two changed bytes.
  faults_.FailWritesAfter(static_cast<std::int64_t>(kSoloBlock) + factsBytes + 1);
  ParseReport report;
  const Status status = Parse("q3", &report);
  faults_.Clear();
  EXPECT_EQ(status.code(), StatusCode::kArchiveNotWritable);
  // The message has to name the file, since the log is no longer where the user left it.
  EXPECT_NE(status.message().find("q3/qconsole001.log"), std::string::npos) << status.message();
  EXPECT_EQ(report.rotatedTo, "q3/qconsole001.log");
  EXPECT_EQ(store().GameCount(), 256);
  EXPECT_FALSE(fs::exists("q3/qconsole.log"));
  EXPECT_EQ(Parse("q3").code(), StatusCode::kNoLogFile);
  EXPECT_EQ(store().GameCount(), 256);
}

}  // namespace
}  // namespace fragtally

namespace fragtally {
namespace {

// Cancel is honoured at every moment before committing begins: the archive,
// the totals and the log stay byte for byte as they were.
TEST_F(ParseLogDirectoryTest, CancelAtAnyMomentBeforeCommittingChangesNothing) {
  StoreEarlierGames();
  const std::string archiveBefore = ReadFileBytes("games.dat");
  const std::string totalsBefore = ReadFileBytes("totals.dat");
  // Large enough for several reads of the log.
  const std::string log = SoloGames(6000, "New");
  WriteLog(log);

  int calls = 0;
  {
    ImportProgress count;
    // Returning true lets the parse go on. The counter is above zero after its increment, so this
    // run is never cancelled and gives the full number of calls.
    count.onProgress = [&](std::uint64_t, std::uint64_t) { return ++calls > 0; };
    // Counted on a copy, so that the log under test stays unparsed.
    fs::create_directory("copy");
    WriteFileBytes("copy/qconsole.log", log);
    // The counting run commits its games, so it gets a store in memory and leaves games.dat alone.
    MemoryFileSystem elsewhere;
    Result<Store> other = Store::Open("/data", elsewhere);
    ASSERT_TRUE(other.ok());
    ASSERT_TRUE(ParseLog(*other, testing::TestLock(), logs_, "copy", nullptr, &count).ok());
  }
  // With fewer calls, the stops at 1, 2 and the last call would not be different moments.
  ASSERT_GE(calls, 3);

  // The rounds share one log and one archive. That works only because each cancelled parse leaves
  // both untouched for the next.
  for (const int stopAt : {1, 2, calls / 2, calls}) {
    SCOPED_TRACE("cancelled at call " + std::to_string(stopAt));
    int call = 0;
    bool committing = false;
    ImportProgress progress;
    progress.onProgress = [&](std::uint64_t done, std::uint64_t total) {
      EXPECT_LE(done, total);
      // False from call number stopAt onwards. With stopAt 2, the first call gives 1 < 2 and
      // continues, and the second gives 2 < 2 and cancels.
      return ++call < stopAt;
    };
    progress.onCommit = [&] { committing = true; };
    ParseReport report;
    const Status status = Parse("q3", &report, &progress);
    EXPECT_EQ(status.code(), StatusCode::kCancelled) << status.ToString();
    EXPECT_FALSE(committing);
    EXPECT_EQ(report.gamesAdded, 0);
    // Stricter than after a write failure: not even uncounted bytes may be left behind the old
    // games.
    EXPECT_EQ(ReadFileBytes("games.dat"), archiveBefore);
    EXPECT_EQ(ReadFileBytes("totals.dat"), totalsBefore);
    EXPECT_EQ(ReadFileBytes("q3/qconsole.log"), log);
    EXPECT_FALSE(fs::exists("q3/qconsole000.log"));
    EXPECT_EQ(store().GameCount(), 2);
  }
}

}  // namespace
}  // namespace fragtally
