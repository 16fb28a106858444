#pragma once
// The writer's lock of a data folder. Every operation that writes games.dat,
// totals.dat, games.idx or serverlogs.dat holds it, so that two processes
// never write one archive at once. It is the system's lock on the file
// fragtally.lock beside the archive (flock on Linux, LockFileEx on Windows):
// the system drops it when the holder's file closes, so a process that dies,
// even by SIGKILL, never leaves the folder locked. The holder writes its process id and program
// name into the file, so that a process that has to wait can say for whom.
//
// Readers never take it: the archive's crash-safe append (the count raised
// last) already shows them a consistent state.

#include <memory>
#include <string>

#include "common/file_system.h"
#include "common/status.h"

namespace fragtally {

inline constexpr const char* kLockFile = "fragtally.lock";

// Who holds the lock, as far as the system tells; pid 0 when it did not.
struct LockHolder {
  long pid = 0;
  std::string program;
};

// Proof that this process holds the lock of one data folder. Move-only;
// releases the lock on destruction.
class DataLock {
 public:
  DataLock(DataLock&& other) noexcept;
  DataLock& operator=(DataLock&& other) noexcept;
  DataLock(const DataLock&) = delete;
  DataLock& operator=(const DataLock&) = delete;
  ~DataLock();

  // The data folder this lock is for, as it was given.
  const std::string& dataDir() const { return dataDir_; }

 private:
  friend Result<DataLock> TryLockDataFolder(const std::string& dataDir, LockHolder* holder);
  DataLock(std::unique_ptr<File> file, std::string dataDir)
      : file_(std::move(file)), dataDir_(std::move(dataDir)) {}
  void Release();
  std::unique_ptr<File> file_;
  std::string dataDir_;
};

// One attempt, never waits. Ok: the lock. Another holder (another process,
// or another DataLock of this one): StatusCode::kDataFolderBusy, with
// *holder (when given) filled where the lock file tells. A folder where the
// lock file cannot be created: kArchiveNotWritable.
Result<DataLock> TryLockDataFolder(const std::string& dataDir, LockHolder* holder);

// The message of a busy folder: "another fragtally (process N, program) is
// writing to DIR" with what is known of the holder.
std::string DescribeHolder(const LockHolder& holder);

}  // namespace fragtally
