#pragma once
// Runs a command of the window; an exception that escapes it is shown in an
// error box and the program goes on.

#include <QWidget>
#include <exception>

#include "platform/application.h"

namespace fragtally {

template <typename Command>
void RunGuarded(QWidget* parent, Command&& command) {
  try {
    command();
  } catch (const std::exception& e) {
    platform::ShowException(parent, e.what());
  } catch (...) {
    platform::ShowException(parent, "Unknown error");
  }
}

}  // namespace fragtally
