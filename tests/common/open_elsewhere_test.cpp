// Whether another process holds a file open: the guard against parsing the
// log of a running game.

#include "common/open_elsewhere.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "support/open_file_holder.h"
#include "support/temp_dir.h"

namespace fragtally {
namespace {

using testing::OpenFileHolder;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// Asks ProcessesHoldingOpen who has a log open and checks the answer against a real child process,
// which OpenFileHolder starts and Stop ends. The fixture writes a new log before each test. Holds
// looks for one process id in the answer, so the tests that use it do not depend on what other
// holders are listed.
bool Holds(const std::vector<FileHolder>& holders, pid_t pid) {
  return std::any_of(holders.begin(), holders.end(),
                     [pid](const FileHolder& h) { return h.pid == pid; });
}

// The process name (comm) of this test program, as a child forked from it has it.
std::string OwnCommand() {
  std::string name = std::filesystem::read_symlink("/proc/self/exe").filename().string();
  // Linux keeps at most 15 bytes of a process name, so a longer program name is cut the same way
  // before comparing.
  return name.substr(0, 15);
}

class OpenElsewhereTest : public ::testing::Test {
 protected:
  void SetUp() override { WriteFileBytes("qconsole.log", "logfile opened\n"); }
  ScopedTempDir dir_;
};

TEST_F(OpenElsewhereTest, AClosedFileIsHeldByNobody) {
  const auto holders = ProcessesHoldingOpen("qconsole.log");
  ASSERT_TRUE(holders.ok()) << holders.status().ToString();
  EXPECT_TRUE(holders->empty());
}

TEST_F(OpenElsewhereTest, OurOwnDescriptorDoesNotCount) {
  const int fd = ::open("qconsole.log", O_RDONLY);
  ASSERT_GE(fd, 0);
  // The descriptor is still open during this call and is closed before the assertions, so that a
  // failing one cannot leak it.
  const auto holders = ProcessesHoldingOpen("qconsole.log");
  ::close(fd);
  ASSERT_TRUE(holders.ok());
  EXPECT_TRUE(holders->empty());
}

TEST_F(OpenElsewhereTest, AChildHoldingTheFileIsFoundWithItsName) {
  OpenFileHolder child("qconsole.log");
  const auto holders = ProcessesHoldingOpen("qconsole.log");
  ASSERT_TRUE(holders.ok());
  // Exactly one entry, so this process is not listed and the child is not listed twice.
  ASSERT_EQ(holders->size(), 1u);
  EXPECT_EQ(holders->front().pid, child.pid());
  EXPECT_EQ(holders->front().command, OwnCommand());

  child.Stop();
  const auto after = ProcessesHoldingOpen("qconsole.log");
  ASSERT_TRUE(after.ok());
  EXPECT_FALSE(Holds(*after, child.pid()));
}

TEST_F(OpenElsewhereTest, TheSameFileUnderAnotherNameIsStillHeld) {
  OpenFileHolder child("qconsole.log");
  // A rename leaves the child's descriptor on the same file, so the file must be recognised by its
  // identity and not by the name it was opened under.
  std::filesystem::rename("qconsole.log", "qconsole000.log");
  const auto renamed = ProcessesHoldingOpen("qconsole000.log");
  ASSERT_TRUE(renamed.ok());
  EXPECT_TRUE(Holds(*renamed, child.pid()));

  // A new file at the old name is another file: nobody holds it.
  WriteFileBytes("qconsole.log", "logfile opened\n");
  const auto fresh = ProcessesHoldingOpen("qconsole.log");
  ASSERT_TRUE(fresh.ok());
  EXPECT_FALSE(Holds(*fresh, child.pid()));
}

TEST_F(OpenElsewhereTest, AMissingFileIsAnError) {
  const auto holders = ProcessesHoldingOpen("no-such.log");
  // An error and not an empty list, which would read as a file that nobody holds.
  EXPECT_FALSE(holders.ok());
  EXPECT_NE(holders.status().message().find("no-such.log"), std::string::npos);
}

}  // namespace
}  // namespace fragtally
