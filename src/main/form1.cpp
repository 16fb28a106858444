// The main window's behaviour: start-up after the first showing, the File
// menu's commands and the browse buttons. The controls are built in
// form1_build.cpp.

#include "main/form1.h"

#include <QApplication>
#include <QEvent>
#include <QFileInfo>
#include <QStatusBar>
#include <QTimer>
#include <exception>
#include <stdexcept>

#include "common/colour_codes.h"
#include "files/data_lock.h"
#include "files/start_directory.h"
#include "import/log_scan.h"
#include "main/background_job.h"
#include "main/command_guard.h"
#include "main/grid_model.h"
#include "main/window_text.h"
#include "platform/colour_label.h"
#include "platform/grid_view.h"
#include "platform/path_text.h"
#include "platform/application.h"
#include "platform/message_box.h"
#include "platform/page_control.h"
#include "platform/panel.h"
#include "platform/text.h"
#include "views/failure_text.h"
#include "views/game_facts_text.h"
#include "views/statistics_views.h"

namespace fragtally {

using platform::FromBytes;

void TForm1::Warn(const QString& text) {
  platform::ShowMessage(this, platform::MessageKind::kWarning, Caption(), text);
}

void TForm1::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  // Start-up follows the first showing, once the window has its size.
  if (!activated_) {
    QTimer::singleShot(0, this, [this] { FormActivate(); });
  }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  if (watched == client_ && event->type() == QEvent::Resize) {
    RunGuarded(this, [this] { FormResize(); });
  }
  if (BrowseEvent(watched, event)) return true;
  return QMainWindow::eventFilter(watched, event);
}

std::string TForm1::DataFolder() const {
  return dataFolder_.empty() ? StartDirectoryOrCurrent() : dataFolder_;
}

StoreOpener TForm1::ReaderOpener() const {
  return [folder = DataFolder(), files = files_] {
    return Store::Open(folder, *files, IndexUse::kReadOnly);
  };
}

Store* TForm1::DataStore(Status* failure) {
  if (!store_) {
    // A reader's store: the window's writes go through a store of their own
    // opened under the writer's lock (form1_writer.cpp).
    Result<Store> opened = OpenReader();
    if (opened.ok()) {
      store_.emplace(std::move(*opened));
    } else if (failure != nullptr) {
      *failure = opened.status();
    }
  }
  return store_ ? &*store_ : nullptr;
}

Store* TForm1::DataStoreOrWarn() {
  Status failure;
  Store* store = DataStore(&failure);
  if (store == nullptr) {
    Warn(QStringLiteral("The archive in %1 could not be opened: ")
             .arg(platform::PathFromBytes(DataFolder())) +
         SystemText(failure.ToString()));
  }
  return store;
}

ViewSources TForm1::WindowViewSources() {
  return ViewSources{
      [this](std::int32_t n) -> std::optional<GameFigures> {
        Store* store = DataStore();
        return store != nullptr ? store->ReadGameFigures(n) : std::nullopt;
      },
      [this] {
        Store* store = DataStore();
        return store != nullptr ? store->ReadTotals() : TotalsFigures{};
      },
      // Read with the game, from the same store: two reads whatever its number.
      [this](const GameFigures& game) {
        Store* store = DataStore();
        if (store == nullptr) return GameFacts{};
        Result<GameFacts> facts = store->ReadGameFacts(game);
        return facts.ok() ? std::move(*facts) : GameFacts{};
      },
  };
}

void TForm1::FormActivate() {
  if (activated_) return;
  activated_ = true;
  RunGuarded(this, [this] {
    ApplyPageLayout(TabSheet1_);
    SaveStartDirectory();
    dataFolder_ = StartDirectoryOrCurrent();
    CreateMissingDataFiles();
    Store* store = DataStore();
    const std::int32_t games = store != nullptr ? store->GameCount() : 0;
    SetCounter(games, games);
    WatchDataFolder();
    CheckArchiveInBackground();

    if (setupDialog_ == nullptr) throw std::logic_error("the setup dialog is missing");
    const Result<bool> exists = setupDialog_->File().SettingsExist(Settings_, StartDirectory());
    if (!exists.ok()) {
      // The run goes on with the defaults; the user learns why they show.
      Warn(SystemText(CommandFailureText(CommandFailure::kSettingsFallback, exists.status())));
      Settings_ = Settings{};
      (void)SetLogDirectory(Settings_, StartDirectory());
      SetPlayerName(Settings_, kDefaultPlayerName);
    } else if (!*exists) {
      setupDialog_->MarkFirstRun();
      DoOptionsClick();
      return;
    } else if (const Status loaded = setupDialog_->File().LoadSettings(Settings_, StartDirectory());
               !loaded.ok()) {
      Warn(SystemText(CommandFailureText(CommandFailure::kSettingsUnreadable, loaded)));
    }
    ShowPlayerCaptions();
    ShowGameRecord();
    RefreshProgress();

    if (arguments_.size() == 1 &&
        arguments_.front().compare(QStringLiteral("-parse"), Qt::CaseInsensitive) == 0) {
      RunParseClick();
    }
  });
}

