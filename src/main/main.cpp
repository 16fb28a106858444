// fragtally: the main window and the setup dialog, and the message loop.

#include <QStringList>
#include <exception>

#include "main/form1.h"
#include "main/setup_form_dialog.h"
#include "platform/application.h"
#include "platform/window_font.h"
#include "setup/setup_form.h"

int main(int argc, char** argv) {
  fragtally::platform::Application app(argc, argv);
  QApplication::setFont(fragtally::platform::WindowFont());
  try {
    fragtally::TForm1 Form1(QCoreApplication::arguments().mid(1));
    fragtally::TSetupForm SetupForm(&Form1);
    fragtally::SetupFormDialog setupDialog(SetupForm);
    Form1.SetSetupDialog(&setupDialog);
    Form1.showMaximized();
    QApplication::exec();
  } catch (const std::exception& e) {
    fragtally::platform::ShowException(nullptr, e.what());
  } catch (...) {
    fragtally::platform::ShowException(nullptr, "Unknown error");
  }
  return 0;
}
