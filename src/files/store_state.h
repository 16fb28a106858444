#pragma once
// What a Store holds, shared by the files that implement it.

#include <cstdint>
#include <memory>

#include "common/file_system.h"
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
  std::uint64_t walks = 0;

  // The index of the archive that reader reads: the kept one while the file
  // is unchanged, else a fresh walk, which is then kept. With upTo above 0
  // only games 1 to upTo are needed: the walk stops there (and is kept only
  // when no game follows), and whole.count is then at most upTo.
  Result<std::shared_ptr<const files_internal::GameIndex>> IndexOf(
      files_internal::ArchiveReader& reader, std::int32_t upTo = 0);
  // Keeps an index that a walk found for the file of that identity.
  void Keep(const files_internal::FileIdentity& fileIdentity,
            std::shared_ptr<const files_internal::GameIndex> fileIndex);
  void Forget() { index.reset(); }
};

}  // namespace fragtally
