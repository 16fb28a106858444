// The File menu's Parse Server Log: a dedicated server's log, chosen in a
// file dialog that remembers the last one, brought into the window's store.

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSettings>
#include <QStringList>

#include "files/store.h"
#include "import/server_import.h"
#include "main/command_guard.h"
#include "main/background_job.h"
#include "main/form1.h"
#include "main/report_notes.h"
#include "main/window_text.h"
#include "platform/message_box.h"
#include "platform/path_text.h"
#include "platform/text.h"
#include "views/failure_text.h"

namespace fragtally {

using platform::FromBytes;

namespace {

// DialogStart reads this key and ParseServerLogFile writes it, so both must keep using the same
// one.
constexpr const char* kLastServerLogKey = "serverLog/lastFile";

// Cancelling the dialog gives a null string, which the caller's isEmpty test catches.
QString ChooseInDialog(QWidget* parent, const QString& start) {
  return QFileDialog::getOpenFileName(parent, QStringLiteral("Parse Server Log"), start,
                                      QStringLiteral("Logs (*.log);;All files (*)"));
}

}  // namespace

// Tries the remembered file first, as long as it still exists. Failing that, the configured log
// directory is made absolute. With no directory configured either, the remembered text is returned
// even if it is empty or its file has gone.
QString TForm1::DialogStart(const char* key) const {
  const QSettings remembered(QStringLiteral("fragtally"), QStringLiteral("fragtally"));
  const QString last = remembered.value(QString::fromLatin1(key)).toString();
  if (!last.isEmpty() && QFileInfo::exists(last)) return last;
  const std::string_view logDirectory = LogDirectoryOf(Settings_);
  if (logDirectory.empty()) return last;
  return QFileInfo(platform::PathFromBytes(logDirectory)).absoluteFilePath();
}

void TForm1::RunParseServerClick() {
  RunGuarded(this, [this] {
    const QString start = DialogStart(kLastServerLogKey);
    // A chooser that has been set replaces the dialog and gets the same start path. Either way an
    // empty answer ends the command.
    const QString chosen =
        chooseServerLog_ ? chooseServerLog_(this, start) : ChooseInDialog(this, start);
    if (chosen.isEmpty()) return;
    ParseServerLogFile(chosen);
  });
}

void TForm1::ParseServerLogFile(const QString& chosen) {
  // Tested before anything is remembered, so a call during other work leaves the stored path
  // alone.
  if (busy_) return;
  RunGuarded(this, [this, &chosen] {
    // Written before the parse runs, so a cancelled or failed parse still makes the next dialog
    // start at this file.
    QSettings(QStringLiteral("fragtally"), QStringLiteral("fragtally"))
        .setValue(QString::fromLatin1(kLastServerLogKey), QFileInfo(chosen).absoluteFilePath());

    const QByteArray path = QFile::encodeName(chosen);
    const std::string player(PlayerNameOf(Settings_));
    ServerParseReport report;
    Store* store = DataStoreOrWarn();
    if (store == nullptr) return;
    Status parsed;
    ModalJob job;
    job.dialogName = QStringLiteral("ServerParseProgress");
    job.cancelName = QStringLiteral("CancelServerParse");
    job.label = QStringLiteral("Reading %1...").arg(QFileInfo(chosen).fileName());
    job.committingLabel = QStringLiteral("Storing the games...");
    const ParseObserver observer = parseObserver_;
    // The job fills parsed and report through references to this function's locals, and both are
    // read below, so RunWriter must not return while the job can still run.
    const Status locked =
        RunWriter(job, [&](JobControl& control, Store& writing, const DataLock& lock) {
          const ImportProgress progress = JobProgress(control, observer);
          parsed = ParseServerLog(writing, lock, *files_, path.toStdString(), player, &report,
                                  &progress);
        });
    // When RunWriter itself fails, parsed may still hold its initial value. Taking over its status
    // lets the branches below judge one result.
    if (!locked.ok()) parsed = locked;

    if (parsed.code() == StatusCode::kCancelled) {
      platform::ShowMessage(this, platform::MessageKind::kInformation, Caption(),
                            QStringLiteral("The parse was cancelled. No game was stored."));
      return;
    }
    if (parsed.code() == StatusCode::kNoLogFile) {
      Warn(FromBytes(kNoLogFileText));
      return;
    }
    // A failure counts as a failed parse only when no game was added. With gamesAdded at 3 and an
    // error status, control goes on: the newest game is shown, then the warning about the totals
    // replaces the result text.
    if (!parsed.ok() && report.gamesAdded == 0) {
      if (parsed.code() == StatusCode::kArchiveDamaged) {
        AskToRepair(SystemText(ParseFailureText(parsed)));
      } else {
        Warn(SystemText(ParseFailureText(parsed)));
      }
      return;
    }
    // Games were stored (a failure now is one of the totals after them).
    ShowNewestGame();
    if (!parsed.ok()) {
      Warn(SystemText(CommandFailureText(CommandFailure::kTotalsAfterParse, parsed)));
      return;
    }
    ShowServerParseResult(QFileInfo(chosen).fileName(), report);
  });
}

void TForm1::ShowServerParseResult(const QString& logName, const ServerParseReport& report) {
  const QString open = report.gameLeftOpen
                           ? QStringLiteral(" A game still running is stored by the next parse.")
                           : QString();
  // Takes the archive's count as a parameter because the text is needed twice: here with the
  // report's count, and in ShowArchiveStatus, which is handed the function itself. Everything is
  // captured by value, so no reference to this call's locals is held. With 2 added and 57 stored,
  // it gives "games.log: 2 games added, 57 games in the archive."
  const auto status = [logName, added = report.gamesAdded, open](std::int32_t games) {
    return QStringLiteral("%1: %2 added, %3 in the archive.")
               .arg(logName, CountText(added, "game"), CountText(games, "game")) +
           open;
  };
  const QString text = status(report.gamesInArchive);
  // The window's counter was set from the archive just before.
  ShowArchiveStatus(status);
  QStringList notes;
  for (const std::string& note : ReportNotes(report)) notes << SystemText(note);
  // An ordinary parse ends with the status text alone; the box appears only for a reread from the
  // start or for notes.
  if (report.readFromStartBecause.empty() && notes.isEmpty()) return;
  QString box;
  if (!report.readFromStartBecause.empty()) {
    box = QStringLiteral("%1 was read again from its start: %2.\n\n")
              .arg(logName, SystemText(report.readFromStartBecause));
  }
  box += text;
  if (!notes.isEmpty()) box += QStringLiteral("\n\n") + notes.join(QLatin1Char('\n'));
  platform::ShowMessage(this, platform::MessageKind::kInformation, Caption(), box);
}

}  // namespace fragtally
