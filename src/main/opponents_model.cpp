/*
 * Turns the opponents held by the base class into table cells, headings and first sort directions.
 * Inside data() one lambda yields a cell's raw value, and both the sort value and the shown text
 * are made from it, so a new column needs its case there and its title in headerData().
 */
#include "main/opponents_model.h"

#include <utility>

#include "common/colour_codes.h"
#include "platform/text.h"

namespace fragtally {

using platform::FromBytes;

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
  // Has to stand before the general UserRole line, which would return the name with its codes.
  if (role == Qt::UserRole && index.column() == kName) return FromBytes(StripColourCodes(o.name));
  if (role == Qt::UserRole) return value();
  // Text for showing only: as numbers 9 sorts before 12, as strings "12" would come first.
  if (role == Qt::DisplayRole) return value().toString();
  if (role == kFilterRole && index.column() == kName) return FromBytes(StripColourCodes(o.name));
  if (role == Qt::TextAlignmentRole && index.column() != kName) {
    return QVariant::fromValue(Qt::Alignment(Qt::AlignRight | Qt::AlignVCenter));
  }
  return {};
}

QVariant OpponentsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal) return {};
  // Counts sort largest first on the first click, names from A.
  if (role == Qt::InitialSortOrderRole) {
    return static_cast<int>(section == kName ? Qt::AscendingOrder : Qt::DescendingOrder);
  }
  if (role != Qt::DisplayRole) return {};
  switch (section) {
    case kName: return QStringLiteral("Name");
    case kGames: return QStringLiteral("Games");
    case kKills: return QStringLiteral("Kills");
    case kDeaths: return QStringLiteral("Deaths");
    default: return {};
  }
}

}  // namespace fragtally
