// The Windows side of the file-system seam, run under Wine (or on Windows):
// the log's rotation never replaces, the atomic replace, the writer's lock
// between two processes, the running game's open log, and paths with
// characters beyond ASCII and beyond MAX_PATH.
//
// The program also plays the second process itself:
//   win32_seam_tests --hold-lock FILE READY STOP   takes the lock on FILE
//   win32_seam_tests --hold-open FILE READY STOP   holds FILE open as the game holds its log
// Each writes READY once it holds, and lets go when STOP appears (or when
// it is ended).

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "common/file_system.h"
#include "common/open_elsewhere.h"
#include "support/temp_dir.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

// A folder name with letters from three scripts.
const std::string kWideName =
    "Spieler \xC3\x9Cn\xC3\xAF\x63\xC3\xB8\x64\xC3\xA9 \xE3\x83\x87\xE3\x83\xBC\xE3\x82\xBF";

std::string Utf8(const fs::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

fs::path PathOf(const std::string& utf8) {
  return fs::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string Read(const std::string& path) {
  const Result<std::string> bytes = ReadWholeFile(path, StatusCode::kIoError);
  return bytes.ok() ? *bytes : "<" + bytes.status().ToString() + ">";
}

void Write(const std::string& path, const std::string& bytes) {
  const Status status = ReplaceFileAtomically(path, bytes, StatusCode::kIoError);
  ASSERT_TRUE(status.ok()) << status.ToString();
}

std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(PathOf(folder))) {
    names.push_back(Utf8(entry.path().filename()));
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::wstring Wide(const std::string& utf8) { return PathOf(utf8).wstring(); }

// ---- The second process --------------------------------------------------

std::wstring Quoted(const std::wstring& argument) { return L"\"" + argument + L"\""; }

// This program, started again in one of its roles.
class Child {
 public:
  Child(const wchar_t* role, const std::string& file, const std::string& folder)
      : ready_(folder + "\\ready"), stop_(folder + "\\stop") {
    std::vector<wchar_t> self(32768);
    ::GetModuleFileNameW(nullptr, self.data(), static_cast<DWORD>(self.size()));
    std::wstring line = Quoted(self.data()) + L" " + role + L" " + Quoted(Wide(file)) + L" " +
                        Quoted(Wide(ready_)) + L" " + Quoted(Wide(stop_));
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    started_ = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                &startup, &process_) != 0;
    if (started_) ::CloseHandle(process_.hThread);
  }
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;
  ~Child() {
    if (started_) {
      End();
      ::CloseHandle(process_.hProcess);
    }
  }

  // Whether the child holds what it was asked to, within a few seconds.
  bool Holds() const {
    for (int i = 0; started_ && i < 300; ++i) {
      if (FileExists(ready_)) return true;
      if (::WaitForSingleObject(process_.hProcess, 20) == WAIT_OBJECT_0) return false;
    }
    return false;
  }
  // Asks the child to let go, and waits until it has ended.
  void Stop() {
    Write(stop_, "");
    ::WaitForSingleObject(process_.hProcess, 10000);
  }
  // Ends the child at once, as a crash would.
  void End() {
    ::TerminateProcess(process_.hProcess, 9);
    ::WaitForSingleObject(process_.hProcess, 10000);
  }

 private:
  std::string ready_;
  std::string stop_;
  PROCESS_INFORMATION process_{};
  bool started_ = false;
};

int WaitForStop(const wchar_t* ready, const wchar_t* stop) {
  const HANDLE signal = ::CreateFileW(ready, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
  if (signal == INVALID_HANDLE_VALUE) return 3;
  ::CloseHandle(signal);
  for (int i = 0; i < 600 && ::GetFileAttributesW(stop) == INVALID_FILE_ATTRIBUTES; ++i) {
    ::Sleep(50);
  }
  return 0;
}

// ---- The log's rotation --------------------------------------------------

TEST(Win32Rotation, NeverReplacesAnExistingLog) {
  TempDir dir;
  const std::string folder = Utf8(dir.path());
  const std::string log = folder + "\\qconsole.log";
  const std::string moved = folder + "\\qconsole000.log";
  Write(log, "new games");
  Write(moved, "games parsed before");

  const Status refused = RenameNoReplace(log, moved);
  EXPECT_EQ(refused.code(), StatusCode::kRenameRefused) << refused.ToString();
  EXPECT_EQ(Read(log), "new games");
  EXPECT_EQ(Read(moved), "games parsed before");

  // The same through an opened folder, by name.
  Result<std::unique_ptr<Directory>> opened = RealFileSystem().OpenDirectory(folder);
  ASSERT_TRUE(opened.ok());
  const Status again = (*opened)->RenameNoReplace("qconsole.log", "qconsole000.log", log, moved);
  EXPECT_EQ(again.code(), StatusCode::kRenameRefused);
  EXPECT_NE(again.message().find("qconsole000.log"), std::string::npos) << again.message();
  EXPECT_EQ(Read(moved), "games parsed before");

  // A free name is taken, and the log is gone from its old one.
  ASSERT_TRUE((*opened)->RenameNoReplace("qconsole.log", "qconsole001.log", log, "").ok());
  EXPECT_EQ(Read(folder + "\\qconsole001.log"), "new games");
  EXPECT_FALSE(FileExists(log));
}

TEST(Win32Rotation, MovesALogTheGameStillHoldsOpenForReading) {
  // The parse reads the log through the seam while it moves it: the seam's
  // own handles share deleting, so the rename is not refused.
  TempDir dir;
  const std::string folder = Utf8(dir.path());
  Write(folder + "\\qconsole.log", "games");
  Result<std::unique_ptr<File>> reading =
      OpenFileAt(folder + "\\qconsole.log", OpenMode::kRead, StatusCode::kIoError);
  ASSERT_TRUE(reading.ok());
  EXPECT_TRUE(RenameNoReplace(folder + "\\qconsole.log", folder + "\\qconsole000.log").ok());
  char bytes[5];
  const Result<std::size_t> got = (*reading)->ReadAt(bytes, sizeof bytes, 0, StatusCode::kIoError);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(std::string(bytes, *got), "games");
}

// ---- The atomic replace --------------------------------------------------

// Wine's ntdll tells its version; Windows' does not.
bool UnderWine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

TEST(Win32Replace, LeavesTheNewBytesAndNoTemporaryFile) {
  TempDir dir;
  const std::string folder = Utf8(dir.path());
  const std::string path = folder + "\\totals.dat";
  Write(path, "old bytes, longer than the new");
  Write(path, "new");
  EXPECT_EQ(Read(path), "new");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"totals.dat"});
}

