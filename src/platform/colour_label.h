#pragma once
// A label whose text may hold a name: a span of it holds colour codes, drawn
// as colours (readable on the label's background) while colours are shown;
// text() stays the plain text with its codes.

#include <QLabel>

namespace fragtally::platform {

class ColourLabel : public QLabel {
  Q_OBJECT

 public:
  explicit ColourLabel(QWidget* parent = nullptr);

  // The characters [from, from + length) hold colour codes; length 0: none.
  void setColourCodedSpan(qsizetype from, qsizetype length);
  void setNameColoursShown(bool shown);
  // True when the label draws some of its text as colours now.
  bool DrawsColours() const { return shown_ && codedLength_ > 0; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qsizetype codedFrom_ = 0;
  qsizetype codedLength_ = 0;
  bool shown_ = true;
};

}  // namespace fragtally::platform
