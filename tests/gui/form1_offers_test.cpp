// The next step the main window offers, offscreen: the repair of a damaged
// archive from the File menu and after a parse it refused, with the logs that
// give dropped games back; Parse Server Log for a server's log given to
// Parse Log; where the file dialogs start; and the status bar's count of the
// archive following a change another process made.

#include <QAction>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/data_lock.h"
#include "files/archive_repair.h"
#include "files/store.h"
#include "import/log_scan.h"
#include "import/server_import.h"
#include "main/form1.h"
#include "main/setup_form_dialog.h"
#include "platform/message_box.h"
#include "platform/panel.h"
#include "settings/settings.h"
#include "setup/setup_form.h"
#include "gui/window_fixture.h"
#include "support/temp_dir.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using platform::MessageRecord;
using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WindowRun;
using testing::FallingGame;
using testing::WriteFileBytes;

// One game of the client's log: Xaero rails Bob twice.
constexpr const char* kLog = "logfile opened on Tue Mar 12 20:01:02 2024\n"
                             "----- finished R_Init -----\n"
                             "Bob^7 was railed by Xaero^7\n"
                             "Cid^7 ate Bob^7's rocket\n"
                             "Bob^7 was railed by Xaero^7\n";

class Form1OffersTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  void init() {
    boxes_ = std::make_unique<testing::Boxes>();
    QSettings(QStringLiteral("fragtally"), QStringLiteral("fragtally")).clear();
    dir_ = std::make_unique<ScopedTempDir>();
    root_ = fs::canonical(dir_->path()).string();
    game_ = root_ + "/game";
    data_ = root_ + "/data";
    fs::create_directories(game_);
    fs::create_directories(data_);
    fs::current_path(data_);
    Settings settings;
    QVERIFY(SetLogDirectory(settings, game_).ok());
    SetPlayerName(settings, "Xaero");
    WriteFileBytes(kSettingsFileName, EncodeSettingsFile(settings));
  }
  void cleanup() {
    boxes_.reset();
    fs::current_path(root_ + "/..");
    dir_.reset();
  }

  // Declined at start-up, the repair is still in the File menu, which asks
  // first; the archive is whole again afterwards, and a whole archive is
  // left as it is.
  void repairFromTheMenuAfterADeclinedOffer() {
    StoreGamesElsewhere(2);
    DamageTheCount(5);
    WindowRun run;
    run.Start();
    QTRY_COMPARE(boxes_->questions.size(), std::size_t{1});  // the offer, declined
    QVERIFY(run.form().damageOffered());
    const std::vector<std::string> before = DataFiles();

    run.Trigger("RepairArchive");  // asked again, declined again
    QCOMPARE(boxes_->questions.size(), std::size_t{2});
    QVERIFY2(boxes_->questions[1].text.startsWith(QStringLiteral("Repair the archive in ")),
             qPrintable(boxes_->questions[1].text));
    QVERIFY(DataFiles() == before);
    QVERIFY(boxes_->messages.empty());

    boxes_->answer = true;
    run.Trigger("RepairArchive");
    QCOMPARE(boxes_->messages.size(), std::size_t{1});
    QVERIFY2(boxes_->messages[0].text.startsWith(
                 QStringLiteral("The archive was repaired: 2 games kept.")),
             qPrintable(boxes_->messages[0].text));
    QVERIFY(boxes_->messages[0].text.contains(QStringLiteral("games.dat.damaged-")));
    QVERIFY(ReadableArchive());
    QCOMPARE(run.Counter(), QStringLiteral("2/2"));

    run.Trigger("RepairArchive");
    QCOMPARE(boxes_->messages.size(), std::size_t{2});
    QCOMPARE(boxes_->messages[1].text,
             QStringLiteral("The archive is whole: 2 games, nothing was changed."));
  }

  // Every game exactly once through the window's repair: four server logs
  // and two client logs into one data folder; the archive cut inside a game,
  // then its count damaged; each time File > Repair Archive… and Yes to
  // parsing again the logs it names. The archive's order afterwards: the
  // games the repair kept as they were, then the dropped ones in the order
  // their logs are parsed again (the server logs, then the client logs, each
  // in the order the archive first met it), each log's games in its order.
  void everyGameOnceThroughTheRepair() {
    fs::create_directories(root_ + "/s");
    for (int log = 1; log <= 4; ++log) {
      std::string bytes;
      for (int game = 1; game <= 5; ++game) {
        bytes += FallingGame("S" + std::to_string(log) + "g" + std::to_string(game));
      }
      WriteFileBytes(ServerLog(log), bytes);
    }
    for (int log = 1; log <= 2; ++log) {
      std::string bytes = "logfile opened\n";
      for (int game = 1; game <= 4; ++game) {
        bytes += "----- finished R_Init -----\nC" + std::to_string(log) + "g" +
                 std::to_string(game) + "^7 cratered.\n";
      }
      fs::create_directories(ClientFolder(log));
      WriteFileBytes(ClientFolder(log) + "/qconsole.log", bytes);
    }
    {
      Result<DataLock> lock = TryLockDataFolder(data_, nullptr);
      QVERIFY(lock.ok());
      Result<Store> store = Store::Open(data_);
      QVERIFY(store.ok());
      for (const int log : {1, -1, 2, 3, -2, 4}) {  // server logs, and client logs negative
        const Status parsed =
            log > 0 ? ParseServerLog(*store, *lock, RealFileSystem(), ServerLog(log), "Xaero")
                    : ParseLog(*store, *lock, RealFileSystem(), ClientFolder(-log));
        QVERIFY2(parsed.ok(), parsed.ToString().c_str());
      }
    }
    const std::vector<std::string> all = GamesStored();
    QCOMPARE(all.size(), std::size_t{28});

    WindowRun run;
    run.Start();
    boxes_->answer = true;
    // Cut inside game 12 (one-player games are 216 bytes each, behind the
    // 4-byte count): s1 gave 1-5, c1 6-9, s2 10-14, so s2 goes on behind its
    // second game, and s3, c2 and s4 lost all of theirs.
    fs::resize_file(data_ + "/games.dat", 4 + 11 * 216 + 100);
    run.Trigger("RepairArchive");
    QCOMPARE(boxes_->questions.size(), std::size_t{2});
    QVERIFY2(boxes_->questions[1].text.contains(
                 QStringLiteral("The archive was repaired: 11 games kept.")),
             qPrintable(boxes_->questions[1].text));
    QVERIFY(boxes_->questions[1].text.contains(QStringLiteral("17 games were dropped.")));
    QVERIFY(boxes_->questions[1].text.contains(
        QString::fromStdString("  server log: " + ServerLog(3))));
    QVERIFY(boxes_->questions[1].text.contains(
        QString::fromStdString("  client log: " + ClientFolder(2) + "/qconsole000.log")));
    QVERIFY(boxes_->questions[1].text.endsWith(QStringLiteral("Parse them again now?")));
    QCOMPARE(boxes_->messages.size(), std::size_t{1});
    QVERIFY2(boxes_->messages[0].text.startsWith(
                 QStringLiteral("17 games stored again, 28 games in the archive.")),
             qPrintable(boxes_->messages[0].text));
    QCOMPARE(run.Counter(), QStringLiteral("28/28"));
    std::vector<std::string> expected(all.begin(), all.begin() + 11);
    for (const char* name : {"S2g3", "S2g4", "S2g5", "S3g1", "S3g2", "S3g3", "S3g4", "S3g5", "S4g1",
                             "S4g2", "S4g3", "S4g4", "S4g5", "C2g1", "C2g2", "C2g3", "C2g4"}) {
      expected.emplace_back(name);
    }
    QCOMPARE(GamesStored(), expected);

    // The count damaged, every game block whole: every game is kept and
    // nothing is to be parsed again.
    std::string games = ReadFileBytes(data_ + "/games.dat");
    games.replace(0, 4, std::string(4, '\xff'));  // -1
    WriteFileBytes(data_ + "/games.dat", games);
    fs::remove(data_ + "/games.idx");
    run.Trigger("RepairArchive");
    QCOMPARE(boxes_->questions.size(), std::size_t{3});
    QCOMPARE(boxes_->messages.size(), std::size_t{2});
    QVERIFY2(boxes_->messages[1].text.startsWith(
                 QStringLiteral("The archive was repaired: 28 games kept.")),
             qPrintable(boxes_->messages[1].text));
    QCOMPARE(GamesStored(), expected);
    QCOMPARE(run.Counter(), QStringLiteral("28/28"));
  }

  // Parse Log and Parse Server Log refused because the archive is damaged
  // (bytes that are no whole game behind the whole ones): the refusal says
  // why and offers the repair; after it, the parse stores.
  void refusedParseOffersTheRepair_data() {
    QTest::addColumn<bool>("server");
    QTest::newRow("Parse Log") << false;
    QTest::newRow("Parse Server Log") << true;
  }
  void refusedParseOffersTheRepair() {
    QFETCH(bool, server);
    StoreGamesElsewhere(2);
    CutTheLastGame();
    const std::string serverLog = root_ + "/games.log";
    WriteFileBytes(serverLog, FallingGame("Xaero"));
    WindowRun run;
    run.form().SetServerLogChooser(
        [&](QWidget*, const QString&) { return QString::fromStdString(serverLog); });
    run.Start();
    QTRY_COMPARE(boxes_->questions.size(), std::size_t{1});  // start-up's offer, declined
    WriteFileBytes(game_ + "/qconsole.log", kLog);
    const char* command = server ? "RunParseServer" : "RunParse";

    run.Trigger(command);
    QCOMPARE(boxes_->questions.size(), std::size_t{2});
    QVERIFY2(boxes_->questions[1].text.contains(QStringLiteral("the archive games.dat is damaged")),
             qPrintable(boxes_->questions[1].text));
    QVERIFY(boxes_->questions[1].text.contains(QStringLiteral("Repair it now?")));
    QVERIFY(boxes_->messages.empty());
    QVERIFY(fs::exists(game_ + "/qconsole.log"));

    // Yes to the repair, and to parsing again the log that held the game it
    // dropped; then the parse stores.
    boxes_->answer = true;
    run.Trigger(command);
    QCOMPARE(boxes_->questions.size(), std::size_t{4});
    QVERIFY2(boxes_->questions[3].text.contains(QStringLiteral("1 game kept")),
             qPrintable(boxes_->questions[3].text));
    QVERIFY(boxes_->questions[3].text.contains(QStringLiteral("1 game was dropped.")));
    QCOMPARE(boxes_->messages.size(), std::size_t{1});
    QCOMPARE(boxes_->messages[0].text,
             QStringLiteral("1 game stored again, 2 games in the archive. "
                            "1 game the archive already held was skipped."));
    QVERIFY(ReadableArchive());
    run.Trigger(command);
    QCOMPARE(run.Counter(), QStringLiteral("3/3"));
  }

  // After a repair the box names the logs that give the dropped games back.
  void repairResultNamesTheLogsToParseAgain() {
    RepairReport report;
    report.gamesKept = 61;
    report.gamesDropped = 65;
    report.setAside = {"games.dat.damaged-1"};
    report.serverLogsToParse = {"/srv/q3/a.log", "/srv/q3/b.log"};
    report.clientLogsToParse = {"/home/p/.q3a/baseq3/qconsole003.log"};
    QCOMPARE(TForm1::RepairResultText(report),
             QStringLiteral("The archive was repaired: 61 games kept.\n"
                            "The damaged files were copied aside as games.dat.damaged-1.\n\n"
                            "65 games were dropped. To get them back, parse these logs again (the "
                            "games the archive kept are recognised and skipped):\n"
                            "  server log: /srv/q3/a.log\n"
                            "  server log: /srv/q3/b.log\n"
                            "  client log: /home/p/.q3a/baseq3/qconsole003.log"));
    report.serverLogsToParse.clear();
    report.clientLogsToParse.clear();
    report.gamesDropped = 1;
    QVERIFY(TForm1::RepairResultText(report).endsWith(
        QStringLiteral("\n\n1 game was dropped; no log that held them is known.")));
  }

  // A dedicated server's log where Parse Log looks: the window says so and
  // offers Parse Server Log on it; the log stays where it is either way.
  void serverLogGivenToParseLogOffersParseServerLog_data() {
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("no") << false;
  }
  void serverLogGivenToParseLogOffersParseServerLog() {
    QFETCH(bool, yes);
    const std::string log = FallingGame("Xaero") + FallingGame("Ann");
    WriteFileBytes(game_ + "/qconsole.log", log);
    WindowRun run;
    run.Start();
    run.form().SetLogParser(
        [](Store&, const DataLock&, const std::string&, ParseReport*, const ImportProgress*) {
          return Status::Error(StatusCode::kServerLogGiven, "");
        });
    boxes_->answer = yes;
    run.Trigger("RunParse");
    QCOMPARE(boxes_->questions.size(), std::size_t{1});
    QVERIFY2(boxes_->questions[0].text.contains(QStringLiteral("This is a dedicated server's log")),
             qPrintable(boxes_->questions[0].text));
    QVERIFY(boxes_->questions[0].text.contains(
        QString::fromStdString("Parse " + game_ + "/qconsole.log as a server's log now?")));
    QCOMPARE(ReadFileBytes(game_ + "/qconsole.log"), log);
    QVERIFY(!fs::exists(game_ + "/qconsole000.log"));
    QCOMPARE(run.Counter(), yes ? QStringLiteral("2/2") : QStringLiteral("0/0"));
    if (yes) {
      QCOMPARE(run.Status(),
               QStringLiteral("qconsole.log: 2 games added, 2 games in the archive."));
    }
    QVERIFY(boxes_->messages.empty());
  }

  // The same through the parse itself, which tells a server's log.
  void serverLogGivenToTheParse() {
    const std::string log = FallingGame("Xaero") + FallingGame("Ann");
    WriteFileBytes(game_ + "/qconsole.log", log);
    WindowRun run;
    run.Start();
    boxes_->answer = true;
    run.Trigger("RunParse");
    QCOMPARE(boxes_->questions.size(), std::size_t{1});
    QVERIFY2(boxes_->questions[0].text.contains(QStringLiteral("Parse Server Log")),
             qPrintable(boxes_->questions[0].text));
    QCOMPARE(ReadFileBytes(game_ + "/qconsole.log"), log);
    QCOMPARE(run.Counter(), QStringLiteral("2/2"));
  }

  // The file dialogs of Parse Server Log and Export Web Report start in the
  // game's folder, then where the last choice was.
  void dialogsStartInTheGameFolderThenTheLastChoice() {
    const std::string serverLog = root_ + "/logs/games.log";
    fs::create_directories(root_ + "/logs");
    WriteFileBytes(serverLog, FallingGame("Ann"));
    WindowRun run;
    run.Start();
    QStringList starts;
    run.form().SetServerLogChooser([&](QWidget*, const QString& start) {
      starts << start;
      return QString::fromStdString(serverLog);
    });
    run.Trigger("RunParseServer");
    run.Trigger("RunParseServer");
    QCOMPARE(starts,
             (QStringList{QString::fromStdString(game_), QString::fromStdString(serverLog)}));

    starts.clear();
    const std::string site = root_ + "/site";
    run.form().SetReportDirectoryChooser([&](QWidget*, const QString& start) {
      starts << start;
      return QString::fromStdString(site);
    });
    run.Trigger("ExportWebReport");
    run.Trigger("ExportWebReport");
    QCOMPARE(starts, (QStringList{QString::fromStdString(game_), QString::fromStdString(site)}));
    QCOMPARE(boxes_->questions.size(), std::size_t{2});  // the browser, declined
  }

  // The status bar's count of the archive follows games another process
  // stores, as the counter does; a message of another kind stays.
  void statusCountFollowsAnOutsideChange() {
    WindowRun run;
    run.Start();
    WriteFileBytes(game_ + "/qconsole.log", kLog);
    run.Trigger("RunParse");
    QVERIFY2(run.Status().startsWith(
                 QStringLiteral("1 game added, 1 game in the archive. qconsole.log was moved to")),
             qPrintable(run.Status()));
    StoreGamesElsewhere(2);
    QTRY_COMPARE_WITH_TIMEOUT(run.Counter(), QStringLiteral("3/3"), 5000);
    QVERIFY2(run.Status().startsWith(
                 QStringLiteral("1 game added, 3 games in the archive. qconsole.log was moved to")),
             qPrintable(run.Status()));

    run.form().statusBar()->showMessage(QStringLiteral("something else"));
    StoreGamesElsewhere(1);
    QTRY_COMPARE_WITH_TIMEOUT(run.Counter(), QStringLiteral("4/4"), 5000);
    QCOMPARE(run.Status(), QStringLiteral("something else"));
  }

 private:
  // Stores games of Xaero as another process would, under the lock.
  void StoreGamesElsewhere(int games) {
    const std::string other = root_ + "/other";
    fs::create_directories(other);
    std::string log;
    for (int i = 0; i < games; ++i) log += std::string(kLog) + "----- finished R_Init -----\n";
    WriteFileBytes(other + "/qconsole.log", log);
    Result<DataLock> lock = TryLockDataFolder(data_, nullptr);
    QVERIFY(lock.ok());
    Result<Store> store = Store::Open(data_);
    QVERIFY(store.ok());
    QVERIFY(ParseLog(*store, *lock, RealFileSystem(), other).ok());
    QVERIFY(store->RebuildTotals("Xaero").ok());
  }
  // The archive's count claims more games than it holds whole.
  void DamageTheCount(char claimed) {
    std::string games = ReadFileBytes(data_ + "/games.dat");
    games[0] = claimed;
    WriteFileBytes(data_ + "/games.dat", games);
    fs::remove(data_ + "/games.idx");
  }
  std::string ServerLog(int n) const { return root_ + "/s/games" + std::to_string(n) + ".log"; }
  std::string ClientFolder(int n) const { return root_ + "/c" + std::to_string(n); }
  // The first player's name of every stored game, in the archive's order.
  std::vector<std::string> GamesStored() const {
    Result<Store> store = Store::Open(data_, RealFileSystem(), IndexUse::kReadOnly);
    std::vector<std::string> names;
    if (!store.ok()) return names;
    for (std::int32_t n = 1; n <= store->GameCount(); ++n) {
      const std::optional<GameFigures> game = store->ReadGameFigures(n);
      if (!game || game->players.empty()) break;
      names.push_back(game->players.front().name);
    }
    return names;
  }
  // The last game loses its end: damage from outside, which a parse will not
  // write over.
  void CutTheLastGame() {
    const std::string games = ReadFileBytes(data_ + "/games.dat");
    WriteFileBytes(data_ + "/games.dat", games.substr(0, games.size() - 10));
    fs::remove(data_ + "/games.idx");
  }
  bool ReadableArchive() const {
    Result<Store> reopened = Store::Open(data_, RealFileSystem(), IndexUse::kReadOnly);
    return reopened.ok() && reopened->CheckReadable().ok();
  }
  std::vector<std::string> DataFiles() const { return testing::DataFileBytes(data_); }

  std::unique_ptr<ScopedTempDir> dir_;
  std::string root_;
  std::string game_;
  std::string data_;
  std::unique_ptr<testing::Boxes> boxes_;
};

}  // namespace
}  // namespace fragtally

QTEST_MAIN(fragtally::Form1OffersTest)
#include "form1_offers_test.moc"
