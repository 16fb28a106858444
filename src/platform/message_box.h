#pragma once
// Message and error boxes of the window system, with a seam for tests: a
// test installs a responder that receives the box instead of a modal window.

#include <QString>
#include <functional>

class QMessageBox;
class QWidget;

namespace fragtally::platform {

enum class MessageKind { kWarning, kError, kInformation };

struct MessageRecord {
  MessageKind kind;
  QString caption;
  QString text;
};

// The narrowest a box of ours is, so that its caption shows whole.
inline constexpr int kMessageBoxMinimumWidth = 320;
// Gives box that width at least (every box below gets it).
void GiveMinimumWidth(QMessageBox& box);

// Shows a modal box with one OK button, owned by parent. Text is plain text,
// never markup.
void ShowMessage(QWidget* parent, MessageKind kind, const QString& caption, const QString& text);

// Asks a yes-or-no question in a modal box owned by parent, No the default
// button; true for Yes. Text is plain text.
bool AskQuestion(QWidget* parent, const QString& caption, const QString& text);

// While a question responder is installed, AskQuestion hands it the question
// (kind kInformation) and returns its answer at once. Pass an empty function
// to restore real boxes.
void SetQuestionResponder(std::function<bool(const MessageRecord&)> responder);

// While a responder is installed, ShowMessage hands it the box and returns at
// once. Pass an empty function to restore real boxes.
void SetMessageResponder(std::function<void(const MessageRecord&)> responder);

}  // namespace fragtally::platform
