/*
 * Carries out file, folder and process operations directly through system calls, and reports
 * failures as a Status holding the caller's code, a label and the system's reason. Control runs
 * down a chain: RealFileSystem() gives the one shared object, its OpenDirectory yields a
 * Directory, and that Directory's Open yields a File, with each Directory and File owning its
 * descriptor until destroyed or closed. The free functions do similar work on whole paths, without
 * an open directory. Writing, syncing and replacing are separate steps, so a caller that wants a
 * replacement to last syncs the file first, renames it, then syncs the folder.
 */
#include "common/file_system.h"

// The file-system seam on POSIX systems: file descriptors, *at() calls
// relative to an open directory, flock for the writer's lock.

#include <fcntl.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "common/process.h"

#if defined(__linux__)
#include <sys/syscall.h>
#endif

namespace fragtally {
namespace {

// ---- The real file system ----------------------------------------------

FileInfo InfoFromStat(const struct stat& st) {
  // Device and inode together tell one file from another, whatever its name. The changed time is
  // ctime, which also moves when rights or links change; it is not the creation time.
  FileInfo info;
  info.device = static_cast<std::uint64_t>(st.st_dev);
  info.inode = static_cast<std::uint64_t>(st.st_ino);
  info.size = static_cast<std::uint64_t>(st.st_size);
  info.modifiedS = st.st_mtim.tv_sec;
  info.modifiedNs = st.st_mtim.tv_nsec;
  info.changedS = st.st_ctim.tv_sec;
  info.changedNs = st.st_ctim.tv_nsec;
  info.regular = S_ISREG(st.st_mode);
  return info;
}

// Owns one descriptor, and -1 marks it as closed. Both RealDirectory::Open and OpenLockFile hand
// their descriptors over to this class.
class RealFile final : public File {
 public:
  RealFile(int fd, std::string what) : File(std::move(what)), fd_(fd) {}
  ~RealFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  RealFile(const RealFile&) = delete;
  RealFile& operator=(const RealFile&) = delete;

  // Keeps reading until the buffer is full or the file ends, so a count below size means the end
  // was reached. With 100 bytes asked for and 60 left, the first pread gives 60, the next gives 0,
  // and 60 is returned. An error after some bytes discards the count and returns only the error.
  Result<std::size_t> ReadAt(void* data, std::size_t size, std::uint64_t offset,
                             StatusCode onError) override {
    char* p = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::pread(fd_, p + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return Status::FromErrno(onError, what(), errno);
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  // One successful read is enough here, so the count may be short before the end of the data; only
  // 0 means the end for a nonzero size. It advances the descriptor's own position, which ReadAt
  // and WriteAt leave alone.
  Result<std::size_t> Read(void* data, std::size_t size, StatusCode onError) override {
    for (;;) {
      const ssize_t n = ::read(fd_, data, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return Status::FromErrno(onError, what(), errno);
    }
  }

  // pwrite may take only part of the data, so pointer, size and offset move on together until
  // nothing is left. After an error, an earlier part may already be in the file.
  Status WriteAt(const void* data, std::size_t size, std::uint64_t offset,
                 StatusCode onError) override {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      const ssize_t n = ::pwrite(fd_, p, size, static_cast<off_t>(offset));
      if (n < 0) {
        if (errno == EINTR) continue;
        return Status::FromErrno(onError, what(), errno);
      }
      p += n;
      size -= static_cast<std::size_t>(n);
      offset += static_cast<std::uint64_t>(n);
    }
    return Status::Ok();
  }

  Status Sync(StatusCode onError) override {
    // fsync answers EINVAL or EROFS for things that cannot be synced, such as some special files,
    // and those count as success.
    if (::fsync(fd_) != 0 && errno != EINVAL && errno != EROFS) {
      return Status::FromErrno(onError, what(), errno);
    }
    return Status::Ok();
  }

  Status Truncate(std::uint64_t size, StatusCode onError) override {
    if (::ftruncate(fd_, static_cast<off_t>(size)) != 0) {
      return Status::FromErrno(onError, what(), errno);
    }
    return Status::Ok();
  }

  Result<FileInfo> Info(StatusCode onError) override {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) return Status::FromErrno(onError, what(), errno);
    return InfoFromStat(st);
  }

  Status Close(StatusCode onError) override {
    // The member becomes -1 before the close, so neither a second Close nor the destructor can
    // close a number the system may have given to another file by then. EINTR is not retried for
    // the same reason: Linux has already released the descriptor.
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) {
      return Status::FromErrno(onError, what(), errno);
    }
    return Status::Ok();
  }

