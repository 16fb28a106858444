// The file-system seam on Windows. Paths are UTF-8 in the program and UTF-16
// at the system; a long path is handed over in its \\?\ form. Every file is
// opened sharing reading, writing and deleting with others, so that a file
// this program holds open can still be renamed or replaced, as on POSIX
// systems. Renames and replacements write through to the disk.

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// windows.h first: shellapi.h needs its types.
#include <shellapi.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <random>
#include <utility>
#include <vector>

#include "common/file_system.h"
#include "common/open_elsewhere.h"
#include "common/process.h"

namespace fragtally {
namespace {

// ---- Text and paths ---------------------------------------------------------

std::wstring WideFromUtf8(const std::string& text) {
  if (text.empty()) return {};
  const int size =
      ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

std::string Utf8FromWide(const wchar_t* text, std::size_t length) {
  if (length == 0) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                         nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), narrow.data(), size, nullptr,
                        nullptr);
  return narrow;
}

std::string Utf8FromWide(const std::wstring& text) {
  return Utf8FromWide(text.data(), text.size());
}

// The path as the system takes it: UTF-16, backslashes, and a long one
// absolute with the \\?\ prefix (which lifts the MAX_PATH limit).
std::wstring SystemPath(const std::string& path) {
  std::wstring wide = WideFromUtf8(path.empty() ? std::string(".") : path);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  if (wide.size() < 240 || wide.rfind(L"\\\\?\\", 0) == 0) return wide;
  const DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (size == 0) return wide;
  std::wstring full(size, L'\0');
  const DWORD got = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
  full.resize(got);
  if (full.rfind(L"\\\\", 0) == 0) return L"\\\\?\\UNC\\" + full.substr(2);
  return L"\\\\?\\" + full;
}

// The absolute form of a system path (for a rename's new name).
std::wstring FullSystemPath(const std::wstring& path) {
  if (path.rfind(L"\\\\?\\", 0) == 0) return path;
  const DWORD size = ::GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
  if (size == 0) return path;
  std::wstring full(size, L'\0');
  full.resize(::GetFullPathNameW(path.c_str(), size, full.data(), nullptr));
  return full;
}

// The POSIX error number nearest to a system error, so that messages read
// the same on every system.
int ErrnoOf(DWORD error) {
  switch (error) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_PATHNAME:
    case ERROR_INVALID_NAME: return ENOENT;
    case ERROR_ACCESS_DENIED:
    case ERROR_WRITE_PROTECT: return EACCES;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return EEXIST;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return EBUSY;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL: return ENOSPC;
    case ERROR_FILENAME_EXCED_RANGE: return ENAMETOOLONG;
    case ERROR_DIRECTORY: return ENOTDIR;
    case ERROR_NOT_SAME_DEVICE: return EXDEV;
    case ERROR_DIR_NOT_EMPTY: return ENOTEMPTY;
    default: return EIO;
  }
}

Status FromSystem(StatusCode code, const std::string& what, DWORD error) {
  const int err = ErrnoOf(error);
  if (err != EIO) return Status::FromErrno(code, what, err);
  return Status::Error(code, what + ": " + std::strerror(EIO) + " (Windows error " +
                                 std::to_string(error) + ")");
}

std::int64_t Seconds(LARGE_INTEGER time) {
  // 100 ns steps since 1601-01-01 to seconds since 1970-01-01.
  constexpr std::int64_t kUnixEpoch = 116444736000000000LL;
  return (time.QuadPart - kUnixEpoch) / 10000000;
}

std::int64_t Nanoseconds(LARGE_INTEGER time) {
  constexpr std::int64_t kUnixEpoch = 116444736000000000LL;
  std::int64_t rest = (time.QuadPart - kUnixEpoch) % 10000000;
  if (rest < 0) rest += 10000000;
  return rest * 100;
}

