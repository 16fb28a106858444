/*
 * Converts between raw bytes and QString. FromBytes walks the input once, taking a whole UTF-8
 * sequence where one starts and a single byte otherwise.
 */
#include "platform/text.h"

#include "common/utf8.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace fragtally::platform {
QString FromBytes(std::string_view bytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (std::size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<std::uint8_t>(bytes[at]);
    char32_t code = 0;
    if (byte >= 0x80) {
      // The bytes C3 A9 form one sequence and give U+00E9; a lone E9 gives length 0, falls through
      // and becomes U+00E9 too.
      if (const std::size_t length = Utf8SequenceAt(bytes, at, &code); length > 0) {
        const char32_t one[] = {code};
        text += QString::fromUcs4(one, 1);
        at += length;
        continue;
      }
    }
    text += QChar(static_cast<char16_t>(byte));  // ASCII, or the byte as Latin-1
    ++at;
  }
  return text;
}

std::string ToBytes(const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

}  // namespace fragtally::platform
