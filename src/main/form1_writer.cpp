// The window's writes to the archive, one process at a time: every command
// that writes takes the data folder's writer's lock first, waiting behind the
// progress dialog while another fragtally holds it. And the other direction:
// a watcher on the data folder, so that the counter and the pages follow a
// change another process made.

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QStringList>
#include <QTimer>

#include "files/archive_check.h"
#include "files/archive_repair.h"
#include "files/data_lock.h"
#include "files/start_directory.h"
#include "import/log_scan.h"
#include "import/server_import.h"
#include "main/background_job.h"
#include "main/command_guard.h"
#include "main/form1.h"
#include "platform/message_box.h"
#include "platform/path_text.h"
#include "views/failure_text.h"
#include "views/repair_text.h"

namespace fragtally {
namespace {

// How long the watcher lets a change settle before the window follows it.
constexpr int kSettleMs = 250;

QString WaitingText(const LockHolder& holder) {
  if (holder.pid == 0) return QStringLiteral("Waiting for another fragtally to finish\u2026");
  return QStringLiteral("Waiting for another fragtally (process %1) to finish\u2026").arg(holder.pid);
}

}  // namespace

struct TForm1::Writer {
  std::optional<DataLock> lock;
  Status failure;
};

Status TForm1::RunWriter(ModalJob job,
                         const std::function<void(JobControl&, Store&, const DataLock&)>& work) {
  auto writer = std::make_shared<Writer>();
  const std::string folder = StartDirectory().empty() ? std::string(".") : StartDirectory();
  job.ready = [writer, folder](QString* waiting) {
    LockHolder holder;
    Result<DataLock> lock = TryLockDataFolder(folder, &holder);
    if (lock.ok()) {
      writer->lock.emplace(std::move(*lock));
      return true;
    }
    if (lock.status().code() == StatusCode::kDataFolderBusy) {
      *waiting = WaitingText(holder);
      return false;
    }
    writer->failure = lock.status();  // the work does not run
    return true;
  };
  const bool ran = RunModalJob(
      this, job,
      [&](JobControl& control) {
        if (!writer->lock) return;
        // A store of the writer's own, opened under the lock: it reads the
        // archive's state afresh and keeps games.idx up to date.
        Result<Store> store = Store::Open(folder);
        if (!store.ok()) {
          writer->failure = store.status();
          writer->lock.reset();
          return;
        }
        work(control, *store, *writer->lock);
      },
      &parsing_);
  if (!ran) {
    return Status::Error(StatusCode::kCancelled, "cancelled while another fragtally was writing");
  }
  if (!writer->lock) return writer->failure;
  // The window's own store reads what the writer's store wrote afresh; and
  // the watcher need not follow our own change.
  if (store_) store_->Refresh();
  NoteArchiveState();
  return Status::Ok();
}


// ---- Following changes made by other processes ----------------------------

void TForm1::WatchDataFolder() {
  if (watcher_ == nullptr) {
    watcher_ = new QFileSystemWatcher(this);
    settle_ = new QTimer(this);
    settle_->setSingleShot(true);
    settle_->setInterval(kSettleMs);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, settle_, qOverload<>(&QTimer::start));
    connect(watcher_, &QFileSystemWatcher::fileChanged, settle_, qOverload<>(&QTimer::start));
    connect(settle_, &QTimer::timeout, this, [this] { FollowOutsideChange(); });
  }
  const QString folder = platform::PathFromBytes(StartDirectory());
  if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
  if (!watcher_->files().isEmpty()) watcher_->removePaths(watcher_->files());
  watcher_->addPath(folder);
  NoteArchiveState();
}

TForm1::ArchiveState TForm1::CurrentArchiveState() const {
  ArchiveState state;
  for (const char* name : {kGamesFile, kTotalsFile}) {
    const QFileInfo info(platform::PathFromBytes(StartDirectory()) + QLatin1Char('/') +
                         QString::fromLatin1(name));
    state.push_back({info.exists() ? info.size() : -1,
                     info.exists() ? info.lastModified().toMSecsSinceEpoch() : 0});
  }
  return state;
}

void TForm1::NoteArchiveState() {
  archiveState_ = CurrentArchiveState();
  // games.dat grows in place: watch the file as well as the folder (which
  // sees files replaced by a rename).
  if (watcher_ != nullptr) {
    const QString games = platform::PathFromBytes(StartDirectory()) + QLatin1Char('/') +
                          QString::fromLatin1(kGamesFile);
    if (!watcher_->files().contains(games) && QFileInfo::exists(games)) watcher_->addPath(games);
  }
}

void TForm1::FollowOutsideChange() {
  // Our own writes are followed when they end.
  if (parsing_) {
    settle_->start();
    return;
  }
  if (CurrentArchiveState() == archiveState_) return;
  NoteArchiveState();
  RunGuarded(this, [this] {
    Store* store = DataStore();
    if (store == nullptr) return;
    store->Refresh();
    const std::int32_t games = store->GameCount();
    // Showing the newest game, the window goes on showing the newest.
    const bool atNewest = currentGame_ == gameCount_;
    std::int32_t current = atNewest ? games : std::min(currentGame_, games);
    if (current < 1 && games > 0) current = games;
    SetCounter(current, games);
    ShowGameRecord();
    RefreshProgress();
  });
}

// ---- A damaged archive at start-up ----------------------------------------

