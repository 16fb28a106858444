/*
 * Shows a path in a label, shortened to the label's present width. PathLabel keeps the whole path
 * and derives the visible text from it again after a new path, a resize or a font change, so
 * folders dropped in a narrow label return when it grows.
 */
#include "platform/path_label.h"

#include <QEvent>
#include <QFontMetrics>

namespace fragtally::platform {

QString ShortenPath(const QString& path, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(path) <= width) return path;
  const QChar separator = QLatin1Char('/');
  const QString ellipsis = QStringLiteral("...");
  // Drop folders after the root one at a time: /.../b/c, then /.../c.
  const bool absolute = path.startsWith(separator);
  const QStringList parts = path.split(separator, Qt::SkipEmptyParts);
  // The loop stops while one part is left, so the last name is kept whole here; a path with a
  // single part skips the loop.
  for (qsizetype drop = 1; drop < parts.size(); ++drop) {
    QString candidate = absolute ? QString(separator) : QString();
    candidate += ellipsis;
    for (qsizetype i = drop; i < parts.size(); ++i) candidate += separator + parts[i];
    if (metrics.horizontalAdvance(candidate) <= width) return candidate;
  }
  // Not even the last name fits behind the dots, so single characters are cut from the left.
  return metrics.elidedText(path, Qt::ElideLeft, width);
}

PathLabel::PathLabel(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setTextInteractionFlags(Qt::NoTextInteraction);
}

void PathLabel::SetPath(const QString& path) {
  path_ = path;
  setToolTip(path);
  Shorten();
}

void PathLabel::resizeEvent(QResizeEvent* event) {
  QLabel::resizeEvent(event);
  Shorten();
}

void PathLabel::changeEvent(QEvent* event) {
  QLabel::changeEvent(event);
  // A new font changes the measured width of the same text.
  if (event->type() == QEvent::FontChange) Shorten();
}

void PathLabel::Shorten() { setText(ShortenPath(path_, fontMetrics(), width())); }

}  // namespace fragtally::platform
