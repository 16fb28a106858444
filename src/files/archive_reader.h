#pragma once
// Read access to games.dat for the archive and the totals, and the walk over
// its whole games.
//
// Reaching game N means walking the game headers before it, and players keep
// years of games. The reader therefore reads the file in large windows, never
// with a system call per game; large buffered reads beat mapping the file,
// since touching every page of a mapping costs a page fault each.
//
// Every reader trusts a game block only when it lies wholly inside the file,
// and stops at the first one that does not: a damaged archive shows the whole
// games before the damage, and nothing is read or allocated beyond what the
// file holds.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_system.h"
#include "common/status.h"
#include "files/formats.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fragtally::files_internal {

class ArchiveReader {
 public:
  // Reads from an open file it does not own; failures carry onError.
  static Result<ArchiveReader> OfFile(File& file, StatusCode onError);
  // Opens name in directory read-only for the reader's lifetime.
  static Result<ArchiveReader> OfName(Directory& directory, const std::string& name,
                                      StatusCode onError);

  // The file's size when the reader was made.
  std::uint64_t size() const { return size_; }
  File& file() const { return *file_; }
  StatusCode onError() const { return onError_; }
  const std::string& what() const { return file_->what(); }
  // The failure for a file that shrank while it was read.
  Status ShortRead() const;

  // length bytes at offset, valid until the next call. offset + length must
  // not pass size(), and length must not pass kMaxView.
  static constexpr std::size_t kMaxView = 64 * 1024;
  Result<const unsigned char*> View(std::uint64_t offset, std::size_t length);
  // A copy of length bytes at offset, of any length within the file.
  Result<std::vector<unsigned char>> Copy(std::uint64_t offset, std::uint64_t length);

 private:
  ArchiveReader() = default;

  // Large enough that a walk costs few system calls, small enough to stay in
  // the processor's cache while its headers are read.
  static constexpr std::size_t kWindowSize = 256 * 1024;
  std::unique_ptr<File> owned_;
  File* file_ = nullptr;
  std::uint64_t size_ = 0;
  StatusCode onError_ = StatusCode::kArchiveNotReadable;
  std::unique_ptr<unsigned char[]> window_;
  std::size_t windowCapacity_ = 0;
  std::uint64_t windowOffset_ = 0;
  std::size_t windowLength_ = 0;
};

// One whole game block: its offset in the file, its number (from 1) and its
// player count (at least 1).
struct GameBlock {
  std::uint64_t offset = 0;
  std::int32_t number = 0;
  std::int32_t players = 0;
};

// How far the whole games reach.
struct WholeGames {
  std::int32_t count = 0;                          // games that can be shown
  std::uint64_t end = format::kArchiveHeaderSize;  // offset just past the last of them
  std::int32_t stored = 0;                         // the count at offset 0, as it stands
  std::uint64_t fileSize = 0;
};

// Walks the whole games from the first: at most `limit` of them (the stored
// count, or for an archive whose count is damaged, as many as there are), and
// never past a game whose player count is below 1 or whose block does not fit
// in the file. visit(const GameBlock&) returns false to stop early; it may use
// the reader. A failed read is an error, never an early end: a writer must
// not take games it could not read for missing ones.
enum class CountUse {
  kStored,          // at most the count at offset 0: what every reader shows
  kIgnoreIfBroken,  // a negative count claims nothing: every whole block counts
};
template <typename Visit>
Result<WholeGames> WalkWholeGames(ArchiveReader& reader, Visit&& visit,
                                  CountUse countUse = CountUse::kStored) {
  WholeGames whole;
  const std::uint64_t size = reader.size();
  // The count at offset 0; missing bytes read as zero.
  unsigned char countBytes[format::kCounterSize] = {};
  if (size > 0) {
    const std::size_t have =
        size < sizeof countBytes ? static_cast<std::size_t>(size) : sizeof countBytes;
    Result<const unsigned char*> count = reader.View(format::kGameCountOffset, have);
    if (!count.ok()) return count.status();
    for (std::size_t i = 0; i < have; ++i) countBytes[i] = (*count)[i];
  }
  const std::int32_t storedCount = format::GetInt32(countBytes);
  whole.stored = storedCount;
  whole.fileSize = size;
  const std::int32_t limit = countUse == CountUse::kIgnoreIfBroken && storedCount < 0
                                 ? std::numeric_limits<std::int32_t>::max()
                                 : storedCount;

  std::uint64_t at = format::kArchiveHeaderSize;
  while (whole.count < limit && at <= size && size - at >= format::kGameHeaderSize) {
    Result<const unsigned char*> header = reader.View(at, format::kGameHeaderSize);
    if (!header.ok()) return header.status();
    const std::int32_t players = format::GetInt32(*header);
    if (players < 1) break;
    const auto n = static_cast<std::uint64_t>(players);
    const std::uint64_t room = size - at - format::kGameHeaderSize;
    // n player blocks of at least 212 bytes each; checked by division so that
    // an absurd count cannot overflow.
    if (n > room / format::PlayerBlockSize(1)) break;
    if (format::PlayerBlockSize(n) > room / n) break;
    const GameBlock block{at, whole.count + 1, players};
    at += format::GameBlockSize(n);
    whole.count += 1;
    whole.end = at;
    if (!visit(block)) break;
  }
  return whole;
}

