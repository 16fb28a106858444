#include "files/archive_repair.h"

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include "common/process.h"
#include "files/archive_check.h"
#include "files/archive_index_file.h"
#include "files/archive_reader.h"
#include "files/facts_file.h"
#include "files/formats.h"
#include "files/server_log_positions.h"

namespace fragtally {

using files_internal::ArchiveReader;
using files_internal::GameBlock;
using files_internal::WalkWholeGames;

namespace {

constexpr StatusCode kNotWritable = StatusCode::kArchiveNotWritable;
constexpr StatusCode kNotReadable = StatusCode::kArchiveNotReadable;
constexpr std::size_t kCopyChunk = 1024 * 1024;
constexpr const char* kRepairTemporary = "games.dat.repair";

std::string UtcStamp() {
  std::tm utc{};
  UtcCalendar(static_cast<std::int64_t>(std::time(nullptr)), &utc);
  char text[32] = {};
  std::strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &utc);
  return text;
}

// Copies bytes [from, from + size) of source to target at offset at.
Status CopyRange(File& source, File& target, std::uint64_t from, std::uint64_t size,
                 std::uint64_t at) {
  std::vector<unsigned char> buffer(
      static_cast<std::size_t>(std::min<std::uint64_t>(size, kCopyChunk)));
  std::uint64_t done = 0;
  while (done < size) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(size - done, buffer.size()));
    const Result<std::size_t> got = source.ReadAt(buffer.data(), want, from + done, kNotReadable);
    if (!got.ok()) return got.status();
    if (*got == 0) {
      return Status::Error(kNotReadable, source.what() + ": ended while it was copied");
    }
    Status status = target.WriteAt(buffer.data(), *got, at + done, kNotWritable);
    if (!status.ok()) return status;
    done += *got;
  }
  return Status::Ok();
}

// Copies name whole to a new file "<name>.damaged-<stamp>", with "-2", "-3"...
// added when that exists: an earlier copy is never replaced.
Result<std::string> SetAside(Directory& directory, const std::string& name,
                             const std::string& stamp) {
  Result<std::unique_ptr<File>> source = directory.Open(name, OpenMode::kRead, kNotReadable);
  if (!source.ok()) return source.status();
  const Result<FileInfo> info = (*source)->Info(kNotReadable);
  if (!info.ok()) return info.status();
  const std::string base = name + ".damaged-" + stamp;
  std::string copy = base;
  Result<std::unique_ptr<File>> target = Status::Error(kNotWritable, copy);
  for (int n = 1; n <= 1000; ++n) {
    copy = n == 1 ? base : base + "-" + std::to_string(n);
    if (directory.Exists(copy)) continue;
    target = directory.Open(copy, OpenMode::kCreateNew, kNotWritable);
    if (target.ok() || !directory.Exists(copy)) break;
  }
  if (!target.ok()) return target.status();
  Status status = CopyRange(**source, **target, 0, info->size, 0);
  if (status.ok()) status = (*target)->Sync(kNotWritable);
  if (status.ok()) status = (*target)->Close(kNotWritable);
  if (!status.ok()) {
    static_cast<void>(directory.Remove(copy, kNotWritable));
    return status;
  }
  return copy;
}

// A new games.dat of the first `keep` games of the old one (their bytes as
// they are), in place of the old one in one rename.
Status WriteKept(Directory& directory, std::int32_t keep, std::uint64_t keepEnd) {
  Result<std::unique_ptr<File>> source = directory.Open(kGamesFile, OpenMode::kRead, kNotReadable);
  if (!source.ok()) return source.status();
  if (directory.Exists(kRepairTemporary)) {
    // Left by a repair that was stopped; never part of the archive.
    Status removed = directory.Remove(kRepairTemporary, kNotWritable);
    if (!removed.ok()) return removed;
  }
  Result<std::unique_ptr<File>> target =
      directory.Open(kRepairTemporary, OpenMode::kCreateNew, kNotWritable, kGamesFile);
  if (!target.ok()) return target.status();
  unsigned char header[format::kArchiveHeaderSize] = {};
  format::PutInt32(header, keep);
  Status status = (*target)->WriteAt(header, sizeof header, 0, kNotWritable);
  if (status.ok() && keepEnd > format::kArchiveHeaderSize) {
    status = CopyRange(**source, **target, format::kArchiveHeaderSize,
                       keepEnd - format::kArchiveHeaderSize, format::kArchiveHeaderSize);
  }
  if (status.ok()) status = (*target)->Sync(kNotWritable);
  if (status.ok()) status = (*target)->Close(kNotWritable);
  // Closed before the rename: Windows refuses to replace a file this process
  // holds open.
  source->reset();
  if (status.ok()) {
    status = directory.Replace(kRepairTemporary, kGamesFile, kNotWritable, kGamesFile);
  }
  if (!status.ok()) {
    static_cast<void>(directory.Remove(kRepairTemporary, kNotWritable));
    return status;
  }
  directory.Sync();
  return Status::Ok();
}

}  // namespace

