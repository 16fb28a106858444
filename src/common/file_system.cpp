#include "common/file_system.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <utility>

#if defined(__linux__)
#include <sys/syscall.h>
#endif

namespace fragtally {
namespace {

// ---- The real file system ----------------------------------------------

FileInfo InfoFromStat(const struct stat& st) {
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

class RealFile final : public File {
 public:
  RealFile(int fd, std::string what) : File(std::move(what)), fd_(fd) {}
  ~RealFile() override {
    if (fd_ >= 0) ::close(fd_);
  }
  RealFile(const RealFile&) = delete;
  RealFile& operator=(const RealFile&) = delete;

  Result<std::size_t> ReadAt(void* data, std::size_t size, std::uint64_t offset,
                             StatusCode onError) override {
    char* p = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n =
          ::pread(fd_, p + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0) {
        if (errno == EINTR) continue;
        return Status::FromErrno(onError, what(), errno);
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    }
    return done;
  }

  Result<std::size_t> Read(void* data, std::size_t size, StatusCode onError) override {
    for (;;) {
      const ssize_t n = ::read(fd_, data, size);
      if (n >= 0) return static_cast<std::size_t>(n);
      if (errno != EINTR) return Status::FromErrno(onError, what(), errno);
    }
  }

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
    const int fd = std::exchange(fd_, -1);
    if (fd >= 0 && ::close(fd) != 0 && errno != EINTR) {
      return Status::FromErrno(onError, what(), errno);
    }
    return Status::Ok();
  }

  void StartWriteOut(std::uint64_t offset, std::uint64_t size) override {
#if defined(__linux__)
    static_cast<void>(::sync_file_range(fd_, static_cast<off_t>(offset),
                                        static_cast<off_t>(size), SYNC_FILE_RANGE_WRITE));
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

 private:
  int fd_;
};

class RealDirectory final : public Directory {
 public:
  explicit RealDirectory(int fd) : fd_(fd) {}
  ~RealDirectory() override { ::close(fd_); }
  RealDirectory(const RealDirectory&) = delete;
  RealDirectory& operator=(const RealDirectory&) = delete;

  Result<std::unique_ptr<File>> Open(const std::string& name, OpenMode mode, StatusCode onError,
                                     std::string what) override {
    if (what.empty()) what = name;
    int flags = O_CLOEXEC;
    switch (mode) {
      // Non-blocking, so that opening a pipe without a writer cannot hang.
      case OpenMode::kRead: flags |= O_RDONLY | O_NONBLOCK; break;
      case OpenMode::kReadWrite: flags |= O_RDWR; break;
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
    if (err != EINVAL && err != ENOSYS && err != ENOTSUP) {
      return Status::FromErrno(StatusCode::kRenameRefused, fromPath + " -> " + toPath, err);
    }
#endif
    // link() never replaces an existing name, so the fallback keeps the promise.
    if (::linkat(fd_, from.c_str(), fd_, to.c_str(), 0) != 0) {
      return Status::FromErrno(StatusCode::kRenameRefused, fromPath + " -> " + toPath, errno);
    }
    if (::unlinkat(fd_, from.c_str(), 0) != 0) {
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
  int fd = ::open(!path.empty() && path[0] == '/' ? "/" : ".", kFlags);
  if (fd < 0) return -1;
  if (!path.empty() && path[0] == '/') at = 1;
  while (at < path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at) {
      const int next = ::openat(fd, path.substr(at, end - at).c_str(), kFlags);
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
    const std::string& at = path.empty() ? std::string(".") : path;
    int fd = ::open(at.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0 && errno == ENAMETOOLONG) fd = OpenDirectoryStepwise(at);
    if (fd < 0) return Status::FromErrno(onError, at, errno);
    return std::unique_ptr<Directory>(std::make_unique<RealDirectory>(fd));
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  static RealFileSystemImpl real;
  return real;
}

Status ReplaceFileAtomically(Directory& directory, const std::string& name,
                             std::string_view bytes, StatusCode onError,
                             const std::string& what) {
  std::random_device random;
  std::string suffix;
  Result<std::unique_ptr<File>> file = Status::Error(onError, what);
  for (int attempt = 0; attempt < 100; ++attempt) {
    suffix = ".tmp" + std::to_string(random() % 1000000u);
    // Messages name the file the user knows, never the temporary one.
    file = directory.Open(name + suffix, OpenMode::kCreateNew, onError, what);
    if (file.ok() || directory.Exists(name + suffix) == false) break;
  }
  if (!file.ok()) return file.status();
  Status status = (*file)->WriteAt(bytes.data(), bytes.size(), 0, onError);
  if (status.ok()) status = (*file)->Sync(onError);
  if (status.ok()) status = (*file)->Close(onError);
  if (status.ok()) status = directory.Replace(name + suffix, name, onError, what);
  if (!status.ok()) {
    static_cast<void>(directory.Remove(name + suffix, onError));
    return status;
  }
  directory.Sync();
  return Status::Ok();
}

Result<std::string> ReadWholeFile(Directory& directory, const std::string& name,
                                  StatusCode onError, const std::string& what) {
  Result<std::unique_ptr<File>> file = directory.Open(name, OpenMode::kRead, onError, what);
  if (!file.ok()) return file.status();
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const Result<std::size_t> n = (*file)->Read(buffer, sizeof buffer, onError);
    if (!n.ok()) return n.status();
    if (*n == 0) break;
    bytes.append(buffer, *n);
  }
  return bytes;
}

}  // namespace fragtally
