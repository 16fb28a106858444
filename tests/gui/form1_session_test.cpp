// The main window as a new player meets it, offscreen over a fake home: the
// first run that starts on the game it found, the result shown after every
// kind of parse, and moving through a large archive.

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
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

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
#include "support/temp_dir.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using platform::GridView;
using platform::MessageRecord;
using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// One game: ^1Xa^7ero rails Bob twice, Bob rockets Cid.
constexpr const char* kLog =
    "logfile opened on Tue Mar 12 20:01:02 2024\n"
    "----- finished R_Init -----\n"
    "Bob^7 was railed by ^1Xa^7ero^7\n"
    "Cid^7 ate Bob^7's rocket\n"
    "Bob^7 was railed by ^1Xa^7ero^7\n";

void WriteSettings(const std::string& directory, std::string_view name) {
  Settings settings;
  QVERIFY(SetLogDirectory(settings, directory).ok());
  SetPlayerName(settings, name);
  WriteFileBytes(kSettingsFileName, EncodeSettingsFile(settings));
}

// One run of the program in the current directory, with the real setup
// dialog looking for the game in $HOME.
class Run {
 public:
  explicit Run(QStringList arguments = {})
      : form_(std::make_unique<TForm1>(std::move(arguments))),
        setupForm_(std::make_unique<TSetupForm>(form_.get())),
        dialog_(*setupForm_) {
    form_->SetSetupDialog(&dialog_);
  }
  ~Run() {
    setupForm_.reset();
    form_.reset();
  }
  void Start() {
    form_->resize(726, 543);
    form_->show();
    QTRY_VERIFY(form_->startedUp());
  }
  TForm1& form() { return *form_; }
  TSetupForm& setup() { return *setupForm_; }
  GridView* Grid(const char* name) { return form_->findChild<GridView*>(QString::fromLatin1(name)); }
  QAction* Action(const char* name) { return form_->findChild<QAction*>(QString::fromLatin1(name)); }
  QString Caption(const char* panel) {
    return form_->findChild<platform::Panel*>(QString::fromLatin1(panel))->caption();
  }
  QString Counter() { return Caption("CurrentRecord") + "/" + Caption("TotalRecords"); }
  QString Status() { return form_->statusBar()->currentMessage(); }

 private:
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TSetupForm> setupForm_;
  SetupFormDialog dialog_;
};

class Form1SessionTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
  void init() {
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
      saved_.emplace_back(name, value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    }
    setenv("HOME", home_.c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_CONFIG_HOME");
    messages_.clear();
    platform::SetMessageResponder([this](const MessageRecord& m) { messages_.push_back(m); });
  }
  void cleanup() {
    platform::SetMessageResponder({});
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
    saved_.clear();
    fs::current_path(root_ + "/..");
    dir_.reset();
  }

  // The game installed the ioquake3 way; the archive already holds a game
  // of the player (stored by the companion, say), and no settings file yet.
  void firstRunStartsOnTheGameFound() {
    WriteFileBytes(game_ + "/qconsole.log", "logfile opened\n");
    WriteFileBytes(game_ + "/q3config.cfg", "seta name \"^1Xa^7ero\"\nseta logfile \"2\"\n");
    fs::create_directories(root_ + "/earlier");
    WriteFileBytes(root_ + "/earlier/qconsole.log", kLog);
    {
      Result<Store> store = Store::Open(data_);
      QVERIFY(store.ok());
      QVERIFY(ParseLog(*store, RealFileSystem(), root_ + "/earlier").ok());
    }
    Run run;
    QString name;
    std::string directory;
    QString found;
    bool hintShown = true;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (!run.setup().isVisible()) return;
      answer.stop();
      name = run.setup().findChild<QLineEdit*>(QStringLiteral("Edit1"))->text();
      directory = std::string(run.setup().findChild<platform::DirBox*>(QStringLiteral("DirBox"))->directory());
      found = run.setup().findChild<QComboBox*>(QStringLiteral("FoundList"))->currentText();
      hintShown = run.setup().findChild<QLabel*>(QStringLiteral("LoggingHint"))->isVisible();
      run.setup().findChild<QPushButton*>(QStringLiteral("ok"))->click();
    });
    answer.start();
    run.Start();
    QCOMPARE(name, QStringLiteral("^1Xa^7ero"));
    QCOMPARE(directory, game_);
    QVERIFY2(found.startsWith(QString::fromStdString(game_)), qPrintable(found));
    QVERIFY(found.contains(QStringLiteral("^1Xa^7ero")));
    QVERIFY(!hintShown);
    QVERIFY(messages_.empty());
    QCOMPARE(run.Caption("TitleBar"), QStringLiteral("Quake3Arena Stats for ^1Xa^7ero"));
    QCOMPARE(run.Counter(), QStringLiteral("1/1"));
    QCOMPARE(run.Grid("KillGrid")->CellText(7, 1), QStringLiteral("2"));  // the player's rails
    Settings saved;
    QVERIFY(run.setup().LoadSettings(saved).ok());
    QCOMPARE(std::string(PlayerNameOf(saved)), std::string("^1Xa^7ero"));
    QCOMPARE(std::string(LogDirectoryOf(saved)), game_);
    QCOMPARE(fs::current_path().string(), data_);
  }

  // Nothing installed: the dialog keeps the defaults and says how to turn
  // the game's log on; the first run is as it always was.
  void firstRunWithoutAGameShowsTheHint() {
    Run run;
    QString name;
    QString found;
    bool hintShown = false;
    QTimer answer;
    answer.setInterval(10);
    QObject::connect(&answer, &QTimer::timeout, [&] {
      if (!run.setup().isVisible()) return;
      answer.stop();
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
    answer.start();
    run.Start();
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
      Run run;
      run.Start();
      QString found;
      QString name;
      QTimer answer;
      answer.setInterval(10);
      QObject::connect(&answer, &QTimer::timeout, [&] {
        if (!run.setup().isVisible()) return;
        answer.stop();
        found = run.setup().findChild<QComboBox*>(QStringLiteral("FoundList"))->currentText();
        if (found.isEmpty()) found = run.setup().findChild<QComboBox*>(QStringLiteral("FoundList"))->placeholderText();
        name = run.setup().findChild<QLineEdit*>(QStringLiteral("Edit1"))->text();
        run.setup().reject();
      });
      answer.start();
      run.Action("DoOptions")->trigger();
      QVERIFY(found != QStringLiteral("(none)"));
      QCOMPARE(found.startsWith(QString::fromStdString(game_)), folder == game_);
      QCOMPARE(name, QStringLiteral("Bob"));
    }
  }

 private:
  std::unique_ptr<ScopedTempDir> dir_;
  std::string root_;
  std::string home_;
  std::string game_;
  std::string data_;
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::vector<MessageRecord> messages_;
};

}  // namespace
}  // namespace fragtally

QTEST_MAIN(fragtally::Form1SessionTest)
#include "form1_session_test.moc"
