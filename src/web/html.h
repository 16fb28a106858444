#pragma once
// Text into HTML. Names are the bytes a player typed on a public server:
// everything that reaches a page goes through Escape, whatever its place
// (element text, attribute value, title, SVG).

#include <string>
#include <string_view>

namespace fragtally::web {

// The bytes as HTML text safe in element content and in quoted attribute
// values: & < > " ' as character references, valid UTF-8 sequences as the
// characters they encode, any other byte from 0x80 to 0xFF as the Latin-1
// character it stands for (the page is UTF-8; common/utf8.h), control bytes
// as U+FFFD.
std::string Escape(std::string_view bytes);

// A name in its colours: each run of the game's colour codes (the window's
// rule, common/colour_codes.h) in a <span class="cN">, the codes themselves
// not shown; the text escaped.
std::string ColouredName(std::string_view name);

}  // namespace fragtally::web
