#include "platform/colour_text.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>

#include "platform/text.h"

namespace fragtally::platform {

QColor CodeColour(int code, const QColor& normal) {
  static const std::array<QColor, 7> kCodeColours = {
      QColor(0, 0, 0),   QColor(255, 0, 0),   QColor(0, 255, 0),   QColor(255, 255, 0),
      QColor(0, 0, 255), QColor(0, 255, 255), QColor(255, 0, 255),
  };
  if (code < 0 || code >= static_cast<int>(kCodeColours.size())) return normal;
  return kCodeColours[static_cast<std::size_t>(code)];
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
  const auto linear = [](int channel) {
    const double s = channel / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
  };
  const QColor rgb = colour.toRgb();
  return 0.2126 * linear(rgb.red()) + 0.7152 * linear(rgb.green()) + 0.0722 * linear(rgb.blue());
}

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = RelativeLuminance(a);
  const double lb = RelativeLuminance(b);
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& colour, const QColor& background) {
  if (ContrastRatio(colour, background) >= kMinNameContrast) return colour;
  // Black has at least 3:1 against any background lighter than this
  // luminance, white against any darker one.
  const bool darken = RelativeLuminance(background) > 0.179;
  const QColor rgb = colour.toRgb();
  constexpr int kSteps = 64;
  for (int step = 1; step <= kSteps; ++step) {
    const double t = static_cast<double>(step) / kSteps;
    const auto shade = [&](int channel) {
      const double target = darken ? 0.0 : 255.0;
      return static_cast<int>(std::lround(channel + (target - channel) * t));
    };
    const QColor shaded(shade(rgb.red()), shade(rgb.green()), shade(rgb.blue()));
    if (ContrastRatio(shaded, background) >= kMinNameContrast) return shaded;
  }
  return darken ? QColor(Qt::black) : QColor(Qt::white);
}

QString ColourTextHtml(const QString& text, bool shown, const QColor& normal,
                       const QColor& background) {
  if (!shown) return text.toHtmlEscaped();
  QString html;
  for (const ColourTextRun& run : ColourTextRuns(text, normal)) {
    if (run.colour == normal) {
      html += run.text.toHtmlEscaped();
    } else {
      html += QStringLiteral("<span style=\"color:%1\">%2</span>")
                  .arg(ReadableOn(run.colour, background).name(), run.text.toHtmlEscaped());
    }
  }
  return html;
}

void DrawColourRuns(QPainter& painter, const QRect& rect, Qt::Alignment alignment,
                    const std::vector<ColourTextRun>& runs, const QColor& background) {
  const QFontMetrics metrics(painter.font());
  int width = 0;
  for (const ColourTextRun& run : runs) width += metrics.horizontalAdvance(run.text);
  int x = rect.left();
  if (alignment & Qt::AlignHCenter) {
    x = rect.left() + (rect.width() - width) / 2;
  } else if (alignment & Qt::AlignRight) {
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
