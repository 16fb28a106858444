#pragma once
// games.idx: the places of games.dat's whole games, kept beside it so that a
// program finds game N, the newest game or the count without walking the
// archive (layout in docs/file-formats.md).
//
// It is a cache and never more: it is trusted only while games.dat shows the
// identity recorded in it (device, inode, size, modification and change
// times, the game count at offset 0) and the last indexed game's header reads
// back as recorded; otherwise the archive is walked, as without it, and the
// index is written anew. It is replaced by rename and never synced: a crash
// leaves the old index, the new one, or one whose checksum fails, each of
// which is either current or found stale.
//
// It also records for which player and how many games totals.dat was last
// rebuilt, with totals.dat's identity and bytes, so that a rebuild after an
// append sums only the new games.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "common/file_system.h"
#include "common/status.h"
#include "files/archive_reader.h"
#include "files/formats.h"

namespace fragtally::files_internal {

// totals.dat as a rebuild left it: the player it was built for (the name up
// to its first NUL), the number of leading games it sums, and the file's
// identity and bytes when written.
struct TotalsRecord {
  std::string player;
  std::int32_t games = 0;
  FileInfo file;
  std::array<unsigned char, format::kTotalsSize> bytes{};

  bool operator==(const TotalsRecord& other) const;
};

// Whether two states of a file show the same device, inode, size and times.
bool SameFile(const FileInfo& a, const FileInfo& b);

// What games.idx holds.
struct IndexFileContents {
  FileIdentity games;
  std::shared_ptr<const GameIndex> index;
  std::int32_t lastPlayers = 0;  // the player count of the last whole game; 0 without games
  std::optional<TotalsRecord> totals;
};

// The file's bytes.
std::string EncodeIndexFile(const IndexFileContents& contents);
// The contents of bytes, or nullopt when they are not a whole index of this
// version (bad magic or version, cut short, checksum, offsets out of order).
std::optional<IndexFileContents> DecodeIndexFile(std::string_view bytes);

// The player count of a game block of size bytes; 0 when no count gives it.
std::int32_t PlayersOfBlock(std::uint64_t size);

// The checksum that ends games.idx: FNV-1a, 64 bits, taken over the bytes as
// little-endian 64-bit words, the last one filled up with zero bytes.
std::uint64_t IndexChecksum(std::string_view bytes);

// How games.idx stands against the games.dat that reader reads.
enum class IndexFileState {
  kCurrent,  // it describes the file as it is
  kMissing,
  kDamaged,  // unreadable, cut short, or its checksum fails
  kStale,    // whole, but games.dat has changed since it was written
};

// Reads games.idx from directory and checks it against the archive that
// reader reads, whose identity is given. contents is filled only when the
// index is current.
IndexFileState ReadIndexFile(Directory& directory, ArchiveReader& reader,
                             const FileIdentity& identity, IndexFileContents* contents);

// What the archive check says of games.idx in directory: empty when it is
// current or missing.
std::string IndexFileNote(Directory& directory);

// Replaces games.idx with contents: written beside it and renamed over it,
// not synced. Failures are returned for the caller to ignore; nothing is
// left behind.
Status WriteIndexFile(Directory& directory, const IndexFileContents& contents);

}  // namespace fragtally::files_internal
