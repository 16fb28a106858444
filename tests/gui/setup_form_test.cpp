// The setup dialog shown modally and driven as a user would, offscreen.

#include "setup/setup_form.h"
#include "common/file_io.h"

#include <sys/stat.h>

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidgetItemIterator>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "files/start_directory.h"
#include "platform/dir_box.h"
#include "platform/file_box.h"
#include "platform/message_box.h"
#include "platform/path_label.h"
#include "settings/settings.h"
#include "support/temp_dir.h"

namespace fragtally {
namespace {

using testing::ReadFileBytes;
using testing::ScopedTempDir;
using testing::WriteFileBytes;

// Builds settings file contents for a log directory and player name. The tests use it both to seed
// the file before a showing and as the expected bytes afterwards, so a comparison covers the whole
// file. A directory that SetLogDirectory refuses gives an empty string.
std::string FileBytes(std::string_view directory, std::string_view name) {
  Settings settings;
  if (!SetLogDirectory(settings, directory).ok()) return {};
  SetPlayerName(settings, name);
  return EncodeSettingsFile(settings);
}

// Returns 0 when stat fails, for example because the file does not exist.
ino_t InodeOf(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

// Runs action once the dialog shows, inside its modal loop, and returns
// Execute()'s result. A dialog that the action leaves open is cancelled after
// a few seconds so that a failing test never hangs.
bool ExecuteWith(TSetupForm& form, const std::function<void()>& action) {
  // Execute() blocks until the dialog closes, so the action has to come from a timer that fires
  // inside the modal loop.
  QTimer timer;
  timer.setInterval(10);
  bool ran = false;
  int ticksAfter = 0;
  // The lambda captures locals of this function by reference, so it must not fire once the
  // function has returned.
  QObject::connect(&timer, &QTimer::timeout, &form, [&] {
    if (!ran) {
      if (!form.isVisible()) return;
      // Set before the call, so action runs at most once even if a tick were to arrive while it is
      // still running.
      ran = true;
      action();
      return;
    }
    if (!form.isVisible()) {
      // Ticks are counted only after action has run. At 10 ms each, the 301st one, about three
      // seconds later, rejects the dialog.
      timer.stop();
    } else if (++ticksAfter > 300) {
      qWarning("the dialog stayed open; cancelling it");
      form.reject();
    }
  });
  timer.start();
  const bool accepted = form.Execute();
  // An action that closes the dialog usually lets Execute() return before another tick, so the
  // timer is still running here.
  timer.stop();
  if (!ran) qWarning("the dialog never showed");
  return accepted;
}

// Walks the whole tree and returns the first item whose directory equals path, or null. The
// comparison is on exact strings, so callers build their paths from the canonical start_.
QTreeWidgetItem* ItemFor(platform::DirBox* box, const std::string& path) {
  for (QTreeWidgetItemIterator it(box); *it != nullptr; ++it) {
    if (platform::DirBox::DirectoryOf(*it) == path) return *it;
  }
  return nullptr;
}

void ClickItem(platform::DirBox* box, const std::string& path, bool twice) {
  QTreeWidgetItem* item = ItemFor(box, path);
  // A failed check returns from this helper only. The test is marked as failed, but the calling
  // action carries on with its next step.
  QVERIFY2(item != nullptr, path.c_str());
  // visualItemRect gives viewport coordinates, which is why the clicks below go to the viewport
  // and not to the box itself.
  const QPoint at = box->visualItemRect(item).center();
  QTest::mouseClick(box->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  // A double click as the system delivers it: a click, then a second press
  // that arrives as the double click.
  if (twice) QTest::mouseDClick(box->viewport(), Qt::LeftButton, Qt::NoModifier, at);
}

}  // namespace

// Qt Test runs init before and cleanup after each test slot, and for each row of a data-driven
// one, so every run gets its own directory, form and message list. A typical test seeds
// fragtally.ini, drives the dialog through ExecuteWith, copies widget state into locals while it
// is open, and checks those and the file once it has closed.
class SetupFormTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    dir_ = std::make_unique<ScopedTempDir>();
    // Symbolic links are resolved here because the tests compare this string directly with the
    // paths that the widgets and CurrentDirectory() report.
    start_ = std::filesystem::canonical(dir_->path()).string();
    std::filesystem::create_directory(start_ + "/alpha");
    std::filesystem::create_directory(start_ + "/beta");
    // Only alpha gets a log, so a file list showing it proves that alpha was opened.
    WriteFileBytes(start_ + "/alpha/qconsole.log", "logfile opened\n");
    SaveStartDirectory();
    messages_.clear();
    // Installed before the form is built, so a message raised during construction would be
    // recorded too.
    platform::SetMessageResponder(
        [this](const platform::MessageRecord& record) { messages_.push_back(record); });
    form_ = std::make_unique<TSetupForm>();
    // The widgets are looked up by object name. A renamed or missing one fails the check below,
    // and Qt Test then skips the test body instead of using a null pointer.
    edit1_ = form_->findChild<QLineEdit*>(QStringLiteral("Edit1"));
    dirBox_ = form_->findChild<platform::DirBox*>(QStringLiteral("DirBox"));
    fileBox_ = form_->findChild<platform::FileBox*>(QStringLiteral("FileBox"));
    logDir_ = form_->findChild<platform::PathLabel*>(QStringLiteral("LogDir"));
    ok_ = form_->findChild<QPushButton*>(QStringLiteral("ok"));
    cancel_ = form_->findChild<QPushButton*>(QStringLiteral("cancel"));
    QVERIFY(edit1_ && dirBox_ && fileBox_ && logDir_ && ok_ && cancel_);
  }

