#pragma once
// Paths are bytes too, but in the file system's own encoding, not as names:
// these map them to screen text and back the way the file system names them.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <string>
#include <string_view>

namespace fragtally::platform {

inline QString PathFromBytes(std::string_view bytes) {
  return QFile::decodeName(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

inline std::string PathToBytes(const QString& path) {
  const QByteArray encoded = QFile::encodeName(path);
  return std::string(encoded.constData(), static_cast<std::size_t>(encoded.size()));
}

}  // namespace fragtally::platform
