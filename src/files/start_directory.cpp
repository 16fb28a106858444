/*
 * Remembers one directory for the whole process and runs work on the store there under a lock.
 * SaveStartDirectory has to come first: until then the remembered path is empty, restoring does
 * nothing and the lock is sought in the current directory.
 */
#include "files/start_directory.h"

#include "common/file_system.h"
#include "files/data_lock.h"
#include "files/store.h"

namespace fragtally {

namespace {

std::string& SavedStartDirectory() {
  static std::string directory;
  return directory;
}

}  // namespace

void SaveStartDirectory() { SavedStartDirectory() = CurrentDirectory(); }

Status RestoreStartDirectory() {
  const std::string& directory = SavedStartDirectory();
  if (directory.empty()) return Status::Ok();
  return ChangeCurrentDirectory(directory);
}

const std::string& StartDirectory() { return SavedStartDirectory(); }

std::string StartDirectoryOrCurrent() {
  const std::string& start = StartDirectory();
  return start.empty() ? std::string(".") : start;
}

Status WriteStartStore(const std::function<Status(Store&, const DataLock&)>& work) {
  // Locking precedes opening, and being declared first the lock is released only after the store
  // is destroyed.
  Result<DataLock> lock = TryLockDataFolder(StartDirectoryOrCurrent(), nullptr);
  if (!lock.ok()) return lock.status();
  Result<Store> store = OpenStartStore();
  if (!store.ok()) return Status::Error(StatusCode::kArchiveNotWritable, store.status().message());
  return work(*store, *lock);
}

}  // namespace fragtally
