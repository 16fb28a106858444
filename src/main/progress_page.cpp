// The Progress page: the insights computed on a worker thread, shown in a
// profile strip, two charts and the opponents table.

#include "main/progress_page.h"

#include <QAction>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFont>
#include <QGraphicsLayout>
#include <QCursor>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHorizontalBarSeries>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QTableView>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <utility>

#include "files/store.h"
#include "main/background_job.h"
#include "platform/decimal_separator.h"
#include "platform/message_box.h"
#include "platform/text.h"
#include "views/main_grids.h"

namespace fragtally {

using platform::FromBytes;

namespace {

// More points than this on the chart are drawn as lines only.
constexpr qsizetype kMaxMarkedPoints = 300;

QString Number(std::int64_t n) { return QString::number(n); }

QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QString WeaponName(int slot) {
  const std::string_view text = kKillHeadings[static_cast<std::size_t>(slot)].text;
  return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

const char* const kProfileNames[] = {"ProfileGames",    "ProfileKills",   "ProfileDeaths",
                                     "ProfileSuicides", "ProfileCaptures", "ProfileKd",
                                     "ProfileWeapon",   "ProfileBestGame", "ProfileNemesis",
                                     "ProfileVictim"};
constexpr int kProfileFigures = 10;

}  // namespace

// ---- OpponentsModel --------------------------------------------------------

void OpponentsModel::SetRows(std::vector<Opponent> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

int OpponentsModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int OpponentsModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kColumns;
}

QVariant OpponentsModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const Opponent& o = Row(index.row());
  const auto value = [&]() -> QVariant {
    switch (index.column()) {
      case kName: return FromBytes(o.name);
      case kGames: return static_cast<qlonglong>(o.games);
      case kKills: return static_cast<qlonglong>(o.kills);
      case kDeaths: return static_cast<qlonglong>(o.deaths);
      default: return {};
    }
  };
  if (role == Qt::UserRole) return value();
  if (role == Qt::DisplayRole) return value().toString();
  if (role == Qt::TextAlignmentRole && index.column() != kName) {
    return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
  }
  return {};
}

QVariant OpponentsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  switch (section) {
    case kName: return QStringLiteral("Name");
    case kGames: return QStringLiteral("Games");
    case kKills: return QStringLiteral("Kills");
    case kDeaths: return QStringLiteral("Deaths");
    default: return {};
  }
}

// ---- ProgressPage ----------------------------------------------------------

// What a worker hands back: the insights, or why the archive could not be read.
struct ProgressPage::Computed {
  std::shared_ptr<Insights> insights;
  QString error;
};

ProgressPage::ProgressPage(QWidget* parent)
    : QWidget(parent), decimalSeparator_(platform::UserDecimalSeparator()) {
  setObjectName(QStringLiteral("ProgressPage"));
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
  Show(nullptr);
}

ProgressPage::~ProgressPage() {
  if (job_) job_->Cancel();
}

