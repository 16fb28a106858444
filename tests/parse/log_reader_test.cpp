/*
 * Checks how the bytes of a game log are cut into pieces of at most 511 bytes, and how the
 * obituaries in those pieces are gathered into games. The reading tests run a LogReader over a log
 * in memory through ReadAll and compare the pieces with a table of cases and with ModelPieces, a
 * simple second implementation of the same rules. The game tests go through Scan, which drives
 * ScanGames with such a reader and copies each roster handed to the store callback into plain
 * values. Next moves to a piece, and text, Contains and the other queries are then asked about
 * that piece. Next returns false at the end of the input and also on a failed read, so status has
 * to be looked at afterwards.
 */
#include "parse/log_reader.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "common/file_system.h"
#include "support/tally_slots.h"
#include "support/test_file_systems.h"
#include "parse/obituary.h"

namespace fragtally {
namespace {

using namespace std::string_literals;

// Every block size reaches the buffer's edges differently; the smallest ones
// put many lines across a refill.
const std::size_t kBlockSizes[] = {LogReader::kMinBlock, LogReader::kMinBlock + 7, 4099,
                                   LogReader::kDefaultBlock};

// A log held in memory, open for reading.
struct MemoryLog {
  // Declared before file because members are destroyed in reverse order: the open file goes first,
  // then the file system it came from.
  MemoryFileSystem files;
  std::unique_ptr<File> file;
};

// Failures are thrown, since the ASSERT macros work only in functions that return void; GoogleTest
// reports the exception as a failure of the running test. The log is returned by pointer, so files
// stays at the same address after file has been opened from it.
std::unique_ptr<MemoryLog> OpenLog(const std::string& bytes) {
  auto log = std::make_unique<MemoryLog>();
  log->files.SetBytes("logs", "qconsole.log", bytes);
  auto directory = log->files.OpenDirectory("logs", StatusCode::kIoError);
  if (!directory.ok()) throw std::runtime_error("cannot open the log's folder");
  auto file = (*directory)->Open("qconsole.log", OpenMode::kRead, StatusCode::kLogNotReadable);
  if (!file.ok()) throw std::runtime_error("cannot open log");
  log->file = std::move(*file);
  return log;
}

// A file whose every read fails, as a log on a failing disk would.
class UnreadableFile : public File {
 public:
  UnreadableFile() : File("qconsole.log") {}
  // Both ways of reading fail with EIO under the caller's own status code, so the error shows up
  // whichever of them the reader uses.
  Result<std::size_t> ReadAt(void*, std::size_t, std::uint64_t, StatusCode onError) override {
    return Status::FromErrno(onError, what(), EIO);
  }
  Result<std::size_t> Read(void*, std::size_t, StatusCode onError) override {
    return Status::FromErrno(onError, what(), EIO);
  }
  // Writing and truncating fail with EBADF, as they would on a descriptor that is not open for
  // writing.
  Status WriteAt(const void*, std::size_t, std::uint64_t, StatusCode onError) override {
    return Status::FromErrno(onError, what(), EBADF);
  }
  // Sync, Info and Close succeed, which leaves the failed read as the one error a reading test can
  // meet.
  Status Sync(StatusCode) override { return Status::Ok(); }
  Status Truncate(std::uint64_t, StatusCode onError) override {
    return Status::FromErrno(onError, what(), EBADF);
  }
  Result<FileInfo> Info(StatusCode) override { return FileInfo{}; }
  Status Close(StatusCode) override { return Status::Ok(); }
};

// The vectors run in parallel: index i speaks of the same piece in each of them, so ReadAll must
// append to all of them once per piece.
struct ReadResult {
  std::vector<std::string> pieces;  // as text() gives them
  std::vector<bool> hasColour;      // Contains("^7") for each piece
  std::vector<bool> hasCode;        // HasColourCode() for each piece
  std::vector<bool> hasMarker;      // Contains("finished R_Init") for each piece
  std::vector<bool> hasEither;      // ContainsEither of it and "Map Loading"
};

ReadResult ReadAll(const std::string& bytes, std::size_t blockSize) {
  // Declared before the reader, which uses the file by reference, so that the log is destroyed
  // after it.
  const auto log = OpenLog(bytes);
  LogReader reader(*log->file, blockSize);
  LogText colour("^7");
  LogText marker("finished R_Init");
  LogText mapLoading("Map Loading");
  ReadResult result;
  while (reader.Next()) {
    // The text is copied into a string of its own, and the queries below are asked before Next
    // moves the reader on.
    result.pieces.emplace_back(reader.text());
    result.hasColour.push_back(reader.Contains(colour));
    result.hasCode.push_back(reader.HasColourCode());
    result.hasMarker.push_back(reader.Contains(marker));
    result.hasEither.push_back(reader.ContainsEither(marker, mapLoading));
  }
  // Next ends the loop both at the end of the log and on an error; without this check a failed
  // read would look like a short log.
  EXPECT_TRUE(reader.status().ok()) << reader.status().ToString();
  return result;
}

// The reading as a plain model: clean the whole input, then cut the pieces
// one byte at a time.
std::vector<std::string> ModelPieces(const std::string& bytes) {
  std::string clean;
  for (char c : bytes) {
    // The end-of-text byte and everything behind it are gone before any cutting, so a line it
    // interrupts has no line feed and is not read.
    if (c == '\x1a') break;
    // Dropping carriage returns here, before the cut, is what keeps them from counting towards the
    // 511 bytes.
    if (c != '\r') clean += c;
  }
  std::vector<std::string> pieces;
  std::size_t at = 0;
  for (;;) {
    std::string piece;
    // A piece ends at a line feed, after 511 bytes, or where the input runs out. The line feed
    // belongs to its piece and counts as one of the bytes.
    while (at < clean.size() && piece.size() < 511) {
      piece += clean[at++];
      if (piece.back() == '\n') break;
    }
    // A piece without a line feed counts only if more bytes follow it. With 511 x and a y, at is
    // 511 of 512 and the first piece is kept; with 511 x alone, at equals the size and the piece
    // is dropped. An empty piece means the input is used up.
    const bool complete = !piece.empty() && (piece.back() == '\n' || at < clean.size());
    if (!complete) break;
    // The NUL cuts the text only after the piece has been measured, so the bytes behind it still
    // use up the 511. Without a NUL, find gives npos and substr keeps the whole piece.
    pieces.push_back(piece.substr(0, piece.find('\0')));
  }
  return pieces;
}

struct ReadCase {
  const char* name;
  std::string bytes;
  std::vector<std::string> pieces;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in place of its
// raw bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class LogReaderCases : public ::testing::TestWithParam<std::tuple<ReadCase, std::size_t>> {};

// The model is held to the same table as the reader. This matters because the random test below
// has nothing but the model to compare with.
TEST_P(LogReaderCases, GivesThePieces) {
  const auto& [c, blockSize] = GetParam();
  EXPECT_EQ(ReadAll(c.bytes, blockSize).pieces, c.pieces);
  EXPECT_EQ(ModelPieces(c.bytes), c.pieces) << "the model disagrees";
}

// Must stand above kReadCases: both are initialised at run time, in the order in which they appear
// in the file.
const std::string k511(511, 'x');

// Each case gives a name, the raw bytes and the expected pieces. Literals are broken after \x1a
// where a letter such as c or a follows, because a hex escape would otherwise take that letter as
// one more digit. Literals with an embedded NUL carry the s suffix, since a plain C string would
// end at the NUL.
const ReadCase kReadCases[] = {
    {"Empty", "", {}},
    {"LastLineWithLineFeedIsRead", "a\nb\n", {"a\n", "b\n"}},
    {"LastLineWithoutLineFeedIsNotRead", "a\nb", {"a\n"}},
    {"BlankLines", "\n\n", {"\n", "\n"}},
    {"LongLineIsSplit511And89",
     std::string(600, 'x') + "\n",
     {std::string(511, 'x'), std::string(89, 'x') + "\n"}},
    {"Full511AtTheEndWithoutLineFeedIsNotRead", "a\n" + k511, {"a\n"}},
    {"Full511FollowedByMoreIsRead", k511 + "y", {k511}},
    {"LineFeedAfter511IsAPieceOfItsOwn", k511 + "\n", {k511, "\n"}},
    {"CarriageReturnLineFeed", "a\r\nb\r\n", {"a\n", "b\n"}},
    {"LoneCarriageReturnInMidLineIsDropped", "a\rb\r\rc\n", {"abc\n"}},
    {"CarriageReturnsDoNotCountTowards511",
     [] {
       // Gives 1202 raw bytes, of which 600 x and the line feed remain once the carriage returns
       // are dropped; hence 511 and then 89 with the line feed.
       std::string s;
       for (int i = 0; i < 600; ++i) s += "x\r";
       return s + "\r\n";
     }(),
     {std::string(511, 'x'), std::string(89, 'x') + "\n"}},
    {"OnlyCarriageReturns", "\r\r\r", {}},
    {"EndOfTextByteEndsTheInput",
     "a\nb\n\x1a"
     "c\n",
     {"a\n", "b\n"}},
    {"EndOfTextByteCutsTheLastLine", "a\nb\x1a\n", {"a\n"}},
    {"EndOfTextByteFirst",
     "\x1a"
     "a\n",
     {}},
    {"NulEndsThePieceText", "ab\0cd\n"s, {"ab"}},
    {"NulCountsTowards511",
     "\0"s + std::string(599, 'x') + "\n",
     {"", std::string(89, 'x') + "\n"}},
    {"HighBytesUnchanged", "\xff\xfe^7\x80\n", {"\xff\xfe^7\x80\n"}},
};

// Runs every case with every block size, so a piece must not depend on where the buffer was
// refilled.
INSTANTIATE_TEST_SUITE_P(Reading, LogReaderCases,
                         ::testing::Combine(::testing::ValuesIn(kReadCases),
                                            ::testing::ValuesIn(kBlockSizes)),
                         [](const ::testing::TestParamInfo<LogReaderCases::ParamType>& param_info) {
                           // The block size is part of the name because parameterised test names
                           // must be unique, and each case occurs once per size.
                           return std::string(std::get<0>(param_info.param).name) + "_" +
                                  std::to_string(std::get<1>(param_info.param));
                         });

// Long random logs with lines of every length around 511, carriage returns,
// NULs, colour codes and markers in awkward places, read with every block
// size and compared with the model, also in what Contains and HasColourCode
// report.
TEST(LogReader, AgreesWithTheModelOnRandomLogs) {
  // The fixed seed and the plain remainders below give the same logs on every run, so a failing
  // round can be repeated.
  std::mt19937 random(20240611);
  // The string has 14 bytes, and the draw below uses only the first 12: line feed and NUL are left
  // out there and are added once per line at most. The caret, the 7 and the carriage return stand
  // twice to make colour codes, also ones split by a carriage return, more frequent.
  const std::string alphabet = "ab RI_^7^7\r\r\n\0"s;
  for (int round = 0; round < 20; ++round) {
    std::string bytes;
    while (bytes.size() < 20000) {
      const int kind = static_cast<int>(random() % 4);
      // Counts draws, not bytes, as a draw may add a whole marker. The kinds are short lines,
      // lines near 511 (505 to 516), lines near twice 511 (1015 to 1029), and anything below 700.
      std::size_t length = kind == 0   ? random() % 40
                           : kind == 1 ? 505 + random() % 12
                           : kind == 2 ? 1015 + random() % 15
                                       : random() % 700;
      std::string line;
      for (std::size_t i = 0; i < length; ++i) {
        if (random() % 40 == 0) {
          line += "finished R_Init";
        } else if (random() % 60 == 0) {
          line += "Map Loading";
        } else {
          line += alphabet[random() % (alphabet.size() - 2)];
        }
      }
      // A NUL right before the line end hides the line feed, so the text of that piece ends
      // without one.
      if (random() % 7 == 0) line += '\0';
      bytes += line + (random() % 3 == 0 ? "\r\n" : "\n");
    }
    // A tail of up to 511 z gives no piece at all; a longer one gives a single piece of 511 and
    // loses the rest.
    if (round % 2 == 1) bytes += std::string(random() % 600, 'z');  // no line feed at the end
    const std::vector<std::string> expected = ModelPieces(bytes);
    for (std::size_t blockSize : kBlockSizes) {
      const ReadResult got = ReadAll(bytes, blockSize);
      // An ASSERT, because the loop below indexes the result vectors by the expected number of
      // pieces.
      ASSERT_EQ(got.pieces, expected) << "round " << round << ", block " << blockSize;
      for (std::size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(got.hasColour[i], expected[i].find("^7") != std::string::npos)
            << "round " << round << ", block " << blockSize << ", piece " << i;
        // The alphabet also yields carets followed by other bytes, so this requires that
        // HasColourCode reports exactly the pieces that contain ^7.
        ASSERT_EQ(got.hasCode[i], got.hasColour[i])
            << "round " << round << ", block " << blockSize << ", piece " << i;
        ASSERT_EQ(got.hasMarker[i], expected[i].find("finished R_Init") != std::string::npos)
            << "round " << round << ", block " << blockSize << ", piece " << i;
        ASSERT_EQ(got.hasEither[i],
                  got.hasMarker[i] || expected[i].find("Map Loading") != std::string::npos)
            << "round " << round << ", block " << blockSize << ", piece " << i;
      }
    }
  }
}

// The 510 x and the caret fill the first piece, so the 7 opens the second, whose text is 7ab
// because the NUL hides the ^7 behind it. Only the third piece holds a whole colour code.
TEST(LogReader, TextIsNotFoundAcrossAPieceBoundaryOrBehindANul) {
  const std::string bytes = std::string(510, 'x') + "^7" + "ab\0^7\n"s + "^7\n";
  for (std::size_t blockSize : kBlockSizes) {
    const ReadResult got = ReadAll(bytes, blockSize);
    ASSERT_EQ(got.pieces.size(), 3u);
    EXPECT_EQ(got.hasColour, (std::vector<bool>{false, false, true})) << blockSize;
    EXPECT_EQ(got.hasCode, got.hasColour) << blockSize;
  }
}

TEST(LogReader, AReadErrorIsReported) {
  UnreadableFile file;
  LogReader reader(file);
  EXPECT_FALSE(reader.Next());
  EXPECT_EQ(reader.status().code(), StatusCode::kLogNotReadable);
  EXPECT_EQ(reader.status().message(), "read: " + std::string(std::strerror(EIO)));
}

// Games as ScanGames hands them to the store: each game's players with their
// kills, captures and deaths.
struct StoredPlayer {
  std::string name;
  KillTally kills;
  SuicideTally suicides;
  bool operator==(const StoredPlayer&) const = default;
};
using StoredGame = std::vector<StoredPlayer>;

// Prints the name alone; when two players differ only in their tallies, the message shows equal
// names.
void PrintTo(const StoredPlayer& p, std::ostream* os) { *os << p.name; }

class ScanGamesTest : public ::testing::Test {
 protected:
  void SetUp() override { FillCatalogue(); }

