#include "platform/message_box.h"

#include <QMessageBox>
#include <utility>

namespace fragtally::platform {
namespace {
std::function<void(const MessageRecord&)>& Responder() {
  static std::function<void(const MessageRecord&)> responder;
  return responder;
}
}  // namespace

void ShowMessage(QWidget* parent, MessageKind kind, const QString& caption, const QString& text) {
  if (Responder()) {
    Responder()(MessageRecord{kind, caption, text});
    return;
  }
  QMessageBox box(parent);
  box.setTextFormat(Qt::PlainText);
  box.setWindowTitle(caption);
  box.setText(text);
  box.setStandardButtons(QMessageBox::Ok);
  switch (kind) {
    case MessageKind::kWarning: box.setIcon(QMessageBox::Warning); break;
    case MessageKind::kError: box.setIcon(QMessageBox::Critical); break;
    case MessageKind::kInformation: box.setIcon(QMessageBox::Information); break;
  }
  box.exec();
}

void SetMessageResponder(std::function<void(const MessageRecord&)> responder) {
  Responder() = std::move(responder);
}

}  // namespace fragtally::platform
