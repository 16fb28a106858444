#pragma once
// Small POSIX helpers over file descriptors, for the window's own controls
// on POSIX systems and the tests. The core reaches every file through the
// file-system seam of common/file_system.h instead, which this header
// brings along.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/file_system.h"
#include "common/status.h"

namespace fragtally {

// Owns a file descriptor; closes it on destruction.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();
  // Closes now and reports a failed close (which can carry a deferred write error).
  Status Close(StatusCode onError, const std::string& what);

 private:
  int fd_ = -1;
};

// open(2) with O_CLOEXEC added; a failure is reported with code onError.
Result<UniqueFd> OpenFile(const std::string& path, int flags, StatusCode onError,
                          mode_t mode = 0644);

Status WriteAll(int fd, const void* data, std::size_t size, StatusCode onError,
                const std::string& what);
Status PwriteAll(int fd, const void* data, std::size_t size, off_t offset, StatusCode onError,
                 const std::string& what);
// Reads up to size bytes at offset; returns how many were read (short at end of file).
Result<std::size_t> PreadFull(int fd, void* data, std::size_t size, off_t offset,
                              StatusCode onError, const std::string& what);
Status SyncFile(int fd, StatusCode onError, const std::string& what);
Result<off_t> FileSize(int fd, StatusCode onError, const std::string& what);

}  // namespace fragtally
