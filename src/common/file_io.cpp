#include "common/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <random>

#if defined(__linux__)
#include <sys/syscall.h>
#endif

namespace fragtally {
namespace {

ssize_t RawWrite(int fd, const char* p, std::size_t n, off_t offset, bool positioned) {
  return positioned ? ::pwrite(fd, p, n, offset) : ::write(fd, p, n);
}

Status WriteLoop(int fd, const void* data, std::size_t size, off_t offset, bool positioned,
                 StatusCode onError, const std::string& what) {
  const char* p = static_cast<const char*>(data);
  std::size_t todo = size;
  while (todo > 0) {
    const ssize_t n = RawWrite(fd, p, todo, offset, positioned);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::FromErrno(onError, what, errno);
    }
    p += n;
    todo -= static_cast<std::size_t>(n);
    offset += n;
  }
  return Status::Ok();
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

int UniqueFd::release() {
  const int fd = fd_;
  fd_ = -1;
  return fd;
}

Status UniqueFd::Close(StatusCode onError, const std::string& what) {
  const int fd = release();
  if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) {
    return Status::FromErrno(onError, what, errno);
  }
  return Status::Ok();
}

Result<UniqueFd> OpenFile(const std::string& path, int flags, StatusCode onError, mode_t mode) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, mode);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return Status::FromErrno(onError, path, errno);
  return UniqueFd(fd);
}

Status WriteAll(int fd, const void* data, std::size_t size, StatusCode onError,
                const std::string& what) {
  return WriteLoop(fd, data, size, 0, false, onError, what);
}

Status PwriteAll(int fd, const void* data, std::size_t size, off_t offset, StatusCode onError,
                 const std::string& what) {
  return WriteLoop(fd, data, size, offset, true, onError, what);
}

Result<std::size_t> PreadFull(int fd, void* data, std::size_t size, off_t offset,
                              StatusCode onError, const std::string& what) {
  char* p = static_cast<char*>(data);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::pread(fd, p + done, size - done, offset + static_cast<off_t>(done));
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::FromErrno(onError, what, errno);
    }
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

Status SyncFile(int fd, StatusCode onError, const std::string& what) {
  if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS) {
    return Status::FromErrno(onError, what, errno);
  }
  return Status::Ok();
}

Result<off_t> FileSize(int fd, StatusCode onError, const std::string& what) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return Status::FromErrno(onError, what, errno);
  return st.st_size;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

Result<std::string> ReadWholeFile(const std::string& path, StatusCode onError) {
  auto fd = OpenFile(path, O_RDONLY, onError);
  if (!fd.ok()) return fd.status();
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd->get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Status::FromErrno(onError, path, errno);
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

std::string DirectoryOf(const std::string& path) {
  const auto slash = path.rfind(kPathSeparator);
  if (slash == std::string::npos) return ".";
  if (slash == 0) return std::string(1, kPathSeparator);
  return path.substr(0, slash);
}

namespace {
void SyncDirectory(const std::string& dir) {
  // Best effort: makes a rename durable; some file systems refuse it.
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}
}  // namespace

namespace {
// status with every mention of temp in its message turned into path.
Status NamedAs(const Status& status, const std::string& temp, const std::string& path) {
  std::string message = status.message();
  for (std::size_t at = message.find(temp); at != std::string::npos;
       at = message.find(temp, at + path.size())) {
    message.replace(at, temp.size(), path);
  }
  return Status::Error(status.code(), message);
}
}  // namespace

Status ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                             StatusCode onError) {
  std::random_device random;
  std::string temp;
  Result<UniqueFd> fd = Status::Error(onError, path);
  for (int attempt = 0; attempt < 100; ++attempt) {
    temp = path + ".tmp" + std::to_string(random() % 1000000u);
    fd = OpenFile(temp, O_WRONLY | O_CREAT | O_EXCL, onError);
    if (fd.ok() || errno != EEXIST) break;
  }
  // Messages name the file the user knows, never the temporary one.
  if (!fd.ok()) return NamedAs(fd.status(), temp, path);
  Status status = WriteAll(fd->get(), bytes.data(), bytes.size(), onError, path);
  if (status.ok()) status = SyncFile(fd->get(), onError, path);
  if (status.ok()) status = fd->Close(onError, path);
  if (status.ok() && ::rename(temp.c_str(), path.c_str()) != 0) {
    status = Status::FromErrno(onError, path, errno);
  }
  if (!status.ok()) {
    ::unlink(temp.c_str());
    return status;
  }
  SyncDirectory(DirectoryOf(path));
  return Status::Ok();
}

Status RenameNoReplace(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(SYS_renameat2)
  constexpr unsigned kRenameNoReplace = 1;  // RENAME_NOREPLACE
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), kRenameNoReplace) ==
      0) {
    SyncDirectory(DirectoryOf(to));
    return Status::Ok();
  }
  const int err = errno;
  if (err != EINVAL && err != ENOSYS && err != ENOTSUP) {
    return Status::FromErrno(StatusCode::kRenameRefused, from + " -> " + to, err);
  }
#endif
  // link() never replaces an existing name, so the fallback keeps the promise.
  if (::link(from.c_str(), to.c_str()) != 0) {
    return Status::FromErrno(StatusCode::kRenameRefused, from + " -> " + to, errno);
  }
  if (::unlink(from.c_str()) != 0) {
    const int err2 = errno;
    ::unlink(to.c_str());
    return Status::FromErrno(StatusCode::kRenameRefused, from, err2);
  }
  SyncDirectory(DirectoryOf(to));
  return Status::Ok();
}

std::string CurrentDirectory() {
  std::vector<char> buffer(256);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
}


}  // namespace fragtally