  void StartWriteOut(std::uint64_t offset, std::uint64_t size) override {
#if defined(__linux__)
    // Starts writing the range's dirty pages without waiting for them to reach the disk. It gives
    // no durability; Sync is still needed for that.
    static_cast<void>(::sync_file_range(fd_, static_cast<off_t>(offset), static_cast<off_t>(size),
                                        SYNC_FILE_RANGE_WRITE));
#else
    static_cast<void>(offset);
    static_cast<void>(size);
#endif
  }

  void AdviseSequential() override {
#if defined(POSIX_FADV_SEQUENTIAL)
    static_cast<void>(::posix_fadvise(fd_, 0, 0, POSIX_FADV_SEQUENTIAL));
#endif
  }

  // Returns false when the lock is held elsewhere, and an error only for real failures. A flock
  // lock belongs to the open file, not the process, so a second open of the same file is refused
  // even within this process. Closing the file releases it.
  Result<bool> TryLock(StatusCode onError) override {
    int locked = -1;
    do {
      locked = ::flock(fd_, LOCK_EX | LOCK_NB);
    } while (locked != 0 && errno == EINTR);
    if (locked == 0) return true;
    if (errno == EWOULDBLOCK) return false;
    return Status::FromErrno(onError, what(), errno);
  }

 private:
  int fd_;
};

// Names are resolved against the held descriptor, so relative names keep reaching the same folder
// even if it is renamed or the current directory changes.
class RealDirectory final : public Directory {
 public:
  explicit RealDirectory(int fd) : fd_(fd) {}
  ~RealDirectory() override { ::close(fd_); }
  RealDirectory(const RealDirectory&) = delete;
  RealDirectory& operator=(const RealDirectory&) = delete;