TEST(Win32Replace, AReaderHoldingTheOldFileDoesNotKeepItFromBeingReplaced) {
  if (UnderWine()) {
    GTEST_SKIP() << "Wine 8 has no rename with POSIX semantics (FileRenameInfoEx)";
  }
  TempDir dir;
  const std::string folder = Utf8(dir.path());
  const std::string path = folder + "\\totals.dat";
  Write(path, "old bytes");
  Result<std::unique_ptr<File>> reader = OpenFileAt(path, OpenMode::kRead, StatusCode::kIoError);
  ASSERT_TRUE(reader.ok());
  Write(path, "new");
  EXPECT_EQ(Read(path), "new");
  char bytes[9];
  const Result<std::size_t> got = (*reader)->ReadAt(bytes, sizeof bytes, 0, StatusCode::kIoError);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(std::string(bytes, *got), "old bytes");
  EXPECT_EQ(Names(folder), std::vector<std::string>{"totals.dat"});
}

TEST(Win32Replace, AFailedReplaceKeepsTheOldFileAndLeavesNoTemporary) {
  TempDir dir;
  const std::string folder = Utf8(dir.path());
  ASSERT_TRUE(CreateDirectories(folder + "\\games.dat", StatusCode::kIoError).ok());
  const Status status = ReplaceFileAtomically(folder + "\\games.dat", "x", StatusCode::kIoError);
  EXPECT_FALSE(status.ok());
  EXPECT_EQ(status.message().rfind(folder + "\\games.dat", 0), 0u) << status.message();
  EXPECT_EQ(Names(folder), std::vector<std::string>{"games.dat"});
  EXPECT_TRUE(fs::is_directory(PathOf(folder + "\\games.dat")));
}

