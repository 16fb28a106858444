#include "files/data_lock.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "common/process.h"

namespace fragtally {
namespace {

std::string LockPath(const std::string& dataDir) {
  if (dataDir.empty()) return kLockFile;
  if (IsPathSeparator(dataDir.back())) return dataDir + kLockFile;
  return dataDir + "/" + kLockFile;
}

// The lock file holds one line: "<pid> <program>\n".
LockHolder ReadHolder(File& file) {
  LockHolder holder;
  char buffer[512] = {};
  const Result<std::size_t> got = file.ReadAt(buffer, sizeof buffer - 1, 0, StatusCode::kIoError);
  if (!got.ok() || *got == 0) return holder;
  std::string line(buffer, *got);
  const auto end = line.find('\n');
  if (end == std::string::npos) return holder;  // being written
  line.resize(end);
  const auto space = line.find(' ');
  const std::string number = line.substr(0, space);
  char* rest = nullptr;
  const long pid = std::strtol(number.c_str(), &rest, 10);
  if (number.empty() || rest == nullptr || *rest != '\0' || pid <= 0) return holder;
  holder.pid = pid;
  if (space != std::string::npos) holder.program = line.substr(space + 1);
  return holder;
}

}  // namespace

DataLock::DataLock(DataLock&& other) noexcept
    : file_(std::move(other.file_)), dataDir_(std::move(other.dataDir_)) {}

DataLock& DataLock::operator=(DataLock&& other) noexcept {
  if (this != &other) {
    Release();
    file_ = std::move(other.file_);
    dataDir_ = std::move(other.dataDir_);
  }
  return *this;
}

DataLock::~DataLock() { Release(); }

void DataLock::Release() {
  // The holder's line is left: it is read only while the lock is held, and
  // clearing it would race the next holder's write. Closing the file
  // releases the lock.
  file_.reset();
}

Result<DataLock> TryLockDataFolder(const std::string& dataDir, LockHolder* holder) {
  if (holder != nullptr) *holder = LockHolder{};
  const std::string path = LockPath(dataDir);
  // A lock file that can only be read still takes the lock; the holder's
  // line is then not written.
  bool writable = false;
  Result<std::unique_ptr<File>> file =
      OpenLockFile(path, StatusCode::kArchiveNotWritable, &writable);
  if (!file.ok()) return file.status();
  const Result<bool> locked = (*file)->TryLock(StatusCode::kArchiveNotWritable);
  if (!locked.ok()) return locked.status();
  if (!*locked) {
    LockHolder found = ReadHolder(**file);
    file->reset();
    std::string message =
        DescribeHolder(found) + " is writing to " + (dataDir.empty() ? std::string(".") : dataDir);
    if (holder != nullptr) *holder = std::move(found);
    return Status::Error(StatusCode::kDataFolderBusy, message);
  }
  // Best effort: a waiter that cannot read who holds the lock still waits.
  const std::string line = std::to_string(CurrentProcessId()) + " " + ProgramFileName() + "\n";
  if (writable && (*file)->Truncate(0, StatusCode::kIoError).ok()) {
    static_cast<void>((*file)->WriteAt(line.data(), line.size(), 0, StatusCode::kIoError));
  }
  return DataLock(std::move(*file), dataDir);
}

std::string DescribeHolder(const LockHolder& holder) {
  if (holder.pid <= 0) return "another fragtally";
  std::string text = "another fragtally (process " + std::to_string(holder.pid);
  if (!holder.program.empty()) text += ", " + holder.program;
  return text + ")";
}

}  // namespace fragtally
