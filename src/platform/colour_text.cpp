/*
 * Turns text with colour codes into runs of one colour each and shows them, either painted or as
 * HTML. Both outputs start from ColourTextRuns and pass colours through ReadableOn, which hands
 * the contrast rule to the Qt-free code in common/contrast.h. QColor is converted to Rgb and back
 * at that border, so alpha is lost there.
 */
#include "platform/colour_text.h"

#include "common/contrast.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/text.h"

namespace fragtally::platform {

namespace {
Rgb ToRgb(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return {rgb.red(), rgb.green(), rgb.blue()};
}
QColor ToQColor(const Rgb& rgb) { return QColor(rgb.red, rgb.green, rgb.blue); }
}  // namespace

QColor CodeColour(int code, const QColor& normal) {
  const std::optional<Rgb> rgb = CodeRgb(code);
  return rgb ? ToQColor(*rgb) : normal;
}

std::vector<ColourTextRun> ColourTextRuns(const QString& text, const QColor& normal) {
  std::vector<ColourTextRun> runs;
  for (const ColourRun& run : ColourRuns(ToBytes(text))) {
    const QColor colour = CodeColour(run.colour, normal);
    // White and the default colour are one colour on screen.
    if (!runs.empty() && runs.back().colour == colour) {
      runs.back().text += FromBytes(run.text);
    } else {
      runs.push_back(ColourTextRun{colour, FromBytes(run.text)});
    }
  }
  return runs;
}

double RelativeLuminance(const QColor& colour) {
  return fragtally::RelativeLuminance(ToRgb(colour));
}

double ContrastRatio(const QColor& a, const QColor& b) {
  return fragtally::ContrastRatio(ToRgb(a), ToRgb(b));
}

QColor ReadableOn(const QColor& colour, const QColor& background) {
  return ToQColor(fragtally::ReadableOn(ToRgb(colour), ToRgb(background)));
}

QString ColourTextHtml(const QString& text, bool shown, const QColor& normal,
                       const QColor& background) {
  if (!shown) return text.toHtmlEscaped();
  QString html;
  for (const ColourTextRun& run : ColourTextRuns(text, normal)) {
    // Text in the normal colour gets no span, so it takes the colour of the surrounding rich text
    // and is not adjusted for contrast here.
    if (run.colour == normal) {
      html += run.text.toHtmlEscaped();
    } else {
      // Both values go into one arg call, which fills the markers in a single pass; a name that
      // itself contains "%2" is left intact.
      html += QStringLiteral("<span style=\"color:%1\">%2</span>")
                  .arg(ReadableOn(run.colour, background).name(), run.text.toHtmlEscaped());
    }
  }
  return html;
}

void DrawColourRuns(QPainter& painter, const QRect& rect, Qt::Alignment alignment,
                    const std::vector<ColourTextRun>& runs, const QColor& background) {
  // Widths are measured with the painter's font, so the caller must set the font before the call.
  const QFontMetrics metrics(painter.font());
  int width = 0;
  for (const ColourTextRun& run : runs) width += metrics.horizontalAdvance(run.text);
  int x = rect.left();
  if (alignment & Qt::AlignHCenter) {
    // With left 10, width 100 and runs 40 wide, x is 40. Runs wider than rect start left of it and
    // are clipped at both ends.
    x = rect.left() + (rect.width() - width) / 2;
  } else if (alignment & Qt::AlignRight) {
    // QRect::right() is the last pixel inside, hence the 1: for the same numbers, 109 + 1 - 40
    // gives 70.
    x = rect.right() + 1 - width;
  }
  painter.save();
  painter.setClipRect(rect);  // the widget's own clip (its paint event's region) stays
  for (const ColourTextRun& run : runs) {
    const int advance = metrics.horizontalAdvance(run.text);
    painter.setPen(ReadableOn(run.colour, background));
    painter.drawText(QRect(x, rect.top(), advance + 1, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, run.text);
    x += advance;
  }
  painter.restore();
}

}  // namespace fragtally::platform
