#pragma once
// What the window's tests share: one run of the program (the main window and
// the real setup dialog, started in the current directory, which is the data
// folder), the settings file it starts from, and the logs most of them parse.

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QProgressDialog>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QList>
#include <QSize>
#include <QStatusBar>
#include <QString>
#include <QStringList>
#include <QtTest>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/file_system.h"
#include "files/store.h"
#include "main/background_job.h"
#include "main/form1.h"
#include "main/setup_form_dialog.h"
#include "platform/grid_view.h"
#include "platform/message_box.h"
#include "platform/panel.h"
#include "settings/settings.h"
#include "setup/setup_form.h"
#include "support/server_games.h"
#include "support/temp_dir.h"

namespace fragtally::testing {

// A log of two games: Ann, Bob and Cid, then Ann and Bob. For Bob: 2 + 2
// kills (3 with the railgun), 1 + 1 deaths, both by Ann; Ann 3 kills / 2
// deaths of Bob's, Cid 1 / 0. Bob wins both.
inline constexpr const char* kTwoGamesLog = "logfile opened on Tue Mar 12 20:01:02 2024\n"
                                            "\n"
                                            "----- finished R_Init -----\n"
                                            "Ann^7 was railed by Bob^7\n"
                                            "Cid^7 ate Bob^7's rocket\n"
                                            "Bob^7 was machinegunned by Ann^7\n"
                                            "Cid^7 cratered.\n"
                                            "----- finished R_Init -----\n"
                                            "Bob^7 was railed by Ann^7\n"
                                            "Ann^7 was railed by Bob^7\n"
                                            "Ann^7 was railed by Bob^7\n";

// Writes fragtally.ini into the current directory: the log directory and
// the player's name.
inline void WriteSettings(const std::string& logDirectory, std::string_view name) {
  Settings settings;
  QVERIFY(SetLogDirectory(settings, logDirectory).ok());
  SetPlayerName(settings, name);
  WriteFileBytes(kSettingsFileName, EncodeSettingsFile(settings));
}

// The data files in folder, byte for byte ("-" for a missing one).
inline std::vector<std::string> DataFileBytes(const std::string& folder) {
  std::vector<std::string> bytes;
  for (const char* name : {"games.dat", "totals.dat", "games.idx", "serverlogs.dat"}) {
    const std::string path = folder + "/" + name;
    bytes.push_back(std::filesystem::exists(path) ? ReadFileBytes(path) : std::string("-"));
  }
  return bytes;
}

// A reader's stores on folder, as the window's pages are handed them.
inline StoreOpener ReaderOf(std::string folder) {
  return [folder = std::move(folder)] {
    return Store::Open(folder, RealFileSystem(), IndexUse::kReadOnly);
  };
}

// The texts of one column of a table's rows, in the order they show.
inline QStringList Column(const QTableView* table, int column) {
  QStringList cells;
  for (int row = 0; row < table->model()->rowCount(); ++row) {
    cells << table->model()->index(row, column).data().toString();
  }
  return cells;
}

// What the user does in the setup dialog once it shows.
using DialogAction = std::function<void(TSetupForm&)>;

inline void ClickOk(TSetupForm& form) {
  form.findChild<QPushButton*>(QStringLiteral("ok"))->click();
}
inline void ClickCancel(TSetupForm& form) {
  form.findChild<QPushButton*>(QStringLiteral("cancel"))->click();
}
inline DialogAction TypeNameAndOk(const QString& name) {
  return [name](TSetupForm& form) {
    form.findChild<QLineEdit*>(QStringLiteral("Edit1"))->setText(name);
    ClickOk(form);
  };
}

// Answers the setup dialog whenever it shows, from a 10 ms timer.
class DialogDriver {
 public:
  explicit DialogDriver(DialogAction action) : action_(std::move(action)) {
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* form = qobject_cast<TSetupForm*>(widget);
        if (form == nullptr || !form->isVisible()) continue;
        ++shown_;
        timer_.stop();  // one answer per showing
        action_(*form);
        timer_.start();
        return;
      }
    });
    timer_.start();
  }
  int shown() const { return shown_; }

 private:
  DialogAction action_;
  QTimer timer_;
  int shown_ = 0;
};

