// The server log's reader on an arbitrary games.log: fed whole or in pieces
// it finds the same games, and the whole import stores each game once.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/archive.h"
#include "files/start_directory.h"
#include "fuzz_dir.h"
#include "import/server_import.h"
#include "parse/server_log.h"

namespace {

// Every game handed out, as text: each player's name and figures.
std::vector<std::string> Games(std::string_view log, std::size_t piece) {
  using namespace fragtally;
  std::vector<std::string> games;
  ServerLogParser parser(0,
                         [&](const PlayerRecord* roster, std::int32_t players, std::uint64_t end) {
                           std::string game = std::to_string(end) + ":";
                           std::int32_t walked = 0;
                           WalkInOrder(roster, [&](const PlayerRecord& p) {
                             ++walked;
                             game += std::string(FieldName(p.name)) + "|";
                             for (std::int32_t v : p.kills) game += std::to_string(v) + ",";
                             for (std::int32_t v : p.suicides) game += std::to_string(v) + ",";
                             std::int32_t victims = 0;
                             WalkInOrder(p.victims, [&](const VictimRecord& v) {
                               ++victims;
                               game += std::to_string(v.count) + ";";
                             });
                             if (victims != players) __builtin_trap();
                           });
                           if (walked != players || players <= 0) __builtin_trap();
                           games.push_back(std::move(game));
                           return Status::Ok();
                         });
  for (std::size_t at = 0; at < log.size(); at += piece) {
    if (!parser.Feed(log.substr(at, piece)).ok()) __builtin_trap();
  }
  if (parser.resumeOffset() > log.size()) __builtin_trap();
  return games;
}

// The whole import of games.log into the store in the current directory,
// under its lock.
fragtally::Status ImportHere(fragtally::ServerParseReport* report) {
  using namespace fragtally;
  return WriteStartStore([&](Store& store, const DataLock& lock) {
    return ParseServerLog(store, lock, RealFileSystem(), "games.log", "Player", report);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fragtally;
  const std::string_view log(reinterpret_cast<const char*>(data), size);
  const std::size_t piece = size == 0 ? 1 : 1 + data[0] % 97;
  if (Games(log, size + 1) != Games(log, piece)) __builtin_trap();

  fuzz::EnterScratchDirectory();
  ::unlink(kGamesFile);
  ::unlink(kTotalsFile);
  ::unlink("games.idx");
  ::unlink(kServerLogsFile);
  fuzz::WriteFile("games.log", data, size);
  ServerParseReport report;
  if (!ImportHere(&report).ok()) __builtin_trap();
  const std::int32_t count = GameCount();
  if (count != report.gamesAdded) __builtin_trap();
  for (std::int32_t n = 1; n <= count; ++n) {
    GameRoster roster;
    if (!ReadGame(n, roster) || roster.root == nullptr) __builtin_trap();
  }
  // A second parse of the same log stores nothing more.
  ServerParseReport again;
  if (!ImportHere(&again).ok() || again.gamesAdded != 0) __builtin_trap();
  return 0;
}
