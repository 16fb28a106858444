#include "parse/log_reader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <string>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "parse/mod_lines.h"
#include "parse/roster_builder.h"
#include "parse/roster_credit.h"

namespace fragtally {
namespace {

constexpr char kEndOfText = '\x1a';

// A piece is measured sixteen bytes at a time, and a "^7" is found by looking
// at each byte and the one behind it; so up to seventeen bytes beyond the
// piece are read. The buffer has that many zero bytes behind its capacity,
// and nothing read beyond the clean bytes counts.
constexpr std::size_t kStep = 16;
constexpr std::size_t kPadding = kStep + 1;
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

}  // namespace

LogText::LogText(std::string_view text) : text_(text) {
  // Lower-case letters and spaces fill most of a log; any other byte of the
  // text is a better anchor, and the last such byte the best: in the
  // engine's lines capitals and underscores mostly open a word (R_Init,
  // MOD_RAILGUN, CM_LoadMap), so one further in is rarer ("finished R_Init"
  // is searched by its "I", "Map Loading" by its "L").
  const auto common = [](char c) { return c == ' ' || (c >= 'a' && c <= 'z'); };
  anchor_ = text_.size() - 1;
  while (anchor_ > 0 && common(text_[anchor_])) --anchor_;
}

LogReader::LogReader(File& file, std::size_t blockSize)
    : file_(file),
      capacity_(std::max(blockSize, kMinBlock)),
      buffer_(std::make_unique<char[]>(capacity_ + kPadding)) {
  file_.AdviseSequential();
}

std::size_t LogReader::Clean(char* data, std::size_t n) {
  if (void* eot = std::memchr(data, kEndOfText, n)) {
    n = static_cast<std::size_t>(static_cast<char*>(eot) - data);
    inputEnded_ = true;
  }
  char* const end = data + n;
  char* cr = static_cast<char*>(std::memchr(data, '\r', n));
  if (cr == nullptr) return n;
  // Close the gaps left by the carriage returns, one run of text at a time.
  char* out = cr;
  const char* in = cr + 1;
  while (in < end) {
    const auto rest = static_cast<std::size_t>(end - in);
    const char* next = static_cast<const char*>(std::memchr(in, '\r', rest));
    const char* runEnd = next != nullptr ? next : end;
    const auto run = static_cast<std::size_t>(runEnd - in);
    std::memmove(out, in, run);
    out += run;
    in = runEnd + 1;
  }
  return static_cast<std::size_t>(out - data);
}

void LogReader::Refill() {
  // What is left is less than a piece; move it to the front and read behind it.
  const std::size_t kept = filled_ - begin_;
  std::memmove(buffer_.get(), buffer_.get() + begin_, kept);
  begin_ = end_ = 0;
  filled_ = kept;
  while (!inputEnded_ && filled_ < capacity_) {
    const Result<std::size_t> n =
        file_.Read(buffer_.get() + filled_, capacity_ - filled_, StatusCode::kLogNotReadable);
    if (!n.ok()) {
      // The system's reason, as "read: <reason>"; the caller names the log.
      std::string reason = n.status().message();
      const std::string prefix = file_.what() + ": ";
      if (reason.compare(0, prefix.size(), prefix) == 0) reason.erase(0, prefix.size());
      status_ = Status::Error(StatusCode::kLogNotReadable, "read: " + reason);
      inputEnded_ = true;
      return;
    }
    if (*n == 0) {
      inputEnded_ = true;
      return;
    }
    bytesRead_ += *n;
    if (progress_ && !progress_(bytesRead_)) {
      status_ = Status::Error(StatusCode::kCancelled, "cancelled");
      inputEnded_ = true;
      return;
    }
    const std::size_t added = Clean(buffer_.get() + filled_, *n);
    filled_ += added;
    if (added > 0) return;
  }
}

// Inlined into Next, which every piece passes through.
[[gnu::always_inline]] inline bool LogReader::Measure(std::size_t limit) {
  const char* const piece = buffer_.get() + begin_;
  std::size_t nul = kNone;
  std::size_t colour = kNone;
  std::size_t lineFeed = kNone;
#if defined(__SSE2__)
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i zero = _mm_setzero_si128();
  const __m128i caret = _mm_set1_epi8('^');
  const __m128i seven = _mm_set1_epi8('7');
  for (std::size_t at = 0; at < limit; at += kStep) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(piece + at));
    auto ends = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, lf)));
    const auto nuls = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
    // Only the first of each counts; those past the limit are put right below.
    if (nuls != 0 && nul == kNone) nul = at + static_cast<std::size_t>(std::countr_zero(nuls));
    // The codes are looked for only until the first is found.
    if (colour == kNone) {
      const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(piece + at + 1));
      const auto codes = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_and_si128(_mm_cmpeq_epi8(bytes, caret), _mm_cmpeq_epi8(next, seven))));
      if (codes != 0) colour = at + static_cast<std::size_t>(std::countr_zero(codes));
    }
    // A line feed past the limit is none: the piece ends at the limit.
    if (ends != 0) {
      const std::size_t found = at + static_cast<std::size_t>(std::countr_zero(ends));
      if (found < limit) lineFeed = found;
      break;
    }
  }