// Takes the message boxes and the questions the window shows while it
// lives: records each, and answers each question with answer.
class Boxes {
 public:
  Boxes() {
    platform::SetMessageResponder(
        [this](const platform::MessageRecord& m) { messages.push_back(m); });
    platform::SetQuestionResponder([this](const platform::MessageRecord& m) {
      questions.push_back(m);
      return answer;
    });
  }
  Boxes(const Boxes&) = delete;
  Boxes& operator=(const Boxes&) = delete;
  ~Boxes() {
    platform::SetMessageResponder({});
    platform::SetQuestionResponder({});
  }

  std::vector<platform::MessageRecord> messages;
  std::vector<platform::MessageRecord> questions;
  bool answer = false;
};

// Holds the window's parse at its reports of progress until its progress
// dialog (of that object name) shows, then presses the dialog's Cancel
// button (of that object name) and lets the parse go on, once. The parse is
// held for 20 seconds at the most, and not at all once this is gone.
class CancelParseWhenShown {
 public:
  CancelParseWhenShown(TForm1& form, QString dialog, QString cancel) : form_(form) {
    form.SetParseObserver([this](std::uint64_t, std::uint64_t) {
      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (!released_ && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    timer_.setInterval(10);
    QObject::connect(&timer_, &QTimer::timeout, [this, &form, dialog, cancel] {
      auto* shown = form.findChild<QProgressDialog*>(dialog);
      if (shown == nullptr || !shown->isVisible()) return;
      shown_ = true;
      windowBlocked_ = QApplication::activeModalWidget() == shown && form.busy();
      shown->findChild<QPushButton*>(cancel)->click();
      released_ = true;
      timer_.stop();
    });
    timer_.start();
  }

  CancelParseWhenShown(const CancelParseWhenShown&) = delete;
  CancelParseWhenShown& operator=(const CancelParseWhenShown&) = delete;
  ~CancelParseWhenShown() { form_.SetParseObserver({}); }

  // The dialog showed, and Cancel was pressed.
  bool shown() const { return shown_; }
  // It showed as the window's modal dialog, the window busy behind it.
  bool windowBlocked() const { return windowBlocked_; }

 private:
  TForm1& form_;
  std::atomic<bool> released_{false};
  QTimer timer_;
  bool shown_ = false;
  bool windowBlocked_ = false;
};

// One run of the program in the current directory, with the real setup
// dialog.
class WindowRun {
 public:
  explicit WindowRun(QStringList arguments = {})
      : form_(std::make_unique<TForm1>(std::move(arguments))),
        setupForm_(std::make_unique<TSetupForm>(form_.get())),
        dialog_(*setupForm_) {
    form_->SetSetupDialog(&dialog_);
  }
  WindowRun(const WindowRun&) = delete;
  WindowRun& operator=(const WindowRun&) = delete;
  ~WindowRun() {
    setupForm_.reset();
    form_.reset();
  }

  // Shows the window and waits until start-up has run.
  void Start(QSize size = QSize(726, 543)) {
    form_->resize(size);
    form_->show();
    QTRY_VERIFY(form_->startedUp());
  }

  TForm1& form() { return *form_; }
  TSetupForm& setup() { return *setupForm_; }
  SetupFormDialog& dialog() { return dialog_; }
  // The window's control of that name; a missing one ends the test.
  template <typename T = platform::Panel>
  T* Find(const char* name) {
    T* found = form_->findChild<T*>(QString::fromLatin1(name));
    if (found == nullptr) qFatal("no control %s", name);
    return found;
  }
  platform::GridView* Grid(const char* name) { return Find<platform::GridView>(name); }
  QAction* Action(const char* name) { return Find<QAction>(name); }
  void Trigger(const char* action) { Action(action)->trigger(); }
  QString Caption(const char* panel) { return Find(panel)->caption(); }
  // The counter as "shown/total".
  QString Counter() { return Caption("CurrentRecord") + "/" + Caption("TotalRecords"); }
  QString Status() { return form_->statusBar()->currentMessage(); }

 private:
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<TSetupForm> setupForm_;
  SetupFormDialog dialog_;
};

}  // namespace fragtally::testing