  Result<std::unique_ptr<File>> Open(const std::string& name, OpenMode mode, StatusCode onError,
                                     std::string what) override {
    // The label is what error messages show, both here and later from the File, which takes it
    // over.
    if (what.empty()) what = name;
    int flags = O_CLOEXEC;
    switch (mode) {
      // Non-blocking, so that opening a pipe without a writer cannot hang.
      case OpenMode::kRead: flags |= O_RDONLY | O_NONBLOCK; break;
      case OpenMode::kReadWrite: flags |= O_RDWR; break;
      // O_EXCL makes creation fail with EEXIST if the name is taken, even by a dangling link.
      case OpenMode::kCreateNew: flags |= O_RDWR | O_CREAT | O_EXCL; break;
    }
    int fd;
    do {
      fd = ::openat(fd_, name.c_str(), flags, 0644);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return Status::FromErrno(onError, what, errno);
    return std::unique_ptr<File>(std::make_unique<RealFile>(fd, std::move(what)));
  }

  bool Exists(const std::string& name) override {
    struct stat st {};
    // Links are not followed, so a dangling link exists here while InfoOf, which follows links,
    // fails on it. Any error reads as false.
    return ::fstatat(fd_, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
  }

  Result<FileInfo> InfoOf(const std::string& name, StatusCode onError) override {
    struct stat st {};
    if (::fstatat(fd_, name.c_str(), &st, 0) != 0) return Status::FromErrno(onError, name, errno);
    return InfoFromStat(st);
  }

  Status Remove(const std::string& name, StatusCode onError) override {
    if (::unlinkat(fd_, name.c_str(), 0) != 0) return Status::FromErrno(onError, name, errno);
    return Status::Ok();
  }

  // An existing target is replaced in one step: another process sees the old file or the new one,
  // never a missing name. The folder is not synced here; that is left to Sync().
  Status Replace(const std::string& from, const std::string& to, StatusCode onError,
                 const std::string& what) override {
    if (::renameat(fd_, from.c_str(), fd_, to.c_str()) != 0) {
      return Status::FromErrno(onError, what, errno);
    }
    return Status::Ok();
  }

  Status RenameNoReplace(const std::string& from, const std::string& to,
                         const std::string& fromPath, const std::string& toPath) override {
#if defined(__linux__) && defined(SYS_renameat2)
    constexpr unsigned kRenameNoReplace = 1;  // RENAME_NOREPLACE
    if (::syscall(SYS_renameat2, fd_, from.c_str(), fd_, to.c_str(), kRenameNoReplace) == 0) {
      Sync();
      return Status::Ok();
    }
    const int err = errno;
    // These three errors mean the kernel or file system may lack this rename, so the link fallback
    // is tried. Anything else, such as EEXIST for a taken name, is the final answer.
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP) {
      return Status::FromErrno(StatusCode::kRenameRefused, fromPath + " -> " + toPath, err);
    }
#endif
    // link() never replaces an existing name, so the fallback keeps the promise.
    if (::linkat(fd_, from.c_str(), fd_, to.c_str(), 0) != 0) {
      return Status::FromErrno(StatusCode::kRenameRefused, fromPath + " -> " + toPath, errno);
    }
    if (::unlinkat(fd_, from.c_str(), 0) != 0) {
      // The old name could not be removed, so the new one is taken back, leaving the file under
      // its old name only. The error is saved first because the second unlinkat may overwrite
      // errno.
      const int err2 = errno;
      ::unlinkat(fd_, to.c_str(), 0);
      return Status::FromErrno(StatusCode::kRenameRefused, fromPath, err2);
    }
    Sync();
    return Status::Ok();
  }

  void Sync() override { ::fsync(fd_); }

 private:
  int fd_;
};

// Opens a directory one component at a time, for a path longer than the
// system lets one call take.
int OpenDirectoryStepwise(const std::string& path) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
  std::size_t at = 0;
  // An absolute path starts at the root, any other at the current directory. Each later step opens
  // one name relative to the folder before it, so no call sees the whole path.
  int fd = ::open(!path.empty() && path[0] == '/' ? "/" : ".", kFlags);
  if (fd < 0) return -1;
  if (!path.empty() && path[0] == '/') at = 1;
  while (at < path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    // Empty parts from doubled or trailing slashes are skipped: "/a//b" opens "/", then "a", then
    // "b".
    if (end > at) {
      const int next = ::openat(fd, path.substr(at, end - at).c_str(), kFlags);
      // Saved because close may change errno, and OpenDirectory builds its message from errno
      // after this returns.
      const int err = errno;
      ::close(fd);
      if (next < 0) {
        errno = err;
        return -1;
      }
      fd = next;
    }
    at = end + 1;
  }
  return fd;
}

class RealFileSystemImpl final : public FileSystem {
 public:
  Result<std::unique_ptr<Directory>> OpenDirectory(const std::string& path,
                                                   StatusCode onError) override {
    // Both branches give a temporary string, and binding it to a const reference keeps it alive to
    // the end of the function.
    const std::string& at = path.empty() ? std::string(".") : path;
    int fd = ::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // If a single component is itself too long, the stepwise attempt fails too, and the message
    // then comes from that attempt's errno.
    if (fd < 0 && errno == ENAMETOOLONG) fd = OpenDirectoryStepwise(at);
    if (fd < 0) return Status::FromErrno(onError, at, errno);
    return std::unique_ptr<Directory>(std::make_unique<RealDirectory>(fd));
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  // Built on the first call, once even with several threads calling, and shared by all callers.
  static RealFileSystemImpl real;
  return real;
}

bool IsPathSeparator(char c) { return c == '/'; }

std::string JoinPath(const std::string& folder, const std::string& name) {
  // The slash is added unconditionally: "a/" and "b" give "a//b", which names the same file, but
  // an empty folder gives "/b", a path from the root.
  return folder + "/" + name;
}

bool FileExists(const std::string& path) {
  struct stat st {};
  // lstat looks at the name itself, so a dangling link counts as existing; IsRegularFile and
  // InfoOfPath follow links instead.
  return ::lstat(path.c_str(), &st) == 0;
}

bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

Result<FileInfo> InfoOfPath(const std::string& path, StatusCode onError) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return Status::FromErrno(onError, path, errno);
  return InfoFromStat(st);
}

Status CreateDirectories(const std::string& path, StatusCode onError) {
  std::error_code error;
  std::filesystem::create_directories(path, error);
  // The error decides, not the returned bool, which is also false when the folders already
  // existed.
  if (error) return Status::Error(onError, path + ": " + error.message());
  return Status::Ok();
}

Result<std::string> CanonicalPath(const std::string& path, StatusCode onError) {
  std::error_code error;
  // Resolves links, "." and "..", and fails if the path does not exist.
  const std::filesystem::path absolute = std::filesystem::canonical(path, error);
  if (error) return Status::Error(onError, path + ": " + error.message());
  return absolute.string();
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

void SyncDirectoryOf(const std::string& path) { SyncDirectory(DirectoryOf(path)); }

// True only if the whole file system holding dir was flushed. On false, the caller cannot count on
// anything having reached the disk.
bool SyncFileSystemOf(const std::string& dir) {
#if defined(__linux__)
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = ::syncfs(fd) == 0;
  ::close(fd);
  return synced;
#else
  static_cast<void>(dir);
  return false;
#endif
}

// The same two-stage rename as RealDirectory's, for paths taken from the current directory.
Status RenameNoReplace(const std::string& from, const std::string& to) {
#if defined(__linux__) && defined(SYS_renameat2)
  constexpr unsigned kRenameNoReplace = 1;  // RENAME_NOREPLACE
  if (::syscall(SYS_renameat2, AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), kRenameNoReplace) ==
      0) {
    SyncDirectoryOf(to);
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
    // Kept for the message, since undoing the link may overwrite errno.
    const int err2 = errno;
    ::unlink(to.c_str());
    return Status::FromErrno(StatusCode::kRenameRefused, from, err2);
  }
  SyncDirectoryOf(to);
  return Status::Ok();
}

// Like RealDirectory::Replace, this leaves the folder unsynced; SyncDirectoryOf does that.
Status ReplacePath(const std::string& from, const std::string& to, StatusCode onError) {
  if (::rename(from.c_str(), to.c_str()) != 0) return Status::FromErrno(onError, to, errno);
  return Status::Ok();
}

void RemovePath(const std::string& path) { ::unlink(path.c_str()); }

Result<std::string> CreateTemporaryBeside(const std::string& path, StatusCode onError) {
  // Being in the same folder keeps the file on the same file system, which a later rename onto
  // path needs. mkstemp fills in the X's in place and creates the file, so the returned name
  // belongs to an existing, empty, closed file that the caller must rename or remove.
  std::string temporary = path + ".XXXXXX";
  const int fd = ::mkstemp(temporary.data());
  if (fd < 0) return Status::FromErrno(onError, temporary, errno);
  // mkstemp's file is private to its owner; the file gets the usual rights.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  // fchmod does not apply the umask itself, so it is taken out here: a mask of 022 turns 0666 into
  // 0644.
  const bool opened = ::fchmod(fd, 0666 & ~mask) == 0;
  const int err = errno;
  ::close(fd);
  if (!opened) {
    ::unlink(temporary.c_str());
    return Status::FromErrno(onError, temporary, err);
  }
  return temporary;
}

// Only opens the file, creating it if needed; the lock is taken by calling TryLock on the result.
// The writable pointer is written without a check and must not be null.
Result<std::unique_ptr<File>> OpenLockFile(const std::string& path, StatusCode onError,
                                           bool* writable) {
  *writable = true;
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  } while (fd < 0 && errno == EINTR);
  // Without the right to write, an existing file can still be opened for reading, and flock
  // accepts such a descriptor.
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    const int err = errno;
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    // Reports why the first open failed, not the second, which might only say that the file is
    // missing.
    if (fd < 0) errno = err;
    *writable = false;
  }
  if (fd < 0) return Status::FromErrno(onError, path, errno);
  return std::unique_ptr<File>(std::make_unique<RealFile>(fd, path));
}