void TForm1::CreateMissingDataFiles() {
  // The window's own store only reads; the empty files are made under the
  // writer's lock. A folder another process is writing to gets them from it.
  const std::string folder = DataFolder();
  Result<DataLock> lock = TryLockDataFolder(folder, nullptr);
  if (!lock.ok()) return;
  Result<Store> store = Store::Open(folder, *files_);
  if (store.ok()) static_cast<void>(store->EnsureDataFiles());
}

void TForm1::ShowNewestGame() {
  if (Store* store = DataStore(); store != nullptr) {
    const std::int32_t games = store->GameCount();
    SetCounter(games, games);
  }
  ShowGameRecord();
  RefreshProgress();
}

void TForm1::ShowPlayerCaptions() {
  const QString name = FromBytes(PlayerNameOf(Settings_));
  const QString title = QStringLiteral("Quake3Arena Stats for ");
  TitleBar_->setCaption(title + name);
  Panel9_->setCaption(name + QStringLiteral("'s victims by weapon"));
  ApplyNameColours();
}

void TForm1::SetCounter(std::int32_t current, std::int32_t total) {
  if (total != gameCount_ && archiveStatus_ &&
      statusBar()->currentMessage() == archiveStatus_(gameCount_)) {
    statusBar()->showMessage(archiveStatus_(total));
  }
  currentGame_ = current;
  gameCount_ = total;
  CurrentRecord_->setCaption(QString::number(current));
  TotalRecords_->setCaption(QString::number(total));
}

void TForm1::ShowGameRecord() {
  const std::string_view player = PlayerNameOf(Settings_);
  views_.ShowGameRecord(currentGame_, player);
  // A game the player did not play would show a row of zeros on page 1 and
  // no victims on page 3, as a game in which the player scored nothing: say
  // which it is, and leave the figures blank.
  const bool absent = views_.shownGame() && FindPlayer(*views_.shownGame(), player) == nullptr;
  const QString notInGame = QStringLiteral(": not in this game");
  for (platform::Panel* panel : {Panel4_, Panel9_}) {
    QString caption = panel->caption();
    if (caption.endsWith(notInGame)) caption.chop(notInGame.size());
    panel->setCaption(absent ? caption + notInGame : caption);
  }
  if (absent) {
    for (const GridId id : {GridId::kGameKillGrid, GridId::kGameSuicideGrid}) {
      StringGrid& grid = grids_.Grid(id);
      for (int row = 1; row < grid.RowCount(); ++row) grid.BlankRow(row);
    }
  }
  // The same names may stand in the same cells with other teams.
  for (const GridId id :
       {GridId::kGameGrid, GridId::kGameGridS, GridId::kVictimGrid, GridId::kWeaponGrid}) {
    platform::GridView* view = gridViews_[static_cast<std::size_t>(id)];
    if (auto* model = qobject_cast<StringGridModel*>(view->gridModel())) model->TeamsChanged();
  }
  ShowGameFacts();
}

void TForm1::ShowGameFacts() {
  if (!views_.shownGame()) {
    GameFacts_->clear();
    GameFacts_->setToolTip(QString());
    GameFacts_->setColourCodedSpan(0, 0);
    return;
  }
  const GameFactsLine line = FactsLineOf(views_.shownFacts());
  const QString before = FromBytes(std::string_view(line.text).substr(0, line.hostnameFrom));
  const QString hostname =
      FromBytes(std::string_view(line.text).substr(line.hostnameFrom, line.hostnameLength));
  const QString after =
      FromBytes(std::string_view(line.text).substr(line.hostnameFrom + line.hostnameLength));
  const QString text = before + hostname + after;
  GameFacts_->setText(text);
  GameFacts_->setToolTip(text);
  // Only a server's name that holds colour codes is drawn as colours.
  const std::string_view host =
      std::string_view(line.text).substr(line.hostnameFrom, line.hostnameLength);
  const bool coded = StripColourCodes(host) != host;
  GameFacts_->setColourCodedSpan(before.size(), coded ? hostname.size() : 0);
}

void TForm1::ShowPlayerSummary() { views_.ShowPlayerSummary(PlayerNameOf(Settings_)); }

