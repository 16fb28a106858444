#pragma once
// The facts of the archive's games (parse/game_facts.h), kept beside
// games.dat in two files (docs/file-formats.md): facts.idx, one fixed-size
// record per game in archive order, and facts.dat, the records' bytes. Game
// n's facts are found with two reads, whatever n.
//
// They are written by the archive's appender in the same step as the games,
// as it stages them (FactsWriter), and only behind the records of the
// counted games; both files and the new game blocks are on disk before the
// game count is raised. A record past the count
// belongs to no game and is overwritten by the next append, as uncounted game
// blocks are; a game without a record (stored before the files existed, or
// by a program that does not keep them) has empty facts.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "common/file_system.h"
#include "common/status.h"
#include "parse/game_facts.h"

namespace fragtally {

inline constexpr const char* kFactsIndexFile = "facts.idx";
inline constexpr const char* kFactsDataFile = "facts.dat";

namespace format {
inline constexpr char kFactsMagic[8] = {'F', 'T', 'F', 'A', 'C', 'T', 'S', '1'};
inline constexpr std::size_t kFactsHeaderSize = 16;  // magic, version, zero
inline constexpr std::uint32_t kFactsVersion = 1;
inline constexpr std::size_t kFactsRecordSize = 24;  // offset, length, checksum, game print
inline constexpr std::uint8_t kFactsEncoding = 1;    // first byte of every facts' bytes
}  // namespace format

// The facts' bytes as facts.dat holds them, and back. Decode fails on bytes
// that do not read whole.
std::vector<unsigned char> EncodeGameFacts(const GameFacts& facts);
std::optional<GameFacts> DecodeGameFacts(const unsigned char* data, std::size_t size);

// The checksum of a record's bytes: the low 32 bits of their FNV-1a 64.
std::uint32_t FactsChecksum(const unsigned char* data, std::size_t size);

// One record of facts.idx.
struct FactsRecord {
  std::uint64_t offset = 0;  // in facts.dat
  std::uint32_t length = 0;  // 0: no facts for this game
  std::uint32_t checksum = 0;
  std::uint64_t gamePrint = 0;  // the game's GamePrint when the facts were stored
};

// Reads the facts of games by number. Opens nothing but the two files, and
// creates nothing: a missing facts.idx reads as no facts for any game.
class FactsReader {
 public:
  static Result<FactsReader> Open(Directory& directory);

  // How many records facts.idx holds (counted games or not); 0 without it.
  std::uint64_t records() const { return records_; }
  // The record of game n (from 1); nullopt past the records.
  Result<std::optional<FactsRecord>> Record(std::int32_t n);
  // Game n's facts: empty when it has none, or when they were stored for
  // another game than the one of gamePrint (0 takes them unchecked). An
  // error when facts.dat does not hold them whole or they do not decode.
  Result<GameFacts> Read(std::int32_t n, std::uint64_t gamePrint);
  // The size of facts.dat.
  std::uint64_t dataSize() const { return dataSize_; }

 private:
  std::unique_ptr<File> index_;
  std::unique_ptr<File> data_;
  std::uint64_t records_ = 0;
  std::uint64_t dataSize_ = 0;
};

// Writes the facts of the games an append adds, as they come, behind the
// records of the counted games: their bytes go to facts.dat and their
// records to facts.idx in pieces of some hundred kilobytes, past everything a
// reader reads while the game count stays, so that a log's games take no
// more memory than one piece. Begun before the game count is raised; Finish
// flushes both files to disk, after which the count may be raised.
class FactsWriter {
 public:
  // For the games after the first `committed` ones. Creates the files when
  // missing (facts.idx whole with its header, or not at all), and gives each
  // counted game without a record an empty one.
  static Result<FactsWriter> Begin(Directory& directory, std::int32_t committed);

  FactsWriter(FactsWriter&&) noexcept;
  FactsWriter& operator=(FactsWriter&&) noexcept;
  ~FactsWriter();  // leaves the files as they stand

  // The next game's facts (empty facts: a record of none) and its GamePrint.
  // A failed write shows here or later; after one, Finish fails too.
  Status Add(const GameFacts& facts, std::uint64_t gamePrint);
  // Writes what is still in memory, cuts off whatever lay behind the new
  // records and their bytes, and flushes both files.
  Status Finish();
  // Puts both files back as Begin found them: cut back to their sizes, or
  // removed where Begin made them. Best effort.
  void Abandon();

 private:
  FactsWriter() = default;
  Status Open(std::int32_t committed);
  Status WriteBytes();
  Status WriteRecords();

  Directory* directory_ = nullptr;
  std::unique_ptr<File> index_;
  std::unique_ptr<File> data_;
  // Whether the files existed when Begin looked, and their sizes then
  // (nullopt: missing, or not read).
  bool indexExisted_ = false;
  bool dataExisted_ = false;
  std::optional<std::uint64_t> indexBefore_;
  std::optional<std::uint64_t> dataBefore_;
  std::uint64_t recordsAt_ = 0;  // where records_ go in facts.idx
  std::uint64_t bytesAt_ = 0;    // where bytes_ go in facts.dat
  std::uint64_t dataEnd_ = 0;    // the end of the last record's bytes
  std::vector<unsigned char> records_;
  std::vector<unsigned char> bytes_;
  Status failed_;
};

// What a game of the archive is, for checking its facts against it.
struct GameOfFacts {
  std::uint64_t gamePrint = 0;
  std::int32_t players = 0;
};

// The facts' files checked against the archive's whole games (games[i] is
// game i + 1).
struct FactsCheck {
  bool indexExists = false;
  bool indexDamaged = false;  // no header of a facts file, or another version
  std::uint64_t records = 0;
  std::int32_t gamesWithout = 0;  // counted games past the last record
  // Each counted game whose record is damaged, with the reason.
  std::vector<std::pair<std::int32_t, std::string>> damaged;
  // Counted games whose facts were stored for another game (games.dat
  // changed from outside since): harmless, as readers pass them over.
  std::vector<std::int32_t> otherGames;
};
Result<FactsCheck> CheckFacts(Directory& directory, const std::vector<GameOfFacts>& games);

// Makes the facts those of games exactly (a repair's kept games): records
// past them go, and a damaged record becomes a record of no facts. facts.idx is replaced in one rename; facts.dat keeps
// its bytes. Nothing is written when nothing changes.
Status MendFacts(Directory& directory, const std::vector<GameOfFacts>& games);

}  // namespace fragtally
