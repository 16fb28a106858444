/*
 * Turns raw bytes and coloured names into HTML text. ColouredName splits a name into colour runs
 * and passes each run's text through Escape, so only its own span tags reach the page as markup.
 */
#include "web/html.h"

#include "common/utf8.h"

#include "common/colour_codes.h"

namespace fragtally::web {

std::string Escape(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 8);
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const char ch = bytes[at];
    const auto b = static_cast<unsigned char>(ch);
    switch (ch) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"': out += "&quot;"; continue;
      case '\'': out += "&#39;"; continue;
      default: break;
    }
    if (b < 0x20 || b == 0x7F) {
      out += "&#xFFFD;";
    } else if (b < 0x80) {
      out += ch;
    } else if (char32_t code = 0; const std::size_t length = Utf8SequenceAt(bytes, at, &code)) {
      out.append(bytes.substr(at, length));
      // The loop's own step adds the last byte of the sequence.
      at += length - 1;
    } else {
      // A lone byte becomes two bytes of UTF-8: 0xE9 gives 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

std::string ColouredName(std::string_view name) {
  std::string out;
  for (const ColourRun& run : ColourRuns(name)) {
    // Colour 7 is the text's own colour, as in the window.
    if (run.colour == kDefaultColour || run.colour == 7) {
      out += Escape(run.text);
      continue;
    }
    out += "<span class=\"c";
    // The class holds a single character, so this relies on colours of one digit.
    out += static_cast<char>('0' + run.colour);
    out += "\">";
    out += Escape(run.text);
    out += "</span>";
  }
  // A name of colour codes only still shows as something to click.
  if (out.empty()) out = Escape(name);
  return out;
}

}  // namespace fragtally::web
