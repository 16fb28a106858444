/*
 * Checks that the working directory can be saved and returned to whatever the length of its path,
 * and that a lost directory is reported by name. The tests move the process's one current
 * directory with chdir, so each saves where it stands, moves elsewhere and only then restores.
 */
#include "files/start_directory.h"
#include "common/file_io.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace fragtally {
namespace {

using testing::ScopedTempDir;

// Makes and enters a chain of directories until the current path is longer
// than length; returns that path.
std::string EnterDeepDirectory(std::size_t length) {
  const std::string step(200, 'd');
  // Each step adds 201 characters, the separator and the name. The chdir is relative, so its
  // argument stays short even when the whole path passes 4096. With length 0 the loop doesn't run
  // and the path is the one already current.
  while (CurrentDirectory().size() <= length) {
    std::filesystem::create_directory(step);
    if (::chdir(step.c_str()) != 0) return {};
  }
  return CurrentDirectory();
}

struct Depth {
  const char* name;
  std::size_t longer_than;
};

class StartDirectoryDepth : public ::testing::TestWithParam<Depth> {};

TEST_P(StartDirectoryDepth, IsRestoredWhateverItsLength) {
  ScopedTempDir dir;
  const std::string deep = EnterDeepDirectory(GetParam().longer_than);
  ASSERT_GT(deep.size(), GetParam().longer_than);
  SaveStartDirectory();
  EXPECT_EQ(StartDirectory(), deep);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  ASSERT_TRUE(RestoreStartDirectory().ok());
  EXPECT_EQ(CurrentDirectory(), deep);
  EXPECT_EQ(std::filesystem::current_path().string(), deep);
  ASSERT_EQ(::chdir(dir.path().c_str()), 0);
}

// 255 is the longest path the old fixed buffer held; 4096 the longest a
// single system call accepts here.
INSTANTIATE_TEST_SUITE_P(Table, StartDirectoryDepth,
                         ::testing::Values(Depth{"Short", 0}, Depth{"BeyondOldBuffer", 255},
                                           Depth{"BeyondPathMax", 4096}),
                         [](const ::testing::TestParamInfo<Depth>& p) { return p.param.name; });

TEST(StartDirectoryFailure, AVanishedDirectoryIsReported) {
  std::string gone;
  {
    // The inner block ends dir's life, and "gone" with it, before the restore is tried.
    ScopedTempDir dir;
    std::filesystem::create_directory("gone");
    ASSERT_EQ(::chdir("gone"), 0);
    SaveStartDirectory();
    gone = StartDirectory();
    ASSERT_EQ(::chdir(dir.path().c_str()), 0);
  }
  const Status status = RestoreStartDirectory();
  EXPECT_EQ(status.code(), StatusCode::kIoError);
  EXPECT_NE(status.message().find(gone), std::string::npos);
}

}  // namespace
}  // namespace fragtally
