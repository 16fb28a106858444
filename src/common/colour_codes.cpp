/*
 * Walks a name's bytes once, left to right, asking IsColourCode at each position and stepping over
 * both bytes of a code, to give either coloured runs or plain text.
 */
#include "common/colour_codes.h"

namespace fragtally {
namespace {

bool IsAsciiLetterOrDigit(char ch) {
  return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z');
}

}  // namespace

bool IsColourCode(std::string_view text, std::size_t at) {
  return at + 1 < text.size() && text[at] == '^' && IsAsciiLetterOrDigit(text[at + 1]);
}

// The mask keeps the low three bits: 'a' is 97, 97 - 48 = 49, and 49 & 7 = 1.
int ColourOfCode(char code) { return (static_cast<unsigned char>(code) - '0') & 7; }

std::vector<ColourRun> ColourRuns(std::string_view bytes) {
  std::vector<ColourRun> runs;
  int colour = kDefaultColour;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (IsColourCode(bytes, i)) {
      colour = ColourOfCode(bytes[i + 1]);
      ++i;
      continue;
    }
    // A code alone adds no run: "^1^2x" gives one run of colour 2.
    if (runs.empty() || runs.back().colour != colour) runs.push_back({colour, {}});
    runs.back().text += bytes[i];
  }
  return runs;
}

std::string StripColourCodes(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (IsColourCode(bytes, i)) {
      ++i;
      continue;
    }
    out += bytes[i];
  }
  return out;
}

}  // namespace fragtally
