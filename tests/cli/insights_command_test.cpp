// fragtally-cli progress, opponents and profile run as a program over a small
// archive, against golden outputs in tests/cli/golden; and progress's rows,
// written in pieces, against the plain table, CSV and JSON writers. Set
// FRAGTALLY_UPDATE_GOLDEN=1 to rewrite the golden files from the program's
// output (and read the difference before committing it).

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli/golden.h"
#include "cli/insights_report.h"
#include "cli/report.h"
#include "cli/run_program.h"
#include "files/archive.h"
#include "settings/settings.h"
#include "support/tally_slots.h"
#include "support/temp_dir.h"
#include "stats/insight_games.h"
#include "stats/insights.h"
#include "views/figure_text.h"

namespace fragtally::cli {
namespace {

using testing::GameOutline;
using testing::Golden;

// The build passes the program's path in as a macro, so the tests run the same executable a user
// would start rather than calling its functions.
const std::string kCli = FRAGTALLY_CLI_PATH;

using namespace testing::slots;

testing::ProgramRun Cli(const std::vector<std::string>& args) {
  return testing::RunProgram(kCli, args);
}

// Player P in four of five games, with opponents whose names hold a comma, a
// quote and Latin-1 bytes, and two opponents tied in kills + deaths ("Z" and
// "q\"t": byte order). P's sums are 107 kills and 40 deaths: K/D 2.68.
std::vector<GameOutline> Archive() {
  // Each outline lists the players, then kills as killer, victim, weapon and count, then deaths of
  // one's own, then captures. P's kills are 2 + 1 + 104 = 107. The deaths are 1 + 1 + 8 + 29 at
  // the hands of others plus the one fall, 40 in all, so a changed count here also changes the
  // golden files and the figures asserted below. The second game leaves P out, and the last has no
  // opponent and no deaths.
  return {
      {{"P", "a,b", "q\"t", "Z"},
       {{"P", "a,b", kRailgun, 2}, {"q\"t", "P", kRockets, 1}, {"Z", "P", kRailgun, 1}},
       {{"P", kFell, 1}},
       {"P"}},
      {{"x", "y"}, {{"x", "y", kRailgun, 3}}, {}, {}},
      {{"P", "\xE9t\xE9"},
       {{"P", "\xE9t\xE9", kGauntlet, 1}, {"\xE9t\xE9", "P", kRailgun, 8}},
       {},
       {}},
      {{"P", "a,b"}, {{"P", "a,b", kRailgun, 104}, {"a,b", "P", kShotgun, 29}}, {}, {}},
      {{"P"}, {}, {}, {}},
  };
}

class InsightsCommandTest : public ::testing::Test {
 protected:
  void SetUp() override { testing::StoreOutlines(Archive()); }
  // A member is constructed before SetUp runs and destroyed after the test body, so the archive is
  // stored while the directory exists, and each test starts from a fresh one.
  testing::ScopedTempDir dir_;
};

// One run of the program; file names the golden output and also labels the failure messages.
struct GoldenCase {
  std::string command;
  std::string player;
  std::string format;
  std::string file;
};

TEST_F(InsightsCommandTest, OutputsMatchTheirGoldenFiles) {
  // There is no CSV case for profile because the program refuses that combination, which
  // UsageErrorsAndAMissingArchive checks.
  const std::vector<GoldenCase> cases = {
      {"progress", "P", "text", "progress.txt"},
      {"progress", "P", "csv", "progress.csv"},
      {"progress", "P", "json", "progress.json"},
      {"opponents", "P", "text", "opponents.txt"},
      {"opponents", "P", "csv", "opponents.csv"},
      {"opponents", "P", "json", "opponents.json"},
      {"profile", "P", "text", "profile.txt"},
      {"profile", "P", "json", "profile.json"},
      // A player in no game.
      {"progress", "Nobody", "text", "progress_none.txt"},
      {"progress", "Nobody", "csv", "progress_none.csv"},
      {"progress", "Nobody", "json", "progress_none.json"},
      {"opponents", "Nobody", "text", "opponents_none.txt"},
      {"opponents", "Nobody", "csv", "opponents_none.csv"},
      {"opponents", "Nobody", "json", "opponents_none.json"},
      {"profile", "Nobody", "text", "profile_none.txt"},
      {"profile", "Nobody", "json", "profile_none.json"},
  };
  // The checks are EXPECT, not ASSERT, so one differing output does not hide the rest, and an
  // update run gets to rewrite every golden file in a single pass.
  for (const GoldenCase& c : cases) {
    const testing::ProgramRun run = Cli({c.command, "--player", c.player, "--format", c.format});
    EXPECT_EQ(run.exitCode, 0) << c.file << ": " << run.err;
    EXPECT_EQ(run.err, "") << c.file;
    // Golden receives the actual output because it may have to write it first. In an update run
    // this comparison therefore holds by construction and only a normal run tests anything.
    EXPECT_EQ(run.out, Golden(c.file, run.out)) << c.file;
  }
}

TEST_F(InsightsCommandTest, JsonIsValidAndCarriesTheFigures) {
  // parse throws on malformed text, which fails the test, so validity needs no check of its own.
  const auto profile =
      nlohmann::json::parse(Cli({"profile", "--player", "P", "--format", "json"}).out);
  EXPECT_EQ(profile["kills"], 107);
  EXPECT_EQ(profile["deaths"], 40);
  // 107 / 40 is 2.675, rounded half up to two decimals.
  EXPECT_EQ(profile["kd"], 2.68);
  // The value is the game's number in the archive, counted from 1, not its place among P's games:
  // the fourth game is only the third that P played.
  EXPECT_EQ(profile["best_game"]["game"], 4);
  EXPECT_EQ(profile["nemesis"]["name"], "a,b");

  const auto opponents =
      nlohmann::json::parse(Cli({"opponents", "--player", "P", "--format", "json"}).out);
  // This has to be fatal: indexing a const JSON array past its end is undefined. The four are
  // "a,b", the Latin-1 name, "Z" and "q\"t"; x and y never met P.
  ASSERT_EQ(opponents.size(), 4u);
  // Latin-1 bytes as the characters U+00XX: "été".
  EXPECT_EQ(opponents[1]["name"], "\xC3\xA9t\xC3\xA9");

  const auto progress =
      nlohmann::json::parse(Cli({"progress", "--player", "P", "--format", "json"}).out);
  // Rows exist only for games P played, so index 1 is game 3 and index 3 is game 5.
  ASSERT_EQ(progress.size(), 4u);
  EXPECT_EQ(progress[1]["kd"], 0.13);        // 1 / 8
  EXPECT_TRUE(progress[3]["kd"].is_null());  // no deaths
}

TEST_F(InsightsCommandTest, ThePlayerComesFromTheSettingsFile) {
  // With neither --player nor a settings file the run still works and prints the header alone.
  EXPECT_EQ(Cli({"progress", "--format", "csv"}).out,
            "game,players,kills,deaths,suicides,captures\n");  // "Player" plays no game
  Settings settings;
  SetPlayerName(settings, "P");
  testing::WriteFileBytes(kSettingsFileName, EncodeSettingsFile(settings));
  // Leaving out --format as well shows that text is the default, since the result must equal the
  // golden file made with an explicit player and format.
  EXPECT_EQ(Cli({"profile"}).out, Golden("profile.txt", Cli({"profile"}).out));
}

// Output that cannot be written is a failure, whether it goes out in
// pieces (progress) or at once; /dev/full refuses every write.
TEST_F(InsightsCommandTest, AnUnwritableStandardOutputFails) {
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::vector<std::vector<std::string>> commands = {
      {"progress", "--player", "P"},
      {"progress", "--player", "P", "--format", "csv"},
      {"progress", "--player", "P", "--format", "json"},
      {"opponents", "--player", "P"},
      {"profile", "--player", "P"},
  };
  for (const std::vector<std::string>& args : commands) {
    // The last two arguments are the targets of standard output and standard error. The error
    // stream goes to an ordinary file so that the message can still be read when standard output
    // refuses everything.
    const pid_t pid = testing::StartProgram(kCli, args, "/dev/full", "full.err");
    int status = 0;
    // waitpid returns -1 when a signal interrupts it, and status is filled in only once it
    // succeeds, so the wait is repeated.
    while (::waitpid(pid, &status, 0) < 0) {
    }
    // WEXITSTATUS has a meaning only for a process that exited by itself, so a death by signal
    // must stop the test here.
    ASSERT_TRUE(WIFEXITED(status)) << args[0];
    EXPECT_EQ(WEXITSTATUS(status), 8) << args[0];
    EXPECT_NE(testing::ReadFileBytes("full.err").find("standard output could not be written"),
              std::string::npos)
        << args[0];
  }
}

TEST_F(InsightsCommandTest, UsageErrorsAndAMissingArchive) {
  const testing::ProgramRun csvProfile = Cli({"profile", "--format", "csv"});
  EXPECT_EQ(csvProfile.exitCode, 2);
  EXPECT_EQ(csvProfile.out, "");

  // Only the games file goes; the failure must come from its absence, with its own exit code 12
  // instead of the usage error's 2.
  std::filesystem::remove(kGamesFile);
  for (const char* command : {"progress", "opponents", "profile"}) {
    const testing::ProgramRun run = Cli({command, "--player", "P"});
    EXPECT_EQ(run.exitCode, 12) << command;
    EXPECT_EQ(run.out, "") << command;
    EXPECT_NE(run.err.find("games.dat"), std::string::npos) << run.err;
  }
  // Commands that only read must not leave an empty archive behind, which later runs would take
  // for a real one.
  EXPECT_FALSE(std::filesystem::exists(kGamesFile));
}

}  // namespace
}  // namespace fragtally::cli

