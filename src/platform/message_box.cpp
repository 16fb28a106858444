/*
 * Shows modal message and yes-or-no boxes, or hands their contents to an installed callback
 * instead. Two process-wide slots, one for messages and one for questions, are consulted at each
 * call before a box is built, so a responder has to be set before the call it should catch. Real
 * boxes live on the stack, get their minimum width and run with exec, which blocks until the user
 * answers.
 */
#include "platform/message_box.h"

#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <utility>

namespace fragtally::platform {
namespace {
// The static is built on first use, and the returned reference lets SetMessageResponder replace
// the very object that ShowMessage tests. An empty function tests false, which selects real boxes.
std::function<void(const MessageRecord&)>& Responder() {
  static std::function<void(const MessageRecord&)> responder;
  return responder;
}
std::function<bool(const MessageRecord&)>& QuestionResponder() {
  static std::function<bool(const MessageRecord&)> responder;
  return responder;
}
}  // namespace

void GiveMinimumWidth(QMessageBox& box) {
  // QMessageBox sizes itself to its text: a short text made a box so narrow
  // that the title bar cut the caption. A spacer across its grid keeps it
  // wide enough for the caption and the buttons.
  auto* grid = qobject_cast<QGridLayout*>(box.layout());
  if (grid == nullptr) return;
  // rowCount() is the first free row, so the spacer goes below everything, spans all columns and
  // adds no height of its own. The layout takes ownership of it.
  grid->addItem(
      new QSpacerItem(kMessageBoxMinimumWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
      grid->rowCount(), 0, 1, grid->columnCount());
}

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
  // Escape or closing the window counts as No, so only pressing Yes returns true.
  box.setEscapeButton(QMessageBox::No);
  GiveMinimumWidth(box);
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
  GiveMinimumWidth(box);
  box.exec();
}

void SetMessageResponder(std::function<void(const MessageRecord&)> responder) {
  Responder() = std::move(responder);
}

}  // namespace fragtally::platform
