// fragtally-cli show and totals, run as a program in a start directory with a
// small archive.

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/report.h"
#include "cli/run_program.h"
#include "files/archive.h"
#include "files/totals.h"
#include "views/main_grids.h"
#include "views/statistics_views.h"
#include "views/view_test_support.h"
#include "settings/settings.h"
#include "support/temp_dir.h"

namespace fragtally::cli {
namespace {

const std::string kCli = FRAGTALLY_CLI_PATH;

// Each run ends before this returns, and RunProgram points HOME at ".no-home", so a run finds its
// games and settings only in what the test put in the current directory.
testing::ProgramRun Cli(const std::vector<std::string>& args) {
  return testing::RunProgram(kCli, args);
}

// Games are appended in list order, so the nth inner list becomes the archive's game n, counted
// from 1. The return type has to be void because ASSERT_TRUE leaves the function with a plain
// return.
void StoreGames(const std::vector<std::vector<std::string>>& games) {
  for (const auto& names : games) {
    GameRoster roster;
    testing::BuildGame(names, roster);
    ASSERT_TRUE(AppendGame(roster.root, static_cast<std::int32_t>(names.size())).ok());
  }
}

// All settings but the name keep their defaults. The file must be written before the run that
// should see it, since each Cli call is a new process.
void WriteSettings(std::string_view name) {
  Settings settings;
  SetPlayerName(settings, name);
  testing::WriteFileBytes(kSettingsFileName, EncodeSettingsFile(settings));
}

// What the window's views put in the grids for game n and player.
std::string WindowGrids(int n, std::string_view player) {
  // The expected text is built in this process from the same archive the program reads, so the
  // games must be stored before this is called.
  MainGrids grids;
  WriteHeadings(grids);
  StatisticsViews views(grids, ArchiveViewSources(), '.');
  views.ShowGameRecord(n, player);
  return GridsText(grids);
}

// gtest builds a new fixture object for each test, so each starts with a directory of its own and
// no archive or settings from the test before.
class ShowCommandTest : public ::testing::Test {
 protected:
  testing::ScopedTempDir dir_;
};

TEST_F(ShowCommandTest, GridsAreWhatTheWindowShows) {
  // The two rosters differ in size, so showing the wrong game cannot give the expected grids.
  StoreGames({{"A", "B"}, {"A", "B", "C"}});
  ASSERT_TRUE(RebuildTotals("B").ok());
  WriteSettings("B");
  // With neither a number nor --player, the run has to pick game 2 as the newest and take B from
  // the settings.
  const testing::ProgramRun newest = Cli({"show", "--grids"});
  EXPECT_EQ(newest.exitCode, 0);
  EXPECT_EQ(newest.out, WindowGrids(2, "B"));
  const testing::ProgramRun first = Cli({"show", "1", "--player", "A", "--grids"});
  EXPECT_EQ(first.exitCode, 0);
  EXPECT_EQ(first.out, WindowGrids(1, "A"));
}

TEST_F(ShowCommandTest, PlayerDefaultsToTheSettingsThenToPlayer) {
  StoreGames({{"Player", "Zed"}});
  EXPECT_EQ(Cli({"show", "--grids"}).out, WindowGrids(1, "Player"));
  // Falling back to the default name must not write a settings file as a side effect.
  EXPECT_FALSE(std::filesystem::exists(kSettingsFileName));
  WriteSettings("Zed");
  const auto json = nlohmann::json::parse(Cli({"show", "--format", "json"}).out);
  EXPECT_EQ(json["player"], "Zed");
  EXPECT_EQ(json["weapons"][0]["victim"], "Player");
}

TEST_F(ShowCommandTest, AMissingGameIsAnError) {
  StoreGames({{"A", "B"}});
  // The archive holds only game 1, so 2 is just past the end and 0 just before the start. args[1]
  // is the number the message must repeat.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"show", "2"}, std::vector<std::string>{"show", "0", "--grids"}}) {
    const testing::ProgramRun run = Cli(args);
    EXPECT_EQ(run.exitCode, 2) << args[1];
    EXPECT_EQ(run.out, "") << args[1];
    EXPECT_NE(run.err.find("no game " + args[1] + ": the archive holds 1 game"), std::string::npos)
        << run.err;
  }
}

TEST_F(ShowCommandTest, WithoutAnArchiveNothingIsCreated) {
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"show"}, std::vector<std::string>{"totals", "--format", "json"}}) {
    const testing::ProgramRun run = Cli(args);
    EXPECT_EQ(run.exitCode, 12) << args[0];
    EXPECT_NE(run.err.find("no archive here: run fragtally-cli parse first, or --data-dir DIR"),
              std::string::npos)
        << run.err;
    EXPECT_NE(run.err.find("games.dat"), std::string::npos) << run.err;
  }
  // Checked after both commands, so neither may leave an empty archive or totals file behind.
  EXPECT_FALSE(std::filesystem::exists(kGamesFile));
  EXPECT_FALSE(std::filesystem::exists(kTotalsFile));
}

