/*
 * Turns the index of the archive's games into bytes and back, decides whether a stored index still
 * fits the archive, and replaces it through a temporary file. Games are stored as player counts,
 * not offsets: encoding derives each count from the distance between two block ends, and decoding
 * adds the block sizes up again. Reading goes from checksum to fields to a comparison with the
 * live archive, and a failure on the way yields a state, not an error. Encoder and decoder must
 * handle the fields in the same order, so a change of layout needs a new kVersion.
 */
#include "files/archive_index_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "files/store.h"

namespace fragtally::files_internal {

namespace {

constexpr StatusCode kOnError = StatusCode::kArchiveNotWritable;
// Eight characters without a closing NUL, so it is used only together with its size.
constexpr char kMagic[8] = {'F', 'T', 'G', 'A', 'M', 'I', 'D', 'X'};
constexpr std::uint32_t kVersion = 1;
// A bit in the flags word, set when a totals record follows the fixed fields.
constexpr std::uint32_t kHasTotals = 1;
// Beyond any index of a real archive; a length field above it is damage.
constexpr std::uint64_t kMaxPlayerName = 4096;
// Bounds that keep the sums of block sizes far from overflowing.
constexpr std::int64_t kMaxPlayers = std::int64_t{1} << 24;
// A block of 2^24 players takes less than 2^54 bytes, and the running end is checked against a
// file size of at most 2^60 after each game, so the sum stays below 2^61.
constexpr std::uint64_t kMaxArchive = std::uint64_t{1} << 60;

// Lowest byte first by shifting, so the file is the same on every host: 0x01020304 is written as
// 04 03 02 01.
void PutU32(std::string& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(value >> (8 * i));
}
void PutU64(std::string& out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out += static_cast<char>(value >> (8 * i));
}
// The cast keeps the bit pattern, so -1 becomes eight ff bytes and I64 turns them back into -1.
void PutI64(std::string& out, std::int64_t value) {
  PutU64(out, static_cast<std::uint64_t>(value));
}
void PutI32(std::string& out, std::int32_t value) {
  PutU32(out, static_cast<std::uint32_t>(value));
}

// Written field by field, which keeps padding out of the file. Fields::Info reads the same seven
// in the same order; change both together.
void PutInfo(std::string& out, const FileInfo& info) {
  PutU64(out, info.device);
  PutU64(out, info.inode);
  PutU64(out, info.size);
  PutI64(out, info.modifiedS);
  PutI64(out, info.modifiedNs);
  PutI64(out, info.changedS);
  PutI64(out, info.changedNs);
}

// Reads little-endian fields from the front of bytes; any read past the end
// marks the whole decode as failed.
class Fields {
 public:
  // Keeps a view, not a copy: the bytes must outlive this object and whatever Take returns.
  explicit Fields(std::string_view bytes) : bytes_(bytes) {}

  bool ok() const { return ok_; }
  std::size_t left() const { return bytes_.size() - at_; }

