#pragma once
// Text with the game's colour codes on screen: the codes are drawn as colours
// and hidden, never read as markup. White, the game's default, and text in
// front of the first code are drawn in the caller's normal colour, so that a
// name stays readable on a white background.

#include <QColor>
#include <QRect>
#include <QString>
#include <vector>

#include "common/colour_codes.h"

class QPainter;

namespace fragtally::platform {

// A piece of text drawn in one colour.
struct ColourTextRun {
  QColor colour;
  QString text;

  bool operator==(const ColourTextRun&) const = default;
};

// The colour of a code (0 black, 1 red, 2 green, 3 yellow, 4 blue, 5 cyan,
// 6 magenta); 7 (white) and kDefaultColour give normal.
QColor CodeColour(int code, const QColor& normal);

// text (characters standing for bytes, as FromBytes makes them) as runs of
// colour, the codes taken out.
std::vector<ColourTextRun> ColourTextRuns(const QString& text, const QColor& normal);

// Draws runs one after another in rect, aligned as alignment says (left,
// centre or right; vertically centred), on one line and clipped to rect.
void DrawColourRuns(QPainter& painter, const QRect& rect, Qt::Alignment alignment,
                    const std::vector<ColourTextRun>& runs);

}  // namespace fragtally::platform
