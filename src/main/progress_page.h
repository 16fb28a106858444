#pragma once
// The window's Progress page: the player's lifetime profile in a strip, a
// chart of kills and deaths game by game with the moving K/D, a chart of
// lifetime kills by weapon, and the table of opponents. The insights are
// computed off the GUI thread on a store of the worker's own; a result that
// a later Refresh has made outdated is dropped.

#include <QAbstractTableModel>
#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "views/insights.h"

class QChart;
class QChartView;
class QLabel;
class QLineEdit;
class QLineSeries;
class QPushButton;
class QSortFilterProxyModel;
class QTableView;

namespace fragtally {

class JobControl;

// The opponents as a table: Name, Games, Kills, Deaths. Names are bytes,
// shown through Latin-1. Qt::UserRole gives each cell's value for sorting.
class OpponentsModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Column { kName, kGames, kKills, kDeaths, kColumns };

  explicit OpponentsModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  void SetRows(std::vector<Opponent> rows);
  const Opponent& Row(int row) const { return rows_[static_cast<std::size_t>(row)]; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  std::vector<Opponent> rows_;
};

class ProgressPage : public QWidget {
  Q_OBJECT

 public:
  // Where a chart picture goes: a path, or empty when the user cancelled.
  using SavePathChooser = std::function<QString(QWidget* parent)>;

  explicit ProgressPage(QWidget* parent = nullptr);
  ~ProgressPage() override;

  // Computes the page anew for player over the store in directory, off the
  // GUI thread; the page shows the result when it arrives.
  void Refresh(const std::string& directory, const std::string& player);
  // True while a computation runs whose result the page still waits for.
  bool busy() const { return pending_ != 0; }

  // The chart shows the games shared with the opponent of that name (bytes),
  // or every game again.
  void ShowGamesWith(const std::string& name);
  void ShowAllGames();

  // The game nearest to x on the chart is chosen: gameChosen is emitted.
  void ChooseGameAt(double x);
  // The tooltip of the game nearest to x on the chart ("" when none is shown).
  QString GameTipAt(double x) const;

  // Replaces the file dialog that asks where to save a chart.
  void SetSavePathChooser(SavePathChooser chooser) { chooseSavePath_ = std::move(chooser); }
  // Saves the chart's picture where the chooser says; false when nothing was saved.
  bool SaveChart(QWidget* chartView);

  // What the page shows, for tests and the window.
  const Insights* insights() const { return insights_.get(); }
  const std::vector<PlayerGame>& shownGames() const { return shownGames_; }

 signals:
  // The user chose a game on the chart (its number in the archive).
  void gameChosen(int game);
  // A computation's result is shown.
  void refreshed();

 private:
  struct Computed;
  void BuildControls();
  void Show(std::unique_ptr<Insights> insights);
  void ShowProfile();
  void ShowWeapons();
  void ShowGames(std::vector<PlayerGame> games, const QString& title);
  const PlayerGame* NearestGame(double x) const;
  void OpponentActivated(const QModelIndex& index);

  std::shared_ptr<JobControl> job_;  // the computation that runs
  std::uint64_t generation_ = 0;
  int pending_ = 0;
  std::unique_ptr<Insights> insights_;
  std::vector<PlayerGame> shownGames_;
  char decimalSeparator_ = '.';
  SavePathChooser chooseSavePath_;

  std::vector<QLabel*> profileLabels_;
  QChart* gamesChart_ = nullptr;
  QChartView* gamesView_ = nullptr;
  QLineSeries* killsSeries_ = nullptr;
  QLineSeries* deathsSeries_ = nullptr;
  std::vector<QLineSeries*> kdSeries_;
  QChart* weaponsChart_ = nullptr;
  QChartView* weaponsView_ = nullptr;
  OpponentsModel* opponents_ = nullptr;
  QSortFilterProxyModel* opponentsProxy_ = nullptr;
  QTableView* opponentsTable_ = nullptr;
  QLineEdit* filterBox_ = nullptr;
  QPushButton* showAll_ = nullptr;
};

}  // namespace fragtally
