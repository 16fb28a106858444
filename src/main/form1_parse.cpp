// Parse Log's steps around the log scan: the question when the game still
// holds the log open, the scan as a background job behind a modal progress
// dialog with Cancel, and the result the player sees afterwards.

#include <QFileInfo>
#include <QStatusBar>
#include <QStringList>
#include <vector>

#include "common/open_elsewhere.h"
#include "import/log_scan.h"
#include "main/background_job.h"
#include "main/form1.h"
#include "main/report_notes.h"
#include "main/window_text.h"
#include "platform/message_box.h"
#include "platform/path_text.h"
#include "platform/text.h"
#include "views/failure_text.h"

namespace fragtally {

// Runs the player-facing side of a parse, from the question about other processes holding the log,
// through the scan, to a box or a status line. ParseWithProgress starts a writer job and hands the
// scan the callbacks made by JobProgress; progress flows out through them and a cancellation flows
// back as their return value. A failed parse can go to OfferForRefusedParse, which may turn it
// into a repair or a server log parse, while ShowParseResult words a finished one. The status line
// is kept in archiveStatus_ as a function of the game count, so its text can be made again for
// another count.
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

// The callbacks hold control and observer by reference, so the returned value must not outlive
// either. Once the job is cancelled, onProgress returns false to the scan, though the observer is
// still told of that last step.
ImportProgress TForm1::JobProgress(JobControl& control, const ParseObserver& observer) {
  ImportProgress progress;
  progress.onProgress = [&control, &observer](std::uint64_t done, std::uint64_t total) {
    control.Report(done, total);
    if (observer) observer(done, total);
    return !control.cancelled();
  };
  progress.onCommit = [&control] { control.BeginCommit(); };
  return progress;
}

// Two failures can come back: that of RunWriter itself, or that of the parse. *rebuilt is written
// only after a successful parse, so the caller's initial value stands in every other case.
Status TForm1::ParseWithProgress(const std::string& logDirectory, ParseReport* report,
                                 Status* rebuilt) {
  const ParseObserver observer = parseObserver_;
  ModalJob job;
  job.dialogName = QStringLiteral("ParseProgress");
  job.cancelName = QStringLiteral("CancelParse");
  job.label = QStringLiteral("Reading qconsole.log...");
  job.committingLabel = QStringLiteral("Storing the games...");
  // Copied out before the job starts, so that the job does not read the window's settings while it
  // runs.
  const std::string player(PlayerNameOf(Settings_));
  Status result;
  const Status locked =
      RunWriter(job, [&](JobControl& control, Store& store, const DataLock& lock) {
        const ImportProgress progress = JobProgress(control, observer);
        result = parseLog_ ? parseLog_(store, lock, logDirectory, report, &progress)
                           : ParseLog(store, lock, *files_, logDirectory, report, &progress);
        // Totals are rebuilt inside the same job, under the lock the parse was given, and their
        // failure is kept apart because the games are already stored by then.
        if (result.ok()) *rebuilt = store.RebuildTotals(player);
      });
  // Tested first, since result may still hold its initial value when the job did not run.
  if (!locked.ok()) return locked;
  return result;
}

namespace {

// A log this large that gives no game is worth a box.
constexpr std::uint64_t kSizeWorthABox = 64 * 1024;

}  // namespace

// True means the player has been shown the failure within a question, whatever the answer was;
// false leaves the reporting to the caller.
bool TForm1::OfferForRefusedParse(const Status& parsed, const std::string& logDirectory) {
  const QString said = SystemText(ParseFailureText(parsed));
  if (parsed.code() == StatusCode::kArchiveDamaged) {
    AskToRepair(said);
    return true;
  }
  if (parsed.code() != StatusCode::kServerLogGiven) return false;
  const QString log = platform::PathFromBytes(LogPath(logDirectory));
  if (platform::AskQuestion(
          this, Caption(), said + QStringLiteral("\n\nParse %1 as a server's log now?").arg(log))) {
    ParseServerLogFile(log);
  }
  return true;
}

void TForm1::ShowStatus(const QString& text) {
  // Drops the remembered function, so this fixed text is not tied to the game count.
  archiveStatus_ = nullptr;
  statusBar()->showMessage(text);
}

void TForm1::ShowArchiveStatus(std::function<QString(std::int32_t games)> text) {
  // The function must be called before it is moved from on the next line.
  statusBar()->showMessage(text(gameCount_));
  archiveStatus_ = std::move(text);
}

void TForm1::ShowParseResult(const ParseReport& report, std::uint64_t logSize) {
  const QString moved = report.rotatedTo.empty()
                            ? QString()
                            : QStringLiteral(" qconsole.log was moved to %1.")
                                  .arg(platform::PathFromBytes(report.rotatedTo));
  // Captures by value because the lambda is stored in archiveStatus_ and outlives this call. The
  // number added stays fixed, while the archive's count is filled in at each call.
  const auto status = [added = report.gamesAdded, moved](std::int32_t games) {
    return QStringLiteral("%1 added, %2 in the archive.")
               .arg(CountText(added, "game"), CountText(games, "game")) +
           moved;
  };
  const QString text = status(gameCount_);
  QStringList notes;
  for (const std::string& note : ReportNotes(report)) notes << SystemText(note);
  ShowArchiveStatus(status);
  // A log of 65536 bytes without a game gets a box even without notes; one of 65535 bytes gets
  // only the status line.
  const bool emptyOfSize = report.gamesAdded == 0 && logSize >= kSizeWorthABox;
  if (!emptyOfSize && notes.isEmpty()) return;
  QString box;
  if (report.gamesAdded == 0 && logSize > 0) {
    // The reader's notes say why when it knows; without them, the one
    // reason left is games without a kill.
    box = notes.isEmpty()
              ? QStringLiteral(
                    "No game was stored from qconsole.log (%1 bytes): no game in it had a kill.")
                    .arg(logSize)
              : QStringLiteral("No game was stored from qconsole.log (%1 bytes).").arg(logSize);
  } else {
    // Reached when games were added, or when the log was empty but there are notes to show.
    box = text;
  }
  if (!notes.isEmpty()) box += QStringLiteral("\n\n") + notes.join(QLatin1Char('\n'));
  // The wording for a log without games lacks the new place of the log, whereas the text used
  // after games were added already names it.
  if (report.gamesAdded == 0 && !report.rotatedTo.empty()) {
    box += QStringLiteral("\n\nThe log was moved to %1.")
               .arg(platform::PathFromBytes(report.rotatedTo));
  }
  platform::ShowMessage(this, platform::MessageKind::kInformation, Caption(), box);
}

}  // namespace fragtally
