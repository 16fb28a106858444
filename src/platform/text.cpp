#include "platform/text.h"

#include <QByteArray>
#include <cstddef>
#include <cstdint>

namespace fragtally::platform {
namespace {

// The length of the valid UTF-8 sequence of two to four bytes at bytes[at],
// and its code point; 0 when the bytes there are no such sequence (an ASCII
// byte, a stray continuation byte, a sequence cut short, an overlong form, a
// surrogate, or beyond U+10FFFF).
std::size_t Utf8Sequence(std::string_view bytes, std::size_t at, char32_t* code) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[i]); };
  const std::uint8_t lead = byte(at);
  std::size_t length = 0;
  char32_t value = 0;
  char32_t smallest = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1Fu;
    smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0Fu;
    smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07u;
    smallest = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() - at < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const std::uint8_t next = byte(at + i);
    if ((next & 0xC0u) != 0x80u) return 0;
    value = (value << 6) | (next & 0x3Fu);
  }
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  *code = value;
  return length;
}

}  // namespace

QString FromBytes(std::string_view bytes) {
  QString text;
  text.reserve(static_cast<qsizetype>(bytes.size()));
  for (std::size_t at = 0; at < bytes.size();) {
    const auto byte = static_cast<std::uint8_t>(bytes[at]);
    char32_t code = 0;
    if (byte >= 0x80) {
      if (const std::size_t length = Utf8Sequence(bytes, at, &code); length > 0) {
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
