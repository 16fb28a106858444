/*
 * Keeps the books that say how far each log has been read, and takes the fingerprints stored in
 * them. FormatState and ParseState are inverses over one line format; WriteLogBook produces the
 * same lines through LogBookLines, which gathers text and writes it in pieces into the replacement
 * file. Both GamePrint forms feed a BlockPrint in block order, because the hash depends on the
 * order of its bytes. PositionsOfLog and TrimPositions work on entries already parsed and touch no
 * file.
 */
#include "files/server_log_positions.h"

#include <array>
#include <charconv>
#include <system_error>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fragtally {
namespace {

// The header carries its newline and names the kind of book, so ParseState refuses a client book
// read as a server one at its first line.
constexpr std::string_view kServerHeader = "fragtally server logs\n";
constexpr std::string_view kClientHeader = "fragtally client logs\n";

std::string_view HeaderOf(LogBook book) {
  return book == LogBook::kServer ? kServerHeader : kClientHeader;
}
const char* FileOf(LogBook book) {
  return book == LogBook::kServer ? kServerLogsFile : kClientLogsFile;
}
constexpr std::size_t kPrintSpan = 4096;  // log bytes before a position that its fingerprint covers

// Whether every counter of a tally is below 256, as unsigned numbers.
bool AllBelow256(const std::array<std::int32_t, kTallySlots>& tally) {
#if defined(__SSE2__)
  // The three 16-byte loads below cover exactly twelve 4-byte counters; with another slot count
  // they would miss some or read past the array.
  static_assert(kTallySlots == 12);
  const auto* const at = reinterpret_cast<const __m128i*>(tally.data());
  const __m128i all = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(at), _mm_loadu_si128(at + 1)),
                                   _mm_loadu_si128(at + 2));
  // Clears the low byte of each lane, so what remains are the bits that put a counter outside 0 to
  // 255. A 255 leaves 0, a 256 leaves 0x100, and -1 leaves 0xFFFFFF00, so negative counters fail
  // as well.
  const __m128i high = _mm_andnot_si128(_mm_set1_epi32(0xFF), all);
  return _mm_movemask_epi8(_mm_cmpeq_epi32(high, _mm_setzero_si128())) == 0xFFFF;
#else
  // Or-ing serves as a range test because 256 is a power of two: values below it set no bit above
  // the lowest eight, and a larger one keeps its high bit in the result.
  std::uint32_t high = 0;
  for (const std::int32_t v : tally) high |= static_cast<std::uint32_t>(v);
  return high < 256;
#endif
}

// Whether every counter of a tally is 0.
bool AllZero(const std::array<std::int32_t, kTallySlots>& tally) {
#if defined(__SSE2__)
  static_assert(kTallySlots == 12);
  const auto* const at = reinterpret_cast<const __m128i*>(tally.data());
  const __m128i all = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(at), _mm_loadu_si128(at + 1)),
                                   _mm_loadu_si128(at + 2));
  return _mm_movemask_epi8(_mm_cmpeq_epi32(all, _mm_setzero_si128())) == 0xFFFF;
#else
  std::uint32_t bits = 0;
  for (const std::int32_t v : tally) bits |= static_cast<std::uint32_t>(v);
  return bits == 0;
#endif
}