  std::uint64_t U(int width) {
    // A failure sticks: each later read fails too and gives zero or an empty view. Callers can
    // thus read many fields and test ok() once, before they use any value.
    if (!ok_ || left() < static_cast<std::size_t>(width)) {
      ok_ = false;
      return 0;
    }
    std::uint64_t value = 0;
    // Goes from the highest byte down, the reverse of the writing order: 2c 01 00 00 gives 1 * 256
    // + 44 = 300.
    for (int i = width - 1; i >= 0; --i) {
      value = value << 8 | static_cast<unsigned char>(bytes_[at_ + static_cast<std::size_t>(i)]);
    }
    at_ += static_cast<std::size_t>(width);
    return value;
  }
  std::uint32_t U32() { return static_cast<std::uint32_t>(U(4)); }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  std::uint64_t U64() { return U(8); }
  std::int64_t I64() { return static_cast<std::int64_t>(U64()); }
  // The result is shorter than asked for after a failure, so ok() has to be tested before its
  // bytes are relied on.
  std::string_view Take(std::size_t length) {
    if (!ok_ || left() < length) {
      ok_ = false;
      return {};
    }
    const std::string_view taken = bytes_.substr(at_, length);
    at_ += length;
    return taken;
  }
  FileInfo Info() {
    FileInfo info;
    info.device = U64();
    info.inode = U64();
    info.size = U64();
    info.modifiedS = I64();
    info.modifiedNs = I64();
    info.changedS = I64();
    info.changedNs = I64();
    return info;
  }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool ok_ = true;
};

}  // namespace

// The size alone would miss a rewrite of equal length; the times are there to show it. A field
// added to FileInfo must be added here, in PutInfo and in Fields::Info.
bool SameFile(const FileInfo& a, const FileInfo& b) {
  return a.device == b.device && a.inode == b.inode && a.size == b.size &&
         a.modifiedS == b.modifiedS && a.modifiedNs == b.modifiedNs && a.changedS == b.changedS &&
         a.changedNs == b.changedNs;
}

bool TotalsRecord::operator==(const TotalsRecord& other) const {
  return player == other.player && games == other.games && SameFile(file, other.file) &&
         bytes == other.bytes;
}

std::int32_t PlayersOfBlock(std::uint64_t size) {
  // Games of up to 255 players, nearly all of them, by a search in the sizes
  // of their blocks; larger ones from the root of the block size's square.
  static const std::array<std::uint64_t, 256> kSizes = [] {
    std::array<std::uint64_t, 256> sizes{};
    // Entry n is the size for n players, so a position in the table is the player count itself.
    for (std::uint64_t n = 0; n < sizes.size(); ++n) sizes[n] = format::GameBlockSize(n);
    return sizes;
  }();
  // Turns away sizes below one player's block, which also keeps size - 4 further down from
  // wrapping.
  if (size < format::GameBlockSize(1)) return 0;
  if (size <= kSizes.back()) {
    // The search skips entry 0, a game without players, and cannot reach the end because size is
    // at most the last entry. 952 = 4 + 480 + 468 is found at 3; 953 lands on 4, whose size is
    // 1476, and gives 0.
    const auto at = std::lower_bound(kSizes.begin() + 1, kSizes.end(), size);
    return *at == size ? static_cast<std::int32_t>(at - kSizes.begin()) : 0;
  }
  // size = 4 + 160 n + 52 n^2: start from the root and step to the exact one.
  auto n = static_cast<std::uint64_t>(
      (std::sqrt(160.0 * 160.0 + 208.0 * static_cast<double>(size - 4)) - 160.0) / 104.0);
  // The root is computed in doubles and may miss by a little, so the loops settle on the largest n
  // whose block fits. For 4728004 the root is 31360, and (31360 - 160) / 104 = 300.
  if (n == 0) n = 1;
  while (n > 1 && format::GameBlockSize(n) > size) --n;
  while (format::GameBlockSize(n + 1) <= size) ++n;
  // The size must be met exactly, and a count beyond int32 is refused because the cast could not
  // hold it.
  if (format::GameBlockSize(n) != size || n > 0x7fffffffu) return 0;
  return static_cast<std::int32_t>(n);
}

std::uint64_t IndexChecksum(std::string_view bytes) {
  // FNV-1a over 64-bit words rather than bytes: an eighth of the steps for
  // the same property that matters here, that any one changed word changes
  // the sum (each step is a bijection of the running hash).
  std::uint64_t hash = 0xcbf29ce484222325u;
  const char* at = bytes.data();
  std::size_t left = bytes.size();
  for (; left >= 8; left -= 8, at += 8) {
    std::uint64_t word = 0;
    // Both branches build the same word, so the sum does not depend on the host; memcpy also
    // allows for data that is not aligned to 8 bytes.
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&word, at, 8);
    } else {
      for (int i = 7; i >= 0; --i) word = word << 8 | static_cast<unsigned char>(at[i]);
    }
    hash ^= word;
    hash *= 0x100000001b3u;
  }
  // The last 1 to 7 bytes fill the low end of a word: 01 02 03 becomes 0x030201. Empty input skips
  // both parts and returns the starting value.
  if (left > 0) {
    std::uint64_t word = 0;
    for (std::size_t i = 0; i < left; ++i) {
      word |= static_cast<std::uint64_t>(static_cast<unsigned char>(at[i])) << (8 * i);
    }
    hash ^= word;
    hash *= 0x100000001b3u;
  }
  return hash;
}

// The index pointer must be set, as it is dereferenced without a test; the totals are optional.
std::string EncodeIndexFile(const IndexFileContents& contents) {
  const GameIndex& index = *contents.index;
  std::string out;
  // An estimate that allows one byte a game. Larger games take five, and the string then simply
  // grows.
  out.reserve(160 + (contents.totals ? contents.totals->player.size() + 160 : 0) +
              index.ends.size());
  out.append(kMagic, sizeof kMagic);
  PutU32(out, kVersion);
  PutU32(out, contents.totals ? kHasTotals : 0);
  PutInfo(out, contents.games.file);
  // The count at the archive's start goes in twice, from the identity and from the walk; decoding
  // demands that both agree.
  PutI32(out, contents.games.stored);
  PutI32(out, index.whole.count);
  PutI32(out, index.whole.stored);
  PutU64(out, index.whole.end);
  PutU64(out, index.whole.fileSize);
  PutI32(out, contents.lastPlayers);
  if (contents.totals) {
    const TotalsRecord& totals = *contents.totals;
    PutU32(out, static_cast<std::uint32_t>(totals.player.size()));
    out += totals.player;
    PutI32(out, totals.games);
    PutInfo(out, totals.file);
    out.append(reinterpret_cast<const char*>(totals.bytes.data()), totals.bytes.size());
  }
  // Each game's player count, from which its block's size follows: one byte
  // for 1 to 255 players, else a zero byte and the count in four.
  std::uint64_t previous = format::kArchiveHeaderSize;
  for (const std::uint64_t end : index.ends) {
    // The ends grow from game to game, so the difference to the previous one is the size of this
    // block.
    const std::int32_t players = PlayersOfBlock(end - previous);
    if (players >= 1 && players <= 255) {
      out.push_back(static_cast<char>(players));
    } else {
      // 3 players are the single byte 03, 300 players are 00 2c 01 00 00. A distance that fits no
      // count comes here with 0, and decoding refuses it.
      out += '\0';
      PutI32(out, players);
    }
    previous = end;
  }
  // The sum is worked out before anything is appended, so it covers all bytes but its own eight.
  PutU64(out, IndexChecksum(out));
  return out;
}