void TForm1::RunParseClick() {
  if (busy_) return;  // the window waits for the job that runs
  RunGuarded(this, [this] {
    Status rebuilt;
    ParseReport report;
    std::uint64_t logSize = 0;
    Store* store = DataStoreOrWarn();
    if (store == nullptr) return;
    const std::string logDirectory(LogDirectoryOf(Settings_));
    // A log directory may be given relative to the start directory.
    Status parsed = RestoreStartDirectory();
    if (parsed.ok()) {
      if (!ParseWhileOpenAnswer(logDirectory)) return;
      const QFileInfo log(platform::PathFromBytes(LogPath(logDirectory)));
      logSize = log.exists() ? static_cast<std::uint64_t>(log.size()) : 0;
      parsed = ParseWithProgress(logDirectory, &report, &rebuilt);
    }
    if (parsed.code() == StatusCode::kCancelled) {
      platform::ShowMessage(this, platform::MessageKind::kInformation, Caption(),
                            QStringLiteral("The parse was cancelled. No game was stored and "
                                           "qconsole.log was left where it was."));
      return;
    }
    if (parsed.code() == StatusCode::kNoLogFile) {
      Warn(FromBytes(kNoLogFileText));
      return;
    }
    if (!parsed.ok()) {
      if (!OfferForRefusedParse(parsed, logDirectory)) Warn(SystemText(ParseFailureText(parsed)));
      return;
    }
    ShowNewestGame();
    if (!rebuilt.ok()) {
      Warn(SystemText(CommandFailureText(CommandFailure::kTotalsAfterParse, rebuilt)));
      return;
    }
    ShowParseResult(report, logSize);
  });
}

void TForm1::DoOptionsClick() {
  RunGuarded(this, [this] {
    if (setupDialog_ == nullptr) throw std::logic_error("the setup dialog is missing");
    if (!setupDialog_->Execute()) return;
    const std::string oldName(PlayerNameOf(Settings_));
    if (const Status loaded = setupDialog_->File().LoadSettings(Settings_, StartDirectory());
        !loaded.ok()) {
      Warn(SystemText(CommandFailureText(CommandFailure::kSettingsUnreadable, loaded)));
      return;
    }
    // A first run that took the game it found shows that game's player even
    // when the name is the default one: the captions were never shown yet.
    if (PlayerNameOf(Settings_) == oldName && !setupDialog_->StartedOnFoundGame()) return;
    PlayerNameChanged();
  });
}

void TForm1::PlayerNameChanged() {
  // Panel9 and WeaponGrid follow the new name too, so that every page
  // shows the same player.
  ShowPlayerCaptions();
  if (const Status restored = RestoreStartDirectory(); !restored.ok()) {
    Warn(SystemText(CommandFailureText(CommandFailure::kStartDirectoryLost, restored)));
    return;
  }
  // Without a store the pages still follow the new name; the box says why
  // the totals were not added up.
  const bool opened = DataStoreOrWarn() != nullptr;
  Status rebuilt;
  if (opened) {
    ModalJob job;
    job.dialogName = QStringLiteral("TotalsProgress");
    job.cancelName = QStringLiteral("CancelTotals");
    job.label = QStringLiteral("Adding up the totals...");
    const std::string player(PlayerNameOf(Settings_));
    const Status locked = RunWriter(job, [&](JobControl& control, Store& writing, const DataLock&) {
      control.BeginCommit();
      rebuilt = writing.RebuildTotals(player);
    });
    if (!locked.ok()) rebuilt = locked;
  }
  ShowGameRecord();  // refreshes the player summary as well
  RefreshProgress();
  if (!opened) return;
  if (rebuilt.code() == StatusCode::kCancelled) {
    Warn(QStringLiteral("The totals were not added up for the new name: another fragtally "
                        "was writing. They are added up after the next parse."));
  } else if (!rebuilt.ok()) {
    Warn(SystemText(CommandFailureText(CommandFailure::kTotalsForNewName, rebuilt)));
  }
}

void TForm1::CloseProgClick() { close(); }

void TForm1::UpClick() {
  RunGuarded(this, [this] {
    if (gameCount_ == 0) return;
    std::int32_t n = currentGame_ - 1;
    if (n < 1) n = gameCount_;
    SetCounter(n, gameCount_);
    ShowGameRecord();
  });
}

void TForm1::DownClick() {
  RunGuarded(this, [this] {
    if (gameCount_ == 0) return;
    std::int32_t n = currentGame_ + 1;
    if (n > gameCount_) n = 1;
    SetCounter(n, gameCount_);
    ShowGameRecord();
  });
}

}  // namespace fragtally