TEST_F(ShowCommandTest, TotalsFromTheFileOrSummedForAnyPlayer) {
  StoreGames({{"A", "B"}, {"B", "C"}, {"A", "C"}});
  ASSERT_TRUE(RebuildTotals("C").ok());
  WriteSettings("C");
  const auto stored = nlohmann::json::parse(Cli({"totals", "--format", "json"}).out);
  EXPECT_EQ(stored["player"], "C");
  EXPECT_EQ(stored["source"], "totals.dat");
  // C is second of two in both its games, {"B", "C"} and {"A", "C"}, so the same single-game
  // figure counts twice.
  EXPECT_EQ(stored["kills"]["Grapple"], testing::KillFigure(1, 0) * 2);

  // Summed from the archive, the figures are those a rebuild for that name gives.
  const auto summed =
      nlohmann::json::parse(Cli({"totals", "--player", "B", "--format", "json"}).out);
  // This replaces C's stored totals, so the summed figures are taken before it. The settings still
  // name C; the next run gets no --player and must print totals.dat as it now stands, for B.
  ASSERT_TRUE(RebuildTotals("B").ok());
  const auto rebuilt = nlohmann::json::parse(Cli({"totals", "--format", "json"}).out);
  // Shows that the sums came from the archive; otherwise the comparisons below could set the
  // totals file against itself.
  EXPECT_EQ(summed["source"], "games.dat");
  EXPECT_EQ(summed["kills"], rebuilt["kills"]);
  EXPECT_EQ(summed["suicides"], rebuilt["suicides"]);
  EXPECT_EQ(summed["percentages"], rebuilt["percentages"]);
}

TEST_F(ShowCommandTest, FormatsAreChecked) {
  StoreGames({{"A", "B"}});
  const testing::ProgramRun xml = Cli({"totals", "--format", "xml"});
  EXPECT_EQ(xml.exitCode, 2);
  // Compares the first line with its newline. Without any newline, npos + 1 wraps to 0 and the
  // empty string fails the comparison.
  EXPECT_EQ(xml.err.substr(0, xml.err.find('\n') + 1),
            "fragtally-cli: unknown format 'xml': use text, csv or json\n");
  EXPECT_EQ(Cli({"show", "--format", "xml"}).exitCode, 2);
  EXPECT_EQ(Cli({"show", "--grids", "--format", "csv"}).exitCode, 2);
  EXPECT_EQ(Cli({"totals", "--format", "CSV"}).exitCode, 0);
  const std::string help = Cli({"show", "--help"}).out;
  EXPECT_NE(help.find("--format text|csv|json"), std::string::npos) << help;
  EXPECT_EQ(help.find("ENUM"), std::string::npos) << help;
}