namespace fragtally::cli {
namespace {

// --plain-names strips the colour codes of names in text and CSV; JSON keeps them.
TEST(InsightsPlainNames, StripTheCodesInTextAndCsvOnly) {
  // This test has no fixture, so it needs its own directory, created before the outlines are
  // stored.
  testing::ScopedTempDir dir;
  testing::StoreOutlines({{{"^1P", "^4Lou^1Shiffe", "Zed"},
                           {{"^1P", "^4Lou^1Shiffe", kRailgun, 2}, {"Zed", "^1P", kRockets, 1}},
                           {},
                           {}}});
  // --player still takes the name with its codes. Column widths follow the stripped names:
  // "LouShiffe" has 9 characters, so the games column starts after 11, where the raw 13 characters
  // would push it to 15.
  const std::string text = Cli({"opponents", "--player", "^1P", "--plain-names"}).out;
  EXPECT_EQ(text, "Opponents of P\n\nname       games  kills  deaths\nLouShiffe  1      2      0\n"
                  "Zed        1      0      1\n");
  EXPECT_EQ(Cli({"opponents", "--player", "^1P", "--format", "csv", "--plain-names"}).out,
            "name,games,kills,deaths\nLouShiffe,1,2,0\nZed,1,0,1\n");
  EXPECT_NE(Cli({"opponents", "--player", "^1P", "--format", "json", "--plain-names"})
                .out.find("^4Lou^1Shiffe"),
            std::string::npos);
  // rfind with position 0 can match only at the start, so this asks whether the output begins with
  // the heading.
  EXPECT_EQ(Cli({"progress", "--player", "^1P", "--plain-names"}).out.rfind("Games of P\n", 0), 0u);
}

}  // namespace
}  // namespace fragtally::cli

