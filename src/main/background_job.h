#pragma once
// Long work of the window on a worker thread, with its progress and a cancel
// token, while the GUI thread goes on handling events. Two ways to wait for
// it: modally, behind a progress dialog with Cancel (the File menu's
// commands that write the archive or the web report), or not at all, with
// the result handed to the GUI thread when it arrives (the pages that read
// it).

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThreadPool>
#include <QMetaObject>
#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "common/status.h"
#include "files/store.h"

class QWidget;

namespace fragtally {

// Shared between the work and the window.
class JobControl {
 public:
  // Asked by the work now and then; set by Cancel (the dialog's button, or
  // a later request that makes this one outdated).
  bool cancelled() const { return cancel_.load(); }
  void Cancel() { cancel_ = true; }
  // The work's progress: done of total units.
  void Report(std::uint64_t done, std::uint64_t total) {
    total_ = total;
    done_ = done;
  }
  std::uint64_t done() const { return done_.load(); }
  std::uint64_t total() const { return total_.load(); }
  // From now on the work finishes whatever Cancel says (it is committing).
  void BeginCommit() { committing_ = true; }
  bool committing() const { return committing_.load(); }

 private:
  std::atomic<bool> cancel_{false};
  std::atomic<bool> committing_{false};
  std::atomic<std::uint64_t> done_{0};
  std::atomic<std::uint64_t> total_{0};
};

struct ModalJob {
  // Names for the dialog and its Cancel button (tests find them by these).
  QString dialogName = QStringLiteral("JobProgress");
  QString cancelName = QStringLiteral("CancelJob");
  QString label;            // while the work runs
  QString committingLabel;  // once it commits (Cancel is then disabled)
  // Asked on the GUI thread before the work starts, again every few
  // milliseconds while it answers false with *waiting set to what it waits
  // for (the dialog then shows that at once). Cancel while it waits ends
  // the job without running the work.
  std::function<bool(QString* waiting)> ready;
};

// Runs work on a worker thread; the window keeps repainting and the dialog
// (shown after a third of a second, or at once while waiting) takes Cancel,
// which the work sees as control.cancelled(). The busy cursor shows until the
// dialog does. Returns once the work has ended: true when it ran, false when
// it was cancelled while waiting. An exception of the work is thrown here.
// *busy (the window's busy state) is true meanwhile.
bool RunModalJob(QWidget* parent, const ModalJob& job,
                 const std::function<void(JobControl& control)>& work, bool* busy = nullptr);

// Opens a store of the job's own on the window's data folder, through the
// window's file system: a store is not shared between threads. Callable on
// any thread.
using StoreOpener = std::function<Result<Store>()>;

// Runs walk over the archive on the store open gives (a reader's: it writes
// nothing, not even the index); walk stops when control is cancelled. The
// words of a failure for the page that shows it, or an empty text when the
// walk ended or was cancelled.
QString WalkArchive(const StoreOpener& open, JobControl& control,
                    const std::function<Status(Store& store)>& walk);
// The same over every game in archive order.
QString WalkArchive(const StoreOpener& open, JobControl& control,
                    const std::function<void(const GameFigures& game)>& onGame);

// Runs work on a worker thread and hands its result to done on the GUI
// thread, unless context is gone by then. The control returned cancels it;
// done still runs (work decides what a cancelled result is).
template <typename Result>
std::shared_ptr<JobControl> StartJob(QObject* context,
                                     std::function<Result(JobControl& control)> work,
                                     std::function<void(Result result)> done) {
  auto control = std::make_shared<JobControl>();
  QPointer<QObject> guard(context);
  QThreadPool::globalInstance()->start(
      [control, guard, work = std::move(work), done = std::move(done)]() mutable {
        auto result = std::make_shared<Result>(work(*control));
        // Handed to the GUI thread through the application object, which
        // outlives every window; whether context still lives is asked there.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [guard, result, done = std::move(done)]() mutable {
              if (!guard.isNull()) done(std::move(*result));
            },
            Qt::QueuedConnection);
      });
  return control;
}

}  // namespace fragtally
