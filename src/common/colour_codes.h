#pragma once
// The game's colour codes in names. A '^' followed by an ASCII letter or digit
// is a code; its colour is (the character - '0') modulo 8, so "^8" and "^a"
// colour as "^0" and "^1" do. Any other '^' is text: "^^" shows a '^' (and the
// second '^' may begin a code of its own), a trailing '^' shows itself.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace fragtally {

// The colour of text in front of the first code: the one the text is drawn in.
inline constexpr int kDefaultColour = -1;

// A piece of a name drawn in one colour: kDefaultColour or 0 to 7.
struct ColourRun {
  int colour = kDefaultColour;
  std::string text;

  bool operator==(const ColourRun&) const = default;
};

// True when text holds a colour code at position at.
bool IsColourCode(std::string_view text, std::size_t at);

// The colour a code's character gives: (character - '0') modulo 8.
int ColourOfCode(char code);

// The name's bytes as runs of text, in order. Only runs with text are given;
// neighbouring runs of the same colour are one run.
std::vector<ColourRun> ColourRuns(std::string_view bytes);

// The name's bytes without its colour codes.
std::string StripColourCodes(std::string_view bytes);

}  // namespace fragtally
