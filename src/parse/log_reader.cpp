#include "parse/log_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>

#include "parse/mod_lines.h"

namespace fragtally {
namespace {

constexpr char kEndOfText = '\x1a';

// The first occurrence of text in [from, end), or nullptr. The search looks
// for the text's anchor byte with memchr, which is fast where that byte is
// rare, and compares the whole text only there.
const char* Search(const char* from, const char* end, std::string_view text, std::size_t anchor) {
  const char* scan = from + anchor;
  const char* const last = end - (text.size() - 1 - anchor);  // the anchor's last place
  while (scan < last) {
    const auto* hit = static_cast<const char*>(
        std::memchr(scan, text[anchor], static_cast<std::size_t>(last - scan)));
    if (hit == nullptr) return nullptr;
    // The last byte first: a cheap test that turns most false hits away.
    const char* const start = hit - anchor;
    if (start[text.size() - 1] == text.back() &&
        std::memcmp(start, text.data(), text.size() - 1) == 0) {
      return start;
    }
    scan = hit + 1;
  }
  return nullptr;
}

}  // namespace

LogText::LogText(std::string_view text) : text_(text) {
  // Lower-case letters and spaces fill most of a log; any other byte of the
  // text is a better anchor.
  const auto common = [](char c) { return c == ' ' || (c >= 'a' && c <= 'z'); };
  while (anchor_ + 1 < text_.size() && common(text_[anchor_])) ++anchor_;
}

LogReader::LogReader(File& file, std::size_t blockSize)
    : file_(file),
      capacity_(std::max(blockSize, kMinBlock)),
      buffer_(std::make_unique_for_overwrite<char[]>(capacity_)) {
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
  ++generation_;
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

bool LogReader::Next() {
  begin_ = end_;
  for (;;) {
    const std::size_t available = filled_ - begin_;
    const char* start = buffer_.get() + begin_;
    if (const void* lf = std::memchr(start, '\n', std::min(available, kMaxPiece))) {
      end_ = static_cast<std::size_t>(static_cast<const char*>(lf) - buffer_.get()) + 1;
      return true;
    }
    // A full piece is handed out only when more input follows it.
    if (available > kMaxPiece) {
      end_ = begin_ + kMaxPiece;
      return true;
    }
    if (inputEnded_) {
      end_ = begin_;
      return false;
    }
    Refill();
    if (!status_.ok()) return false;
  }
}

std::size_t LogReader::Find(LogText& t) {
  if (t.generation_ != generation_ || t.at_ < begin_) {
    const char* hit =
        t.text_.size() > filled_ - begin_
            ? nullptr
            : Search(buffer_.get() + begin_, buffer_.get() + filled_, t.text_, t.anchor_);
    t.at_ = hit != nullptr ? static_cast<std::size_t>(hit - buffer_.get()) : filled_;
    t.generation_ = generation_;
  }
  return t.at_;
}

std::size_t LogReader::TextEnd() { return std::min(Find(nul_), end_); }

std::string_view LogReader::text() {
  return {buffer_.get() + begin_, TextEnd() - begin_};
}

bool LogReader::Contains(LogText& t) {
  if (t.text_.empty()) return true;
  const std::size_t at = Find(t);
  return at < filled_ && at + t.text_.size() <= TextEnd();
}

Status ScanGames(LogReader& reader, const StoreGame& store, ScanSummary* summary) {
  LogText colour("^7");
  LogText rendererReady("finished R_Init");
  LogText mapLoading("Map Loading");
  const auto isMarker = [&] { return reader.Contains(rendererReady) || reader.Contains(mapLoading); };

  GameRoster roster;
  const auto closeGame = [&]() -> Status {
    const std::int32_t players = CompleteRoster(roster.root);
    Status status = players > 0 ? store(roster.root, players) : Status::Ok();
    FreeRoster(roster);
    return status;
  };

  bool started = false;
  while (!started && reader.Next()) started = isMarker();
  if (summary != nullptr) summary->started = started;
  std::string modPiece;  // a mod's line as the base game prints it
  if (started) {
    while (reader.Next()) {
      if (reader.Contains(colour)) {
        HandleObituaryLine(roster.root, BaseClientPiece(reader.text(), modPiece));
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
