#pragma once
// The file-system seam. Every file the store and the log import read or write
// is reached through a Directory that a FileSystem opened: the real one, or a
// test's (tests/support/test_file_systems.h: one held in memory, one that
// fails or ends the process after a number of written bytes). Files are
// opened by name inside their directory, so nothing depends on the process's
// current directory, and a directory of any length can be used.
//
// Failures carry the caller's StatusCode and a "what" (the name the user
// knows the file by), so that messages read the same whichever file system
// produced them.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "common/status.h"

namespace fragtally {

// What tells one state of a file from another, as the system reports it.
struct FileInfo {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedS = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedS = 0;
  std::int64_t changedNs = 0;
  bool regular = true;  // a regular file (not a directory, pipe or device)
};

// An open file. Reads and writes are positioned; Read reads on from where the
// last Read ended (for streaming a log).
class File {
 public:
  virtual ~File() = default;

  // Up to size bytes at offset; fewer only at the end of the file.
  virtual Result<std::size_t> ReadAt(void* data, std::size_t size, std::uint64_t offset,
                                     StatusCode onError) = 0;
  // The next up to size bytes; 0 at the end.
  virtual Result<std::size_t> Read(void* data, std::size_t size, StatusCode onError) = 0;
  // Writes all of size bytes at offset, or fails.
  virtual Status WriteAt(const void* data, std::size_t size, std::uint64_t offset,
                         StatusCode onError) = 0;
  virtual Status Sync(StatusCode onError) = 0;
  virtual Status Truncate(std::uint64_t size, StatusCode onError) = 0;
  virtual Result<FileInfo> Info(StatusCode onError) = 0;
  // Closes now and reports a failed close (which can carry a deferred write error).
  virtual Status Close(StatusCode onError) = 0;
  // Starts writing out a range already written, without waiting (write-behind);
  // a hint that a file system may ignore.
  virtual void StartWriteOut(std::uint64_t /*offset*/, std::uint64_t /*size*/) {}
  // The file will be read from start to end; a hint that a file system may ignore.
  virtual void AdviseSequential() {}
  // Takes the exclusive lock on the whole file without waiting: true when
  // taken, false when another holder has it. The lock goes with the file's
  // close, and the system drops it when the process ends however it ends.
  virtual Result<bool> TryLock(StatusCode onError) {
    static_cast<void>(onError);
    return true;
  }

  const std::string& what() const { return what_; }

 protected:
  explicit File(std::string what) : what_(std::move(what)) {}

 private:
  std::string what_;
};

enum class OpenMode {
  kRead,       // an existing file, for reading
  kReadWrite,  // an existing file, for reading and writing
  kCreateNew,  // a new file for reading and writing; fails when the name exists
};

// A folder whose files are opened by name (a name, not a path).
class Directory {
 public:
  virtual ~Directory() = default;