  // Returns the games in the order they were stored, with players in the order of WalkInOrder. The
  // comparisons in the tests depend on both orders.
  std::vector<StoredGame> Scan(const std::string& bytes, std::size_t blockSize = 4099) {
    const auto log = OpenLog(bytes);
    LogReader reader(*log->file, blockSize);
    std::vector<StoredGame> games;
    // The roster is copied inside the callback, so the tests can compare the games after ScanGames
    // and the reader are done.
    const Status status = ScanGames(reader, [&](const PlayerRecord* roster, std::int32_t n) {
      StoredGame game;
      WalkInOrder(roster, [&](const PlayerRecord& p) {
        game.push_back({std::string(FieldName(p.name)), p.kills, p.suicides});
        std::int32_t victims = 0;
        WalkInOrder(p.victims, [&](const VictimRecord&) { ++victims; });
        // By the time a game is stored, each player must have as many victim records as the roster
        // has players, even in a game where nobody was killed by another.
        EXPECT_EQ(victims, n) << "the roster is not completed";
      });
      EXPECT_EQ(static_cast<std::int32_t>(game.size()), n);
      games.push_back(game);
      return Status::Ok();
    });
    EXPECT_TRUE(status.ok()) << status.ToString();
    return games;
  }
};

// Builds an expected player from pairs of slot and count; slots that are not listed keep their
// initial value. A kill is credited to the killer, so a line in which Bob railed Ann appears as a
// railgun count for Bob and an empty Ann.
StoredPlayer Player(std::string name, std::initializer_list<std::pair<int, int>> kills = {},
                    std::initializer_list<std::pair<int, int>> suicides = {}) {
  StoredPlayer p{std::move(name), {}, {}};
  for (auto [slot, count] : kills) p.kills[static_cast<std::size_t>(slot)] = count;
  for (auto [slot, count] : suicides) p.suicides[static_cast<std::size_t>(slot)] = count;
  return p;
}

using testing::slots::kRailgun;
using testing::slots::kRockets;
using testing::slots::kFell;
using testing::slots::kLava;
const std::string kInit = "----- finished R_Init -----\n";
const std::string kLoading = "------------ Map Loading ------------\n";

TEST_F(ScanGamesTest, NoGameWithoutAMarker) {
  EXPECT_TRUE(Scan("").empty());
  EXPECT_TRUE(Scan("Ann^7 was railed by Bob^7\nCy^7 cratered.\n").empty());
}

TEST_F(ScanGamesTest, ObituariesBeforeTheFirstMarkerAreNotCounted) {
  const auto games =
      Scan("logfile opened\n\nAnn^7 was railed by Bob^7\n" + kInit + "Cy^7 cratered.\n");
  EXPECT_EQ(games, (std::vector<StoredGame>{{Player("Cy", {}, {{kFell, 1}})}}));
}

// The loading line closes the first game, and the init line right after it closes a game without
// players. That one is skipped, so two games come back and not three.
TEST_F(ScanGamesTest, MarkersCutGamesAndAnEmptyGameIsNotStored) {
  const auto games = Scan(kInit + "Ann^7 was railed by Bob^7\nBob^7 ate Ann^7's rocket\n" +
                          kLoading + kInit + "Cy^7 does a back flip into the lava.\n");
  EXPECT_EQ(games, (std::vector<StoredGame>{
                       {Player("Ann", {{kRockets, 1}}), Player("Bob", {{kRailgun, 1}})},
                       {Player("Cy", {}, {{kLava, 1}})},
                   }));
}

TEST_F(ScanGamesTest, TheEndOfTheLogClosesTheLastGame) {
  const auto games = Scan(kInit + "Ann^7 cratered.\n" + kInit + "Bob^7 cratered.\n");
  EXPECT_EQ(games, (std::vector<StoredGame>{{Player("Ann", {}, {{kFell, 1}})},
                                            {Player("Bob", {}, {{kFell, 1}})}}));
}

// The reader gives no piece for an unfinished last line, so Bob is missing from the first scan and
// appears once the line feed is there.
TEST_F(ScanGamesTest, AnObituaryOnTheLastLineCountsOnlyWithItsLineFeed) {
  const std::string log = kInit + "Ann^7 cratered.\nBob^7 cratered.";
  EXPECT_EQ(Scan(log), (std::vector<StoredGame>{{Player("Ann", {}, {{kFell, 1}})}}));
  EXPECT_EQ(Scan(log + "\n"), (std::vector<StoredGame>{{Player("Ann", {}, {{kFell, 1}}),
                                                        Player("Bob", {}, {{kFell, 1}})}}));
}

TEST_F(ScanGamesTest, CarriageReturnsAndEndOfTextAreReadAsText) {
  // One carriage return splits the marker after its tenth byte and another splits the word
  // cratered; both texts must still match. Cy stands behind the end-of-text byte and is not
  // counted.
  const std::string log = "\r\n" + kInit.substr(0, 10) + "\r" + kInit.substr(10) +
                          "Ann^7 crat\rered.\r\nBob^7 cratered.\r\n\x1a"
                          "Cy^7 cratered.\n";
  EXPECT_EQ(Scan(log), (std::vector<StoredGame>{
                           {Player("Ann", {}, {{kFell, 1}}), Player("Bob", {}, {{kFell, 1}})}}));
}

// The first piece of a 600-character line loses its last character, a
// character of the line, when it is credited; the second piece is a line of
// its own.
TEST_F(ScanGamesTest, EachPieceOfALongLineIsALineOfItsOwn) {
  // The filler and the 15 bytes of Ann's obituary make exactly 511, so the piece ends with her
  // full stop. Losing that byte leaves a text that is no longer the message, and Ann is not
  // counted.
  const std::string first = std::string(496, 'x') + "Ann^7 cratered.";
  const std::string second = "Bob^7 cratered." + std::string(74, 'z');
  ASSERT_EQ(first.size(), 511u);
  ASSERT_EQ(second.size(), 89u);
  EXPECT_EQ(Scan(kInit + first + second + "\n"),
            (std::vector<StoredGame>{{Player("Bob", {}, {{kFell, 1}})}}));
}

TEST_F(ScanGamesTest, AMarkerInTheSecondPieceOfALongLineClosesTheGame) {
  // The first piece takes 511 x; the other nine and the whole marker fall into the second, where
  // it is seen. Ann and Bob therefore land in separate games.
  const std::string longLine = std::string(520, 'x') + "Map Loading\n";
  EXPECT_EQ(Scan(kInit + "Ann^7 cratered.\n" + longLine + "Bob^7 cratered.\n").size(), 2u);
}

// Within a game a line with a colour code may be chat that quotes a marker, so it must not cut the
// game: Ann and Bob stay together.
TEST_F(ScanGamesTest, AColourCodedLineIsNeverAMarkerInTheGame) {
  const auto games =
      Scan(kInit + "Ann^7 cratered.\nCy^7: Map Loading finished R_Init\n" + "Bob^7 cratered.\n");
  EXPECT_EQ(games, (std::vector<StoredGame>{
                       {Player("Ann", {}, {{kFell, 1}}), Player("Bob", {}, {{kFell, 1}})}}));
}

// Before any game has begun the rule is different, and the same kind of line does open one.
TEST_F(ScanGamesTest, AColourCodedLineCanBeTheFirstMarker) {
  const auto games = Scan("Cy^7: Map Loading\nAnn^7 cratered.\n");
  EXPECT_EQ(games, (std::vector<StoredGame>{{Player("Ann", {}, {{kFell, 1}})}}));
}

TEST_F(ScanGamesTest, AMarkerCutByANulOrAPieceBoundaryIsNoMarker) {
  const std::string cutByNul = "Map \0Loading\n"s;
  // After 505 x only the first six letters of the marker fit into the piece, and the rest opens
  // the next one. Neither piece contains the marker, so Ann and Bob share one game.
  const std::string cutByPiece = std::string(505, 'x') + "finished R_Init\n";
  EXPECT_EQ(Scan(kInit + "Ann^7 cratered.\n" + cutByNul + cutByPiece + "Bob^7 cratered.\n").size(),
            1u);
}

// The log holds three games and the store refuses the second. Its status must come back from
// ScanGames unchanged, and the third game must not be offered.
TEST_F(ScanGamesTest, AFailedStoreStopsTheScan) {
  const auto log = OpenLog(kInit + "Ann^7 cratered.\n" + kInit + "Bob^7 cratered.\n" + kInit +
                           "Cy^7 cratered.\n");
  LogReader reader(*log->file);
  int calls = 0;
  const Status status = ScanGames(reader, [&](const PlayerRecord*, std::int32_t) {
    return ++calls == 2 ? Status::Error(StatusCode::kArchiveNotWritable, "full") : Status::Ok();
  });
  EXPECT_EQ(status.code(), StatusCode::kArchiveNotWritable);
  EXPECT_EQ(calls, 2);
}

// The read fails before any marker is seen. ScanGames must pass on the reader's error and not
// treat it as the end of a log, which would count as success.
TEST_F(ScanGamesTest, AReadErrorStoresNothingMore) {
  UnreadableFile file;
  LogReader reader(file);
  int calls = 0;
  const Status status = ScanGames(reader, [&](const PlayerRecord*, std::int32_t) {
    ++calls;
    return Status::Ok();
  });
  EXPECT_EQ(status.code(), StatusCode::kLogNotReadable);
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace fragtally