void ProgressPage::BuildControls() {
  auto* layout = new QVBoxLayout(this);

  auto* strip = new QGridLayout;
  for (int i = 0; i < kProfileFigures; ++i) {
    auto* label = new QLabel(this);
    label->setObjectName(QString::fromLatin1(kProfileNames[i]));
    label->setTextFormat(Qt::PlainText);
    strip->addWidget(label, i / 5, i % 5);
    profileLabels_.push_back(label);
  }
  layout->addLayout(strip);

  // Kills and deaths per game, with the moving K/D on an axis of its own.
  gamesChart_ = new QChart;
  gamesChart_->setObjectName(QStringLiteral("GamesChart"));
  killsSeries_ = new QLineSeries;
  killsSeries_->setName(QStringLiteral("Kills"));
  deathsSeries_ = new QLineSeries;
  deathsSeries_->setName(QStringLiteral("Deaths"));
  gamesChart_->addSeries(killsSeries_);
  gamesChart_->addSeries(deathsSeries_);
  auto* axisX = new QValueAxis;
  axisX->setTitleText(QStringLiteral("Game"));
  axisX->setLabelFormat(QStringLiteral("%d"));
  auto* axisY = new QValueAxis;
  axisY->setLabelFormat(QStringLiteral("%d"));
  auto* axisKd = new QValueAxis;
  axisKd->setTitleText(QStringLiteral("K/D"));
  gamesChart_->addAxis(axisX, Qt::AlignBottom);
  gamesChart_->addAxis(axisY, Qt::AlignLeft);
  gamesChart_->addAxis(axisKd, Qt::AlignRight);
  for (QLineSeries* series : {killsSeries_, deathsSeries_}) {
    series->attachAxis(axisX);
    series->attachAxis(axisY);
    connect(series, &QLineSeries::clicked, this, [this](const QPointF& p) { ChooseGameAt(p.x()); });
    connect(series, &QLineSeries::hovered, this, [this](const QPointF& p, bool state) {
      if (state) {
        QToolTip::showText(QCursor::pos(), GameTipAt(p.x()), gamesView_);
      } else {
        QToolTip::hideText();
      }
    });
  }
  gamesView_ = new QChartView(gamesChart_, this);
  gamesView_->setObjectName(QStringLiteral("GamesChartView"));
  gamesView_->setRenderHint(QPainter::Antialiasing);
  layout->addWidget(gamesView_, 1);

  auto* lower = new QHBoxLayout;
  weaponsChart_ = new QChart;
  weaponsChart_->setObjectName(QStringLiteral("WeaponsChart"));
  weaponsChart_->legend()->setAlignment(Qt::AlignRight);
  weaponsChart_->legend()->setReverseMarkers(true);  // Grapple at the top, as its bar
  QFont small = weaponsChart_->legend()->font();
  small.setBold(false);
  small.setPixelSize(9);
  weaponsChart_->legend()->setFont(small);
  // The weapons' names need the room more than the frame does.
  weaponsChart_->setMargins(QMargins(2, 2, 6, 2));
  weaponsChart_->layout()->setContentsMargins(0, 0, 0, 0);
  weaponsView_ = new QChartView(weaponsChart_, this);
  weaponsView_->setObjectName(QStringLiteral("WeaponsChartView"));
  lower->addWidget(weaponsView_, 1);

  for (QChartView* view : {gamesView_, weaponsView_}) {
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
  opponentsProxy_ = new QSortFilterProxyModel(this);
  opponentsProxy_->setSourceModel(opponents_);
  opponentsProxy_->setSortRole(Qt::UserRole);
  opponentsProxy_->setFilterKeyColumn(OpponentsModel::kName);
  opponentsProxy_->setFilterCaseSensitivity(Qt::CaseInsensitive);
  opponentsTable_ = new QTableView(this);
  opponentsTable_->setObjectName(QStringLiteral("OpponentsTable"));
  opponentsTable_->setModel(opponentsProxy_);
  opponentsTable_->setSelectionBehavior(QAbstractItemView::SelectRows);
  opponentsTable_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  opponentsTable_->verticalHeader()->hide();
  opponentsTable_->horizontalHeader()->setStretchLastSection(true);
  opponentsTable_->setSortingEnabled(true);
  // Until the user sorts, the rows keep the insights' order.
  opponentsTable_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
  opponentsProxy_->sort(-1);
  opponentsTable_->setToolTip(QStringLiteral("Double-click a name to chart the games shared with them"));
  table->addWidget(opponentsTable_, 1);
  lower->addLayout(table, 1);
  layout->addLayout(lower, 1);

  connect(filterBox_, &QLineEdit::textChanged, this, [this](const QString& text) {
    opponentsProxy_->setFilterFixedString(text);
    if (text.isEmpty()) ShowAllGames();
  });
  connect(showAll_, &QPushButton::clicked, this, [this] {
    filterBox_->clear();
    ShowAllGames();
  });
  connect(opponentsTable_, &QTableView::doubleClicked, this,
          [this](const QModelIndex& index) { OpponentActivated(index); });
}

void ProgressPage::Refresh(const std::string& directory, const std::string& player) {
  const std::uint64_t generation = ++generation_;
  ++pending_;
  if (job_) job_->Cancel();  // its result would be dropped
  job_ = StartJob<Computed>(
      this,
      [directory, player](JobControl& control) -> Computed {
        // A reader's store of the worker's own: the window's is not shared
        // between threads, and a reader writes nothing, not even the index.
        Result<Store> store = Store::Open(directory.empty() ? std::string(".") : directory,
                                          RealFileSystem(), IndexUse::kReadOnly);
        if (!store.ok()) {
          return {nullptr, QStringLiteral("The archive could not be read: ") +
                               QString::fromLocal8Bit(store.status().ToString().c_str())};
        }
        InsightsAccumulator accumulator(player);
        const Status walked = store->ForEachGame([&accumulator, &control](const GameFigures& game) {
          accumulator.Add(game);
          return !control.cancelled();
        });
        if (control.cancelled()) return {nullptr, QString()};
        if (!walked.ok()) {
          return {nullptr, QStringLiteral("The archive could not be read: ") +
                               QString::fromLocal8Bit(walked.ToString().c_str())};
        }
        return {std::make_shared<Insights>(std::move(accumulator).Finish()), QString()};
      },
      [this, generation](Computed computed) {
        --pending_;
        if (generation != generation_) return;  // a later Refresh supersedes it
        Show(computed.insights ? std::make_unique<Insights>(std::move(*computed.insights)) : nullptr);
        if (!computed.error.isEmpty()) gamesChart_->setTitle(computed.error);
        emit refreshed();
      });
}

void ProgressPage::Show(std::unique_ptr<Insights> insights) {
  insights_ = std::move(insights);
  ShowProfile();
  ShowWeapons();
  opponents_->SetRows(insights_ ? insights_->opponents() : std::vector<Opponent>{});
  filterBox_->blockSignals(true);
  filterBox_->clear();
  opponentsProxy_->setFilterFixedString(QString());
  filterBox_->blockSignals(false);
  ShowAllGames();
}

void ProgressPage::ShowProfile() {
  const Profile profile = insights_ ? insights_->profile() : Profile{};
  const QString none = Utf8(kNoRatioText);
  const auto named = [&](const std::optional<Profile::Player>& p) {
    return p ? FromBytes(p->name) + QStringLiteral(" (") + Number(p->count) + QStringLiteral(")")
             : none;
  };
  const QString texts[kProfileFigures] = {
      QStringLiteral("Games: ") + Number(profile.games),
      QStringLiteral("Kills: ") + Number(profile.kills),
      QStringLiteral("Deaths: ") + Number(profile.deaths),
      QStringLiteral("Suicides: ") + Number(profile.suicides),
      QStringLiteral("Captures: ") + Number(profile.captures),
      QStringLiteral("K/D: ") + Utf8(KdText(profile.kd, decimalSeparator_)),
      QStringLiteral("Favourite weapon: ") +
          (profile.favouriteWeapon ? WeaponName(profile.favouriteWeapon->slot) +
                                         QStringLiteral(" (") +
                                         Number(profile.favouriteWeapon->kills) + QStringLiteral(")")
                                   : none),
      QStringLiteral("Best game: ") +
          (profile.bestGame ? QStringLiteral("#") + Number(profile.bestGame->game) +
                                  QStringLiteral(" (") + Number(profile.bestGame->kills) +
                                  QStringLiteral(" kills)")
                            : none),
      QStringLiteral("Nemesis: ") + named(profile.nemesis),
      QStringLiteral("Favourite victim: ") + named(profile.favouriteVictim),
  };
  for (int i = 0; i < kProfileFigures; ++i) profileLabels_[static_cast<std::size_t>(i)]->setText(texts[i]);
}

void ProgressPage::ShowWeapons() {
  weaponsChart_->removeAllSeries();
  for (QAbstractAxis* axis : weaponsChart_->axes()) {
    weaponsChart_->removeAxis(axis);
    delete axis;
  }
  // One bar per weapon, named in the legend, where the names have room.
  auto* series = new QHorizontalBarSeries;
  std::int64_t most = 0;
  for (int slot = kInsightWeapons - 1; slot >= 0; --slot) {  // bars go up from the first
    const std::int64_t kills =
        insights_ ? insights_->killsByWeapon()[static_cast<std::size_t>(slot)] : 0;
    auto* set = new QBarSet(WeaponName(slot));
    set->setColor(QColor::fromHsv(slot * 360 / kInsightWeapons, 170, 200));
    *set << static_cast<double>(kills);
    series->append(set);
    most = std::max(most, kills);
  }
  weaponsChart_->addSeries(series);
  auto* axisKills = new QValueAxis;
  axisKills->setRange(0, static_cast<double>(std::max<std::int64_t>(most, 1)));
  axisKills->applyNiceNumbers();
  axisKills->setLabelFormat(QStringLiteral("%d"));
  axisKills->setTitleText(QStringLiteral("Lifetime kills by weapon"));
  weaponsChart_->addAxis(axisKills, Qt::AlignBottom);
  series->attachAxis(axisKills);
}

void ProgressPage::ShowAllGames() {
  ShowGames(insights_ ? insights_->games() : std::vector<PlayerGame>{},
            insights_ ? QStringLiteral("Every game of ") + FromBytes(insights_->player())
                      : QString());
}

void ProgressPage::ShowGamesWith(const std::string& name) {
  if (!insights_) return;
  ShowGames(insights_->GamesWith(name), QStringLiteral("Games with ") + FromBytes(name));
}

void ProgressPage::OpponentActivated(const QModelIndex& index) {
  if (!index.isValid()) return;
  const QModelIndex source = opponentsProxy_->mapToSource(index);
  ShowGamesWith(opponents_->Row(source.row()).name);
}

void ProgressPage::ShowGames(std::vector<PlayerGame> games, const QString& title) {
  shownGames_ = std::move(games);
  gamesChart_->setTitle(title);

  QList<QPointF> kills;
  QList<QPointF> deaths;
  kills.reserve(static_cast<qsizetype>(shownGames_.size()));
  deaths.reserve(static_cast<qsizetype>(shownGames_.size()));
  std::int64_t most = 1;
  for (const PlayerGame& g : shownGames_) {
    kills.append(QPointF(g.game, static_cast<double>(g.kills)));
    deaths.append(QPointF(g.game, static_cast<double>(g.deaths)));
    most = std::max({most, g.kills, g.deaths});
  }
  killsSeries_->replace(kills);
  deathsSeries_->replace(deaths);
  const bool marked = kills.size() <= kMaxMarkedPoints;
  killsSeries_->setPointsVisible(marked);
  deathsSeries_->setPointsVisible(marked);

  // The moving K/D: one line per run of games that have one.
  for (QLineSeries* series : kdSeries_) {
    gamesChart_->removeSeries(series);
    delete series;
  }
  kdSeries_.clear();
  const QList<QAbstractAxis*> xAxes = gamesChart_->axes(Qt::Horizontal);
  const QList<QAbstractAxis*> yAxes = gamesChart_->axes(Qt::Vertical);
  auto* axisX = static_cast<QValueAxis*>(xAxes.front());
  auto* axisY = static_cast<QValueAxis*>(yAxes.front());
  auto* axisKd = static_cast<QValueAxis*>(yAxes.back());
  const std::vector<std::optional<std::int64_t>> moving = MovingKd(shownGames_);
  // The runs' points are gathered first: a series on a chart redraws at every append.
  double highestKd = 1.0;
  std::vector<QList<QPointF>> runs;
  bool inRun = false;
  for (std::size_t i = 0; i < shownGames_.size(); ++i) {
    if (!moving[i]) {
      inRun = false;
      continue;
    }
    if (!inRun) runs.emplace_back();
    inRun = true;
    const double kd = static_cast<double>(*moving[i]) / 100.0;
    highestKd = std::max(highestKd, kd);
    runs.back().append(QPointF(shownGames_[i].game, kd));
  }
  for (const QList<QPointF>& points : runs) {
    auto* run = new QLineSeries;
    run->setName(QStringLiteral("K/D of the last %1 games (none while their deaths are 0)")
                     .arg(kMovingKdGames));
    run->setColor(Qt::darkGreen);
    run->append(points);
    gamesChart_->addSeries(run);
    run->attachAxis(axisX);
    run->attachAxis(axisKd);
    if (!kdSeries_.empty()) {
      for (QLegendMarker* marker : gamesChart_->legend()->markers(run)) marker->setVisible(false);
    }
    kdSeries_.push_back(run);
  }
  for (QLineSeries* series : kdSeries_) series->setPointsVisible(series->count() == 1 || marked);

  const double first = shownGames_.empty() ? 0.0 : shownGames_.front().game;
  const double last = shownGames_.empty() ? 1.0 : shownGames_.back().game;
  // Ticks on whole game numbers, about ten of them. Fixed ticks while range and
  // interval change, so that no moment has one tick per game of a large archive.
  double step = 1;
  while ((last - first) / step > 10) step *= (QString::number(step).startsWith(QLatin1Char('2')) ? 2.5 : 2);
  axisX->setTickType(QValueAxis::TicksFixed);
  axisX->setRange(first - 0.5, last + 0.5);
  axisX->setTickAnchor(first);
  axisX->setTickInterval(step);
  axisX->setTickType(QValueAxis::TicksDynamic);
  axisY->setRange(0, static_cast<double>(most));
  axisY->applyNiceNumbers();
  axisKd->setRange(0, highestKd);
  axisKd->applyNiceNumbers();
}

const PlayerGame* ProgressPage::NearestGame(double x) const {
  if (shownGames_.empty()) return nullptr;
  const auto after = std::lower_bound(shownGames_.begin(), shownGames_.end(), x,
                                      [](const PlayerGame& g, double v) { return g.game < v; });
  if (after == shownGames_.begin()) return &*after;
  if (after == shownGames_.end()) return &shownGames_.back();
  const auto before = std::prev(after);
  return (x - before->game) <= (after->game - x) ? &*before : &*after;
}

void ProgressPage::ChooseGameAt(double x) {
  if (const PlayerGame* game = NearestGame(x)) emit gameChosen(game->game);
}

QString ProgressPage::GameTipAt(double x) const {
  const PlayerGame* game = NearestGame(x);
  if (game == nullptr) return {};
  return QStringLiteral("Game %1\nKills: %2\nDeaths: %3\nSuicides: %4\nCaptures: %5\nK/D: %6")
      .arg(game->game)
      .arg(game->kills)
      .arg(game->deaths)
      .arg(game->suicides)
      .arg(game->captures)
      .arg(Utf8(KdText(KdHundredths(game->kills, game->deaths), decimalSeparator_)));
}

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
