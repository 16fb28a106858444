#pragma once
// Small POSIX helpers for files reached by path: the settings file, and the
// paths the window's controls show. The store and the log import reach their
// files through the file-system seam of common/file_system.h instead.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/status.h"

namespace fragtally {

// The separator between a directory and a file name on this system.
inline constexpr char kPathSeparator = '/';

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

// An existence test only: true when anything exists at path (no rights checked).
bool FileExists(const std::string& path);

// Reads a whole file. A missing file is an error with code onError too.
Result<std::string> ReadWholeFile(const std::string& path, StatusCode onError);

// Writes bytes to a new file beside path, flushes it to disk, then renames it
// over path, so that path holds either the old or the new content, never a mix.
Status ReplaceFileAtomically(const std::string& path, std::string_view bytes,
                             StatusCode onError);

// Renames from to to, and never replaces an existing to, even against a race:
// renameat2(RENAME_NOREPLACE), or link + unlink where the file system lacks it.
// An existing target gives kRenameRefused.
Status RenameNoReplace(const std::string& from, const std::string& to);

// The process's current directory, of any length ("" when it cannot be read).
std::string CurrentDirectory();

// The directory part of path ("." when it has none), for syncing a directory after a rename.
std::string DirectoryOf(const std::string& path);


}  // namespace fragtally
