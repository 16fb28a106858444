#include "files/totals.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>

#include "common/file_system.h"
#include "files/archive_reader.h"
#include "files/formats.h"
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

  Sums kills{};
  Sums deaths{};
  Status readStatus;
  // The walk reads every player block anyway; the games' places it finds are
  // kept for showing games afterwards.
  const Result<files_internal::FileIdentity> identity = files_internal::IdentityOf(*reader);
  if (!identity.ok()) return identity.status();
  bool complete = false;
  ++state_->walks;
  Result<files_internal::GameIndex> walked =
      files_internal::WalkAndIndex(*reader, complete, [&](const files_internal::GameBlock& game) {
        const auto players = static_cast<std::uint64_t>(game.players);
        const std::uint64_t stride = format::PlayerBlockSize(players);
        std::uint64_t player = game.offset + format::kGameHeaderSize;
        for (std::uint64_t p = 0; p < players; ++p, player += stride) {
          const Result<const unsigned char*> header =
              reader->View(player, format::kPlayerHeaderSize);
          if (!header.ok()) {
            readStatus = header.status();
            return false;
          }
          if (files_internal::NameInField(*header + format::kPlayerNameOffset) != wanted) continue;
          AddTally(kills, *header + format::kPlayerKillsOffset);
          AddTally(deaths, *header + format::kPlayerSuicidesOffset);
        }
        return true;
      });
  if (!walked.ok()) return walked.status();
  if (!readStatus.ok()) return readStatus;
  if (complete) {
    state_->Keep(*identity, std::make_shared<const files_internal::GameIndex>(std::move(*walked)));
  }

  unsigned char totals[format::kTotalsSize];
  PutSums(totals + format::kTotalsKillsOffset, kills);
  PutSums(totals + format::kTotalsDeathsOffset, deaths);
  return ReplaceFileAtomically(*state_->directory, kTotalsFile,
                               {reinterpret_cast<const char*>(totals), sizeof totals},
                               StatusCode::kArchiveNotWritable, kTotalsFile);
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
                         std::string(kTotalsFile) + " could not be replaced: " +
                             file.status().message());
  }
  static_cast<void>((*file)->Close(StatusCode::kArchiveNotWritable));
  static_cast<void>(directory.Remove(probe, StatusCode::kArchiveNotWritable));
  return Status::Ok();
}

TotalsFigures Store::ReadTotals() {
  static_cast<void>(EnsureDataFiles());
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
  Result<Store> store = OpenStartStore();
  if (!store.ok()) return Status::Error(StatusCode::kArchiveNotWritable, store.status().message());
  return store->RebuildTotals(playerName);
}

Status CheckTotalsReplaceable() {
  Result<Store> store = OpenStartStore();
  if (!store.ok()) return Status::Error(StatusCode::kArchiveNotWritable, store.status().message());
  return store->CheckTotalsReplaceable();
}

void ReadTotals(KillTally& kills, SuicideTally& deaths) {
  TotalsFigures figures;
  if (Result<Store> store = OpenStartStore(); store.ok()) figures = store->ReadTotals();
  kills = figures.kills;
  deaths = figures.deaths;
}

}  // namespace fragtally
