#pragma once
// The sorting and filtering of the window's tables of players (the Players
// page, the Progress page's opponents): a typed filter keeps a row when the
// name holds it, as stored (colour codes and all) or as it shows without its
// codes; cells sort by their Qt::UserRole value, which for a name is the
// name without its codes. The source model says, through
// Qt::InitialSortOrderRole in its heading, which columns sort largest first
// on the first click.

#include <QSortFilterProxyModel>

namespace fragtally {

class NameFilterProxy : public QSortFilterProxyModel {
  Q_OBJECT

 public:
  // The role of the name without its colour codes.
  static constexpr int kVisibleNameRole = Qt::UserRole + 1;

  NameFilterProxy(int nameColumn, QObject* parent);

  // Keeps the rows whose name holds text (any letter case); empty keeps all.
  void SetNameFilter(const QString& text);

 protected:
  bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

 private:
  int nameColumn_;
  QString filter_;
};

}  // namespace fragtally
