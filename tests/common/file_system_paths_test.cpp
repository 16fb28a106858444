// The file-system seam's files reached by path: the one atomic replace every
// writer uses, the rename that never replaces, the lock file, folders made
// with their parents, and the names taken apart.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "common/file_system.h"
#include "support/temp_dir.h"

namespace fragtally {
namespace {

using testing::TempDir;

// Checks the path functions of the file-system seam, mostly on real files in a temporary folder
// that each test makes for itself; only the splitting and joining of names works on strings alone.
// The tests write their files with ReplaceFileAtomically and read them back through Contents,
// which opens them in binary mode so that no line ending is translated. Many of the calls take the
// StatusCode that a failure is to carry, so the tests also check that the caller's code comes
// back.
std::string Contents(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct PathCase {
  const char* path;
  const char* directory;
  const char* name;
};

TEST(PathNames, DirectoryAndNameSplitAtTheLastSeparator) {
  // A bare name lies in ".", a file under the root keeps "/" as its folder, and a path that ends
  // in a separator has an empty name.
  const PathCase cases[] = {
      {"games.dat", ".", "games.dat"},
      {"/games.dat", "/", "games.dat"},
      {"a/b/games.dat", "a/b", "games.dat"},
      {"/a/b/", "/a/b", ""},
#ifdef _WIN32
      // Windows takes both separators, and joins with its own.
      {"a\\b.log", "a", "b.log"},
      {"C:\\q3\\baseq3\\qconsole.log", "C:\\q3\\baseq3", "qconsole.log"},
      {"a/b\\c.log", "a/b", "c.log"},
#else
      {"a\\b.log", ".", "a\\b.log"},  // a backslash is part of a name here
#endif
  };
  for (const PathCase& c : cases) {
    EXPECT_EQ(DirectoryOf(c.path), c.directory) << c.path;
    EXPECT_EQ(FileNameOf(c.path), c.name) << c.path;
  }
#ifdef _WIN32
  EXPECT_EQ(JoinPath("a/b", "c"), "a/b\\c");
  // The drive's root already ends in a separator, so no second one is put in.
  EXPECT_EQ(JoinPath("C:\\", "c"), "C:\\c");
#else
  EXPECT_EQ(JoinPath("a/b", "c"), "a/b/c");
#endif
}

TEST(ReplaceByPath, LeavesTheNewBytesAndNoTemporaryFile) {
  TempDir dir;
  const std::string path = (dir / "totals.dat").string();
  ASSERT_TRUE(ReplaceFileAtomically(path, "old", StatusCode::kIoError).ok());
  // The first call creates the file, this one replaces an existing one.
  ASSERT_TRUE(ReplaceFileAtomically(path, "new bytes", StatusCode::kIoError).ok());
  EXPECT_EQ(Contents(path), "new bytes");
  std::size_t files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    static_cast<void>(entry);
    ++files;
  }
  // A temporary file left beside the target would make this 2.
  EXPECT_EQ(files, 1u);
}

TEST(ReplaceByPath, AMissingFolderIsReportedByTheFilesName) {
  TempDir dir;
  const std::string path = (dir / "missing" / "page.html").string();
  const Status status = ReplaceFileAtomically(path, "x", StatusCode::kSettingsNotWritable);
  EXPECT_EQ(status.code(), StatusCode::kSettingsNotWritable);
  // rfind with position 0 can only match at the start, so this tests that the message begins with
  // the path the caller gave.
  EXPECT_EQ(status.message().rfind(path + ": ", 0), 0u) << status.message();
}

TEST(RenameByPath, NeverReplacesAnExistingTarget) {
  TempDir dir;
  const std::string from = (dir / "qconsole.log").string();
  const std::string to = (dir / "qconsole000.log").string();
  ASSERT_TRUE(ReplaceFileAtomically(from, "new", StatusCode::kIoError).ok());
  ASSERT_TRUE(ReplaceFileAtomically(to, "kept", StatusCode::kIoError).ok());
  // The refusal has its own code, and neither file may have changed after it.
  EXPECT_EQ(RenameNoReplace(from, to).code(), StatusCode::kRenameRefused);
  EXPECT_EQ(Contents(to), "kept");
  EXPECT_EQ(Contents(from), "new");
  // ReplacePath is the counterpart that does overwrite the target; the old name is gone
  // afterwards.
  ASSERT_TRUE(ReplacePath(from, to, StatusCode::kIoError).ok());
  EXPECT_EQ(Contents(to), "new");
  EXPECT_FALSE(FileExists(from));
}

TEST(FoldersByPath, AreMadeWithTheirParentsAndResolved) {
  TempDir dir;
  const std::string deep = (dir / "a" / "b" / "c").string();
  ASSERT_TRUE(CreateDirectories(deep, StatusCode::kIoError).ok());
  ASSERT_TRUE(CreateDirectories(deep, StatusCode::kIoError).ok());  // existing: no error
  const Result<std::string> canonical =
      CanonicalPath((dir / "a" / "b" / ".." / "b" / "c").string(), StatusCode::kLogNotReadable);
  ASSERT_TRUE(canonical.ok()) << canonical.status().ToString();
  // Compared with the standard library's answer and not with deep itself, because the temporary
  // folder's own path may run through a link.
  EXPECT_EQ(*canonical, std::filesystem::canonical(deep).string());
  EXPECT_EQ(CanonicalPath((dir / "none").string(), StatusCode::kLogNotReadable).status().code(),
            StatusCode::kLogNotReadable);
  // The path exists, but a folder is not a regular file.
  EXPECT_FALSE(IsRegularFile(deep));
}

TEST(LockFile, OneHolderAtATimeAndTheLockGoesWithTheFile) {
  TempDir dir;
  const std::string path = (dir / "fragtally.lock").string();
  bool writable = false;
  Result<std::unique_ptr<File>> first = OpenLockFile(path, StatusCode::kIoError, &writable);
  ASSERT_TRUE(first.ok());
  EXPECT_TRUE(writable);
  Result<std::unique_ptr<File>> second = OpenLockFile(path, StatusCode::kIoError, &writable);
  ASSERT_TRUE(second.ok());
  EXPECT_TRUE(*(*first)->TryLock(StatusCode::kIoError));
  // A lock held through another handle is an ordinary answer of false, not an error: the outer
  // star unwraps a result that has a value.
  EXPECT_FALSE(*(*second)->TryLock(StatusCode::kIoError));
  // Destroying the File gives up the lock with no separate unlock call, so the second handle can
  // now take it.
  first->reset();
  EXPECT_TRUE(*(*second)->TryLock(StatusCode::kIoError));
}

}  // namespace
}  // namespace fragtally
