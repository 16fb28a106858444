// fragtally-cli show and totals, run as a program in a start directory with a
// small archive.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/report.h"
#include "files/archive.h"
#include "files/totals.h"
#include "main/main_grids.h"
#include "main/statistics_views.h"
#include "main/view_test_support.h"
#include "setup/settings.h"
#include "support/temp_dir.h"

namespace fragtally::cli {
namespace {

struct Output {
  int exitCode;
  std::string out;
};

// Runs fragtally-cli with arguments in the current directory; stderr is kept
// apart so that stdout holds only the report.
Output RunCli(const std::string& arguments) {
  const std::string command = std::string(FRAGTALLY_CLI) + " " + arguments + " 2>stderr.txt";
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return {-1, {}};
  std::string out;
  char buffer[4096];
  for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int status = ::pclose(pipe);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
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
  views.ShowGameRecord(std::to_string(n), player);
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
  const Output newest = RunCli("show --grids");
  EXPECT_EQ(newest.exitCode, 0);
  EXPECT_EQ(newest.out, WindowGrids(2, "B"));
  const Output first = RunCli("show 1 --player A --grids");
  EXPECT_EQ(first.exitCode, 0);
  EXPECT_EQ(first.out, WindowGrids(1, "A"));
}

TEST_F(ShowCommandTest, PlayerDefaultsToTheSettingsThenToPlayer) {
  StoreGames({{"Player", "Zed"}});
  EXPECT_EQ(RunCli("show --grids").out, WindowGrids(1, "Player"));
  EXPECT_FALSE(std::filesystem::exists(kSettingsFileName));
  WriteSettings("Zed");
  const auto json = nlohmann::json::parse(RunCli("show --format json").out);
  EXPECT_EQ(json["player"], "Zed");
  EXPECT_EQ(json["weapons"][0]["victim"], "Player");
}

TEST_F(ShowCommandTest, AMissingGameIsAnError) {
  StoreGames({{"A", "B"}});
  for (const char* arguments : {"show 2", "show 0 --grids"}) {
    const Output run = RunCli(arguments);
    EXPECT_EQ(run.exitCode, 1) << arguments;
    EXPECT_EQ(run.out, "") << arguments;
    EXPECT_NE(testing::ReadFileBytes("stderr.txt").find("no game"), std::string::npos);
  }
}

TEST_F(ShowCommandTest, WithoutAnArchiveNothingIsCreated) {
  for (const char* arguments : {"show", "totals --format json"}) {
    EXPECT_EQ(RunCli(arguments).exitCode, 1) << arguments;
  }
  EXPECT_FALSE(std::filesystem::exists(kGamesFile));
  EXPECT_FALSE(std::filesystem::exists(kTotalsFile));
}

TEST_F(ShowCommandTest, TotalsFromTheFileOrSummedForAnyPlayer) {
  StoreGames({{"A", "B"}, {"B", "C"}, {"A", "C"}});
  ASSERT_TRUE(RebuildTotals("C").ok());
  WriteSettings("C");
  const auto stored = nlohmann::json::parse(RunCli("totals --format json").out);
  EXPECT_EQ(stored["player"], "C");
  EXPECT_EQ(stored["source"], "totals.dat");
  EXPECT_EQ(stored["kills"]["Grapple"], testing::KillFigure(1, 0) * 2);

  // Summed from the archive, the figures are those a rebuild for that name gives.
  const auto summed = nlohmann::json::parse(RunCli("totals --player B --format json").out);
  ASSERT_TRUE(RebuildTotals("B").ok());
  const auto rebuilt = nlohmann::json::parse(RunCli("totals --format json").out);
  EXPECT_EQ(summed["source"], "games.dat");
  EXPECT_EQ(summed["kills"], rebuilt["kills"]);
  EXPECT_EQ(summed["suicides"], rebuilt["suicides"]);
  EXPECT_EQ(summed["percentages"], rebuilt["percentages"]);
}

TEST_F(ShowCommandTest, FormatsAreChecked) {
  StoreGames({{"A", "B"}});
  EXPECT_EQ(RunCli("show --format xml").exitCode, 2);
  EXPECT_EQ(RunCli("show --grids --format csv").exitCode, 2);
  EXPECT_EQ(RunCli("totals --format CSV").exitCode, 0);
}

}  // namespace
}  // namespace fragtally::cli
