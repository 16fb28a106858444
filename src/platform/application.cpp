/*
 * Wraps Qt's event delivery so that a throwing handler ends in an error box and the event counts
 * as unhandled.
 */
#include "platform/application.h"

#include <exception>

#include "platform/message_box.h"

namespace fragtally::platform {

Application::Application(int& argc, char** argv) : QApplication(argc, argv) {}

bool Application::notify(QObject* receiver, QEvent* event) {
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::exception& e) {
    // activeWindow() is null when no window of the program has focus; the box then has no parent.
    ShowException(activeWindow(), e.what());
  } catch (...) {
    ShowException(activeWindow(), "Unknown error");
  }
  return false;
}

void ShowException(QWidget* parent, const char* what) {
  ShowMessage(parent, MessageKind::kError, QStringLiteral("fragtally"),
              QString::fromLocal8Bit(what));
}

}  // namespace fragtally::platform
