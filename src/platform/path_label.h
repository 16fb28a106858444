#pragma once
// A label that shows a path shortened to fit its width: leading folders give
// way to "..." first, so the end of the path, the part that tells folders
// apart, stays visible. Text is shown as it is (no markup, no accelerators).

#include <QLabel>
#include <QString>

class QFontMetrics;

namespace fragtally::platform {

// path as it fits into width pixels in metrics' font.
QString ShortenPath(const QString& path, const QFontMetrics& metrics, int width);

class PathLabel : public QLabel {
  Q_OBJECT

 public:
  explicit PathLabel(QWidget* parent = nullptr);

  void SetPath(const QString& path);
  // The whole path, before shortening.
  const QString& path() const { return path_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void Shorten();

  QString path_;
};

}  // namespace fragtally::platform