// 64-bit FNV-1a.
class Fnv1a {
 public:
  void Add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      hash_ ^= bytes[i];
      hash_ *= kPrime;
    }
  }
  // count zero bytes: each only multiplies by the prime, so together they
  // multiply by its power (the arithmetic is modulo 2^64 either way).
  void AddZeros(std::size_t count) { hash_ *= kPowers[count]; }
  void AddInt32(std::int32_t value) {
    const auto v = static_cast<std::uint32_t>(value);
    // Most counters of a game are 0 or below 256: their three or four zero
    // bytes at once.
    if (v < 256) {
      // The power is four, not three: one multiplication for the low byte itself and one for each
      // zero byte behind it. A value of 5 gives (hash ^ 5) * p^4, just as Add does for the bytes
      // 5, 0, 0, 0.
      hash_ = (hash_ ^ v) * kPowers[4];
      return;
    }
    AddLittleEndian(v, 4);
  }
  // The counters of a tally, each as AddInt32 adds it: where all are below
  // 256 (nearly always), without a test per counter.
  void AddTally(const std::array<std::int32_t, kTallySlots>& tally) {
    if (AllBelow256(tally)) {
      for (const std::int32_t v : tally) {
        hash_ = (hash_ ^ static_cast<std::uint32_t>(v)) * kPowers[4];
      }
      return;
    }
    for (const std::int32_t v : tally) AddInt32(v);
  }
  void AddUint64(std::uint64_t value) { AddLittleEndian(value, 8); }
  std::uint64_t value() const { return hash_; }

 private:
  static constexpr std::uint64_t kPrime = 1099511628211ULL;
  // The longest run AddZeros may be given, since its count indexes kPowers unchecked. A victim
  // without kills needs 4 * 13 = 52; the padding of an empty name, the whole name field, has to
  // fit too.
  static constexpr std::size_t kMaxZeros = 64;
  static constexpr std::array<std::uint64_t, kMaxZeros + 1> kPowers = [] {
    std::array<std::uint64_t, kMaxZeros + 1> powers{};
    powers[0] = 1;
    for (std::size_t k = 1; k <= kMaxZeros; ++k) powers[k] = powers[k - 1] * kPrime;
    return powers;
  }();

  // Shifting fixes the byte order whatever the host's, so a print stored in a book means the same
  // on another machine. 300 in 4 bytes becomes 44, 1, 0, 0. bytes may be at most 8, the size of
  // out.
  void AddLittleEndian(std::uint64_t value, int bytes) {
    unsigned char out[8];
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
    Add(out, static_cast<std::size_t>(bytes));
  }
  std::uint64_t hash_ = 14695981039346656037ULL;
};

// The parts of a game block, in the order games.dat stores them.
class BlockPrint {
 public:
  // The count leads the block, so it has to be known before the first player is added. Afterwards
  // each player must be followed by its own victims before the next player comes.
  explicit BlockPrint(std::int32_t players) { hash_.AddInt32(players); }
  void AddPlayer(std::string_view name, const KillTally& kills, const SuicideTally& suicides) {
    AddStoredPlayer(StoredName(name), kills, suicides);
  }
  // A player whose name is as a name field stores it (FieldName's): no NUL,
  // at most kMaxNameLength bytes.
  void AddStoredPlayer(std::string_view stored, const KillTally& kills,
                       const SuicideTally& suicides) {
    // The name field: the stored name and zeros up to its width.
    hash_.Add(stored.data(), stored.size());
    // The subtraction is unsigned: a stored name longer than the field would wrap to a huge count,
    // which is why AddPlayer passes names through StoredName first.
    hash_.AddZeros(kNameField - stored.size());
    hash_.AddTally(kills);
    hash_.AddTally(suicides);
  }
  void AddVictim(std::int32_t count, const KillTally& byWeapon) {
    // A pair without kills (common): thirteen counters of four zero bytes.
    if (count == 0 && AllZero(byWeapon)) {
      // Equals what the general path below would give: thirteen multiplications by p^4 are one by
      // p^52.
      hash_.AddZeros(4 * (1 + kTallySlots));
      return;
    }
    hash_.AddInt32(count);
    hash_.AddTally(byWeapon);
  }
  std::uint64_t value() const { return hash_.value(); }

 private:
  Fnv1a hash_;
};

}  // namespace

// playerCount is hashed as given, not counted here. It has to match the number of players the walk
// yields, or the print differs from that of the same game read back.
std::uint64_t GamePrint(const PlayerRecord* roster, std::int32_t playerCount) {
  BlockPrint print(playerCount);
  WalkInOrder(roster, [&](const PlayerRecord& player) {
    print.AddStoredPlayer(FieldName(player.name), player.kills, player.suicides);
    WalkInOrder(player.victims, [&](const VictimRecord& victim) {
      print.AddVictim(victim.count, victim.byWeapon);
    });
  });
  return print.value();
}

std::uint64_t GamePrint(const GameFigures& game) {
  BlockPrint print(static_cast<std::int32_t>(game.players.size()));
  for (const PlayerFigures& player : game.players) {
    print.AddPlayer(player.name, player.kills, player.suicides);
    for (const VictimFigures& victim : player.victims)
      print.AddVictim(victim.count, victim.byWeapon);
  }
  return print.value();
}

