/*
 * Fills a sortable table of ranked players from a background walk of the archive. Refresh keeps
 * the store opener and either starts Compute or marks the page stale, in which case showEvent
 * starts it later. Compute gives the walk and the ranking to a job, whose second callback fills
 * the model, keeps the error and rewrites the footer. The view reads the model through the filter
 * proxy, and a delegate paints the names. Two counters are shared by overlapping runs: generation_
 * tells which result may be shown, pending_ whether the page is busy.
 */
#include "main/players_page.h"

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>
#include <limits>
#include <memory>
#include <string_view>
#include <utility>

#include "common/colour_codes.h"
#include "files/store.h"
#include "main/background_job.h"
#include "main/name_filter_proxy.h"
#include "main/window_text.h"
#include "platform/colour_delegate.h"
#include "platform/colour_text.h"
#include "platform/decimal_separator.h"
#include "platform/text.h"
#include "stats/insights.h"
#include "views/figure_text.h"
#include "views/leaderboard_headings.h"
#include "views/main_grids.h"
#include "stats/player_merge.h"

namespace fragtally {

using platform::FromBytes;

namespace {

QString Utf8(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The name column: the name's colour codes drawn as colours.
class ColourNameDelegate : public QStyledItemDelegate {
 public:
  // Keeps the address of the flag, not its value: each paint reads the page's current setting, so
  // after a change a repaint is enough. The flag must stay valid for as long as the delegate
  // paints.
  explicit ColourNameDelegate(const bool* shown, QObject* parent)
      : QStyledItemDelegate(parent), shown_(shown) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    if (!*shown_) {
      QStyledItemDelegate::paint(painter, option, index);
      return;
    }
    QStyleOptionViewItem plain = option;
    initStyleOption(&plain, index);
    // With the text emptied the style draws just the cell's background and selection. Left in, the
    // name would appear once plain with its codes and again in colours on top.
    plain.text.clear();
    plain.widget->style()->drawControl(QStyle::CE_ItemViewItem, &plain, painter, plain.widget);
    // The base colour follows the selection, so that a selected row's name is drawn in the text
    // colour meant for the highlight.
    const QColor normal = option.palette.color(
        option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
    // The view goes on to paint other cells with this same painter, so the font set here must not
    // leak into them.
    painter->save();
    painter->setFont(option.font);
    platform::DrawColourRuns(
        *painter, option.rect.adjusted(3, 0, -3, 0), Qt::AlignLeft | Qt::AlignVCenter,
        platform::ColourTextRuns(index.data().toString(), normal), platform::CellBackground(plain));
    painter->restore();
  }

 private:
  const bool* shown_;
};

}  // namespace

// The separator is read once per fill, not once per cell, and before the base class takes the
// rows, so that a cell asked for during the change already uses it.
void PlayersModel::SetRows(std::vector<LeaderboardRow> rows) {
  decimalSeparator_ = platform::UserDecimalSeparator();
  RowsModel::SetRows(std::move(rows));
}

QVariant PlayersModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const LeaderboardRow& r = Row(index.row());
  if (role == Qt::UserRole) {
    // Values go out as numbers so that the proxy compares them by size and not as text. Unknown
    // team kills, bot state or weapon become -1: the Bot column thus orders unknown (-1), no (0),
    // yes (1).
    switch (index.column()) {
      case kRank: return static_cast<qlonglong>(r.rank);
      case kName: return FromBytes(StripColourCodes(r.name));
      case kGames: return static_cast<qlonglong>(r.games);
      case kKills: return static_cast<qlonglong>(r.kills);
      case kDeaths: return static_cast<qlonglong>(r.deaths);
      case kSuicides: return static_cast<qlonglong>(r.suicides);
      case kTeamKills: return r.teamKills ? static_cast<qlonglong>(*r.teamKills) : -1;
      case kBot: return r.bot ? (*r.bot ? 1 : 0) : -1;
      case kCaptures: return static_cast<qlonglong>(r.captures);
      case kKd: return r.kd ? static_cast<qlonglong>(*r.kd) : std::numeric_limits<qlonglong>::min();
      // Sorts by the weapon's slot number, not by the name that the cell shows.
      case kWeapon: return r.favouriteWeapon ? *r.favouriteWeapon : -1;
      case kRating: return r.rating;
      default: return {};
    }
  }
  if (role == Qt::DisplayRole) {
    switch (index.column()) {
      case kName: return FromBytes(r.name);
      // Unknown where no game of the player told teams or bots.
      case kTeamKills: return r.teamKills ? QString::number(*r.teamKills) : QString();
      case kBot: return r.bot ? (*r.bot ? QStringLiteral("yes") : QStringLiteral("no")) : QString();
      case kKd: return Utf8(KdText(r.kd, decimalSeparator_));
      case kWeapon:
        return r.favouriteWeapon ? QString::fromLatin1(WeaponName(*r.favouriteWeapon).data())
                                 : Utf8(kNoRatioText);
      case kRating: {
        // QString::number writes a point whatever the locale, so the user's separator is put in
        // afterwards: 25.5 becomes "25.50", and "25,50" where the separator is a comma.
        QString text = QString::number(r.rating, 'f', 2);
        if (decimalSeparator_ != '.')
          text.replace(QLatin1Char('.'), QLatin1Char(decimalSeparator_));
        return text;
      }
      // The rank and the plain counts show their sort value as text. The call goes one level deep,
      // since the UserRole switch answers every column itself.
      default: return data(index, Qt::UserRole).toString();
    }
  }
  if (role == NameFilterProxy::kVisibleNameRole && index.column() == kName) {
    return FromBytes(StripColourCodes(r.name));
  }
  // A row of a single name has nothing to add to what its cell shows, so it gets no tooltip.
  if (role == Qt::ToolTipRole && index.column() == kName && r.names.size() > 1) {
    QStringList names;
    for (const std::string& name : r.names) names << FromBytes(name);
    return QStringLiteral("One player under the names %1").arg(names.join(QStringLiteral(", ")));
  }
  if (role == Qt::ToolTipRole && index.column() == kRating) {
    return QStringLiteral("\u03bc %1, \u03c3 %2").arg(r.mu, 0, 'f', 2).arg(r.sigma, 0, 'f', 2);
  }
  if (role == Qt::TextAlignmentRole && index.column() != kName && index.column() != kWeapon &&
      index.column() != kBot) {
    return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
  }
  return {};
}

QVariant PlayersModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  // Counts, the K/D and the rating sort largest first on the first click;
  // the rank, the names and the weapons from the top.
  if (role == Qt::InitialSortOrderRole) {
    const bool fromTop =
        section == kRank || section == kName || section == kWeapon || section == kBot;
    return static_cast<int>(fromTop ? Qt::AscendingOrder : Qt::DescendingOrder);
  }
  if (role != Qt::DisplayRole) return {};
  using enum LeaderboardColumn;
  // Indexed by section, so the order here must match the model's Column enum entry for entry:
  // section 2 is kBot in both. Below the using line these names mean LeaderboardColumn's
  // enumerators, while the comparisons above it use the model's own.
  static constexpr LeaderboardColumn kShown[kColumns] = {kRank,     kName,   kBot,      kGames,
                                                         kKills,    kDeaths, kSuicides, kTeamKills,
                                                         kCaptures, kKd,     kWeapon,   kRating};
  // Guards the array access below.
  if (section < 0 || section >= kColumns) return {};
  const std::string_view title = HeadingOf(kShown[section]).title;
  return QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size()));
}

