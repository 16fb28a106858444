// Parse Log's steps around the log scan: the question when the game still
// holds the log open, and the scan on a worker thread while the window keeps
// repainting behind a modal progress dialog with Cancel.

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <exception>
#include <optional>
#include <thread>
#include <vector>

#include "common/open_elsewhere.h"
#include "files/data_lock.h"
#include "files/start_directory.h"
#include "import/log_scan.h"
#include "main/form1.h"

#include "files/data_lock.h"
#include "files/start_directory.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace fragtally {
namespace {

constexpr int kProgressSteps = 1000;
// A parse that takes longer than this shows its progress.
constexpr int kProgressDelayMs = 333;
constexpr int kPollMs = 30;

// The progress between the worker and the GUI thread.
struct ParseShared {
  std::atomic<bool> cancel{false};
  std::atomic<bool> committing{false};
  std::atomic<bool> finished{false};
  std::atomic<std::uint64_t> done{0};
  std::atomic<std::uint64_t> total{0};
};

// Shows the busy cursor while it lives.
class BusyCursorGuard {
 public:
  BusyCursorGuard() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursorGuard() { QApplication::restoreOverrideCursor(); }
  BusyCursorGuard(const BusyCursorGuard&) = delete;
  BusyCursorGuard& operator=(const BusyCursorGuard&) = delete;
};

}  // namespace

bool TForm1::ParseWhileOpenAnswer(const std::string& logDirectory) {
  const Result<std::vector<FileHolder>> holders = ProcessesHoldingOpen(LogPath(logDirectory));
  // A log that cannot be examined is the parse's to report.
  if (!holders.ok() || holders->empty()) return true;
  QStringList names;
  for (const FileHolder& holder : *holders) {
    const QString command = holder.command.empty() ? QStringLiteral("a process")
                                                   : QString::fromLocal8Bit(holder.command);
    names << QStringLiteral("%1 (process %2)").arg(command).arg(holder.pid);
  }
  return platform::AskQuestion(
      this, Caption(),
      QStringLiteral("qconsole.log is still open in %1: the game may still be writing to it.\n"
                     "Parse it anyway?")
          .arg(names.join(QStringLiteral(", "))));
}

Status TForm1::ParseWithProgress(Store& store, const std::string& logDirectory) {
  // One attempt: another fragtally writing to the folder refuses the parse.
  Result<DataLock> lock = TryLockDataFolder(StartDirectoryOrCurrent(), nullptr);
  if (!lock.ok()) return lock.status();
  ParseShared shared;
  const ParseObserver observer = parseObserver_;
  ParseProgress progress;
  progress.onProgress = [&shared, &observer](std::uint64_t done, std::uint64_t total) {
    shared.done = done;
    shared.total = total;
    if (observer) observer(done, total);
    return !shared.cancel.load();
  };
  progress.onCommit = [&shared] { shared.committing = true; };

  QProgressDialog dialog(this);
  dialog.setObjectName(QStringLiteral("ParseProgress"));
  dialog.setWindowTitle(Caption());
  dialog.setLabelText(QStringLiteral("Reading qconsole.log..."));
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  cancel->setObjectName(QStringLiteral("CancelParse"));
  dialog.setCancelButton(cancel);
  dialog.setRange(0, kProgressSteps);
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  // Modal: the window leaves the store to the worker until the parse ends.
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setMinimumDuration(kProgressDelayMs);
  connect(&dialog, &QProgressDialog::canceled, &dialog, [&shared] { shared.cancel = true; });

  std::optional<BusyCursorGuard> busy;
  busy.emplace();
  QTimer poll;
  poll.setInterval(kPollMs);
  connect(&poll, &QTimer::timeout, &dialog, [&] {
    if (shared.committing.load() && cancel->isEnabled()) {
      cancel->setEnabled(false);
      dialog.setLabelText(QStringLiteral("Storing the games..."));
    }
    const std::uint64_t total = shared.total.load();
    const std::uint64_t done = std::min(shared.done.load(), total);
    if (!dialog.wasCanceled()) {
      dialog.setValue(total == 0 ? 0
                                 : static_cast<int>(done * kProgressSteps / total));
    }
    // The dialog's own cursor once it shows.
    if (dialog.isVisible()) busy.reset();
  });

  Status result;
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      result = ParseLog(store, *lock, RealFileSystem(), logDirectory, nullptr, &progress);
    } catch (...) {
      failure = std::current_exception();
    }
    shared.finished = true;
  });
  parsing_ = true;
  poll.start();
  while (!shared.finished.load()) {
    // Until the dialog shows, the window repaints but takes no input.
    const QEventLoop::ProcessEventsFlags flags =
        dialog.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
    QCoreApplication::processEvents(flags | QEventLoop::WaitForMoreEvents);
  }
  worker.join();
  poll.stop();
  parsing_ = false;
  dialog.hide();
  if (failure) std::rethrow_exception(failure);
  return result;
}

}  // namespace fragtally
