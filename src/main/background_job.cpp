/*
 * Runs a job on its own thread while the GUI thread keeps handling events, and walks the archive
 * for jobs that read it. RunModalJob waits for job.ready, starts the worker, and polls JobControl
 * with a timer that feeds the dialog. Cancel goes the other way, as a flag the work must ask for;
 * it does not interrupt the thread. The job ends only when the worker has set finished and been
 * joined, after which its exception is rethrown to the caller.
 */
#include "main/background_job.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEventLoop>
#include <QProgressDialog>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <optional>
#include <thread>

#include "main/window_text.h"

namespace fragtally {
namespace {

constexpr int kProgressSteps = 1000;
// Work that takes longer than this shows its progress.
constexpr int kProgressDelayMs = 333;
constexpr int kPollMs = 30;

// Shows the busy cursor while it lives.
class BusyCursor {
 public:
  BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
  ~BusyCursor() { QApplication::restoreOverrideCursor(); }
  // Qt keeps override cursors on a stack, so each set needs exactly one restore; a copy would
  // restore twice.
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

bool RunModalJob(QWidget* parent, const ModalJob& job,
                 const std::function<void(JobControl& control)>& work, bool* busy) {
  JobControl control;
  QProgressDialog dialog(parent);
  dialog.setObjectName(job.dialogName);
  dialog.setWindowTitle(QStringLiteral("fragtally"));
  dialog.setLabelText(job.label);
  dialog.setMinimumWidth(360);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"));
  cancel->setObjectName(job.cancelName);
  dialog.setCancelButton(cancel);
  dialog.setRange(0, kProgressSteps);
  // Otherwise the dialog would reset and close on reaching 1000 steps, though the work may still
  // be running or committing.
  dialog.setAutoClose(false);
  dialog.setAutoReset(false);
  // Modal: the window leaves the store to the work until it ends.
  dialog.setWindowModality(Qt::ApplicationModal);
  dialog.setMinimumDuration(kProgressDelayMs);
  QObject::connect(&dialog, &QProgressDialog::canceled, &dialog, [&control] { control.Cancel(); });

  if (busy != nullptr) *busy = true;
  // Clears the caller's flag on each way out: a cancel while waiting, the normal end, or a
  // rethrown exception.
  struct Reset {
    bool* flag;
    ~Reset() {
      if (flag != nullptr) *flag = false;
    }
  } reset{busy};

  // Waiting for the work to be allowed to start.
  if (job.ready) {
    QString waiting;
    if (!job.ready(&waiting)) {
      dialog.setLabelText(waiting);
      dialog.setRange(0, 0);  // busy, no measure
      dialog.show();
      QEventLoop loop;
      QTimer retry;
      retry.setInterval(kPollMs * 5);
      bool started = false;
      // Asks again every 150 ms (30 * 5). Cancel is looked at first, so a job cancelled while
      // waiting is not started even if it has become ready.
      QObject::connect(&retry, &QTimer::timeout, &loop, [&] {
        if (control.cancelled()) {
          loop.quit();
          return;
        }
        QString now;
        if (job.ready(&now)) {
          started = true;
          loop.quit();
        } else if (now != dialog.labelText()) {
          dialog.setLabelText(now);
        }
      });
      QObject::connect(&dialog, &QProgressDialog::canceled, &loop, &QEventLoop::quit);
      retry.start();
      loop.exec();
      retry.stop();
      // The loop ended through Cancel. No worker exists yet, so there is nothing to join.
      if (!started) {
        dialog.hide();
        return false;
      }
      dialog.setLabelText(job.label);
      dialog.setRange(0, kProgressSteps);
      dialog.setValue(0);
    }
  }

  std::optional<BusyCursor> cursor;
  // After a wait the dialog is already on screen, and the busy cursor is not needed.
  if (!dialog.isVisible()) cursor.emplace();
  std::atomic<bool> finished{false};
  QTimer poll;
  poll.setInterval(kPollMs);
  QObject::connect(&poll, &QTimer::timeout, &dialog, [&] {
    // The isEnabled test makes this happen once, at the first poll that sees the commit.
    if (control.committing() && cancel->isEnabled()) {
      cancel->setEnabled(false);
      if (!job.committingLabel.isEmpty()) dialog.setLabelText(job.committingLabel);
    }
    const std::uint64_t total = control.total();
    const std::uint64_t done = std::min(control.done(), total);
    // After Cancel the bar is left alone, since setValue could bring the dialog back while the
    // work winds down. Progress is scaled to the dialog's int range: 512 of 2048 gives 512 * 1000
    // / 2048 = 250. A total of 0, before the first report, must not reach the division.
    if (!dialog.wasCanceled()) {
      dialog.setValue(total == 0 ? 0 : static_cast<int>(done * kProgressSteps / total));
    }
    // The dialog's own cursor once it shows.
    if (dialog.isVisible()) cursor.reset();
  });

  // Not atomic: the worker writes it, and this thread reads it only after join. An exception that
  // left the thread function would end the program, so it is carried over here.
  std::exception_ptr failure;
  std::thread worker([&] {
    try {
      work(control);
    } catch (...) {
      failure = std::current_exception();
    }
    finished = true;
  });
  poll.start();
  // Until the dialog shows, the window repaints but takes no input.
  while (!finished.load()) {
    const QEventLoop::ProcessEventsFlags flags =
        dialog.isVisible() ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents;
    // Sleeps until an event arrives. The worker posts none when it finishes, so the poll timer is
    // what wakes this loop to see the flag, normally within about 30 ms.
    QCoreApplication::processEvents(flags | QEventLoop::WaitForMoreEvents);
  }
  // The worker refers to locals of this function, so it must have ended before they go.
  worker.join();
  poll.stop();
  dialog.hide();
  if (failure) std::rethrow_exception(failure);
  return true;
}

QString WalkArchive(const StoreOpener& open, JobControl& control,
                    const std::function<Status(Store& store)>& walk) {
  Result<Store> store = open();
  const Status walked = store.ok() ? walk(*store) : store.status();
  // Cancel wins over a failure: an error that comes with a cancelled walk is not shown.
  if (walked.ok() || control.cancelled()) return QString();
  return QStringLiteral("The archive could not be read: ") + SystemText(walked.ToString());
}

QString WalkArchive(const StoreOpener& open, JobControl& control,
                    const std::function<void(const GameFigures& game)>& onGame) {
  return WalkArchive(open, control, [&](Store& store) {
    return store.ForEachGame([&](const GameFigures& game) {
      onGame(game);
      // Asked after onGame, so a walk cancelled before its first game can still hand over that
      // one.
      return !control.cancelled();
    });
  });
}

}  // namespace fragtally
