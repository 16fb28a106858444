#pragma once
// Item views whose cells hold names: a delegate that draws a cell's text with
// its colour codes as colours (colour_text.h), readable on the cell's own
// background, where DrawsColours says so; other cells are drawn as usual.

#include <QStyledItemDelegate>

namespace fragtally::platform {

class ColourItemDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit ColourItemDelegate(QObject* parent = nullptr) : QStyledItemDelegate(parent) {}

  // Whether the cells of column draw colours; none do until told.
  void setColourColumn(int column) { colourColumn_ = column; }
  void setNameColoursShown(bool shown) { shown_ = shown; }
  bool nameColoursShown() const { return shown_; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;

 protected:
  virtual bool DrawsColours(const QModelIndex& index) const {
    return shown_ && index.column() == colourColumn_;
  }

 private:
  int colourColumn_ = -1;
  bool shown_ = true;
};

// The colour a cell's text is drawn on: its own background brush, else the
// selection's or the view's base colour.
QColor CellBackground(const QStyleOptionViewItem& item);

}  // namespace fragtally::platform
