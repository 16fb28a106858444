/*
 * Wraps POSIX descriptor calls so that a failure comes back as a Status with the caller's code and
 * name instead of a bare errno. OpenFile hands out a UniqueFd that owns the descriptor; the read,
 * write, sync and size functions borrow a plain one and leave it open. Both write functions share
 * WriteLoop, which differs for them only in the call it makes.
 */
#include "common/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace fragtally {
namespace {

// Without positioned, offset is ignored and the descriptor's own file position decides where the
// bytes go.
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
      // The interrupted call wrote nothing, so the same range is tried again.
      if (errno == EINTR) continue;
      return Status::FromErrno(onError, what, errno);
    }
    // A write may take fewer bytes than asked: if 4 of 10 are taken, the next turn writes the
    // other 6 from p + 4.
    p += n;
    todo -= static_cast<std::size_t>(n);
    offset += n;
  }
  return Status::Ok();
}

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Moving an object onto itself must not close the descriptor it is to keep.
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
  // Ownership goes before the close, so the destructor cannot close the same number again, even
  // after a failure.
  const int fd = release();
  // EINTR is not retried: Linux has already freed the number by then, and another thread may have
  // it.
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
    // Zero means end of file, so the count returned may be below size; callers must check it.
    if (n == 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

Status SyncFile(int fd, StatusCode onError, const std::string& what) {
  // EINVAL comes from descriptors that cannot be synced, such as a pipe; this and EROFS count as
  // success.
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

}  // namespace fragtally
