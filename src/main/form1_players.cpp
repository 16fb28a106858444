// The main window's Players page, making a player chosen there the
// configured one, and File > Export Web Report.

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>
#include <QFileDialog>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <atomic>
#include <exception>
#include <thread>

#include "files/start_directory.h"
#include "files/store.h"
#include "main/command_guard.h"
#include "main/form1.h"
#include "main/players_page.h"
#include "platform/browser.h"
#include "platform/message_box.h"
#include "platform/page_control.h"
#include "platform/path_text.h"
#include "platform/text.h"
#include "web/web_report.h"

namespace fragtally {

namespace {
constexpr const char* kLastReportDirectoryKey = "webReport/lastDirectory";
constexpr int kPollMs = 50;
constexpr int kProgressDelayMs = 300;
}  // namespace

void TForm1::BuildPlayersPage() {
  players_ = new PlayersPage;
  PageControl1_->addTab(players_, QStringLiteral("Players"));
  connect(players_, &PlayersPage::playerChosen, this,
          [this](const std::string& name, bool merged) { PlayerChosen(name, merged); });
}

void TForm1::RefreshPlayers() {
  players_->SetNameColours(nameColoursShown_);
  players_->Refresh(StartDirectory());
}

void TForm1::PlayerChosen(const std::string& name, bool merged) {
  RunGuarded(this, [this, &name, merged] {
    if (name == PlayerNameOf(Settings_) || setupDialog_ == nullptr) return;
    const QString shown = platform::FromBytes(name);
    // The window's own figures are those of one exact name.
    const QString mergedNote =
        merged ? QStringLiteral("\nYour statistics count the games played as %1 only, not "
                                "those under the player's other names.")
                     .arg(shown)
               : QString();
    if (!platform::AskQuestion(
            this, Caption(),
            QStringLiteral("Show the statistics of %1 as your own?\n"
                           "%1 becomes the player name in the settings.")
                    .arg(shown) +
                mergedNote)) {
      return;
    }
    Settings chosen = Settings_;
    SetPlayerName(chosen, name);
    if (const Status saved = setupDialog_->File().SaveSettings(chosen); !saved.ok()) {
      Warn(QStringLiteral("The settings could not be saved: ") +
           QString::fromLocal8Bit(saved.ToString().c_str()));
      return;
    }
    Settings_ = chosen;
    PlayerNameChanged();
  });
}

void TForm1::ExportWebReportClick() {
  if (parsing_) return;
  RunGuarded(this, [this] {
    const QString start = DialogStart(kLastReportDirectoryKey);
    const QString chosen = chooseReportDirectory_
                               ? chooseReportDirectory_(this, start)
                               : QFileDialog::getExistingDirectory(
                                     this, QStringLiteral("Export Web Report"), start);
    if (chosen.isEmpty()) return;
    QSettings(QStringLiteral("fragtally"), QStringLiteral("fragtally"))
        .setValue(QString::fromLatin1(kLastReportDirectoryKey), QFileInfo(chosen).absoluteFilePath());
    const std::string dir = platform::PathToBytes(chosen);
    const std::string directory = StartDirectory().empty() ? std::string(".") : StartDirectory();

    std::atomic<std::int32_t> done{0};
    std::atomic<std::int32_t> total{0};
    std::atomic<bool> cancel{false};
    std::atomic<bool> finished{false};
    QProgressDialog dialog(this);
    dialog.setObjectName(QStringLiteral("ReportProgress"));
    dialog.setWindowTitle(Caption());
    dialog.setLabelText(QStringLiteral("Writing the web report..."));
    auto* cancelButton = new QPushButton(QStringLiteral("Cancel"));
    cancelButton->setObjectName(QStringLiteral("CancelReport"));
    dialog.setCancelButton(cancelButton);
    dialog.setRange(0, 1000);
    dialog.setAutoClose(false);
    dialog.setAutoReset(false);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setMinimumDuration(kProgressDelayMs);
    connect(&dialog, &QProgressDialog::canceled, &dialog, [&cancel] { cancel = true; });
    QTimer poll;
    poll.setInterval(kPollMs);
    connect(&poll, &QTimer::timeout, &dialog, [&] {
      const std::int32_t t = total.load();
      if (!dialog.wasCanceled() && t > 0) {
        dialog.setValue(static_cast<int>(static_cast<std::int64_t>(done.load()) * 1000 / t));
      }
    });

    Status result;
    web::WebReportResult report;
    std::exception_ptr failure;
    // The worker reads the archive through a store of its own.
    std::thread worker([&] {
      try {
        // A reader's store: it writes nothing, not even the index.
        Result<Store> store = Store::Open(directory, RealFileSystem(), IndexUse::kReadOnly);
        if (!store.ok()) {
          result = store.status();
        } else {
          result = web::WriteWebReport(*store, dir, {}, &report,
                                       [&](std::int32_t d, std::int32_t t) {
                                         done = d;
                                         total = t;
                                         return !cancel.load();
                                       });
        }
      } catch (...) {
        failure = std::current_exception();
      }
      finished = true;
    });
    parsing_ = true;
    poll.start();
    while (!finished.load()) {
      const QEventLoop::ProcessEventsFlags flags =
          dialog.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
      QCoreApplication::processEvents(flags | QEventLoop::WaitForMoreEvents, kPollMs);
    }
    worker.join();
    poll.stop();
    parsing_ = false;
    dialog.hide();
    if (failure) std::rethrow_exception(failure);
    if (result.code() == StatusCode::kCancelled) return;
    if (!result.ok()) {
      Warn(QStringLiteral("The web report could not be written: ") +
           QString::fromLocal8Bit(result.ToString().c_str()));
      return;
    }
    const QString written = QStringLiteral("The web report of %1 games is in %2 (%3 pages written, "
                                           "%4 unchanged).")
                                .arg(report.games)
                                .arg(chosen)
                                .arg(report.pagesWritten)
                                .arg(report.pagesKept);
    if (!platform::AskQuestion(this, Caption(),
                               written + QStringLiteral("\n\nOpen it in the browser?"))) {
      return;
    }
    const QString index = QDir(chosen).absoluteFilePath(QStringLiteral("index.html"));
    if (!platform::OpenInBrowser(QUrl::fromLocalFile(index))) {
      Warn(QStringLiteral("No browser could be started for %1.").arg(index));
    }
  });
}

}  // namespace fragtally
