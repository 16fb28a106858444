/*
 * Reduces the locale's decimal point to a single byte, with a full stop when it does not fit.
 */
#include "platform/decimal_separator.h"

#include <QLocale>
#include <QString>

namespace fragtally::platform {

char UserDecimalSeparator() {
  const QString point = QLocale().decimalPoint();
  if (point.size() == 1 && point.at(0).unicode() > 0 && point.at(0).unicode() < 256) {
    return static_cast<char>(point.at(0).unicode());
  }
  return '.';
}

}  // namespace fragtally::platform
