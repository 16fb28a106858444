#pragma once
// The Progress page's chart of the player's games: kills and deaths per game
// and the K/D on an axis of its own. Beyond a few hundred games it draws
// buckets of games (stats/game_buckets.h), said in the legend. The wheel
// zooms around the pointer, dragging with the left button zooms to the range
// dragged over, dragging with the middle button (or Shift+wheel) pans,
// ResetZoom shows every game again; every zoom draws the games in view anew,
// down to single games. A click chooses the game nearest to it: of a bucket,
// its game nearest to the click.

#include <QChartView>
#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

#include "stats/game_buckets.h"
#include "stats/insights.h"

class QLineSeries;
class QRubberBand;
class QValueAxis;

namespace fragtally {

class GamesChart : public QChartView {
  Q_OBJECT

 public:
  explicit GamesChart(QWidget* parent = nullptr);

  // games in archive order; title as plain text, a name in it with its codes.
  void SetGames(std::vector<PlayerGame> games, const QString& title);
  // A title without games (why the archive could not be read).
  void SetMessage(const QString& message);
  const std::vector<PlayerGame>& games() const { return games_; }
  const QString& titleText() const { return title_; }
  void setNameColoursShown(bool shown);

  // What is drawn now.
  const ChartBuckets& buckets() const { return buckets_; }
  double shownFrom() const { return from_; }
  double shownTo() const { return to_; }
  bool zoomed() const;
  // Shows the games numbered from..to (kept within every game's range).
  void ZoomTo(double from, double to);
  void ResetZoom();

  // The game a click at game number x chooses; none when nothing is drawn.
  std::optional<std::int32_t> GameAt(double x) const;
  // The tooltip at x as plain text ("" when nothing is drawn).
  QString TipAt(double x) const;
  // The tooltip shown at x: the chart's subject (its name in colour while
  // colours are shown) above TipAt's lines.
  QString TipHtmlAt(double x) const;
  void ChooseAt(double x);

  QLineSeries* killsSeries() const { return kills_; }
  QLineSeries* deathsSeries() const { return deaths_; }

 signals:
  void gameChosen(int game);
  void zoomChanged(bool zoomed);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void Redraw();
  void ShowTitle();
  void ShowTipAt(double x);
  double ValueAt(const QPoint& viewPos) const;
  std::pair<double, double> FullRange() const;

  std::vector<PlayerGame> games_;
  QString title_;
  bool coloursShown_ = true;
  double from_ = 0;
  double to_ = 1;
  ChartBuckets buckets_;

  QLineSeries* kills_ = nullptr;
  QLineSeries* deaths_ = nullptr;
  std::vector<QLineSeries*> kd_;
  QValueAxis* axisX_ = nullptr;
  QValueAxis* axisY_ = nullptr;
  QValueAxis* axisKd_ = nullptr;

  QRubberBand* band_ = nullptr;
  std::optional<QPoint> dragFrom_;
  std::optional<QPoint> panFrom_;
  double panStartFrom_ = 0;
  double panStartTo_ = 0;
};

// The pens of the three lines, for the chart and its tests: three colours
// apart in hue and in lightness, and three line styles.
QPen KillsPen();
QPen DeathsPen();
QPen KdPen();

}  // namespace fragtally