// Gives one part more than there are separators, so "a\nb\n" becomes "a", "b" and "". Quotes are
// not understood: a CSV field holding a comma would be cut in two.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1) {
    parts.push_back(text.substr(start, at - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

// Two players whose names differ only in colour codes: without the codes
// their names are the same, and each must keep its own figures.
class PlainNamesTest : public ShowCommandTest {
 protected:
  // Zed is the configured player, so both Bobs appear among his victims, at roster places 0 and 2.
  void SetUp() override {
    StoreGames({{"Bob", "Zed", "^1Bob"}});
    ASSERT_TRUE(RebuildTotals("Zed").ok());
    WriteSettings("Zed");
  }
};

TEST_F(PlainNamesTest, CsvRowsKeepTheirOwnFigures) {
  const auto json = nlohmann::json::parse(Cli({"show", "--format", "json", "--plain-names"}).out);
  EXPECT_EQ(json["players"][2]["name"], "^1Bob") << "JSON keeps the bytes";
  const testing::ProgramRun run = Cli({"show", "--format", "csv", "--plain-names"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  const std::vector<std::string> lines = Split(run.out, '\n');
  ASSERT_EQ(lines.size(), 5u) << run.out;  // the header, three players, ""
  EXPECT_EQ(lines[0].find('^'), std::string::npos) << lines[0];
  const std::vector<std::string> header = Split(lines[0], ',');
  // Rows 1 and 3 are the two Bobs; row 2 is Zed. Row 0 is the header, so row r belongs to
  // players[r - 1] in the JSON, which still tells the two names apart.
  for (const std::size_t row : {std::size_t{1}, std::size_t{3}}) {
    const std::vector<std::string> fields = Split(lines[row], ',');
    ASSERT_EQ(fields.size(), header.size());
    EXPECT_EQ(fields[0], "Bob");
    const std::string raw = json["players"][row - 1]["name"];
    // The configured player's victims by weapon, in the raw name's own entry.
    for (const auto& entry : json["weapons"]) {
      if (entry["victim"] != raw) continue;
      for (std::size_t c = 0; c < header.size(); ++c) {
        // rfind from position 0 tests for a prefix. The prefix has 8 characters, so substr(8)
        // leaves the weapon's name as the JSON keys it.
        if (header[c].rfind("weapons.", 0) != 0) continue;
        EXPECT_EQ(fields[c], std::to_string(entry["kills"][header[c].substr(8)].get<int>()))
            << raw << " " << header[c];
      }
    }
  }
}

TEST_F(PlainNamesTest, TextColumnsAlignOnThePlainNames) {
  const testing::ProgramRun run = Cli({"show", "--plain-names"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out.find('^'), std::string::npos) << run.out;
  // In "Kills & Captures" every row's second column starts where the heading's does.
  const std::vector<std::string> lines = Split(run.out, '\n');
  std::size_t at = 0;
  while (at < lines.size() && lines[at] != "Kills & Captures") ++at;
  // Also fails when the title was not found, as at then equals lines.size(). The heading is at + 1
  // and the three players are at + 2 to at + 4.
  ASSERT_LT(at + 4, lines.size());
  const std::size_t column = lines[at + 1].find("Grapple");
  for (std::size_t r = at + 2; r <= at + 4; ++r) {
    // Skips the name up to its first space, then the padding, which works because no name here
    // holds a space. Padding counted on the raw "^1Bob" would put that row two characters off.
    EXPECT_EQ(lines[r].find_first_not_of(' ', lines[r].find(' ')), column) << lines[r];
  }
  EXPECT_NE(Cli({"show"}).out.find("^1Bob"), std::string::npos) << "without the option, bytes";
  EXPECT_NE(Cli({"show", "--grids", "--plain-names"}).out.find("^1Bob"), std::string::npos)
      << "the grids keep the bytes";
}

TEST_F(PlainNamesTest, Totals) {
  // The player is still chosen by the raw name; only the printed name loses its codes.
  const std::vector<std::string> args = {"totals", "--player", "^1Bob", "--plain-names"};
  EXPECT_EQ(Cli(args).out.rfind("Lifetime figures of Bob (from games.dat)\n", 0), 0u);
  std::vector<std::string> csv = args;
  csv.insert(csv.end(), {"--format", "csv"});
  EXPECT_EQ(Split(Cli(csv).out, '\n')[1].rfind("Bob,", 0), 0u);
  std::vector<std::string> json = args;
  json.insert(json.end(), {"--format", "json"});
  EXPECT_EQ(nlohmann::json::parse(Cli(json).out)["player"], "^1Bob");
}

}  // namespace
}  // namespace fragtally::cli