void TForm1::CheckArchiveInBackground() {
  const std::string folder = StartDirectory().empty() ? std::string(".") : StartDirectory();
  struct Checked {
    bool damaged = false;
    QString problem;
  };
  StartJob<Checked>(
      this,
      [folder](JobControl&) {
        Checked checked;
        // A reader's store: it writes nothing, not even the index.
        Result<Store> store = Store::Open(folder, RealFileSystem(), IndexUse::kReadOnly);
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
        checked.problem = QStringLiteral("the game count says %1 games, but only %2 can be read")
                              .arg(check->storedCount)
                              .arg(check->wholeGames == 1
                                       ? QStringLiteral("1 game")
                                       : QStringLiteral("%1 games").arg(check->wholeGames));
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
  if (parsing_) return;
  const QString folder = platform::PathFromBytes(StartDirectory());
  QString text = QStringLiteral("The archive in %1 is damaged").arg(folder);
  if (!problem.isEmpty()) text += QStringLiteral(":\n") + problem;
  damageOffered_ = true;
  AskToRepair(text);
}

void TForm1::AskToRepair(const QString& text) {
  if (!platform::AskQuestion(this, Caption(),
                             text + QStringLiteral("\n\nRepair it now? ") +
                                 QString::fromLatin1(kRepairPromise))) {
    return;
  }
  RepairClick();
}

void TForm1::RepairArchiveClick() {
  if (parsing_) return;
  const QString folder = platform::PathFromBytes(StartDirectory());
  if (!platform::AskQuestion(this, Caption(),
                             QStringLiteral("Repair the archive in %1?\n%2 A whole archive is "
                                            "left as it is.")
                                 .arg(folder, QString::fromLatin1(kRepairPromise)))) {
    return;
  }
  RepairClick();
}

QString TForm1::RepairResultText(const RepairReport& report) {
  const QString kept = report.gamesKept == 1 ? QStringLiteral("1 game")
                                             : QStringLiteral("%1 games").arg(report.gamesKept);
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
    text += QLatin1Char('\n');
    for (const std::string& line : dropped) text += QLatin1Char('\n') + platform::PathFromBytes(line);
  }
  return text;
}

void TForm1::RepairClick() {
  RunGuarded(this, [this] {
    Store* store = DataStore();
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
          control.BeginCommit();
          repaired = RepairArchive(writing, lock, &report, player);
        });
    if (!locked.ok()) {
      if (locked.code() != StatusCode::kCancelled) Warn(QString::fromLocal8Bit(locked.ToString().c_str()));
      return;
    }
    if (!repaired.ok()) {
      Warn(QStringLiteral("The archive could not be repaired; nothing was changed.\n") +
           QString::fromLocal8Bit(repaired.ToString().c_str()));
      return;
    }
    const std::int32_t games = store->GameCount();
    SetCounter(games, games);
    ShowGameRecord();
    RefreshProgress();
    const QString text = RepairResultText(report);
    if (report.serverLogsToParse.empty() && report.clientLogsToParse.empty()) {
      platform::ShowMessage(this, platform::MessageKind::kInformation, Caption(), text);
      return;
    }
    if (platform::AskQuestion(this, Caption(), text + QStringLiteral("\n\nParse them again now?"))) {
      ParseDroppedGamesBack(report);
    }
  });
}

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
    const auto failed = [&outcome](const std::string& log, const Status& status) {
      outcome.failures << platform::PathFromBytes(log) + QStringLiteral(": ") +
                              QString::fromLocal8Bit(ParseFailureText(status).c_str());
    };
    const Status locked =
        RunWriter(job, [&](JobControl& control, Store& writing, const DataLock& lock) {
          // Each log is stored all or none; once the first is, the rest follow.
          control.BeginCommit();
          for (const std::string& log : report.serverLogsToParse) {
            ServerParseReport parsed;
            const Status status =
                ParseServerLog(writing, lock, RealFileSystem(), log, player, &parsed);
            outcome.added += parsed.gamesAdded;
            outcome.skipped += parsed.gamesSkipped;
            if (!status.ok() && parsed.gamesAdded == 0) failed(log, status);
          }
          for (const std::string& log : report.clientLogsToParse) {
            ParseReport parsed;
            const Status status = ParseLogFile(writing, lock, RealFileSystem(), log,
                                               LogPlace::kSetAside, &parsed);
            outcome.added += parsed.gamesAdded;
            outcome.skipped += parsed.gamesSkipped;
            if (!status.ok()) failed(log, status);
          }
          outcome.rebuilt = writing.RebuildTotals(player);
        });
    if (!locked.ok()) {
      if (locked.code() != StatusCode::kCancelled) {
        Warn(QString::fromLocal8Bit(locked.ToString().c_str()));
      }
      return;
    }
    if (Store* store = DataStore(); store != nullptr) {
      const std::int32_t games = store->GameCount();
      SetCounter(games, games);
    }
    ShowGameRecord();
    RefreshProgress();
    const auto games = [](std::int32_t n) {
      return n == 1 ? QStringLiteral("1 game") : QStringLiteral("%1 games").arg(n);
    };
    QString text = QStringLiteral("%1 stored again, %2 in the archive.")
                       .arg(games(outcome.added), games(gameCount_));
    if (outcome.skipped > 0) {
      text += QStringLiteral(" %1 the archive already held %2 skipped.")
                  .arg(games(outcome.skipped), outcome.skipped == 1 ? QStringLiteral("was")
                                                                    : QStringLiteral("were"));
    }
    if (!outcome.failures.isEmpty()) {
      text += QStringLiteral("\n\nNot parsed:\n") + outcome.failures.join(QLatin1Char('\n'));
    }
    if (!outcome.rebuilt.ok()) {
      text += QStringLiteral("\n\n") + QString::fromLocal8Bit(CommandFailureText(
                                             CommandFailure::kTotalsAfterParse, outcome.rebuilt)
                                                                 .c_str());
    }
    platform::ShowMessage(this, outcome.failures.isEmpty() && outcome.rebuilt.ok()
                                    ? platform::MessageKind::kInformation
                                    : platform::MessageKind::kWarning,
                          Caption(), text);
  });
}

}  // namespace fragtally