PlayersPage::PlayersPage(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("PlayersPage"));
  auto* layout = new QVBoxLayout(this);
  filter_ = new QLineEdit(this);
  filter_->setObjectName(QStringLiteral("PlayersFilter"));
  filter_->setPlaceholderText(QStringLiteral("Filter names"));
  filter_->setClearButtonEnabled(true);
  model_ = new PlayersModel(this);
  proxy_ = new NameFilterProxy(PlayersModel::kName, this);
  proxy_->setSourceModel(model_);
  table_ = new QTableView(this);
  table_->setObjectName(QStringLiteral("PlayersTable"));
  table_->setModel(proxy_);
  table_->setSortingEnabled(true);
  // Comes after setSortingEnabled, which sorts at once by whatever column the header's indicator
  // names. The rank order then holds, also for rows that arrive later, until the user clicks a
  // heading.
  table_->sortByColumn(PlayersModel::kRank, Qt::AscendingOrder);
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->verticalHeader()->hide();
  // Columns as wide as their heading and their widest cell of the first few
  // hundred rows, so that "Favourite Weapon" shows whole at any count of players.
  table_->horizontalHeader()->setResizeContentsPrecision(200);
  table_->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
  table_->horizontalHeader()->setStretchLastSection(true);
  table_->setItemDelegateForColumn(PlayersModel::kName,
                                   new ColourNameDelegate(&nameColours_, table_));
  table_->setToolTip(QStringLiteral("Double-click a player to see their statistics as your own"));
  status_ = new QLabel(this);
  status_->setObjectName(QStringLiteral("PlayersStatus"));
  layout->addWidget(filter_);
  layout->addWidget(table_);
  layout->addWidget(status_);

  // The filter is set before the footer is written, because ShowFooter reads the proxy's row
  // count.
  connect(filter_, &QLineEdit::textChanged, this, [this](const QString& text) {
    proxy_->SetNameFilter(text);
    ShowFooter();
  });
  connect(table_, &QTableView::doubleClicked, this, [this](const QModelIndex& index) {
    // The view hands out indexes of the proxy, whose row numbers differ from the model's once the
    // table is sorted or filtered.
    const QModelIndex source = proxy_->mapToSource(index);
    if (!source.isValid()) return;
    const LeaderboardRow& row = model_->Row(source.row());
    emit playerChosen(row.name, row.names.size() > 1);
  });
}