  // The form goes first, while its directory and the responder still exist. The responder captures
  // this, so it is cleared before the next run installs its own.
  void cleanup() {
    form_.reset();
    platform::SetMessageResponder({});
    dir_.reset();
  }

  void layoutFollowsTheForm() {
    QCOMPARE(form_->windowTitle(), QStringLiteral("Setup"));
    QCOMPARE(form_->size(), QSize(401, 348));
    // Equal minimum and maximum sizes mean that the user cannot resize the dialog.
    QCOMPARE(form_->minimumSize(), form_->maximumSize());
    QCOMPARE(form_->pos(), QPoint(453, 266));
    QVERIFY(!(form_->windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(form_->windowFlags() & Qt::WindowMaximizeButtonHint));
    QVERIFY(form_->font().bold());
    QCOMPARE(form_->font().pointSize(), 8);
    struct Place {
      const char* name;
      QRect geometry;
    };
    // Each rectangle is relative to the widget's own parent, as QWidget::geometry() reports it.
    const Place places[] = {
        {"DirBox", {0, 0, 201, 193}},    {"DriveBox", {0, 198, 201, 19}},
        {"FileBox", {200, 0, 265, 217}}, {"ok", {8, 312, 75, 25}},
        {"cancel", {96, 312, 75, 25}},   {"Panel1", {8, 240, 385, 17}},
        {"Edit1", {8, 280, 385, 21}},    {"LogDir", {2, 2, 383, 13}},
    };
    for (const Place& place : places) {
      auto* widget = form_->findChild<QWidget*>(QString::fromLatin1(place.name));
      QVERIFY2(widget != nullptr, place.name);
      QCOMPARE(widget->geometry(), place.geometry);
    }
    // The captions size themselves to whatever font the system has.
    const Place labels[] = {{"Label1", {8, 224, 182, 13}}, {"Label2", {8, 264, 76, 13}}};
    const QString captions[] = {QStringLiteral("Directory to parse qconsole.log:"),
                                QStringLiteral("Player Name:")};
    // Of each label's rectangle only the top left corner is compared. The width must merely be
    // enough for the caption in the current font.
    for (int i = 0; i < 2; ++i) {
      auto* label = form_->findChild<QLabel*>(QString::fromLatin1(labels[i].name));
      QVERIFY2(label != nullptr, labels[i].name);
      QCOMPARE(label->text(), captions[i]);
      QCOMPARE(label->pos(), labels[i].geometry.topLeft());
      QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(captions[i]));
    }
    QCOMPARE(ok_->text(), QStringLiteral("OK"));
    QVERIFY(ok_->isDefault());
    QCOMPARE(cancel_->text(), QStringLiteral("Cancel"));
    // The label follows the directory list from the start.
    QCOMPARE(logDir_->path(), QString::fromStdString(start_));
    QCOMPARE(QString::fromStdString(form_->settingsFile().path()),
             QString::fromStdString(start_ + "/fragtally.ini"));
  }

