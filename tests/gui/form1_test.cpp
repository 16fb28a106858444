// The main window offscreen: its layout, start-up on a first and a later run,
// the File menu's commands and browsing, with the real setup dialog answered
// from a timer and message boxes taken by the test responder.

#include "main/form1.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "files/archive.h"
#include "files/store.h"
#include "common/file_io.h"
#include "files/start_directory.h"
#include "files/totals.h"
#include "main/players_page.h"
#include "main/progress_page.h"
#include "main/setup_form_dialog.h"
#include "views/view_test_support.h"
#include "platform/dir_box.h"
#include "platform/grid_view.h"
#include "platform/message_box.h"
#include "platform/page_control.h"
#include "platform/panel.h"
#include "platform/speed_button.h"
#include "platform/text.h"
#include "settings/settings.h"
#include "setup/setup_form.h"
#include "gui/window_fixture.h"
#include "support/temp_dir.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using platform::GridView;
using platform::MessageKind;
using platform::MessageRecord;
using platform::Panel;
using testing::KillFigure;
using testing::kTwoGamesLog;
using testing::ScopedTempDir;
using testing::ClickCancel;
using testing::ClickOk;
using testing::DialogDriver;
using testing::TypeNameAndOk;
using testing::WindowRun;
using testing::WriteSettings;

// A setup dialog that fails, to see an escaping exception reach the user.
class ThrowingDialog : public SetupDialog {
 public:
  // The dialog keeps its own copy of the settings, so the reference File() hands out stays valid
  // for as long as the dialog lives, whatever happens to the caller's object.
  explicit ThrowingDialog(const SettingsFile& file) : file_(file) {}
  bool Execute() override { throw std::runtime_error("the dialog broke"); }
  const SettingsFile& File() const override { return file_; }

 private:
  SettingsFile file_;
};

// The store in the run's start directory, the current one.
Store Here() {
  // The path is relative, so this reads whatever directory is current at the call. A failed open
  // is thrown because QVERIFY leaves by a bare return, which a function returning a Store cannot
  // use.
  Result<Store> store = Store::Open(".");
  if (!store.ok()) throw std::runtime_error(store.status().ToString());
  return std::move(*store);
}

// Stores games in the run's start directory, the current one.
void StoreGames(const std::vector<std::vector<std::string>>& games) {
  // Games are appended in list order, so the last list becomes the newest game. An empty list
  // still opens the store but adds no game, which is what the browse test with no games uses. A
  // failing QVERIFY leaves only this helper: the test is marked failed, yet its caller runs on.
  Result<Store> store = Store::Open(".");
  QVERIFY(store.ok());
  for (const auto& names : games) {
    GameRoster roster;
    testing::BuildGame(names, roster);
    // The position of a name in the list is the player index that KillFigure and WeaponFigure take
    // later: in {"B", "D"} B is 0 and D is 1.
    QVERIFY(store->AppendGame(roster.root, static_cast<std::int32_t>(names.size())).ok());
  }
}

// A data folder that cannot be opened, whatever its path.
class NoFolderFileSystem : public FileSystem {
 public:
  Result<std::unique_ptr<Directory>> OpenDirectory(const std::string& path,
                                                   StatusCode onError) override {
    // The caller's own status code is passed through, and the wording after the path is what the
    // tests look for in warnings, the chart title and the players' footer.
    return Status::Error(onError, path + ": the folder is gone");
  }
};

// The real file system, noting every folder opened through it (from any
// thread).
class RecordingFileSystem : public FileSystem {
 public:
  Result<std::unique_ptr<Directory>> OpenDirectory(const std::string& path,
                                                   StatusCode onError) override {
    {
      // The lock covers only the note in the list and ends before the real open, so one slow
      // folder does not hold up other threads. The note comes first, so a folder whose open then
      // fails counts as opened too.
      const std::lock_guard<std::mutex> hold(mutex_);
      // Paths are compared as text, so they are made absolute and normalised here and in Opened()
      // alike: with /t as the current directory, "logs" is noted as "/t/logs". A relative path is
      // resolved against the directory current at this moment, and links are not followed.
      opened_.push_back(fs::absolute(path).lexically_normal().string());
    }
    return RealFileSystem().OpenDirectory(path, onError);
  }
  bool Opened(const fs::path& folder) {
    const std::string wanted = fs::absolute(folder).lexically_normal().string();
    // A background read may still be adding folders while the test asks, so the search needs the
    // same lock as the insertion.
    const std::lock_guard<std::mutex> hold(mutex_);
    return std::find(opened_.begin(), opened_.end(), wanted) != opened_.end();
  }

 private:
  // Guards opened_, which the window's worker threads and the test thread both reach.
  std::mutex mutex_;
  std::vector<std::string> opened_;
};

