#pragma once
// Reading qconsole.log as the game's console text, and cutting it into games.
//
// The log is bytes, read as text: every carriage return is dropped wherever it
// stands, and a byte 0x1A ends the input. The text comes in pieces of at most
// 511 bytes, each up to and including the next line feed; the rest of a longer
// line follows as pieces of their own. The piece that reaches the end of the
// input is never handed out: a last line without a line feed is not looked at.
//
// The reader streams through a fixed buffer (large read(2) calls, no
// allocation per line), so a log of any size is read in constant memory. Each
// piece is measured in one pass over its bytes, sixteen at a time: where its
// line feed, its first NUL and its first "^7" stand. Nothing is copied.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "common/file_system.h"
#include "common/status.h"
#include "parse/roster.h"

namespace fragtally {

// A fixed text searched for in the pieces of a LogReader, by the byte of it
// that is rarest in the engine's lines.
class LogText {
 public:
  // text must not be empty.
  explicit LogText(std::string_view text);

 private:
  friend class LogReader;
  std::string_view text_;
  std::size_t anchor_ = 0;  // the byte of text searched for first
};

using StoreGame = std::function<Status(const PlayerRecord* roster, std::int32_t playerCount)>;
struct ScanSummary;

class LogReader {
 public:
  static constexpr std::size_t kMaxPiece = 511;
  static constexpr std::size_t kDefaultBlock = 256 * 1024;
  static constexpr std::size_t kMinBlock = 2 * (kMaxPiece + 1);

  // Reads file from where it stands; the file stays owned by the caller.
  // blockSize (at least kMinBlock) is the size of each read; tests make it
  // small to reach the block boundaries.
  explicit LogReader(File& file, std::size_t blockSize = kDefaultBlock);

  // Moves to the next piece. False at the read that reaches the end of the
  // input, whose text is not handed out, and on a read error (see status()).
  bool Next();

  // The current piece as every test on a line sees it: cut at its first NUL.
  std::string_view text() const { return {buffer_.get() + begin_, textEnd_ - begin_}; }
  // Whether text() contains t, byte for byte.
  bool Contains(const LogText& t) const;
  // Whether text() contains a or b: one pass over the piece for both.
  bool ContainsEither(const LogText& a, const LogText& b) const;
  // Whether text() contains "^7": Contains for that one text, found while
  // the piece was measured.
  bool HasColourCode() const { return colourCode_; }

  // The first read error, or Ok.
  const Status& status() const { return status_; }

  // Bytes read from the file so far.
  std::uint64_t bytesRead() const { return bytesRead_; }
  // Called after every read with bytesRead(); when it returns false the
  // reading ends as if the input had, with status kCancelled.
  void SetProgress(std::function<bool(std::uint64_t bytesRead)> progress) {
    progress_ = std::move(progress);
  }

 private:
  void Refill();
  // Drops the carriage returns of n new bytes at data (ending the input at a
  // 0x1A first) and returns how many bytes are left.
  std::size_t Clean(char* data, std::size_t n);
  // Measures the piece at begin_ within its first limit bytes: true with
  // end_, textEnd_ and colourCode_ set when a line feed ends it there.
  // Otherwise textEnd_ and colourCode_ hold for a piece of limit bytes.
  bool Measure(std::size_t limit);
  // Next's work, inlined into the scan's loop.
  bool Advance();
  // ContainsEither's work, inlined into the scan's loop.
  bool PieceHolds(const LogText& a, const LogText& b) const;
  friend Status ScanGames(LogReader& reader, const StoreGame& store, ScanSummary* summary);

  File& file_;
  std::size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  std::size_t begin_ = 0;    // the current piece
  std::size_t end_ = 0;      // end of the current piece
  std::size_t textEnd_ = 0;  // its first NUL, or end_
  bool colourCode_ = false;
  std::size_t filled_ = 0;   // end of the clean bytes in the buffer
  bool inputEnded_ = false;  // no bytes beyond filled_
  Status status_;
  std::uint64_t bytesRead_ = 0;
  std::function<bool(std::uint64_t)> progress_;
};

// Called for every game that closes with players, with the completed roster
// (players in name order, each with playerCount victim entries): StoreGame,
// declared before LogReader.

// What a scan met besides its games.
struct ScanSummary {
  bool started = false;  // a marker line was found, so games were read
};

// Cuts the log into games: everything up to the first piece that contains
// "finished R_Init" or "Map Loading" is skipped; after it, a piece that
// contains "^7" is credited to the current game (a mod's line read as the
// base game's, parse/mod_lines.h), and any other piece with a marker text
// closes the game. The end of the input closes the last game. A game without
// players is not handed to store. Stops at the first failure of store or of
// the reader and returns it.
Status ScanGames(LogReader& reader, const StoreGame& store, ScanSummary* summary = nullptr);

}  // namespace fragtally