  // init leaves no fragtally.ini, so this showing has nothing to load. The defaults must reach the
  // disk even though the dialog is cancelled, and without any message.
  void firstShowingWritesTheDefaults() {
    QString shownName;
    QString shownDirectory;
    ExecuteWith(*form_, [&] {
      shownName = edit1_->text();
      shownDirectory = logDir_->path();
      cancel_->click();
    });
    QCOMPARE(shownName, QStringLiteral("Player"));
    QCOMPARE(shownDirectory, QString::fromStdString(start_));
    QCOMPARE(ReadFileBytes(start_ + "/fragtally.ini"), FileBytes(start_, "Player"));
    QVERIFY(messages_.empty());
  }

  void typingASixtyFirstCharacterKeepsSixty() {
    const QString sixty(60, QLatin1Char('n'));
    // The form already exists when the file is written, so this and the other seeded tests rely on
    // Execute() loading the settings at each showing.
    WriteFileBytes(start_ + "/fragtally.ini", FileBytes(start_, sixty.toStdString()));
    QString text;
    int caret = -1;
    bool selected = true;
    ExecuteWith(*form_, [&] {
      edit1_->setFocus();
      // With the caret at the end, an accepted key would make 61 characters and move the caret to
      // 61.
      edit1_->setCursorPosition(60);
      QTest::keyClick(edit1_, Qt::Key_X);
      text = edit1_->text();
      caret = edit1_->cursorPosition();
      selected = edit1_->hasSelectedText();
      cancel_->click();
    });
    QCOMPARE(text, sixty);
    QCOMPARE(caret, 60);
    QVERIFY(!selected);
  }

  void pastingAHundredCharactersKeepsTheFirstSixty() {
    QString hundred;
    // The letters cycle from A to Z so that the result shows which sixty were kept. The first
    // sixty run from A to H (59 % 26 = 7), while the last sixty would begin with O (40 % 26 = 14).
    for (int i = 0; i < 100; ++i) hundred += QChar(QLatin1Char(static_cast<char>('A' + i % 26)));
    QGuiApplication::clipboard()->setText(hundred);
    QString text;
    int caret = -1;
    const bool accepted = ExecuteWith(*form_, [&] {
      // Selecting everything makes the paste replace the default name. Otherwise its six
      // characters would take up part of the sixty.
      edit1_->selectAll();
      QTest::keyClick(edit1_, Qt::Key_V, Qt::ControlModifier);
      text = edit1_->text();
      caret = edit1_->cursorPosition();
      ok_->click();
    });
    QVERIFY(accepted);
    QCOMPARE(text, hundred.left(60));
    QCOMPARE(caret, 60);
    QCOMPARE(ReadFileBytes(start_ + "/fragtally.ini"),
             FileBytes(start_, hundred.left(60).toStdString()));
  }

  // The stored name has 63 characters, three more than the edit shows. Cancelling must leave all
  // 63 in the file, so the cut belongs to the display alone.
  void storedLongerNameShowsCutUntilOk() {
    const std::string stored(63, 'w');
    const std::string bytes = FileBytes(start_, stored);
    WriteFileBytes(start_ + "/fragtally.ini", bytes);
    QString shown;
    ExecuteWith(*form_, [&] {
      shown = edit1_->text();
      cancel_->click();
    });
    QCOMPARE(shown, QString(60, QLatin1Char('w')));
    QCOMPARE(ReadFileBytes(start_ + "/fragtally.ini"), bytes);
  }

  void okWithoutChangeRewritesTheSameBytes() {
    // A name with bytes above 127 must come back byte for byte.
    const std::string name = "Vis\xE9or^1\xFF";
    const std::string bytes = FileBytes(start_ + "/alpha", name);
    const std::string path = start_ + "/fragtally.ini";
    WriteFileBytes(path, bytes);
    // Comparing bytes cannot tell a rewrite from no write at all, since both leave the same
    // contents. A file put in place of the old one has a different inode.
    const ino_t before = InodeOf(path);
    QVERIFY(ExecuteWith(*form_, [&] { ok_->click(); }));
    QCOMPARE(ReadFileBytes(path), bytes);
    QVERIFY(InodeOf(path) != before);  // written anew, not left alone
  }