// ---- The writer's lock ---------------------------------------------------

Result<bool> TakeLock(const std::string& path, std::unique_ptr<File>& held) {
  bool writable = false;
  Result<std::unique_ptr<File>> file = OpenLockFile(path, StatusCode::kIoError, &writable);
  if (!file.ok()) return file.status();
  const Result<bool> taken = (*file)->TryLock(StatusCode::kIoError);
  if (taken.ok() && *taken) held = std::move(*file);
  return taken;
}

TEST(Win32Lock, IsHeldAgainstASecondProcessAndFreedWhenItEnds) {
  TempDir dir;
  const std::string folder = Utf8(dir.path()) + "\\" + kWideName;
  ASSERT_TRUE(CreateDirectories(folder, StatusCode::kIoError).ok());
  const std::string lock = folder + "\\fragtally.lock";
  {
    Child holder(L"--hold-lock", lock, folder);
    ASSERT_TRUE(holder.Holds());
    std::unique_ptr<File> mine;
    const Result<bool> taken = TakeLock(lock, mine);
    ASSERT_TRUE(taken.ok()) << taken.status().ToString();
    EXPECT_FALSE(*taken) << "taken while another process holds it";
    // The lock keeps no one from reading the file's first bytes (the holder's line).
    EXPECT_EQ(Read(lock), "held by the child\n");
    holder.End();  // the system lets go of a dead process's lock
    const Result<bool> after = TakeLock(lock, mine);
    ASSERT_TRUE(after.ok());
    EXPECT_TRUE(*after) << "not freed when its holder ended";
  }
  {
    // Held here: the other process finds it taken.
    std::unique_ptr<File> mine;
    ASSERT_TRUE(TakeLock(lock, mine).ok());
    ASSERT_NE(mine, nullptr);
    Child second(L"--hold-lock", lock, folder + "\\..");
    EXPECT_FALSE(second.Holds()) << "a second process took a held lock";
  }
}

// ---- The running game's log ----------------------------------------------

TEST(Win32OpenElsewhere, ALogHeldOpenForWritingHasAHolder) {
  TempDir dir;
  const std::string folder = Utf8(dir.path()) + "\\" + kWideName;
  ASSERT_TRUE(CreateDirectories(folder, StatusCode::kIoError).ok());
  const std::string log = folder + "\\qconsole.log";
  Write(log, "logfile opened\n");

  Result<std::vector<FileHolder>> before = ProcessesHoldingOpen(log);
  ASSERT_TRUE(before.ok());
  EXPECT_TRUE(before->empty());
  {
    // This program's own reading handle is no game.
    Result<std::unique_ptr<File>> reading = OpenFileAt(log, OpenMode::kRead, StatusCode::kIoError);
    ASSERT_TRUE(reading.ok());
    Result<std::vector<FileHolder>> own = ProcessesHoldingOpen(log);
    ASSERT_TRUE(own.ok());
    EXPECT_TRUE(own->empty());
  }
  Child game(L"--hold-open", log, folder);
  ASSERT_TRUE(game.Holds());
  Result<std::vector<FileHolder>> held = ProcessesHoldingOpen(log);
  ASSERT_TRUE(held.ok()) << held.status().ToString();
  EXPECT_EQ(held->size(), 1u);
  game.Stop();
  Result<std::vector<FileHolder>> after = ProcessesHoldingOpen(log);
  ASSERT_TRUE(after.ok());
  EXPECT_TRUE(after->empty());

  const Result<std::vector<FileHolder>> missing = ProcessesHoldingOpen(folder + "\\none.log");
  EXPECT_FALSE(missing.ok());
}

// ---- Names beyond ASCII and paths beyond MAX_PATH ------------------------

