#include "files/archive.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/file_system.h"
#include "files/archive_reader.h"
#include "files/facts_file.h"
#include "files/formats.h"
#include "files/server_log_positions.h"
#include "files/store_state.h"

namespace fragtally {

using files_internal::ArchiveReader;
using files_internal::WholeGames;

namespace {

// The appender writes its pending bytes once they reach this many.
constexpr std::size_t kWriteChunk = 1024 * 1024;

// Bytes waiting to be written, grown without being cleared first: every byte
// of a game block is written by EncodeGame, so zeroing them beforehand (as a
// vector's resize does) would touch each byte of the archive twice. The first
// growth makes room for a chunk and the game that fills it (pages that are
// never written cost no memory), so that an append does not copy its first
// megabyte over and over as the room doubles.
class PendingBytes {
 public:
  bool empty() const { return size_ == 0; }
  std::size_t size() const { return size_; }
  const unsigned char* data() const { return bytes_.get(); }
  void clear() { size_ = 0; }
  // Drops the bytes from size on.
  void Truncate(std::size_t size) { size_ = size; }
  // n more bytes at the end, to be written by the caller.
  unsigned char* Extend(std::size_t n) {
    if (capacity_ - size_ < n) {
      const std::size_t capacity = std::max({2 * capacity_, size_ + n, 2 * kWriteChunk});
      auto grown = std::make_unique_for_overwrite<unsigned char[]>(capacity);
      if (size_ > 0) std::memcpy(grown.get(), bytes_.get(), size_);
      bytes_ = std::move(grown);
      capacity_ = capacity;
    }
    unsigned char* const at = bytes_.get() + size_;
    size_ += n;
    return at;
  }

 private:
  std::unique_ptr<unsigned char[]> bytes_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

constexpr StatusCode kNotWritable = StatusCode::kArchiveNotWritable;
constexpr StatusCode kNotReadable = StatusCode::kArchiveNotReadable;

// Appends the game block of a completed roster to out, or gives an error
// (out's bytes unchanged) when the roster does not hold playerCount players each with
// playerCount victims: such a block would misplace every game appended after
// it.
Status EncodeGame(const PlayerRecord* roster, std::int32_t playerCount, PendingBytes& out) {
  const auto n = static_cast<std::uint64_t>(playerCount);
  const std::size_t before = out.size();
  unsigned char* at = out.Extend(static_cast<std::size_t>(format::GameBlockSize(n)));
  format::PutInt32(at, playerCount);
  at += format::kGameHeaderSize;
  // The records are counted as they are written, and written only while
  // they fit the block that playerCount gives.
  std::uint64_t players = 0;
  bool victimsMatch = true;
  WalkInOrder(roster, [&](const PlayerRecord& player) {
    if (++players > n) return;
    // The name's bytes and zeros up to the field's end, whatever the record
    // holds after its NUL, so that the same games always give the same file.
    char name[kNameField];
    SetFieldName(name, FieldName(player.name));
    std::memcpy(at + format::kPlayerNameOffset, name, kNameField);
    format::PutTally(at + format::kPlayerKillsOffset, player.kills);
    format::PutTally(at + format::kPlayerSuicidesOffset, player.suicides);
    at += format::kPlayerHeaderSize;
    std::uint64_t victims = 0;
    WalkInOrder(player.victims, [&](const VictimRecord& victim) {
      if (++victims > n) return;
      format::PutInt32(at + format::kVictimCountOffset, victim.count);
      format::PutTally(at + format::kVictimByWeaponOffset, victim.byWeapon);
      at += format::kVictimBlockSize;
    });
    if (victims != n) victimsMatch = false;
  });
  if (players != n || !victimsMatch) {
    out.Truncate(before);
    return Status::Error(kNotWritable, std::string(kGamesFile) +
                                           ": the game's roster does not match its player "
                                           "count " +
                                           std::to_string(playerCount));
  }
  return Status::Ok();
}

// Rewrites the game count at offset 0 one byte at a time, in an order that
// keeps every value a cut-short rewrite can leave at or above the games
// already committed: a raised count is written from its most significant byte
// down, a lowered one (the old count claimed more than the file held) from its
// least significant byte up. Readers never show more than the whole games, so
// a value above the new count is harmless, while one below the old would hide
// games.
Status WriteGameCount(File& file, std::int32_t count) {
  unsigned char oldBytes[format::kCounterSize] = {};
  const Result<std::size_t> got =
      file.ReadAt(oldBytes, sizeof oldBytes, format::kGameCountOffset, kNotReadable);
  if (!got.ok()) return got.status();
  unsigned char newBytes[format::kCounterSize];
  format::PutInt32(newBytes, count);
  const bool raising = count >= format::GetInt32(oldBytes);
  for (std::size_t step = 0; step < format::kCounterSize; ++step) {
    const std::size_t i = raising ? format::kCounterSize - 1 - step : step;
    if (oldBytes[i] == newBytes[i]) continue;
    Status status = file.WriteAt(&newBytes[i], 1, format::kGameCountOffset + i, kNotWritable);
    if (!status.ok()) return status;
  }
  return Status::Ok();
}

}  // namespace

// The facts of games held until the commit: runs of equal facts (the games
// of one log share theirs), and each game's GamePrint, the one thing a
// record holds that differs from game to game whatever the facts.
struct HeldFacts {
  struct Run {
    GameFacts facts;
    std::uint64_t games = 0;
  };
  std::vector<Run> runs;
  std::deque<std::uint64_t> prints;