  void cancelLeavesTheFileAsItWas() {
    const std::string bytes = FileBytes(start_ + "/alpha", "Visor");
    WriteFileBytes(start_ + "/fragtally.ini", bytes);
    const bool accepted = ExecuteWith(*form_, [&] {
      // Goes up from the stored alpha to its parent and then down into beta, so that both the
      // directory and the name differ from the file when the dialog is cancelled.
      ClickItem(dirBox_, start_, true);
      ClickItem(dirBox_, start_ + "/beta", true);
      edit1_->setText(QStringLiteral("Someone else"));
      cancel_->click();
    });
    QVERIFY(!accepted);
    QCOMPARE(ReadFileBytes(start_ + "/fragtally.ini"), bytes);

    // The same form object is shown again. It must load the file afresh and not bring back beta or
    // the abandoned name.
    QString shownName;
    QString shownDirectory;
    ExecuteWith(*form_, [&] {
      shownName = edit1_->text();
      shownDirectory = logDir_->path();
      cancel_->click();
    });
    QCOMPARE(shownName, QStringLiteral("Visor"));
    QCOMPARE(shownDirectory, QString::fromStdString(start_ + "/alpha"));
  }

  void singleClickOnlyHighlightsAndOkSavesTheOpenedDirectory() {
    WriteFileBytes(start_ + "/fragtally.ini", FileBytes(start_, "Visor"));
    std::string highlighted;
    std::string opened;
    std::vector<std::string> files;
    QVERIFY(ExecuteWith(*form_, [&] {
      ClickItem(dirBox_, start_ + "/alpha", true);
      files = fileBox_->files();
      // The single click moves the current item to start_ while directory() stays at alpha. With
      // the two apart, the saved file shows which of them OK uses.
      ClickItem(dirBox_, start_, false);
      highlighted = platform::DirBox::DirectoryOf(dirBox_->currentItem());
      opened = dirBox_->directory();
      ok_->click();
    }));
    QCOMPARE(QString::fromStdString(highlighted), QString::fromStdString(start_));
    QCOMPARE(QString::fromStdString(opened), QString::fromStdString(start_ + "/alpha"));
    QCOMPARE(files, std::vector<std::string>{"qconsole.log"});
    QCOMPARE(ReadFileBytes(start_ + "/fragtally.ini"), FileBytes(start_ + "/alpha", "Visor"));
  }

  // Each row names a way of closing and the result expected from Execute(). Only OK counts as
  // accepted.
  void everyWayOfClosingReturnsToTheStartDirectory_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("ok") << QStringLiteral("ok") << true;
    QTest::newRow("cancel") << QStringLiteral("cancel") << false;
    QTest::newRow("escape") << QStringLiteral("escape") << false;
    QTest::newRow("close box") << QStringLiteral("close") << false;
  }

  void everyWayOfClosingReturnsToTheStartDirectory() {
    QFETCH(QString, way);
    QFETCH(bool, accepted);
    WriteFileBytes(start_ + "/fragtally.ini", FileBytes(start_, "Visor"));
    std::string whileOpen;
    const bool result = ExecuteWith(*form_, [&] {
      ClickItem(dirBox_, start_ + "/alpha", true);
      // Read while the dialog is open, because closing it moves the process back.
      whileOpen = CurrentDirectory();
      if (way == QStringLiteral("ok")) {
        ok_->click();
      } else if (way == QStringLiteral("cancel")) {
        cancel_->click();
      } else if (way == QStringLiteral("escape")) {
        QTest::keyClick(form_.get(), Qt::Key_Escape);
      } else {
        form_->close();
      }
    });
    QCOMPARE(result, accepted);
    // The list did move the process while it was open...
    QCOMPARE(QString::fromStdString(whileOpen), QString::fromStdString(start_ + "/alpha"));
    // ... and the data files are those of the start directory again.
    QCOMPARE(QString::fromStdString(CurrentDirectory()), QString::fromStdString(start_));
    QVERIFY(messages_.empty());
  }