inline Result<WholeGames> WalkWholeGames(ArchiveReader& reader) {
  return WalkWholeGames(reader, [](const GameBlock&) { return true; });
}

// The whole games of an archive and where each ends, as one walk found them.
struct GameIndex {
  WholeGames whole;
  std::vector<std::uint64_t> ends;  // ends[i]: offset just past game i + 1

  // Offset of game number (1 to whole.count).
  std::uint64_t StartOf(std::int32_t number) const {
    return number == 1 ? format::kArchiveHeaderSize : ends[static_cast<std::size_t>(number - 2)];
  }
};

// What tells one state of an archive file from another: its device and inode,
// size, modification and change times, and the game count at offset 0 (the
// only bytes an append rewrites in place).
struct FileIdentity {
  FileInfo file;
  std::int32_t stored = 0;

  bool operator==(const FileIdentity& other) const;
};

// The identity of the file the reader reads; an error when it cannot be taken
// or the file's size is no longer the reader's.
Result<FileIdentity> IdentityOf(ArchiveReader& reader);

// Walks the whole games like WalkWholeGames and records where each ends. The
// index is complete when visit never stopped the walk.
template <typename Visit>
Result<GameIndex> WalkAndIndex(ArchiveReader& reader, bool& complete, Visit&& visit) {
  GameIndex index;
  complete = true;
  Result<WholeGames> whole = WalkWholeGames(reader, [&](const GameBlock& block) {
    index.ends.push_back(block.offset +
                         format::GameBlockSize(static_cast<std::uint64_t>(block.players)));
    if (visit(block)) return true;
    complete = false;
    return false;
  });
  if (!whole.ok()) return whole.status();
  // Stopped at the last game the count claims: nothing was left out.
  if (whole->count == whole->stored) complete = true;
  index.whole = *whole;
  return index;
}

// The name in a 64-byte name field of the file: the bytes before the first
// NUL, at most 63. Inline: the walk takes a name from every player block.
inline std::string_view NameInField(const unsigned char* field) {
  const char* const text = reinterpret_cast<const char*>(field);
#if defined(__SSE2__)
  // Four 16-byte compares over the whole field find its first NUL with no
  // call and no branch on the name's length; the bit past the longest name
  // stops the count there when the field holds no NUL.
  static_assert(kNameField == 64 && kMaxNameLength == 63);
  const __m128i zero = _mm_setzero_si128();
  std::uint64_t nuls = std::uint64_t{1} << kMaxNameLength;
  for (unsigned part = 0; part < 4; ++part) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(field + 16 * part));
    const auto found = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, zero)));
    nuls |= static_cast<std::uint64_t>(found) << (16 * part);
  }
  return {text, static_cast<std::size_t>(std::countr_zero(nuls))};
#else
  const void* const nul = std::memchr(text, '\0', kMaxNameLength);
  const std::size_t length = nul == nullptr
                                 ? kMaxNameLength
                                 : static_cast<std::size_t>(static_cast<const char*>(nul) - text);
  return {text, length};
#endif
}

}  // namespace fragtally::files_internal
