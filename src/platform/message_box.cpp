#include "platform/message_box.h"

#include <QMessageBox>
#include <utility>

namespace fragtally::platform {
namespace {
std::function<void(const MessageRecord&)>& Responder() {
  static std::function<void(const MessageRecord&)> responder;
  return responder;
}
std::function<bool(const MessageRecord&)>& QuestionResponder() {
  static std::function<bool(const MessageRecord&)> responder;
  return responder;
}
}  // namespace

bool AskQuestion(QWidget* parent, const QString& caption, const QString& text) {
  if (QuestionResponder()) {
    return QuestionResponder()(MessageRecord{MessageKind::kInformation, caption, text});
  }
  QMessageBox box(parent);
  box.setTextFormat(Qt::PlainText);
  box.setWindowTitle(caption);
  box.setText(text);
  box.setIcon(QMessageBox::Question);
  box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

void SetQuestionResponder(std::function<bool(const MessageRecord&)> responder) {
  QuestionResponder() = std::move(responder);
}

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
