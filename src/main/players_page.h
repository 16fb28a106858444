#pragma once
// The window's Players page: the leaderboard of every player of the archive,
// merged as fragtally-cli leaderboard merges them by default (player keys,
// aliases.txt), as a sortable, filtered table, names in their colours. It is computed off
// the GUI thread on a store of the worker's own; a result that a later
// Refresh has made outdated is dropped. A double click on a row asks the
// window to make that name the configured player (playerChosen).

#include <QAbstractTableModel>
#include <QWidget>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "main/background_job.h"
#include "main/rows_model.h"
#include "stats/leaderboard.h"

class QLabel;
class QLineEdit;
class QTableView;

namespace fragtally {

class JobControl;
class NameFilterProxy;

// The leaderboard's rows as a table. Names are bytes, shown with their
// codes; Qt::UserRole gives each cell's value for sorting (a name's without
// its codes; a K/D that does not exist sorts below every other), and
// NameFilterProxy::kVisibleNameRole the name without its codes.
class PlayersModel : public RowsModel<LeaderboardRow> {
  Q_OBJECT

 public:
  enum Column {
    kRank,
    kName,
    kBot,
    kGames,
    kKills,
    kDeaths,
    kSuicides,
    kTeamKills,
    kCaptures,
    kKd,
    kWeapon,
    kRating,
    kColumns
  };

  explicit PlayersModel(QObject* parent = nullptr) : RowsModel(kColumns, parent) {}
  // The rows, shown with the user's decimal separator as it is now.
  void SetRows(std::vector<LeaderboardRow> rows);

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  char decimalSeparator_ = '.';
};

class PlayersPage : public QWidget {
  Q_OBJECT

 public:
  explicit PlayersPage(QWidget* parent = nullptr);
  ~PlayersPage() override;

  // Computes the leaderboard anew over the store open gives, off the GUI
  // thread: at once while the page shows, else when it is next shown (every
  // game is walked and rated, which a start-up at 100,000 games should not
  // pay for a page nobody looks at).
  void Refresh(StoreOpener open);
  bool busy() const { return pending_ != 0; }
  // A Refresh waits for the page to be shown.
  bool stale() const { return stale_; }
  // Names drawn in their colours, or their codes shown as typed.
  void setNameColoursShown(bool shown);

  PlayersModel* model() const { return model_; }
  QTableView* table() const { return table_; }

 signals:
  // The user double-clicked the row of this name (its bytes, the name the
  // row shows); merged when the row joins several names into one player.
  void playerChosen(const std::string& name, bool merged);
  void refreshed();

 private:
  void showEvent(QShowEvent* event) override;
  void Compute();

  StoreOpener open_;
  bool stale_ = false;
  std::uint64_t generation_ = 0;
  int pending_ = 0;
  std::shared_ptr<JobControl> job_;  // the computation that runs
  PlayersModel* model_ = nullptr;
  void ShowFooter();

  NameFilterProxy* proxy_ = nullptr;
  QTableView* table_ = nullptr;
  QLineEdit* filter_ = nullptr;
  QLabel* status_ = nullptr;
  QString error_;  // why the archive could not be read, shown in the footer
  bool nameColours_ = true;
};

}  // namespace fragtally