// Qt Test runs each private slot as a test, with init() before and cleanup() after every one, and
// once per row where a slot of the same name ending in _data supplies rows. Each run therefore
// starts with an empty message record and a fresh directory without settings, log or archive.
class Form1Test : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    boxes_ = std::make_unique<testing::Boxes>();
    dir_ = std::make_unique<ScopedTempDir>();
  }
  void cleanup() {
    // A test answers the questions it expects itself; one that reaches the
    // recorder fails it.
    const bool asked = !boxes_->questions.empty();
    // Both fixtures go before the check, because a failing QVERIFY2 returns at once. They would
    // otherwise live on into the next init(), where the new objects are built before the
    // assignment destroys the old ones.
    boxes_.reset();
    dir_.reset();
    QVERIFY2(!asked, "the window asked a question");
  }

  // Start() is not called here, so these are the values the window is built with, before any
  // settings or games are read.
  void headingsWidthsAndShapes() {
    WindowRun run;
    for (const char* name : {"KillGrid", "GameKillGrid"}) {
      GridView* grid = run.Grid(name);
      // CellText takes the column first and then the row, and row 0 is the heading row. The model
      // does not count that row, so cell row 1 is the model's row 0.
      QCOMPARE(grid->CellText(0, 0), QStringLiteral("Grapple"));
      QCOMPARE(grid->CellText(11, 0), QStringLiteral("Captures"));
      QCOMPARE(grid->ColumnWidth(9), 45);
      QCOMPARE(grid->model()->columnCount(), 12);
      QCOMPARE(grid->model()->rowCount(), 2);  // rows 1 and 2 below the heading row
      QVERIFY(grid->verticalHeader()->isHidden());
    }
    QCOMPARE(run.Grid("SuicideGrid")->CellText(9, 0), QStringLiteral("BFG"));
    QCOMPARE(run.Grid("SuicideGrid")->ColumnWidth(9), 60);
    QCOMPARE(run.Grid("GameSuicideGrid")->model()->rowCount(), 1);
    // These grids show column 0 as the vertical header, which the model does not count either.
    // That is why WeaponGrid has 11 model columns while its last heading is at index 11, whereas
    // KillGrid, without a name column, needs 12 columns to reach index 11.
    for (const char* name : {"GameGrid", "GameGridS", "WeaponGrid"}) {
      GridView* grid = run.Grid(name);
      QCOMPARE(grid->CellText(0, 0), QString());
      QCOMPARE(grid->ColumnWidth(0), 110);
      QVERIFY(!grid->verticalHeader()->isHidden());
      QCOMPARE(grid->verticalHeader()->defaultSectionSize(), 18);
    }
    QCOMPARE(run.Grid("GameGrid")->CellText(1, 0), QStringLiteral("Grapple"));
    QCOMPARE(run.Grid("GameGrid")->model()->columnCount(), 12);  // 13 with the name column
    QCOMPARE(run.Grid("WeaponGrid")->model()->columnCount(), 11);
    QCOMPARE(run.Grid("WeaponGrid")->CellText(11, 0), QStringLiteral("Telefrags"));
    GridView* victims = run.Grid("VictimGrid");
    QCOMPARE(victims->ColumnWidth(0), 110);
    QCOMPARE(victims->ColumnWidth(1), 110);
    QCOMPARE(victims->CellText(1, 0), QString());
    QCOMPARE(victims->CellText(0, 1), QString());

    QCOMPARE(run.Grid("GameGrid")->selectionBehavior(), QAbstractItemView::SelectRows);
    QCOMPARE(run.Grid("GameGridS")->selectionMode(), QAbstractItemView::ContiguousSelection);
    QCOMPARE(run.Grid("KillGrid")->selectionMode(), QAbstractItemView::SingleSelection);
    QCOMPARE(run.Grid("KillGrid")->editTriggers(), QAbstractItemView::NoEditTriggers);
  }

  // The window is again only built, not started: the title bar is blank and the counter reads 0/0
  // until start-up fills them.
  void captionsAndMenu() {
    WindowRun run;
    QCOMPARE(run.form().windowTitle(), QStringLiteral("fragtally"));
    QCOMPARE(run.Caption("Panel7"), QStringLiteral("Kills & Captures"));
    QCOMPARE(run.Caption("Panel8"), QStringLiteral("Victims"));
    QCOMPARE(run.Caption("Panel11"), QStringLiteral("Killers"));
    QCOMPARE(run.Find("Panel11")->geometry(), QRect(1, 1, 109, 15));
    QCOMPARE(run.Caption("Panel9"), QStringLiteral("Victims by Weapon"));
    QCOMPARE(run.Caption("TitleBar"), QString());
    QCOMPARE(run.Caption("Panel5"), QStringLiteral("/"));
    QCOMPARE(run.Counter(), QStringLiteral("0/0"));
    QCOMPARE(run.Find<QLabel>("Label1")->text(), QStringLiteral("Browse Database"));
    QCOMPARE(run.Find<platform::SpeedButton>("Up")->geometry(), QRect(8, 0, 33, 25));
    QCOMPARE(run.Find<platform::SpeedButton>("Down")->geometry(), QRect(40, 0, 33, 25));
    QVERIFY(run.form().font().bold());

    auto* pages = run.Find<platform::PageControl>("PageControl1");
    QCOMPARE(pages->count(), 5);
    QCOMPARE(pages->tabText(0), QStringLiteral("Individual Stats"));
    QCOMPARE(pages->tabText(1), QStringLiteral("Game Stats (Kills/Caps/Suicides)"));
    QCOMPARE(pages->tabText(2), QStringLiteral("Game Stats (Killers/Victims)"));
    QCOMPARE(pages->tabText(3), QStringLiteral("Progress"));
    QCOMPARE(pages->tabText(4), QStringLiteral("Players"));
    QCOMPARE(pages->currentIndex(), 0);

    auto* file = run.Find<QMenu>("FileMenu");
    QCOMPARE(file->title(), QStringLiteral("&File"));
    QStringList items;
    // The whole list is compared at once, so the order, the mnemonics and the number of entries
    // all count; a separator would turn up as an empty string.
    for (QAction* action : file->actions()) items << action->text();
    QCOMPARE(items, (QStringList{"&Parse Log", "Parse &Server Log…", "Export &Web Report…",
                                 "&Repair Archive…", "&Options", "E&xit"}));
    QVERIFY(run.Find<QAction>("RunParse")->shortcut().isEmpty());
  }

  void pageLayoutRule() {
    StoreGames({{"A", "B"}});
    WriteSettings(dir_->path().string(), "A");
    WindowRun run;
    run.Start();
    auto* client = run.form().centralWidget();
    auto* pages = run.Find<platform::PageControl>("PageControl1");
    auto* sheet1 = run.Find<platform::TabSheet>("TabSheet1");

    // The height is changed by the difference between the wanted and the present client height, so
    // the menu bar's share need not be known: a form of 720 with a client of 698 becomes 720 + 700
    // - 698 = 722. The layout follows through events, hence the retrying comparison.
    run.form().resize(726, run.form().height() + 700 - client->height());
    QTRY_COMPARE(client->height(), 700);
    // The bottom strip takes 33 pixels: 700 - 33 = 667, which is also where Panel3 begins. Panel2
    // ends at 699 because QRect::bottom() is the last row inside the rectangle, one less than top
    // plus height.
    QCOMPARE(pages->height(), 667);
    QCOMPARE(run.Find("Panel2")->geometry().bottom(), 699);
    QCOMPARE(run.Find("Panel3")->geometry().top(), 667);

    // The sheet's own height, inside the page control.
    const int chrome = client->height() - sheet1->height();
    // Two neighbouring heights pin down the rounding: (434 - 34) / 2 is 200, and (435 - 34) / 2 is
    // 401 / 2, which integer division also makes 200.
    for (int sheetHeight : {434, 435}) {
      // The client must be taller than the wanted sheet by the tab bar, frame and bottom strip
      // held in chrome, so that is added before taking the difference.
      run.form().resize(726, run.form().height() + sheetHeight + chrome - client->height());
      QTRY_COMPARE(sheet1->height(), sheetHeight);
      for (const char* name : {"GameGrid", "GameGridS", "VictimGrid", "WeaponGrid"}) {
        QCOMPARE(run.Grid(name)->height(), 200);
      }
    }
    QCOMPARE(run.Grid("KillGrid")->height(), 88);
    QCOMPARE(run.Grid("GameSuicideGrid")->height(), 94);

    // Resizing on page 3 reads page 3's sheet.
    pages->setCurrentIndex(2);
    run.form().resize(726, run.form().height() + 20);
    auto* sheet3 = run.Find<platform::TabSheet>("TabSheet3");
    // The same halving as above, now read from the third sheet. VictimGrid starts 17 pixels down,
    // so Panel9 follows directly under it at 17 plus the grid's height.
    QTRY_COMPARE(run.Grid("VictimGrid")->height(), (sheet3->height() - 34) / 2);
    QCOMPARE(run.Find("Panel9")->geometry().top(), 17 + run.Grid("VictimGrid")->height());
  }

  // No settings file is written beforehand, and that is what makes this a first run. The log and
  // the -parse argument are both there, so a parse, if one ran, would be seen by the log being
  // renamed.
  void firstRunOpensOptionsAndEndsStartUp() {
    testing::WriteFileBytes("qconsole.log", kTwoGamesLog);
    // The driver has to exist before Start(), since the dialog comes up during start-up and holds
    // the test there until something answers it.
    DialogDriver driver(ClickOk);
    WindowRun run({"-parse"});
    run.Start();
    QCOMPARE(driver.shown(), 1);
    QVERIFY(fs::exists(kSettingsFileName));
    QVERIFY(fs::exists(kGamesFile));
    QCOMPARE(run.Counter(), QStringLiteral("0/0"));
    QCOMPARE(run.Caption("TitleBar"), QString());  // "Player" unchanged
    QCOMPARE(run.Caption("Panel9"), QStringLiteral("Victims by Weapon"));
    QVERIFY(fs::exists("qconsole.log"));  // no parse on a first run
    QVERIFY(boxes_->messages.empty());
    // Start-up runs once per run: showing the window again starts nothing.
    run.form().hide();
    run.form().show();
    // There is no event to wait for when nothing should happen, so the loop runs for 50 ms to let
    // any start-up queued by the second show come through.
    QTest::qWait(50);
    QCOMPARE(driver.shown(), 1);
    QVERIFY(fs::exists("qconsole.log"));
  }

  // The name typed into the first dialog must reach the title, the victims' caption and the
  // window's settings in the same start-up, without a restart.
  void firstRunWithANewNameShowsIt() {
    DialogDriver driver(TypeNameAndOk(QStringLiteral("Ann")));
    WindowRun run;
    run.Start();
    QCOMPARE(run.Caption("TitleBar"), QStringLiteral("Quake3Arena Stats for Ann"));
    QCOMPARE(run.Caption("Panel9"), QStringLiteral("Ann's victims by weapon"));
    QCOMPARE(PlayerNameOf(run.form().settings()), std::string_view("Ann"));
  }

  void laterRunShowsTheNewestGame() {
    StoreGames({{"A", "B"}, {"A", "B", "C"}, {"B", "D"}});
    WriteSettings(dir_->path().string(), "B");
    // No dialog is expected on this path. The driver is there so that one appearing would be
    // cancelled and counted instead of leaving the test hanging.
    DialogDriver driver(ClickCancel);
    WindowRun run;
    run.Start();
    QCOMPARE(driver.shown(), 0);
    QCOMPARE(run.Counter(), QStringLiteral("3/3"));
    QCOMPARE(run.Caption("TitleBar"), QStringLiteral("Quake3Arena Stats for B"));
    QCOMPARE(run.Caption("Panel9"), QStringLiteral("B's victims by weapon"));
    GridView* game = run.Grid("GameGrid");
    QCOMPARE(game->model()->rowCount(), 2);
    QCOMPARE(game->CellText(0, 1), QStringLiteral("B"));
    QCOMPARE(game->CellText(0, 2), QStringLiteral("D"));
    // WeaponGrid lists the other players of the game, not the configured one: in the third game, B
    // against D, its first row is D.
    QCOMPARE(run.Grid("WeaponGrid")->CellText(0, 1), QStringLiteral("D"));
    // B comes first in the third game, so the player index is 0 although B was second in the two
    // games before.
    QCOMPARE(run.Grid("GameKillGrid")->CellText(0, 1), QString::number(KillFigure(0, 0)));
    QCOMPARE(run.Grid("VictimGrid")->model()->columnCount(), 2);
    QCOMPARE(run.Grid("VictimGrid")->CellText(2, 0), QStringLiteral("D"));
  }

  // The rows fix the rule: exactly one argument, equal to -parse in any letter case. A second
  // argument turns the parse off, and so does leaving out the dash.
  void parseArgument_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("parses");
    QTest::newRow("capitals") << QStringList{"-PARSE"} << true;
    QTest::newRow("mixed case") << QStringList{"-Parse"} << true;
    QTest::newRow("second argument") << QStringList{"-parse", "x"} << false;
    QTest::newRow("none") << QStringList{} << false;
    QTest::newRow("other") << QStringList{"parse"} << false;
  }
  void parseArgument() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, parses);
    StoreGames({{"A", "B"}});
    testing::WriteFileBytes("qconsole.log", kTwoGamesLog);
    WriteSettings(dir_->path().string(), "Ann");
    WindowRun run(arguments);
    run.Start();
    // A parse renames the log it has read, so the two file checks are opposites. The log holds two
    // games and one is stored already, which gives 3/3 after a parse and leaves 1/1 without.
    QCOMPARE(fs::exists("qconsole.log"), !parses);
    QCOMPARE(fs::exists("qconsole000.log"), parses);
    QCOMPARE(run.Counter(), parses ? QStringLiteral("3/3") : QStringLiteral("1/1"));
    if (parses) {
      // The newest game: Ann and Bob, Bob railed Ann twice.
      QCOMPARE(run.Grid("VictimGrid")->CellText(1, 2), QStringLiteral("2"));
      QCOMPARE(run.Grid("WeaponGrid")->CellText(0, 1), QStringLiteral("Bob"));
      QCOMPARE(run.Grid("WeaponGrid")->CellText(8, 1), QStringLiteral("1"));  // Railgun
    }
    QVERIFY(boxes_->messages.empty());
  }

  // The failed parse must not cut start-up short: after the single warning the newest stored game
  // is still shown, recognised by C in its second row.
  void parseWithoutLogShowsTheWarning() {
    StoreGames({{"A", "B"}, {"A", "C"}});
    WriteSettings(dir_->path().string(), "A");
    WindowRun run({"-parse"});
    run.Start();
    QCOMPARE(boxes_->messages.size(), std::size_t{1});
    QCOMPARE(boxes_->messages[0].kind, MessageKind::kWarning);
    QCOMPARE(boxes_->messages[0].caption, QStringLiteral("fragtally"));
    QCOMPARE(boxes_->messages[0].text, QStringLiteral("No log file"));
    QCOMPARE(run.Counter(), QStringLiteral("2/2"));
    QCOMPARE(run.Grid("GameGrid")->CellText(0, 2), QStringLiteral("C"));
  }

  void parseFromTheMenuAfterAParse() {
    WriteSettings(dir_->path().string(), "Bob");
    WindowRun run;
    run.Start();
    testing::WriteFileBytes("qconsole.log", kTwoGamesLog);
    run.Find<QAction>("RunParse")->trigger();
    QCOMPARE(run.Counter(), QStringLiteral("2/2"));
    // Rails are in column 7 here and in column 8 of WeaponGrid, because only the latter has a name
    // column in front.
    QCOMPARE(run.Grid("KillGrid")->CellText(7, 1), QStringLiteral("3"));  // Bob's rails
    // The first parse renamed the log, so it has to be written again. The same two games are then
    // added a second time: the counter goes from 2 to 4 and the lifetime rails from 3 to 6.
    testing::WriteFileBytes("qconsole.log", kTwoGamesLog);
    run.Find<QAction>("RunParse")->trigger();
    QCOMPARE(run.Counter(), QStringLiteral("4/4"));
    QCOMPARE(run.Grid("KillGrid")->CellText(7, 1), QStringLiteral("6"));
    // The second log takes the next number, since qconsole000.log is already in use by the first.
    QVERIFY(fs::exists("qconsole001.log"));
  }

  void failedParseSaysWhyAndChangesNothing() {
    StoreGames({{"A", "B"}});
    WriteSettings(dir_->path().string(), "Ann");
    WindowRun run;
    run.Start();
    testing::WriteFileBytes("qconsole.log", kTwoGamesLog);
    // Every name from qconsole000.log to qconsole999.log is taken, so the log cannot be renamed
    // and the parse has to give up.
    for (int n = 0; n < 1000; ++n) {
      char name[32];
      std::snprintf(name, sizeof name, "qconsole%03d.log", n);
      testing::WriteFileBytes(name, "");
    }
    run.Find<QAction>("RunParse")->trigger();
    QCOMPARE(boxes_->messages.size(), std::size_t{1});
    QCOMPARE(boxes_->messages[0].kind, MessageKind::kWarning);
    QCOMPARE(boxes_->messages[0].caption, QStringLiteral("fragtally"));
    QVERIFY2(boxes_->messages[0].text.contains(QStringLiteral("qconsole999.log")),
             qPrintable(boxes_->messages[0].text));
    // Both the window and the store on disk are checked: games appended before the failure would
    // show as a count of 3 in the store even if the window had not been refreshed.
    QCOMPARE(run.Counter(), QStringLiteral("1/1"));
    QCOMPARE(Here().GameCount(), 1);
    QVERIFY(fs::exists("qconsole.log"));
  }

  // Start-up shows the newest game. Up goes to the older one and wraps from the first to the last,
  // Down the other way: with 5 games UUUUU gives 4, 3, 2, 1 and then 5. With one game or none, a
  // click stays where it is.
  void browse_data() {
    QTest::addColumn<int>("games");
    QTest::addColumn<QString>("clicks");  // U for Up, D for Down
    QTest::addColumn<QStringList>("counters");
    QTest::newRow("5 games up") << 5 << "UUUUU" << QStringList{"4/5", "3/5", "2/5", "1/5", "5/5"};
    QTest::newRow("5 games down") << 5 << "DDU" << QStringList{"1/5", "2/5", "1/5"};
    QTest::newRow("5 games down from 4") << 5 << "UD" << QStringList{"4/5", "5/5"};
    QTest::newRow("1 game") << 1 << "UD" << QStringList{"1/1", "1/1"};
    QTest::newRow("no games") << 0 << "UD" << QStringList{"0/0", "0/0"};
  }
  void browse() {
    QFETCH(int, games);
    QFETCH(QString, clicks);
    QFETCH(QStringList, counters);
    std::vector<std::vector<std::string>> archive;
    // The first player's name carries the game number, so the grid itself tells which game is
    // shown, independently of the counter. Q plays in every game and serves as the configured
    // player.
    for (int g = 1; g <= games; ++g) archive.push_back({"P" + std::to_string(g), "Q"});
    StoreGames(archive);
    WriteSettings(dir_->path().string(), "Q");
    WindowRun run;
    run.Start();
    for (int i = 0; i < clicks.size(); ++i) {
      run.Find<platform::SpeedButton>(clicks[i] == 'U' ? "Up" : "Down")->click();
      QCOMPARE(run.Counter(), counters[i]);
      // The window's own numbers are what the panels show.
      QCOMPARE(QString::number(run.form().currentGame()) + "/" +
                   QString::number(run.form().gameCount()),
               counters[i]);
      // The part before the slash is the game number: "4/5" gives 4 and so expects P4 in the first
      // row. 0 stands for an empty archive, where the cell must be blank.
      const int shown = counters[i].section('/', 0, 0).toInt();
      const QString first = shown == 0 ? QString() : "P" + QString::number(shown);
      QCOMPARE(run.Grid("GameGrid")->CellText(0, 1), first);
    }
  }

  void optionsCancelledChangesNothing() {
    StoreGames({{"A", "B"}});
    WriteSettings(dir_->path().string(), "A");
    WindowRun run;
    run.Start();
    const std::string settingsBefore = testing::ReadFileBytes(kSettingsFileName);
    // The name is changed before Cancel is clicked, since a cancel with nothing edited would prove
    // little. Neither the settings file nor the title may pick up B.
    DialogDriver driver([](TSetupForm& form) {
      form.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(QStringLiteral("B"));
      ClickCancel(form);
    });
    run.Find<QAction>("DoOptions")->trigger();
    QCOMPARE(driver.shown(), 1);
    QCOMPARE(testing::ReadFileBytes(kSettingsFileName), settingsBefore);
    QCOMPARE(run.Caption("TitleBar"), QStringLiteral("Quake3Arena Stats for A"));
    // The store is opened by a relative path, so the dialog must leave the process's current
    // directory as it was.
    QCOMPARE(CurrentDirectory(), dir_->path().string());
    // With a single game Up stays on that game, and its first player shows that browsing still
    // works after the cancel.
    run.Find<platform::SpeedButton>("Up")->click();
    QCOMPARE(run.Grid("GameGrid")->CellText(0, 1), QStringLiteral("A"));
  }

  void optionsWithANewName_data() {
    QTest::addColumn<QString>("newName");
    // The second row changes only the letter case. Names are matched exactly, so "a" is a
    // different player from "A" and needs a rebuild of the totals just as "B" does.
    QTest::newRow("another name") << "B";
    QTest::newRow("letter case only") << "a";
  }
  void optionsWithANewName() {
    QFETCH(QString, newName);
    StoreGames({{"A", "B", "a"}, {"A", "B", "a"}});
    // StoreGames only appends games, so the totals for A are built here. Both games hold the same
    // figures, which is why the lifetime cell starts at 2 * KillFigure(0, 0).
    QVERIFY(Here().RebuildTotals("A").ok());
    WriteSettings(dir_->path().string(), "A");
    WindowRun run;
    run.Start();
    QCOMPARE(run.Grid("KillGrid")->CellText(0, 1), QString::number(2 * KillFigure(0, 0)));
    DialogDriver driver(TypeNameAndOk(newName));
    run.Find<QAction>("DoOptions")->trigger();
    QCOMPARE(driver.shown(), 1);

    // The position in the roster {"A", "B", "a"}: 1 for B and 2 for a. The figures differ by
    // position, so totals left over from A would be noticed.
    const int index = newName == "B" ? 1 : 2;
    QCOMPARE(run.Caption("TitleBar"), "Quake3Arena Stats for " + newName);
    QCOMPARE(run.Caption("Panel9"), newName + "'s victims by weapon");
    // The totals were rebuilt for the new name, and the game shown follows it.
    QCOMPARE(run.Grid("KillGrid")->CellText(0, 1), QString::number(2 * KillFigure(index, 0)));
    QCOMPARE(run.Grid("GameKillGrid")->CellText(0, 1), QString::number(KillFigure(index, 0)));
    GridView* weapons = run.Grid("WeaponGrid");
    // Two opponents remain for either name, A and a for B, A and B for a, so A is the first row in
    // both cases. Column 0 holds that name, and the first weapon's figure is therefore in column
    // 1.
    QCOMPARE(weapons->model()->rowCount(), 2);
    QCOMPARE(weapons->CellText(0, 1), QStringLiteral("A"));
    QCOMPARE(weapons->CellText(1, 1), QString::number(testing::WeaponFigure(index, 0, 0)));
    QCOMPARE(CurrentDirectory(), dir_->path().string());
  }

  void optionsWithOnlyANewDirectory() {
    StoreGames({{"A", "B"}});
    WriteSettings(dir_->path().string(), "Ann");
    fs::create_directory("logs");
    testing::WriteFileBytes("logs/qconsole.log", kTwoGamesLog);
    WindowRun run;
    run.Start();
    // Totals that a rebuild would replace: they must stay.
    testing::WriteFileBytes(kTotalsFile, std::string(96, '\x01'));
    const std::string logs = (dir_->path() / "logs").string();
    DialogDriver driver([&logs](TSetupForm& form) {
      QVERIFY(form.findChild<platform::DirBox*>(QStringLiteral("DirBox"))->SetDirectory(logs).ok());
      ClickOk(form);
    });
    run.Find<QAction>("DoOptions")->trigger();
    QCOMPARE(driver.shown(), 1);
    QCOMPARE(LogDirectoryOf(run.form().settings()), std::string_view(logs));
    QCOMPARE(run.Caption("TitleBar"), QStringLiteral("Quake3Arena Stats for Ann"));
    // The file was filled with 96 marker bytes that no rebuild would produce here; finding them
    // unchanged shows that a new directory with the same name leaves the totals alone.
    QCOMPARE(testing::ReadFileBytes(kTotalsFile), std::string(96, '\x01'));

    // The log is read and renamed in the newly chosen directory, while its two games join the
    // archive in the start directory: 1 + 2 gives 3/3.
    run.Find<QAction>("RunParse")->trigger();
    QVERIFY(boxes_->messages.empty());
    QVERIFY(fs::exists("logs/qconsole000.log"));
    QCOMPARE(run.Counter(), QStringLiteral("3/3"));
  }

  // Qt can read an ampersand as a mnemonic and tags as rich text. Player names come from the log
  // and may hold either, so captions and cells must give them back character for character.
  void namesAreShownAsPlainText() {
    const std::string markup = "<b>x</b>";
    const std::string amp = "&Bob";
    StoreGames({{amp, markup}});
    WriteSettings(dir_->path().string(), amp);
    WindowRun run;
    run.Start();
    QCOMPARE(run.Caption("TitleBar"), QStringLiteral("Quake3Arena Stats for &Bob"));
    QCOMPARE(run.Caption("Panel9"), QStringLiteral("&Bob's victims by weapon"));
    QCOMPARE(run.Grid("GameGrid")->CellText(0, 2), QStringLiteral("<b>x</b>"));
    QCOMPARE(run.Grid("VictimGrid")->CellText(2, 0), QStringLiteral("<b>x</b>"));
    QCOMPARE(run.Grid("WeaponGrid")->CellText(0, 1), QStringLiteral("<b>x</b>"));
  }

  // A game the configured player did not play: the current game's figures
  // and the victims by weapon say so, where they showed a row of zeros.
  void aGameWithoutThePlayerSaysSo() {
    StoreGames({{"A", "B"}, {"C", "D"}});
    WriteSettings(dir_->path().string(), "A");
    WindowRun run;
    run.Start();
    const QString absent = QStringLiteral(": not in this game");
    // Start-up shows game 2, which A did not play; Up moves to game 1, which A did, and Down
    // returns. The note must thus appear, vanish and appear again, so one that is set but not
    // cleared is caught.
    for (const char* step : {"", "U", "D"}) {
      if (*step == 'U') run.Find<platform::SpeedButton>("Up")->click();
      if (*step == 'D') run.Find<platform::SpeedButton>("Down")->click();
      const bool played = run.form().currentGame() == 1;
      QCOMPARE(run.Caption("Panel4"),
               QStringLiteral("Current Game") + (played ? QString() : absent));
      QCOMPARE(run.Caption("Panel9"),
               QStringLiteral("A's victims by weapon") + (played ? QString() : absent));
      for (const char* name : {"GameKillGrid", "GameSuicideGrid"}) {
        GridView* grid = run.Grid(name);
        QCOMPARE(grid->CellText(0, 0).isEmpty(), false);  // the headings stay
        for (int col = 0; col < grid->model()->columnCount(); ++col) {
          // When the player took part, each cell in the row has text; otherwise each one is blank.
          // A zero would claim that the player was there and scored nothing.
          QCOMPARE(grid->CellText(col, 1).isEmpty(), !played);
        }
      }
      if (played) {
        QCOMPARE(run.Grid("GameKillGrid")->CellText(0, 1), QString::number(KillFigure(0, 0)));
        QCOMPARE(run.Grid("WeaponGrid")->CellText(0, 1), QStringLiteral("B"));
      } else {
        QCOMPARE(run.Grid("WeaponGrid")->model()->rowCount(), 1);  // one blank row, no victims
        QCOMPARE(run.Grid("WeaponGrid")->CellText(1, 1), QString());
      }
    }
    // The lifetime figures are the player's whatever the game shown.
    QCOMPARE(run.Grid("KillGrid")->CellText(0, 1).isEmpty(), false);
  }

  // Names as the log wrote them: UTF-8 as its characters, any other byte as
  // the game's character set shows it (Latin-1), never a replacement box.
  void namesInUtf8AndInTheGamesCharacters() {
    const std::string utf8 = "Ren\xC3\xA9^1\xE2\x98\x85";  // René^1★
    // The lone byte E9 at the end of the name is not valid UTF-8, as it would need two more bytes
    // after it, so it is shown as the Latin-1 character. The name above is valid UTF-8 and is
    // decoded as such, with its colour code ^1 left in.
    const std::string latin1 = "Jos\xE9";                  // José, one byte é
    StoreGames({{utf8, latin1}});
    WriteSettings(dir_->path().string(), utf8);
    WindowRun run;
    run.Start();
    const QString rene = QStringLiteral("Ren\u00e9^1\u2605");
    QCOMPARE(run.Caption("TitleBar"), QStringLiteral("Quake3Arena Stats for ") + rene);
    QCOMPARE(run.Grid("GameGrid")->CellText(0, 1), rene);
    QCOMPARE(run.Grid("GameGrid")->CellText(0, 2), QStringLiteral("Jos\u00e9"));
    QCOMPARE(run.Grid("VictimGrid")->CellText(1, 0), rene);
    QCOMPARE(run.Grid("WeaponGrid")->CellText(0, 1), QStringLiteral("Jos\u00e9"));
    QCOMPARE(run.Caption("Panel4"), QStringLiteral("Current Game"));  // the player is found
  }

  // The setup dialog keeps a name left as it was byte for byte, though a
  // name that is not UTF-8 shows as other characters' bytes would.
  void optionsKeepTheNamesBytes() {
    const std::string latin1 = "Jos\xE9";
    StoreGames({{latin1, "B"}});
    WriteSettings(dir_->path().string(), latin1);
    WindowRun run;
    run.Start();
    DialogDriver driver(ClickOk);
    run.Find<QAction>("DoOptions")->trigger();
    QCOMPARE(driver.shown(), 1);
    // The dialog shows the name as characters, and encoding those as UTF-8 would turn the one byte
    // E9 into C3 A9. The stored name would then no longer match the roster, and Panel4 below would
    // say that the player is not in this game.
    QCOMPARE(std::string(PlayerNameOf(run.form().settings())), latin1);
    QCOMPARE(run.Caption("TitleBar"), QStringLiteral("Quake3Arena Stats for Jos\u00e9"));
    QCOMPARE(run.Caption("Panel4"), QStringLiteral("Current Game"));
  }

  void exceptionInACommandIsShownAndTheProgramGoesOn() {
    StoreGames({{"A", "B"}, {"A", "C"}});
    WriteSettings(dir_->path().string(), "A");
    WindowRun run;
    run.Start();
    ThrowingDialog broken(SettingsFile::InCurrentDirectory());
    // The dialog is swapped after Start(), so start-up runs normally and only the Options command
    // meets the exception.
    run.form().SetSetupDialog(&broken);
    run.Find<QAction>("DoOptions")->trigger();
    QCOMPARE(boxes_->messages.size(), std::size_t{1});
    // An exception is shown as an error, unlike a parse that fails in an expected way, which is
    // shown as a warning. The click on Up afterwards goes from 2/2 to 1/2 and proves that the
    // window still takes commands.
    QCOMPARE(boxes_->messages[0].kind, MessageKind::kError);
    QCOMPARE(boxes_->messages[0].text, QStringLiteral("the dialog broke"));
    run.Find<platform::SpeedButton>("Up")->click();
    QCOMPARE(run.Counter(), QStringLiteral("1/2"));
  }

  // Without a store the window's commands say why and run nothing: no parse
  // or rebuild on the GUI thread behind the archive's back.
  void commandsWithoutAStoreSayWhyAndRunNothing_data() {
    QTest::addColumn<int>("command");
    QTest::newRow("Parse Log") << 0;
    QTest::newRow("Parse Server Log") << 1;
    QTest::newRow("Repair") << 2;
    QTest::newRow("Options with a new name") << 3;
  }
  void commandsWithoutAStoreSayWhyAndRunNothing() {
    QFETCH(int, command);
    WriteSettings(dir_->path().string(), "Bob");
    testing::WriteFileBytes("qconsole.log", kTwoGamesLog);
    testing::WriteFileBytes("games.log", "  0:00 InitGame: \\mapname\\q3dm17\n");
    // Declared before the window, and so destroyed after it: the window is given this object by
    // reference and may use it until its end.
    NoFolderFileSystem noFolder;
    WindowRun run;
    // Set before Start(), so that the store already fails to open during start-up and each command
    // meets a window without one.
    run.form().SetFileSystem(noFolder);
    run.Start();
    QCOMPARE(run.Counter(), QStringLiteral("0/0"));
    // Only the Options row brings up the dialog. It types a new name, because an unchanged one
    // would not call for the rebuild that has to be refused.
    DialogDriver driver(TypeNameAndOk(QStringLiteral("Cid")));
    switch (command) {
      case 0: run.Find<QAction>("RunParse")->trigger(); break;
      case 1: run.form().ParseServerLogFile(QStringLiteral("games.log")); break;
      case 2: run.form().RepairClick(); break;
      default: run.Find<QAction>("DoOptions")->trigger(); break;
    }
    // One box in total, counting start-up and the command together, and it must carry both the
    // plain statement and the cause from the file system.
    QCOMPARE(boxes_->messages.size(), std::size_t{1});
    QCOMPARE(boxes_->messages[0].kind, MessageKind::kWarning);
    QVERIFY2(boxes_->messages[0].text.contains(QStringLiteral("could not be opened")) &&
                 boxes_->messages[0].text.contains(QStringLiteral("the folder is gone")),
             qPrintable(boxes_->messages[0].text));
    // Nothing was parsed or written.
    QVERIFY(fs::exists("qconsole.log"));
    // These checks look at the real disk and not through the refusing file system, so a write that
    // bypassed the window's file system would be found.
    QVERIFY(!fs::exists(kGamesFile));
    QVERIFY(!fs::exists(kTotalsFile));
    QCOMPARE(run.Counter(), QStringLiteral("0/0"));
  }

  // The logs a parse reads are reached through the window's file system, as
  // its stores are.
  void parsesReadTheirLogsThroughTheWindowsFileSystem() {
    fs::create_directories("logs");
    fs::create_directories("server");
    // The data, the client log and the server log lie in three different folders, so each open can
    // be told apart in the record.
    WriteSettings((dir_->path() / "logs").string(), "Bob");
    testing::WriteFileBytes("logs/qconsole.log", kTwoGamesLog);
    testing::WriteFileBytes("server/games.log", testing::FallingGame("Ann"));
    RecordingFileSystem files;
    WindowRun run;
    run.form().SetFileSystem(files);
    run.Start();
    run.Find<QAction>("RunParse")->trigger();
    run.form().ParseServerLogFile(QStringLiteral("server/games.log"));
    // Two games come from the client log and one from the server log, so the parses really ran and
    // the folders were not merely opened.
    QCOMPARE(run.Counter(), QStringLiteral("3/3"));
    QVERIFY(boxes_->messages.empty());
    QVERIFY(files.Opened(dir_->path()));
    QVERIFY(files.Opened(dir_->path() / "logs"));
    QVERIFY(files.Opened(dir_->path() / "server"));
  }

  // The pages walk the archive through the window's file system too: where
  // it cannot open the data folder, they say why rather than show the games
  // on the disk.
  void pagesReadThroughTheWindowsFileSystem() {
    WriteSettings(dir_->path().string(), "Ann");
    // The games are stored through the real file system before the window gets the refusing one. A
    // page that went round it would find them and list players.
    StoreGames({{"Ann", "Bob"}, {"Ann", "Cid"}});
    NoFolderFileSystem noFolder;
    WindowRun run;
    run.form().SetFileSystem(noFolder);
    run.Start();
    auto* progress = run.Find<ProgressPage>("ProgressPage");
    // The page does its reading in the background, so the title is examined only once it is no
    // longer busy. The limit is in milliseconds.
    QTRY_VERIFY_WITH_TIMEOUT(!progress->busy(), 20000);
    const QString chartTitle = run.Find<QChartView>("GamesChartView")->chart()->title();
    QVERIFY2(chartTitle.contains(QStringLiteral("the folder is gone")), qPrintable(chartTitle));
    PlayersPage* players = run.form().playersPage();
    // The Players page is brought to the front before its result is awaited, then has to end with
    // no rows and the reason in its footer.
    run.Find<platform::PageControl>("PageControl1")->setCurrentWidget(players);
    QTRY_VERIFY_WITH_TIMEOUT(!players->busy(), 20000);
    QCOMPARE(players->model()->rowCount(), 0);
    const QString footer = run.Find<QLabel>("PlayersStatus")->text();
    QVERIFY2(footer.contains(QStringLiteral("the folder is gone")), qPrintable(footer));
  }

  void exitClosesTheWindow() {
    WriteSettings(dir_->path().string(), "A");
    WindowRun run;
    run.Start();
    QVERIFY(run.form().isVisible());
    run.Find<QAction>("CloseProg")->trigger();
    QVERIFY(!run.form().isVisible());
  }

 private:
  // Members are destroyed in reverse order, so the message recorder goes before the directory, the
  // same order that cleanup() uses.
  std::unique_ptr<ScopedTempDir> dir_;
  std::unique_ptr<testing::Boxes> boxes_;
};

}  // namespace
}  // namespace fragtally

// The macro supplies main() with an application object and runs the slots. The class is declared
// in a .cpp file, so its generated meta-object code has to be included below, or Q_OBJECT's
// functions would be left undefined at link time.
QTEST_MAIN(fragtally::Form1Test)
#include "form1_test.moc"
