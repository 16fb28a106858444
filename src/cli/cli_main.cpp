// fragtally-cli: the statistics pipeline without a window. It works in the
// current directory as its start directory, as the window does.

#include <string>
#include <vector>

#include "cli/cli.h"
#include "common/process.h"

int main(int argc, char** argv) {
  fragtally::PrepareConsole();
  const std::vector<std::string> arguments = fragtally::ProgramArguments(argc, argv);
  std::vector<const char*> pointers;
  for (const std::string& argument : arguments) pointers.push_back(argument.c_str());
  pointers.push_back(nullptr);
  return fragtally::cli::RunCli(static_cast<int>(arguments.size()), pointers.data());
}
