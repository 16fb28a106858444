#include "platform/colour_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <array>

#include "platform/text.h"

namespace fragtally::platform {

QColor CodeColour(int code, const QColor& normal) {
  static const std::array<QColor, 7> kCodeColours = {
      QColor(0, 0, 0),   QColor(255, 0, 0),   QColor(0, 255, 0),   QColor(255, 255, 0),
      QColor(0, 0, 255), QColor(0, 255, 255), QColor(255, 0, 255),
  };
  if (code < 0 || code >= static_cast<int>(kCodeColours.size())) return normal;
  return kCodeColours[static_cast<std::size_t>(code)];
}

std::vector<ColourTextRun> ColourTextRuns(const QString& text, const QColor& normal) {
  std::vector<ColourTextRun> runs;
  for (const ColourRun& run : ColourRuns(ToBytes(text))) {
    const QColor colour = CodeColour(run.colour, normal);
    // White and the default colour are one colour on screen.
    if (!runs.empty() && runs.back().colour == colour) {
      runs.back().text += FromBytes(run.text);
    } else {
      runs.push_back(ColourTextRun{colour, FromBytes(run.text)});
    }
  }
  return runs;
}

void DrawColourRuns(QPainter& painter, const QRect& rect, Qt::Alignment alignment,
                    const std::vector<ColourTextRun>& runs) {
  const QFontMetrics metrics(painter.font());
  int width = 0;
  for (const ColourTextRun& run : runs) width += metrics.horizontalAdvance(run.text);
  int x = rect.left();
  if (alignment & Qt::AlignHCenter) {
    x = rect.left() + (rect.width() - width) / 2;
  } else if (alignment & Qt::AlignRight) {
    x = rect.right() + 1 - width;
  }
  painter.save();
  painter.setClipRect(rect);  // the widget's own clip (its paint event's region) stays
  for (const ColourTextRun& run : runs) {
    const int advance = metrics.horizontalAdvance(run.text);
    painter.setPen(run.colour);
    painter.drawText(QRect(x, rect.top(), advance + 1, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, run.text);
    x += advance;
  }
  painter.restore();
}

}  // namespace fragtally::platform
