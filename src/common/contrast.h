#pragma once
// The colours of the game's colour codes, and the rule that keeps a name
// readable: a colour with less than 3:1 contrast (WCAG 2) against the
// background it is drawn on is drawn in the nearest shade of itself that has
// it. The window paints by it; the web report writes its style sheet by it.

#include <cstdint>
#include <optional>

namespace fragtally {

struct Rgb {
  int red = 0;
  int green = 0;
  int blue = 0;
  bool operator==(const Rgb&) const = default;
};

// The colour of code 0 (black) to 6 (magenta); none for 7 (white, the text's
// own colour) and anything else.
std::optional<Rgb> CodeRgb(int code);

// The least contrast of a name's colour against its background.
inline constexpr double kMinNameContrast = 3.0;

// WCAG 2 relative luminance of a colour, 0 (black) to 1 (white).
double RelativeLuminance(const Rgb& colour);
// WCAG 2 contrast ratio of two colours, 1 to 21.
double ContrastRatio(const Rgb& a, const Rgb& b);
// colour itself when it has kMinNameContrast against background; else the
// nearest shade of it toward black (on a light background) or white (on a
// dark one) that has.
Rgb ReadableOn(const Rgb& colour, const Rgb& background);

}  // namespace fragtally
