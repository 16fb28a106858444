#pragma once
// The writer's lock for tests that call a writer directly: the lock of a
// folder of its own, held for the whole test program. Tests of the lock
// itself take real locks of their own folders.

#include <stdexcept>

#include "files/data_lock.h"
#include "support/temp_dir.h"

namespace fragtally::testing {

inline const DataLock& TestLock() {
  static const TempDir folder;
  static const DataLock lock = [] {
    Result<DataLock> taken = TryLockDataFolder(folder.path().string(), nullptr);
    if (!taken.ok()) throw std::runtime_error(taken.status().ToString());
    return std::move(*taken);
  }();
  return lock;
}

}  // namespace fragtally::testing