std::optional<IndexFileContents> DecodeIndexFile(std::string_view bytes) {
  // Magic and checksum alone take 16 bytes; anything shorter is refused before 8 is subtracted
  // from the size.
  if (bytes.size() < sizeof kMagic + 8) return std::nullopt;
  const std::string_view body = bytes.substr(0, bytes.size() - 8);
  Fields sum(bytes.substr(body.size()));
  // The checksum is tested before a single field is interpreted, so most damage ends here.
  if (sum.U64() != IndexChecksum(body)) return std::nullopt;

  Fields in(body);
  if (in.Take(sizeof kMagic) != std::string_view(kMagic, sizeof kMagic)) return std::nullopt;
  if (in.U32() != kVersion) return std::nullopt;
  const std::uint32_t flags = in.U32();
  IndexFileContents contents;
  contents.games.file = in.Info();
  contents.games.stored = in.I32();
  auto index = std::make_shared<GameIndex>();
  index->whole.count = in.I32();
  index->whole.stored = in.I32();
  index->whole.end = in.U64();
  index->whole.fileSize = in.U64();
  contents.lastPlayers = in.I32();
  if ((flags & kHasTotals) != 0) {
    TotalsRecord totals;
    const std::uint64_t length = in.U32();
    // Bounds the name before it is copied.
    if (length > kMaxPlayerName) return std::nullopt;
    totals.player = std::string(in.Take(static_cast<std::size_t>(length)));
    totals.games = in.I32();
    totals.file = in.Info();
    const std::string_view sums = in.Take(totals.bytes.size());
    // Without this test a failed Take would leave fewer bytes than the array needs, and the totals
    // would be kept half filled.
    if (!in.ok()) return std::nullopt;
    std::memcpy(totals.bytes.data(), sums.data(), sums.size());
    contents.totals = std::move(totals);
  }
  // Each game takes at least one byte, so a count above the bytes left is false. Testing it here
  // keeps a bad count from reserving a huge vector, and the negative test comes first because the
  // cast would hide the sign.
  if (!in.ok() || index->whole.count < 0 || index->whole.fileSize > kMaxArchive ||
      in.left() < static_cast<std::size_t>(index->whole.count)) {
    return std::nullopt;
  }
  // Every game from its player count; the places only grow and stay inside
  // the file, so that a read through them can never leave the archive.
  index->ends.reserve(static_cast<std::size_t>(index->whole.count));
  std::uint64_t previous = format::kArchiveHeaderSize;
  for (std::int32_t n = 0; n < index->whole.count; ++n) {
    std::int64_t players = static_cast<std::int64_t>(in.U(1));
    // A zero byte announces a count in the next four bytes.
    if (players == 0) players = in.I32();
    if (!in.ok() || players < 1 || players > kMaxPlayers) return std::nullopt;
    previous += format::GameBlockSize(static_cast<std::uint64_t>(players));
    if (previous > index->whole.fileSize) return std::nullopt;
    index->ends.push_back(previous);
  }
  // Bytes left over mean that the count and the list disagree.
  if (in.left() != 0) return std::nullopt;
  // The summed blocks must end where the walk ended; without games that is right behind the
  // archive's header.
  const bool lastFits = index->ends.empty() ? index->whole.end == format::kArchiveHeaderSize
                                            : index->ends.back() == index->whole.end;
  // The recorded parts must also agree with each other: the walk saw the file size and count given
  // in the identity, and the totals cover no more games than exist.
  if (!lastFits || index->whole.end > index->whole.fileSize ||
      index->whole.fileSize != contents.games.file.size ||
      index->whole.stored != contents.games.stored ||
      (contents.totals &&
       (contents.totals->games < 0 || contents.totals->games > index->whole.count))) {
    return std::nullopt;
  }
  contents.index = std::move(index);
  return contents;
}

