// serverlogs.dat and clientlogs.dat written piece by piece: a book of many
// games, larger than one piece, comes out as its text in one piece would, and
// a failure part way leaves the old file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/server_log_positions.h"
#include "support/memory_store.h"

namespace fragtally {
namespace {

using testing::MemoryStore;

std::vector<StateEntry> ManyGames(int games) {
  std::vector<StateEntry> entries;
  for (int game = 1; game <= games; ++game) {
    const std::string log = "/home/player/.q3a/baseq3/qconsole" + std::to_string(game % 7) + ".log";
    const auto n = static_cast<std::uint64_t>(game);
    const std::uint64_t print = n * std::uint64_t{0x9e3779b97f4a7c15};
    entries.push_back({log, LogPosition{n, 0, game, print}});
  }
  return entries;
}

TEST(LogBookTest, ABookOfManyGamesIsWrittenAsItsText) {
  for (const LogBook book : {LogBook::kServer, LogBook::kClient}) {
    for (const int games : {0, 1, 3000}) {  // 3000 lines: some pieces
      SCOPED_TRACE(std::to_string(games) + " games");
      MemoryStore data;
      const std::vector<StateEntry> entries = ManyGames(games);
      ASSERT_TRUE(WriteServerLogPositions(data.store().directory(), entries, book).ok());
      const std::string name = book == LogBook::kServer ? kServerLogsFile : kClientLogsFile;
      EXPECT_EQ(data.Bytes(name), FormatState(entries, book));
      const Result<std::vector<StateEntry>> back =
          ReadServerLogPositions(data.store().directory(), book);
      ASSERT_TRUE(back.ok()) << back.status().ToString();
      ASSERT_EQ(back->size(), entries.size());
      for (std::size_t i = 0; i < entries.size(); ++i) {
        EXPECT_EQ((*back)[i].log, entries[i].log);
        EXPECT_EQ((*back)[i].position.gamePrint, entries[i].position.gamePrint);
      }
    }
  }
}

TEST(LogBookTest, AFailedWritePartWayLeavesTheOldBook) {
  MemoryStore data;
  const std::vector<StateEntry> old = ManyGames(2);
  ASSERT_TRUE(WriteServerLogPositions(data.store().directory(), old, LogBook::kClient).ok());
  const std::string before = data.Bytes(kClientLogsFile);
  // Past the first piece of the new book, before its end.
  data.faults().FailWritesAfter(100 * 1024);
  EXPECT_FALSE(
      WriteServerLogPositions(data.store().directory(), ManyGames(3000), LogBook::kClient).ok());
  data.faults().FailWritesAfter(-1);
  EXPECT_EQ(data.Bytes(kClientLogsFile), before);
  // And a line the caller refuses stops the book too.
  const Status refused =
      WriteLogBook(data.store().directory(), LogBook::kClient, [](LogBookLines& lines) {
        for (int i = 0; i < 3000; ++i) {
          if (Status status = lines.Add("a.log", LogPosition{}); !status.ok()) return status;
        }
        return Status::Error(StatusCode::kArchiveNotWritable, "refused");
      });
  EXPECT_FALSE(refused.ok());
  EXPECT_EQ(data.Bytes(kClientLogsFile), before);
}

}  // namespace
}  // namespace fragtally
