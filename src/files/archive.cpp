#include "files/archive.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_io.h"
#include "files/archive_reader.h"
#include "files/formats.h"

namespace fragtally {

using files_internal::ArchiveReader;
using files_internal::WholeGames;

namespace {

constexpr StatusCode kNotWritable = StatusCode::kArchiveNotWritable;
constexpr StatusCode kNotReadable = StatusCode::kArchiveNotReadable;

// Makes a newly created file's name durable; best effort, as not every file
// system can sync a directory.
void SyncCurrentDirectory() {
  const int fd = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

// Creates name with bytes unless something of that name exists. A file cut
// short by a crash here is harmless: every reader takes missing bytes as zero.
Status CreateIfMissing(const std::string& name, std::string_view bytes) {
  if (FileExists(name)) return Status::Ok();
  Result<UniqueFd> fd = OpenFile(name, O_WRONLY | O_CREAT | O_EXCL, kNotWritable);
  if (!fd.ok()) {
    // Another process created it in the meantime: it exists, as wanted.
    if (FileExists(name)) return Status::Ok();
    return fd.status();
  }
  Status status = WriteAll(fd->get(), bytes.data(), bytes.size(), kNotWritable, name);
  if (status.ok()) status = SyncFile(fd->get(), kNotWritable, name);
  if (status.ok()) status = fd->Close(kNotWritable, name);
  if (!status.ok()) {
    // Leave no half-made file: the next run creates it again.
    ::unlink(name.c_str());
    return status;
  }
  SyncCurrentDirectory();
  return Status::Ok();
}

// The game block of a completed roster, or an error when the roster does not
// hold playerCount players each with playerCount victims: such a block would
// misplace every game appended after it.
Result<std::vector<unsigned char>> EncodeGame(const PlayerRecord* roster,
                                              std::int32_t playerCount) {
  const auto n = static_cast<std::uint64_t>(playerCount);
  std::uint64_t players = 0;
  bool victims_match = true;
  WalkInOrder(roster, [&](const PlayerRecord& player) {
    ++players;
    std::uint64_t victims = 0;
    WalkInOrder(player.victims, [&](const VictimRecord&) { ++victims; });
    if (victims != n) victims_match = false;
  });
  if (players != n || !victims_match) {
    return Status::Error(kNotWritable, std::string(kGamesFile) +
                                           ": the game's roster does not match its player "
                                           "count " +
                                           std::to_string(playerCount));
  }

  std::vector<unsigned char> block(static_cast<std::size_t>(format::GameBlockSize(n)));
  unsigned char* at = &block.at(0);  // never empty: n is at least 1
  format::PutInt32(at, playerCount);
  at += format::kGameHeaderSize;
  WalkInOrder(roster, [&](const PlayerRecord& player) {
    // The name's bytes and zeros up to the field's end, whatever the record
    // holds after its NUL, so that the same games always give the same file.
    char name[kNameField];
    SetFieldName(name, FieldName(player.name));
    std::memcpy(at + format::kPlayerNameOffset, name, kNameField);
    format::PutTally(at + format::kPlayerKillsOffset, player.kills);
    format::PutTally(at + format::kPlayerSuicidesOffset, player.suicides);
    at += format::kPlayerHeaderSize;
    WalkInOrder(player.victims, [&](const VictimRecord& victim) {
      format::PutInt32(at + format::kVictimCountOffset, victim.count);
      format::PutTally(at + format::kVictimByWeaponOffset, victim.byWeapon);
      at += format::kVictimBlockSize;
    });
  });
  return block;
}

// Rewrites the game count at offset 0 one byte at a time, in an order that
// keeps every value a cut-short rewrite can leave at or above the games
// already committed: a raised count is written from its most significant byte
// down, a lowered one (the old count claimed more than the file held) from its
// least significant byte up. Readers never show more than the whole games, so
// a value above the new count is harmless, while one below the old would hide
// games.
Status WriteGameCount(int fd, std::int32_t count) {
  unsigned char old_bytes[format::kCounterSize] = {};
  const Result<std::size_t> got = PreadFull(fd, old_bytes, sizeof old_bytes,
                                            format::kGameCountOffset, kNotReadable, kGamesFile);
  if (!got.ok()) return got.status();
  unsigned char new_bytes[format::kCounterSize];
  format::PutInt32(new_bytes, count);
  const bool raising = count >= format::GetInt32(old_bytes);
  for (std::size_t step = 0; step < format::kCounterSize; ++step) {
    const std::size_t i = raising ? format::kCounterSize - 1 - step : step;
    if (old_bytes[i] == new_bytes[i]) continue;
    Status status =
        PwriteAll(fd, &new_bytes[i], 1, static_cast<off_t>(format::kGameCountOffset + i),
                  kNotWritable, kGamesFile);
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

Result<WholeGames> ReadWholeGames(int fd, StatusCode on_error) {
  Result<ArchiveReader> reader = ArchiveReader::OfFile(fd, on_error, kGamesFile);
  if (!reader.ok()) return reader.status();
  const auto index = files_internal::IndexOf(*reader);
  if (!index.ok()) return index.status();
  return (*index)->whole;
}

}  // namespace

Status EnsureDataFiles() {
  unsigned char empty_archive[format::kArchiveHeaderSize] = {};
  const char zero_totals[format::kTotalsSize] = {};
  Status status = CreateIfMissing(
      kGamesFile, {reinterpret_cast<const char*>(empty_archive), sizeof empty_archive});
  const Status totals = CreateIfMissing(kTotalsFile, {zero_totals, sizeof zero_totals});
  return status.ok() ? totals : status;
}

std::int32_t GameCount() {
  static_cast<void>(EnsureDataFiles());
  Result<ArchiveReader> reader = ArchiveReader::OfPath(kGamesFile, kNotReadable);
  if (!reader.ok()) return 0;
  const auto index = files_internal::IndexOf(*reader);
  return index.ok() ? (*index)->whole.count : 0;
}

bool ReadGame(std::int32_t n, GameRoster& roster) {
  FreeRoster(roster);
  static_cast<void>(EnsureDataFiles());
  if (n < 1) return false;
  Result<ArchiveReader> reader = ArchiveReader::OfPath(kGamesFile, kNotReadable);
  if (!reader.ok()) return false;
  const auto index = files_internal::IndexOf(*reader, n);
  if (!index.ok() || n > (*index)->whole.count) return false;

  // The walk has checked that the whole block lies inside the file, so the
  // copy holds no more than the file does.
  const std::uint64_t start = (*index)->StartOf(n);
  const std::uint64_t end = (*index)->ends[static_cast<std::size_t>(n - 1)];
  const Result<std::vector<unsigned char>> block = reader->Copy(start, end - start);
  if (!block.ok()) return false;
  // Blocks of whole games never change in place; a block that no longer fits
  // its place means the file was replaced while it was read.
  const std::int32_t stored_players = format::GetInt32(block->data());
  if (stored_players < 1 ||
      format::GameBlockSize(static_cast<std::uint64_t>(stored_players)) != end - start) {
    return false;
  }
  const auto players = static_cast<std::uint64_t>(stored_players);
  const unsigned char* at = block->data() + format::kGameHeaderSize;
  GameRoster game;
  PlayerRecord** next_player = &game.root;
  for (std::uint64_t p = 0; p < players; ++p) {
    auto* const player = new PlayerRecord;
    *next_player = player;
    next_player = &player->right;
    SetFieldName(player->name, files_internal::NameInField(at + format::kPlayerNameOffset));
    format::GetTally(at + format::kPlayerKillsOffset, player->kills);
    format::GetTally(at + format::kPlayerSuicidesOffset, player->suicides);
    at += format::kPlayerHeaderSize;
    VictimRecord** next_victim = &player->victims;
    for (std::uint64_t v = 0; v < players; ++v) {
      auto* const victim = new VictimRecord;
      *next_victim = victim;
      next_victim = &victim->right;
      victim->count = format::GetInt32(at + format::kVictimCountOffset);
      format::GetTally(at + format::kVictimByWeaponOffset, victim->byWeapon);
      at += format::kVictimBlockSize;
    }
  }
  roster = std::move(game);
  return true;
}

Status AppendGame(const PlayerRecord* roster, std::int32_t playerCount) {
  if (playerCount == 0) return Status::Ok();
  Result<ArchiveAppender> appender = ArchiveAppender::Begin();
  if (!appender.ok()) return appender.status();
  Status status = appender->Add(roster, playerCount);
  if (!status.ok()) return status;
  return appender->Commit();
}

struct ArchiveAppender::State {
  UniqueFd fd;
  std::int32_t committed = 0;       // whole games the count covers
  std::int32_t pending = 0;         // games written behind them, not yet counted
  std::uint64_t committed_end = 0;  // offset just past the committed games
  std::uint64_t write_at = 0;       // where the next game block goes
  std::uint64_t begun_size = 0;     // the file's size when Begin ran
  std::int32_t begun_count = 0;     // the count at offset 0 when Begin ran
  bool commit_tried = false;        // the count may have been touched since Begin
  // Blocks added but not yet written, which belong at write_at - size(): a
  // log's thousands of games go out in a few large writes.
  std::vector<unsigned char> unwritten;
  // A failed write loses games that Add already took: nothing may be
  // committed until they are abandoned.
  Status failed;

  Status Flush() {
    if (!failed.ok()) return failed;
    if (unwritten.empty()) return Status::Ok();
    failed = PwriteAll(fd.get(), unwritten.data(), unwritten.size(),
                       static_cast<off_t>(write_at - unwritten.size()), kNotWritable, kGamesFile);
    unwritten.clear();
    return failed;
  }
};

namespace {
constexpr std::size_t kWriteChunk = 1024 * 1024;
}  // namespace

ArchiveAppender::ArchiveAppender(std::unique_ptr<State> state) : state_(std::move(state)) {}
ArchiveAppender::ArchiveAppender(ArchiveAppender&&) noexcept = default;
ArchiveAppender& ArchiveAppender::operator=(ArchiveAppender&&) noexcept = default;
ArchiveAppender::~ArchiveAppender() =
    default;  // the count is not raised: pending games are dropped

Result<ArchiveAppender> ArchiveAppender::Begin() {
  Status status = EnsureDataFiles();
  if (!status.ok()) return status;
  Result<UniqueFd> fd = OpenFile(kGamesFile, O_RDWR, kNotWritable);
  if (!fd.ok()) return fd.status();
  // New blocks go right behind the games the count covers: bytes after them
  // are what an interrupted append left, and are overwritten.
  const Result<WholeGames> whole = ReadWholeGames(fd->get(), kNotReadable);
  if (!whole.ok()) return whole.status();
  // Bytes behind the whole games while the count claims more games than that
  // (or a negative count) are no leftover of an append, which raises the count
  // only once its blocks are whole: the archive was damaged from outside. Its
  // later games may still be recovered by hand, so nothing overwrites them.
  if (whole->stored < 0 || (whole->stored > whole->count && whole->file_size > whole->end)) {
    return Status::Error(StatusCode::kArchiveDamaged,
                         std::string(kGamesFile) + " claims " + std::to_string(whole->stored) +
                             " games but holds only " + std::to_string(whole->count) +
                             " whole ones before damaged bytes; nothing was added");
  }
  auto state = std::make_unique<State>();
  state->fd = std::move(*fd);
  state->committed = whole->count;
  state->committed_end = whole->end;
  state->write_at = whole->end;
  state->begun_size = whole->file_size;
  state->begun_count = whole->stored;
  return ArchiveAppender(std::move(state));
}

Status ArchiveAppender::Add(const PlayerRecord* roster, std::int32_t playerCount) {
  if (!state_) return Status::Error(kNotWritable, std::string(kGamesFile) + ": not open");
  if (playerCount == 0) return Status::Ok();
  if (playerCount < 0) {
    return Status::Error(kNotWritable, std::string(kGamesFile) + ": negative player count " +
                                           std::to_string(playerCount));
  }
  if (state_->pending >= std::numeric_limits<std::int32_t>::max() - state_->committed) {
    return Status::FromErrno(kNotWritable, kGamesFile, EFBIG);
  }
  const Result<std::vector<unsigned char>> block = EncodeGame(roster, playerCount);
  if (!block.ok()) return block.status();
  // Written at the end of the known games, not at the end of the file, so
  // that leftovers of an interrupted append cannot shift this game.
  state_->unwritten.insert(state_->unwritten.end(), block->begin(), block->end());
  state_->write_at += block->size();
  state_->pending += 1;
  if (state_->unwritten.size() >= kWriteChunk) return state_->Flush();
  return Status::Ok();
}

std::int32_t ArchiveAppender::pending() const { return state_ ? state_->pending : 0; }

std::int32_t ArchiveAppender::committed() const { return state_ ? state_->committed : 0; }

Status ArchiveAppender::Commit() {
  if (!state_) return Status::Error(kNotWritable, std::string(kGamesFile) + ": not open");
  if (Status status = state_->Flush(); !status.ok()) return status;
  if (state_->pending == 0) return Status::Ok();
  state_->commit_tried = true;
  const int fd = state_->fd.get();
  // Bytes past the new games can only be leftovers; cut them, so that a count
  // above the true one (see WriteGameCount) never meets a stale block that
  // happens to look whole.
  const Result<off_t> size = FileSize(fd, kNotWritable, kGamesFile);
  if (!size.ok()) return size.status();
  if (static_cast<std::uint64_t>(*size) > state_->write_at &&
      ::ftruncate(fd, static_cast<off_t>(state_->write_at)) != 0) {
    return Status::FromErrno(kNotWritable, kGamesFile, errno);
  }
  // The blocks reach the disk before the count that makes them visible.
  Status status = SyncFile(fd, kNotWritable, kGamesFile);
  if (!status.ok()) return status;
  const std::int32_t count = state_->committed + state_->pending;
  status = WriteGameCount(fd, count);
  if (!status.ok()) return status;
  status = SyncFile(fd, kNotWritable, kGamesFile);
  if (!status.ok()) return status;
  state_->committed = count;
  state_->committed_end = state_->write_at;
  state_->pending = 0;
  return Status::Ok();
}

void ArchiveAppender::Abandon() {
  // The uncounted blocks are bytes no reader looks at, and the next append
  // would overwrite them; still, the file goes back to the length it had, so
  // that a failed parse leaves the archive as it found it and gives back the
  // room on a full disk. After a failed Commit the count may already cover
  // them: then nothing is cut unless the count reads as it did at Begin, and
  // the next Commit cuts what lies past its games.
  if (!state_) return;
  state_->unwritten.clear();
  state_->failed = Status::Ok();
  state_->pending = 0;
  state_->write_at = state_->committed_end;
  const int fd = state_->fd.get();
  if (state_->commit_tried) {
    unsigned char count[format::kCounterSize];
    const Result<std::size_t> got = PreadFull(fd, count, sizeof count, format::kGameCountOffset,
                                              kNotReadable, kGamesFile);
    if (!got.ok() || *got != sizeof count || format::GetInt32(count) != state_->begun_count) {
      return;
    }
  }
  const Result<off_t> size = FileSize(fd, kNotWritable, kGamesFile);
  const std::uint64_t keep = std::max(state_->begun_size, state_->committed_end);
  if (size.ok() && static_cast<std::uint64_t>(*size) > keep) {
    // Best effort: what stays is harmless.
    static_cast<void>(::ftruncate(fd, static_cast<off_t>(keep)));
  }
}

}  // namespace fragtally
