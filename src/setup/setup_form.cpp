/*
 * Lets the user pick a log directory and a player name in a modal dialog and writes both to the
 * settings file. The constructor builds the controls at fixed positions and connects them. Each
 * showing then runs from showEvent through FormActivate, which loads the file into the controls,
 * to ShowFound, which lists the game folders detected. The directory list is the state they share:
 * its opened directory is the default for loading, the target of ChooseFound and the value okClick
 * saves. OK saves first and closes only on success, and done then restores the start directory.
 */
#include "setup/setup_form.h"

#include <QComboBox>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QShowEvent>

#include "files/start_directory.h"
#include "platform/bit_btn.h"
#include "platform/dir_box.h"
#include "platform/drive_box.h"
#include "platform/file_box.h"
#include "platform/message_box.h"
#include "platform/path_label.h"
#include "platform/path_text.h"
#include "platform/text.h"

namespace fragtally {
namespace {

const QString kCaption = QStringLiteral("Setup");
constexpr int kClientWidth = 401;
constexpr int kClientHeight = 348;
// The row of the hint on turning the game's log on.
constexpr int kHintHeight = 36;

// Hands back the pointer it was given, so that creating, naming and placing a control fit in one
// expression. Ownership stays with the Qt parent passed to the widget's constructor.
template <typename Widget>
Widget* Place(Widget* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

// A status message carries paths in the file system's encoding.
QString Reason(const Status& status) { return platform::PathFromBytes(status.message()); }

}  // namespace

// The homes are read inside the lambda, so each search sees the environment as it is at that
// showing, not as it was at construction.
TSetupForm::TSetupForm(QWidget* parent)
    : TSetupForm([] { return FindGameFolders(HomesFromEnvironment()); }, parent) {}

TSetupForm::TSetupForm(FindFolders findFolders, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      findFolders_(std::move(findFolders)) {
  setObjectName(QStringLiteral("SetupForm"));
  setWindowTitle(kCaption);
  setFixedSize(kClientWidth, kClientHeight);
  move(453, 266);
  // Set before the labels are created: they inherit this font, and their adjustSize calls below
  // measure the captions with it.
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(8);
  font.setBold(true);
  setFont(font);

  // Created in tab order.
  dirBox_ = Place(new platform::DirBox(this), "DirBox", 0, 0, 201, 193);
  driveBox_ = Place(new platform::DriveBox(this), "DriveBox", 0, 198, 201, 19);
  fileBox_ = Place(new platform::FileBox(this), "FileBox", 200, 0, 265, 217);
  ok_ = Place(new platform::BitBtn(platform::BitBtn::Kind::kOk, this), "ok", 8, 312, 75, 25);
  cancel_ =
      Place(new platform::BitBtn(platform::BitBtn::Kind::kCancel, this), "cancel", 96, 312, 75, 25);
  panel1_ = Place(new QFrame(this), "Panel1", 8, 240, 385, 17);
  panel1_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  panel1_->setLineWidth(1);
  // A child widget does not paint its own background by default; without this the Window colour
  // set below would not show.
  panel1_->setAutoFillBackground(true);
  QPalette panelPalette = panel1_->palette();
  panelPalette.setColor(QPalette::Window, panelPalette.color(QPalette::HighlightedText));
  panel1_->setPalette(panelPalette);
  // ChooseFound compares the field with this same text to tell whether a name is still the
  // default, so the two must change together.
  edit1_ = Place(new QLineEdit(QStringLiteral("Player"), this), "Edit1", 8, 280, 385, 21);

  label1_ = Place(new QLabel(QStringLiteral("Directory to parse qconsole.log:"), this), "Label1", 8,
                  224, 182, 13);
  label2_ = Place(new QLabel(QStringLiteral("Player Name:"), this), "Label2", 8, 264, 76, 13);
  logDir_ = Place(new platform::PathLabel(panel1_), "LogDir", 2, 2, 383, 13);
  logDir_->SetPath(QStringLiteral("C:\\PROJECTS\\FRAGTALLY"));
  // Label1 and Label2 size themselves to their captions, so that no font
  // cuts them off; LogDir keeps its width and shortens the path instead.
  for (QLabel* label : {label1_, label2_}) {
    label->setTextFormat(Qt::PlainText);
    label->adjustSize();
  }

  // The game's folders found on this system, beside the buttons, so that
  // every other control keeps its place.
  foundLabel_ = new QLabel(QStringLiteral("Found:"), this);
  foundLabel_->setObjectName(QStringLiteral("FoundLabel"));
  foundLabel_->setTextFormat(Qt::PlainText);
  foundLabel_->adjustSize();
  // Centres the label on the buttons, which are 25 high from 312: a label 13 high lands at 312 + 6
  // = 318.
  foundLabel_->move(184, 312 + (25 - foundLabel_->height()) / 2);
  // QRect::right() is the last column inside the label, so adding 5 leaves a gap of four pixels.
  // The list then takes what remains up to 393, the right edge of the panel and the name field.
  const int foundLeft = foundLabel_->geometry().right() + 5;
  foundList_ = Place(new QComboBox(this), "FoundList", foundLeft, 314, 393 - foundLeft, 21);
  foundList_->setPlaceholderText(QStringLiteral("(none)"));
  foundLabel_->setBuddy(foundList_);
  // The activated signal comes from a user's choice only, not from setCurrentIndex, so ShowFound
  // and ChooseFound can set the index without starting another choice.
  connect(foundList_, &QComboBox::activated, this, [this](int index) { ChooseFound(index); });
  // How to make the game write its log, when no folder holds one.
  loggingHint_ =
      new QLabel(QStringLiteral("No game log found: start the game with +set logfile 2, or put "
                                "seta logfile \"2\" in q3config.cfg."),
                 this);
  loggingHint_->setObjectName(QStringLiteral("LoggingHint"));
  loggingHint_->setTextFormat(Qt::PlainText);
  loggingHint_->setWordWrap(true);
  QFont hintFont = font;
  hintFont.setBold(false);
  loggingHint_->setFont(hintFont);
  // A row of its own below the buttons, the dialog's full width; the dialog
  // grows by it while the hint shows (ShowFound).
  loggingHint_->setGeometry(8, kClientHeight + 2, kClientWidth - 16, kHintHeight - 6);
  loggingHint_->setToolTip(loggingHint_->text());
  loggingHint_->hide();

  setTabOrder(dirBox_, driveBox_);
  setTabOrder(driveBox_, fileBox_);
  setTabOrder(fileBox_, ok_);
  setTabOrder(ok_, cancel_);
  setTabOrder(cancel_, edit1_);
  setTabOrder(edit1_, foundList_);

  dirBox_->SetFileList(fileBox_);
  dirBox_->SetDirLabel(logDir_);
  driveBox_->SetDirList(dirBox_);

  // A false from okClick skips done, so the dialog stays open with the user's entries after a path
  // that is too long or a failed save.
  connect(ok_, &QPushButton::clicked, this, [this] {
    if (okClick()) done(ok_->modalResult());
  });
  connect(cancel_, &QPushButton::clicked, this, [this] { done(cancel_->modalResult()); });
  // The signal textChanged also follows setText, so a name put in by ShowName is held to the same
  // limit as a typed one.
  connect(edit1_, &QLineEdit::textChanged, this, &TSetupForm::Edit1Change);

  FormCreate();
}

// Runs at construction, before browsing can move the current directory; a path taken later could
// point into a folder the user merely opened.
void TSetupForm::FormCreate() { settingsFile_ = SettingsFile::InCurrentDirectory(); }

// The value of exec() is the code given to done, and the OK button gets there only after okClick
// has saved.
bool TSetupForm::Execute() { return exec() == QDialog::Accepted; }

Result<bool> TSetupForm::SettingsExist(Settings& settings) const {
  return settingsFile_.SettingsExist(settings, dirBox_->directory());
}

Status TSetupForm::LoadSettings(Settings& settings) const {
  return settingsFile_.LoadSettings(settings, dirBox_->directory());
}

Status TSetupForm::SaveSettings(const Settings& settings) const {
  return settingsFile_.SaveSettings(settings);
}

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored. Reloading on those would throw away what the user has entered so far.
void TSetupForm::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!event->spontaneous()) FormActivate();
}

// Escape and the window's close button reach this override through QDialog::reject, so restoring
// the directory here covers them as well as both buttons.
void TSetupForm::done(int result) {
  QDialog::done(result);
  // The directory list has moved the current directory; the data files are
  // opened relative to the start directory.
  const Status status = RestoreStartDirectory();
  if (!status.ok()) {
    // The dialog is already hidden at this point, so the message belongs to the parent window.
    platform::ShowMessage(parentWidget(), platform::MessageKind::kError, kCaption,
                          QStringLiteral("Cannot return to the start directory.\n") +
                              Reason(status));
  }
}

void TSetupForm::FormActivate() {
  Settings settings;
  Settings unused;
  // Asked with a Settings of its own, so that LoadSettings below starts from a fresh one. A failed
  // check does not count as a first run; only a definite "no file" or the mark does.
  const Result<bool> existed = SettingsExist(unused);
  const bool firstRun = firstRunPending_ || (existed.ok() && !*existed);
  // Cleared before the early return below, so that a mark holds for one showing even when loading
  // fails.
  firstRunPending_ = false;
  const Status loaded = LoadSettings(settings);
  if (!loaded.ok()) {
    platform::ShowMessage(this, platform::MessageKind::kError, kCaption,
                          QStringLiteral("The settings file cannot be read.\n") + Reason(loaded));
    // Leaves the directory, the name and the list of found folders as they were before this
    // showing.
    return;
  }
  const std::string directory(LogDirectoryOf(settings));
  const Status opened = dirBox_->SetDirectory(directory);
  if (!opened.ok()) {
    // The list stays where it was; the name still loads.
    platform::ShowMessage(this, platform::MessageKind::kWarning, kCaption,
                          QStringLiteral("The log directory cannot be opened:\n") + Reason(opened) +
                              QStringLiteral("\nThe list shows the previous directory instead."));
  }
  // Must come before ShowFound: on a first run that may put a found player's name over the
  // default, and loading the name afterwards would undo it.
  ShowName(PlayerNameOf(settings));
  ShowFound(firstRun);
}

void TSetupForm::ShowFound(bool firstRun) {
  // Calling an empty std::function would throw, so a missing finder counts as finding no folders.
  found_ = findFolders_ ? findFolders_() : std::vector<GameFolder>{};
  foundList_->clear();
  bool anyLog = false;
  // Adds one item per folder in the order of found_, so a list index is also an index into found_;
  // ChooseFound relies on this. A folder /games/baseq3 with player Rex and no log reads
  // "/games/baseq3  (Rex)  - no log".
  for (const GameFolder& folder : found_) {
    QString item = platform::PathFromBytes(folder.logFolder);
    if (folder.playerName)
      item += QStringLiteral("  (") + platform::FromBytes(*folder.playerName) + QStringLiteral(")");
    if (!folder.log && folder.movedLog) {
      item += QStringLiteral("  - ") + platform::PathFromBytes(*folder.movedLog);
    } else if (!folder.log) {
      item += QStringLiteral("  - no log");
    }
    foundList_->addItem(item);
    // A moved log counts as a log too. With no folders at all this stays false, so the hint shows
    // then as well.
    anyLog = anyLog || folder.log.has_value() || folder.movedLog.has_value();
  }
  // The entry of the directory the settings name, if one is; "(none)" only
  // when nothing was found.
  int shown = -1;
  const std::string_view directory = dirBox_->directory();
  for (std::size_t i = 0; i < found_.size(); ++i) {
    // Compares the text of the paths, so another spelling of the same folder does not match and
    // the placeholder shows.
    if (found_[i].logFolder == directory) {
      shown = static_cast<int>(i);
      break;
    }
  }
  foundList_->setPlaceholderText(found_.empty() ? QStringLiteral("(none)")
                                                : QStringLiteral("(choose a folder)"));
  // An index of -1 selects nothing, which is what makes the placeholder appear.
  foundList_->setCurrentIndex(shown);
  foundList_->setEnabled(!found_.empty());
  loggingHint_->setVisible(!anyLog);
  // The fixed size must follow the hint's visibility: 348 high without it, 348 + 36 = 384 with it,
  // as its row lies below the normal client area.
  setFixedSize(kClientWidth, anyLog ? kClientHeight : kClientHeight + kHintHeight);
  // The newest log comes first.
  startedOnFound_ = firstRun && !found_.empty();
  // Comes last because it needs the filled list and replaces both the selection and the directory
  // shown above.
  if (startedOnFound_) ChooseFound(0);
}

void TSetupForm::ChooseFound(int index) {
  // The method is public and the list reports -1 for no selection, so the index is checked before
  // it is used. The test for a negative value must precede the cast, which would turn -1 into a
  // huge number.
  if (index < 0 || static_cast<std::size_t>(index) >= found_.size()) return;
  const GameFolder& folder = found_[static_cast<std::size_t>(index)];
  foundList_->setCurrentIndex(index);
  const Status opened = dirBox_->SetDirectory(folder.logFolder);
  if (!opened.ok()) {
    platform::ShowMessage(this, platform::MessageKind::kWarning, kCaption,
                          QStringLiteral("The folder cannot be opened:\n") + Reason(opened));
    // The name is not taken over either, since it belongs to the folder that did not open.
    return;
  }
  if (folder.playerName && edit1_->text() == QStringLiteral("Player")) {
    ShowName(*folder.playerName);
  }
}

// The bytes and the field are set together: okClick regards the name as untouched while the field
// equals the displayed form of nameBytes_.
void TSetupForm::ShowName(std::string_view name) {
  nameBytes_ = std::string(name);
  edit1_->setText(platform::FromBytes(name));
}

bool TSetupForm::okClick() {
  Settings settings;
  // The opened directory, never an entry that is merely highlighted.
  const Status fits = SetLogDirectory(settings, dirBox_->directory());
  if (!fits.ok()) {
    platform::ShowMessage(
        this, platform::MessageKind::kWarning, kCaption,
        QStringLiteral("The path of this directory is longer than %1 bytes and cannot be "
                       "stored:\n%2\nPlease choose a directory with a shorter path.")
            .arg(kLogDirectoryField - 1)
            .arg(dirBox_->directoryText()));
    return false;
  }
  // A name left as it was shown keeps its bytes: a name that is not UTF-8
  // shows as Latin-1, whose UTF-8 would be other bytes.
  const QString typed = edit1_->text();
  SetPlayerName(settings,
                typed == platform::FromBytes(nameBytes_) ? nameBytes_ : platform::ToBytes(typed));
  const Status saved = SaveSettings(settings);
  if (!saved.ok()) {
    platform::ShowMessage(this, platform::MessageKind::kError, kCaption,
                          QStringLiteral("The settings could not be saved.\n") + Reason(saved));
    return false;
  }
  return true;
}

// Cuts text over the limit back to its first 60 UTF-16 units, so a pasted 75 becomes 60. The
// setText call triggers this slot again, but the nested call finds the length within the limit and
// returns at once, which ends the recursion.
void TSetupForm::Edit1Change() {
  const QString text = edit1_->text();
  if (text.size() <= kMaxNameLength) return;
  edit1_->setText(text.left(kMaxNameLength));
  edit1_->setCursorPosition(kMaxNameLength);
  edit1_->deselect();
}

}  // namespace fragtally
