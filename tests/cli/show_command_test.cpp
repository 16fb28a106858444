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

testing::ProgramRun Cli(const std::vector<std::string>& args) {
  return testing::RunProgram(kCli, args);
}

void StoreGames(const std::vector<std::vector<std::string>>& games) {
  for (const auto& names : games) {
    GameRoster roster;
    testing::BuildGame(names, roster);
    ASSERT_TRUE(AppendGame(roster.root, static_cast<std::int32_t>(names.size())).ok());
  }
}

void WriteSettings(std::string_view name) {
  Settings settings;
  SetPlayerName(settings, name);
  testing::WriteFileBytes(kSettingsFileName, EncodeSettingsFile(settings));
}

// What the window's views put in the grids for game n and player.
std::string WindowGrids(int n, std::string_view player) {
  MainGrids grids;
  WriteHeadings(grids);
  StatisticsViews views(grids, ArchiveViewSources(), '.');
  views.ShowGameRecord(n, player);
  return GridsText(grids);
}

class ShowCommandTest : public ::testing::Test {
 protected:
  testing::ScopedTempDir dir_;
};

TEST_F(ShowCommandTest, GridsAreWhatTheWindowShows) {
  StoreGames({{"A", "B"}, {"A", "B", "C"}});
  ASSERT_TRUE(RebuildTotals("B").ok());
  WriteSettings("B");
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
  EXPECT_FALSE(std::filesystem::exists(kSettingsFileName));
  WriteSettings("Zed");
  const auto json = nlohmann::json::parse(Cli({"show", "--format", "json"}).out);
  EXPECT_EQ(json["player"], "Zed");
  EXPECT_EQ(json["weapons"][0]["victim"], "Player");
}

TEST_F(ShowCommandTest, AMissingGameIsAnError) {
  StoreGames({{"A", "B"}});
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
    EXPECT_EQ(run.exitCode, 4) << args[0];
    EXPECT_NE(run.err.find("games.dat"), std::string::npos) << run.err;
  }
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
  EXPECT_EQ(stored["kills"]["Grapple"], testing::KillFigure(1, 0) * 2);

  // Summed from the archive, the figures are those a rebuild for that name gives.
  const auto summed = nlohmann::json::parse(Cli({"totals", "--player", "B", "--format", "json"}).out);
  ASSERT_TRUE(RebuildTotals("B").ok());
  const auto rebuilt = nlohmann::json::parse(Cli({"totals", "--format", "json"}).out);
  EXPECT_EQ(summed["source"], "games.dat");
  EXPECT_EQ(summed["kills"], rebuilt["kills"]);
  EXPECT_EQ(summed["suicides"], rebuilt["suicides"]);
  EXPECT_EQ(summed["percentages"], rebuilt["percentages"]);
}

TEST_F(ShowCommandTest, FormatsAreChecked) {
  StoreGames({{"A", "B"}});
  EXPECT_EQ(Cli({"show", "--format", "xml"}).exitCode, 2);
  EXPECT_EQ(Cli({"show", "--grids", "--format", "csv"}).exitCode, 2);
  EXPECT_EQ(Cli({"totals", "--format", "CSV"}).exitCode, 0);
}

}  // namespace
}  // namespace fragtally::cli
