/*
 * Shows a TextGridModel as a Qt table in which the grid's fixed rows and columns become the
 * headers and the rest the body. Two numberings meet here: grid coordinates count the fixed cells,
 * while Qt's sections and indexes start after them, so calls in one direction add FixedCols and
 * FixedRows and those in the other subtract them. The delegate and both headers ask the view's
 * DrawsColours whether to draw colours. Column widths belong to the model and are pushed to the
 * headers when it reports a change.
 */
#include "platform/grid_view.h"

#include <QHeaderView>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "platform/colour_delegate.h"
#include "platform/colour_text.h"

namespace fragtally::platform {
namespace {

// Draws body cells that hold colour codes as colours.
class ColourCellDelegate : public ColourItemDelegate {
 public:
  explicit ColourCellDelegate(GridView* view) : ColourItemDelegate(view), view_(view) {}

 protected:
  // Replaces the base class's test entirely, so the column and the switch set on the delegate have
  // no effect; the view decides. With one fixed column and one fixed row, body index (row 0,
  // column 0) is grid cell (1, 1).
  bool DrawsColours(const QModelIndex& index) const override {
    const TextGridModel* model = view_->gridModel();
    return view_->DrawsColours(index.column() + model->FixedCols(),
                               index.row() + model->FixedRows());
  }

 private:
  GridView* view_;
};

// A header whose sections that hold colour codes draw them as colours.
class ColourHeader : public QHeaderView {
 public:
  ColourHeader(Qt::Orientation orientation, GridView* view)
      : QHeaderView(orientation, view), view_(view) {}

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    const TextGridModel* model = view_->gridModel();
    const bool top = orientation() == Qt::Horizontal;
    // With one fixed column, section 2 of the top header is grid column 3 in row 0. A header
    // stands for the first fixed row or column alone.
    const int col = top ? logicalIndex + model->FixedCols() : 0;
    const int row = top ? 0 : logicalIndex + model->FixedRows();
    const QVariant fill = model->headerData(logicalIndex, orientation(), Qt::BackgroundRole);
    const QVariant marker = model->headerData(logicalIndex, orientation(), kMarkerRole);
    const bool filled = fill.canConvert<QColor>() && fill.value<QColor>().isValid();
    const bool marked = marker.canConvert<QColor>() && marker.value<QColor>().isValid();
    const bool colours = view_->DrawsColours(col, row);
    // A section with no colours, fill or marker needs nothing special and is left to Qt.
    if (!rect.isValid() || (!colours && !filled && !marked)) {
      QHeaderView::paintSection(painter, rect, logicalIndex);
      return;
    }
    QStyleOptionHeader header;
    initStyleOption(&header);
    header.rect = rect;
    header.section = logicalIndex;
    header.textAlignment = defaultAlignment();
    // The style is to draw the empty section only; the text follows after the fill and the marker,
    // which would otherwise cover it.
    header.text.clear();
    painter->save();
    // The style may leave its own clip behind on the painter.
    painter->save();
    style()->drawControl(QStyle::CE_Header, &header, painter, this);
    painter->restore();
    QColor background = header.palette.color(QPalette::Button);
    // The style draws the grid lines along the right and bottom edges.
    const QRect inside = rect.adjusted(0, 0, -1, -1);
    if (filled) {
      // The fill also becomes the background that the text colours are made readable against.
      background = fill.value<QColor>();
      painter->fillRect(inside, background);
    }
    QRect textRect = style()->subElementRect(QStyle::SE_HeaderLabel, &header, this);
    if (marked) {
      painter->fillRect(QRect(inside.left(), inside.top(), kMarkerWidth, inside.height()),
                        marker.value<QColor>());
      // The text starts at least two pixels clear of the marker, or at the style's own margin if
      // that is further in.
      textRect.setLeft(std::max(textRect.left(), inside.left() + kMarkerWidth + 2));
    }
    painter->setFont(font());
    const QString text = model->headerData(logicalIndex, orientation()).toString();
    const QColor normal = header.palette.color(QPalette::ButtonText);
    // A section that is merely filled or marked comes here too; its text is one normal run, with
    // any codes in it left visible.
    DrawColourRuns(*painter, textRect, defaultAlignment(),
                   colours ? ColourTextRuns(text, normal)
                           : std::vector<ColourTextRun>{ColourTextRun{normal, text}},
                   background);
    painter->restore();
  }

 private:
  GridView* view_;
};

}  // namespace