std::string CurrentDirectory() {
  std::vector<char> buffer(256);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) return buffer.data();
    // ERANGE means the buffer is too small, so it doubles and tries again: a 300-character path
    // fails at 256 and fits at 512. Any other error gives an empty string.
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
}

namespace {
// chdir one component at a time, for a path longer than the system lets one
// call take.
int ChangeDirectoryStepwise(const std::string& path) {
  std::size_t at = 0;
  if (!path.empty() && path[0] == '/') {
    if (::chdir("/") != 0) return -1;
    at = 1;
  }
  while (at < path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    // Each chdir starts from where the previous one arrived, so the names must be taken in order;
    // empty ones are skipped.
    if (end > at && ::chdir(path.substr(at, end - at).c_str()) != 0) return -1;
    at = end + 1;
  }
  return 0;
}
}  // namespace

Status ChangeCurrentDirectory(const std::string& path) {
  if (::chdir(path.c_str()) == 0) return Status::Ok();
  if (errno == ENAMETOOLONG && ChangeDirectoryStepwise(path) == 0) return Status::Ok();
  return Status::FromErrno(StatusCode::kIoError, path, errno);
}

// ---- The process ------------------------------------------------------------

long CurrentProcessId() { return static_cast<long>(::getpid()); }

std::string ProgramFileName() {
  char buffer[256] = {};
  const ssize_t got = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (got <= 0) return {};
  // readlink writes no terminator, so the length comes from its count.
  std::string path(buffer, static_cast<std::size_t>(got));
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string UserDataHome() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  // A relative XDG_DATA_HOME is ignored, as the XDG base directory specification asks, and HOME is
  // used instead. With neither usable, the result is empty.
  if (dataHome != nullptr && dataHome[0] == '/') return dataHome;
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return std::string(home) + "/.local/share";
  return {};
}

