// The main window as a new player meets it, offscreen over a fake home: the
// first run that starts on the game it found, the result shown after every
// kind of parse, and moving through a large archive.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <thread>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/data_lock.h"
#include "files/store.h"
#include "import/log_scan.h"
#include "main/form1.h"
#include "main/setup_form_dialog.h"
#include "platform/dir_box.h"
#include "platform/grid_view.h"
#include "platform/message_box.h"
#include "platform/panel.h"
#include "settings/settings.h"
#include "setup/setup_form.h"
#include "gui/window_fixture.h"
#include "support/temp_dir.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using platform::GridView;
using platform::MessageRecord;
using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WindowRun;
using testing::WriteSettings;
using testing::CancelParseWhenShown;
using testing::DialogDriver;
using testing::FallingGame;
using testing::WriteFileBytes;

// One game: ^1Xa^7ero rails Bob twice, Bob rockets Cid.
constexpr const char* kLog = "logfile opened on Tue Mar 12 20:01:02 2024\n"
                             "----- finished R_Init -----\n"
                             "Bob^7 was railed by ^1Xa^7ero^7\n"
                             "Cid^7 ate Bob^7's rocket\n"
                             "Bob^7 was railed by ^1Xa^7ero^7\n";

// Parses folder's log into the archive in data as another process would,
// under the data folder's lock.
void StoreLogOf(const std::string& data, const std::string& folder,
                const std::string& player = "^1Xa^7ero") {
  Result<DataLock> lock = TryLockDataFolder(data, nullptr);
  QVERIFY(lock.ok());
  Result<Store> store = Store::Open(data);
  QVERIFY(store.ok());
  QVERIFY(ParseLog(*store, *lock, RealFileSystem(), folder).ok());
  QVERIFY(store->RebuildTotals(player).ok());
}

