/*
 * Paints a label's text in up to three parts: plain text before the coded span, the span as colour
 * runs, and plain text after it. With colours off, or no span within the text, QLabel paints as
 * usual.
 */
#include "platform/colour_label.h"

#include <QPainter>
#include <algorithm>
#include <vector>

#include "platform/colour_text.h"

namespace fragtally::platform {

ColourLabel::ColourLabel(QWidget* parent) : QLabel(parent) { setTextFormat(Qt::PlainText); }

void ColourLabel::setColourCodedSpan(qsizetype from, qsizetype length) {
  codedFrom_ = from;
  codedLength_ = length;
  update();
}

void ColourLabel::setNameColoursShown(bool shown) {
  if (shown_ == shown) return;
  shown_ = shown;
  update();
}

void ColourLabel::paintEvent(QPaintEvent* event) {
  const QString& all = text();
  // The span is clipped at each painting, since the text may have changed after the span was set.
  // With from 4, length 10 and a text of 9 characters, 5 characters count as coded.
  const qsizetype from = std::min(codedFrom_, all.size());
  const qsizetype length = std::min(codedLength_, all.size() - from);
  if (!shown_ || length <= 0) {
    QLabel::paintEvent(event);
    return;
  }
  const QColor normal = palette().color(foregroundRole());
  std::vector<ColourTextRun> runs;
  if (from > 0) runs.push_back(ColourTextRun{normal, all.left(from)});
  for (ColourTextRun& run : ColourTextRuns(all.mid(from, length), normal)) {
    runs.push_back(std::move(run));
  }
  if (from + length < all.size()) runs.push_back(ColourTextRun{normal, all.mid(from + length)});
  QPainter painter(this);
  painter.setFont(font());
  DrawColourRuns(painter, contentsRect().adjusted(margin(), margin(), -margin(), -margin()),
                 alignment(), runs, palette().color(backgroundRole()));
}

}  // namespace fragtally::platform