PlayersPage::~PlayersPage() {
  // Tells a walk still under way to stop, as nobody is left to show its result.
  if (job_) job_->Cancel();
}

void PlayersPage::setNameColoursShown(bool shown) {
  nameColours_ = shown;
  table_->viewport()->update();
}

namespace {
// The result of one run. rows is null when the walk failed or was cancelled; error says why it
// failed and is empty after a success.
struct Board {
  std::shared_ptr<std::vector<LeaderboardRow>> rows;
  QString error;
};
}  // namespace

// The opener is stored even while the page is hidden, since showEvent has none of its own. Several
// calls on a hidden page cost one walk: each replaces open_, and the next showing computes from
// the last.
void PlayersPage::Refresh(StoreOpener open) {
  open_ = std::move(open);
  stale_ = !isVisible();
  if (!stale_) Compute();
}

void PlayersPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (stale_) {
    // Cleared so that showing the page again without a new Refresh does not repeat the walk.
    stale_ = false;
    Compute();
  }
}

void PlayersPage::Compute() {
  // Suppose a second run starts while the first is under way: generation_ goes from 1 to 2 and
  // pending_ likewise. When the first run's callback comes, pending_ drops to 1 and the result is
  // discarded, as 1 is not 2. The second brings pending_ to 0 and is shown.
  const std::uint64_t generation = ++generation_;
  ++pending_;
  if (job_) job_->Cancel();  // its result would be dropped
  job_ = StartJob<Board>(
      this,
      [open = open_](JobControl& control) -> Board {
        // The companion's leaderboard with its defaults: players merged by
        // key and by aliases.txt beside the archive, names as stored.
        PlayerMerge merge;
        // Is given the address of merge, which therefore has to be declared first and outlive it.
        LeaderboardAccumulator accumulator(false, {}, &merge);
        QString error = WalkArchive(open, control, [&](Store& store) {
          return WalkLeaderboard(store, merge, accumulator, std::nullopt,
                                 [&control] { return control.cancelled(); });
        });
        // A walk that stopped half way would give wrong totals, so its rows are not handed on.
        if (control.cancelled() || !error.isEmpty()) return {nullptr, std::move(error)};
        auto rows = std::make_shared<std::vector<LeaderboardRow>>(accumulator.Rows());
        RankRows(*rows);
        return {rows, QString()};
      },
      [this, generation](Board board) {
        // Counted down before the check for an outdated result, or a dropped run would leave
        // busy() true for good.
        --pending_;
        if (generation != generation_) return;  // a later Refresh supersedes it
        // A failed run empties the table, so that old rows do not stand beside the error. A
        // successful one brings an empty error and so clears the last message.
        model_->SetRows(board.rows ? std::move(*board.rows) : std::vector<LeaderboardRow>{});
        error_ = board.error;
        ShowFooter();
        emit refreshed();
      });
}

void PlayersPage::ShowFooter() {
  if (!error_.isEmpty()) {
    status_->setText(error_);
    return;
  }
  // With a filter that leaves 7 of 120 rows, the footer reads "7 of " followed by the count text
  // for 120. An error takes the place of both figures.
  const int all = model_->rowCount();
  const QString players = CountText(all, "player");
  status_->setText(filter_->text().isEmpty()
                       ? players
                       : QStringLiteral("%1 of %2").arg(proxy_->rowCount()).arg(players));
}

}  // namespace fragtally
