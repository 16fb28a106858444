/*
 * Checks the messages shown when parsing or another command fails. One table pairs status codes
 * with the sentence a failed parse must give, and a second pairs command failures with theirs.
 * Each table drives a parameterised test that asks for the text twice, first with an empty reason
 * and then with a filled one, so the joining of sentence and reason is tested for every row. A
 * last test pins the fixed text for a missing log.
 */
#include "views/failure_text.h"

#include <gtest/gtest.h>

#include <string>

namespace fragtally {
namespace {

// A row holds just the sentence; the longer form with a reason is built from it in the test, so
// the joining rule stands in one place.
struct ParseFailureCase {
  const char* name;
  StatusCode code;
  std::string text;
};

class ParseFailureTextTest : public ::testing::TestWithParam<ParseFailureCase> {};

TEST_P(ParseFailureTextTest, SaysWhatHappenedThenWhy) {
  const ParseFailureCase& c = GetParam();
  // With an empty reason the text must end at the sentence; a trailing blank line would fail here.
  EXPECT_EQ(ParseFailureText(Status::Error(c.code, "")), c.text);
  EXPECT_EQ(ParseFailureText(Status::Error(c.code, "qconsole.log: Permission denied")),
            c.text + "\n\nqconsole.log: Permission denied");
}

// The last row uses a code that gets the general sentence, which names no cause and says nothing
// about where the log is.
INSTANTIATE_TEST_SUITE_P(
    Codes, ParseFailureTextTest,
    ::testing::Values(
        ParseFailureCase{"LogNotReadable", StatusCode::kLogNotReadable,
                         "The log could not be read, so no game was stored and the log was left "
                         "where it was."},
        ParseFailureCase{"ArchiveNotWritable", StatusCode::kArchiveNotWritable,
                         "The games could not be stored, because the archive could not be "
                         "written. No game was stored and the log was left where it was."},
        ParseFailureCase{"ArchiveDamaged", StatusCode::kArchiveDamaged,
                         "The games could not be stored, because the archive games.dat is "
                         "damaged: it counts games it does not hold whole. No game was stored "
                         "and the log was left where it was."},
        ParseFailureCase{"NoFreeRotatedName", StatusCode::kNoFreeRotatedName,
                         "The log was not parsed: qconsole000.log to qconsole999.log all exist "
                         "beside it, so it cannot be moved out of the way. No game was stored. "
                         "Move the old logs elsewhere and parse again."},
        ParseFailureCase{"RenameRefused", StatusCode::kRenameRefused,
                         "The log could not be renamed to its new name, so no game was stored "
                         "and the log was left where it was."},
        ParseFailureCase{"AnyOther", StatusCode::kIoError,
                         "The log was not parsed. No game was stored."}),
    [](const ::testing::TestParamInfo<ParseFailureCase>& param) {
      // GoogleTest appends this to the test's name, so each name in the table must be unique and
      // made of letters, digits or underscores, without spaces.
      return std::string(param.param.name);
    });

struct CommandFailureCase {
  const char* name;
  CommandFailure failure;
  std::string text;
};

class CommandFailureTextTest : public ::testing::TestWithParam<CommandFailureCase> {};

// The status code is the same for every row, so the sentence can depend only on the
// CommandFailure. In the second reason the byte E9 is followed by a plain "j", which is not valid
// UTF-8, so a check or conversion of the encoding on the way would change the text and fail.
TEST_P(CommandFailureTextTest, SaysWhatHappenedThenWhy) {
  const CommandFailureCase& c = GetParam();
  EXPECT_EQ(CommandFailureText(c.failure, Status::Error(StatusCode::kIoError, "")), c.text);
  // The reason's bytes pass as they are.
  EXPECT_EQ(CommandFailureText(c.failure, Status::Error(StatusCode::kIoError, "/d\xE9j\xE0: x")),
            c.text + "\n\n/d\xE9j\xE0: x");
}

// The two settings rows differ in their outcome: one tells the user that defaults are in use, the
// other says only that the file could not be read.
INSTANTIATE_TEST_SUITE_P(
    Failures, CommandFailureTextTest,
    ::testing::Values(
        CommandFailureCase{"SettingsFallback", CommandFailure::kSettingsFallback,
                           "The settings file could not be read or written; the defaults are "
                           "used."},
        CommandFailureCase{"SettingsUnreadable", CommandFailure::kSettingsUnreadable,
                           "The settings file could not be read."},
        CommandFailureCase{"TotalsAfterParse", CommandFailure::kTotalsAfterParse,
                           "The games were stored, but the lifetime totals could not be "
                           "rebuilt."},
        CommandFailureCase{"StartDirectoryLost", CommandFailure::kStartDirectoryLost,
                           "The start directory could not be made current again, so the "
                           "lifetime totals were not rebuilt."},
        CommandFailureCase{"TotalsForNewName", CommandFailure::kTotalsForNewName,
                           "The lifetime totals could not be rebuilt for the new name."}),
    [](const ::testing::TestParamInfo<CommandFailureCase>& param) {
      return std::string(param.param.name);
    });

TEST(NoLogFileTextTest, IsTheSystemsOwnWarning) { EXPECT_EQ(kNoLogFileText, "No log file"); }

}  // namespace
}  // namespace fragtally
