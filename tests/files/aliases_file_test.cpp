// aliases.txt: its lines read from bytes (comments, empty fields, carriage
// returns), written back, read and replaced through the file-system seam,
// and the adding and removing the companion's alias command does.

#include "files/aliases_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_file_systems.h"

namespace fragtally {
namespace {

// Takes the alias list from its text to its stored file. ParseAliases turns text into AliasLine
// values, each a shown name with the names joined to it, and FormatAliases turns them back.
// AddAliases and RemoveAlias change such a list in memory, and ReadAliases and WriteAliases carry
// it from and to kAliasesFile in a Directory. A MemoryFileSystem takes the place of the disk here.
struct ParseCase {
  const char* name;
  std::string text;
  std::vector<AliasLine> lines;
};

TEST(Aliases, ParseReadsLinesAsTheAdminWritesThem) {
  // In the sixth case the empty fields fall away before the shown name is chosen, so A leads. The
  // second a and the A that repeats the shown name are dropped too.
  const std::vector<ParseCase> cases = {
      {"empty", "", {}},
      {"one line, no final line end", "Boss\tb1\tb2", {{"Boss", {"b1", "b2"}}}},
      {"comments and empty lines pass", "# who is who\n\nA\ta\n#B\tb\n", {{"A", {"a"}}}},
      {"a '#' inside a name is a name", "A#1\t#2\n", {{"A#1", {"#2"}}}},
      {"carriage returns end lines", "A\ta\r\nB\r\n", {{"A", {"a"}}, {"B", {}}}},
      {"empty fields and repeats pass", "\tA\t\ta\ta\tA\n", {{"A", {"a"}}}},
      {"spaces and high bytes are part of names", " x \t\xE9t\xE9\n", {{" x ", {"\xE9t\xE9"}}}},
  };
  for (const ParseCase& c : cases) EXPECT_EQ(ParseAliases(c.text), c.lines) << c.name;
}

TEST(Aliases, FormatWritesWhatParseReads) {
  const std::vector<AliasLine> lines = {{"Boss", {"b1", "^1b2"}}, {"Solo", {}}};
  const std::string text = FormatAliases(lines);
  EXPECT_EQ(text, "Boss\tb1\t^1b2\nSolo\n");
  EXPECT_EQ(ParseAliases(text), lines);
}

TEST(Aliases, AddJoinsNamesAndRefusesANameOfAnotherPlayer) {
  std::vector<AliasLine> lines;
  ASSERT_TRUE(AddAliases(lines, "Boss", {"b1"}).ok());
  // Boss already has a line, so b2 joins it after b1. Giving b1 again is no error and adds no
  // second b1.
  ASSERT_TRUE(AddAliases(lines, "Boss", {"b2", "b1"}).ok());
  ASSERT_TRUE(AddAliases(lines, "Other", {"o"}).ok());
  EXPECT_EQ(lines, (std::vector<AliasLine>{{"Boss", {"b1", "b2"}}, {"Other", {"o"}}}));

  const std::vector<AliasLine> before = lines;
  // p is free and stands before b2, yet the comparison with before wants it left out too: a
  // refused call changes nothing, not even in part.
  EXPECT_FALSE(AddAliases(lines, "Other", {"p", "b2"}).ok());  // b2 is Boss's
  EXPECT_FALSE(AddAliases(lines, "b1", {"x"}).ok());           // b1 is Boss's
  EXPECT_FALSE(AddAliases(lines, "Boss", {"bad\tname"}).ok());
  EXPECT_FALSE(AddAliases(lines, "", {"x"}).ok());
  EXPECT_EQ(lines, before);

  EXPECT_TRUE(RemoveAlias(lines, "b1"));
  EXPECT_TRUE(RemoveAlias(lines, "Other"));  // a shown name takes its line
  EXPECT_FALSE(RemoveAlias(lines, "o"));
  EXPECT_EQ(lines, (std::vector<AliasLine>{{"Boss", {"b2"}}}));
}

TEST(Aliases, ReadsNothingWithoutTheFileAndReplacesItWhole) {
  MemoryFileSystem files;
  Result<std::unique_ptr<Directory>> dir = files.OpenDirectory("/data", StatusCode::kIoError);
  ASSERT_TRUE(dir.ok());
  Result<std::vector<AliasLine>> none = ReadAliases(**dir);
  ASSERT_TRUE(none.ok());
  EXPECT_TRUE(none->empty());

  files.SetBytes("/data", kAliasesFile, "# kept by hand\nA\ta\n");
  ASSERT_TRUE(WriteAliases(**dir, {{"A", {"a", "b"}}}).ok());
  // The hand-kept comment is gone, because the write replaces the whole file with the list it was
  // given, and that list carries no comments.
  EXPECT_EQ(files.Bytes("/data", kAliasesFile), "A\ta\tb\n");
  Result<std::vector<AliasLine>> read = ReadAliases(**dir);
  ASSERT_TRUE(read.ok());
  EXPECT_EQ(*read, (std::vector<AliasLine>{{"A", {"a", "b"}}}));
}

}  // namespace
}  // namespace fragtally
