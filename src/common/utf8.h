#pragma once
// Names are bytes: the game writes whatever a player typed. Where a stretch
// of them is valid UTF-8 it is shown as the characters it encodes; every
// other byte stands for itself in the game's character set (Latin-1 for the
// high half). The window and the web report read names by this one rule.

#include <cstddef>
#include <string_view>

namespace fragtally {

// The length of the valid UTF-8 sequence of two to four bytes at bytes[at],
// and its code point in *code; 0 when the bytes there are no such sequence
// (an ASCII byte, a stray continuation byte, a sequence cut short, an
// overlong form, a surrogate, or beyond U+10FFFF).
std::size_t Utf8SequenceAt(std::string_view bytes, std::size_t at, char32_t* code);

}  // namespace fragtally
