// fragtally's command line: "--data-dir DIR" beside "-parse" in any order,
// the usage errors, and the data directory made and entered.

#include "main/command_line.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// Tables of argument lists go through ReadCommandLine and InformationText, which are judged by
// what they return alone, while the remaining tests let EnterDataDirectory work on real
// directories. Those tests change the current directory of the whole process, so each makes a
// ScopedTempDir before anything else, and relative paths count from it. The name in each row
// becomes part of a test's name, so it must be unique within its table and hold only letters,
// digits and underscores.
struct ReadCase {
  const char* name;
  std::vector<std::string> given;
  std::optional<std::string> dataDirectory;
  std::vector<std::string> arguments;
  std::string usageError;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the bytes
// of the struct instead of the case's name.
std::ostream& operator<<(std::ostream& out, const ReadCase& c) { return out << c.name; }

class ReadCommandLineTest : public ::testing::TestWithParam<ReadCase> {};

// The error is compared first and ends the test when one is expected. The nullopt and {} in the
// error rows therefore promise nothing about the other two fields.
TEST_P(ReadCommandLineTest, SplitsDataDirectoryFromWindowArguments) {
  const ReadCase& c = GetParam();
  const CommandLine line = ReadCommandLine(c.given);
  EXPECT_EQ(line.usageError, c.usageError);
  if (!c.usageError.empty()) return;
  EXPECT_EQ(line.dataDirectory, c.dataDirectory);
  EXPECT_EQ(line.arguments, c.arguments);
}

// The whole message is compared, full stop included. A missing value and an empty one, in either
// form, share it.
const std::string kNeedsDir = "--data-dir needs a directory.";

// A separate value that is "-parse" counts as missing, but "--data-dir=-x" gives "-x", since the
// equals sign leaves no doubt. GivenTwice mixes the two forms to show that they count together.
// Only the option and its value are taken out: a, --data-dir, x, -parse, b leaves a, -parse, b.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReadCommandLineTest,
    ::testing::Values(
        ReadCase{"None", {}, std::nullopt, {}, ""},
        ReadCase{"ParseAlone", {"-parse"}, std::nullopt, {"-parse"}, ""},
        ReadCase{"ParseInCapitalsKeptAsGiven", {"-PARSE"}, std::nullopt, {"-PARSE"}, ""},
        ReadCase{"DataDirAlone", {"--data-dir", "/d/x"}, "/d/x", {}, ""},
        ReadCase{"DataDirThenParse", {"--data-dir", "x", "-parse"}, "x", {"-parse"}, ""},
        ReadCase{"ParseThenDataDir", {"-parse", "--data-dir", "x"}, "x", {"-parse"}, ""},
        ReadCase{"EqualsForm", {"--data-dir=/d/x y"}, "/d/x y", {}, ""},
        ReadCase{"EqualsFormThenParse", {"--data-dir=x", "-parse"}, "x", {"-parse"}, ""},
        ReadCase{"EqualsFormMayStartWithDash", {"--data-dir=-x"}, "-x", {}, ""},
        // Anything else reaches the window as it is: "-parse" beside a second
        // argument is no parse there, as without --data-dir.
        ReadCase{"OtherArgumentsKeptInOrder",
                 {"a", "--data-dir", "x", "-parse", "b"},
                 "x",
                 {"a", "-parse", "b"},
                 ""},
        ReadCase{"LookalikeOptionIsNotDataDir",
                 {"--data-directory", "x"},
                 std::nullopt,
                 {"--data-directory", "x"},
                 ""},
        ReadCase{"MissingValue", {"--data-dir"}, std::nullopt, {}, kNeedsDir},
        ReadCase{"MissingValueBeforeParse", {"--data-dir", "-parse"}, std::nullopt, {}, kNeedsDir},
        ReadCase{"EmptyValue", {"--data-dir", ""}, std::nullopt, {}, kNeedsDir},
        ReadCase{"EmptyEqualsValue", {"--data-dir="}, std::nullopt, {}, kNeedsDir},
        ReadCase{"GivenTwice",
                 {"--data-dir", "a", "--data-dir=b"},
                 std::nullopt,
                 {},
                 "--data-dir may be given only once."}),
    [](const ::testing::TestParamInfo<ReadCase>& param) { return std::string(param.param.name); });

// Only the start of the text is expected, so the rest of the help can change without touching the
// rows. No text needs nullptr, because every string starts with "".
struct InformationCase {
  const char* name;
  std::vector<std::string> given;
  const char* startsWith;  // nullptr: no text, the window starts
};

std::ostream& operator<<(std::ostream& out, const InformationCase& c) { return out << c.name; }

class InformationTextTest : public ::testing::TestWithParam<InformationCase> {};

// The version is passed in, so the expected text does not depend on the build.
TEST_P(InformationTextTest, AnswersHelpAndVersionOnly) {
  const InformationCase& c = GetParam();
  const std::optional<std::string> text = InformationText(c.given, "1.2.3");
  if (c.startsWith == nullptr) {
    EXPECT_EQ(text, std::nullopt);
    return;
  }
  // Fatal, because the next lines dereference text, which is undefined for an empty optional.
  ASSERT_TRUE(text.has_value());
  EXPECT_TRUE(text->starts_with(c.startsWith)) << *text;
  EXPECT_TRUE(text->ends_with("\n"));
}