  void missingStoredDirectoryKeepsTheListAndLoadsTheName() {
    // The directory gone is never created, so the stored path is well formed but cannot be opened.
    const std::string bytes = FileBytes(start_ + "/gone", "Visor");
    WriteFileBytes(start_ + "/fragtally.ini", bytes);
    QString shownName;
    std::string shownDirectory;
    ExecuteWith(*form_, [&] {
      shownName = edit1_->text();
      shownDirectory = dirBox_->directory();
      cancel_->click();
    });
    QCOMPARE(shownName, QStringLiteral("Visor"));
    QCOMPARE(QString::fromStdString(shownDirectory), QString::fromStdString(start_));
    // Checking the count first also guards the index below, because a failed QCOMPARE leaves the
    // test.
    QCOMPARE(messages_.size(), std::size_t{1});
    QVERIFY(messages_[0].text.contains(QStringLiteral("/gone")));
    QCOMPARE(ReadFileBytes(start_ + "/fragtally.ini"), bytes);
  }

  void overlongDirectoryIsNeverSavedCutShort() {
    const std::string bytes = FileBytes(start_, "Visor");
    WriteFileBytes(start_ + "/fragtally.ini", bytes);
    // Each round adds 61 characters, a slash and sixty letters, so the path ends between 1 and 61
    // characters over kLogDirectoryField.
    std::string deep = start_;
    while (deep.size() <= kLogDirectoryField) deep += "/" + std::string(60, 'd');
    std::filesystem::create_directories(deep);
    bool openAfterOk = false;
    std::size_t messagesAfterOk = 0;
    const bool accepted = ExecuteWith(*form_, [&] {
      // If this check fails it leaves only the lambda, with the dialog still open. ExecuteWith
      // then cancels it after its timeout.
      QVERIFY(dirBox_->SetDirectory(deep).ok());
      ok_->click();
      // Visibility and message count are taken between OK and Cancel, since afterwards the dialog
      // is closed in either case.
      openAfterOk = form_->isVisible();
      messagesAfterOk = messages_.size();
      cancel_->click();
    });
    QVERIFY(!accepted);
    QVERIFY(openAfterOk);
    QCOMPARE(messagesAfterOk, std::size_t{1});
    QCOMPARE(messages_[0].caption, QStringLiteral("Setup"));
    QCOMPARE(ReadFileBytes(start_ + "/fragtally.ini"), bytes);
  }

  void unreadableSettingsFileIsReportedAndKept() {
    // A directory under the settings file's name can be neither read nor overwritten as a file, so
    // loading and saving both fail.
    std::filesystem::create_directory(start_ + "/fragtally.ini");
    bool openAfterOk = false;
    const bool accepted = ExecuteWith(*form_, [&] {
      ok_->click();
      openAfterOk = form_->isVisible();
      cancel_->click();
    });
    QVERIFY(!accepted);
    QVERIFY(openAfterOk);
    // One box when loading, one when saving fails.
    QCOMPARE(messages_.size(), std::size_t{2});
    QCOMPARE(messages_[0].kind, platform::MessageKind::kError);
    QCOMPARE(messages_[1].kind, platform::MessageKind::kError);
    QVERIFY(std::filesystem::is_directory(start_ + "/fragtally.ini"));
  }

 private:
  std::unique_ptr<ScopedTempDir> dir_;
  std::string start_;
  std::unique_ptr<TSetupForm> form_;
  // Collects the records of one whole test, across repeated showings. Only init empties it.
  std::vector<platform::MessageRecord> messages_;
  // This and the pointers below belong to form_ and dangle once cleanup resets it, until the next
  // init looks them up again.
  QLineEdit* edit1_ = nullptr;
  platform::DirBox* dirBox_ = nullptr;
  platform::FileBox* fileBox_ = nullptr;
  platform::PathLabel* logDir_ = nullptr;
  QPushButton* ok_ = nullptr;
  QPushButton* cancel_ = nullptr;
};

}  // namespace fragtally

// Supplies main() with a QApplication. The moc output is included after it because the Q_OBJECT
// class is defined in this source file and not in a header.
QTEST_MAIN(fragtally::SetupFormTest)
#include "setup_form_test.moc"