class Form1SessionTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  void init() {
    boxes_ = std::make_unique<testing::Boxes>();
    QSettings(QStringLiteral("fragtally"), QStringLiteral("fragtally")).clear();
    dir_ = std::make_unique<ScopedTempDir>();
    root_ = fs::canonical(dir_->path()).string();
    home_ = root_ + "/home";
    game_ = home_ + "/.q3a/baseq3";
    data_ = root_ + "/data";
    fs::create_directories(game_);
    fs::create_directories(data_);
    fs::current_path(data_);
    for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME"}) {
      const char* value = std::getenv(name);
      saved_.emplace_back(name,
                          value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("HOME", home_.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
  }
  void cleanup() {
    // A test answers the questions it expects itself; one that reaches the
    // recorder fails it.
    const bool asked = !boxes_->questions.empty();
    boxes_.reset();
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    saved_.clear();
    fs::current_path(root_ + "/..");
    dir_.reset();
    QVERIFY2(!asked, "the window asked a question");
  }

  // The game installed the ioquake3 way; the archive already holds a game
  // of the player (stored by the companion, say), and no settings file yet.
  // A player whose name is the default one is shown all the same.
  void firstRunStartsOnTheGameFound_data() {
    QTest::addColumn<QString>("player");
    QTest::newRow("coloured name") << QStringLiteral("^1Xa^7ero");
    QTest::newRow("the default name") << QStringLiteral("Player");
  }
  void firstRunStartsOnTheGameFound() {
    QFETCH(QString, player);
    const std::string bytes = player.toStdString();
    WriteFileBytes(game_ + "/qconsole.log", "logfile opened\n");
    WriteFileBytes(game_ + "/q3config.cfg", "seta name \"" + bytes + "\"\nseta logfile \"2\"\n");
    fs::create_directories(root_ + "/earlier");
    std::string log = kLog;
    for (std::size_t at = log.find("^1Xa^7ero"); at != std::string::npos;
         at = log.find("^1Xa^7ero", at + bytes.size())) {
      log.replace(at, 9, bytes);
    }
    WriteFileBytes(root_ + "/earlier/qconsole.log", log);
    StoreLogOf(data_, root_ + "/earlier", bytes);
    WindowRun run;
    QString name;
    std::string directory;
    QString found;
    bool hintShown = true;
    DialogDriver answer([&](TSetupForm&) {
      name = run.setup().findChild<QLineEdit*>(QStringLiteral("Edit1"))->text();
      directory = std::string(
          run.setup().findChild<platform::DirBox*>(QStringLiteral("DirBox"))->directory());
      found = run.setup().findChild<QComboBox*>(QStringLiteral("FoundList"))->currentText();
      hintShown = run.setup().findChild<QLabel*>(QStringLiteral("LoggingHint"))->isVisible();
      run.setup().findChild<QPushButton*>(QStringLiteral("ok"))->click();
    });
    run.Start();
    QCOMPARE(answer.shown(), 1);
    QCOMPARE(name, player);
    QCOMPARE(directory, game_);
    QVERIFY2(found.startsWith(QString::fromStdString(game_)), qPrintable(found));
    QVERIFY(found.contains(player));
    QVERIFY(!hintShown);
    QVERIFY(boxes_->messages.empty());
    QCOMPARE(run.Caption("TitleBar"), QStringLiteral("Quake3Arena Stats for ") + player);
    QCOMPARE(run.Counter(), QStringLiteral("1/1"));
    QCOMPARE(run.Grid("KillGrid")->CellText(7, 1), QStringLiteral("2"));  // the player's rails
    Settings saved;
    QVERIFY(run.setup().LoadSettings(saved).ok());
    QCOMPARE(std::string(PlayerNameOf(saved)), bytes);
    QCOMPARE(std::string(LogDirectoryOf(saved)), game_);
    QCOMPARE(fs::current_path().string(), data_);
  }

  // Nothing installed: the dialog keeps the defaults and says how to turn
  // the game's log on; the first run is as it always was.
  void firstRunWithoutAGameShowsTheHint() {
    WindowRun run;
    QString name;
    QString found;
    bool hintShown = false;
    DialogDriver answer([&](TSetupForm&) {
      name = run.setup().findChild<QLineEdit*>(QStringLiteral("Edit1"))->text();
      auto* list = run.setup().findChild<QComboBox*>(QStringLiteral("FoundList"));
      found = list->currentIndex() < 0 ? list->placeholderText() : list->currentText();
      auto* hint = run.setup().findChild<QLabel*>(QStringLiteral("LoggingHint"));
      hintShown = hint->isVisible();
      // The hint has a row of its own, below every other control.
      QVERIFY(hint->geometry().top() >= 312 + 25);
      QVERIFY(hint->geometry().bottom() < run.setup().height());
      run.setup().findChild<QPushButton*>(QStringLiteral("ok"))->click();
    });
    run.Start();
    QCOMPARE(answer.shown(), 1);
    QCOMPARE(name, QStringLiteral("Player"));
    QCOMPARE(found, QStringLiteral("(none)"));
    QVERIFY(hintShown);
    QCOMPARE(run.Caption("TitleBar"), QString());
  }

  // A later run: the list shows the entry of the folder in the settings, and
  // "(none)" never while it holds entries.
  void foundListShowsTheChosenEntry() {
    WriteFileBytes(game_ + "/qconsole.log", "logfile opened\n");
    WriteFileBytes(game_ + "/q3config.cfg", "seta name \"^1Xa^7ero\"\n");
    for (const std::string& folder : {data_, game_}) {
      WriteSettings(folder, "Bob");
      WindowRun run;
      run.Start();
      QString found;
      QString name;
      DialogDriver answer([&](TSetupForm&) {
        found = run.setup().findChild<QComboBox*>(QStringLiteral("FoundList"))->currentText();
        if (found.isEmpty())
          found = run.setup().findChild<QComboBox*>(QStringLiteral("FoundList"))->placeholderText();
        name = run.setup().findChild<QLineEdit*>(QStringLiteral("Edit1"))->text();
        run.setup().reject();
      });
      run.Action("DoOptions")->trigger();
      QCOMPARE(answer.shown(), 1);
      QVERIFY(found != QStringLiteral("(none)"));
      QCOMPARE(found.startsWith(QString::fromStdString(game_)), folder == game_);
      QCOMPARE(name, QStringLiteral("Bob"));
    }
  }

  // What a player reads after each kind of parse: the status bar for an
  // ordinary result, a box where something needs attention.
  void parseLogSaysWhatItDid() {
    struct Case {
      const char* name;
      std::string log;
      QString status;  // what the status bar starts with
      bool box;        // and whether a box says more
    };
    std::string binary(100 * 1024, '\0');
    for (std::size_t i = 0; i < binary.size(); ++i) binary[i] = static_cast<char>((i * 7919) % 251);
    const std::vector<Case> cases = {
        {"one game", kLog, QStringLiteral("1 game added, 1 game in the archive."), false},
        // A log with content that gives nothing says why (the reader's note).
        {"a short log without a game", "logfile opened\n",
         QStringLiteral("0 games added, 1 game in the archive."), true},
        {"a large log without a game", binary,
         QStringLiteral("0 games added, 1 game in the archive."), true},
        {"two more games",
         std::string(kLog) + "----- finished R_Init -----\n" + kLog +
             "----- finished R_Init -----\n",
         QStringLiteral("2 games added, 3 games in the archive."), false},
    };
    WriteSettings(game_, "^1Xa^7ero");
    WindowRun run;
    run.Start();
    for (const Case& c : cases) {
      boxes_->messages.clear();
      WriteFileBytes(game_ + "/qconsole.log", c.log);
      run.Action("RunParse")->trigger();
      QVERIFY2(run.Status().startsWith(c.status),
               qPrintable(QString::fromLatin1(c.name) + ": " + run.Status()));
      QVERIFY2(run.Status().contains(QStringLiteral("moved to")), c.name);
      QCOMPARE(boxes_->messages.size(), std::size_t{c.box ? 1u : 0u});
      if (c.box) {
        QVERIFY2(boxes_->messages[0].text.contains(QStringLiteral("No game was stored")),
                 qPrintable(boxes_->messages[0].text));
        QVERIFY(boxes_->messages[0].text.contains(QString::number(c.log.size())));
        QVERIFY(boxes_->messages[0].text.contains(QStringLiteral("qconsole")));
      }
    }
  }

  void serverParseSaysWhatItDid() {
    WriteSettings(game_, "^1Xa^7ero");
    const std::string server = root_ + "/games.log";
    WriteFileBytes(server, FallingGame("Ann") + FallingGame("Bob"));
    WindowRun run;
    run.form().SetServerLogChooser(
        [&](QWidget*, const QString&) { return QString::fromStdString(server); });
    run.Start();
    run.Action("RunParseServer")->trigger();
    QCOMPARE(run.Status(), QStringLiteral("games.log: 2 games added, 2 games in the archive."));
    QVERIFY(boxes_->messages.empty());
    QCOMPARE(run.Counter(), QStringLiteral("2/2"));

    run.Action("RunParseServer")->trigger();  // nothing new
    QCOMPARE(run.Status(), QStringLiteral("games.log: 0 games added, 2 games in the archive."));
    QVERIFY(boxes_->messages.empty());

    // The server started a new log: read again from its start, in a box.
    WriteFileBytes(server, FallingGame("Cid"));
    run.Action("RunParseServer")->trigger();
    QCOMPARE(boxes_->messages.size(), std::size_t{1});
    QVERIFY2(boxes_->messages[0].text.contains(
                 QStringLiteral("games.log was read again from its start")),
             qPrintable(boxes_->messages[0].text));
    QVERIFY(
        boxes_->messages[0].text.contains(QStringLiteral("1 game added, 3 games in the archive.")));
    QCOMPARE(run.Counter(), QStringLiteral("3/3"));
  }

  // Cancel in Parse Server Log's progress dialog: every data file as it was.
  void serverParseCancelChangesNothing() {
    WriteSettings(game_, "Ann");
    const std::string server = root_ + "/games.log";
    WriteFileBytes(server, FallingGame("Ann"));
    WindowRun run;
    run.form().SetServerLogChooser(
        [&](QWidget*, const QString&) { return QString::fromStdString(server); });
    run.Start();
    run.Action("RunParseServer")->trigger();
    QCOMPARE(run.Counter(), QStringLiteral("1/1"));
    WriteFileBytes(server, FallingGame("Ann") + FallingGame("Bob") + FallingGame("Ann"));
    const std::vector<std::string> before = DataFiles();

    {
      CancelParseWhenShown cancel(run.form(), QStringLiteral("ServerParseProgress"),
                                  QStringLiteral("CancelServerParse"));
      run.Action("RunParseServer")->trigger();
      QVERIFY(cancel.shown());
      QVERIFY(cancel.windowBlocked());
    }
    QCOMPARE(boxes_->messages.size(), std::size_t{1});
    QVERIFY2(boxes_->messages[0].text.contains(QStringLiteral("cancelled")),
             qPrintable(boxes_->messages[0].text));
    QVERIFY(DataFiles() == before);
    QCOMPARE(run.Counter(), QStringLiteral("1/1"));

    run.form().SetParseObserver({});
    run.Action("RunParseServer")->trigger();
    QCOMPARE(run.Counter(), QStringLiteral("3/3"));
  }

  // Another fragtally holds the writer's lock: the parse waits behind the
  // dialog, saying for whom, and goes on once the lock is free; Cancel while
  // it waits changes nothing.
  void parseWaitsForAnotherWriter() {
    WriteSettings(game_, "^1Xa^7ero");
    WindowRun run;
    run.Start();
    for (const bool cancel : {true, false}) {
      WriteFileBytes(game_ + "/qconsole.log", kLog);
      const std::vector<std::string> before = DataFiles();
      std::optional<DataLock> other;
      {
        Result<DataLock> taken = TryLockDataFolder(data_, nullptr);
        QVERIFY(taken.ok());
        other.emplace(std::move(*taken));
      }
      QString waiting;
      bool windowAnswered = false;
      QTimer watcher;
      watcher.setInterval(20);
      QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* dialog = run.form().findChild<QProgressDialog*>(QStringLiteral("ParseProgress"));
        if (dialog == nullptr || !dialog->isVisible()) return;
        watcher.stop();
        waiting = dialog->labelText();
        windowAnswered = true;  // the event loop runs while it waits
        QTimer::singleShot(300, dialog, [&, dialog] {
          if (cancel) dialog->findChild<QPushButton*>(QStringLiteral("CancelParse"))->click();
          else other.reset();
        });
      });
      watcher.start();
      run.Action("RunParse")->trigger();
      QVERIFY(windowAnswered);
      QCOMPARE(waiting, QStringLiteral("Waiting for another fragtally (process %1) to finish\u2026")
                            .arg(QCoreApplication::applicationPid()));
      if (cancel) {
        QVERIFY(DataFiles() == before);
        QVERIFY(fs::exists(game_ + "/qconsole.log"));
        QCOMPARE(run.Counter(), QStringLiteral("0/0"));
      } else {
        QCOMPARE(run.Counter(), QStringLiteral("1/1"));
        QVERIFY(run.Status().startsWith(QStringLiteral("1 game added")));
      }
      other.reset();
    }
  }

  // Another process stores games: the counter and the pages follow.
  void followsAnOutsideChange() {
    WriteSettings(game_, "^1Xa^7ero");
    WindowRun run;
    run.Start();
    QCOMPARE(run.Counter(), QStringLiteral("0/0"));
    fs::create_directories(root_ + "/other");
    WriteFileBytes(root_ + "/other/qconsole.log", kLog);
    StoreLogOf(data_, root_ + "/other");
    QTRY_COMPARE_WITH_TIMEOUT(run.Counter(), QStringLiteral("1/1"), 2000);
    QTRY_COMPARE_WITH_TIMEOUT(run.Grid("KillGrid")->CellText(7, 1), QStringLiteral("2"), 2000);
  }

  // games.dat claims more games than it holds: a box says so and offers the
  // repair; No leaves every file as it was.
  void damagedArchiveOffersRepair() {
    WriteSettings(game_, "^1Xa^7ero");
    fs::create_directories(root_ + "/other");
    WriteFileBytes(root_ + "/other/qconsole.log", kLog);
    StoreLogOf(data_, root_ + "/other");
    std::string games = ReadFileBytes(data_ + "/games.dat");
    games[0] = 3;  // the count says 3, one game follows
    WriteFileBytes(data_ + "/games.dat", games);
    fs::remove(data_ + "/games.idx");
    std::vector<MessageRecord> questions;
    platform::SetQuestionResponder([&](const MessageRecord& m) {
      questions.push_back(m);
      return false;
    });
    const std::vector<std::string> before = DataFiles();
    WindowRun run;
    run.Start();
    QTRY_COMPARE(questions.size(), std::size_t{1});
    platform::SetQuestionResponder({});
    QVERIFY2(questions[0].text.contains(QStringLiteral("damaged")), qPrintable(questions[0].text));
    QVERIFY(
        questions[0].text.contains(QStringLiteral("the game count says 3 games, but only 1 game")));
    QVERIFY(questions[0].text.contains(QStringLiteral("Repair")));
    QVERIFY(run.form().damageOffered());
    QVERIFY(DataFiles() == before);
    QCOMPARE(run.Counter(), QStringLiteral("1/1"));  // the whole game shows

    // Yes: the repair keeps the whole game, sets the damaged file aside and
    // says so; the archive is whole again.
    boxes_->messages.clear();
    run.form().RepairClick();
    QCOMPARE(boxes_->messages.size(), std::size_t{1});
    QVERIFY2(boxes_->messages[0].text.contains(QStringLiteral("1 game kept")),
             qPrintable(boxes_->messages[0].text));
    QVERIFY(boxes_->messages[0].text.contains(QStringLiteral("games.dat.damaged-")));
    QCOMPARE(run.Counter(), QStringLiteral("1/1"));
    Result<Store> reopened = Store::Open(data_, RealFileSystem(), IndexUse::kReadOnly);
    QVERIFY(reopened.ok());
    QVERIFY(reopened->CheckReadable().ok());
  }

  // 25 games: Home, End, Page Up and Down (stopping at the ends), held
  // arrows, and a typed game number.
  void movesThroughALargeArchive() {
    WriteSettings(game_, "^1Xa^7ero");
    fs::create_directories(root_ + "/other");
    std::string log;
    for (int i = 0; i < 25; ++i) log += std::string(kLog) + "----- finished R_Init -----\n";
    WriteFileBytes(root_ + "/other/qconsole.log", log);
    StoreLogOf(data_, root_ + "/other");
    WindowRun run;
    run.Start();
    run.form().activateWindow();
    QWidget* grid = run.Grid("GameGrid");
    const struct {
      Qt::Key key;
      const char* counter;
    } keys[] = {
        {Qt::Key_Home, "1/25"},      {Qt::Key_PageDown, "11/25"}, {Qt::Key_PageDown, "21/25"},
        {Qt::Key_PageDown, "25/25"}, {Qt::Key_PageUp, "15/25"},   {Qt::Key_PageUp, "5/25"},
        {Qt::Key_PageUp, "1/25"},    {Qt::Key_End, "25/25"},
    };
    for (const auto& step : keys) {
      QTest::keyClick(grid, step.key);
      QCOMPARE(run.Counter(), QString::fromLatin1(step.counter));
    }
    for (const char* name : {"Up", "Down"}) {
      auto* button = run.form().findChild<QAbstractButton*>(QString::fromLatin1(name));
      QVERIFY(button->autoRepeat());
    }

    // The counter takes a number: Enter goes there; out of range is refused
    // with the range in the status bar.
    QTest::mouseClick(run.form().findChild<platform::Panel*>(QStringLiteral("CurrentRecord")),
                      Qt::LeftButton);
    auto* edit = run.form().findChild<QLineEdit*>(QStringLiteral("GoToGame"));
    QVERIFY(edit != nullptr && edit->isVisible());
    for (const char* typed : {"26", "0", "x"}) {
      edit->selectAll();
      QTest::keyClicks(edit, QString::fromLatin1(typed));
      QTest::keyClick(edit, Qt::Key_Return);
      QCOMPARE(run.Counter(), QStringLiteral("25/25"));
      QVERIFY(edit->isVisible());
      QVERIFY2(run.Status().contains(QStringLiteral("1 to 25")), qPrintable(run.Status()));
    }
    edit->selectAll();
    QTest::keyClicks(edit, QStringLiteral("17"));
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(run.Counter(), QStringLiteral("17/25"));
    QVERIFY(!edit->isVisible());
    QCOMPARE(run.Status(), QString());  // the refusal is gone
    QCOMPARE(run.Grid("GameGrid")->CellText(0, 1), QStringLiteral("Bob"));
  }

 private:
  // The data files, byte for byte ("-" for a missing one).
  std::vector<std::string> DataFiles() const { return testing::DataFileBytes(data_); }

  std::unique_ptr<ScopedTempDir> dir_;
  std::string root_;
  std::string home_;
  std::string game_;
  std::string data_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::unique_ptr<testing::Boxes> boxes_;
};

}  // namespace
}  // namespace fragtally

QTEST_MAIN(fragtally::Form1SessionTest)
#include "form1_session_test.moc"