// The view becomes the model's parent and so its owner: the caller must not delete the model or
// share it with a view that outlives this one. The headers are replaced before they are configured
// below, since settings made on Qt's default headers would be lost with them.
GridView::GridView(TextGridModel* model, Selection selection, QWidget* parent)
    : QTableView(parent), model_(model) {
  model_->setParent(this);
  setHorizontalHeader(new ColourHeader(Qt::Horizontal, this));
  setVerticalHeader(new ColourHeader(Qt::Vertical, this));
  setItemDelegate(new ColourCellDelegate(this));
  setModel(model_);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setTabKeyNavigation(false);
  setWordWrap(false);
  setTextElideMode(Qt::ElideNone);
  setCornerButtonEnabled(false);
  switch (selection) {
    case Selection::kCell:
      setSelectionMode(QAbstractItemView::SingleSelection);
      setSelectionBehavior(QAbstractItemView::SelectItems);
      break;
    case Selection::kRow:
      setSelectionMode(QAbstractItemView::SingleSelection);
      setSelectionBehavior(QAbstractItemView::SelectRows);
      break;
    case Selection::kCellRange:
      setSelectionMode(QAbstractItemView::ContiguousSelection);
      setSelectionBehavior(QAbstractItemView::SelectItems);
      break;
  }

  QHeaderView* top = horizontalHeader();
  top->setVisible(model_->FixedRows() > 0);
  top->setSectionResizeMode(QHeaderView::Fixed);
  top->setStretchLastSection(false);
  top->setHighlightSections(false);
  top->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  // Without this, Qt would widen narrow columns to the style's minimum section size.
  top->setMinimumSectionSize(0);
  top->setFixedHeight(model_->RowHeight());

  QHeaderView* side = verticalHeader();
  side->setVisible(model_->FixedCols() > 0);
  side->setSectionResizeMode(QHeaderView::Fixed);
  side->setHighlightSections(false);
  side->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  side->setMinimumSectionSize(0);
  side->setDefaultSectionSize(model_->RowHeight());
  // Below the last row the name column shows the body's background, as the
  // rest of the grid does, rather than a strip of heading colour.
  QPalette sidePalette = side->palette();
  sidePalette.setColor(QPalette::Window, sidePalette.color(QPalette::Base));
  side->setPalette(sidePalette);

  ApplyAllColumnWidths();
  connect(model_, &TextGridModel::ColumnWidthChanged, this, &GridView::ApplyColumnWidth);
  // Inserted columns start at the header's default width, so the model's widths are applied again
  // to all of them.
  connect(model_, &QAbstractItemModel::columnsInserted, this, &GridView::ApplyAllColumnWidths);
}

// Takes a grid column. Among the fixed columns only column 0 has a width on screen, that of the
// side header; a change to a further fixed column is ignored.
void GridView::ApplyColumnWidth(int col) {
  const int fixed = model_->FixedCols();
  if (col < fixed) {
    if (col == 0) verticalHeader()->setFixedWidth(model_->GridColWidth(0));
  } else {
    horizontalHeader()->resizeSection(col - fixed, model_->GridColWidth(col));
  }
}

void GridView::ApplyAllColumnWidths() {
  for (int col = 0; col < model_->GridColCount(); ++col) ApplyColumnWidth(col);
}

// Takes grid coordinates and picks the source by region: top header, side header or body. With one
// fixed row and one fixed column, column 2 and row 3 read model index row 2, column 1; note that
// index takes the row first.
QString GridView::CellText(int col, int row) const {
  const int fixedCols = model_->FixedCols();
  const int fixedRows = model_->FixedRows();
  if (row < fixedRows) {
    if (col < fixedCols) return {};  // the corner shows no text of its own
    return model_->headerData(col - fixedCols, Qt::Horizontal).toString();
  }
  if (col < fixedCols) return model_->headerData(row - fixedRows, Qt::Vertical).toString();
  return model_->data(model_->index(row - fixedRows, col - fixedCols)).toString();
}

void GridView::setNameColoursShown(bool shown) {
  if (shown == nameColoursShown_) return;
  nameColoursShown_ = shown;
  // The headers are widgets of their own, so updating the body's viewport alone would leave their
  // names in the old state.
  viewport()->update();
  horizontalHeader()->viewport()->update();
  verticalHeader()->viewport()->update();
}

bool GridView::DrawsColours(int col, int row) const {
  return nameColoursShown_ && model_->HoldsColourCodes(col, row);
}

int GridView::ColumnWidth(int col) const {
  const int fixed = model_->FixedCols();
  // isHidden tells whether the header was hidden explicitly; isVisible would also be false before
  // the window is first shown and give a width of 0.
  if (col < fixed) return verticalHeader()->isHidden() ? 0 : verticalHeader()->width();
  return horizontalHeader()->sectionSize(col - fixed);
}

}  // namespace fragtally::platform