// The bare starting value of the hash. Even a game with a player count of 0 would add four bytes
// to it.
std::uint64_t NoGamePrint() { return Fnv1a().value(); }

Result<std::optional<std::uint64_t>> LogPrint(File& log, std::uint64_t offset) {
  // Near the beginning of a log the span shrinks to what there is: offset 100 covers bytes 0 to
  // 99, offset 10000 covers 5904 to 9999. At offset 0 the span is empty and the print comes from
  // the offset alone.
  const std::size_t span = offset < kPrintSpan ? static_cast<std::size_t>(offset) : kPrintSpan;
  std::vector<unsigned char> bytes(span);
  const Result<std::size_t> got =
      log.ReadAt(bytes.data(), span, offset - span, StatusCode::kLogNotReadable);
  if (!got.ok()) return got.status();
  if (*got != span) return std::optional<std::uint64_t>();
  Fnv1a hash;
  hash.Add(bytes.data(), bytes.size());
  // Keeps places apart whose preceding bytes are alike, as in a log that repeats itself.
  hash.AddUint64(offset);
  return std::optional<std::uint64_t>(hash.value());
}

// A header line, then one line per position,
// "<offset> <log print> <games> <game print> <path length> <path>", the
// prints as 16 hexadecimal digits.
Result<std::vector<StateEntry>> ParseState(std::string_view text, LogBook book) {
  // A single bad line rejects the whole book: the entries read before it are discarded, and the
  // caller gets this error instead.
  const auto damaged = [book](const std::string& why) {
    return Status::Error(StatusCode::kArchiveDamaged,
                         std::string(FileOf(book)) + " is damaged (" + why +
                             "); nothing was added. Removing it makes every " +
                             (book == LogBook::kServer ? "server" : "client") +
                             " log read from its beginning, storing its games again");
  };
  const std::string_view header = HeaderOf(book);
  if (!text.starts_with(header)) return damaged("no header line");
  text.remove_prefix(header.size());
  std::vector<StateEntry> entries;
  while (!text.empty()) {
    StateEntry entry;
    // Takes one number and the space after it off the front of text. from_chars accepts no leading
    // blank or plus sign and reports a value too large for its type. A number that ends the text
    // fails too, as a space must follow; that test comes before *end is read.
    const auto number = [&](auto& value, int base) {
      const auto [end, error] =
          std::from_chars(text.data(), text.data() + text.size(), value, base);
      if (error != std::errc() || end == text.data() || end == text.data() + text.size() ||
          *end != ' ') {
        return false;
      }
      text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
      return true;
    };
    std::size_t length = 0;
    // The chain reads the fields in the line's order, each call moving text on, and stops at the
    // first that fails. games is signed, so a minus sign parses and needs its own test.
    if (!number(entry.position.offset, 10) || !number(entry.position.logPrint, 16) ||
        !number(entry.position.games, 10) || !number(entry.position.gamePrint, 16) ||
        !number(length, 10) || entry.position.games < 0) {
      return damaged("a line does not read as a position");
    }
    // The path ends by its stated length, not at a blank or newline, so it may contain either.
    // Requiring more than length bytes keeps text[length] inside the text: a length of 5 needs 6
    // bytes left.
    if (text.size() <= length || text[length] != '\n') return damaged("a path is cut short");
    entry.log = std::string(text.substr(0, length));
    text.remove_prefix(length + 1);
    entries.push_back(std::move(entry));
  }
  return entries;
}

namespace {

// One line of the file, appended to text.
void AppendLine(std::string& text, std::string_view log, const LogPosition& position) {
  char hex[17];
  const auto put = [&](std::uint64_t value) {
    // Fills the digits from the right, lowest four bits first, so small values keep their leading
    // zeros: 255 becomes fourteen zeros and then ff.
    for (int i = 15; i >= 0; --i) {
      hex[i] = "0123456789abcdef"[value & 0xf];
      value >>= 4;
    }
    hex[16] = ' ';
    text.append(hex, 17);
  };
  text += std::to_string(position.offset);
  text += ' ';
  put(position.logPrint);
  text += std::to_string(position.games);
  text += ' ';
  put(position.gamePrint);
  text += std::to_string(log.size());
  text += ' ';
  text += log;
  text += '\n';
}

// How many gathered bytes set off a write. The test follows the append, so a piece can exceed this
// by part of its last line.
constexpr std::size_t kLinesPiece = 64 * 1024;

}  // namespace