  // what names the file in messages; the name itself when empty.
  virtual Result<std::unique_ptr<File>> Open(const std::string& name, OpenMode mode,
                                             StatusCode onError, std::string what = {}) = 0;
  // Whether anything exists under name (no rights checked, links not followed).
  virtual bool Exists(const std::string& name) = 0;
  virtual Result<FileInfo> InfoOf(const std::string& name, StatusCode onError) = 0;
  virtual Status Remove(const std::string& name, StatusCode onError) = 0;
  // Renames from to to, replacing an existing to.
  virtual Status Replace(const std::string& from, const std::string& to, StatusCode onError,
                         const std::string& what) = 0;
  // Renames from to to and never replaces an existing to, even against a race.
  // An existing target, or a refused rename, gives kRenameRefused; the
  // message names fromPath -> toPath.
  virtual Status RenameNoReplace(const std::string& from, const std::string& to,
                                 const std::string& fromPath, const std::string& toPath) = 0;
  // Makes the directory's names durable; best effort.
  virtual void Sync() = 0;
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Opens the directory at path (relative to the current directory, or
  // absolute, of any length). Failures carry kIoError unless onError says.
  virtual Result<std::unique_ptr<Directory>> OpenDirectory(
      const std::string& path, StatusCode onError = StatusCode::kIoError) = 0;
};

// The system's own files.
FileSystem& RealFileSystem();

// Writes bytes to a new file beside name, flushes it, then renames it over
// name, so that name holds either the old or the new content, never a mix.
// Messages name the file as what.
Status ReplaceFileAtomically(Directory& directory, const std::string& name, std::string_view bytes,
                             StatusCode onError, const std::string& what);
// The same for a content written piece by piece: write is handed the new
// file and writes it from offset 0 (a file too large to hold in memory at
// once); its failure leaves name as it was.
Status ReplaceFileAtomically(Directory& directory, const std::string& name,
                             const std::function<Status(File&)>& write, StatusCode onError,
                             const std::string& what);

// Reads a whole file; a missing file is an error with code onError too.
Result<std::string> ReadWholeFile(Directory& directory, const std::string& name, StatusCode onError,
                                  const std::string& what);

// ---- Files reached by path ------------------------------------------------
// Paths are UTF-8 everywhere in the program; the system's implementation
// (file_system_posix.cpp, file_system_win32.cpp) turns them into what the
// system takes. '/' separates folders on every system; Windows takes '\\'
// as well.

// The separator this program puts between a directory and a file name.
inline constexpr char kPathSeparator = '/';

// Whether c separates folders in a path on this system.
bool IsPathSeparator(char c);

// The directory part of path ("." when it has none), for syncing a directory after a rename.
std::string DirectoryOf(const std::string& path);

// The last component of path (what follows its last separator).
std::string FileNameOf(const std::string& path);

// folder and name joined with this system's usual separator ('\\' on Windows).
std::string JoinPath(const std::string& folder, const std::string& name);

// An existence test only: true when anything exists at path (no rights checked).
bool FileExists(const std::string& path);

// True when path names a regular file (links followed).
bool IsRegularFile(const std::string& path);

// What the system tells of the file at path (links followed).
Result<FileInfo> InfoOfPath(const std::string& path, StatusCode onError);

// Creates the folder at path with its missing parents; an existing folder is
// no error. The message names path.
Status CreateDirectories(const std::string& path, StatusCode onError);

// The absolute path of an existing file, links resolved.
Result<std::string> CanonicalPath(const std::string& path, StatusCode onError);

// Opens the file at path; messages name path.
Result<std::unique_ptr<File>> OpenFileAt(const std::string& path, OpenMode mode,
                                         StatusCode onError);

// Reads a whole file. A missing file is an error with code onError too.
Result<std::string> ReadWholeFile(const std::string& path, StatusCode onError);

// ReplaceFileAtomically in the folder of path; messages name path.
Status ReplaceFileAtomically(const std::string& path, std::string_view bytes, StatusCode onError);

// Renames from to to, and never replaces an existing to, even against a race.
// An existing target gives kRenameRefused.
Status RenameNoReplace(const std::string& from, const std::string& to);

// Renames from to to, replacing an existing to; messages name to.
Status ReplacePath(const std::string& from, const std::string& to, StatusCode onError);

// Removes the file at path; best effort.
void RemovePath(const std::string& path);

// Flushes the file at path to the disk; messages name what.
Status SyncPath(const std::string& path, StatusCode onError, const std::string& what);

// Makes the names in path's directory durable; best effort.
void SyncDirectoryOf(const std::string& path);

// Makes everything written to the file system that holds the folder dir
// durable, file contents and names alike, in one call (Linux's syncfs).
// False where the system has no such call, or it fails: then each file
// must be synced on its own (SyncPath).
bool SyncFileSystemOf(const std::string& dir);

// Creates a new empty file beside path under a name no file has, readable and
// writable as the system's new files are, and returns its path.
Result<std::string> CreateTemporaryBeside(const std::string& path, StatusCode onError);

// Opens (creating it when missing) the file at path for a lock (File::TryLock).
// A file that may only be read is opened for reading; *writable tells which.
Result<std::unique_ptr<File>> OpenLockFile(const std::string& path, StatusCode onError,
                                           bool* writable);

// The process's current directory, of any length ("" when it cannot be read).
std::string CurrentDirectory();

// Makes path the process's current directory (a path of any length).
Status ChangeCurrentDirectory(const std::string& path);

}  // namespace fragtally
