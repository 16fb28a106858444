/*
 * Maps colour codes to RGB and moves a colour toward black or white until it can be read on its
 * background. ReadableOn drives the rest: it asks ContrastRatio about each candidate, which in
 * turn weighs the RelativeLuminance of both colours. Nothing here keeps state.
 */
#include "common/contrast.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace fragtally {

std::optional<Rgb> CodeRgb(int code) {
  static constexpr std::array<Rgb, 7> kCodeColours = {{
      {0, 0, 0},
      {255, 0, 0},
      {0, 255, 0},
      {255, 255, 0},
      {0, 0, 255},
      {0, 255, 255},
      {255, 0, 255},
  }};
  if (code < 0 || code >= static_cast<int>(kCodeColours.size())) return std::nullopt;
  return kCodeColours[static_cast<std::size_t>(code)];
}

double RelativeLuminance(const Rgb& colour) {
  const auto linear = [](int channel) {
    const double s = channel / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * linear(colour.red) + 0.7152 * linear(colour.green) + 0.0722 * linear(colour.blue);
}

double ContrastRatio(const Rgb& a, const Rgb& b) {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  // Putting the lighter colour on top makes the argument order irrelevant; white on black gives
  // 1.05 / 0.05 = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

Rgb ReadableOn(const Rgb& colour, const Rgb& background) {
  if (ContrastRatio(colour, background) >= kMinNameContrast) return colour;
  // Black has at least 3:1 against any background lighter than this
  // luminance, white against any darker one.
  const bool darken = RelativeLuminance(background) > 0.179;
  // Step 0 would be the colour that has just failed, so the steps start at 1; step 64 is the
  // target itself. Darkening a channel of 200 at step 16 gives t = 0.25 and 150.
  constexpr int kSteps = 64;
  for (int step = 1; step <= kSteps; ++step) {
    const double t = static_cast<double>(step) / kSteps;
    const auto shade = [&](int channel) {
      const double target = darken ? 0.0 : 255.0;
      return static_cast<int>(std::lround(channel + (target - channel) * t));
    };
    const Rgb shaded{shade(colour.red), shade(colour.green), shade(colour.blue)};
    if (ContrastRatio(shaded, background) >= kMinNameContrast) return shaded;
  }
  return darken ? Rgb{0, 0, 0} : Rgb{255, 255, 255};
}

}  // namespace fragtally
