#pragma once
// Buttons of a dialog's standard kinds: caption, glyph and the modal result
// that the dialog ends with when the button closes it.

#include <QDialog>
#include <QPushButton>

namespace fragtally::platform {

class BitBtn : public QPushButton {
  Q_OBJECT

 public:
  enum class Kind { kOk, kCancel };

  BitBtn(Kind kind, QWidget* parent = nullptr);

  Kind kind() const { return kind_; }
  // QDialog::Accepted for OK, QDialog::Rejected for Cancel.
  int modalResult() const;

 private:
  Kind kind_;
};

}  // namespace fragtally::platform
