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

// text (a name as FromBytes shows it) as runs of colour, the codes taken out.
std::vector<ColourTextRun> ColourTextRuns(const QString& text, const QColor& normal);

// The contrast rule of common/contrast.h on QColor.
// WCAG 2 relative luminance of a colour, 0 (black) to 1 (white).
double RelativeLuminance(const QColor& colour);
// WCAG 2 contrast ratio of two colours, 1 to 21.
double ContrastRatio(const QColor& a, const QColor& b);
// colour itself when it has kMinNameContrast against background; else the
// nearest shade of it toward black (on a light background) or white (on a
// dark one) that has.
QColor ReadableOn(const QColor& colour, const QColor& background);

// Draws runs one after another in rect, aligned as alignment says (left,
// centre or right; vertically centred), on one line and clipped to rect, each
// run in its colour made readable on background (ReadableOn).
void DrawColourRuns(QPainter& painter, const QRect& rect, Qt::Alignment alignment,
                    const std::vector<ColourTextRun>& runs, const QColor& background);

// text as HTML for the places Qt draws rich text (chart titles, tooltips):
// every character escaped, the runs in their colours made readable on
// background. Without colours (shown false) the codes stay as text.
QString ColourTextHtml(const QString& text, bool shown, const QColor& normal,
                       const QColor& background);

}  // namespace fragtally::platform
