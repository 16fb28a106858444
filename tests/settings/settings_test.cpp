#include "settings/settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <ostream>
#include <filesystem>
#include <string>

#include "common/file_io.h"
#include "files/start_directory.h"
#include "support/temp_dir.h"
#include "support/test_file_systems.h"

namespace fragtally {
namespace {

using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// The record bytes written out by hand: each text, then zeros to the field's end.
std::string RecordBytes(std::string_view directory, std::string_view name) {
  std::string bytes(directory);
  bytes.resize(kLogDirectoryField, '\0');
  bytes.append(name);
  bytes.resize(kSettingsRecordSize, '\0');
  return bytes;
}

std::string FileBytes(std::string_view directory, std::string_view name) {
  return "//machine generated, do not edit\r\n" + RecordBytes(directory, name);
}

Settings Make(std::string_view directory, std::string_view name) {
  Settings settings;
  EXPECT_TRUE(SetLogDirectory(settings, directory).ok());
  SetPlayerName(settings, name);
  return settings;
}

TEST(SettingsFileTest, PathIsFixedInTheCurrentDirectory) {
  ScopedTempDir dir;
  const SettingsFile file = SettingsFile::InCurrentDirectory();
  EXPECT_EQ(file.path(), CurrentDirectory() + "/fragtally.ini");
  std::filesystem::create_directory("sub");
  ASSERT_TRUE(std::filesystem::exists(dir.path() / "sub"));
  std::filesystem::current_path(dir.path() / "sub");
  // Moving the current directory later does not move the file.
  EXPECT_EQ(file.path(), (dir.path() / "fragtally.ini").string());
}

TEST(SettingsFileTest, FirstRunWritesTheDefaultsByteForByte) {
  ScopedTempDir dir;
  const SettingsFile file = SettingsFile::InCurrentDirectory();
  const std::string start = CurrentDirectory();

  Settings settings = Make("/elsewhere", "Someone");
  Result<bool> exists = file.SettingsExist(settings, start);
  ASSERT_TRUE(exists.ok()) << exists.status().ToString();
  EXPECT_FALSE(*exists);
  EXPECT_EQ(LogDirectoryOf(settings), start);
  EXPECT_EQ(PlayerNameOf(settings), "Player");
  const std::string bytes = ReadFileBytes(file.path());
  EXPECT_EQ(bytes.size(), kSettingsFileSize);
  EXPECT_EQ(bytes, FileBytes(start, "Player"));

  // From now on the file exists: the caller's record is left alone.
  Settings untouched = Make("/elsewhere", "Someone");
  exists = file.SettingsExist(untouched, "/ignored");
  ASSERT_TRUE(exists.ok());
  EXPECT_TRUE(*exists);
  EXPECT_EQ(PlayerNameOf(untouched), "Someone");

  Settings loaded;
  ASSERT_TRUE(file.LoadSettings(loaded, "/ignored").ok());
  EXPECT_EQ(LogDirectoryOf(loaded), start);
  EXPECT_EQ(PlayerNameOf(loaded), "Player");
}

TEST(SettingsFileTest, LoadOnMissingFileCreatesTheDefaults) {
  ScopedTempDir dir;
  const SettingsFile file = SettingsFile::InCurrentDirectory();
  Settings settings;
  ASSERT_TRUE(file.LoadSettings(settings, "/games/q3").ok());
  EXPECT_EQ(LogDirectoryOf(settings), "/games/q3");
  EXPECT_EQ(PlayerNameOf(settings), "Player");
  EXPECT_EQ(ReadFileBytes(file.path()), FileBytes("/games/q3", "Player"));
}

TEST(SettingsFileTest, ReadIfPresentNeverCreatesTheFile) {
  ScopedTempDir dir;
  const SettingsFile file = SettingsFile::InCurrentDirectory();
  Result<std::optional<Settings>> read = file.ReadIfPresent();
  ASSERT_TRUE(read.ok());
  EXPECT_FALSE(read->has_value());
  EXPECT_FALSE(FileExists(file.path()));
}

TEST(SettingsFileTest, SavedBytesAfterEachNulAreZero) {
  Settings settings;
  std::fill(std::begin(settings.logDirectory), std::end(settings.logDirectory), 'x');
  std::fill(std::begin(settings.playerName), std::end(settings.playerName), 'x');
  std::memcpy(settings.logDirectory, "/q3\0", 4);
  std::memcpy(settings.playerName, "Ann\0", 4);
  EXPECT_EQ(EncodeSettingsFile(settings), FileBytes("/q3", "Ann"));
}

TEST(SettingsFileTest, RoundTripKeepsEveryByteOfASixtyCharacterName) {
  ScopedTempDir dir;
  const SettingsFile file = SettingsFile::InCurrentDirectory();
  std::string name;
  for (int i = 0; i < 60; ++i) name += static_cast<char>(0x21 + (i * 7) % 0xDE);
  name[5] = static_cast<char>(0xE9);
  name[59] = static_cast<char>(0xFF);
  ASSERT_EQ(name.size(), 60u);
  ASSERT_TRUE(file.SaveSettings(Make("/home/me/.q3a/baseq3", name)).ok());
  EXPECT_EQ(ReadFileBytes(file.path()), FileBytes("/home/me/.q3a/baseq3", name));
  Settings loaded;
  ASSERT_TRUE(file.LoadSettings(loaded, "/ignored").ok());
  EXPECT_EQ(PlayerNameOf(loaded), name);
  EXPECT_EQ(LogDirectoryOf(loaded), "/home/me/.q3a/baseq3");
}

TEST(SettingsFileTest, SaveReplacesTheWholeFile) {
  ScopedTempDir dir;
  const SettingsFile file = SettingsFile::InCurrentDirectory();
  WriteFileBytes(file.path(), std::string(5000, 'z'));
  ASSERT_TRUE(file.SaveSettings(Make("/a", "B")).ok());
  EXPECT_EQ(ReadFileBytes(file.path()), FileBytes("/a", "B"));
}

struct FirstLineCase {
  const char* name;
  std::string line;  // everything before the record
};

void PrintTo(const FirstLineCase& c, std::ostream* os) { *os << c.name; }

class FirstLineTest : public ::testing::TestWithParam<FirstLineCase> {};

TEST_P(FirstLineTest, RecordAfterTheFirstLfLoads) {
  ScopedTempDir dir;
  const SettingsFile file = SettingsFile::InCurrentDirectory();
  WriteFileBytes(file.path(), GetParam().line + RecordBytes("/q3/baseq3", "Visor"));
  Settings settings;
  ASSERT_TRUE(file.LoadSettings(settings, "/ignored").ok());
  EXPECT_EQ(LogDirectoryOf(settings), "/q3/baseq3");
  EXPECT_EQ(PlayerNameOf(settings), "Visor");
}

INSTANTIATE_TEST_SUITE_P(
    Lines, FirstLineTest,
    ::testing::Values(FirstLineCase{"Empty", "\n"},
                      FirstLineCase{"OtherText", "[settings] edited by hand\r\n"},
                      FirstLineCase{"Longest", std::string(510, '#') + "\n"},
                      FirstLineCase{"WithoutCr", "//machine generated, do not edit\n"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(SettingsFileTest, FirstLineLongerThanTheBufferLetsTheRecordStartInsideIt) {
  // The line buffer holds 511 bytes: the record begins at byte 511, inside the
  // long line, exactly as the reader of the original file did.
  ScopedTempDir dir;
  const SettingsFile file = SettingsFile::InCurrentDirectory();
  WriteFileBytes(file.path(), std::string(600, 'a') + "\n" + RecordBytes("/q3", "Visor"));
  Settings settings;
  ASSERT_TRUE(file.LoadSettings(settings, "/ignored").ok());
  EXPECT_EQ(LogDirectoryOf(settings), std::string(89, 'a') + "\n/q3");
  EXPECT_EQ(PlayerNameOf(settings), "");
}

struct DamagedCase {
  const char* name;
  std::string bytes;
  std::string directory;
  std::string player;
};

void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }

class DamagedFileTest : public ::testing::TestWithParam<DamagedCase> {};

TEST_P(DamagedFileTest, NeverReadsPastAFieldOrTheFile) {
  ScopedTempDir dir;
  const SettingsFile file = SettingsFile::InCurrentDirectory();
  WriteFileBytes(file.path(), GetParam().bytes);
  Settings settings = Make("/before", "Before");
  ASSERT_TRUE(file.LoadSettings(settings, "/ignored").ok());
  EXPECT_EQ(LogDirectoryOf(settings), GetParam().directory);
  EXPECT_EQ(PlayerNameOf(settings), GetParam().player);
  // Whatever the file held, the decoded fields end in NULs within their widths.
  EXPECT_EQ(settings.logDirectory[kLogDirectoryField - 1], '\0');
  EXPECT_EQ(settings.playerName[kPlayerNameField - 1], '\0');
}

const std::string kHeader = "//machine generated, do not edit\r\n";

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedFileTest,
    ::testing::Values(
        DamagedCase{"Empty", "", "", ""}, DamagedCase{"HeaderOnly", kHeader, "", ""},
        DamagedCase{"NoLfAtAll", std::string(200, 'q'), "", ""},
        DamagedCase{"DirectoryCutShort", kHeader + "/q3/bas", "/q3/bas", ""},
        DamagedCase{"NameCutShort", kHeader + RecordBytes("/q3", "").substr(0, 256) + "Vis", "/q3",
                    "Vis"},
        DamagedCase{"FieldsWithoutNul", kHeader + std::string(256, 'd') + std::string(64, 'n'),
                    std::string(255, 'd'), std::string(63, 'n')},
        DamagedCase{"HugeWithoutLf", std::string(100000, 'x'), std::string(255, 'x'),
                    std::string(63, 'x')},
        DamagedCase{"TrailingBytesIgnored", FileBytes("/q3", "Visor") + "garbage", "/q3", "Visor"}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

TEST(SettingsFileTest, UnreadableFileIsReportedNotReplacedByDefaults) {
  // A directory at the settings path exists but cannot be read as a file, even
  // for root, who ignores permission bits.
  ScopedTempDir dir;
  const SettingsFile file = SettingsFile::InCurrentDirectory();
  std::filesystem::create_directory(file.path());
  Settings settings = Make("/kept", "Kept");
  const Status status = file.LoadSettings(settings, "/defaults");
  EXPECT_EQ(status.code(), StatusCode::kSettingsNotReadable) << status.ToString();
  EXPECT_EQ(LogDirectoryOf(settings), "/kept");
  EXPECT_EQ(PlayerNameOf(settings), "Kept");
  EXPECT_TRUE(std::filesystem::is_directory(file.path()));
  EXPECT_EQ(file.ReadIfPresent().status().code(), StatusCode::kSettingsNotReadable);
  EXPECT_EQ(file.SaveSettings(settings).code(), StatusCode::kSettingsNotWritable);
}

TEST(SettingsFileTest, FailedWriteLeavesTheOldFile) {
  ScopedTempDir dir;
  FaultyFileSystem files(RealFileSystem());
  const SettingsFile file(SettingsFile::InCurrentDirectory().path(), files);
  ASSERT_TRUE(file.SaveSettings(Make("/old", "Old")).ok());
  files.FailWritesAfter(100);
  const Status status = file.SaveSettings(Make("/new", "New"));
  files.Clear();
  EXPECT_EQ(status.code(), StatusCode::kSettingsNotWritable);
  EXPECT_EQ(ReadFileBytes(file.path()), FileBytes("/old", "Old"));
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
}

// A failure names fragtally.ini, the file the user knows, never the temporary
// file written beside it.
TEST(SettingsFileTest, FailuresNameTheSettingsFile) {
  ScopedTempDir dir;
  FaultyFileSystem files(RealFileSystem());
  const SettingsFile file(SettingsFile::InCurrentDirectory().path(), files);
  ASSERT_TRUE(file.SaveSettings(Make("/old", "Old")).ok());
  for (const bool refuse : {true, false}) {
    if (refuse) {
      files.RefuseChanges();
    } else {
      files.FailWritesAfter(100);
    }
    const Status status = file.SaveSettings(Make("/new", "New"));
    files.Clear();
    EXPECT_EQ(status.code(), StatusCode::kSettingsNotWritable);
    EXPECT_NE(status.message().find("fragtally.ini"), std::string::npos) << status.message();
    EXPECT_EQ(status.message().find(".tmp"), std::string::npos) << status.message();
  }
}

TEST(SettingsFileTest, DirectoryLongerThanTheFieldIsRefusedNotCut) {
  Settings settings = Make("/kept", "Kept");
  const std::string longest = "/" + std::string(254, 'd');
  EXPECT_TRUE(SetLogDirectory(settings, longest).ok());
  EXPECT_EQ(LogDirectoryOf(settings), longest);
  EXPECT_EQ(SetLogDirectory(settings, longest + "e").code(), StatusCode::kPathTooLong);
  EXPECT_EQ(LogDirectoryOf(settings), longest);

  ScopedTempDir dir;
  const SettingsFile file = SettingsFile::InCurrentDirectory();
  Result<bool> exists = file.SettingsExist(settings, longest + "e");
  EXPECT_EQ(exists.status().code(), StatusCode::kPathTooLong);
  EXPECT_FALSE(FileExists(file.path()));
}

TEST(SettingsFileTest, PlayerNameKeepsAtMostSixtyThreeBytes) {
  Settings settings;
  SetPlayerName(settings, std::string(70, 'n'));
  EXPECT_EQ(PlayerNameOf(settings), std::string(63, 'n'));
}

}  // namespace
}  // namespace fragtally