std::string EnvironmentText(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  // An unset variable and an empty one look the same to the caller.
  return value == nullptr ? std::string() : std::string(value);
}

std::string RegistryText(RegistryHive /*hive*/, const std::string& /*key*/,
                         const std::string& /*value*/) {
  // There is no registry here; the empty text is also what the Windows version returns for a
  // missing value.
  return {};
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

bool UtcCalendar(std::int64_t seconds, std::tm* parts) {
  const auto time = static_cast<std::time_t>(seconds);
  // Fails when the year does not fit in std::tm. The caller supplies the storage, so no static
  // buffer is shared between threads.
  return ::gmtime_r(&time, parts) != nullptr;
}

std::vector<std::string> ProgramArguments(int argc, const char* const* argv) {
  return std::vector<std::string>(argv, argv + argc);
}

Status OpenInDefaultBrowser(const std::string& path) {
  const char* chosen = std::getenv(kOpenerVariable);
  // An unset or empty variable selects xdg-open. The value is taken whole as a program name, with
  // no shell, so arguments written into it are not split off.
  const std::string opener = chosen != nullptr && chosen[0] != '\0' ? chosen : "xdg-open";
  // posix_spawnp wants non-const pointers, hence the casts. They point into opener and path, which
  // outlive the call, and the null ends the list.
  std::vector<char*> argv = {const_cast<char*>(opener.c_str()), const_cast<char*>(path.c_str()),
                             nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv.data(), environ);
  // posix_spawnp returns its error number instead of setting errno.
  if (spawned != 0) {
    return Status::Error(StatusCode::kIoError,
                         opener + " could not be started: " + std::strerror(spawned));
  }
  int status = 0;
  // Waits until the opener ends, which also reaps the child; a signal merely interrupts the wait,
  // so it is repeated.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) {
      return Status::Error(StatusCode::kIoError, opener + ": " + std::strerror(errno));
    }
  }
  // The exit code has meaning only after a normal exit, so WIFEXITED is tested first, here and in
  // the message.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return Status::Error(StatusCode::kIoError,
                         opener + " did not open " + path +
                             (WIFEXITED(status)
                                  ? " (exit code " + std::to_string(WEXITSTATUS(status)) + ")"
                                  : std::string(" (ended by a signal)")));
  }
  return Status::Ok();
}

// Nothing to set up here; the Windows version switches the console to UTF-8 and turns on escape
// sequences.
void PrepareConsole() {}

}  // namespace fragtally