std::string FormatState(const std::vector<StateEntry>& entries, LogBook book) {
  std::string text(HeaderOf(book));
  for (const StateEntry& entry : entries) AppendLine(text, entry.log, entry.position);
  return text;
}

// An error returned here may concern lines added earlier, since one write covers the whole
// gathered piece.
Status LogBookLines::Add(std::string_view log, const LogPosition& position) {
  AppendLine(piece_, log, position);
  return piece_.size() >= kLinesPiece ? Flush() : Status::Ok();
}

Status LogBookLines::Flush() {
  if (piece_.empty()) return Status::Ok();
  Status status =
      file_->WriteAt(piece_.data(), piece_.size(), at_, StatusCode::kArchiveNotWritable);
  // The place advances and the piece is emptied whatever the write returned. A failed piece is not
  // tried again, so the caller has to stop and pass the error on.
  at_ += piece_.size();
  piece_.clear();
  return status;
}

Status WriteLogBook(Directory& directory, LogBook book,
                    const std::function<Status(LogBookLines&)>& lines) {
  const char* const name = FileOf(book);
  return ReplaceFileAtomically(
      directory, name,
      [&](File& file) {
        LogBookLines writer(file);
        // The header goes out with the first piece, so even a book without positions has the line
        // ParseState demands.
        writer.piece_ = HeaderOf(book);
        Status status = lines(writer);
        // Lines still below the size of a piece are written only by this last flush. After an
        // error it is skipped, and the error goes back to ReplaceFileAtomically.
        return status.ok() ? writer.Flush() : status;
      },
      StatusCode::kArchiveNotWritable, name);
}

Result<std::vector<StateEntry>> ReadServerLogPositions(Directory& directory, LogBook book) {
  const char* const name = FileOf(book);
  // A missing book means nothing has been recorded yet, while an existing empty one is reported as
  // damaged for want of its header.
  if (!directory.Exists(name)) return std::vector<StateEntry>();
  const Result<std::string> text =
      ReadWholeFile(directory, name, StatusCode::kArchiveNotReadable, name);
  if (!text.ok()) return text.status();
  return ParseState(*text, book);
}

Status WriteServerLogPositions(Directory& directory, const std::vector<StateEntry>& entries,
                               LogBook book) {
  return WriteLogBook(directory, book, [&entries](LogBookLines& lines) {
    for (const StateEntry& entry : entries) {
      if (Status status = lines.Add(entry.log, entry.position); !status.ok()) return status;
    }
    return Status::Ok();
  });
}

// Matches the path by its exact text. Several positions may share an offset, so the map admits
// equal keys.
PositionsOfLog::PositionsOfLog(const std::vector<StateEntry>& entries, const std::string& log) {
  for (const StateEntry& entry : entries) {
    if (entry.log == log) byOffset_.emplace(entry.position.offset, entry.position);
  }
}

std::vector<std::int32_t> PositionsOfLog::GamesAt(std::uint64_t offset, std::uint64_t print,
                                                  std::int32_t count) const {
  std::vector<std::int32_t> games;
  const auto [first, last] = byOffset_.equal_range(offset);
  for (auto at = first; at != last; ++at) {
    const LogPosition& position = at->second;
    // The offset alone is not enough: the print must agree and the number must lie within the
    // archive. With a count of 5, positions for games 0 and 6 are passed over and one for game 5
    // can be taken.
    if (position.gamePrint == print && position.games >= 1 && position.games <= count) {
      games.push_back(position.games);
    }
  }
  return games;
}

TrimmedPositions TrimPositions(const std::vector<StateEntry>& entries, std::int32_t keep) {
  TrimmedPositions trimmed;
  for (const StateEntry& entry : entries) {
    // With keep at 3, a position for game 3 stays and one for game 4 goes; one for 0 games stays
    // as well.
    if (entry.position.games <= keep) {
      trimmed.kept.push_back(entry);
      continue;
    }
    bool named = false;
    // Names a log once however many positions it loses. The same log may still have older
    // positions in kept.
    for (const std::string& log : trimmed.logsWithDropped) named = named || log == entry.log;
    if (!named) trimmed.logsWithDropped.push_back(entry.log);
  }
  return trimmed;
}

}  // namespace fragtally
