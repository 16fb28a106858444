// fragtally-cli: the statistics pipeline without a window. It works in the
// current directory as its start directory, as the window does.

#include "cli/cli.h"

int main(int argc, char** argv) { return fragtally::cli::RunCli(argc, argv); }
