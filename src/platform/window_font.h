#pragma once
// The one font of every window: "MS Sans Serif" 8 point bold where it
// exists, otherwise the system's sans-serif face at that size.

#include <QFont>

namespace fragtally::platform {

inline QFont WindowFont() {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(8);
  font.setBold(true);
  return font;
}

}  // namespace fragtally::platform
