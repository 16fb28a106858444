/*
 * Dresses a push button as OK or Cancel and maps that kind to a dialog result.
 */
#include "platform/bit_btn.h"

#include <QStyle>

namespace fragtally::platform {

BitBtn::BitBtn(Kind kind, QWidget* parent) : QPushButton(parent), kind_(kind) {
  if (kind == Kind::kOk) {
    setText(QStringLiteral("OK"));
    setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    // Enter in the dialog presses OK unless another auto-default button has the focus.
    setDefault(true);
  } else {
    setText(QStringLiteral("Cancel"));
    setIcon(style()->standardIcon(QStyle::SP_DialogCancelButton));
  }
}

int BitBtn::modalResult() const {
  return kind_ == Kind::kOk ? QDialog::Accepted : QDialog::Rejected;
}

}  // namespace fragtally::platform
