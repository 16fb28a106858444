/*
 * Draws a player's games as lines over their game numbers and turns mouse input into zooms, pans
 * and choices of a game. SetGames and ZoomTo set the shown range from_ to to_ and then call
 * Redraw, which groups the games in that range into buckets_ and refills the series and axes.
 * Clicks and tooltips are answered from those same buckets, so they match what is on screen.
 * ValueAt turns pointer positions into game numbers for the gestures. games_ has to be sorted by
 * game number, since Redraw finds the range by binary search.
 */
#include "main/games_chart.h"

#include <QBrush>
#include <QChart>
#include <QCursor>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMouseEvent>
#include <QRubberBand>
#include <QToolTip>
#include <QValueAxis>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/colour_text.h"
#include "platform/decimal_separator.h"
#include "views/figure_text.h"

namespace fragtally {
namespace {

// More points than this are drawn as lines only.
constexpr qsizetype kMaxMarkedPoints = 150;
// A zoom shows at least this many game numbers.
constexpr double kNarrowestRange = 10;
// A left drag shorter than this many pixels is a click.
constexpr int kClickSlop = 4;

QString Mean(double value, char separator) {
  QString text = QString::number(value, 'f', 1);
  text.replace(QLatin1Char('.'), QLatin1Char(separator));
  return text;
}

QString KdOf(const std::optional<std::int64_t>& kd, char separator) {
  const std::string text = KdText(kd, separator);
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The colour a brush paints, as the background of text: a gradient's (the
// charts' themes paint their background with one) is the mean of its stops.
QColor BrushColour(const QBrush& brush) {
  // gradient() is null for a plain brush. A brush with no style paints nothing, yet its color()
  // would be black by default, so white is taken instead.
  const QGradient* gradient = brush.gradient();
  if (gradient == nullptr || gradient->stops().isEmpty()) {
    return brush.style() == Qt::NoBrush ? QColor(Qt::white) : brush.color();
  }
  // Each stop counts the same, wherever it lies: reds of 255 and 235 give 245. The early return
  // above keeps the divisor from being 0.
  int red = 0;
  int green = 0;
  int blue = 0;
  for (const QGradientStop& stop : gradient->stops()) {
    red += stop.second.red();
    green += stop.second.green();
    blue += stop.second.blue();
  }
  const auto n = static_cast<int>(gradient->stops().size());
  return QColor(red / n, green / n, blue / n);
}

}  // namespace

QPen KillsPen() {
  QPen pen(QColor(0, 92, 190), 2);  // blue
  pen.setStyle(Qt::SolidLine);
  return pen;
}

QPen DeathsPen() {
  QPen pen(QColor(214, 82, 0), 2);  // vermilion
  pen.setStyle(Qt::DashLine);
  return pen;
}

QPen KdPen() {
  QPen pen(QColor(40, 40, 40), 2);  // near black
  pen.setStyle(Qt::DotLine);
  return pen;
}

// Qt needs series and axes to be in the chart before they are attached to each other, hence add
// first, attach second. The chart owns them from then on. The K/D lines are missing here because
// Redraw makes them anew each time.
GamesChart::GamesChart(QWidget* parent) : QChartView(new QChart, parent) {
  setObjectName(QStringLiteral("GamesChartView"));
  setRenderHint(QPainter::Antialiasing);
  QChart* c = chart();
  c->setObjectName(QStringLiteral("GamesChart"));
  // The legend then shows a piece of each line, so its dash pattern can be recognised there too.
  c->legend()->setMarkerShape(QLegend::MarkerShapeFromSeries);
  // The lines need the room more than the frame does.
  c->layout()->setContentsMargins(0, 0, 0, 0);
  c->setMargins(QMargins(4, 2, 4, 2));
  c->setBackgroundRoundness(0);
  kills_ = new QLineSeries;
  kills_->setName(QStringLiteral("Kills"));
  kills_->setPen(KillsPen());
  deaths_ = new QLineSeries;
  deaths_->setName(QStringLiteral("Deaths"));
  deaths_->setPen(DeathsPen());
  c->addSeries(kills_);
  c->addSeries(deaths_);
  axisX_ = new QValueAxis;
  // How to move about the chart, where the eye is when it wants to.
  axisX_->setTitleText(QStringLiteral(
      "Game \u2003 (wheel or drag across: zoom \u00b7 middle button or Shift+wheel: pan \u00b7 "
      "click: show that game)"));
  QFont small = axisX_->titleFont();
  small.setBold(false);
  axisX_->setTitleFont(small);
  axisX_->setLabelFormat(QStringLiteral("%d"));
  axisY_ = new QValueAxis;
  axisY_->setTitleText(QStringLiteral("Kills, deaths"));
  axisKd_ = new QValueAxis;
  axisKd_->setTitleText(QStringLiteral("K/D"));
  c->addAxis(axisX_, Qt::AlignBottom);
  c->addAxis(axisY_, Qt::AlignLeft);
  c->addAxis(axisKd_, Qt::AlignRight);
  for (QLineSeries* series : {kills_, deaths_}) {
    series->attachAxis(axisX_);
    series->attachAxis(axisY_);
    connect(series, &QLineSeries::clicked, this, [this](const QPointF& p) { ChooseAt(p.x()); });
    // The point is in axis values, so its x is a game number. state is false when the pointer
    // leaves the line.
    connect(series, &QLineSeries::hovered, this, [this](const QPointF& p, bool state) {
      if (state) {
        ShowTipAt(p.x());
      } else {
        QToolTip::hideText();
      }
    });
  }
  // The band is a child of the viewport because mouse positions and the mapped plot rectangle are
  // in viewport coordinates.
  band_ = new QRubberBand(QRubberBand::Rectangle, viewport());
  band_->setObjectName(QStringLiteral("ZoomBand"));
  Redraw();
}

// The range is set directly, not through ZoomTo, which returns early without games and would leave
// the old lines standing.
void GamesChart::SetGames(std::vector<PlayerGame> games, const QString& title) {
  games_ = std::move(games);
  title_ = title;
  ShowTitle();
  const auto [from, to] = FullRange();
  from_ = from;
  to_ = to;
  Redraw();
  emit zoomChanged(false);
}

// Replaces the title only; games and lines stay. The text is escaped because the chart reads its
// title as HTML.
void GamesChart::SetMessage(const QString& message) {
  title_ = message;
  chart()->setTitle(message.toHtmlEscaped());
}

// Colours touch only the title and the tooltip. The tooltip reads the flag when it is next shown,
// so no redraw is needed.
void GamesChart::setNameColoursShown(bool shown) {
  if (coloursShown_ == shown) return;
  coloursShown_ = shown;
  ShowTitle();
}

void GamesChart::ShowTitle() {
  chart()->setTitle(platform::ColourTextHtml(title_, coloursShown_, chart()->titleBrush().color(),
                                             BrushColour(chart()->backgroundBrush())));
}

// Half a game of room on both sides keeps the end points off the frame: games 1 to 200 give 0.5 to
// 200.5. A single game still gets a range of width 1, and an empty chart gets 0 to 1, so the axis
// never has zero width.
std::pair<double, double> GamesChart::FullRange() const {
  if (games_.empty()) return {0.0, 1.0};
  return {games_.front().game - 0.5, games_.back().game + 0.5};
}

bool GamesChart::zoomed() const {
  const auto [from, to] = FullRange();
  return from_ > from || to_ < to;
}

// Settles the width first and then slides the range inside the full one, so a pan past an end
// stops there without narrowing. With games 1 to 200, asking for 195 to 199 widens 4 to 10 around
// 197; the start 192 is pulled back to 190.5 and the end is 200.5.
void GamesChart::ZoomTo(double from, double to) {
  // A pointer outside a plot that has no size yet maps to no number.
  if (games_.empty() || !std::isfinite(from) || !std::isfinite(to)) return;
  const auto [first, last] = FullRange();
  // A drag from right to left arrives with its ends reversed.
  if (to < from) std::swap(from, to);
  // The full width has the last word: three games give a span of 3, not 10. Otherwise the upper
  // bound of the clamp below would fall under its lower one, which std::clamp does not allow.
  const double span = std::min(std::max(to - from, kNarrowestRange), last - first);
  const double middle = (from + to) / 2;
  from = std::clamp(middle - span / 2, first, last - span);
  from_ = from;
  to_ = from + span;
  Redraw();
  emit zoomChanged(zoomed());
}

// Goes through ZoomTo, so the redraw and zoomChanged(false) come from there.
void GamesChart::ResetZoom() {
  const auto [from, to] = FullRange();
  ZoomTo(from, to);
}

// Rebuilds everything drawn from games_, from_ and to_. The buckets hold indices into the whole of
// games_, so a change of games_ must be followed by a call of this before GameAt or TipAt is used.
void GamesChart::Redraw() {
  const auto begin = std::lower_bound(games_.begin(), games_.end(), from_,
                                      [](const PlayerGame& g, double v) { return g.game < v; });
  const auto end = std::upper_bound(games_.begin(), games_.end(), to_,
                                    [](double v, const PlayerGame& g) { return v < g.game; });
  buckets_ = BucketGames(games_, static_cast<std::size_t>(begin - games_.begin()),
                         static_cast<std::size_t>(end - games_.begin()));

  QList<QPointF> kills;
  QList<QPointF> deaths;
  kills.reserve(static_cast<qsizetype>(buckets_.buckets.size()));
  deaths.reserve(static_cast<qsizetype>(buckets_.buckets.size()));
  // Starting at 1 gives the axis a height even when no game is in range or all counts are 0.
  double most = 1;
  for (const GameBucket& b : buckets_.buckets) {
    kills.append(QPointF(b.x, b.kills));
    deaths.append(QPointF(b.x, b.deaths));
    most = std::max({most, b.kills, b.deaths});
  }
  kills_->replace(kills);
  deaths_->replace(deaths);
  const bool marked = kills.size() <= kMaxMarkedPoints;
  kills_->setPointsVisible(marked);
  deaths_->setPointsVisible(marked);
  const bool single = buckets_.size == 1;
  const QString per = QStringLiteral(" (mean of each %1 games)").arg(buckets_.size);
  kills_->setName(single ? QStringLiteral("Kills") : QStringLiteral("Kills") + per);
  deaths_->setName(single ? QStringLiteral("Deaths") : QStringLiteral("Deaths") + per);

  // The K/D: one line per run of points that have one.
  QChart* c = chart();
  // The number of K/D lines changes with the range, so they are made afresh. removeSeries hands
  // ownership back to the caller, hence the delete.
  for (QLineSeries* series : kd_) {
    c->removeSeries(series);
    delete series;
  }
  kd_.clear();
  double highestKd = 1.0;
  std::vector<QList<QPointF>> runs;
  bool inRun = false;
  // A bucket without a K/D ends the current run, so no line bridges the gap: 120, none, 95, 110
  // become one run of 1.2 and another of 0.95 and 1.1.
  for (const GameBucket& b : buckets_.buckets) {
    if (!b.kd) {
      inRun = false;
      continue;
    }
    if (!inRun) runs.emplace_back();
    inRun = true;
    const double kd = static_cast<double>(*b.kd) / 100.0;
    highestKd = std::max(highestKd, kd);
    runs.back().append(QPointF(b.x, kd));
  }
  const QString kdName =
      single ? QStringLiteral("K/D of the last %1 games (none while their deaths are 0)")
                   .arg(kMovingKdGames)
             : QStringLiteral("K/D of each %1 games").arg(buckets_.size);
  for (const QList<QPointF>& points : runs) {
    auto* run = new QLineSeries;
    run->setName(kdName);
    run->setPen(KdPen());
    run->append(points);
    c->addSeries(run);
    run->attachAxis(axisX_);
    run->attachAxis(axisKd_);
    // The first run's legend entry stands for all of them; the later ones are hidden. Markers
    // exist only once the series is in the chart.
    if (!kd_.empty()) {
      for (QLegendMarker* marker : c->legend()->markers(run)) marker->setVisible(false);
    }
    // A run of one point has no line segment and would be invisible without its marker.
    run->setPointsVisible(points.size() == 1 || marked);
    connect(run, &QLineSeries::clicked, this, [this](const QPointF& p) { ChooseAt(p.x()); });
    kd_.push_back(run);
  }

  // Ticks on round game numbers, about ten of them. Fixed ticks while range
  // and interval change, so that no moment has one tick per game.
  const double step = RoundTickInterval(to_ - from_, 10, 1);
  axisX_->setTickType(QValueAxis::TicksFixed);
  axisX_->setRange(from_, to_);
  // The first multiple of step within the range: from 190.5 with a step of 2, the anchor is 192.
  axisX_->setTickAnchor(std::ceil(from_ / step) * step);
  axisX_->setTickInterval(step);
  axisX_->setTickType(QValueAxis::TicksDynamic);
  // The counts and the K/D from 0 to a round number, ticks on round numbers.
  const auto roundAxis = [](QValueAxis* axis, double highest, double finest) {
    const double interval = RoundTickInterval(highest, 6, finest);
    axis->setTickType(QValueAxis::TicksFixed);
    // Rounds up to a whole number of intervals, at least one: a highest value of 23 with an
    // interval of 5 ends the axis at 25.
    axis->setRange(0, std::max(1.0, std::ceil(highest / interval)) * interval);
    axis->setTickAnchor(0);
    axis->setTickInterval(interval);
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setLabelFormat(interval >= 1 ? QStringLiteral("%d") : QStringLiteral("%.1f"));
  };
  roundAxis(axisY_, most, 1);
  roundAxis(axisKd_, highestKd, 0.1);
}

// NearestGameOf gives an index into games_, not a game number, hence the lookup.
std::optional<std::int32_t> GamesChart::GameAt(double x) const {
  const GameBucket* bucket = BucketAt(buckets_, x);
  if (bucket == nullptr) return std::nullopt;
  return games_[NearestGameOf(games_, *bucket, x)].game;
}

void GamesChart::ChooseAt(double x) {
  if (const std::optional<std::int32_t> game = GameAt(x)) emit gameChosen(*game);
}

QString GamesChart::TipAt(double x) const {
  const GameBucket* bucket = BucketAt(buckets_, x);
  if (bucket == nullptr) return {};
  const char separator = platform::UserDecimalSeparator();
  // Both tests are needed: a bucket of one game among larger buckets keeps the wording of means
  // that the legend uses. The K/D in this tip is the game's own, while the line drawn at single
  // games shows that of the last kMovingKdGames games.
  if (bucket->count == 1 && buckets_.size == 1) {
    const PlayerGame& g = games_[bucket->first];
    return QStringLiteral("Game %1\nKills: %2\nDeaths: %3\nSuicides: %4\nCaptures: %5\nK/D: %6")
        .arg(g.game)
        .arg(g.kills)
        .arg(g.deaths)
        .arg(g.suicides)
        .arg(g.captures)
        .arg(KdOf(KdHundredths(g.kills, g.deaths), separator));
  }
  const std::int32_t nearest = games_[NearestGameOf(games_, *bucket, x)].game;
  return QStringLiteral(
             "Games %1 to %2 (%3 games)\nMean kills: %4\nMean deaths: %5\nK/D: %6\nClick for "
             "game %7")
      .arg(bucket->firstGame)
      .arg(bucket->lastGame)
      .arg(bucket->count)
      .arg(Mean(bucket->kills, separator), Mean(bucket->deaths, separator),
           KdOf(bucket->kd, separator))
      .arg(nearest);
}

// Each line is escaped by itself and joined with a break; the pre style stops the tooltip from
// wrapping them. The title is coloured against the tooltip's palette, not the chart's background.
QString GamesChart::TipHtmlAt(double x) const {
  const QString tip = TipAt(x);
  if (tip.isEmpty()) return {};
  QStringList lines;
  // The chart's subject: every game of the player, or the games with an opponent.
  lines << platform::ColourTextHtml(title_, coloursShown_,
                                    QToolTip::palette().color(QPalette::ToolTipText),
                                    QToolTip::palette().color(QPalette::ToolTipBase));
  for (const QString& line : tip.split(QLatin1Char('\n'))) lines << line.toHtmlEscaped();
  return QStringLiteral("<p style=\"white-space:pre\">") + lines.join(QStringLiteral("<br>")) +
         QStringLiteral("</p>");
}

void GamesChart::ShowTipAt(double x) {
  const QString html = TipHtmlAt(x);
  if (!html.isEmpty()) QToolTip::showText(QCursor::pos(), html, this);
}

// Goes from viewport to scene to chart to axis values. kills_ only names the axes, and the x axis
// is common to all lines. The result may not be finite while the plot has no size, so callers must
// check it or pass it to ZoomTo, which does.
double GamesChart::ValueAt(const QPoint& viewPos) const {
  const QPointF inChart = chart()->mapFromScene(mapToScene(viewPos));
  return chart()->mapToValue(inChart, kills_).x();
}

void GamesChart::wheelEvent(QWheelEvent* event) {
  if (games_.empty()) return;
  const QPoint delta = event->angleDelta();
  const bool pan = delta.x() != 0 || (event->modifiers() & Qt::ShiftModifier) != 0;
  // Qt reports 120 units for one notch of a usual wheel; finer devices give fractions. The
  // horizontal delta stands in when the vertical one is 0.
  const double steps = (delta.y() != 0 ? delta.y() : delta.x()) / 120.0;
  if (pan) {
    // One notch moves by a tenth of the range, and turning the wheel away from the user leads to
    // earlier games.
    const double shift = -(to_ - from_) * 0.1 * steps;
    ZoomTo(from_ + shift, to_ + shift);
  } else {
    double at = ValueAt(event->position().toPoint());
    // Beside the plot the nearest edge is the centre of the zoom, and without a usable position
    // the middle is.
    at = std::isfinite(at) ? std::clamp(at, from_, to_) : (from_ + to_) / 2;
    const double factor = std::pow(0.8, steps);  // away from the user: closer in
    // Both sides shrink by the same factor, which keeps the game under the pointer in place: 0 to
    // 100 at 25, one notch in, becomes 5 to 85, and 25 is still a quarter of the way along.
    ZoomTo(at - (at - from_) * factor, at + (to_ - at) * factor);
  }
  event->accept();
}

// A press in the plot starts a gesture by setting dragFrom_ or panFrom_; the matching release
// clears it, and moves look at which one is set.
void GamesChart::mousePressEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  const QRectF plot = chart()->mapRectToScene(chart()->plotArea());
  const bool inPlot = mapFromScene(plot).boundingRect().contains(pos);
  if (event->button() == Qt::LeftButton && inPlot) {
    dragFrom_ = pos;
    event->accept();
    return;
  }
  if (event->button() == Qt::MiddleButton && inPlot) {
    panFrom_ = pos;
    // The range at the press is kept because each move works out its shift from there, not from
    // the last move.
    panStartFrom_ = from_;
    panStartTo_ = to_;
    setCursor(Qt::ClosedHandCursor);
    event->accept();
    return;
  }
  QGraphicsView::mousePressEvent(event);
}

void GamesChart::mouseMoveEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (dragFrom_) {
    const QRect plot = mapFromScene(chart()->mapRectToScene(chart()->plotArea())).boundingRect();
    // Only the band is held to the plot; the release uses the true positions and leaves the limits
    // to ZoomTo.
    const int left = std::clamp(std::min(dragFrom_->x(), pos.x()), plot.left(), plot.right());
    const int right = std::clamp(std::max(dragFrom_->x(), pos.x()), plot.left(), plot.right());
    band_->setGeometry(QRect(left, plot.top(), right - left, plot.height()));
    // The same threshold decides between click and zoom on release, so a visible band means that
    // letting go will zoom.
    band_->setVisible(right - left >= kClickSlop);
    event->accept();
    return;
  }
  if (panFrom_) {
    // Game numbers per pixel, with the width kept from being 0. A range of 100 over 500 pixels
    // gives 0.2, so dragging 50 pixels to the right shows games 10 lower.
    const double perPixel =
        (panStartTo_ - panStartFrom_) / std::max(1.0, chart()->plotArea().width());
    const double shift = -(pos.x() - panFrom_->x()) * perPixel;
    ZoomTo(panStartFrom_ + shift, panStartTo_ + shift);
    event->accept();
    return;
  }
  // Moves outside a gesture have to reach the scene, or the lines would never report hovering.
  QChartView::mouseMoveEvent(event);
}

void GamesChart::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint pos = event->position().toPoint();
  if (dragFrom_ && event->button() == Qt::LeftButton) {
    const QPoint from = *dragFrom_;
    dragFrom_.reset();
    band_->hide();
    // Only the horizontal distance counts, so a purely vertical drag is still a click.
    if (std::abs(pos.x() - from.x()) < kClickSlop) {
      const double x = ValueAt(pos);
      if (std::isfinite(x)) ChooseAt(x);
    } else {
      ZoomTo(ValueAt(from), ValueAt(pos));
    }
    event->accept();
    return;
  }
  if (panFrom_ && event->button() == Qt::MiddleButton) {
    panFrom_.reset();
    unsetCursor();
    event->accept();
    return;
  }
  // Not QChartView's: its right button zooms out, and the right button here
  // opens the chart's menu.
  QGraphicsView::mouseReleaseEvent(event);
}

}  // namespace fragtally
