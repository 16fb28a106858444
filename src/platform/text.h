#pragma once
// Names are bytes in the files and in the log. On screen they become QString
// through FromBytes, the one door for them: a stretch of bytes that is valid
// UTF-8 shows as the characters it encodes (as the web report shows it), and
// every other byte shows as the game's own character set draws it, Latin-1
// for the high half, one character per byte, so that a name never shows a
// replacement box. ToBytes gives the UTF-8 of a text, which FromBytes turns
// back into the same text.

#include <QString>
#include <string>
#include <string_view>

namespace fragtally::platform {

QString FromBytes(std::string_view bytes);

std::string ToBytes(const QString& text);

}  // namespace fragtally::platform
