#pragma once
// Read access to games.dat for the archive and the totals: the whole file as
// one byte range (mapped, so that walking the game headers of years of games
// costs no system call per game), and the walk over its whole games.
//
// Every reader trusts a game block only when it lies wholly inside the file,
// and stops at the first one that does not: a damaged archive shows the whole
// games before the damage, and nothing is ever read or allocated beyond what
// the file holds.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "files/formats.h"

namespace fragtally::files_internal {

// How a reader goes through the bytes: a hint for the kernel's read-ahead.
enum class Access {
  kHeaders,   // a few bytes of every game block
  kEverything,  // every player block, front to back
};

class ArchiveBytes {
 public:
  // The whole content of an open file; on_error says how a failure is reported.
  static Result<ArchiveBytes> OfFile(int fd, Access access, StatusCode on_error,
                                     const std::string& what);
  // Opens path read-only and takes its content.
  static Result<ArchiveBytes> OfPath(const std::string& path, Access access,
                                     StatusCode on_error);

  ArchiveBytes(ArchiveBytes&& other) noexcept;
  ArchiveBytes& operator=(ArchiveBytes&& other) noexcept;
  ArchiveBytes(const ArchiveBytes&) = delete;
  ArchiveBytes& operator=(const ArchiveBytes&) = delete;
  ~ArchiveBytes();

  const unsigned char* data() const { return data_; }
  std::uint64_t size() const { return size_; }

 private:
  ArchiveBytes() = default;
  void Release();

  const unsigned char* data_ = nullptr;
  std::uint64_t size_ = 0;
  void* mapping_ = nullptr;            // when the file is mapped
  std::vector<unsigned char> copy_;    // when it could not be mapped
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
  std::int32_t count = 0;                        // games that can be shown
  std::uint64_t end = format::kArchiveHeaderSize;  // offset just past the last of them
  std::int32_t stored_count = 0;                 // the count at offset 0 (0 when missing)
};

// The count at offset 0; missing bytes read as zero.
std::int32_t StoredGameCount(const unsigned char* data, std::uint64_t size);

// Walks the whole games from the first: at most the stored count, and never
// past a game whose player count is below 1 or whose block does not fit in
// the file. visit(const GameBlock&) returns false to stop early.
template <typename Visit>
WholeGames WalkWholeGames(const unsigned char* data, std::uint64_t size, Visit&& visit) {
  WholeGames whole;
  whole.stored_count = StoredGameCount(data, size);
  std::uint64_t at = format::kArchiveHeaderSize;
  while (whole.count < whole.stored_count && at <= size &&
         size - at >= format::kGameHeaderSize) {
    const std::int32_t players = format::GetInt32(data + at);
    if (players < 1) break;
    const std::uint64_t n = static_cast<std::uint64_t>(players);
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

inline WholeGames WalkWholeGames(const unsigned char* data, std::uint64_t size) {
  return WalkWholeGames(data, size, [](const GameBlock&) { return true; });
}

// The name in a 64-byte name field of the file: the bytes before the first
// NUL, at most 63.
std::string_view NameInField(const unsigned char* field);

}  // namespace fragtally::files_internal