Result<FileInfo> InfoOfHandle(HANDLE handle, StatusCode onError, const std::string& what) {
  BY_HANDLE_FILE_INFORMATION byHandle{};
  FILE_BASIC_INFO basic{};
  if (!::GetFileInformationByHandle(handle, &byHandle) ||
      !::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic)) {
    return FromSystem(onError, what, ::GetLastError());
  }
  FileInfo info;
  info.device = byHandle.dwVolumeSerialNumber;
  info.inode = (static_cast<std::uint64_t>(byHandle.nFileIndexHigh) << 32) | byHandle.nFileIndexLow;
  info.size = (static_cast<std::uint64_t>(byHandle.nFileSizeHigh) << 32) | byHandle.nFileSizeLow;
  info.modifiedS = Seconds(basic.LastWriteTime);
  info.modifiedNs = Nanoseconds(basic.LastWriteTime);
  info.changedS = Seconds(basic.ChangeTime);
  info.changedNs = Nanoseconds(basic.ChangeTime);
  info.regular = (byHandle.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0 &&
                 ::GetFileType(handle) == FILE_TYPE_DISK;
  return info;
}

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle that only reads the file's attributes (a folder too).
HANDLE OpenForInfo(const std::string& path) {
  return ::CreateFileW(SystemPath(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// ---- The real file system ----------------------------------------------

// The writer's lock covers one byte far beyond any content: Windows' locks
// keep others from reading what they cover, and a waiter reads the holder's
// line at the start of the file.
constexpr DWORD kLockOffsetHigh = 0x40000000;

class RealFile final : public File {
 public:
  RealFile(HANDLE handle, std::string what) : File(std::move(what)), handle_(handle) {}
  ~RealFile() override {
    if (handle_ != INVALID_HANDLE_VALUE) ::CloseHandle(handle_);
  }
  RealFile(const RealFile&) = delete;
  RealFile& operator=(const RealFile&) = delete;

  Result<std::size_t> ReadAt(void* data, std::size_t size, std::uint64_t offset,
                             StatusCode onError) override {
    char* p = static_cast<char*>(data);
    std::size_t done = 0;
    while (done < size) {
      OVERLAPPED at = Place(offset + done);
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size - done, 1u << 30));
      DWORD got = 0;
      if (!::ReadFile(handle_, p + done, want, &got, &at)) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE) break;
        return FromSystem(onError, what(), error);
      }
      if (got == 0) break;
      done += got;
    }
    return done;
  }

  Result<std::size_t> Read(void* data, std::size_t size, StatusCode onError) override {
    // The stream keeps its own place: a positioned read moves the system's.
    const Result<std::size_t> got = ReadAt(data, size, readAt_, onError);
    if (got.ok()) readAt_ += *got;
    return got;
  }

  Status WriteAt(const void* data, std::size_t size, std::uint64_t offset,
                 StatusCode onError) override {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
      OVERLAPPED at = Place(offset);
      const DWORD want = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 30));
      DWORD put = 0;
      if (!::WriteFile(handle_, p, want, &put, &at)) {
        return FromSystem(onError, what(), ::GetLastError());
      }
      p += put;
      size -= put;
      offset += put;
    }
    return Status::Ok();
  }

  Status Sync(StatusCode onError) override {
    if (!::FlushFileBuffers(handle_)) {
      const DWORD error = ::GetLastError();
      // A file opened only for reading cannot be flushed and needs no flush.
      if (error != ERROR_ACCESS_DENIED && error != ERROR_INVALID_HANDLE) {
        return FromSystem(onError, what(), error);
      }
    }
    return Status::Ok();
  }

  Status Truncate(std::uint64_t size, StatusCode onError) override {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (!::SetFileInformationByHandle(handle_, FileEndOfFileInfo, &end, sizeof end)) {
      return FromSystem(onError, what(), ::GetLastError());
    }
    return Status::Ok();
  }

  Result<FileInfo> Info(StatusCode onError) override {
    return InfoOfHandle(handle_, onError, what());
  }

  Status Close(StatusCode onError) override {
    const HANDLE handle = std::exchange(handle_, INVALID_HANDLE_VALUE);
    if (handle != INVALID_HANDLE_VALUE && !::CloseHandle(handle)) {
      return FromSystem(onError, what(), ::GetLastError());
    }
    return Status::Ok();
  }

  Result<bool> TryLock(StatusCode onError) override {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    if (::LockFileEx(handle_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      return true;
    }
    const DWORD error = ::GetLastError();
    if (error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING) return false;
    return FromSystem(onError, what(), error);
  }

 private:
  static OVERLAPPED Place(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xffffffffu);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
  }

  HANDLE handle_;
  std::uint64_t readAt_ = 0;
};