Status RepairArchive(Store& store, const DataLock& /*lock*/, RepairReport* report,
                     std::string_view playerName) {
  RepairReport local;
  RepairReport& out = report != nullptr ? *report : local;
  out = RepairReport{};
  store.Refresh();
  Directory& directory = store.directory();
  if (!directory.Exists(kGamesFile)) {
    return Status::Error(StatusCode::kNoArchive, std::string("no ") + kGamesFile + " to repair");
  }
  const Result<ArchiveCheck> check = CheckDataFiles(store);
  if (!check.ok()) return check.status();
  if (check->whole()) {
    out.gamesKept = check->wholeGames;
    return Status::Ok();
  }

  // A negative count claims nothing: the whole blocks behind it are the games.
  std::int32_t keep = check->storedCount < 0 ? check->wholeBlocks : check->wholeGames;
  if (check->firstDamagedGame > 0) keep = std::min(keep, check->firstDamagedGame - 1);
  const bool gamesDamaged = keep != check->storedCount;
  const bool totalsDamaged =
      check->totalsFileExists && check->totalsFileSize != format::kTotalsSize;

  const std::string stamp = UtcStamp();
  if (gamesDamaged) {
    // Where the kept games end, by a walk that stops after them; the reader
    // is closed before games.dat is replaced.
    std::uint64_t keepEnd = format::kArchiveHeaderSize;
    if (Result<ArchiveReader> reader = ArchiveReader::OfName(directory, kGamesFile, kNotReadable);
        !reader.ok()) {
      return reader.status();
    } else if (keep > 0) {
      const Result<files_internal::WholeGames> walked = WalkWholeGames(
          *reader, [&](const GameBlock& block) { return block.number < keep; },
          files_internal::CountUse::kIgnoreIfBroken);
      if (!walked.ok()) return walked.status();
      if (walked->count != keep) {
        return Status::Error(kNotReadable, std::string(kGamesFile) + " changed while it was read");
      }
      keepEnd = walked->end;
    }
    Result<std::string> copy = SetAside(directory, kGamesFile, stamp);
    if (!copy.ok()) return copy.status();
    out.setAside.push_back(*copy);
    Status written = WriteKept(directory, keep, keepEnd);
    if (!written.ok()) {
      return Status::Error(written.code(), written.message() + "; " + kGamesFile +
                                               " was left as it was (a copy is in " + *copy + ")");
    }
  }
  // The facts follow the kept games: those past them go, and damaged ones
  // are emptied (their files first copied aside).
  if (check->factsDamaged) {
    for (const char* name : {kFactsIndexFile, kFactsDataFile}) {
      if (!directory.Exists(name)) continue;
      Result<std::string> copy = SetAside(directory, name, stamp);
      if (!copy.ok()) return copy.status();
      out.setAside.push_back(*copy);
    }
  }
  std::vector<GameOfFacts> kept = check->games;
  if (kept.size() > static_cast<std::size_t>(keep)) kept.resize(static_cast<std::size_t>(keep));
  if (Status mended = MendFacts(directory, kept); !mended.ok()) return mended;
  if (totalsDamaged) {
    Result<std::string> copy = SetAside(directory, kTotalsFile, stamp);
    if (!copy.ok()) return copy.status();
    out.setAside.push_back(*copy);
  }
  out.gamesKept = keep;
  out.gamesDropped = std::max(check->storedCount, check->wholeBlocks) - keep;
  if (out.gamesDropped < 0) out.gamesDropped = 0;

  // Only now that games.dat holds just the kept games: each log's positions
  // go back to the end of its last game still stored, so that parsing it
  // again stores exactly the games that were dropped.
  for (const LogBook book : {LogBook::kServer, LogBook::kClient}) {
    const Result<std::vector<StateEntry>> positions = ReadServerLogPositions(directory, book);
    if (!positions.ok()) return positions.status();
    TrimmedPositions trimmed = TrimPositions(*positions, keep);
    if (trimmed.logsWithDropped.empty()) continue;
    Status written = WriteServerLogPositions(directory, trimmed.kept, book);
    if (!written.ok()) return written;
    (book == LogBook::kServer ? out.serverLogsToParse : out.clientLogsToParse) =
        std::move(trimmed.logsWithDropped);
  }

  // games.idx describes the old file; the rebuild writes it anew.
  if (directory.Exists(kIndexFile)) static_cast<void>(directory.Remove(kIndexFile, kNotWritable));
  store.Refresh();
  const Status totals = store.RebuildTotals(playerName);
  if (!totals.ok()) {
    return Status::Error(totals.code(), totals.message() + " (" + kGamesFile +
                                            " was repaired, but totals.dat was not rebuilt)");
  }
  return Status::Ok();
}

}  // namespace fragtally
