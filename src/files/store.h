#pragma once
// The statistics store: games.dat and totals.dat in one directory, opened
// through a file system (the real one, or a test's). It owns the places of
// the archive's games, found by one walk and kept while games.dat stays the
// file they were found in, and hands out the appender that stores new games.
//
// Appending is crash-safe: new game blocks are written behind the last whole
// game first, and only then is the game count at offset 0 raised. A kill at
// any moment leaves the old count, which never claims a block it does not
// hold; bytes left behind the last whole game are overwritten by the next
// append.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/file_system.h"
#include "common/status.h"
#include "files/game_figures.h"
#include "parse/game_facts.h"
#include "parse/roster.h"

namespace fragtally {

inline constexpr const char* kGamesFile = "games.dat";
inline constexpr const char* kTotalsFile = "totals.dat";

inline constexpr const char* kIndexFile = "games.idx";

class ArchiveAppender;

// How a store uses games.idx, the index of the archive's games beside it.
enum class IndexUse {
  kReadWrite,  // reads it when current, writes it after a walk or an append (best effort)
  kReadOnly,   // reads it when current, never writes it; and the store creates no file:
               // a reader's store (see OpenForReading)
  kNone,       // neither: every process walks the archive once
};

class Store {
 public:
  // Opens the store in directory; creates nothing. Fails only when the
  // directory cannot be opened.
  static Result<Store> Open(const std::string& directory, FileSystem& files = RealFileSystem(),
                            IndexUse indexUse = IndexUse::kReadWrite);

  Store(Store&&) noexcept;
  Store& operator=(Store&&) noexcept;
  ~Store();

  Directory& directory();

  // Forgets what this store knew of the files (the places of the games, the
  // last totals record): the next call reads them afresh. A writer calls it
  // once it holds the data folder's lock, since another process may have
  // written in between.
  void Refresh();

  // Whether the archive can be read as it stands: kNoArchive when there is no
  // games.dat, kArchiveDamaged when its count claims games it does not hold
  // whole (the message says how many are), the read error when it cannot be
  // read. Writes nothing.
  Status CheckReadable();

  // Creates whichever of games.dat (count 0) and totals.dat (96 zero bytes)
  // is missing; existing files are not opened.
  Status EnsureDataFiles();

  // The number of games that can be shown: the stored count, or fewer when
  // the archive is damaged (only whole games count). 0 when the archive
  // cannot be read. Creates missing data files first.
  std::int32_t GameCount();

  // Game n (from 1) as chains through `right`, victim names empty. False,
  // with roster left empty, when n is 0, beyond the games that GameCount
  // reports, or the archive cannot be read.
  // (A store opened with IndexUse::kReadOnly creates no file in any of these.)
  bool ReadGame(std::int32_t n, GameRoster& roster);
  // Game n as typed figures; nullopt where ReadGame gives false.
  std::optional<GameFigures> ReadGameFigures(std::int32_t n);
  // The facts of a game read from this archive (files/facts_file.h): empty
  // when it has none, or when they were stored for another game than this
  // one. An error when the facts' files are damaged. Creates no file.
  Result<GameFacts> ReadGameFacts(const GameFigures& game);
  // Every whole game in archive order, in one pass; visit returns false to
  // stop. A failed read is an error, never an early end.
  Status ForEachGame(const std::function<bool(const GameFigures&)>& visit);
  // The same walk handing over each game's facts too (as ReadGameFacts
  // gives them), the facts' files opened once.
  Status ForEachGameWithFacts(
      const std::function<bool(const GameFigures&, const GameFacts&)>& visit);

  // Appends one completed game (players in name order, each with
  // playerCount victim entries). A playerCount of 0 stores nothing and
  // touches no file.
  Status AppendGame(const PlayerRecord* roster, std::int32_t playerCount);
  // Begins storing several games as one step (see ArchiveAppender). The
  // store must outlive the appender.
  Result<ArchiveAppender> BeginAppend();

  // Recomputes totals.dat for playerName (exact, case-sensitive match) from
  // every whole game of games.dat, and replaces the file atomically. When
  // games.idx says that totals.dat, as it still is, sums the first games of
  // this very archive for this player, only the games after them are read;
  // the bytes are the same either way.
  Status RebuildTotals(std::string_view playerName);
  // Whether totals.dat can be replaced, which takes a new file beside it. A
  // parse asks before it stores any game, so that a directory that refuses
  // new files stops it before the archive grows. Leaves no file behind.
  Status CheckTotalsReplaceable();
  // totals.dat's figures; missing bytes read as zero, and an unreadable file
  // as all zero. Creates missing data files first.
  TotalsFigures ReadTotals();

  // Walks of games.dat made through this store so far, and writes of
  // games.idx; for the tests.
  std::uint64_t walks() const;
  std::uint64_t indexWrites() const;

  struct State;

 private:
  explicit Store(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Appends several games as one step: either all of them are stored or none.
// The log import uses it so that a log's games land together.
class ArchiveAppender {
 public:
  ArchiveAppender(ArchiveAppender&&) noexcept;
  ArchiveAppender& operator=(ArchiveAppender&&) noexcept;
  ~ArchiveAppender();  // abandons what was not committed

  // Writes one game's block behind the games already written, not yet
  // counted. A playerCount of 0 adds nothing. Blocks are gathered and
  // written in large pieces, so a write failure may show at a later Add or
  // at Commit; after one, Commit fails until Abandon.
  // facts: what the log says of the game besides its figures (none: empty
  // facts), stored beside the archive in the same step (files/facts_file.h).
  // gamePrint: the game's GamePrint, where the caller has taken it already
  // (none: taken here).
  Status Add(const PlayerRecord* roster, std::int32_t playerCount, const GameFacts* facts = nullptr,
             const std::uint64_t* gamePrint = nullptr);
  // The facts of the games added from now on are held until the commit, so
  // that SetLogOfPending can still name their log: a client's log is moved
  // after its games are staged and before they count. Without it they go to
  // their files as the games come (beyond the counted games' records, where
  // no reader looks before the count is raised), and memory holds none of
  // them. Held facts take the room of one for each run of games that share
  // them, and 8 bytes a game (its GamePrint, which its record keeps).
  void HoldFacts();
  // Names the log of every pending game's facts held so far anew (see
  // HoldFacts).
  void SetLogOfPending(std::string_view log);
  // Games added so far and not yet committed.
  std::int32_t pending() const;
  // Games in the archive when the appender began.
  std::int32_t committed() const;
  // Flushes the new blocks and their facts to disk, then raises the game
  // count by pending().
  // Nothing pending: no write at all.
  Status Commit();
  // Drops the uncommitted blocks: the archive keeps exactly its committed
  // games, and goes back to its length at the start unless a failed Commit
  // left the game count changed.
  void Abandon();

  struct State;

 private:
  friend class Store;
  explicit ArchiveAppender(std::unique_ptr<State> state);
  // After a commit: hands the store the places of every game.
  void KeepPlaces();
  std::unique_ptr<State> state_;
};

// The store in the start directory (the current directory before one was
// saved), on the real file system.
Result<Store> OpenStartStore();

}  // namespace fragtally
