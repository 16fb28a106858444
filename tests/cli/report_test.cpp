/*
 * Checks how one game and a player's totals are written as text, CSV and JSON, and how the raw
 * grids are dumped. A fake store supplies the player names, and its figures are computed from
 * player and column indexes, so a value in the wrong cell shows up as a wrong number. A game must
 * first be shown through the views, which fill the grids; the report functions then read those
 * grids together with the record of what was shown. The totals and CSV quoting tests need no store
 * and call their functions directly.
 */
#include "cli/report.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "views/statistics_views.h"
#include "views/view_test_support.h"

namespace fragtally::cli {
namespace {

using fragtally::testing::FakeStore;
using fragtally::testing::KillFigure;
using fragtally::testing::SuicideFigure;
using fragtally::testing::VictimCount;
using fragtally::testing::WeaponFigure;

// The newline that ends a text adds no empty last line, so the size of the result is the number of
// rows. Blank lines in between are kept and counted.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The sizes are compared first because the subtraction is unsigned: with a shorter text it would
// wrap round and compare would throw.
bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The bytes a JSON string stands for under the Latin-1 mapping.
std::string BytesOf(const std::string& utf8) {
  std::string bytes;
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    const auto b = static_cast<unsigned char>(utf8[i]);
    if (b < 0x80) {
      bytes += static_cast<char>(b);
    } else {
      // Takes the second byte of a pair and steps over it. C3 A9 gives (3 << 6) | 0x29 = 0xE9.
      // This holds for code points up to U+00FF, and a lead byte must have its second byte after
      // it.
      const auto next = static_cast<unsigned char>(utf8[++i]);
      bytes += static_cast<char>(((b & 0x03) << 6) | (next & 0x3F));
    }
  }
  return bytes;
}

class ReportTest : public ::testing::Test {
 protected:
  ReportTest() { WriteHeadings(grids_); }
  void Show(int n, const std::string& player) {
    // Must run before shown_ is built, since shownGame() is read from the views afterwards. The
    // game count comes from the store, so a test fills store_.games before it calls Show.
    views_.ShowGameRecord(n, player);
    shown_ =
        ShownGame{n, static_cast<std::int32_t>(store_.games.size()), player, views_.shownGame()};
  }

  FakeStore store_;
  MainGrids grids_;
  // Built from grids_ and store_, so it has to stay declared after both: members are initialised
  // in the order of their declaration.
  StatisticsViews views_{grids_, store_.Sources()};
  ShownGame shown_;
};

TEST_F(ReportTest, GridsTextPrintsEveryGridCellByCell) {
  store_.games[1] = {"A", "B"};
  Show(1, "B");
  const std::vector<std::string> lines = Lines(GridsText(grids_));
  const std::vector<std::string> sections = {"# KillGrid",        "# SuicideGrid", "# GameKillGrid",
                                             "# GameSuicideGrid", "# GameGrid",    "# GameGridS",
                                             "# VictimGrid",      "# WeaponGrid"};
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.rfind("# ", 0) == 0) found.push_back(line);
  }
  EXPECT_EQ(found, sections);
  // KillGrid: heading row, counts, percentages.
  EXPECT_EQ(lines[1].substr(0, 17), "Grapple\tGauntlet\t");
  // Eight section lines, then the rows of each grid in section order, 29 in all. The numbers hold
  // for two players; a third would lengthen the grids that have a row per player.
  EXPECT_EQ(lines.size(), 8 + 3 + 2 + 3 + 2 + 3 + 3 + 3 + 2);
  const auto victims = std::find(lines.begin(), lines.end(), "# VictimGrid");
  ASSERT_NE(victims, lines.end());
  // The heading row starts with an empty cell above the row names, hence the leading tab.
  EXPECT_EQ(victims[1], "\tA\tB");
  EXPECT_EQ(victims[2],
            "A\t" + std::to_string(VictimCount(0, 0)) + "\t" + std::to_string(VictimCount(0, 1)));
  EXPECT_EQ(lines.back().substr(0, 2), "A\t");  // WeaponGrid: B's victim A
}

TEST_F(ReportTest, JsonCarriesEveryFigureOfTheGame) {
  store_.games[1] = {"A", "B", "C"};
  Show(1, "B");
  const auto json = nlohmann::json::parse(ShowReport(shown_, grids_, Format::kJson));
  EXPECT_EQ(json["game"], 1);
  EXPECT_EQ(json["player"], "B");
  ASSERT_EQ(json["players"].size(), 3U);
  const auto& c = json["players"][2];
  EXPECT_EQ(c["name"], "C");
  // Figures are addressed by zero-based player and column: C is player 2 and Machine Gun is column
  // 2.
  EXPECT_EQ(c["kills"]["Machine Gun"], KillFigure(2, 2));
  EXPECT_EQ(c["kills"]["Captures"], KillFigure(2, 11));
  EXPECT_EQ(c["suicides"]["Fell"], SuicideFigure(2, 4));
  EXPECT_EQ(c["suicides"]["Plasma"], SuicideFigure(2, 2));
  EXPECT_EQ(c["victims"]["A"], VictimCount(2, 0));
  ASSERT_EQ(json["weapons"].size(), 2U);
  // The shown player is left out of the weapon rows, so with B shown the entries are A and C.
  // Entry 1 is therefore player 2 in WeaponFigure below.
  EXPECT_EQ(json["weapons"][1]["victim"], "C");
  EXPECT_EQ(json["weapons"][1]["kills"]["Telefrags"], WeaponFigure(1, 2, 10));
  EXPECT_FALSE(json["weapons"][1]["kills"].contains("Captures"));
  EXPECT_EQ(json["current"]["kills"]["Grapple"], KillFigure(1, 0));
  EXPECT_EQ(json["current"]["suicides"]["Suicide"], SuicideFigure(1, 11));
}

