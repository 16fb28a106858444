// Repairing a damaged archive: the check at start-up off the GUI thread that
// offers the repair, File > Repair Archive, the repair as a writer's job, and
// parsing back the logs of the games a repair dropped.

#include <QStringList>

#include "files/archive_check.h"
#include "files/archive_repair.h"
#include "files/data_lock.h"
#include "import/log_scan.h"
#include "import/server_import.h"
#include "main/background_job.h"
#include "main/command_guard.h"
#include "main/form1.h"
#include "main/window_text.h"
#include "platform/message_box.h"
#include "platform/path_text.h"
#include "views/failure_text.h"
#include "views/repair_text.h"

namespace fragtally {

// Finds damage in the archive, offers the repair and carries it out. The background check reports
// to OfferRepair, and each accepted question ends in RepairClick, which runs the repair as a
// writer job. When the report names logs that can be parsed again, ParseDroppedGamesBack runs a
// second writer job for them. Both jobs fill local variables by reference, and the status of
// RunWriter has to be tested before those are read.
void TForm1::CheckArchiveInBackground() {
  struct Checked {
    bool damaged = false;
    QString problem;
  };
  // The first function captures only the opener, not the window, and hands its findings over by
  // value; the second one uses the window.
  StartJob<Checked>(
      this,
      [open = ReaderOpener()](JobControl&) {
        Checked checked;
        Result<Store> store = open();
        // A store that cannot be opened yields the default result, so no repair is offered for it.
        if (!store.ok()) return checked;
        // Cheap where games.idx is current: the whole games it holds are
        // known without a walk. Only a damaged archive is walked, for the
        // figures the question gives.
        if (store->CheckReadable().code() != StatusCode::kArchiveDamaged) return checked;
        const Result<ArchiveCheck> check = CheckDataFiles(*store);
        // Damage that hides games: the count claims more than there are
        // whole games. (Odd figures inside whole games are check's to tell.)
        if (!check.ok() || check->storedCount == check->wholeGames) return checked;
        checked.damaged = true;
        checked.problem = QStringLiteral("the game count says %1, but only %2 can be read")
                              .arg(CountText(check->storedCount, "game"))
                              .arg(CountText(check->wholeGames, "game"));
        return checked;
      },
      [this](Checked checked) {
        if (checked.damaged) OfferRepair(checked.problem);
      });
}

namespace {

constexpr const char* kRepairPromise =
    "Every whole game before the damage is kept, and the damaged files are first copied aside.";

}  // namespace

void TForm1::OfferRepair(const QString& problem) {
  // An offer that comes while the window is busy is dropped here, not queued.
  if (busy_) return;
  const QString folder = platform::PathFromBytes(DataFolder());
  QString text = QStringLiteral("The archive in %1 is damaged").arg(folder);
  if (!problem.isEmpty()) text += QStringLiteral(":\n") + problem;
  // Set before the question, so it holds whichever answer the player gives.
  damageOffered_ = true;
  AskToRepair(text);
}

// Shared by the start-up check and a parse refused for damage; the text passed in says what is
// wrong, and the question and the promise are added here.
void TForm1::AskToRepair(const QString& text) {
  if (!platform::AskQuestion(this, Caption(),
                             text + QStringLiteral("\n\nRepair it now? ") +
                                 QString::fromLatin1(kRepairPromise))) {
    return;
  }
  RepairClick();
}

// Asks in its own words, because the player may choose this for an archive that has no damage.
void TForm1::RepairArchiveClick() {
  if (busy_) return;
  const QString folder = platform::PathFromBytes(DataFolder());
  if (!platform::AskQuestion(this, Caption(),
                             QStringLiteral("Repair the archive in %1?\n%2 A whole archive is "
                                            "left as it is.")
                                 .arg(folder, QString::fromLatin1(kRepairPromise)))) {
    return;
  }
  RepairClick();
}

// The archive is called whole only if no file was set aside and no game was dropped. With nothing
// set aside but 2 games dropped, the text still speaks of a repair.
QString TForm1::RepairResultText(const RepairReport& report) {
  const QString kept = CountText(report.gamesKept, "game");
  QStringList aside;
  for (const std::string& name : report.setAside) aside << platform::PathFromBytes(name);
  // Nothing copied aside: the archive was whole and nothing changed.
  QString text = aside.isEmpty() && report.gamesDropped <= 0
                     ? QStringLiteral("The archive is whole: %1, nothing was changed.").arg(kept)
                     : QStringLiteral("The archive was repaired: %1 kept.").arg(kept);
  if (!aside.isEmpty()) {
    text += QStringLiteral("\nThe damaged files were copied aside as ") +
            aside.join(QStringLiteral(", ")) + QLatin1Char('.');
  }
  const std::vector<std::string> dropped = DroppedGamesText(report);
  if (!dropped.empty()) {
    // Together with the break before each dropped line, this one leaves an empty line above the
    // list.
    text += QLatin1Char('\n');
    for (const std::string& line : dropped)
      text += QLatin1Char('\n') + platform::PathFromBytes(line);
  }
  return text;
}

// Starts without a question, so callers must have the player's consent first.
void TForm1::RepairClick() {
  RunGuarded(this, [this] {
    Store* store = DataStoreOrWarn();
    if (store == nullptr) return;
    RepairReport report;
    Status repaired;
    ModalJob job;
    job.dialogName = QStringLiteral("RepairProgress");
    job.cancelName = QStringLiteral("CancelRepair");
    job.label = QStringLiteral("Repairing the archive...");
    const std::string player(PlayerNameOf(Settings_));
    const Status locked =
        RunWriter(job, [&](JobControl& control, Store& writing, const DataLock& lock) {
          // Called before any work, and the job never looks at control.cancelled() afterwards, so
          // a repair that has begun runs to its end.
          control.BeginCommit();
          repaired = RepairArchive(writing, lock, &report, player);
        });
    if (!locked.ok()) {
      // A cancelled job ends silently, as the player's own choice needs no warning.
      if (locked.code() != StatusCode::kCancelled) Warn(SystemText(locked.ToString()));
      return;
    }
    if (!repaired.ok()) {
      Warn(QStringLiteral("The archive could not be repaired; nothing was changed.\n") +
           SystemText(repaired.ToString()));
      return;
    }
    // The repair may have dropped games, so the number shown until now might no longer exist.
    ShowNewestGame();
    const QString text = RepairResultText(report);
    if (report.serverLogsToParse.empty() && report.clientLogsToParse.empty()) {
      platform::ShowMessage(this, platform::MessageKind::kInformation, Caption(), text);
      return;
    }
    // The result is part of the question, so the player reads it even when declining to parse
    // again.
    if (platform::AskQuestion(this, Caption(),
                              text + QStringLiteral("\n\nParse them again now?"))) {
      ParseDroppedGamesBack(report);
    }
  });
}

// Logs are handled one after another, and a failing one is noted without stopping the rest. The
// report is held by reference and belongs to RepairClick, which waits for this call.
void TForm1::ParseDroppedGamesBack(const RepairReport& report) {
  RunGuarded(this, [this, &report] {
    struct Outcome {
      std::int32_t added = 0;
      std::int32_t skipped = 0;
      QStringList failures;
      Status rebuilt;
    };
    Outcome outcome;
    ModalJob job;
    job.dialogName = QStringLiteral("ReparseProgress");
    job.cancelName = QStringLiteral("CancelReparse");
    job.label = QStringLiteral("Parsing the logs again...");
    const std::string player(PlayerNameOf(Settings_));
    // Names the log beside its reason, since several failures can end up in the same box.
    const auto failed = [&outcome](const std::string& log, const Status& status) {
      outcome.failures << platform::PathFromBytes(log) + QStringLiteral(": ") +
                              SystemText(ParseFailureText(status));
    };
    const Status locked =
        RunWriter(job, [&](JobControl& control, Store& writing, const DataLock& lock) {
          // Each log is stored all or none; once the first is, the rest follow.
          control.BeginCommit();
          for (const std::string& log : report.serverLogsToParse) {
            ServerParseReport parsed;
            const Status status = ParseServerLog(writing, lock, *files_, log, player, &parsed);
            // Counts are added before the status is looked at, so games stored by a parse that
            // then failed are included.
            outcome.added += parsed.gamesAdded;
            outcome.skipped += parsed.gamesSkipped;
            // A server log that failed after storing 3 games counts as 3 added and is not listed
            // as unparsed; it is listed only if it added none. A client log below is listed on any
            // failure.
            if (!status.ok() && parsed.gamesAdded == 0) failed(log, status);
          }
          for (const std::string& log : report.clientLogsToParse) {
            ParseReport parsed;
            const Status status =
                ParseLogFile(writing, lock, *files_, log, LogPlace::kSetAside, &parsed);
            outcome.added += parsed.gamesAdded;
            outcome.skipped += parsed.gamesSkipped;
            if (!status.ok()) failed(log, status);
          }
          // One rebuild after both loops covers all the logs, and it runs even if some of them
          // failed.
          outcome.rebuilt = writing.RebuildTotals(player);
        });
    if (!locked.ok()) {
      if (locked.code() != StatusCode::kCancelled) {
        Warn(SystemText(locked.ToString()));
      }
      return;
    }
    ShowNewestGame();
    const auto games = [](std::int32_t n) { return CountText(n, "game"); };
    QString text = QStringLiteral("%1 stored again, %2 in the archive.")
                       .arg(games(outcome.added), games(gameCount_));
    // The verb follows the count: 1 skipped game takes "was", 2 take "were".
    if (outcome.skipped > 0) {
      text += QStringLiteral(" %1 the archive already held %2 skipped.")
                  .arg(games(outcome.skipped),
                       outcome.skipped == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    }
    if (!outcome.failures.isEmpty()) {
      text += QStringLiteral("\n\nNot parsed:\n") + outcome.failures.join(QLatin1Char('\n'));
    }
    if (!outcome.rebuilt.ok()) {
      text += QStringLiteral("\n\n") +
              SystemText(CommandFailureText(CommandFailure::kTotalsAfterParse, outcome.rebuilt));
    }
    // A failed log or failed totals make this a warning; skipped games alone leave it plain
    // information.
    platform::ShowMessage(this,
                          outcome.failures.isEmpty() && outcome.rebuilt.ok()
                              ? platform::MessageKind::kInformation
                              : platform::MessageKind::kWarning,
                          Caption(), text);
  });
}

}  // namespace fragtally