// Arguments are matched whole and the earliest match decides: in -parse, --version, --help the
// first is passed over and the version is printed, not the help.
INSTANTIATE_TEST_SUITE_P(
    Cases, InformationTextTest,
    ::testing::Values(
        InformationCase{"None", {}, nullptr}, InformationCase{"ParseOnly", {"-parse"}, nullptr},
        InformationCase{"Help", {"--help"}, "Usage: fragtally [--data-dir DIR] [-parse]\n"},
        InformationCase{"ShortHelp", {"-h"}, "Usage: fragtally"},
        InformationCase{"Version", {"--version"}, "fragtally 1.2.3\n"},
        InformationCase{"FirstOfThemWins", {"-parse", "--version", "--help"}, "fragtally 1.2.3"},
        InformationCase{"BesideDataDir", {"--data-dir", "x", "--help"}, "Usage: fragtally"},
        // A directory named like an option is a directory.
        InformationCase{"DataDirValue", {"--data-dir=--help"}, nullptr},
        InformationCase{"LookalikeIsNoHelp", {"--helpme", "-version"}, nullptr}),
    [](const ::testing::TestParamInfo<InformationCase>& param) {
      return std::string(param.param.name);
    });

// A path that cannot be read gives 0, which no expected mode equals, so a missing directory fails
// the comparison. The mask drops the file type but keeps the set-ID and sticky bits; callers mask
// again with 0777, since a new directory can inherit the set-group-ID bit from its parent.
mode_t ModeOf(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(EnterDataDirectoryTest, CreatesMissingParentsPrivatelyAndEntersIt) {
  ScopedTempDir temp;
  const fs::path dir = temp.path() / "home" / ".local" / "share" / "fragtally";
  ASSERT_TRUE(EnterDataDirectory(dir.string()).ok());
  EXPECT_EQ(fs::current_path(), dir);
  // The topmost and the deepest new directory are both checked: a private last directory alone
  // would not show that the parents made on the way are private too.
  EXPECT_EQ(ModeOf(temp.path() / "home") & 0777, 0700u);
  EXPECT_EQ(ModeOf(dir) & 0777, 0700u);
}

TEST(EnterDataDirectoryTest, EntersAnExistingDirectoryAndKeepsItsMode) {
  ScopedTempDir temp;
  fs::create_directory(temp.path() / "data");
  // Set explicitly, because the mode create_directory gives depends on the umask. 0755 differs
  // from the 0700 of a new directory, so a change of mode on entering would show.
  fs::permissions(temp.path() / "data", fs::perms(0755));
  // The trailing slash must do no harm, though std::filesystem sees an empty last component after
  // it.
  ASSERT_TRUE(EnterDataDirectory((temp.path() / "data").string() + "/").ok());
  EXPECT_EQ(fs::current_path(), temp.path() / "data");
  EXPECT_EQ(ModeOf(temp.path() / "data") & 0777, 0755u);
}

TEST(EnterDataDirectoryTest, RelativeDirectoryIsUnderTheCurrentOne) {
  ScopedTempDir temp;
  ASSERT_TRUE(EnterDataDirectory("a/b").ok());
  EXPECT_EQ(fs::current_path(), temp.path() / "a" / "b");
}

struct FailCase {
  const char* name;
  const char* dataDirectory;  // under the temporary directory, which holds the file "file"
  // Starts with a space, as it is joined straight to the path in the message.
  const char* reason;
};

class EnterDataDirectoryFailTest : public ::testing::TestWithParam<FailCase> {};

TEST_P(EnterDataDirectoryFailTest, NamesDirectoryAndReasonAndStaysWhereItWas) {
  ScopedTempDir temp;
  WriteFileBytes(temp.path() / "file", "not a directory");
  const fs::path dir = temp.path() / GetParam().dataDirectory;
  const Status entered = EnterDataDirectory(dir.string());
  ASSERT_FALSE(entered.ok());
  EXPECT_EQ(entered.message(), "The data directory " + dir.string() + GetParam().reason);
  EXPECT_EQ(fs::current_path(), temp.path());
}

// The rows fail at different steps. Below "file" nothing can be created; "file" itself exists, so
// the failure comes only on entering it. The ending is the system's own text for ENOTDIR.
INSTANTIATE_TEST_SUITE_P(Cases, EnterDataDirectoryFailTest,
                         ::testing::Values(FailCase{"FileInTheWayOfAParent", "file/fragtally",
                                                    " could not be created: Not a directory"},
                                           FailCase{"FileInTheWayOfTheDirectory", "file",
                                                    " could not be entered: Not a directory"}),
                         [](const ::testing::TestParamInfo<FailCase>& param) {
                           return std::string(param.param.name);
                         });

}  // namespace
}  // namespace fragtally
