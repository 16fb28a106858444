#pragma once
// Names and paths are bytes in the files and in the log. On screen they become
// QString through Latin-1, which maps every byte to one character and back, so
// a name typed into the window and the same name cut from the log compare
// equal byte for byte. A typed character outside Latin-1 has no byte and
// becomes '?'.

#include <QString>
#include <string>
#include <string_view>

namespace fragtally::platform {

inline QString FromBytes(std::string_view bytes) {
  return QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

inline std::string ToBytes(const QString& text) {
  const QByteArray latin1 = text.toLatin1();
  return std::string(latin1.constData(), static_cast<std::size_t>(latin1.size()));
}

}  // namespace fragtally::platform