  bool empty() const { return prints.empty(); }
  void Add(const GameFacts& facts, std::uint64_t print) {
    if (runs.empty() || runs.back().facts != facts) runs.push_back({facts, 0});
    ++runs.back().games;
    prints.push_back(print);
  }
  // Hands every held game to writer, in order, and forgets them.
  Status WriteTo(FactsWriter& writer) {
    std::size_t game = 0;
    Status status;
    for (const Run& run : runs) {
      for (std::uint64_t i = 0; i < run.games && status.ok(); ++i) {
        status = writer.Add(run.facts, prints[game++]);
      }
    }
    Clear();
    return status;
  }
  void Clear() {
    std::vector<Run>().swap(runs);
    std::deque<std::uint64_t>().swap(prints);
  }
};

struct ArchiveAppender::State {
  Store::State* store = nullptr;
  std::unique_ptr<File> file;
  std::int32_t committed = 0;      // whole games the count covers
  std::int32_t pending = 0;        // games written behind them, not yet counted
  std::uint64_t committedEnd = 0;  // offset just past the committed games
  std::uint64_t writeAt = 0;       // where the next game block goes
  std::uint64_t begunSize = 0;     // the file's size when the appender began
  std::int32_t begunCount = 0;     // the count at offset 0 when the appender began
  bool commitTried = false;        // the count may have been touched since the start
  // The places of the committed games, and where each pending game ends, so
  // that the store knows the places of every game after a commit.
  std::shared_ptr<const files_internal::GameIndex> index;
  std::deque<std::uint64_t> pendingEnds;
  // The facts of the pending games: written by `facts` as they come once it
  // has begun, else held (`held`). They are held while holdFacts says (their
  // log is named before the commit), and while no game has any in an
  // archive without the facts' files, which then get none.
  bool holdFacts = false;
  std::optional<FactsWriter> facts;
  HeldFacts held;
  // Whether a game with facts was added since the last commit, and whether
  // facts were written so.
  bool anyFacts = false;
  bool wroteFacts = false;
  // Whether facts.idx existed when the first game since then was added.
  std::optional<bool> factsFileExisted;

