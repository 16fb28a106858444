#pragma once
// The main window: the pages of statistics grids and the Progress and Players
// pages, the bottom bar that browses the archive game by game, and the File
// and View menus. It starts up once, after it is first shown. Every long
// command (a parse, the repair, the totals, the web report) runs as a job on
// a worker thread behind a modal progress dialog (main/background_job.h);
// the pages that walk the archive load in the background.

#include <QMainWindow>
#include <QStringList>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/store.h"
#include "main/background_job.h"
#include "views/main_grids.h"
#include "views/statistics_views.h"
#include "settings/settings.h"

class QAction;
class QFileSystemWatcher;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;

namespace fragtally {

class DataLock;
class ProgressPage;
struct ImportProgress;
struct ParseReport;
struct RepairReport;
struct ServerParseReport;
class PlayersPage;

namespace platform {
class ColourLabel;
class GridView;
class PageControl;
class Panel;
class SpeedButton;
class TabSheet;
}  // namespace platform

// The setup dialog as the main window uses it.
class SetupDialog {
 public:
  virtual ~SetupDialog() = default;
  // Shows the dialog modally; true when it was closed with OK, which saved
  // the settings file. However it closes, the start directory is current
  // again afterwards.
  virtual bool Execute() = 0;
  // The next showing is the first run's: the settings file holds the
  // defaults start-up has just written, and the dialog starts on the game it
  // finds on this system.
  virtual void MarkFirstRun() {}
  // The last showing was a first run's that started on a game it found.
  virtual bool StartedOnFoundGame() const { return false; }
  // The settings file the dialog owns.
  virtual const SettingsFile& File() const = 0;
};

class TForm1 : public QMainWindow {
  Q_OBJECT

 public:
  // arguments: the command line without the program's name.
  explicit TForm1(QStringList arguments, QWidget* parent = nullptr);
  ~TForm1() override;

  // The setup dialog, observed; it must outlive the window's commands.
  void SetSetupDialog(SetupDialog* dialog) { setupDialog_ = dialog; }
  // The file system the window's stores are opened through (the system's
  // own unless a test gives another); it must outlive the window.
  void SetFileSystem(FileSystem& files) { files_ = &files; }

  // The start-up sequence; runs once, on the first call (the window's first
  // showing calls it).
  void FormActivate();
  bool startedUp() const { return activated_; }

  // The commands.
  void RunParseClick();
  void DoOptionsClick();
  void CloseProgClick();
  void UpClick();
  void DownClick();
  // Parse Server Log (server_parse.cpp) and showing a chosen game (form1_progress.cpp).
  void RunParseServerClick();
  void ShowGame(std::int32_t n);
  // Replaces the file dialog that asks for a server log: given where the
  // dialog starts (the last file chosen, or the configured log directory
  // before any), the path to parse, or empty when cancelled.
  using ServerLogChooser = std::function<QString(QWidget* parent, const QString& start)>;
  void SetServerLogChooser(ServerLogChooser chooser) { chooseServerLog_ = std::move(chooser); }
  // Parse Server Log on a file already chosen.
  void ParseServerLogFile(const QString& path);
  // Replaces the client log's parse (ParseLog on the window's log directory)
  // that Parse Log runs under the writer's lock; a seam for tests.
  using LogParser =
      std::function<Status(Store& store, const DataLock& lock, const std::string& logDirectory,
                           ParseReport* report, const ImportProgress* progress)>;
  void SetLogParser(LogParser parser) { parseLog_ = std::move(parser); }
  // The Players page (form1_players.cpp): a player chosen there becomes the
  // configured player when the user confirms. File > Export Web Report
  // (form1_web_report.cpp) writes the web report into a directory the
  // chooser gives (empty: cancelled).
  // merged: the name is shown for a player the Players page joined from
  // several names; the configured player stays that one exact name.
  void PlayerChosen(const std::string& name, bool merged = false);
  void ExportWebReportClick();
  // The chooser is given where it starts: the last directory chosen, or the
  // configured log directory before any.
  using ReportDirectoryChooser = std::function<QString(QWidget* parent, const QString& start)>;
  void SetReportDirectoryChooser(ReportDirectoryChooser chooser) {
    chooseReportDirectory_ = std::move(chooser);
  }
  PlayersPage* playersPage() const { return players_; }
  // View > Show Name Colours: names draw their colour codes as colours, or
  // show them as they are; remembered between runs.
  void setNameColoursShown(bool shown);
  bool nameColoursShown() const { return nameColoursShown_; }

