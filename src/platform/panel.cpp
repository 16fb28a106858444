/*
 * Draws a framed panel with a centred caption and lays its children out from left to right. Adding
 * a child or resizing the panel recomputes the position of each child from the stored list. The
 * caption setters only store values and request a repaint; paintEvent works out the coloured parts
 * from them each time.
 */
#include "platform/panel.h"

#include <QPainter>
#include <algorithm>
#include <utility>

#include "platform/colour_text.h"

namespace fragtally::platform {

Panel::Panel(const QString& objectName, Bevel bevel, QWidget* parent) : QFrame(parent) {
  setObjectName(objectName);
  if (bevel == Bevel::kLowered) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(1);
  } else {
    setFrameStyle(QFrame::NoFrame);
  }
}

void Panel::setCaption(const QString& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  update();
}

void Panel::setCaptionColor(const QColor& color) {
  captionColor_ = color;
  update();
}

void Panel::setBackground(const QColor& color) {
  QPalette palette = this->palette();
  palette.setColor(QPalette::Window, color);
  setPalette(palette);
  // A child widget paints its palette's Window colour itself only with this flag on.
  setAutoFillBackground(true);
}

void Panel::setColourCodedSpan(qsizetype from, qsizetype length) {
  codedFrom_ = from;
  codedLength_ = length;
  update();
}

void Panel::AddLeft(QWidget* child, int width) {
  child->setParent(this);
  leftChildren_.emplace_back(child, width);
  AlignChildren();
}

void Panel::AddRest(QWidget* child) {
  child->setParent(this);
  // The width -1 marks a child that takes what is left, resolved anew at each alignment.
  leftChildren_.emplace_back(child, -1);
  AlignChildren();
}

void Panel::AlignChildren() {
  int x = 0;
  for (const auto& [child, width] : leftChildren_) {
    // In a panel 300 wide, children of 80, 50 and -1 start at 0, 80 and 130, and the last gets
    // 170. When nothing is left it gets 0, not a negative width.
    const int shown = width < 0 ? std::max(this->width() - x, 0) : width;
    child->setGeometry(x, 0, shown, height());
    x += shown;
  }
}

void Panel::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  AlignChildren();
}

void Panel::paintEvent(QPaintEvent* event) {
  QFrame::paintEvent(event);
  if (caption_.isEmpty()) return;
  QPainter painter(this);
  painter.setPen(captionColor_);
  painter.setFont(font());
  const qsizetype from = std::min(codedFrom_, caption_.size());
  // The span is cut to the caption here because either can change without the other: with 10
  // characters, from 8 and length 5 leave 2, while from 12 leaves none and the caption is drawn
  // plain.
  const qsizetype length = std::min(codedLength_, caption_.size() - from);
  if (length <= 0) {
    // No Qt::TextShowMnemonic: every character, ampersands included, is drawn.
    painter.drawText(contentsRect(), Qt::AlignCenter | Qt::TextSingleLine, caption_);
    return;
  }
  std::vector<ColourTextRun> runs;
  if (from > 0) runs.push_back(ColourTextRun{captionColor_, caption_.left(from)});
  for (ColourTextRun& run : ColourTextRuns(caption_.mid(from, length), captionColor_)) {
    runs.push_back(std::move(run));
  }
  if (from + length < caption_.size()) {
    runs.push_back(ColourTextRun{captionColor_, caption_.mid(from + length)});
  }
  // The panel's background, its own or (inherited) its parent's.
  const QColor background = palette().color(QPalette::Window);
  DrawColourRuns(painter, contentsRect(), Qt::AlignCenter, runs, background);
}

}  // namespace fragtally::platform
