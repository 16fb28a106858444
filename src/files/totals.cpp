#include "files/totals.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

#include "common/file_system.h"
#include "files/data_lock.h"
#include "files/archive_reader.h"
#include "files/formats.h"
#include "files/start_directory.h"
#include "files/store_state.h"

namespace fragtally {

namespace {

using Sums = std::array<std::uint32_t, kTallySlots>;

// Adds one stored tally to a sum. Counters add with 32-bit wrap-around, as the
// stored counters are 32 bits wide; only a damaged archive gets that far, and
// it must not make the sum undefined.
void AddTally(Sums& sums, const unsigned char* tally) {
  for (std::size_t i = 0; i < sums.size(); ++i) {
    sums[i] += static_cast<std::uint32_t>(format::GetInt32(tally + i * format::kCounterSize));
  }
}

void PutSums(unsigned char* at, const Sums& sums) {
  for (std::size_t i = 0; i < sums.size(); ++i) {
    format::PutInt32(at + i * format::kCounterSize, static_cast<std::int32_t>(sums[i]));
  }
}

}  // namespace

namespace {

// Adds the player blocks of one whole game whose name is wanted.
Status AddGame(files_internal::ArchiveReader& reader, const files_internal::GameBlock& game,
               std::string_view wanted, Sums& kills, Sums& deaths) {
  const auto players = static_cast<std::uint64_t>(game.players);
  const std::uint64_t stride = format::PlayerBlockSize(players);
  std::uint64_t player = game.offset + format::kGameHeaderSize;
  for (std::uint64_t p = 0; p < players; ++p, player += stride) {
    const Result<const unsigned char*> header = reader.View(player, format::kPlayerHeaderSize);
    if (!header.ok()) return header.status();
    if (files_internal::NameInField(*header + format::kPlayerNameOffset) != wanted) continue;
    AddTally(kills, *header + format::kPlayerKillsOffset);
    AddTally(deaths, *header + format::kPlayerSuicidesOffset);
  }
  return Status::Ok();
}

void GetSums(const unsigned char* at, Sums& sums) {
  for (std::size_t i = 0; i < sums.size(); ++i) {
    sums[i] = static_cast<std::uint32_t>(format::GetInt32(at + i * format::kCounterSize));
  }
}

// Whether totals.dat is still the file that record describes, byte for byte.
bool TotalsFileIs(Directory& directory, const files_internal::TotalsRecord& record) {
  const Result<FileInfo> info = directory.InfoOf(kTotalsFile, StatusCode::kArchiveNotReadable);
  if (!info.ok() || !files_internal::SameFile(*info, record.file)) return false;
  const Result<std::string> bytes =
      ReadWholeFile(directory, kTotalsFile, StatusCode::kArchiveNotReadable, kTotalsFile);
  return bytes.ok() && bytes->size() == record.bytes.size() &&
         std::equal(record.bytes.begin(), record.bytes.end(),
                    reinterpret_cast<const unsigned char*>(bytes->data()));
}

}  // namespace

Status Store::RebuildTotals(std::string_view playerName) {
  Status status = EnsureDataFiles();
  if (!status.ok()) return status;
  // The name as C code would hold it: up to its first NUL. A name longer than
  // a name field can hold matches no stored name.
  const std::string_view wanted = playerName.substr(0, playerName.find('\0'));

  Result<files_internal::ArchiveReader> reader = files_internal::ArchiveReader::OfName(
      *state_->directory, kGamesFile, StatusCode::kArchiveNotReadable);
  // An unreadable archive leaves the totals as they were rather than zeroing them.
  if (!reader.ok()) return reader.status();
  const Result<files_internal::FileIdentity> identity = files_internal::IdentityOf(*reader);
  if (!identity.ok()) return identity.status();

  Sums kills{};
  Sums deaths{};
  std::int32_t games = 0;
  // Sums add with wrap-around, so adding the new games to the sums of the
  // earlier ones gives the bytes of a full rebuild.
  const std::shared_ptr<const files_internal::GameIndex> known =
      state_->KnownIndex(*reader, *identity);
  const auto& record = state_->totals;
  bool summed = false;
  if (known && record && record->player == wanted && record->games <= known->whole.count &&
      TotalsFileIs(*state_->directory, *record)) {
    GetSums(record->bytes.data() + format::kTotalsKillsOffset, kills);
    GetSums(record->bytes.data() + format::kTotalsDeathsOffset, deaths);
    summed = true;
    for (std::int32_t n = record->games + 1; summed && n <= known->whole.count; ++n) {
      files_internal::GameBlock game;
      game.offset = known->StartOf(n);
      game.number = n;
      game.players = files_internal::PlayersOfBlock(known->ends[static_cast<std::size_t>(n - 1)] -
                                                    game.offset);
      // A block that does not start where the index says: sum in full.
      const Result<const unsigned char*> header =
          reader->View(game.offset, format::kGameHeaderSize);
      if (!header.ok()) return header.status();
      if (game.players < 1 || format::GetInt32(*header) != game.players) {
        state_->distrustIndexFile = true;
        summed = false;
        break;
      }
      status = AddGame(*reader, game, wanted, kills, deaths);
      if (!status.ok()) return status;
    }
    games = known->whole.count;
  }
  if (!summed) {
    kills = {};
    deaths = {};
    Status readStatus;
    // The walk reads every player block anyway; the games' places it finds
    // are kept for showing games afterwards.
    bool complete = false;
    ++state_->walks;
    Result<files_internal::GameIndex> walked =
        files_internal::WalkAndIndex(*reader, complete, [&](const files_internal::GameBlock& game) {
          readStatus = AddGame(*reader, game, wanted, kills, deaths);
          return readStatus.ok();
        });
    if (!walked.ok()) return walked.status();
    if (!readStatus.ok()) return readStatus;
    games = walked->whole.count;
    if (complete) {
      state_->KeepWalked(
          *identity, std::make_shared<const files_internal::GameIndex>(std::move(*walked)), false);
    }
  }

  files_internal::TotalsRecord rebuilt;
  unsigned char* const totals = rebuilt.bytes.data();
  PutSums(totals + format::kTotalsKillsOffset, kills);
  PutSums(totals + format::kTotalsDeathsOffset, deaths);
  status = ReplaceFileAtomically(*state_->directory, kTotalsFile,
                                 {reinterpret_cast<const char*>(totals), rebuilt.bytes.size()},
                                 StatusCode::kArchiveNotWritable, kTotalsFile);
  if (!status.ok()) {
    state_->totals.reset();
    return status;
  }
  // What totals.dat now is, for the next rebuild; only with the index of the
  // archive it was summed from.
  const Result<FileInfo> written =
      state_->directory->InfoOf(kTotalsFile, StatusCode::kArchiveNotReadable);
  if (written.ok() && state_->index && state_->identity == *identity) {
    rebuilt.player = std::string(wanted);
    rebuilt.games = games;
    rebuilt.file = *written;
    state_->totals = std::move(rebuilt);
  } else {
    state_->totals.reset();
  }
  state_->WriteIndex();
  return Status::Ok();
}

Status Store::CheckTotalsReplaceable() {
  Directory& directory = *state_->directory;
  const std::string probe = std::string(kTotalsFile) + ".probe";
  // One left by a process that ended in between is no one's.
  static_cast<void>(directory.Remove(probe, StatusCode::kArchiveNotWritable));
  Result<std::unique_ptr<File>> file =
      directory.Open(probe, OpenMode::kCreateNew, StatusCode::kArchiveNotWritable);
  if (!file.ok()) {
    return Status::Error(StatusCode::kArchiveNotWritable,
                         std::string(kTotalsFile) +
                             " could not be replaced: " + file.status().message());
  }
  static_cast<void>((*file)->Close(StatusCode::kArchiveNotWritable));
  static_cast<void>(directory.Remove(probe, StatusCode::kArchiveNotWritable));
  return Status::Ok();
}

TotalsFigures Store::ReadTotals() {
  if (state_->indexUse != IndexUse::kReadOnly) static_cast<void>(EnsureDataFiles());
  // Bytes the file lacks, or cannot give, read as zero.
  unsigned char totals[format::kTotalsSize] = {};
  Result<std::unique_ptr<File>> file =
      state_->directory->Open(kTotalsFile, OpenMode::kRead, StatusCode::kArchiveNotReadable);
  if (file.ok()) {
    const Result<std::size_t> got =
        (*file)->ReadAt(totals, sizeof totals, 0, StatusCode::kArchiveNotReadable);
    if (!got.ok()) std::fill(std::begin(totals), std::end(totals), 0);
  }
  TotalsFigures figures;
  format::GetTally(totals + format::kTotalsKillsOffset, figures.kills);
  format::GetTally(totals + format::kTotalsDeathsOffset, figures.deaths);
  return figures;
}

// The functions of the store in the start directory.

Status RebuildTotals(std::string_view playerName) {
  return WriteStartStore(
      [playerName](Store& store, const DataLock&) { return store.RebuildTotals(playerName); });
}

void ReadTotals(KillTally& kills, SuicideTally& deaths) {
  TotalsFigures figures;
  if (Result<Store> store = OpenStartStore(); store.ok()) figures = store->ReadTotals();
  kills = figures.kills;
  deaths = figures.deaths;
}

}  // namespace fragtally
