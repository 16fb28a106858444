// The main window's desktop behaviour offscreen: names drawn in their colours
// and the View menu that switches them, Parse Log's progress dialog and its
// Cancel, and the question when the game still holds the log open.

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QProgressDialog>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "files/store.h"
#include "main/form1.h"
#include "main/setup_form_dialog.h"
#include "platform/grid_view.h"
#include "platform/message_box.h"
#include "platform/page_control.h"
#include "platform/panel.h"
#include "settings/settings.h"
#include "setup/setup_form.h"
#include "support/open_file_holder.h"
#include "gui/window_fixture.h"
#include "support/temp_dir.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using platform::GridView;
using platform::MessageKind;
using platform::MessageRecord;
using testing::CancelParseWhenShown;
using testing::ScopedTempDir;
using testing::WindowRun;
using testing::WriteSettings;

// One game: a red Sarge, Bob and a blue Cid; Sarge kills Bob and Cid.
constexpr const char* kLog = "logfile opened on Tue Mar 12 20:01:02 2024\n"
                             "\n"
                             "----- finished R_Init -----\n"
                             "^1Sarge^7 was railed by Bob^7\n"
                             "^4Cid^7 ate Bob^7's rocket\n"
                             "Bob^7 was machinegunned by ^1Sarge^7\n"
                             "^4Cid^7 was railed by ^1Sarge^7\n";

// How many pixels of widget's image have exactly colour.
int PixelsOf(QWidget* widget, const QColor& colour) {
  // grab renders the widget with its children, so it needs no visible window. Only exact matches
  // count: edge pixels that antialiasing blends with the background do not, which is why callers
  // ask only for some or none, never for a number.
  const QImage image = widget->grab().toImage();
  int count = 0;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixelColor(x, y) == colour) ++count;
    }
  }
  return count;
}

// The raw bytes of the archive and the log, compared field by field with the defaulted ==, so a
// single changed byte in one of them makes two snapshots differ.
struct Files {
  std::string archive;
  std::string totals;
  std::string log;
  bool operator==(const Files&) const = default;
};

// The names are relative, so this reads from the current directory, where the tests also write
// qconsole.log. A missing file reads as "(none)" and thus a file created or removed between two
// snapshots shows as a difference too.
Files Snapshot() {
  auto read = [](const char* name) {
    return fs::exists(name) ? testing::ReadFileBytes(name) : std::string("(none)");
  };
  return Files{read("games.dat"), read("totals.dat"), read("qconsole.log")};
}

