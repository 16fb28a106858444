#pragma once
// A panel: a frame with an optional lowered bevel, its own colours and a
// caption centred on it. The caption is plain text drawn as it is: an
// ampersand is shown, never taken as an access key. Children added with
// AddLeft stand side by side from the left edge at the panel's full height;
// one added with AddRest takes the width left beside them.

#include <QColor>
#include <QFrame>
#include <QString>
#include <vector>

namespace fragtally::platform {

enum class Bevel { kNone, kLowered };

class Panel : public QFrame {
  Q_OBJECT

 public:
  Panel(const QString& objectName, Bevel bevel, QWidget* parent = nullptr);

  const QString& caption() const { return caption_; }
  void setCaption(const QString& caption);
  void setCaptionColor(const QColor& color);
  void setBackground(const QColor& color);
  // The characters [from, from + length) of the caption hold colour codes
  // (a name), drawn as colours and hidden; the rest is drawn as it is. A
  // length of 0 draws the whole caption as it is (the default).
  void setColourCodedSpan(qsizetype from, qsizetype length);

  // Places child at the right of the children added before, width pixels wide.
  void AddLeft(QWidget* child, int width);
  // Places child at the right of the children added before, as wide as the
  // panel leaves beside them; the last child.
  void AddRest(QWidget* child);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void AlignChildren();

  QString caption_;
  QColor captionColor_ = Qt::black;
  qsizetype codedFrom_ = 0;
  qsizetype codedLength_ = 0;
  std::vector<std::pair<QWidget*, int>> leftChildren_;
};

}  // namespace fragtally::platform
