#pragma once
// What a Store holds, shared by the files that implement it.

#include <cstdint>
#include <memory>
#include <optional>

#include "common/file_system.h"
#include "files/archive_index_file.h"
#include "files/archive_reader.h"
#include "files/store.h"

namespace fragtally {

struct Store::State {
  std::unique_ptr<Directory> directory;
  // The places of games.dat's games as the last walk found them, and the
  // identity of the file they belong to: used while the file still shows
  // that identity, so that browsing reads one block, not the whole archive.
  files_internal::FileIdentity identity;
  std::shared_ptr<const files_internal::GameIndex> index;
  // totals.dat as the last rebuild left it, for the games of that index: kept
  // through appends made here, dropped by a walk (the archive may have been
  // changed from outside).
  std::optional<files_internal::TotalsRecord> totals;
  IndexUse indexUse = IndexUse::kReadWrite;
  // Set when a game block did not fit the places games.idx gave: that file
  // is not read again by this store.
  bool distrustIndexFile = false;
  std::uint64_t walks = 0;
  std::uint64_t indexWrites = 0;

  // The index of the archive that reader reads: the kept one while the file
  // is unchanged, else a fresh walk, which is then kept. With upTo above 0
  // only games 1 to upTo are needed: the walk stops there (and is kept only
  // when no game follows), and whole.count is then at most upTo.
  // Without a walk the index comes from games.idx when that is current. A
  // walk that indexes the whole archive writes games.idx when persist says.
  Result<std::shared_ptr<const files_internal::GameIndex>> IndexOf(
      files_internal::ArchiveReader& reader, std::int32_t upTo = 0, bool persist = true);
  // The index of the file of that identity without a walk: the kept one, or
  // games.idx when it is current (then kept, with its totals record).
  std::shared_ptr<const files_internal::GameIndex> KnownIndex(
      files_internal::ArchiveReader& reader, const files_internal::FileIdentity& fileIdentity);
  // Keeps an index for the file of that identity.
  void Keep(const files_internal::FileIdentity& fileIdentity,
            std::shared_ptr<const files_internal::GameIndex> fileIndex);
  // Keeps an index that a walk found: what was known of totals.dat goes, and
  // games.idx is written when persist says.
  void KeepWalked(const files_internal::FileIdentity& fileIdentity,
                  std::shared_ptr<const files_internal::GameIndex> fileIndex, bool persist);
  // Writes games.idx for the kept index, best effort.
  void WriteIndex();
  void Forget() { index.reset(); }
};

}  // namespace fragtally
