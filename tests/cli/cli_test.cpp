// fragtally-cli as a player's script runs it: the built program, in a fresh
// start directory.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "cli/run_program.h"
#include "files/archive.h"
#include "files/totals.h"
#include "settings/settings.h"
#include "support/temp_dir.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using testing::ProgramRun;
using testing::ReadFileBytes;
using testing::RunProgram;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// Launches the built command-line program with chosen arguments and checks its exit code, both
// output streams and the files it leaves. A typical test writes a log, runs a command through the
// Cli helper, compares the returned run, then reads the archive or totals back directly. Commands
// in one test share state only through files in the temporary current directory, so their order
// matters: a first parse prepares what a later count, check, repair or second parse meets. Failure
// cases are a parameter table, each entry spoiling one file or directory between a good parse and
// a failing one.
const std::string kCli = FRAGTALLY_CLI_PATH;
// Each occurrence starts a game, so the number of times this goes into a log is the number of
// games a parse should report.
const std::string kInit = "----- finished R_Init -----\n";
// Two games: Ann rails Bob twice and Bob falls; then Cy rockets Ann.
const std::string kLog = "logfile opened\n\n" + kInit + "Bob^7 was railed by Ann^7\n" +
                         "Bob^7 was railed by Ann^7\nBob^7 cratered.\n" + kInit +
                         "Ann^7 ate Cy^7's rocket\n";

ProgramRun Cli(const std::vector<std::string>& args) { return RunProgram(kCli, args); }

// Counts newline characters, so a last line without one is not counted: "a\nb" gives 1. A result
// of 1 therefore also shows that the single message is terminated when nothing follows it.
std::size_t Lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// Reads the totals from the current directory through the library, not through the program's
// output, and drops the suicide tally. The tests index the result by weapon: slot 7 holds rails
// and slot 5 rockets.
KillTally TotalKills() {
  KillTally kills{};
  SuicideTally deaths{};
  ReadTotals(kills, deaths);
  return kills;
}

class CliTest : public ::testing::Test {
 protected:
  // The fixture's members are constructed before SetUp runs, so the relative path lands inside the
  // temporary directory. Tests that parse "q3" rely on this folder being there, even when they put
  // no log in it.
  void SetUp() override { fs::create_directory("q3"); }
  // GoogleTest builds a new fixture object for each test, so no archive, totals or settings file
  // carries over from one test to the next.
  ScopedTempDir dir_;
};

