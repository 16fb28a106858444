#pragma once
// The application object. An exception that escapes an event handler is
// shown in an error box and the program goes on.

#include <QApplication>

namespace fragtally::platform {

class Application : public QApplication {
  Q_OBJECT

 public:
  Application(int& argc, char** argv);
  bool notify(QObject* receiver, QEvent* event) override;
};

// The error box for an exception that reached a guard: caption "fragtally",
// the exception's message.
void ShowException(QWidget* parent, const char* what);

}  // namespace fragtally::platform
