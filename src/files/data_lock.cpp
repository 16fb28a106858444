#include "files/data_lock.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

namespace fragtally {
namespace {

std::string LockPath(const std::string& dataDir) {
  if (dataDir.empty()) return kLockFile;
  if (dataDir.back() == '/') return dataDir + kLockFile;
  return dataDir + "/" + kLockFile;
}

// This program's own name, for a waiter to read.
std::string ProgramName() {
  char buffer[256] = {};
  const ssize_t got = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (got <= 0) return {};
  std::string path(buffer, static_cast<std::size_t>(got));
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The lock file holds one line: "<pid> <program>\n".
LockHolder ReadHolder(int fd) {
  LockHolder holder;
  char buffer[512] = {};
  const ssize_t got = ::pread(fd, buffer, sizeof buffer - 1, 0);
  if (got <= 0) return holder;
  std::string line(buffer, static_cast<std::size_t>(got));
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
    : fd_(std::exchange(other.fd_, -1)), dataDir_(std::move(other.dataDir_)) {}

DataLock& DataLock::operator=(DataLock&& other) noexcept {
  if (this != &other) {
    Release();
    fd_ = std::exchange(other.fd_, -1);
    dataDir_ = std::move(other.dataDir_);
  }
  return *this;
}

DataLock::~DataLock() { Release(); }

void DataLock::Release() {
  if (fd_ < 0) return;
  // The holder's line is left: it is read only while the lock is held, and
  // clearing it would race the next holder's write.
  ::flock(fd_, LOCK_UN);
  ::close(fd_);
  fd_ = -1;
}

Result<DataLock> TryLockDataFolder(const std::string& dataDir, LockHolder* holder) {
  if (holder != nullptr) *holder = LockHolder{};
  const std::string path = LockPath(dataDir);
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    // A lock file that can only be read still takes the lock; the holder's
    // line is then not written.
    const int err = errno;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) errno = err;
  }
  if (fd < 0) {
    return Status::FromErrno(StatusCode::kArchiveNotWritable, path, errno);
  }
  int locked = -1;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked != 0) {
    const int err = errno;
    if (err == EWOULDBLOCK) {
      LockHolder found = ReadHolder(fd);
      ::close(fd);
      std::string message = DescribeHolder(found) + " is writing to " +
                            (dataDir.empty() ? std::string(".") : dataDir);
      if (holder != nullptr) *holder = std::move(found);
      return Status::Error(StatusCode::kDataFolderBusy, message);
    }
    ::close(fd);
    return Status::FromErrno(StatusCode::kArchiveNotWritable, path, err);
  }
  // Best effort: a waiter that cannot read who holds the lock still waits.
  const std::string line = std::to_string(static_cast<long>(::getpid())) + " " + ProgramName() + "\n";
  if (::ftruncate(fd, 0) == 0) {
    [[maybe_unused]] const ssize_t written = ::pwrite(fd, line.data(), line.size(), 0);
  }
  return DataLock(fd, dataDir);
}

std::string DescribeHolder(const LockHolder& holder) {
  if (holder.pid <= 0) return "another fragtally";
  std::string text = "another fragtally (process " + std::to_string(holder.pid);
  if (!holder.program.empty()) text += ", " + holder.program;
  return text + ")";
}

}  // namespace fragtally
