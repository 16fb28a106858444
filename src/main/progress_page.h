#pragma once
// The window's Progress page: the player's lifetime profile in a strip (the
// lines of views/profile_lines.h), the chart of the player's games
// (GamesChart), a chart of lifetime kills by weapon, and the table of
// opponents (OpponentsModel). It shows the Insights it is handed; Refresh
// computes them off the GUI thread on a store of the worker's own, and a
// result that a later Refresh has made outdated is dropped. Names show their
// colours while the window's View > Show Name Colours is on.

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "main/background_job.h"
#include "main/opponents_model.h"
#include "stats/insights.h"

class QChart;
class QChartView;
class QLineEdit;
class QPushButton;
class QTableView;

namespace fragtally {

class GamesChart;
class JobControl;
namespace platform {
class ColourItemDelegate;
class ColourLabel;
}  // namespace platform

class ProgressPage : public QWidget {
  Q_OBJECT

 public:
  // Where a chart picture goes: a path, or empty when the user cancelled.
  using SavePathChooser = std::function<QString(QWidget* parent)>;

  explicit ProgressPage(QWidget* parent = nullptr);
  ~ProgressPage() override;

  // Computes the page anew for player over the store open gives, off the
  // GUI thread; the page shows the result when it arrives.
  void Refresh(const StoreOpener& open, const std::string& player);
  // True while a computation runs whose result the page still waits for.
  bool busy() const { return pending_ != 0; }
  // Shows insights (none: an empty page), or why there are none (error).
  void ShowInsights(std::unique_ptr<Insights> insights, const QString& error = {});

  // Names draw their colour codes as colours, or show them as text.
  void setNameColoursShown(bool shown);
  bool nameColoursShown() const { return nameColoursShown_; }

  // The chart shows the games shared with the opponent of that name (bytes),
  // or every game again.
  void ShowGamesWith(const std::string& name);
  void ShowAllGames();

  // The game nearest to x on the chart is chosen: gameChosen is emitted.
  void ChooseGameAt(double x);
  // The tooltip of the game (or bucket of games) nearest to x on the chart
  // ("" when none is shown).
  QString GameTipAt(double x) const;
  GamesChart* gamesChart() const { return gamesView_; }

  // Replaces the file dialog that asks where to save a chart.
  void SetSavePathChooser(SavePathChooser chooser) { chooseSavePath_ = std::move(chooser); }
  // Saves the chart's picture where the chooser says; false when nothing was saved.
  bool SaveChart(QWidget* chartView);

  // What the page shows, for tests and the window.
  const Insights* insights() const { return insights_.get(); }
  const std::vector<PlayerGame>& shownGames() const;

 signals:
  // The user chose a game on the chart (its number in the archive).
  void gameChosen(int game);
  // A computation's result is shown.
  void refreshed();

 private:
  struct Computed;
  void BuildControls();
  void ShowProfile();
  void ShowWeapons();
  void ShowGames(std::vector<PlayerGame> games, const QString& title);
  void OpponentActivated(const QModelIndex& index);

  std::shared_ptr<JobControl> job_;  // the computation that runs
  std::uint64_t generation_ = 0;
  int pending_ = 0;
  std::unique_ptr<Insights> insights_;
  char decimalSeparator_ = '.';
  bool nameColoursShown_ = true;
  SavePathChooser chooseSavePath_;

  std::vector<platform::ColourLabel*> profileLabels_;
  GamesChart* gamesView_ = nullptr;
  QPushButton* resetZoom_ = nullptr;
  QChart* weaponsChart_ = nullptr;
  QChartView* weaponsView_ = nullptr;
  OpponentsModel* opponents_ = nullptr;
  NameFilterProxy* opponentsProxy_ = nullptr;
  QTableView* opponentsTable_ = nullptr;
  platform::ColourItemDelegate* opponentNames_ = nullptr;
  QLineEdit* filterBox_ = nullptr;
  QPushButton* showAll_ = nullptr;
};

}  // namespace fragtally
