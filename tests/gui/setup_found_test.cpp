// The setup dialog's "Found:" list over a fake home: the game's folder is
// offered, chosen on a first run, and fills the directory and the name.

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "detect/game_folders.h"
#include "files/start_directory.h"
#include "platform/dir_box.h"
#include "platform/message_box.h"
#include "settings/settings.h"
#include "setup/setup_form.h"
#include "support/temp_dir.h"

namespace fragtally {
namespace {

namespace fs = std::filesystem;
using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// Shows form modally and runs action once it shows; true for OK.
bool ExecuteWith(TSetupForm& form, const std::function<void()>& action) {
  // Execute blocks in the dialog's own event loop, so the action has to come from a timer that is
  // already running when Execute is called.
  QTimer timer;
  timer.setInterval(10);
  bool ran = false;
  QObject::connect(&timer, &QTimer::timeout, &form, [&] {
    // Ticks before the dialog is visible do nothing. Setting ran before the action keeps a later
    // tick from running it a second time, even if the action spins an event loop.
    if (ran || !form.isVisible()) return;
    ran = true;
    action();
    // An action that leaves the dialog open would keep Execute from returning, so it is cancelled
    // here and the result is false.
    if (form.isVisible()) form.reject();
  });
  timer.start();
  const bool accepted = form.Execute();
  timer.stop();
  // Only a warning: the test then fails because its captured values still hold their starting
  // values.
  if (!ran) qWarning("the dialog never showed");
  return accepted;
}

class SetupFoundTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    dir_ = std::make_unique<ScopedTempDir>();
    // Canonical, because paths are compared as strings and current_path may come back with
    // symbolic links resolved.
    start_ = fs::canonical(dir_->path()).string();
    home_ = start_ + "/home";
    game_ = home_ + "/.q3a/baseq3";
    // Creates home and .q3a on the way. The game folder starts empty; each test adds the log or
    // config it needs.
    fs::create_directories(game_);
    fs::create_directories(start_ + "/data");
    // The settings file is named relative to the working directory, so it is written to data.
    fs::current_path(start_ + "/data");
    SaveStartDirectory();
    // Qt Test runs every slot on one object, so the members carry over from the test before.
    messages_.clear();
    platform::SetMessageResponder(
        [this](const platform::MessageRecord& record) { messages_.push_back(record); });
  }
  void cleanup() {
    // The responder captures this and must not outlive the object.
    platform::SetMessageResponder({});
    dir_.reset();
  }

  void firstRunChoosesTheFoundGame() {
    WriteFileBytes(game_ + "/qconsole.log", "logfile opened\n");
    WriteFileBytes(game_ + "/q3config.cfg", "seta name \"^1Me\"\n");
    // The search is handed in as a function, which points it at the fake home.
    TSetupForm form([this] { return FindGameFolders(HomesUnder(home_)); });
    auto* found = form.findChild<QComboBox*>(QStringLiteral("FoundList"));
    auto* edit = form.findChild<QLineEdit*>(QStringLiteral("Edit1"));
    auto* hint = form.findChild<QLabel*>(QStringLiteral("LoggingHint"));
    QVERIFY(found && edit && hint);
    QString shownName;
    QString shownDirectory;
    // Starts at the value the test rejects, so an action that never ran cannot pass.
    bool hintShown = true;
    int items = 0;
    const bool accepted = ExecuteWith(form, [&] {
      // Read while the dialog is open: isVisible is false for any child of a hidden window.
      shownName = edit->text();
      shownDirectory = QString::fromStdString(
          std::string(form.findChild<platform::DirBox*>(QStringLiteral("DirBox"))->directory()));
      hintShown = hint->isVisible();
      items = found->count();
      form.findChild<QPushButton*>(QStringLiteral("ok"))->click();
    });
    QVERIFY(accepted);
    QCOMPARE(items, 1);
    QCOMPARE(shownName, QStringLiteral("^1Me"));
    QCOMPARE(shownDirectory, QString::fromStdString(game_));
    QVERIFY(!hintShown);
    QVERIFY(messages_.empty());
    Settings saved;
    QVERIFY(form.LoadSettings(saved).ok());
    QCOMPARE(std::string(LogDirectoryOf(saved)), game_);
    QCOMPARE(std::string(PlayerNameOf(saved)), std::string("^1Me"));
    // The directory box showed the game's folder, yet the working directory must still be data.
    QCOMPARE(fs::current_path().string(), start_ + "/data");
  }

