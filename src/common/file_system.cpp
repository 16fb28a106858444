/*
 * Builds whole-file reads, atomic replacement and path-based access on top of the Directory and
 * File interfaces. The path functions split a path with DirectoryOf and FileNameOf, open the
 * folder, then pass the bare name to the Directory, with the full path as the name for messages.
 * Replacement goes through a temporary file in the same folder, whose steps must stay in order:
 * write, sync, close, rename, then sync the folder.
 */
#include "common/file_system.h"

#include <random>
#include <utility>

namespace fragtally {

Status ReplaceFileAtomically(Directory& directory, const std::string& name, std::string_view bytes,
                             StatusCode onError, const std::string& what) {
  return ReplaceFileAtomically(
      directory, name,
      [&](File& file) { return file.WriteAt(bytes.data(), bytes.size(), 0, onError); }, onError,
      what);
}

Status ReplaceFileAtomically(Directory& directory, const std::string& name,
                             const std::function<Status(File&)>& write, StatusCode onError,
                             const std::string& what) {
  std::random_device random;
  std::string suffix;
  // Only a starting value, as a Result must hold something; the first attempt overwrites it.
  Result<std::unique_ptr<File>> file = Status::Error(onError, what);
  for (int attempt = 0; attempt < 100; ++attempt) {
    suffix = ".tmp" + std::to_string(random() % 1000000u);
    // Messages name the file the user knows, never the temporary one.
    file = directory.Open(name + suffix, OpenMode::kCreateNew, onError, what);
    // Another suffix helps only when this one is taken. If the open failed and nothing has that
    // name, the cause lies elsewhere, such as missing rights, and the loop ends with that error.
    if (file.ok() || directory.Exists(name + suffix) == false) break;
  }
  if (!file.ok()) return file.status();
  Status status = write(**file);
  // The content must reach the disk before the rename, or a crash could leave name pointing at a
  // file with missing data.
  if (status.ok()) status = (*file)->Sync(onError);
  if (status.ok()) status = (*file)->Close(onError);
  if (status.ok()) status = directory.Replace(name + suffix, name, onError, what);
  if (!status.ok()) {
    // The removal's own result is dropped so that the caller gets the first failure.
    static_cast<void>(directory.Remove(name + suffix, onError));
    return status;
  }
  // By now name holds the new content; this makes the rename itself durable.
  directory.Sync();
  return Status::Ok();
}

Result<std::string> ReadWholeFile(Directory& directory, const std::string& name, StatusCode onError,
                                  const std::string& what) {
  Result<std::unique_ptr<File>> file = directory.Open(name, OpenMode::kRead, onError, what);
  if (!file.ok()) return file.status();
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const Result<std::size_t> n = (*file)->Read(buffer, sizeof buffer, onError);
    // A failure partway drops what was read, so a caller never gets part of a file as a success.
    if (!n.ok()) return n.status();
    if (*n == 0) break;
    bytes.append(buffer, *n);
  }
  return bytes;
}

// Examples: "a/b.txt" gives "a", "b.txt" gives ".", and "/b.txt" gives "/", since cutting that
// separator would leave an empty path.
std::string DirectoryOf(const std::string& path) {
  std::size_t slash = path.size();
  while (slash > 0 && !IsPathSeparator(path[slash - 1])) --slash;
  if (slash == 0) return ".";
  if (slash == 1) return std::string(1, path[0]);
  return path.substr(0, slash - 1);
}

// A path that ends in a separator gives an empty name.
std::string FileNameOf(const std::string& path) {
  std::size_t slash = path.size();
  while (slash > 0 && !IsPathSeparator(path[slash - 1])) --slash;
  return path.substr(slash);
}

namespace {

// The directory of path, opened; a failure names path itself, as the file
// the caller asked for.
Result<std::unique_ptr<Directory>> OpenDirectoryOf(const std::string& path, StatusCode onError) {
  const std::string folder = DirectoryOf(path);
  Result<std::unique_ptr<Directory>> directory = RealFileSystem().OpenDirectory(folder, onError);
  if (directory.ok()) return directory;
  std::string message = directory.status().message();
  // With folder "logs" and path "logs/a.txt", "logs: reason" becomes "logs/a.txt: reason". A
  // message that starts differently is kept as it is.
  if (message.compare(0, folder.size() + 1, folder + ":") == 0) {
    message.replace(0, folder.size(), path);
  }
  return Status::Error(directory.status().code(), message);
}

}  // namespace

Result<std::unique_ptr<File>> OpenFileAt(const std::string& path, OpenMode mode,
                                         StatusCode onError) {
  Result<std::unique_ptr<Directory>> directory = OpenDirectoryOf(path, onError);
  if (!directory.ok()) return directory.status();
  // The Directory is destroyed on return while the File lives on, so a File must not need its
  // Directory.
  return (*directory)->Open(FileNameOf(path), mode, onError, path);
}

Status SyncPath(const std::string& path, StatusCode onError, const std::string& what) {
  Result<std::unique_ptr<File>> file = OpenFileAt(path, OpenMode::kReadWrite, onError);
  // Swaps the leading path for what and keeps the rest; this relies on the message beginning with
  // path.
  if (!file.ok()) return Status::Error(onError, what + file.status().message().substr(path.size()));
  Status status = (*file)->Sync(onError);
  if (status.ok()) status = (*file)->Close(onError);
  return status;
}

Result<std::string> ReadWholeFile(const std::string& path, StatusCode onError) {
  Result<std::unique_ptr<Directory>> directory = OpenDirectoryOf(path, onError);
  if (!directory.ok()) return directory.status();
  return ReadWholeFile(**directory, FileNameOf(path), onError, path);
}

Status ReplaceFileAtomically(const std::string& path, std::string_view bytes, StatusCode onError) {
  Result<std::unique_ptr<Directory>> directory = OpenDirectoryOf(path, onError);
  if (!directory.ok()) return directory.status();
  return ReplaceFileAtomically(**directory, FileNameOf(path), bytes, onError, path);
}

}  // namespace fragtally