IndexFileState ReadIndexFile(Directory& directory, ArchiveReader& reader,
                             const FileIdentity& identity, IndexFileContents* contents) {
  // Missing is told apart from unreadable, since only the second is worth a note.
  if (!directory.Exists(kIndexFile)) return IndexFileState::kMissing;
  // One read of the whole file, into a buffer of its size.
  constexpr StatusCode kRead = StatusCode::kArchiveNotReadable;
  Result<std::unique_ptr<File>> file = directory.Open(kIndexFile, OpenMode::kRead, kRead);
  if (!file.ok()) return IndexFileState::kDamaged;
  const Result<FileInfo> info = (*file)->Info(kRead);
  // The size is limited to 2^34 bytes before a buffer of that size is allocated.
  if (!info.ok() || !info->regular || info->size > (std::uint64_t{1} << 34)) {
    return IndexFileState::kDamaged;
  }
  std::string bytes(static_cast<std::size_t>(info->size), '\0');
  const Result<std::size_t> got = (*file)->ReadAt(bytes.data(), bytes.size(), 0, kRead);
  // A short read, as when the file shrinks after its size was taken, counts as damage.
  if (!got.ok() || *got != bytes.size()) return IndexFileState::kDamaged;
  std::optional<IndexFileContents> decoded = DecodeIndexFile(bytes);
  if (!decoded) return IndexFileState::kDamaged;
  // Compared only after decoding succeeded, so a broken index is called damaged even when the
  // archive has changed too.
  if (!(decoded->games == identity)) return IndexFileState::kStale;
  // The identity matches; the last game's header must still say what it said.
  const GameIndex& index = *decoded->index;
  if (index.whole.count > 0) {
    const std::uint64_t start = index.StartOf(index.whole.count);
    const Result<const unsigned char*> header = reader.View(start, format::kGameHeaderSize);
    // A failed read of the archive is not reported from here; the index is just not used.
    if (!header.ok()) return IndexFileState::kStale;
    const std::int32_t players = format::GetInt32(*header);
    // The header must give the recorded player count, and that count must span exactly the last
    // block. A count of 3 is refused if the block is not 952 bytes long.
    if (players < 1 || players != decoded->lastPlayers ||
        format::GameBlockSize(static_cast<std::uint64_t>(players)) != index.whole.end - start) {
      return IndexFileState::kStale;
    }
  } else if (decoded->lastPlayers != 0) {
    return IndexFileState::kStale;
  }
  if (contents != nullptr) *contents = std::move(*decoded);
  return IndexFileState::kCurrent;
}

std::string IndexFileNote(Directory& directory) {
  Result<ArchiveReader> reader =
      ArchiveReader::OfName(directory, kGamesFile, StatusCode::kArchiveNotReadable);
  // An archive that cannot be opened or identified gives no note, as there is nothing to judge the
  // index by.
  if (!reader.ok()) return {};
  const Result<FileIdentity> identity = IdentityOf(*reader);
  if (!identity.ok()) return {};
  const std::string rewritten = "it is not used, and the next command that reads the archive "
                                "writes it anew";
  // Only the state is wanted, so no contents are asked for.
  switch (ReadIndexFile(directory, *reader, *identity, nullptr)) {
    case IndexFileState::kCurrent:
    case IndexFileState::kMissing: break;
    case IndexFileState::kStale:
      return std::string(kIndexFile) + " is stale (" + kGamesFile +
             " changed after it was written); " + rewritten;
    case IndexFileState::kDamaged: return std::string(kIndexFile) + " is damaged; " + rewritten;
  }
  return {};
}

Status WriteIndexFile(Directory& directory, const IndexFileContents& contents) {
  const std::string bytes = EncodeIndexFile(contents);
  std::random_device random;
  // A random number from 0 to 999999 makes it unlikely that two programs writing at once pick the
  // same name.
  const std::string name = std::string(kIndexFile) + ".tmp" + std::to_string(random() % 1000000u);
  Result<std::unique_ptr<File>> file = directory.Open(name, OpenMode::kCreateNew, kOnError);
  if (!file.ok()) return file.status();
  Status status = (*file)->WriteAt(bytes.data(), bytes.size(), 0, kOnError);
  // Closed even after a failed write. The write's error takes precedence, and a failure to close
  // also stops the replacement.
  const Status closed = (*file)->Close(kOnError);
  if (status.ok()) status = closed;
  // The name games.idx is given only to a file that was fully written and closed, so a failure
  // before this leaves the old index in place.
  if (status.ok()) status = directory.Replace(name, kIndexFile, kOnError, kIndexFile);
  // The outcome of the removal is dropped so that the caller gets the error that came first.
  if (!status.ok()) static_cast<void>(directory.Remove(name, kOnError));
  return status;
}

}  // namespace fragtally::files_internal