namespace fragtally::cli {
namespace {

using Row = std::vector<std::string>;

// Thousands of games whose figures take every width, negative ones (a
// damaged archive's counters) and games without deaths among them.
Insights ManyGames() {
  InsightsAccumulator accumulator("P", InsightsDetail{true, false, false});
  for (std::int32_t number = 1; number <= 5000; ++number) {
    GameFigures game;
    // Multiples of 7 give numbers from 7 to 35000, so the column's width varies and a row's
    // position cannot pass for its game number.
    game.number = number * 7;
    game.players.resize(static_cast<std::size_t>(1 + number % 3));
    game.players[0].name = "P";
    for (std::size_t i = 1; i < game.players.size(); ++i)
      game.players[i].name = "Q" + std::to_string(i);
    // victims is indexed by the victim's place in players, so it can be sized only once the number
    // of players is settled.
    for (PlayerFigures& player : game.players) player.victims.resize(game.players.size());
    PlayerFigures& p = game.players[0];
    // Every 97th game goes far below zero: for number 97, 3589 % 1000 is 589, less 500000 gives
    // -499411.
    p.kills[kRailgun] = (number * 37) % 1000 - (number % 97 == 0 ? 500000 : 0);
    p.kills[kCaptureSlot] = number % 5;
    p.suicides[kFell] = number % 11 == 0 ? 0 : number % 4;
    // A game whose number divides by 3 holds P alone and has no players[1] to index. Number 12 is
    // such a game, and as 12 % 4 is 0 it has no suicides either, which gives a row without any
    // K/D.
    if (game.players.size() > 1)
      game.players[1].victims[0].count = number % 13 == 0 ? 0 : number % 29;
    accumulator.Add(game);
  }
  return std::move(accumulator).Finish();
}

// The reports written row by row into pieces are the plain table's, the
// CSV records' and nlohmann::json's of the same rows.
TEST(ProgressReportTest, RowsWrittenInPiecesAreThePlainFormatsRows) {
  const Insights insights = ManyGames();
  // The text table has a K/D column that the CSV lacks; JSON has it as "kd".
  std::vector<Row> table{{"game", "players", "kills", "deaths", "suicides", "captures", "K/D"}};
  std::string csv = CsvLine({"game", "players", "kills", "deaths", "suicides", "captures"});
  nlohmann::ordered_json json = nlohmann::ordered_json::array();
  for (const PlayerGame& g : insights.games()) {
    const std::optional<std::int64_t> kd = KdHundredths(g.kills, g.deaths);
    table.push_back({CountText(g.game), CountText(g.players), CountText(g.kills),
                     CountText(g.deaths), CountText(g.suicides), CountText(g.captures),
                     KdText(kd, '.')});
    csv += CsvLine({CountText(g.game), CountText(g.players), CountText(g.kills),
                    CountText(g.deaths), CountText(g.suicides), CountText(g.captures)});
    nlohmann::ordered_json row = {{"game", g.game},         {"players", g.players},
                                  {"kills", g.kills},       {"deaths", g.deaths},
                                  {"suicides", g.suicides}, {"captures", g.captures}};
    // The ratio is kept in hundredths, so 268 becomes 2.68; a game without deaths has none and
    // must appear as null, not 0. The key is added last because ordered_json keeps insertion order
    // and the comparison is byte for byte.
    row["kd"] = kd ? nlohmann::ordered_json(static_cast<double>(*kd) / 100.0) : nullptr;
    json.push_back(std::move(row));
  }
  struct FormatCase {
    Format format;
    std::string expected;
    bool piecesEndRows;  // a JSON row is several lines
  };
  const FormatCase cases[] = {
      {Format::kText, "Games of P\n\n" + Aligned(table), true},
      {Format::kCsv, csv, true},
      {Format::kJson, json.dump(2) + "\n", false},
  };
  for (const FormatCase& c : cases) {
    std::vector<std::string> pieces;
    // The callback copies each piece into a string, since a string_view does not own the
    // characters it shows.
    WriteProgressReport(insights, c.format, false,
                        [&](std::string_view piece) { pieces.emplace_back(piece); });
    // With a single piece the checks on size and row ends would say nothing about how rows are
    // split.
    ASSERT_GT(pieces.size(), 1u) << "the rows fill several pieces";
    std::string joined;
    for (const std::string& piece : pieces) {
      EXPECT_LE(piece.size(), kProgressPiece);
      if (c.piecesEndRows) {
        EXPECT_EQ(piece.back(), '\n');
      }
      joined += piece;
    }
    EXPECT_EQ(joined, c.expected) << static_cast<int>(c.format);
    // The variant that returns one string must agree with the joined pieces.
    EXPECT_EQ(ProgressReport(insights, c.format), c.expected);
  }
}

TEST(ProgressReportTest, AHeadingLongerThanAPieceGoesOutWhole) {
  // The name alone is 10 characters longer than a piece, so the heading cannot fit into one. No
  // game is added, which leaves the column titles as the only other output.
  InsightsAccumulator accumulator(std::string(kProgressPiece + 10, 'n'));
  const Insights insights = std::move(accumulator).Finish();
  std::vector<std::string> pieces;
  WriteProgressReport(insights, Format::kText, false,
                      [&](std::string_view piece) { pieces.emplace_back(piece); });
  std::string joined;
  for (const std::string& piece : pieces) {
    // Whole means that nothing is lost, not that the limit is lifted: the heading is spread over
    // several pieces, each within the size.
    EXPECT_LE(piece.size(), kProgressPiece);
    joined += piece;
  }
  EXPECT_EQ(joined, "Games of " + insights.player() +
                        "\n\ngame  players  kills  deaths  suicides  captures  K/D\n");
}

}  // namespace
}  // namespace fragtally::cli