  void laterRunKeepsTheStoredChoiceUntilOneIsChosen() {
    WriteFileBytes(game_ + "/qconsole.log", "logfile opened\n");
    WriteFileBytes(game_ + "/q3config.cfg", "seta name \"^1Me\"\n");
    Settings settings;
    // A stored directory other than the game's folder, so that before and after can differ.
    QVERIFY(SetLogDirectory(settings, start_).ok());
    SetPlayerName(settings, "Bob");
    WriteFileBytes(kSettingsFileName, EncodeSettingsFile(settings));
    TSetupForm form([this] { return FindGameFolders(HomesUnder(home_)); });
    auto* edit = form.findChild<QLineEdit*>(QStringLiteral("Edit1"));
    auto* dirBox = form.findChild<platform::DirBox*>(QStringLiteral("DirBox"));
    std::string before;
    std::string after;
    QString nameAfter;
    ExecuteWith(form, [&] {
      before = std::string(dirBox->directory());
      // Index 0 is the game's folder, the first entry in the list.
      form.ChooseFound(0);
      after = std::string(dirBox->directory());
      nameAfter = edit->text();
    });
    QCOMPARE(before, start_);
    QCOMPARE(after, game_);
    // A name the user gave stays.
    QCOMPARE(nameAfter, QStringLiteral("Bob"));
  }

  void noLogSaysHowToSwitchLoggingOn() {
    // A config without a qconsole.log: the folder is found, but there is no log to read.
    WriteFileBytes(game_ + "/q3config.cfg", "seta name \"^2You\"\n");
    TSetupForm form([this] { return FindGameFolders(HomesUnder(home_)); });
    auto* hint = form.findChild<QLabel*>(QStringLiteral("LoggingHint"));
    bool hintShown = false;
    QString name;
    ExecuteWith(form, [&] {
      hintShown = hint->isVisible();
      name = form.findChild<QLineEdit*>(QStringLiteral("Edit1"))->text();
    });
    QVERIFY(hintShown);
    QVERIFY(hint->text().contains(QStringLiteral("+set logfile 2")));
    QVERIFY(hint->text().contains(QStringLiteral("seta logfile \"2\"")));
    QCOMPARE(name, QStringLiteral("^2You"));  // the config's folder is still offered
  }

  void nothingFoundKeepsTheDefaults() {
    // The game's folder exists but holds neither log nor config, so it is not offered.
    TSetupForm form([this] { return FindGameFolders(HomesUnder(home_)); });
    auto* found = form.findChild<QComboBox*>(QStringLiteral("FoundList"));
    QString name;
    std::string directory;
    bool enabled = true;
    ExecuteWith(form, [&] {
      name = form.findChild<QLineEdit*>(QStringLiteral("Edit1"))->text();
      directory =
          std::string(form.findChild<platform::DirBox*>(QStringLiteral("DirBox"))->directory());
      enabled = found->isEnabled();
    });
    QCOMPARE(name, QStringLiteral("Player"));
    QCOMPARE(directory, start_ + "/data");
    QVERIFY(!enabled);
  }

 private:
  std::unique_ptr<ScopedTempDir> dir_;
  std::string start_;
  std::string home_;
  std::string game_;
  std::vector<platform::MessageRecord> messages_;
};

}  // namespace
}  // namespace fragtally

// Expands to main with a QApplication. The moc file is included below because the Q_OBJECT class
// is defined in this source file.
QTEST_MAIN(fragtally::SetupFoundTest)
#include "setup_found_test.moc"