#else
  if (const void* hit = std::memchr(piece, '\n', limit)) {
    lineFeed = static_cast<std::size_t>(static_cast<const char*>(hit) - piece);
  }
  const std::size_t scanned = lineFeed == kNone ? limit : lineFeed + 1;
  if (const void* hit = std::memchr(piece, '\0', scanned)) {
    nul = static_cast<std::size_t>(static_cast<const char*>(hit) - piece);
  }
  for (std::size_t at = 0; at + 1 < scanned; ++at) {
    if (piece[at] == '^' && piece[at + 1] == '7') {
      colour = at;
      break;
    }
  }
#endif
  const std::size_t size = lineFeed == kNone ? limit : lineFeed + 1;
  const std::size_t text = std::min(nul, size);
  textEnd_ = begin_ + text;
  // The code's two bytes lie before the text's end: never across a NUL or
  // the end of a cut piece.
  colourCode_ = colour != kNone && colour + 2 <= text;
  if (lineFeed == kNone) return false;
  end_ = begin_ + size;
  return true;
}

bool LogReader::Next() { return Advance(); }

[[gnu::always_inline]] inline bool LogReader::Advance() {
  begin_ = end_;
  for (;;) {
    const std::size_t available = filled_ - begin_;
    if (Measure(std::min(available, kMaxPiece))) return true;
    // A full piece is handed out only when more input follows it.
    if (available > kMaxPiece) {
      end_ = begin_ + kMaxPiece;
      return true;
    }
    if (inputEnded_) {
      end_ = textEnd_ = begin_;
      colourCode_ = false;
      return false;
    }
    Refill();
    if (!status_.ok()) return false;
  }
}

[[gnu::always_inline]] inline bool LogReader::PieceHolds(const LogText& a, const LogText& b) const {
  const std::size_t length = textEnd_ - begin_;
  const char* const piece = buffer_.get() + begin_;
  // Where text t would stand if its anchor byte stood at place.
  const auto at = [&](const LogText& t, std::size_t place) {
    const std::string_view text = t.text_;
    if (place < t.anchor_ || place - t.anchor_ + text.size() > length) return false;
    const char* const start = piece + place - t.anchor_;
    // The last byte first: a cheap test that turns most false hits away.
    return start[text.size() - 1] == text.back() &&
           std::memcmp(start, text.data(), text.size() - 1) == 0;
  };
#if defined(__SSE2__)
  // Sixteen bytes at a time; the bytes read past the piece (at most fifteen)
  // lie in the buffer or its padding, and no place past the piece counts.
  const __m128i wantedA = _mm_set1_epi8(a.text_[a.anchor_]);
  const __m128i wantedB = _mm_set1_epi8(b.text_[b.anchor_]);
  for (std::size_t from = 0; from < length; from += kStep) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(piece + from));
    auto hitsA = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wantedA)));
    auto hitsB = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wantedB)));
    if ((hitsA | hitsB) == 0) continue;
    for (; hitsA != 0; hitsA &= hitsA - 1) {
      if (at(a, from + static_cast<std::size_t>(std::countr_zero(hitsA)))) return true;
    }
    for (; hitsB != 0; hitsB &= hitsB - 1) {
      if (at(b, from + static_cast<std::size_t>(std::countr_zero(hitsB)))) return true;
    }
  }
  return false;
#else
  for (std::size_t place = 0; place < length; ++place) {
    if ((piece[place] == a.text_[a.anchor_] && at(a, place)) ||
        (piece[place] == b.text_[b.anchor_] && at(b, place))) {
      return true;
    }
  }
  return false;
#endif
}

bool LogReader::ContainsEither(const LogText& a, const LogText& b) const {
  return PieceHolds(a, b);
}

bool LogReader::Contains(const LogText& t) const { return PieceHolds(t, t); }

Status ScanGames(LogReader& reader, const StoreGame& store, ScanSummary* summary) {
  LogText rendererReady("finished R_Init");
  LogText mapLoading("Map Loading");
  const auto isMarker = [&] { return reader.PieceHolds(rendererReady, mapLoading); };

  RosterBuilder roster;
  const auto closeGame = [&]() -> Status {
    std::int32_t players = 0;
    const GameRoster game = roster.Finish(players);
    return players > 0 ? store(game.root, players) : Status::Ok();
  };

  bool started = false;
  while (!started && reader.Advance()) started = isMarker();
  if (summary != nullptr) summary->started = started;
  std::string modPiece;  // a mod's line as the base game prints it
  if (started) {
    while (reader.Advance()) {
      if (reader.HasColourCode()) {
        // A line with a colour code holds its two bytes, and a mod's line
        // as the base game prints it keeps the line's last character.
        roster.CreditLine(BaseClientPiece(reader.text(), modPiece));
      } else if (isMarker()) {
        Status status = closeGame();
        if (!status.ok()) return status;
      }
    }
  }
  if (!reader.status().ok()) return reader.status();
  return closeGame();
}

}  // namespace fragtally
