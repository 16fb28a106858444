/*
 * Runs LogPath and RotateLog on real files in a fresh temporary directory for each test. The
 * parameterized cases put down files under some rotated names, rotate a log holding different
 * bytes, and then check both the reported path and the contents, so an overwritten older log would
 * show. Further tests cover names taken by things other than files, all thousand names taken, a
 * long directory and a missing log.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "common/file_io.h"
#include "import/log_scan.h"
#include "support/temp_dir.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// Pads to three digits, so 7 gives qconsole007.log. The buffer holds the text for any int.
std::string Rotated(int number) {
  char name[32];
  std::snprintf(name, sizeof name, "qconsole%03d.log", number);
  return name;
}

TEST(LogPath, KeepsTheDirectoryTextUnchanged) {
  EXPECT_EQ(LogPath("/home/ann/.q3a/baseq3"), "/home/ann/.q3a/baseq3/qconsole.log");
  EXPECT_EQ(LogPath("/home/ann/"), "/home/ann//qconsole.log");
  EXPECT_EQ(LogPath("."), "./qconsole.log");
}

struct RotationCase {
  const char* name;
  // Numbers whose files exist before the rotation. They need not be consecutive: with only 1
  // present, 0 is still the first free number.
  std::vector<int> present;
  int expected;
};

class RotateLogCases : public ::testing::TestWithParam<RotationCase> {};

TEST_P(RotateLogCases, TakesTheFirstFreeNumber) {
  ScopedTempDir dir;
  for (int number : GetParam().present) WriteFileBytes(Rotated(number), "old");
  WriteFileBytes("qconsole.log", "the log");
  std::string rotatedTo;
  // The "./" must come back in rotatedTo, which shows that the directory text is carried over and
  // not normalized.
  ASSERT_TRUE(RotateLog("./qconsole.log", &rotatedTo).ok());
  EXPECT_EQ(rotatedTo, "./" + Rotated(GetParam().expected));
  EXPECT_FALSE(fs::exists("qconsole.log"));
  EXPECT_EQ(ReadFileBytes(Rotated(GetParam().expected)), "the log");
  // A rename onto an existing file replaces it on POSIX, so the older logs are read back too.
  for (int number : GetParam().present) EXPECT_EQ(ReadFileBytes(Rotated(number)), "old");
}

// Both ends are included: Range(0, 99) gives 100 numbers, leaving 100 as the first free one.
std::vector<int> Range(int from, int to) {
  std::vector<int> numbers;
  for (int n = from; n <= to; ++n) numbers.push_back(n);
  return numbers;
}

INSTANTIATE_TEST_SUITE_P(
    Rotation, RotateLogCases,
    ::testing::Values(RotationCase{"NoneYet", {}, 0}, RotationCase{"AfterTwo", {0, 1}, 2},
                      RotationCase{"GapFirst", {1}, 0},
                      RotationCase{"GapInTheTens", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}, 11},
                      RotationCase{"OdometerCarries", Range(0, 99), 100},
                      RotationCase{"LastName", Range(0, 998), 999}),
    [](const ::testing::TestParamInfo<RotationCase>& param_info) {
      return std::string(param_info.param.name);
    });

TEST(RotateLog, AnythingAtACandidateNameCountsAsTaken) {
  ScopedTempDir dir;
  ASSERT_EQ(::mkdir(Rotated(0).c_str(), 0755), 0);
  // The link's target does not exist, so a check that follows links would call number 1 free. The
  // expected result is 2.
  fs::create_symlink("nowhere", Rotated(1));
  WriteFileBytes("qconsole.log", "the log");
  std::string rotatedTo;
  ASSERT_TRUE(RotateLog("qconsole.log", &rotatedTo).ok());
  EXPECT_EQ(rotatedTo, Rotated(2));
}

TEST(RotateLog, AllNamesTakenLeavesTheLogInPlace) {
  ScopedTempDir dir;
  for (int n = 0; n <= 999; ++n) WriteFileBytes(Rotated(n), "old");
  WriteFileBytes("qconsole.log", "the log");
  const Status status = RotateLog("qconsole.log");
  EXPECT_EQ(status.code(), StatusCode::kNoFreeRotatedName);
  EXPECT_EQ(ReadFileBytes("qconsole.log"), "the log");
  EXPECT_EQ(ReadFileBytes(Rotated(999)), "old");
}

TEST(RotateLog, WorksInADirectoryOfAnyLength) {
  ScopedTempDir dir;
  // Two parts of 200 bytes keep each name under the usual limit of 255 while the whole directory
  // text reaches 401.
  const std::string longDir = std::string(200, 'd') + "/" + std::string(200, 'e');
  fs::create_directories(longDir);
  WriteFileBytes(longDir + "/qconsole.log", "the log");
  std::string rotatedTo;
  ASSERT_TRUE(RotateLog(LogPath(longDir), &rotatedTo).ok());
  EXPECT_EQ(rotatedTo, longDir + "/" + Rotated(0));
  EXPECT_EQ(ReadFileBytes(rotatedTo), "the log");
}

TEST(RotateLog, AMissingLogIsARefusedRename) {
  ScopedTempDir dir;
  EXPECT_EQ(RotateLog("qconsole.log").code(), StatusCode::kRenameRefused);
  EXPECT_FALSE(fs::exists(Rotated(0)));
}

}  // namespace
}  // namespace fragtally
