#include "platform/speed_button.h"

#include <QImage>
#include <QPainter>
#include <QPolygon>

namespace fragtally::platform {

QPixmap TriangleGlyph(TriangleDirection direction) {
  constexpr int kSize = 22;
  // Silver stands for "transparent" in the glyph, as in a 16-colour bitmap:
  // drawn on silver, then every silver pixel is cleared.
  const QColor silver(192, 192, 192);
  QImage image(kSize, kSize, QImage::Format_ARGB32);
  image.fill(silver);
  {
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    // A triangle 6 pixels deep and 11 high, centred.
    QPolygon triangle;
    if (direction == TriangleDirection::kLeft) {
      triangle << QPoint(8, 11) << QPoint(14, 5) << QPoint(14, 17);
    } else {
      triangle << QPoint(14, 11) << QPoint(8, 5) << QPoint(8, 17);
    }
    painter.drawPolygon(triangle);
  }
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      if (image.pixelColor(x, y) == silver) image.setPixelColor(x, y, Qt::transparent);
    }
  }
  return QPixmap::fromImage(image);
}

SpeedButton::SpeedButton(const QString& objectName, const QPixmap& glyph, QWidget* parent)
    : QToolButton(parent) {
  setObjectName(objectName);
  setAutoRaise(true);
  setToolButtonStyle(Qt::ToolButtonIconOnly);
  setIcon(QIcon(glyph));
  setIconSize(glyph.size());
  setFocusPolicy(Qt::NoFocus);
}

}  // namespace fragtally::platform