  bool FactsFileExists() {
    if (!factsFileExisted) factsFileExisted = store->directory->Exists(kFactsIndexFile);
    return *factsFileExisted;
  }
  std::uint64_t writtenOut = 0;  // offset up to which write-out has been started
  // Blocks added but not yet written, which belong at write_at - size(): a
  // log's thousands of games go out in a few large writes.
  PendingBytes unwritten;
  // A failed write loses games that Add already took: nothing may be
  // committed until they are abandoned.
  Status failed;

  // Begins writing the pending games' facts, those held so far first.
  Status BeginFacts() {
    Result<FactsWriter> writer = FactsWriter::Begin(*store->directory, committed);
    if (!writer.ok()) return writer.status();
    facts.emplace(std::move(*writer));
    return held.WriteTo(*facts);
  }

  Status Flush() {
    if (!failed.ok()) return failed;
    if (unwritten.empty()) return Status::Ok();
    const std::uint64_t at = writeAt - unwritten.size();
    failed = file->WriteAt(unwritten.data(), unwritten.size(), at, kNotWritable);
    unwritten.clear();
    // The blocks start on their way to the disk now, while the scan goes on,
    // so that the flush before the count is raised has little left to do.
    if (failed.ok()) file->StartWriteOut(at, writeAt - at);
    return failed;
  }
};

ArchiveAppender::ArchiveAppender(std::unique_ptr<State> state) : state_(std::move(state)) {}
ArchiveAppender::ArchiveAppender(ArchiveAppender&&) noexcept = default;
ArchiveAppender& ArchiveAppender::operator=(ArchiveAppender&&) noexcept = default;
ArchiveAppender::~ArchiveAppender() =
    default;  // the count is not raised: pending games are dropped

Result<ArchiveAppender> Store::BeginAppend() {
  Status status = EnsureDataFiles();
  if (!status.ok()) return status;
  Result<std::unique_ptr<File>> file =
      state_->directory->Open(kGamesFile, OpenMode::kReadWrite, kNotWritable);
  if (!file.ok()) return file.status();
  // New blocks go right behind the games the count covers: bytes after them
  // are what an interrupted append left, and are overwritten.
  Result<ArchiveReader> reader = ArchiveReader::OfFile(**file, kNotReadable);
  if (!reader.ok()) return reader.status();
  // A walk here writes no games.idx: a parse that then fails leaves the
  // directory as it found it. The commit writes it.
  const auto index = state_->IndexOf(*reader, 0, false);
  if (!index.ok()) return index.status();
  const WholeGames& whole = (*index)->whole;
  // Bytes behind the whole games while the count claims more games than that
  // (or a negative count) are no leftover of an append, which raises the count
  // only once its blocks are whole: the archive was damaged from outside. Its
  // later games may still be recovered by hand, so nothing overwrites them.
  if (whole.stored < 0 || (whole.stored > whole.count && whole.fileSize > whole.end)) {
    return Status::Error(StatusCode::kArchiveDamaged,
                         std::string(kGamesFile) + " claims " + std::to_string(whole.stored) +
                             " games but holds only " + std::to_string(whole.count) +
                             " whole ones before damaged bytes; nothing was added");
  }
  auto appender = std::make_unique<ArchiveAppender::State>();
  appender->store = state_.get();
  appender->file = std::move(*file);
  appender->committed = whole.count;
  appender->committedEnd = whole.end;
  appender->writeAt = whole.end;
  appender->writtenOut = whole.end;
  appender->begunSize = whole.fileSize;
  appender->begunCount = whole.stored;
  appender->index = *index;
  return ArchiveAppender(std::move(appender));
}

Status ArchiveAppender::Add(const PlayerRecord* roster, std::int32_t playerCount,
                            const GameFacts* facts, const std::uint64_t* gamePrint) {
  if (!state_) return Status::Error(kNotWritable, std::string(kGamesFile) + ": not open");
  if (playerCount == 0) return Status::Ok();
  if (playerCount < 0) {
    return Status::Error(kNotWritable, std::string(kGamesFile) + ": negative player count " +
                                           std::to_string(playerCount));
  }
  if (state_->pending >= std::numeric_limits<std::int32_t>::max() - state_->committed) {
    return Status::FromErrno(kNotWritable, kGamesFile, EFBIG);
  }
  // Encoded straight into the bytes still to be written.
  const std::size_t before = state_->unwritten.size();
  if (Status status = EncodeGame(roster, playerCount, state_->unwritten); !status.ok()) {
    return status;
  }
  // Written at the end of the known games, not at the end of the file, so
  // that leftovers of an interrupted append cannot shift this game.
  state_->writeAt += state_->unwritten.size() - before;
  state_->pendingEnds.push_back(state_->writeAt);
  state_->pending += 1;
  const bool hasFacts = facts != nullptr && !facts->empty();
  const std::uint64_t print = gamePrint != nullptr ? *gamePrint : GamePrint(roster, playerCount);
  state_->anyFacts = state_->anyFacts || hasFacts;
  if (!state_->holdFacts && !state_->facts && (hasFacts || state_->FactsFileExists())) {
    if (Status begun = state_->BeginFacts(); !begun.ok()) {
      state_->failed = begun;
      return begun;
    }
  }
  static const GameFacts kNoFacts;
  const GameFacts& stored = hasFacts ? *facts : kNoFacts;
  if (state_->facts) {
    if (Status status = state_->facts->Add(stored, print); !status.ok()) {
      state_->failed = status;
      return status;
    }
    state_->wroteFacts = state_->wroteFacts || hasFacts;
  } else {
    state_->held.Add(stored, print);
  }
  if (state_->unwritten.size() >= kWriteChunk) return state_->Flush();
  return Status::Ok();
}

void ArchiveAppender::HoldFacts() {
  if (state_) state_->holdFacts = true;
}

void ArchiveAppender::SetLogOfPending(std::string_view log) {
  if (!state_) return;
  // Facts written already keep the log they name: rather no games than
  // games that name the wrong log.
  if (state_->wroteFacts && state_->failed.ok()) {
    state_->failed = Status::Error(kNotWritable, std::string(kFactsDataFile) +
                                                     ": the pending games' facts are written "
                                                     "already and cannot name another log");
  }
  for (HeldFacts::Run& run : state_->held.runs) {
    if (!run.facts.empty()) run.facts.log = std::string(log);
  }
}

std::int32_t ArchiveAppender::pending() const { return state_ ? state_->pending : 0; }

std::int32_t ArchiveAppender::committed() const { return state_ ? state_->committed : 0; }

Status ArchiveAppender::Commit() {
  if (!state_) return Status::Error(kNotWritable, std::string(kGamesFile) + ": not open");
  if (Status status = state_->Flush(); !status.ok()) return status;
  if (state_->pending == 0) return Status::Ok();
  state_->commitTried = true;
  File& file = *state_->file;
  // The store's places of games are no longer those of the file from here on.
  state_->store->Forget();
  // Bytes past the new games can only be leftovers; cut them, so that a count
  // above the true one (see WriteGameCount) never meets a stale block that
  // happens to look whole.
  const Result<FileInfo> info = file.Info(kNotWritable);
  if (!info.ok()) return info.status();
  if (info->size > state_->writeAt) {
    if (Status cut = file.Truncate(state_->writeAt, kNotWritable); !cut.ok()) return cut;
  }
  // The blocks reach the disk before the count that makes them visible.
  Status status = file.Sync(kNotWritable);
  if (!status.ok()) return status;
  // The facts too, behind those of the counted games. Where no game has any
  // and the archive never had them, no file is made: a reader gives games
  // without a record empty facts.
  if (!state_->facts && (state_->anyFacts || state_->store->directory->Exists(kFactsIndexFile))) {
    if (status = state_->BeginFacts(); !status.ok()) return status;
  }
  if (state_->facts) {
    if (!state_->held.empty()) status = state_->held.WriteTo(*state_->facts);
    if (status.ok()) status = state_->facts->Finish();
    if (!status.ok()) return status;
  }
  const std::int32_t count = state_->committed + state_->pending;
  status = WriteGameCount(file, count);
  if (!status.ok()) return status;
  status = file.Sync(kNotWritable);
  if (!status.ok()) return status;
  state_->committed = count;
  state_->committedEnd = state_->writeAt;
  state_->pending = 0;
  state_->facts.reset();
  state_->held.Clear();
  state_->anyFacts = false;
  state_->wroteFacts = false;
  state_->factsFileExisted.reset();
  KeepPlaces();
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
  state_->writeAt = state_->committedEnd;
  state_->pendingEnds.clear();
  state_->held.Clear();
  state_->anyFacts = false;
  state_->wroteFacts = false;
  state_->factsFileExisted.reset();
  File& file = *state_->file;
  if (state_->commitTried) {
    unsigned char count[format::kCounterSize];
    const Result<std::size_t> got =
        file.ReadAt(count, sizeof count, format::kGameCountOffset, kNotReadable);
    if (!got.ok() || *got != sizeof count || format::GetInt32(count) != state_->begunCount) {
      // The count may cover the facts written: they stay.
      state_->facts.reset();
      return;
    }
  }
  // The facts past the counted games go the same way; files the appender
  // made go again.
  if (state_->facts) {
    state_->facts->Abandon();
    state_->facts.reset();
  }
  const Result<FileInfo> info = file.Info(kNotWritable);
  const std::uint64_t keep = std::max(state_->begunSize, state_->committedEnd);
  if (info.ok() && info->size > keep) {
    // Best effort: what stays is harmless.
    static_cast<void>(file.Truncate(keep, kNotWritable));
    state_->store->Forget();
  }
}

}  // namespace fragtally

namespace fragtally {

void ArchiveAppender::KeepPlaces() {
  // The places found when the appender began, and the new games' ends: the
  // store can show any game of the grown file without walking it again.
  Result<ArchiveReader> reader = ArchiveReader::OfFile(*state_->file, kNotReadable);
  if (!reader.ok() || !state_->index) return;
  const Result<files_internal::FileIdentity> identity = files_internal::IdentityOf(*reader);
  if (!identity.ok() || identity->stored != state_->committed) return;
  auto grown = std::make_shared<files_internal::GameIndex>(*state_->index);
  grown->ends.insert(grown->ends.end(), state_->pendingEnds.begin(), state_->pendingEnds.end());
  grown->whole.count = state_->committed;
  grown->whole.end = state_->committedEnd;
  grown->whole.stored = state_->committed;
  grown->whole.fileSize = identity->file.size;
  std::deque<std::uint64_t>().swap(state_->pendingEnds);
  if (grown->ends.size() != static_cast<std::size_t>(grown->whole.count) ||
      grown->whole.fileSize != grown->whole.end) {
    return;
  }
  state_->index = grown;
  // What is known of totals.dat still holds: it sums games that are still the
  // first ones of the archive.
  state_->store->Keep(*identity, std::move(grown));
  state_->store->WriteIndex();
}

// The functions of the store in the start directory.

Status EnsureDataFiles() {
  Result<Store> store = OpenStartStore();
  if (!store.ok()) return Status::Error(kNotWritable, store.status().message());
  return store->EnsureDataFiles();
}

std::int32_t GameCount() {
  Result<Store> store = OpenStartStore();
  return store.ok() ? store->GameCount() : 0;
}

bool ReadGame(std::int32_t n, GameRoster& roster) {
  Result<Store> store = OpenStartStore();
  if (!store.ok()) {
    FreeRoster(roster);
    return false;
  }
  return store->ReadGame(n, roster);
}

Status AppendGame(const PlayerRecord* roster, std::int32_t playerCount) {
  if (playerCount == 0) return Status::Ok();
  Result<Store> store = OpenStartStore();
  if (!store.ok()) return Status::Error(kNotWritable, store.status().message());
  return store->AppendGame(roster, playerCount);
}

}  // namespace fragtally