  // Called on the parse's worker thread at every report of its progress,
  // before the parse asks whether to go on: a seam for tests, which may hold
  // the parse at a chosen point.
  using ParseObserver = std::function<void(std::uint64_t done, std::uint64_t total)>;
  void SetParseObserver(ParseObserver observer) { parseObserver_ = std::move(observer); }
  // A job runs: the window leaves the archive to it until it ends.
  bool busy() const { return busy_; }

  // Repairs a damaged archive (offered at start-up when one is found, and
  // when a parse is refused because of the damage).
  void RepairClick();
  // File > Repair Archive…: asks first, then repairs.
  void RepairArchiveClick();
  // What the window says after a repair: the games kept, the copies set
  // aside, and the games dropped with the logs that give them back.
  static QString RepairResultText(const RepairReport& report);
  // After a repair that dropped games: parses again every log the repair
  // names (server logs, then the client logs set aside), which stores the
  // dropped games and skips those the archive kept.
  void ParseDroppedGamesBack(const RepairReport& report);
  // Whether start-up found the archive damaged and offered the repair.
  bool damageOffered() const { return damageOffered_; }

  const Settings& settings() const { return Settings_; }
  // The number of the game shown (from 1), and of the games in the archive;
  // 0 and 0 for an empty archive. CurrentRecord and TotalRecords show them.
  std::int32_t currentGame() const { return currentGame_; }
  std::int32_t gameCount() const { return gameCount_; }

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The data folder: the start directory, held from start-up on (the current
  // directory before it).
  std::string DataFolder() const;
  // Opens a reader's store of the caller's own on the data folder through
  // the window's file system: it writes nothing, not even the index. The
  // opener holds copies, so that a job's worker thread may call it.
  StoreOpener ReaderOpener() const;
  Result<Store> OpenReader() const { return ReaderOpener()(); }
  // The window's own reader's store on the data folder, opened at its first
  // use and kept, so that browsing reads one game rather than walking the
  // archive; nullptr when the folder cannot be opened, with the reason in
  // *failure when given.
  Store* DataStore(Status* failure = nullptr);
  // DataStore for a command that needs it: when the folder cannot be
  // opened, says so in a box and gives nullptr.
  Store* DataStoreOrWarn();
  ViewSources WindowViewSources();
  // Building the controls, and the page layout rule (form1_build.cpp).
  void BuildWindow();
  QWidget* BuildPage1();
  QWidget* BuildPage2();
  QWidget* BuildPage3();
  void BuildBottomBar();
  void BuildMenu();
  // The Progress page (form1_progress.cpp).
  void BuildProgressPage();
  void RefreshProgress();
  void BuildPlayersPage();
  void RefreshPlayers();
  // After the configured player's name changed: captions, totals, pages.
  void PlayerNameChanged();
  void BuildViewMenu();  // form1_view.cpp
  void ApplyNameColours();
  // Parse Log's steps (form1_parse.cpp): the question when another process
  // (the game) holds the log open, false to leave everything as it is; and
  // the parse on a worker thread behind a progress dialog with Cancel.
  bool ParseWhileOpenAnswer(const std::string& logDirectory);
  // Parses and rebuilds the totals; false in *rebuilt's place when the
  // totals failed after the games were stored.
  Status ParseWithProgress(const std::string& logDirectory, ParseReport* report, Status* rebuilt);
  // A parse's progress (Parse Log, Parse Server Log) over its job: shown in
  // the dialog and to observer, cancelled by the dialog's Cancel until it
  // commits (form1_parse.cpp).
  static ImportProgress JobProgress(JobControl& control, const ParseObserver& observer);
  // What the player sees after a parse (form1_parse.cpp, server_parse.cpp).
  void ShowParseResult(const ParseReport& report, std::uint64_t logSize);
  void ShowServerParseResult(const QString& logName, const ServerParseReport& report);
  // A job that writes the archive: takes the data folder's writer's lock
  // first, waiting behind the dialog while another process holds it
  // (form1_writer.cpp). kCancelled when the user stopped the waiting; the
  // lock's failure when it could not be taken; otherwise work ran (its own
  // result is its business).
  // work gets a store of its own on the data folder, opened under the lock.
  Status RunWriter(ModalJob job,
                   const std::function<void(JobControl&, Store&, const DataLock&)>& work);
  // Following changes of the archive made by other processes (form1_watch.cpp).
  void WatchDataFolder();
  using ArchiveState = std::vector<std::pair<qint64, qint64>>;
  ArchiveState CurrentArchiveState() const;
  void NoteArchiveState();
  void FollowOutsideChange();
  // A damaged archive at start-up: checked off the GUI thread, then a box
  // that offers the repair (form1_repair.cpp).
  void CheckArchiveInBackground();
  void OfferRepair(const QString& problem);
  // The question that offers the repair after text, which says what is
  // damaged; repairs on Yes.
  void AskToRepair(const QString& text);
  // A parse refused: a server's log given to Parse Log offers Parse Server
  // Log on it; a damaged archive offers the repair. False for any other
  // refusal, which the caller reports.
  bool OfferForRefusedParse(const Status& parsed, const std::string& logDirectory);
  // Where the file dialogs of Parse Server Log and Export Web Report start:
  // the remembered path under key, or the configured log directory.
  QString DialogStart(const char* key) const;
  // Moving through the archive by keys and a typed number (form1_browse.cpp).
  static constexpr std::int32_t kPageStep = 10;
  void BuildGameKeys();
  bool BrowseEvent(QObject* watched, QEvent* event);
  void StepGames(std::int32_t step);
  void StartGoTo();
  bool FinishGoTo();
  // A message in the status bar, for results that need no box.
  void ShowStatus(const QString& text);
  // A status message that says how many games the archive holds, given that
  // number: while it shows, it follows every change of the count (another
  // process's parse, a repair).
  void ShowArchiveStatus(std::function<QString(std::int32_t games)> text);
  void FormCreate();
  void FormResize();
  void ApplyPageLayout(const QWidget* sheet);
  // The window's caption, also that of its message boxes.
  static QString Caption();

  // The window's behaviour (form1.cpp).
  void ShowGameRecord();
  // The bottom bar's line of the game shown: its map, game type, team score,
  // server and end, as the facts read with the game know them.
  void ShowGameFacts();
  void ShowPlayerSummary();
  void ShowPlayerCaptions();
  // Start-up creates the empty data files where they are missing.
  void CreateMissingDataFiles();
  // The game shown and the number of games, and the panels that show them.
  void SetCounter(std::int32_t current, std::int32_t total);
  // After a command changed the archive: the counter at the newest game,
  // which is shown, and the pages computed anew.
  void ShowNewestGame();
  void Warn(const QString& text);

  QStringList arguments_;
  SetupDialog* setupDialog_ = nullptr;
  Settings Settings_;
  FileSystem* files_ = &RealFileSystem();
  std::string dataFolder_;
  std::optional<Store> store_;
  bool activated_ = false;
  std::int32_t currentGame_ = 0;
  std::int32_t gameCount_ = 0;

  MainGrids grids_;
  StatisticsViews views_;

  QWidget* client_ = nullptr;
  platform::PageControl* PageControl1_ = nullptr;
  platform::TabSheet* TabSheet1_ = nullptr;
  platform::TabSheet* TabSheet2_ = nullptr;
  platform::TabSheet* TabSheet3_ = nullptr;
  platform::Panel* Panel3_ = nullptr;
  platform::Panel* Panel2_ = nullptr;
  QLabel* Label1_ = nullptr;
  platform::Panel* Panel10_ = nullptr;
  platform::SpeedButton* Up_ = nullptr;
  platform::SpeedButton* Down_ = nullptr;
  platform::Panel* CurrentRecord_ = nullptr;
  platform::Panel* Panel5_ = nullptr;
  platform::Panel* TotalRecords_ = nullptr;
  platform::ColourLabel* GameFacts_ = nullptr;
  platform::Panel* TitleBar_ = nullptr;
  platform::Panel* Panel9_ = nullptr;
  platform::Panel* Panel4_ = nullptr;
  std::array<platform::GridView*, kGridCount> gridViews_{};

  QMenu* FileMenu_ = nullptr;
  QAction* RunParse_ = nullptr;
  QAction* DoOptions_ = nullptr;
  QAction* CloseProg_ = nullptr;
  QAction* RunParseServer_ = nullptr;
  ProgressPage* progress_ = nullptr;
  PlayersPage* players_ = nullptr;
  QAction* ExportWebReport_ = nullptr;
  QAction* RepairArchive_ = nullptr;
  LogParser parseLog_;
  std::function<QString(std::int32_t)> archiveStatus_;
  ReportDirectoryChooser chooseReportDirectory_;
  ServerLogChooser chooseServerLog_;
  QMenu* ViewMenu_ = nullptr;
  QAction* ShowNameColours_ = nullptr;
  bool nameColoursShown_ = true;
  ParseObserver parseObserver_;
  bool busy_ = false;
  struct Writer;
  QFileSystemWatcher* watcher_ = nullptr;
  QTimer* settle_ = nullptr;
  ArchiveState archiveState_;
  bool damageOffered_ = false;
  QLineEdit* goTo_ = nullptr;
};

}  // namespace fragtally
