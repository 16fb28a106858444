#pragma once
// fragtally's command line, read before any window exists: "--data-dir DIR"
// names the directory that holds games.dat, totals.dat and fragtally.ini;
// every other argument is left, in its order, for the main window, which acts
// on a lone "-parse". "--help" and "--version" are answered on standard
// output before anything else happens. Display-free: the entry shows the
// errors.

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "common/status.h"

namespace fragtally {

struct CommandLine {
  // DIR of "--data-dir DIR" or "--data-dir=DIR"; none: the current directory
  // stays the start directory.
  std::optional<std::string> dataDirectory;
  // The arguments that are not the data directory's, in their order.
  std::vector<std::string> arguments;
  // Why the command line is not usable, in one sentence; empty when it is.
  std::string usageError;
};

// The usage line that an error box shows below a usage error.
inline constexpr const char* kCommandLineUsage = "Usage: fragtally [--data-dir DIR] [-parse]";

// The text "--help" (or "-h") and "--version" print, for the first of them on
// the command line; none when neither is given. The value of a
// "--data-dir DIR" is a directory, never one of them. The program prints the
// text and exits with 0 before any window, toolkit or file exists.
[[nodiscard]] std::optional<std::string> InformationText(std::span<const std::string> arguments,
                                                         std::string_view version);

// Reads the arguments after the program name. "--data-dir" needs a non-empty
// value that does not start with "-" (so that "--data-dir -parse" is a
// forgotten directory, not a directory named "-parse"; "--data-dir=-x" still
// names one) and may be given once.
[[nodiscard]] CommandLine ReadCommandLine(std::span<const std::string> arguments);

// Creates directory where it is missing, with its missing parents (each with
// mode 0700: the data is the player's own), and makes it the current
// directory. A failure names the directory and the system's reason, and
// leaves the current directory as it was.
Status EnterDataDirectory(const std::string& directory);

}  // namespace fragtally