TEST_F(CliTest, HelpAndVersion) {
  const ProgramRun help = Cli({"--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_NE(help.out.find("parse"), std::string::npos);
  EXPECT_NE(help.out.find("count"), std::string::npos);
  EXPECT_NE(help.out.find("Exit codes"), std::string::npos);
  // Requested help goes to standard output with exit code 0, while the usage text after a mistake
  // goes to standard error with exit code 2.
  EXPECT_EQ(help.err, "");

  const ProgramRun parseHelp = Cli({"parse", "--help"});
  EXPECT_EQ(parseHelp.exitCode, 0);
  EXPECT_NE(parseHelp.out.find("--player"), std::string::npos);

  const ProgramRun version = Cli({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // Searching backwards from position 0 can match only at position 0, so this is a prefix test
  // that leaves the version number itself open.
  EXPECT_EQ(version.out.rfind("fragtally-cli ", 0), 0u) << version.out;
  EXPECT_EQ(Lines(version.out), 1u);
}

TEST_F(CliTest, UsageErrorsPrintTheUsageOnStandardErrorAndExit2) {
  // The mistakes cover no command at all, an unknown command or option, an option without its
  // value, and too few or too many positional arguments.
  const std::vector<std::vector<std::string>> mistakes = {{},
                                                          {"frobnicate"},
                                                          {"--frobnicate"},
                                                          {"parse", "--frobnicate"},
                                                          {"parse", "a", "b"},
                                                          {"count", "extra"},
                                                          {"parse", "--player"},
                                                          {"parse-server"},
                                                          {"parse-server", "a", "b"}};
  for (const auto& args : mistakes) {
    const ProgramRun run = Cli(args);
    // Calling back() on an empty vector is undefined, so the case without arguments needs its own
    // label.
    const std::string shown = args.empty() ? "(none)" : args.back();
    EXPECT_EQ(run.exitCode, 2) << shown;
    EXPECT_NE(run.err.find("Usage"), std::string::npos) << shown << ": " << run.err;
    // Standard output stays empty on a mistake, so a script that captures it never takes usage
    // text for a result.
    EXPECT_EQ(run.out, "") << shown;
  }
  // Several of the mistakes name a parse command, so this also shows that arguments are rejected
  // before an archive is created.
  EXPECT_FALSE(fs::exists("games.dat"));
}

TEST_F(CliTest, UsageErrorsSayWhatIsWrongInTheCompanionsWords) {
  // The messages are compared as whole strings, so adding, renaming or reordering a command in the
  // program means changing this list too.
  const std::string commands =
      "parse, parse-server, count, show, totals, check, repair, detect, progress, opponents, profile, "
      "export, leaderboard, report, games, alias, open, watch";
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "no command given: use one of " + commands},
      {{"frobnicate"}, "unknown command 'frobnicate': use one of " + commands},
      {{"--frobnicate"}, "unknown option '--frobnicate': give a command first, one of " + commands},
      {{"parse", "--player"}, "--player needs a NAME"},
      {{"show", "abc"}, "not a game number: 'abc'"},
      {{"show", "--format", "xml"}, "unknown format 'xml': use text, csv or json"},
      {{"watch"}, "LOG is required"},
      {{"watch", "games.log", "--interval", "5"}, "--interval: Value 5 not in range 10 to 60000"},
  };
  for (const auto& [args, message] : cases) {
    const ProgramRun run = Cli(args);
    EXPECT_EQ(run.exitCode, 2) << message;
    // Only the first line is compared, because the usage text follows it. If there were no
    // newline, find would give npos and the whole text would be compared.
    EXPECT_EQ(run.err.substr(0, run.err.find('\n')), "fragtally-cli: " + message);
  }
}

TEST_F(CliTest, ParseStoresTheGamesRotatesTheLogAndRebuildsTheTotals) {
  WriteFileBytes("q3/qconsole.log", kLog);
  const ProgramRun run = Cli({"parse", "q3", "--player", "Ann"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "2 games added, 2 games in the archive\n");
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(fs::exists("q3/qconsole000.log"));
  EXPECT_FALSE(fs::exists("q3/qconsole.log"));
  EXPECT_FALSE(fs::exists("fragtally.ini")) << "the settings file is never created";
  // Only the two rails of the first game count here: Bob's fall is no kill of Ann's, and in the
  // second game she is the victim.
  EXPECT_EQ(TotalKills()[7], 2) << "Ann's rails";

  // By now the log has been renamed, so the 2 can only come from the stored archive.
  const ProgramRun count = Cli({"count"});
  EXPECT_EQ(count.exitCode, 0);
  EXPECT_EQ(count.out, "2\n");
}

// A data folder named with --data-dir that does not exist yet is made, with
// its parents, by the first parse into it; readers of it, and a repair,
// never make it.
TEST_F(CliTest, ParseMakesAMissingDataFolder) {
  WriteFileBytes("q3/qconsole.log", kLog);
  // These refusals have to run before the parse below, which creates the folder and would leave
  // nothing to refuse.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"count", "--data-dir", "share/fragtally"},
        std::vector<std::string>{"repair", "--data-dir", "share/fragtally"}}) {
    const ProgramRun run = Cli(args);
    EXPECT_EQ(run.exitCode, 12) << args[0] << ": " << run.err;
    EXPECT_NE(run.err.find("no archive here"), std::string::npos) << run.err;
    // Looking for the parent is the stricter test: it fails even if only the first level of
    // share/fragtally was made.
    EXPECT_FALSE(fs::exists("share")) << args[0];
  }

  const ProgramRun run = Cli({"parse", "q3", "--player", "Ann", "--data-dir", "share/fragtally"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "2 games added, 2 games in the archive\n");
  EXPECT_TRUE(fs::exists("share/fragtally/games.dat"));
  EXPECT_FALSE(fs::exists("games.dat"));
}

TEST_F(CliTest, ParseTakesTheDirectoryAndPlayerFromTheSettingsFile) {
  Settings settings;
  // The setter can refuse a directory, hence the assertion: with no directory stored, the parse
  // below would not be testing the settings file.
  ASSERT_TRUE(SetLogDirectory(settings, (dir_.path() / "q3").string()).ok());
  SetPlayerName(settings, "Cy");
  WriteFileBytes(kSettingsFileName, EncodeSettingsFile(settings));
  WriteFileBytes("q3/qconsole.log", kLog);
  const ProgramRun run = Cli({"parse"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  // Cy has one kill in the log, the rocket in the second game, so slot 5 being 1 shows that both
  // the directory and the name came from the file.
  EXPECT_EQ(TotalKills()[5], 1) << "Cy's rocket";

  // Given on the command line, they win over the file.
  WriteFileBytes("qconsole.log", kLog);
  // The settings still name q3 and Cy, so both arguments here contradict the file.
  EXPECT_EQ(Cli({"parse", ".", "--player", "Ann"}).exitCode, 0);
  EXPECT_TRUE(fs::exists("qconsole000.log"));
  // The totals cover the whole archive, not just the log parsed last: two rails from the q3 log
  // and two from this one make 4. A fresh log with the same text counts as new games.
  EXPECT_EQ(TotalKills()[7], 4) << "Ann's rails in all four games";
}

TEST_F(CliTest, ParseWithoutSettingsReadsTheCurrentDirectory) {
  WriteFileBytes("qconsole.log", kLog);
  const ProgramRun run = Cli({"parse"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "2 games added, 2 games in the archive\n");
  // With no name given the player is "Player", who is not in the log. The games are stored all the
  // same, and each kill count stays zero.
  EXPECT_EQ(TotalKills(), KillTally{}) << "nobody is called Player";
  EXPECT_FALSE(fs::exists(kSettingsFileName));
}

TEST_F(CliTest, NoLogFileExits1AndRebuildsNothing) {
  // The q3 folder exists but is empty, so the missing log is the only thing wrong.
  const ProgramRun run = Cli({"parse", "q3"});
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_EQ(run.err, "fragtally-cli: No log file: there is no q3/qconsole.log\n");
  EXPECT_EQ(run.out, "");
  EXPECT_FALSE(fs::exists("totals.dat"));
  EXPECT_FALSE(fs::exists(kSettingsFileName));
}

TEST_F(CliTest, NoGamesIsStillAParse) {
  WriteFileBytes("q3/qconsole.log", "logfile opened\n");
  const ProgramRun run = Cli({"parse", "q3"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "0 games added, 0 games in the archive\n");
  // The log is set aside although it gave no game, unlike a log that is refused.
  EXPECT_TRUE(fs::exists("q3/qconsole000.log"));
  // A log with content that gives no game says why.
  EXPECT_EQ(run.err, "fragtally-cli: no game starts in q3/qconsole.log: none of its lines holds "
                     "\"finished R_Init\" or \"Map Loading\", so no game was stored\n");

  // This game opens and closes without a kill or a flag capture, so it is not stored. That is
  // still a success with exit code 0, and only standard error tells the reason.
  WriteFileBytes("q3/games.log", "  0:00 InitGame: \\mapname\\q3dm17\n  0:03 ShutdownGame:\n");
  const ProgramRun server = Cli({"parse-server", "q3/games.log"});
  EXPECT_EQ(server.exitCode, 0) << server.err;
  EXPECT_EQ(server.out, "0 games added, 0 games in the archive\n");
  EXPECT_EQ(server.err, "fragtally-cli: no line of q3/games.log is a kill or a flag capture in a "
                        "game, so no game was stored\n");
}

// A dedicated server's console given to parse: nothing stored, the log in
// place, and the command that reads it named.
TEST_F(CliTest, ParseOfAServersLogPointsToParseServer) {
  const std::string server = "  0:00 InitGame: \\mapname\\q3dm17\n"
                             "  0:01 ClientUserinfoChanged: 0 n\\Ann\\t\\0\n"
                             "  0:30 Kill: 1022 0 19: <world> killed Ann by MOD_FALLING\n"
                             "  1:00 ShutdownGame:\n";
  WriteFileBytes("q3/qconsole.log", server);
  const ProgramRun run = Cli({"parse", "q3"});
  // The refusal has its own exit code, so a script can tell it from a parse that found no games,
  // which exits with 0.
  EXPECT_EQ(run.exitCode, 13);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err,
            "fragtally-cli: q3/qconsole.log is a dedicated server's log (it holds \"InitGame:\" "
            "and \"Kill:\" lines); it was left in place: parse it with fragtally-cli "
            "parse-server q3/qconsole.log\n");
  // Comparing the bytes shows that the log was neither moved nor altered, so the suggested command
  // can still read all of it.
  EXPECT_EQ(ReadFileBytes("q3/qconsole.log"), server);
  EXPECT_FALSE(fs::exists("q3/qconsole000.log"));
  EXPECT_FALSE(fs::exists("games.dat"));
}

// A repair names the log that gives the dropped games back, and parsing
// that set-aside log stores them after the kept ones, each once.
TEST_F(CliTest, RepairNamesTheLogToParseAgainAndTheParseSkipsTheKeptGames) {
  WriteFileBytes("q3/qconsole.log", kLog);
  ASSERT_EQ(Cli({"parse", "q3"}).exitCode, 0);
  // Kept as the reference for the end of the test, where the repaired and refilled archive must
  // match it byte for byte.
  const std::string games = ReadFileBytes("games.dat");
  // The second game cut short.
  WriteFileBytes("games.dat", games.substr(0, games.size() - 10));
  const ProgramRun repair = Cli({"repair"});
  EXPECT_EQ(repair.exitCode, 0) << repair.err;
  // The program prints the absolute path with symbolic links resolved, so the expected text needs
  // the same form. canonical() throws if the file does not exist, which makes the earlier rename a
  // precondition.
  const std::string log = fs::canonical("q3/qconsole000.log").string();
  // Text printed before this phrase is not compared. If the phrase is missing, substr gets npos
  // and throws, which fails the test.
  const std::string out = repair.out.substr(repair.out.find("1 game kept"));
  EXPECT_EQ(out, "1 game kept; totals.dat rebuilt for \"Player\".\n"
                 "1 game was dropped. To get it back, parse these logs again (the games the "
                 "archive kept are recognised and skipped):\n"
                 "  client log: " +
                     log + "\n");
  // Here parse gets a log file instead of a directory, which is how a log that was already set
  // aside can be read again.
  const ProgramRun again = Cli({"parse", "q3/qconsole000.log"});
  EXPECT_EQ(again.exitCode, 0) << again.err;
  EXPECT_EQ(again.out, "1 game added, 2 games in the archive\n");
  EXPECT_EQ(again.err, "fragtally-cli: 1 game of q3/qconsole000.log was already in the archive "
                       "and was skipped\n");
  // Equal bytes show that the dropped game went back behind the kept one, without a duplicate and
  // with the count at 2 again.
  EXPECT_EQ(ReadFileBytes("games.dat"), games);
  EXPECT_TRUE(fs::exists("q3/qconsole000.log")) << "a log set aside stays where it is";
}

// Each failure: its own exit code, one line on standard error, and
// totals.dat as the last good parse left it.
struct CliFailure {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits or underscores.
  const char* name;
  int exitCode;
  // A plain function pointer, so the lambdas in the table cannot capture anything. They work on
  // relative paths in the test's current directory.
  void (*cause)();
  // Bob differs on purpose from Ann, the player of the good parse: totals wrongly rebuilt for him
  // would not have the same bytes as hers.
  std::vector<std::string> args = {"parse", "q3", "--player", "Bob"};
};

// Takes the temporary directory and the q3 folder from CliTest and adds the parameter, so each
// table entry starts from a clean directory.
class CliFailures : public CliTest, public ::testing::WithParamInterface<CliFailure> {};

// GoogleTest finds this through the parameter's namespace and shows the name in messages. Without
// it, the struct would be printed as raw bytes.
void PrintTo(const CliFailure& c, std::ostream* os) { *os << c.name; }

TEST_P(CliFailures, ExitWithTheReasonAndKeepTheTotals) {
  WriteFileBytes("q3/qconsole.log", kLog);
  ASSERT_EQ(Cli({"parse", "q3", "--player", "Ann"}).exitCode, 0);
  // Both snapshots are taken before the cause runs, because a cause may move games.dat out of the
  // way.
  const std::string totals = ReadFileBytes("totals.dat");
  const std::string archive = ReadFileBytes("games.dat");
  // The new log holds a third game in which Bob scores, so a parse that wrongly went through would
  // change both the archive and the totals.
  WriteFileBytes("q3/qconsole.log", kLog + kInit + "Ann^7 was railed by Bob^7\n");
  GetParam().cause();

  const ProgramRun run = Cli(GetParam().args);
  EXPECT_EQ(run.exitCode, GetParam().exitCode) << run.err;
  EXPECT_EQ(Lines(run.err), 1u) << run.err;
  // The prefix is checked but not the wording, since the reason differs from one cause to the
  // next.
  EXPECT_EQ(run.err.rfind("fragtally-cli: ", 0), 0u) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(ReadFileBytes("totals.dat"), totals);
  // Uncounted bytes may lie behind the games; the games are those of before.
  if (fs::is_regular_file("games.dat")) {
    EXPECT_EQ(GameCount(), 2);
    // Compares only the leading part, as long as the old archive. EXPECT_TRUE reports a mismatch
    // without printing the binary contents.
    EXPECT_TRUE(ReadFileBytes("games.dat").substr(0, archive.size()) == archive);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, CliFailures,
    ::testing::Values(CliFailure{"LogNotReadable", 3,
                                 [] {
                                   // A directory under the log's name exists but cannot be read as
                                   // a file. This separates exit code 3 from the missing log's 1,
                                   // and it works even for a user whom file permissions do not
                                   // stop.
                                   fs::remove("q3/qconsole.log");
                                   fs::create_directory("q3/qconsole.log");
                                 }},
                      CliFailure{"ArchiveNotWritable", 4,
                                 [] {
                                   // The archive has to be moved first, as its name must be free
                                   // before a directory can take it. The totals stay untouched.
                                   fs::rename("games.dat", "saved.dat");
                                   fs::create_directory("games.dat");
                                 }},
                      CliFailure{"NoFreeRotatedName", 5,
                                 [] {
                                   // Starts at 1 because the good parse already took
                                   // qconsole000.log. With 001 to 999 filled, all thousand
                                   // three-digit names are in use.
                                   for (int n = 1; n <= 999; ++n) {
                                     char name[32];
                                     // Pads to three digits, so 7 gives q3/qconsole007.log. The
                                     // longest result is 18 characters plus the terminator, well
                                     // within the buffer.
                                     std::snprintf(name, sizeof name, "q3/qconsole%03d.log", n);
                                     WriteFileBytes(name, "old");
                                   }
                                 }},
                      CliFailure{"SettingsNotReadable",
                                 7,
                                 [] { fs::create_directory(kSettingsFileName); },
                                 // Without a player on the command line the file must be read.
                                 {"parse", "q3"}}),
    [](const ::testing::TestParamInfo<CliFailure>& param_info) {
      return std::string(param_info.param.name);
    });

// Every file of the directory with its bytes and its modification time.
std::vector<std::tuple<std::string, std::string, fs::file_time_type>> DirectoryState() {
  std::vector<std::tuple<std::string, std::string, fs::file_time_type>> state;
  for (const auto& entry : fs::recursive_directory_iterator(".")) {
    // Directories are left out, so a newly created empty folder would not show up in a comparison.
    if (!entry.is_regular_file()) continue;
    // The modification time also reveals a file that was rewritten with the same bytes.
    state.emplace_back(entry.path().string(), ReadFileBytes(entry.path()),
                       fs::last_write_time(entry.path()));
  }
  // Directory iteration has no fixed order, so two snapshots can be compared only after sorting.
  // Paths are unique and come first in the tuple, so they decide the order.
  std::sort(state.begin(), state.end());
  return state;
}

TEST_F(CliTest, CheckSaysWhetherTheArchiveIsWholeAndOnlyReads) {
  WriteFileBytes("q3/qconsole.log", kLog);
  ASSERT_EQ(Cli({"parse", "q3", "--player", "Ann"}).exitCode, 0);
  const std::string archive = ReadFileBytes("games.dat");
  struct Case {
    const char* name;
    std::string games;
    int exitCode;
    const char* says;
  };
  // Each damaged version is built from the intact two-game archive. Extra bytes behind the games
  // are tolerated, but a count raised to 3 with two games present, or a last game missing 10
  // bytes, makes the archive not whole.
  const Case cases[] = {
      {"whole", archive, 0, "The archive is whole.\n"},
      {"leftovers", archive + std::string(100, 'x'), 0, "harmless"},
      {"count above its games", std::string("\x03", 1) + archive.substr(1), 9,
       "The archive is not whole: 1 problem.\n"},
      {"cut short", archive.substr(0, archive.size() - 10), 9, "problem: the game count says 2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Replaces the whole file, so no case builds on the damage of the one before.
    WriteFileBytes("games.dat", c.games);
    // Taken after the case's archive is written and before the check, so any difference comes from
    // the check itself.
    const auto before = DirectoryState();
    const ProgramRun run = Cli({"check"});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    EXPECT_NE(run.out.find(c.says), std::string::npos) << run.out;
    // A damaged archive is a finding, not a failure to run, so the report goes to standard output
    // even with exit code 9.
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(DirectoryState(), before) << "check writes nothing";
  }

  // In an empty directory it says there is no archive, and creates nothing.
  fs::remove("games.dat");
  fs::remove("totals.dat");
  const ProgramRun empty = Cli({"check", "--data-dir", "."});
  EXPECT_EQ(empty.exitCode, 12) << empty.out;
  EXPECT_NE(empty.err.find("no archive here"), std::string::npos) << empty.err;
  EXPECT_FALSE(fs::exists("games.dat"));
  EXPECT_FALSE(fs::exists("totals.dat"));

  // An archive that cannot be read is no verdict: exit 4 with the reason.
  fs::create_directory("games.dat");
  const ProgramRun unreadable = Cli({"check"});
  EXPECT_EQ(unreadable.exitCode, 4);
  EXPECT_NE(unreadable.err.find("games.dat"), std::string::npos) << unreadable.err;
}

TEST_F(CliTest, ParseServerStoresNewGamesAndLeavesTheLogInPlace) {
  const ProgramRun missing = Cli({"parse-server", "q3/games.log"});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, "fragtally-cli: No log file: there is no q3/games.log\n");
  EXPECT_FALSE(fs::exists("games.dat"));

  const std::string game = "  0:00 InitGame: \\mapname\\q3dm17\n"
                           "  0:01 ClientUserinfoChanged: 0 n\\Ann\\t\\0\n"
                           "  0:01 ClientUserinfoChanged: 1 n\\Bob\\t\\0\n"
                           "  0:02 Kill: 0 1 10: Ann killed Bob by MOD_RAILGUN\n"
                           "  0:03 ShutdownGame:\n";
  // The same game twice in one log counts as two games: identical text alone does not make a
  // duplicate.
  WriteFileBytes("q3/games.log", game + game);
  ProgramRun run = Cli({"parse-server", "q3/games.log", "--player", "Ann"});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_EQ(run.out, "2 games added, 2 games in the archive\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(TotalKills()[7], 2);
  // Unlike parse, which renames a client log, this command leaves the log in place, contents
  // included.
  EXPECT_EQ(ReadFileBytes("q3/games.log"), game + game);

  // The log has not changed since the last run, so nothing is added and the archive stays at two
  // games.
  run = Cli({"parse-server", "q3/games.log", "--player", "Ann"});
  EXPECT_EQ(run.out, "0 games added, 2 games in the archive\n");

  // A new log, shorter than the old one, with a game of its own.
  std::string other = game;
  // Both strings are 28 characters long, so only the roles are swapped and the log keeps the
  // length of one game, half of what was read before.
  other.replace(other.find("Kill: 0 1 10: Ann killed Bob"), 28, "Kill: 1 0 10: Bob killed Ann");
  WriteFileBytes("q3/games.log", other);
  run = Cli({"parse-server", "q3/games.log", "--player", "Ann"});
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.out, "1 game added, 3 games in the archive\n");
  // The notice goes to standard error while the exit code stays 0, so a replaced log is reported
  // but does not count as a failure.
  EXPECT_EQ(run.err, "fragtally-cli: q3/games.log read from its beginning: the log was "
                     "replaced or emptied since it was last parsed\n");
}

}  // namespace
}  // namespace fragtally
