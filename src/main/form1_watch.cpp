// The window follows changes of the archive that other processes make: a
// watcher on the data folder, and on games.dat, which grows in place, lets a
// change settle, then the counter and the pages follow it.

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QTimer>
#include <algorithm>

#include "files/store.h"
#include "main/command_guard.h"
#include "main/form1.h"
#include "platform/path_text.h"

namespace fragtally {
namespace {

// How long the watcher lets a change settle before the window follows it.
constexpr int kSettleMs = 250;

}  // namespace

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
  const QString folder = platform::PathFromBytes(DataFolder());
  if (!watcher_->directories().isEmpty()) watcher_->removePaths(watcher_->directories());
  if (!watcher_->files().isEmpty()) watcher_->removePaths(watcher_->files());
  watcher_->addPath(folder);
  NoteArchiveState();
}

TForm1::ArchiveState TForm1::CurrentArchiveState() const {
  ArchiveState state;
  for (const char* name : {kGamesFile, kTotalsFile}) {
    const QFileInfo info(platform::PathFromBytes(DataFolder()) + QLatin1Char('/') +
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
    const QString games =
        platform::PathFromBytes(DataFolder()) + QLatin1Char('/') + QString::fromLatin1(kGamesFile);
    if (!watcher_->files().contains(games) && QFileInfo::exists(games)) watcher_->addPath(games);
  }
}

void TForm1::FollowOutsideChange() {
  // Our own writes are followed when they end.
  if (busy_) {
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

}  // namespace fragtally
