#pragma once
// The Progress page's opponents as a table: Name, Games, Kills, Deaths.

#include <QAbstractTableModel>
#include <vector>

#include "main/name_filter_proxy.h"
#include "main/rows_model.h"
#include "stats/insights.h"

namespace fragtally {

// Names are bytes, shown with their colour codes (the view draws them as
// colours). Qt::UserRole gives each cell's value for sorting (a name's
// without its codes), kFilterRole the name without its codes for the filter
// box (NameFilterProxy).
class OpponentsModel : public RowsModel<Opponent> {
  Q_OBJECT

 public:
  enum Column { kName, kGames, kKills, kDeaths, kColumns };
  static constexpr int kFilterRole = NameFilterProxy::kVisibleNameRole;

  explicit OpponentsModel(QObject* parent = nullptr) : RowsModel(kColumns, parent) {}

  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
};

}  // namespace fragtally