TEST_F(ReportTest, JsonKeepsEveryByteOfANameThatIsNotUtf8) {
  const std::string odd = "\xE9l\xFF\x80t\xC3";  // Latin-1 bytes, a stray lead byte
  store_.games[1] = {"Bob", odd};
  Show(1, odd);
  const std::string text = ShowReport(shown_, grids_, Format::kJson);
  nlohmann::json json;
  // The parser rejects text that is not valid UTF-8, so a raw byte of the name copied into the
  // output would throw here.
  ASSERT_NO_THROW(json = nlohmann::json::parse(text));
  EXPECT_EQ(BytesOf(json["player"].get<std::string>()), odd);
  EXPECT_EQ(BytesOf(json["players"][1]["name"].get<std::string>()), odd);
  EXPECT_EQ(json["players"][1]["name"], "\u00E9l\u00FF\u0080t\u00C3");
  // Names used as keys must be converted in the same way as names used as values, or a reader
  // could not look up a victim by name.
  EXPECT_TRUE(json["players"][0]["victims"].contains(json["players"][1]["name"]));
}

TEST_F(ReportTest, CsvHasOneRowPerPlayerUnderNamedColumns) {
  store_.games[1] = {"A", "B,x"};
  Show(1, "A");
  const std::vector<std::string> lines = Lines(ShowReport(shown_, grids_, Format::kCsv));
  ASSERT_EQ(lines.size(), 3U);
  EXPECT_EQ(lines[0].substr(0, 33), "name,kills.Grapple,kills.Gauntlet");
  EXPECT_NE(lines[0].find(",suicides.Fell,"), std::string::npos);
  // A player's name is part of a column name here, so the comma in it puts the whole heading in
  // quotes, prefix included.
  EXPECT_NE(lines[0].find(",victims.A,\"victims.B,x\",weapons.Grapple,"), std::string::npos);
  EXPECT_TRUE(EndsWith(lines[0], ",weapons.Telefrags")) << lines[0];
  // A's own row has no figures against itself by weapon; B's row has A's kills of B.
  EXPECT_TRUE(EndsWith(lines[1], ",,,,,,,,,,,")) << lines[1];
  EXPECT_EQ(lines[2].substr(0, 6), "\"B,x\",");
  EXPECT_TRUE(EndsWith(lines[2], "," + std::to_string(WeaponFigure(0, 1, 10)))) << lines[2];
}

TEST_F(ReportTest, TextNamesTheGameAndItsSections) {
  store_.games[1] = {"A", "B"};
  Show(1, "B");
  const std::string text = ShowReport(shown_, grids_, Format::kText);
  EXPECT_EQ(text.substr(0, 40), "Game 1 of 1\nPlayer: B\n\nKills & Captures\n");
  EXPECT_NE(text.find("B's victims by weapon\n"), std::string::npos);
  // Each column is as wide as its heading plus two spaces: 1001 under Grapple is padded to 9
  // characters, 1002 under Gauntlet to 10.
  EXPECT_NE(text.find("\nA  1001     1002      1003"), std::string::npos) << text;
}

TEST(TotalsReportTest, PercentagesAsNumbersAndText) {
  PlayerTotals totals{"Me", "totals.dat", {}, {}};
  totals.kills[7] = 1;
  totals.kills[8] = 1;
  totals.kills[11] = 1;
  totals.suicides[10] = 4;  // Fog
  const auto json = nlohmann::json::parse(TotalsReport(totals, Format::kJson));
  // One of three, rounded to one decimal. The capture counts towards the sum; without it Railgun
  // would have 50.0.
  EXPECT_DOUBLE_EQ(json["percentages"]["Railgun"].get<double>(), 33.3);
  EXPECT_EQ(json["percentages"]["Grapple"], 0.0);
  EXPECT_EQ(json["suicides"]["Fog"], 4);
  EXPECT_EQ(json["kills"]["Captures"], 1);
  // Searched in the raw text as well, because a parsed number would not show whether it was
  // printed with a tail of extra digits.
  EXPECT_NE(TotalsReport(totals, Format::kJson).find("\"Railgun\": 33.3"), std::string::npos);

  const std::vector<std::string> csv = Lines(TotalsReport(totals, Format::kCsv));
  ASSERT_EQ(csv.size(), 2U);
  EXPECT_EQ(csv[0].substr(0, 20), "player,kills.Grapple");
  // Fog's 4 is the third field after the last percentage although it is stored at index 10, so a
  // field's place cannot be taken from the array index.
  EXPECT_NE(csv[1].find(",33.3,33.3,0.0,0.0,33.3,0,0,4,"), std::string::npos);

  const std::string text = TotalsReport(totals, Format::kText);
  EXPECT_NE(text.find("33.3%"), std::string::npos);
}

TEST(CsvFieldTest, QuotesOnlyWhatNeedsIt) {
  EXPECT_EQ(CsvField("plain ^1name"), "plain ^1name");
  EXPECT_EQ(CsvField("a,b"), "\"a,b\"");
  // Each inner quote is doubled and the field is then wrapped in a pair of its own, which leaves
  // three quotes at the end.
  EXPECT_EQ(CsvField("say \"hi\""), "\"say \"\"hi\"\"\"");
  EXPECT_EQ(CsvField("two\nlines"), "\"two\nlines\"");
}

}  // namespace
}  // namespace fragtally::cli