TEST(Win32Paths, NamesBeyondAsciiReachTheSystemAsTheirLetters) {
  TempDir dir;
  const std::string folder = Utf8(dir.path()) + "\\" + kWideName + "\\baseq3";
  ASSERT_TRUE(CreateDirectories(folder, StatusCode::kIoError).ok());
  const std::string file = folder + "\\\xC3\xBC.log";
  Write(file, "bytes");
  // The system shows the folder under its letters, as Explorer would.
  EXPECT_TRUE(fs::is_regular_file(dir.path() / PathOf(kWideName) / L"baseq3" / L"\u00FC.log"));
  EXPECT_EQ(Read(file), "bytes");
  const Result<FileInfo> info = InfoOfPath(file, StatusCode::kIoError);
  ASSERT_TRUE(info.ok());
  EXPECT_EQ(info->size, 5u);
  EXPECT_TRUE(IsRegularFile(file));
  const Result<std::string> canonical = CanonicalPath(file, StatusCode::kIoError);
  ASSERT_TRUE(canonical.ok()) << canonical.status().ToString();
  EXPECT_NE(canonical->find(kWideName + "\\baseq3\\\xC3\xBC.log"), std::string::npos) << *canonical;
  // Both separators lead to the same file.
  EXPECT_EQ(Read(Utf8(dir.path()) + "/" + kWideName + "/baseq3/\xC3\xBC.log"), "bytes");
}

TEST(Win32Paths, PathsLongerThanMaxPathWork) {
  TempDir dir;
  std::string folder = Utf8(dir.path());
  for (int i = 0; i < 4; ++i) folder += "\\" + std::string(90, static_cast<char>('a' + i));
  folder += "\\" + kWideName;
  ASSERT_GT(folder.size(), 400u);
  ASSERT_TRUE(CreateDirectories(folder, StatusCode::kIoError).ok());
  const std::string log = folder + "\\qconsole.log";
  Write(log, "a long way down");
  Write(log, "replaced a long way down");
  EXPECT_EQ(Read(log), "replaced a long way down");
  EXPECT_TRUE(FileExists(log));
  EXPECT_TRUE(RenameNoReplace(log, folder + "\\qconsole000.log").ok());
  EXPECT_FALSE(FileExists(log));
  const Result<std::string> canonical =
      CanonicalPath(folder + "\\qconsole000.log", StatusCode::kIoError);
  ASSERT_TRUE(canonical.ok()) << canonical.status().ToString();
  EXPECT_EQ(canonical->rfind("\\\\?\\", 0), std::string::npos) << "the system's prefix shown";
  Result<std::unique_ptr<Directory>> opened = RealFileSystem().OpenDirectory(folder);
  ASSERT_TRUE(opened.ok());
  EXPECT_TRUE((*opened)->Exists("qconsole000.log"));
  // A relative long path, from a current folder inside the tree.
  const std::string start = CurrentDirectory();
  ASSERT_TRUE(ChangeCurrentDirectory(Utf8(dir.path())).ok());
  const std::string relative = folder.substr(Utf8(dir.path()).size() + 1) + "\\qconsole000.log";
  EXPECT_EQ(Read(relative), "replaced a long way down");
  ASSERT_TRUE(ChangeCurrentDirectory(start).ok());
}

}  // namespace
}  // namespace fragtally

int wmain(int argc, wchar_t** argv) {
  if (argc == 5 && std::wstring(argv[1]) == L"--hold-lock") {
    fragtally::Result<std::unique_ptr<fragtally::File>> file = [&] {
      bool writable = false;
      return fragtally::OpenLockFile(fragtally::Utf8(std::filesystem::path(argv[2])),
                                     fragtally::StatusCode::kIoError, &writable);
    }();
    if (!file.ok()) return 2;
    const fragtally::Result<bool> taken = (*file)->TryLock(fragtally::StatusCode::kIoError);
    if (!taken.ok() || !*taken) return 1;
    const std::string line = "held by the child\n";
    if (!(*file)->WriteAt(line.data(), line.size(), 0, fragtally::StatusCode::kIoError).ok()) {
      return 2;
    }
    return fragtally::WaitForStop(argv[3], argv[4]);
  }
  if (argc == 5 && std::wstring(argv[1]) == L"--hold-open") {
    // As the game's C library opens its log for writing: others may read and write.
    const HANDLE log = ::CreateFileW(argv[2], GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (log == INVALID_HANDLE_VALUE) return 2;
    const int code = fragtally::WaitForStop(argv[3], argv[4]);
    ::CloseHandle(log);
    return code;
  }
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
