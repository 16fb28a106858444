#pragma once
// The setup dialog: chooses the directory that holds qconsole.log and the
// configured player's name, and keeps both in fragtally.ini. It also owns the
// settings path and the three settings operations the main window uses.

#include <QDialog>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"
#include "detect/game_folders.h"
#include "settings/settings.h"

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;

namespace fragtally {

namespace platform {
class BitBtn;
class DirBox;
class DriveBox;
class FileBox;
class PathLabel;
}  // namespace platform

class TSetupForm : public QDialog {
  Q_OBJECT

 public:
  // The longest name the dialog lets the user enter.
  static constexpr int kMaxNameLength = 60;

  // Fixes the settings path in the current directory, where the directory
  // list starts too.
  explicit TSetupForm(QWidget* parent = nullptr);
  // The game's folders the "Found:" list offers, looked for at every showing.
  using FindFolders = std::function<std::vector<GameFolder>()>;
  // As above, finding the game's folders with findFolders (a test's fake home)
  // rather than in this process's homes.
  explicit TSetupForm(FindFolders findFolders, QWidget* parent = nullptr);

  // The folders the "Found:" list shows, and choosing one: the directory list
  // moves to its log folder, and the name field takes its player's name while
  // it still holds the default "Player".
  const std::vector<GameFolder>& foundFolders() const { return found_; }
  void ChooseFound(int index);

  // Shows the dialog modally; true when it was closed with OK (the settings
  // file then holds the new values). However it closes, the start directory
  // is current again afterwards.
  bool Execute();
  // The next showing is a first run's although the settings file exists
  // (start-up has just written the defaults): it starts on the first folder
  // found, with its player's name.
  void MarkFirstRun() { firstRunPending_ = true; }
  // The last showing was a first run's that started on the game it found.
  bool startedOnFoundGame() const { return startedOnFound_; }

  // The settings operations on this dialog's file; the default log directory
  // is the directory list's current directory.
  Result<bool> SettingsExist(Settings& settings) const;
  Status LoadSettings(Settings& settings) const;
  Status SaveSettings(const Settings& settings) const;
  const SettingsFile& settingsFile() const { return settingsFile_; }

  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void FormCreate();
  // Loads the settings file into the controls; runs at every showing.
  void FormActivate();
  // Saves the opened directory and the name; false keeps the dialog open.
  bool okClick();
  void Edit1Change();
  // Fills the "Found:" list; on a first run chooses the newest folder.
  void ShowFound(bool firstRun);
  // Puts name (bytes) into Edit1.
  void ShowName(std::string_view name);

  SettingsFile settingsFile_{std::string()};
  platform::DirBox* dirBox_ = nullptr;
  platform::DriveBox* driveBox_ = nullptr;
  platform::FileBox* fileBox_ = nullptr;
  platform::BitBtn* ok_ = nullptr;
  platform::BitBtn* cancel_ = nullptr;
  QFrame* panel1_ = nullptr;
  QLineEdit* edit1_ = nullptr;
  // The bytes of the name last put into Edit1 from the settings or a game found.
  std::string nameBytes_;
  QLabel* label1_ = nullptr;
  QLabel* label2_ = nullptr;
  platform::PathLabel* logDir_ = nullptr;
  FindFolders findFolders_;
  std::vector<GameFolder> found_;
  QLabel* foundLabel_ = nullptr;
  QComboBox* foundList_ = nullptr;
  QLabel* loggingHint_ = nullptr;
  bool firstRunPending_ = false;
  bool startedOnFound_ = false;
};

}  // namespace fragtally
