#include "platform/panel.h"

#include <QPainter>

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
  setAutoFillBackground(true);
}

void Panel::AddLeft(QWidget* child, int width) {
  child->setParent(this);
  leftChildren_.emplace_back(child, width);
  AlignChildren();
}

void Panel::AlignChildren() {
  int x = 0;
  for (const auto& [child, width] : leftChildren_) {
    child->setGeometry(x, 0, width, height());
    x += width;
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
  // No Qt::TextShowMnemonic: every character, ampersands included, is drawn.
  painter.drawText(contentsRect(), Qt::AlignCenter | Qt::TextSingleLine, caption_);
}

}  // namespace fragtally::platform