class RealDirectory final : public Directory {
 public:
  explicit RealDirectory(std::string path) : path_(std::move(path)) {}

  Result<std::unique_ptr<File>> Open(const std::string& name, OpenMode mode, StatusCode onError,
                                     std::string what) override {
    if (what.empty()) what = name;
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    switch (mode) {
      case OpenMode::kRead: break;
      case OpenMode::kReadWrite: access |= GENERIC_WRITE; break;
      case OpenMode::kCreateNew:
        access |= GENERIC_WRITE;
        disposition = CREATE_NEW;
        break;
    }
    const HANDLE handle = ::CreateFileW(SystemPath(PathOf(name)).c_str(), access, kShareAll,
                                        nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
      const DWORD error = ::GetLastError();
      // Windows refuses a folder opened as a file as it refuses a file without
      // rights; the message says which, as on POSIX systems.
      const DWORD attributes = ::GetFileAttributesW(SystemPath(PathOf(name)).c_str());
      if (error == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES &&
          (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        return Status::FromErrno(onError, what, EISDIR);
      }
      return FromSystem(onError, what, error);
    }
    return std::unique_ptr<File>(std::make_unique<RealFile>(handle, std::move(what)));
  }

  bool Exists(const std::string& name) override { return FileExists(PathOf(name)); }

  Result<FileInfo> InfoOf(const std::string& name, StatusCode onError) override {
    return InfoOfPath(PathOf(name), onError);
  }

  Status Remove(const std::string& name, StatusCode onError) override {
    if (!::DeleteFileW(SystemPath(PathOf(name)).c_str())) {
      return FromSystem(onError, name, ::GetLastError());
    }
    return Status::Ok();
  }

  Status Replace(const std::string& from, const std::string& to, StatusCode onError,
                 const std::string& what) override {
    const Status moved = ReplacePath(PathOf(from), PathOf(to), onError);
    if (!moved.ok())
      return Status::Error(onError, what + moved.message().substr(PathOf(to).size()));
    return Status::Ok();
  }

  Status RenameNoReplace(const std::string& from, const std::string& to,
                         const std::string& fromPath, const std::string& toPath) override {
    if (!::MoveFileExW(SystemPath(PathOf(from)).c_str(), SystemPath(PathOf(to)).c_str(),
                       MOVEFILE_WRITE_THROUGH)) {
      return FromSystem(StatusCode::kRenameRefused, fromPath + " -> " + toPath, ::GetLastError());
    }
    return Status::Ok();
  }

  // Renames write through, and Windows has no flush of a folder's names.
  void Sync() override {}

 private:
  std::string PathOf(const std::string& name) const { return JoinPath(path_, name); }

  std::string path_;
};

class RealFileSystemImpl final : public FileSystem {
 public:
  Result<std::unique_ptr<Directory>> OpenDirectory(const std::string& path,
                                                   StatusCode onError) override {
    const std::string at = path.empty() ? std::string(".") : path;
    const DWORD attributes = ::GetFileAttributesW(SystemPath(at).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FromSystem(onError, at, ::GetLastError());
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
      return Status::FromErrno(onError, at, ENOTDIR);
    return std::unique_ptr<Directory>(std::make_unique<RealDirectory>(at));
  }
};

}  // namespace

FileSystem& RealFileSystem() {
  static RealFileSystemImpl real;
  return real;
}

bool IsPathSeparator(char c) { return c == '/' || c == '\\'; }

std::string JoinPath(const std::string& folder, const std::string& name) {
  if (!folder.empty() && IsPathSeparator(folder.back())) return folder + name;
  return folder + "\\" + name;
}

bool FileExists(const std::string& path) {
  return ::GetFileAttributesW(SystemPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

bool IsRegularFile(const std::string& path) {
  const Result<FileInfo> info = InfoOfPath(path, StatusCode::kIoError);
  return info.ok() && info->regular;
}

Result<FileInfo> InfoOfPath(const std::string& path, StatusCode onError) {
  const HANDLE handle = OpenForInfo(path);
  if (handle == INVALID_HANDLE_VALUE) return FromSystem(onError, path, ::GetLastError());
  Result<FileInfo> info = InfoOfHandle(handle, onError, path);
  ::CloseHandle(handle);
  return info;
}

Status CreateDirectories(const std::string& path, StatusCode onError) {
  std::error_code error;
  std::filesystem::create_directories(std::filesystem::path(SystemPath(path)), error);
  if (error) return Status::Error(onError, path + ": " + error.message());
  return Status::Ok();
}

Result<std::string> CanonicalPath(const std::string& path, StatusCode onError) {
  const HANDLE handle = OpenForInfo(path);
  if (handle == INVALID_HANDLE_VALUE) return FromSystem(onError, path, ::GetLastError());
  // Room for the longest path the system has: a smaller buffer is not
  // always answered with the size it needs (Wine answers ERROR_MORE_DATA).
  std::vector<wchar_t> buffer(32768);
  const DWORD got = ::GetFinalPathNameByHandleW(
      handle, buffer.data(), static_cast<DWORD>(buffer.size()), FILE_NAME_NORMALIZED);
  ::CloseHandle(handle);
  std::wstring full;
  if (got > 0 && got < buffer.size()) {
    full.assign(buffer.data(), got);
  } else {
    // The file exists (it was opened), but the system did not name it (Wine
    // names no path beyond MAX_PATH): its absolute path, links unresolved.
    full = FullSystemPath(SystemPath(path));
  }
  if (full.rfind(L"\\\\?\\UNC\\", 0) == 0) {
    full = L"\\\\" + full.substr(8);
  } else if (full.rfind(L"\\\\?\\", 0) == 0) {
    full = full.substr(4);
  }
  return Utf8FromWide(full);
}

Status RenameNoReplace(const std::string& from, const std::string& to) {
  // Without MOVEFILE_REPLACE_EXISTING the system refuses an existing target.
  if (!::MoveFileExW(SystemPath(from).c_str(), SystemPath(to).c_str(), MOVEFILE_WRITE_THROUGH)) {
    return FromSystem(StatusCode::kRenameRefused, from + " -> " + to, ::GetLastError());
  }
  return Status::Ok();
}

namespace {

// Renames from over to with POSIX semantics: the old file's name is freed at
// once even while a reader holds it open (its reader goes on reading the old
// bytes), as on POSIX systems. A system that does not know this rename
// (before Windows 10 1709, or a file system without it) fails; the caller
// then falls back to MoveFileExW, which refuses a target held open.
bool ReplaceHeldOpen(const std::wstring& from, const std::wstring& to) {
  const HANDLE handle = ::CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return false;
  // FILE_RENAME_INFO ends in the new name, of any length.
  const std::size_t nameBytes = to.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + nameBytes);
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(rename->FileName, to.data(), nameBytes);
  // FileRenameInfoEx, which MinGW's headers declare for newer targets only.
  constexpr auto kRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);
  const bool renamed = ::SetFileInformationByHandle(handle, kRenameInfoEx, rename,
                                                    static_cast<DWORD>(buffer.size())) != 0;
  if (renamed) ::FlushFileBuffers(handle);
  ::CloseHandle(handle);
  return renamed;
}

}  // namespace

Status ReplacePath(const std::string& from, const std::string& to, StatusCode onError) {
  const std::wstring source = SystemPath(from);
  const std::wstring target = SystemPath(to);
  if (::MoveFileExW(source.c_str(), target.c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return Status::Ok();
  }
  const DWORD error = ::GetLastError();
  // Refused because a reader holds the old file open.
  if ((error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION) &&
      !(::GetFileAttributesW(target.c_str()) & FILE_ATTRIBUTE_DIRECTORY) &&
      ReplaceHeldOpen(source, FullSystemPath(target))) {
    return Status::Ok();
  }
  return FromSystem(onError, to, error);
}

void RemovePath(const std::string& path) { ::DeleteFileW(SystemPath(path).c_str()); }

void SyncDirectoryOf(const std::string& /*path*/) {}

// Flushing a whole volume takes an administrator: each file is synced instead.
bool SyncFileSystemOf(const std::string& /*dir*/) { return false; }

Result<std::string> CreateTemporaryBeside(const std::string& path, StatusCode onError) {
  std::random_device random;
  DWORD error = ERROR_FILE_EXISTS;
  for (int attempt = 0; attempt < 100 && error == ERROR_FILE_EXISTS; ++attempt) {
    const std::string temporary = path + ".tmp" + std::to_string(random() % 1000000u);
    const HANDLE handle =
        ::CreateFileW(SystemPath(temporary).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      ::CloseHandle(handle);
      return temporary;
    }
    error = ::GetLastError();
  }
  return FromSystem(onError, path, error);
}

Result<std::unique_ptr<File>> OpenLockFile(const std::string& path, StatusCode onError,
                                           bool* writable) {
  *writable = true;
  const std::wstring system = SystemPath(path);
  HANDLE handle = ::CreateFileW(system.c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll, nullptr,
                                OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  DWORD error = ::GetLastError();
  if (handle == INVALID_HANDLE_VALUE && error == ERROR_ACCESS_DENIED) {
    handle = ::CreateFileW(system.c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) ::SetLastError(error);
    *writable = false;
  }
  if (handle == INVALID_HANDLE_VALUE) return FromSystem(onError, path, ::GetLastError());
  return std::unique_ptr<File>(std::make_unique<RealFile>(handle, path));
}

std::string CurrentDirectory() {
  const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
  if (size == 0) return {};
  std::wstring buffer(size, L'\0');
  const DWORD got = ::GetCurrentDirectoryW(size, buffer.data());
  if (got == 0 || got >= size) return {};
  buffer.resize(got);
  return Utf8FromWide(buffer);
}

Status ChangeCurrentDirectory(const std::string& path) {
  if (!::SetCurrentDirectoryW(SystemPath(path).c_str())) {
    return FromSystem(StatusCode::kIoError, path, ::GetLastError());
  }
  return Status::Ok();
}

// ---- A file another process writes --------------------------------------

Result<std::vector<FileHolder>> ProcessesHoldingOpen(const std::string& path) {
  // An open that lets nobody else write fails while another process has the
  // file open for writing, as the game keeps its log.
  const HANDLE handle = ::CreateFileW(SystemPath(path).c_str(), GENERIC_READ, FILE_SHARE_READ,
                                      nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  std::vector<FileHolder> holders;
  if (handle != INVALID_HANDLE_VALUE) {
    ::CloseHandle(handle);
    return holders;
  }
  const DWORD error = ::GetLastError();
  if (error != ERROR_SHARING_VIOLATION) return FromSystem(StatusCode::kIoError, path, error);
  holders.push_back({0, {}});
  return holders;
}

// ---- The process ------------------------------------------------------------

long CurrentProcessId() { return static_cast<long>(::GetCurrentProcessId()); }

std::string ProgramFileName() {
  std::vector<wchar_t> buffer(32768);
  const DWORD got = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  if (got == 0 || got >= buffer.size()) return {};
  const std::string path = Utf8FromWide(buffer.data(), got);
  return FileNameOf(path);
}

std::string UserDataHome() {
  std::vector<wchar_t> buffer(32768);
  const DWORD got =
      ::GetEnvironmentVariableW(L"LOCALAPPDATA", buffer.data(), static_cast<DWORD>(buffer.size()));
  if (got == 0 || got >= buffer.size()) return {};
  return Utf8FromWide(buffer.data(), got);
}

std::string EnvironmentText(const std::string& name) {
  const std::wstring wide = WideFromUtf8(name);
  std::vector<wchar_t> buffer(32768);
  const DWORD got =
      ::GetEnvironmentVariableW(wide.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
  if (got == 0 || got >= buffer.size()) return {};
  return Utf8FromWide(buffer.data(), got);
}

std::string RegistryText(RegistryHive hive, const std::string& key, const std::string& value) {
  const HKEY root = hive == RegistryHive::kCurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  // REG_SZ, and REG_EXPAND_SZ with its variables expanded (asking for
  // RRF_RT_REG_EXPAND_SZ itself would need RRF_NOEXPAND).
  DWORD flags = RRF_RT_REG_SZ;
  if (hive == RegistryHive::kLocalMachine) flags |= RRF_SUBKEY_WOW6432KEY;
  const std::wstring wideKey = WideFromUtf8(key);
  const std::wstring wideValue = WideFromUtf8(value);
  DWORD bytes = 0;
  if (::RegGetValueW(root, wideKey.c_str(), wideValue.c_str(), flags, nullptr, nullptr, &bytes) !=
          ERROR_SUCCESS ||
      bytes < sizeof(wchar_t)) {
    return {};
  }
  std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
  if (::RegGetValueW(root, wideKey.c_str(), wideValue.c_str(), flags, nullptr, text.data(),
                     &bytes) != ERROR_SUCCESS) {
    return {};
  }
  return Utf8FromWide(std::wstring(text.data()));
}

bool StandardErrorIsTerminal() {
  DWORD mode = 0;
  return ::GetConsoleMode(::GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
}

bool UtcCalendar(std::int64_t seconds, std::tm* parts) {
  const auto time = static_cast<std::time_t>(seconds);
  return ::gmtime_s(parts, &time) == 0;
}

std::vector<std::string> ProgramArguments(int argc, const char* const* argv) {
  int count = 0;
  wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
  std::vector<std::string> arguments;
  for (int i = 0; i < count; ++i) arguments.push_back(Utf8FromWide(std::wstring(wide[i])));
  ::LocalFree(wide);
  return arguments;
}

Status OpenInDefaultBrowser(const std::string& path) {
  std::vector<wchar_t> buffer(32768);
  const DWORD got = ::GetEnvironmentVariableW(WideFromUtf8(kOpenerVariable).c_str(), buffer.data(),
                                              static_cast<DWORD>(buffer.size()));
  if (got > 0 && got < buffer.size()) {
    // The program named, run with the path and waited for.
    std::wstring opener(buffer.data(), got);
    std::wstring command = L"\"" + opener + L"\" \"" + WideFromUtf8(path) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process)) {
      return Status::Error(StatusCode::kIoError, Utf8FromWide(opener) +
                                                     " could not be started (error " +
                                                     std::to_string(::GetLastError()) + ")");
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 1;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    if (code != 0) {
      return Status::Error(StatusCode::kIoError, Utf8FromWide(opener) + " did not open " + path +
                                                     " (exit code " + std::to_string(code) + ")");
    }
    return Status::Ok();
  }
  std::wstring wide = WideFromUtf8(path);
  for (wchar_t& c : wide) {
    if (c == L'/') c = L'\\';
  }
  // Above 32: done; the system's browser for .html opens the page.
  const auto result = reinterpret_cast<INT_PTR>(
      ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result <= 32) {
    return Status::Error(StatusCode::kIoError, "the default browser did not open " + path +
                                                   " (error " + std::to_string(result) + ")");
  }
  return Status::Ok();
}

void PrepareConsole() {
  ::SetConsoleOutputCP(CP_UTF8);
  // The progress line redraws itself with the terminal's escape sequences.
  const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
  DWORD mode = 0;
  if (::GetConsoleMode(error, &mode)) {
    ::SetConsoleMode(error, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
  }
}

}  // namespace fragtally
