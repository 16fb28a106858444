// fragtally: the main window and the setup dialog, and the message loop.

#include <QStringList>
#include <cstdio>
#include <optional>
#include <exception>
#include <string>
#include <vector>

#include "main/command_line.h"
#include "main/form1.h"
#include "main/setup_form_dialog.h"
#include "platform/application.h"
#include "platform/message_box.h"
#include "platform/window_font.h"
#include "setup/setup_form.h"

namespace {

int ShowStartError(const std::string& text) {
  fragtally::platform::ShowMessage(nullptr, fragtally::platform::MessageKind::kError,
                                   QStringLiteral("fragtally"), QString::fromLocal8Bit(text));
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Answered before the toolkit exists: no display is needed, and nothing
  // (settings, data files) is created.
  if (const std::optional<std::string> information = fragtally::InformationText(
          std::vector<std::string>(argv + 1, argv + argc), FRAGTALLY_VERSION)) {
    std::fputs(information->c_str(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  // Qt takes its own options (-platform, -style, ...) out of argv here.
  fragtally::platform::Application app(argc, argv);
  QApplication::setFont(fragtally::platform::WindowFont());

  const std::vector<std::string> given(argv + 1, argv + argc);
  const fragtally::CommandLine commandLine = fragtally::ReadCommandLine(given);
  if (!commandLine.usageError.empty()) {
    return ShowStartError(commandLine.usageError + "\n" + fragtally::kCommandLineUsage);
  }
  // The data directory becomes current before the window and the setup dialog
  // exist: the setup dialog fixes the settings file's path on creation, and
  // the window's first showing saves the current directory as the start
  // directory.
  if (commandLine.dataDirectory) {
    if (const fragtally::Status entered = fragtally::EnterDataDirectory(*commandLine.dataDirectory);
        !entered.ok()) {
      return ShowStartError(entered.message());
    }
  }
  QStringList arguments;
  for (const std::string& argument : commandLine.arguments) {
    arguments.append(QString::fromLocal8Bit(argument));
  }

  try {
    fragtally::TForm1 Form1(arguments);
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
