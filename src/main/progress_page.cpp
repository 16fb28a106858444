// The Progress page: the insights computed on a worker thread, shown in a
// profile strip, two charts and the opponents table.

#include "main/progress_page.h"

#include <QAction>
#include <QBarCategoryAxis>
#include <QStringList>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFileDialog>
#include <QFont>
#include <QFontMetrics>
#include <QGraphicsLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLegend>
#include <QLineEdit>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <utility>

#include "files/store.h"
#include "main/background_job.h"
#include "main/games_chart.h"
#include "platform/colour_delegate.h"
#include "platform/colour_label.h"
#include "platform/decimal_separator.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "stats/game_buckets.h"
#include "views/main_grids.h"
#include "views/profile_lines.h"

namespace fragtally {

using platform::FromBytes;

namespace {

QString WeaponText(int slot) {
  const std::string_view text = WeaponName(slot);
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The weapons' names beside their bars: small, so that every name has a line.
QFont WeaponLabelFont(QFont font) {
  // BuildControls measures the weapons chart's minimum height with this same font, so a change of
  // size here carries over to the room kept for each name.
  font.setBold(false);
  font.setPixelSize(9);
  return font;
}

// Object names of the strip's labels, in the order of ProfileLines.
const char* const kProfileNames[] = {
    "ProfileGames", "ProfileKills",  "ProfileDeaths",   "ProfileSuicides", "ProfileCaptures",
    "ProfileKd",    "ProfileWeapon", "ProfileBestGame", "ProfileNemesis",  "ProfileVictim"};
// Must equal the number of entries in kProfileNames, which BuildControls indexes up to this bound.
constexpr int kProfileFigures = 10;
// The first six are counts and the K/D, short at any size.
constexpr int kProfileCounts = 6;

}  // namespace

// What a worker hands back: the insights, or why the archive could not be read.
struct ProgressPage::Computed {
  // Null when the walk failed or was cancelled; the page then shows its empty state.
  std::shared_ptr<Insights> insights;
  QString error;
};

// The controls have to exist before ShowInsights(nullptr), which writes to the labels, the charts
// and the opponents model to put the page in its empty state.
ProgressPage::ProgressPage(QWidget* parent)
    : QWidget(parent), decimalSeparator_(platform::UserDecimalSeparator()) {
  setObjectName(QStringLiteral("ProgressPage"));
  // SaveChart calls this function for the target path, and an empty result means that the user
  // backed out. The ending is added just where it lacks: "chart" becomes "chart.png", while
  // "chart.PNG" stays as it is.
  chooseSavePath_ = [](QWidget* owner) {
    QString path = QFileDialog::getSaveFileName(owner, QStringLiteral("Save Chart as PNG"),
                                                QStringLiteral("chart.png"),
                                                QStringLiteral("PNG images (*.png)"));
    if (!path.isEmpty() && !path.endsWith(QStringLiteral(".png"), Qt::CaseInsensitive)) {
      path += QStringLiteral(".png");
    }
    return path;
  };
  BuildControls();
  ShowInsights(nullptr);
}

ProgressPage::~ProgressPage() {
  // Tells a walk still under way to stop, as its result has no page to go to.
  if (job_) job_->Cancel();
}

void ProgressPage::BuildControls() {
  auto* layout = new QVBoxLayout(this);

  // The six counts on one line; below them the four that name a weapon, a
  // game or a player, two to a line, where long names have room.
  auto* strip = new QGridLayout;
  strip->setVerticalSpacing(2);
  for (int i = 0; i < kProfileFigures; ++i) {
    auto* label = new platform::ColourLabel(this);
    label->setObjectName(QString::fromLatin1(kProfileNames[i]));
    if (i < kProfileCounts) {
      strip->addWidget(label, 0, i);
    } else {
      // Each of these labels spans three of the six columns. Figure 6 gives named 0, so row 1,
      // column 0; figure 7 goes to row 1, column 3; figure 8 to row 2, column 0; figure 9 to row
      // 2, column 3.
      const int named = i - kProfileCounts;
      strip->addWidget(label, 1 + named / 2, named % 2 * 3, 1, 3);
    }
    // ShowProfile pairs labels with profile lines by position, so the labels must be stored in the
    // order they are made.
    profileLabels_.push_back(label);
  }
  // The six figure columns share the spare width equally; the button's column after them has no
  // stretch and stays as narrow as the button.
  for (int column = 0; column < kProfileCounts; ++column) strip->setColumnStretch(column, 1);
  layout->addLayout(strip);

  resetZoom_ = new QPushButton(QStringLiteral("Reset Zoom"), this);
  resetZoom_->setObjectName(QStringLiteral("ResetZoom"));
  resetZoom_->setToolTip(QStringLiteral("Show every game on the chart again"));
  resetZoom_->setEnabled(false);
  strip->addWidget(resetZoom_, 0, kProfileCounts, 3, 1, Qt::AlignRight | Qt::AlignVCenter);

  gamesView_ = new GamesChart(this);
  connect(gamesView_, &GamesChart::gameChosen, this, &ProgressPage::gameChosen);
  // The chart's signal carries the flag that enables the button, so the page keeps no zoom state
  // of its own.
  connect(gamesView_, &GamesChart::zoomChanged, resetZoom_, &QPushButton::setEnabled);
  connect(resetZoom_, &QPushButton::clicked, gamesView_, &GamesChart::ResetZoom);
  layout->addWidget(gamesView_, 3);

  auto* lower = new QHBoxLayout;
  weaponsChart_ = new QChart;
  weaponsChart_->setObjectName(QStringLiteral("WeaponsChart"));
  // The bars are named on their axis; a legend would only repeat them.
  weaponsChart_->legend()->hide();
  // The weapons' names need the room more than the frame does.
  weaponsChart_->setMargins(QMargins(2, 2, 6, 2));
  weaponsChart_->layout()->setContentsMargins(0, 0, 0, 0);
  weaponsView_ = new QChartView(weaponsChart_, this);
  weaponsView_->setObjectName(QStringLiteral("WeaponsChartView"));
  // A chart too low for a line per weapon drops every other name: room for
  // each, and for the kills axis below them.
  const int line = QFontMetrics(WeaponLabelFont(weaponsChart_->font())).height() + 2;
  weaponsView_->setMinimumHeight(line * (kInsightWeapons + 5));
  lower->addWidget(weaponsView_, 1);

  // Both views get an action of the same name, and each action's lambda holds its own view, so the
  // menu saves the chart it was opened on. The cast gives the list a single element type.
  for (QChartView* view : {static_cast<QChartView*>(gamesView_), weaponsView_}) {
    auto* save = new QAction(QStringLiteral("Save Chart as PNG…"), view);
    save->setObjectName(QStringLiteral("SaveChart"));
    view->addAction(save);
    view->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(save, &QAction::triggered, this, [this, view] { SaveChart(view); });
  }

  auto* table = new QVBoxLayout;
  auto* filterRow = new QHBoxLayout;
  filterBox_ = new QLineEdit(this);
  filterBox_->setObjectName(QStringLiteral("OpponentFilter"));
  filterBox_->setPlaceholderText(QStringLiteral("Filter opponents"));
  filterBox_->setClearButtonEnabled(true);
  showAll_ = new QPushButton(QStringLiteral("Show All"), this);
  showAll_->setObjectName(QStringLiteral("ShowAll"));
  filterRow->addWidget(filterBox_, 1);
  filterRow->addWidget(showAll_);
  table->addLayout(filterRow);
  opponents_ = new OpponentsModel(this);
  opponentsProxy_ = new NameFilterProxy(OpponentsModel::kName, this);
  opponentsProxy_->setSourceModel(opponents_);
  opponentsTable_ = new QTableView(this);
  opponentsTable_->setObjectName(QStringLiteral("OpponentsTable"));
  opponentsTable_->setModel(opponentsProxy_);
  // setItemDelegate does not take ownership, so the table is made the delegate's parent. The
  // pointer is kept for setNameColoursShown.
  opponentNames_ = new platform::ColourItemDelegate(opponentsTable_);
  opponentNames_->setColourColumn(OpponentsModel::kName);
  opponentsTable_->setItemDelegate(opponentNames_);
  opponentsTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
  opponentsTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  opponentsTable_->verticalHeader()->hide();
  opponentsTable_->horizontalHeader()->setStretchLastSection(true);
  opponentsTable_->setSortingEnabled(true);
  // Until the user sorts, the rows keep the insights' order.
  opponentsTable_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  // Enabling the sorting above sorts at once by a column; column -1 returns the proxy to the order
  // of its source.
  opponentsProxy_->sort(-1);
  opponentsTable_->setToolTip(
      QStringLiteral("Double-click a name to chart the games shared with them"));
  table->addWidget(opponentsTable_, 1);
  lower->addLayout(table, 1);
  // The games chart and this lower half share the height left by the strip in the ratio 3 to 2.
  layout->addLayout(lower, 2);

  // Typing narrows the table and leaves the chart alone. Emptying the box also brings every game
  // back to the chart, which may still show the games shared with one opponent.
  connect(filterBox_, &QLineEdit::textChanged, this, [this](const QString& text) {
    opponentsProxy_->SetNameFilter(text);
    if (text.isEmpty()) ShowAllGames();
  });
  // Clearing an empty box sends no textChanged, so after a double click without a filter only the
  // direct call brings the full chart back.
  connect(showAll_, &QPushButton::clicked, this, [this] {
    filterBox_->clear();
    ShowAllGames();
  });
  connect(opponentsTable_, &QTableView::doubleClicked, this,
          [this](const QModelIndex& index) { OpponentActivated(index); });
}

// Starts the walk at once, whether or not the page is visible. The opener and the player's name
// are copied into the job, since the caller's references may be gone by the time the worker reads
// them.
void ProgressPage::Refresh(const StoreOpener& open, const std::string& player) {
  // Each run remembers its own number. If run 2 starts while run 1 is under way, the result of run
  // 1 meets generation_ 2 and is dropped.
  const std::uint64_t generation = ++generation_;
  ++pending_;
  if (job_) job_->Cancel();  // its result would be dropped
  job_ = StartJob<Computed>(
      this,
      [open, player](JobControl& control) -> Computed {
        InsightsAccumulator accumulator(player);
        QString error = WalkArchive(
            open, control, [&accumulator](const GameFigures& game) { accumulator.Add(game); });
        // Insights from part of the archive would look complete, so a stopped or failed walk
        // yields none.
        if (control.cancelled() || !error.isEmpty()) return {nullptr, std::move(error)};
        // Finish() is called on the moved accumulator, which is used up by it and must not be read
        // afterwards.
        return {std::make_shared<Insights>(std::move(accumulator).Finish()), QString()};
      },
      [this, generation](Computed computed) {
        // Lowered for dropped results too, so that the count matches the runs still outstanding.
        --pending_;
        if (generation != generation_) return;  // a later Refresh supersedes it
        // Moves the insights out of the job's shared pointer into one that the page alone owns.
        // Without insights the page is emptied and the error, if there is one, goes to the games
        // chart.
        ShowInsights(computed.insights ? std::make_unique<Insights>(std::move(*computed.insights))
                                       : nullptr,
                     computed.error);
        emit refreshed();
      });
}

void ProgressPage::ShowInsights(std::unique_ptr<Insights> insights, const QString& error) {
  // Replaced before anything is drawn, because each step below reads insights_. With null they
  // fall back to an empty profile, zero kills, no opponents and no games.
  insights_ = std::move(insights);
  ShowProfile();
  ShowWeapons();
  opponents_->SetRows(insights_ ? insights_->opponents() : std::vector<Opponent>{});
  // With signals on, clear() would run the textChanged handler and fill the games chart once more
  // than needed. As the handler is silent here, the proxy's filter has to be emptied by hand, or
  // the new opponents would be filtered by a text no longer in the box.
  filterBox_->blockSignals(true);
  filterBox_->clear();
  opponentsProxy_->SetNameFilter(QString());
  filterBox_->blockSignals(false);
  ShowAllGames();
  // Comes after ShowAllGames, so that handing the chart its empty list of games does not follow
  // the message.
  if (!error.isEmpty()) gamesView_->SetMessage(error);
}

void ProgressPage::setNameColoursShown(bool shown) {
  // Remembered because ShowProfile applies it again whenever it rewrites the labels.
  nameColoursShown_ = shown;
  for (platform::ColourLabel* label : profileLabels_) label->setNameColoursShown(shown);
  gamesView_->setNameColoursShown(shown);
  opponentNames_->setNameColoursShown(shown);
  // The delegate is not a widget, so the table has to be told to repaint.
  opponentsTable_->viewport()->update();
}

void ProgressPage::ShowProfile() {
  // Without insights a default profile takes the same path, so the strip keeps its labels and
  // layout.
  const Profile profile = insights_ ? insights_->profile() : Profile{};
  const std::vector<ProfileLine> lines = ProfileLines(profile, decimalSeparator_);
  // Stops at the shorter of the two lists, so a difference in length leaves labels unchanged and
  // does not read past an end.
  for (std::size_t i = 0; i < lines.size() && i < profileLabels_.size(); ++i) {
    const ProfileLine& line = lines[i];
    const QString label =
        QString::fromLatin1(line.label.data(), static_cast<qsizetype>(line.label.size())) +
        QStringLiteral(": ");
    const QString name = FromBytes(line.name);
    // The words are ours (UTF-8, the dash); the name is the log's bytes.
    const QString text =
        QString::fromUtf8(line.text.data(), static_cast<qsizetype>(line.text.size()));
    platform::ColourLabel* shown = profileLabels_[i];
    shown->setText(label + name + text);
    // Limits the colour codes to the name, so that nothing in the label or the figures is taken
    // for one. The span counts QString characters: a label of 7 letters plus ": " makes 9, so the
    // name starts at position 9.
    shown->setColourCodedSpan(label.size(), name.size());
    shown->setNameColoursShown(nameColoursShown_);
  }
}

void ProgressPage::ShowWeapons() {
  // The chart is built anew each time. removeAllSeries deletes the series along with their bars,
  // but removeAxis hands the axis back to the caller, hence the delete.
  weaponsChart_->removeAllSeries();
  for (QAbstractAxis* axis : weaponsChart_->axes()) {
    weaponsChart_->removeAxis(axis);
    delete axis;
  }
  // One bar per weapon, named on its axis and labelled with its count;
  // categories go up from the first, so Grapple is at the top.
  auto* kills = new QBarSet(QStringLiteral("Kills"));
  kills->setColor(QColor::fromHsv(210, 170, 200));
  QStringList weapons;
  std::int64_t most = 0;
  // Counts and names are added in the same turn, from the last slot to the first, so that each bar
  // keeps its name and the slots read downwards from 0. Without insights every weapon is still
  // listed, with 0.
  for (int slot = kInsightWeapons - 1; slot >= 0; --slot) {
    const std::int64_t count =
        insights_ ? insights_->killsByWeapon()[static_cast<std::size_t>(slot)] : 0;
    *kills << static_cast<double>(count);
    weapons << WeaponText(slot);
    most = std::max(most, count);
  }
  auto* series = new QHorizontalBarSeries;
  series->append(kills);
  series->setLabelsVisible(true);
  series->setLabelsFormat(QStringLiteral("@value"));
  series->setLabelsPosition(QAbstractBarSeries::LabelsOutsideEnd);
  kills->setLabelColor(Qt::black);
  kills->setLabelFont(WeaponLabelFont(kills->labelFont()));
  weaponsChart_->addSeries(series);

  auto* axisWeapons = new QBarCategoryAxis;
  axisWeapons->setObjectName(QStringLiteral("WeaponsAxis"));
  axisWeapons->append(weapons);
  axisWeapons->setLabelsFont(WeaponLabelFont(axisWeapons->labelsFont()));
  axisWeapons->setTruncateLabels(false);  // the names are short; "..." says nothing
  weaponsChart_->addAxis(axisWeapons, Qt::AlignLeft);
  // A series can be attached only to an axis of the chart it belongs to, so both are added to the
  // chart beforehand; the same holds for the kills axis below.
  series->attachAxis(axisWeapons);

  // Whole kills only: ticks a round whole number apart from 0, one step
  // beyond the longest bar so that its count has room; a scale of 0 to 5
  // while there is no kill at all.
  auto* axisKills = new QValueAxis;
  axisKills->setObjectName(QStringLiteral("KillsAxis"));
  // With no kills there is no range to divide, so the step is fixed at 1.
  const double step = most == 0 ? 1.0 : RoundTickInterval(static_cast<double>(most), 5, 1.0);
  // With a step of 10, 37 kills give floor(3.7) + 1 = 4 steps, a top of 40. Exactly 40 kills give
  // 5 steps, a top of 50, so a bar that ends on a tick still has space for its count.
  const double top = most == 0 ? 5.0 : (std::floor(static_cast<double>(most) / step) + 1) * step;
  axisKills->setRange(0, top);
  // Places the ticks at the anchor plus multiples of the interval: 0, step, twice the step and so
  // on.
  axisKills->setTickType(QValueAxis::TicksDynamic);
  axisKills->setTickAnchor(0);
  axisKills->setTickInterval(step);
  axisKills->setMinorTickCount(0);
  axisKills->setLabelFormat(QStringLiteral("%d"));
  axisKills->setTitleText(QStringLiteral("Lifetime kills by weapon"));
  weaponsChart_->addAxis(axisKills, Qt::AlignBottom);
  series->attachAxis(axisKills);
}

// insights_ keeps the full list, so this can undo ShowGamesWith at any time without another walk
// of the archive.
void ProgressPage::ShowAllGames() {
  ShowGames(insights_ ? insights_->games() : std::vector<PlayerGame>{},
            insights_ ? QStringLiteral("Every game of ") + FromBytes(insights_->player())
                      : QString());
}

// The name may refer into the opponents model, as it does when OpponentActivated calls, so those
// rows must not be replaced before the title is built.
void ProgressPage::ShowGamesWith(const std::string& name) {
  if (!insights_) return;
  ShowGames(insights_->GamesWith(name), QStringLiteral("Games with ") + FromBytes(name));
}

void ProgressPage::OpponentActivated(const QModelIndex& index) {
  if (!index.isValid()) return;
  // The row clicked is the proxy's; sorted or filtered, it differs from the model's row that holds
  // the opponent.
  const QModelIndex source = opponentsProxy_->mapToSource(index);
  ShowGamesWith(opponents_->Row(source.row()).name);
}

void ProgressPage::ShowGames(std::vector<PlayerGame> games, const QString& title) {
  gamesView_->SetGames(std::move(games), title);
}

// The chart holds the only list of the games on show; the page keeps no second one that could fall
// out of step.
const std::vector<PlayerGame>& ProgressPage::shownGames() const { return gamesView_->games(); }

void ProgressPage::ChooseGameAt(double x) { gamesView_->ChooseAt(x); }

QString ProgressPage::GameTipAt(double x) const { return gamesView_->TipAt(x); }

// Returns false both when no path was chosen and when writing failed, but only the failure brings
// a message. The picture is the widget as it now looks, at its present size, and the format is
// named outright, so it does not depend on the path's ending.
bool ProgressPage::SaveChart(QWidget* chartView) {
  const QString path = chooseSavePath_ ? chooseSavePath_(this) : QString();
  if (path.isEmpty()) return false;
  if (!chartView->grab().save(path, "PNG")) {
    platform::ShowMessage(this, platform::MessageKind::kWarning, QStringLiteral("fragtally"),
                          QStringLiteral("The chart could not be saved as ") + path);
    return false;
  }
  return true;
}

}  // namespace fragtally
