/*
 * Paints item view cells in two layers: the style draws the cell with its text removed, then the
 * text goes on top as colour runs. Cells for which DrawsColours is false go to the base delegate
 * unchanged. CellBackground supplies the colour the runs are made readable against.
 */
#include "platform/colour_delegate.h"

#include <QApplication>
#include <QPainter>

#include "platform/colour_text.h"

namespace fragtally::platform {

// The selection is tested first, so a selected cell gives the highlight colour even when it has a
// brush of its own.
QColor CellBackground(const QStyleOptionViewItem& item) {
  if ((item.state & QStyle::State_Selected) != 0) {
    return item.palette.color(QPalette::Highlight);
  }
  if (item.backgroundBrush.style() != Qt::NoBrush) return item.backgroundBrush.color();
  const bool alternate = (item.features & QStyleOptionViewItem::Alternate) != 0;
  return item.palette.color(alternate ? QPalette::AlternateBase : QPalette::Base);
}

void ColourItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
  if (!DrawsColours(index)) {
    QStyledItemDelegate::paint(painter, option, index);
    return;
  }
  QStyleOptionViewItem item = option;
  initStyleOption(&item, index);
  const QString text = item.text;
  // With the text cleared, the style draws the rest of the cell; left in, the raw codes would show
  // beneath the runs.
  item.text.clear();
  const QWidget* widget = item.widget;
  QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
  style->drawControl(QStyle::CE_ItemViewItem, &item, painter, widget);
  const QRect textRect = style->subElementRect(QStyle::SE_ItemViewItemText, &item, widget);
  const bool selected = (item.state & QStyle::State_Selected) != 0;
  const QColor normal = item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
  painter->save();
  painter->setFont(item.font);
  // The style's text margin, as it draws plain text.
  const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
  DrawColourRuns(*painter, textRect.adjusted(margin, 0, -margin, 0), item.displayAlignment,
                 ColourTextRuns(text, normal), CellBackground(item));
  painter->restore();
}

}  // namespace fragtally::platform