class Form1DesktopTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  // Runs before each test. The View menu's choice outlives a window and namesDrawTheirColours ends
  // with it switched off, so the stored settings are cleared to let every test start from the
  // defaults.
  void init() {
    boxes_ = std::make_unique<testing::Boxes>();
    QSettings(QStringLiteral("fragtally"), QStringLiteral("fragtally")).clear();
    dir_ = std::make_unique<ScopedTempDir>();
  }
  // Runs after each test, failed ones included. The WindowRun objects are locals of the tests and
  // are already destroyed here, so no window is left when the directory goes.
  void cleanup() {
    boxes_.reset();
    dir_.reset();
  }

  void namesDrawTheirColours() {
    WriteSettings(dir_->path().string(), "^1Sarge");
    WindowRun run;
    run.Start();
    testing::WriteFileBytes("qconsole.log", kLog);
    run.Action("RunParse")->trigger();
    // The counter reads game shown / games stored: 0/0 for an empty archive, 1/1 once the parse
    // has stored kLog's one game and moved to it.
    QCOMPARE(run.Counter(), QStringLiteral("1/1"));
    // The text keeps its codes; only the drawing shows them as colours.
    GridView* game = run.Grid("GameGrid");
    // Cells are addressed column first. Row 0 is the heading, so kLog's three players stand in
    // rows 1 to 3; the check does not depend on their order.
    QStringList names;
    for (int row = 1; row <= 3; ++row) names << game->CellText(0, row);
    QVERIFY2(names.contains(QStringLiteral("^1Sarge")), qPrintable(names.join(',')));
    const QColor red(255, 0, 0);
    const QColor blue(0, 0, 255);
    for (const char* name : {"GameGrid", "VictimGrid"}) {
      QVERIFY2(PixelsOf(run.Grid(name), red) > 0, name);
      QVERIFY2(PixelsOf(run.Grid(name), blue) > 0, name);
    }
    QVERIFY(PixelsOf(run.Grid("WeaponGrid"), blue) > 0);  // Sarge's victim Cid
    auto* title = run.form().findChild<platform::Panel*>(QStringLiteral("TitleBar"));
    QCOMPARE(title->caption(), QStringLiteral("Quake3Arena Stats for ^1Sarge"));
    QVERIFY(PixelsOf(title, red) > 0);
    auto* panel9 = run.form().findChild<platform::Panel*>(QStringLiteral("Panel9"));
    QVERIFY(PixelsOf(panel9, red) > 0);
    // The figures' grids hold no names.
    QVERIFY(!run.Grid("KillGrid")->DrawsColours(1, 1));
    // Column 1 of row 0 is a heading in both grids, but VictimGrid has player names along its top
    // while GameGrid has titles of figures there, so only the first may interpret colour codes.
    QVERIFY(run.Grid("VictimGrid")->DrawsColours(1, 0));
    QVERIFY(!run.Grid("GameGrid")->DrawsColours(1, 0));

    // Switched off, the codes show as text and nothing is red.
    run.Action("ShowNameColours")->trigger();
    for (const char* name : {"GameGrid", "VictimGrid", "WeaponGrid"}) {
      // Zero is a fair demand only while the grids paint nothing else, such as a selection, in
      // exactly pure red or blue.
      QVERIFY2(PixelsOf(run.Grid(name), red) == 0, name);
      QVERIFY2(PixelsOf(run.Grid(name), blue) == 0, name);
    }
    QVERIFY(PixelsOf(title, red) == 0);
    QVERIFY(PixelsOf(panel9, red) == 0);
  }

  void viewMenuTogglesAndIsRemembered() {
    WriteSettings(dir_->path().string(), "Bob");
    // Read before the first window exists, so that a write by any of the three windows would show
    // in the comparison at the end.
    const std::string settingsBytes = testing::ReadFileBytes(kSettingsFileName);
    {
      // The block destroys this window before the next is built, so the next can learn the choice
      // only from what was stored. Start is not needed: the action and the grids exist once the
      // window is constructed.
      WindowRun run;
      QAction* show = run.Action("ShowNameColours");
      QVERIFY(show != nullptr);
      QVERIFY(show->isCheckable());
      QVERIFY(show->isChecked());
      QVERIFY(run.form().nameColoursShown());
      QVERIFY(run.Grid("GameGrid")->nameColoursShown());
      show->trigger();
      QVERIFY(!show->isChecked());
      QVERIFY(!run.form().nameColoursShown());
      for (const char* name : {"GameGrid", "GameGridS", "VictimGrid", "WeaponGrid"}) {
        QVERIFY2(!run.Grid(name)->nameColoursShown(), name);
      }
    }
    {
      WindowRun run;
      QVERIFY(!run.Action("ShowNameColours")->isChecked());
      QVERIFY(!run.Grid("VictimGrid")->nameColoursShown());
      // Switching on again must overwrite the stored "off" that this window has just read; the
      // third window checks that it did.
      run.Action("ShowNameColours")->trigger();
    }
    WindowRun run;
    QVERIFY(run.Action("ShowNameColours")->isChecked());
    // The settings file keeps its own format: it was not touched.
    QCOMPARE(testing::ReadFileBytes(kSettingsFileName), settingsBytes);
  }

  void cancelledParseChangesNothing() {
    WriteSettings(dir_->path().string(), "Bob");
    WindowRun run;
    run.Start();
    testing::WriteFileBytes("qconsole.log", kLog);
    run.Action("RunParse")->trigger();  // one game stored already
    // A finished parse moves the log away to a numbered name, so the second parse needs a new one.
    // The archive already holds a game, which lets the snapshot show that cancelling leaves
    // existing data alone.
    testing::WriteFileBytes("qconsole.log", kLog);
    const Files before = Snapshot();
    QCOMPARE(run.Counter(), QStringLiteral("1/1"));

    // The parse waits at its first report of progress until Cancel was
    // pressed in the dialog, which shows after a third of a second.
    {
      // Must be in place before the trigger, because trigger returns only when the parse has
      // ended. Its findings are therefore read afterwards, while the object is still in scope.
      CancelParseWhenShown cancel(run.form(), QStringLiteral("ParseProgress"),
                                  QStringLiteral("CancelParse"));
      run.Action("RunParse")->trigger();
      QVERIFY(cancel.shown());
      QVERIFY(cancel.windowBlocked());
    }
    QVERIFY(!run.form().busy());
    QCOMPARE(boxes_->messages.size(), std::size_t{1});
    QCOMPARE(boxes_->messages[0].caption, QStringLiteral("fragtally"));
    QVERIFY2(boxes_->messages[0].text.contains(QStringLiteral("cancelled")),
             qPrintable(boxes_->messages[0].text));
    QVERIFY(Snapshot() == before);
    QVERIFY(!fs::exists("qconsole001.log"));
    QCOMPARE(run.Counter(), QStringLiteral("1/1"));

    // The next parse, not held, goes through.
    run.form().SetParseObserver({});
    run.Action("RunParse")->trigger();
    // The list is never emptied within a test, so still one message means that this parse added
    // none.
    QCOMPARE(boxes_->messages.size(), std::size_t{1});
    QCOMPARE(run.Counter(), QStringLiteral("2/2"));
    // The first parse took 000. Getting 001 here shows that the cancelled parse used up no number.
    QVERIFY(fs::exists("qconsole001.log"));
  }

  void gameHoldingTheLogAsksFirst() {
    WriteSettings(dir_->path().string(), "Bob");
    WindowRun run;
    run.Start();
    testing::WriteFileBytes("qconsole.log", kLog);
    // Created after the log is written, since it needs an existing file to hold open. It keeps
    // holding it through both parses below, until Stop.
    testing::OpenFileHolder holder("qconsole.log");
    const Files before = Snapshot();

    // The reply given to every question from here on. A "no" must leave the log, the archive and
    // the counter as they were, without a further message.
    boxes_->answer = false;
    run.Action("RunParse")->trigger();
    QCOMPARE(boxes_->questions.size(), std::size_t{1});
    QCOMPARE(boxes_->questions[0].caption, QStringLiteral("fragtally"));
    QVERIFY2(boxes_->questions[0].text.contains(QString::number(holder.pid())),
             qPrintable(boxes_->questions[0].text));
    QVERIFY(boxes_->messages.empty());
    QVERIFY(Snapshot() == before);
    QCOMPARE(run.Counter(), QStringLiteral("0/0"));

    boxes_->answer = true;
    run.Action("RunParse")->trigger();
    // Questions add up as well: one for the refused parse and one for this. The earlier "no" is
    // not remembered, and a "yes" lets the log be stored and renamed although it is still held
    // open.
    QCOMPARE(boxes_->questions.size(), std::size_t{2});
    QVERIFY(boxes_->messages.empty());
    QCOMPARE(run.Counter(), QStringLiteral("1/1"));
    QVERIFY(!fs::exists("qconsole.log"));
    QVERIFY(fs::exists("qconsole000.log"));

    // Nobody holds the log: no question.
    holder.Stop();
    testing::WriteFileBytes("qconsole.log", kLog);
    run.Action("RunParse")->trigger();
    QCOMPARE(boxes_->questions.size(), std::size_t{2});
    QCOMPARE(run.Counter(), QStringLiteral("2/2"));
  }

 private:
  std::unique_ptr<ScopedTempDir> dir_;
  std::unique_ptr<testing::Boxes> boxes_;
};

}  // namespace
}  // namespace fragtally

// Widgets need a QApplication, which this main creates. The class with Q_OBJECT is defined in a
// .cpp file, so its moc output has to be included below.
QTEST_MAIN(fragtally::Form1DesktopTest)
#include "form1_desktop_test.moc"
