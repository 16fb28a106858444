// File > Export Web Report: the web report of the whole archive, written on
// a worker thread behind the job's progress dialog into a directory the user
// chooses, then offered in the browser.

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

#include "files/store.h"
#include "main/background_job.h"
#include "main/command_guard.h"
#include "main/form1.h"
#include "main/window_text.h"
#include "platform/browser.h"
#include "platform/message_box.h"
#include "platform/path_text.h"
#include "web/web_report.h"

namespace fragtally {

namespace {
// One key for both the dialog's start directory and the value saved after a choice, so the two
// stay in step.
constexpr const char* kLastReportDirectoryKey = "webReport/lastDirectory";
}  // namespace

void TForm1::ExportWebReportClick() {
  // The same flag goes to RunModalJob below, which ties this command to the window's other jobs.
  if (busy_) return;
  RunGuarded(this, [this] {
    const QString start = DialogStart(kLastReportDirectoryKey);
    const QString chosen =
        chooseReportDirectory_
            ? chooseReportDirectory_(this, start)
            : QFileDialog::getExistingDirectory(this, QStringLiteral("Export Web Report"), start);
    // An empty path means the dialog was cancelled. Returning here leaves the remembered directory
    // as it was.
    if (chosen.isEmpty()) return;
    // Saved before anything is written, so a failed or cancelled export still remembers the
    // choice. The absolute path keeps its meaning under another working directory.
    QSettings(QStringLiteral("fragtally"), QStringLiteral("fragtally"))
        .setValue(QString::fromLatin1(kLastReportDirectoryKey),
                  QFileInfo(chosen).absoluteFilePath());
    const std::string dir = platform::PathToBytes(chosen);

    ModalJob job;
    job.dialogName = QStringLiteral("ReportProgress");
    job.cancelName = QStringLiteral("CancelReport");
    job.label = QStringLiteral("Writing the web report...");
    // The worker fills result and report by reference, and they are read only after RunModalJob
    // has returned.
    Status result;
    web::WebReportResult report;
    // The worker reads the archive through a reader's store of its own.
    const StoreOpener open = ReaderOpener();
    RunModalJob(
        this, job,
        [&](JobControl& control) {
          // The store is opened inside the job, and a failure is only noted in result, because
          // message boxes belong to the window's thread.
          Result<Store> store = open();
          if (!store.ok()) {
            result = store.status();
            return;
          }
          result = web::WriteWebReport(
              *store, dir, {}, &report, [&control](std::int32_t done, std::int32_t total) {
                // The counts must not be negative, as the cast would turn -1 into a huge number.
                // The return value carries a cancel to the report writer: false asks it to stop.
                control.Report(static_cast<std::uint64_t>(done), static_cast<std::uint64_t>(total));
                return !control.cancelled();
              });
        },
        &busy_);
    // A cancel is the user's own doing and gets no warning. It is tested first because kCancelled
    // is not ok() either.
    if (result.code() == StatusCode::kCancelled) return;
    if (!result.ok()) {
      Warn(QStringLiteral("The web report could not be written: ") + SystemText(result.ToString()));
      return;
    }
    const QString written = QStringLiteral("The web report of %1 is in %2 (%3 pages written, "
                                           "%4 unchanged).")
                                .arg(CountText(report.games, "game"))
                                .arg(chosen)
                                .arg(report.pagesWritten)
                                .arg(report.pagesKept);
    if (!platform::AskQuestion(this, Caption(),
                               written + QStringLiteral("\n\nOpen it in the browser?"))) {
      return;
    }
    // The local file URL needs an absolute path, which QDir gives even when chosen is relative.
    const QString index = QDir(chosen).absoluteFilePath(QStringLiteral("index.html"));
    if (!platform::OpenInBrowser(QUrl::fromLocalFile(index))) {
      Warn(QStringLiteral("No browser could be started for %1.").arg(index));
    }
  });
}

}  // namespace fragtally
