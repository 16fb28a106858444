/*
 * Narrows a table to the rows whose name holds the typed text, in either of its two forms, and
 * sorts without regard to letter case.
 */
#include "main/name_filter_proxy.h"

namespace fragtally {

NameFilterProxy::NameFilterProxy(int nameColumn, QObject* parent)
    : QSortFilterProxyModel(parent), nameColumn_(nameColumn) {
  setSortRole(Qt::UserRole);
  setSortCaseSensitivity(Qt::CaseInsensitive);
}

void NameFilterProxy::SetNameFilter(const QString& text) {
  if (text == filter_) return;
  filter_ = text;
  invalidateFilter();
}

bool NameFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const {
  if (filter_.isEmpty()) return true;
  const QModelIndex name = sourceModel()->index(sourceRow, nameColumn_, sourceParent);
  // A text typed across a colour code matches only the bare name, a typed code only the stored
  // one.
  for (const int role : {static_cast<int>(Qt::DisplayRole), kVisibleNameRole}) {
    if (name.data(role).toString().contains(filter_, Qt::CaseInsensitive)) return true;
  }
  return false;
}

}  // namespace fragtally
