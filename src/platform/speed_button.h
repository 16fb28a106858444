#pragma once
// A flat speed button that shows a glyph and no text, and the two triangle
// glyphs the browse buttons carry.

#include <QPixmap>
#include <QToolButton>

namespace fragtally::platform {

enum class TriangleDirection { kLeft, kRight };

// A 22 × 22 glyph: a black triangle on a transparent background.
QPixmap TriangleGlyph(TriangleDirection direction);

class SpeedButton : public QToolButton {
  Q_OBJECT

 public:
  SpeedButton(const QString& objectName, const QPixmap& glyph, QWidget* parent = nullptr);
};

}  // namespace fragtally::platform
