/*
 * Answers the information options, splits the arguments into data directory and rest, and creates
 * and enters that directory. InformationText and ReadCommandLine each walk the arguments but share
 * one test for what may follow "--data-dir", so they agree on what is its value. ReadCommandLine
 * returns at the first usage error, with only what it had read before that. EnterDataDirectory
 * changes the current directory of the whole process, so relative paths used afterwards start
 * there.
 */
#include "main/command_line.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace fragtally {
namespace {

constexpr std::string_view kDataDirOption = "--data-dir";

// A lone "-" is refused too; a directory whose name starts with a dash can be given as "./-x".
bool IsUsableDirectoryValue(std::string_view value) {
  return !value.empty() && value.front() != '-';
}

constexpr std::string_view kHelpText =
    "Keeps your Quake III Arena statistics: reads the game's qconsole.log, stores its games\n"
    "in games.dat and shows them, game by game and for a lifetime, in a window.\n"
    "\n"
    "Options:\n"
    "  --data-dir DIR  keep games.dat, totals.dat and fragtally.ini in DIR, created\n"
    "                  where it is missing (default: the current directory)\n"
    "  -parse          parse the log once the window has started\n"
    "  -h, --help      print this text and exit\n"
    "  --version       print the version and exit\n"
    "\n"
    "fragtally-cli does the same without a window.\n";

}  // namespace

std::optional<std::string> InformationText(std::span<const std::string> arguments,
                                           std::string_view version) {
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // In "--data-dir --help" the second argument is no usable value, so it is not skipped and the
    // help is printed.
    if (argument == kDataDirOption) {
      // Its value names a directory (one starting with "-" is a missing value).
      if (i + 1 < arguments.size() && IsUsableDirectoryValue(arguments[i + 1])) ++i;
    } else if (argument == "--help" || argument == "-h") {
      return std::string(kCommandLineUsage) + "\n\n" + std::string(kHelpText);
    } else if (argument == "--version") {
      return "fragtally " + std::string(version) + "\n";
    }
  }
  return std::nullopt;
}

CommandLine ReadCommandLine(std::span<const std::string> arguments) {
  CommandLine line;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    std::optional<std::string> value;
    if (argument == kDataDirOption) {
      if (i + 1 < arguments.size() && IsUsableDirectoryValue(arguments[i + 1])) {
        value = arguments[++i];
      } else {
        line.usageError = "--data-dir needs a directory.";
        return line;
      }
    } else if (argument.starts_with(kDataDirOption) &&
               argument.substr(kDataDirOption.size()).starts_with('=')) {
      // The '=' is required right after the option, so "--data-directory" is not taken for it and
      // goes to the remaining arguments. The + 1 steps over the '='.
      value = std::string(argument.substr(kDataDirOption.size() + 1));
      if (value->empty()) {
        line.usageError = "--data-dir needs a directory.";
        return line;
      }
    } else {
      line.arguments.emplace_back(argument);
      continue;
    }
    // Reached by both spellings, so "--data-dir a --data-dir=a" is an error although the directory
    // is the same.
    if (line.dataDirectory) {
      line.usageError = "--data-dir may be given only once.";
      return line;
    }
    line.dataDirectory = std::move(value);
  }
  return line;
}

Status EnterDataDirectory(const std::string& directory) {
  if (directory.empty()) {
    return Status::Error(StatusCode::kIoError, "The data directory has no name.");
  }
  const std::string what = "The data directory " + directory;
  // Each prefix that ends before a '/' is a parent. One that is there makes
  // mkdir fail with EEXIST, or with EACCES or EROFS where it may not be
  // written; a file in the way is left to the next step or to chdir.
  for (std::size_t end = directory.find('/', 1);; end = directory.find('/', end + 1)) {
    // The search starts at 1 so that a leading '/' gives no empty prefix: "/a/b" yields "/a", then
    // "/a/b" when find returns npos. A doubled slash, as in "a//b", only repeats a directory that
    // exists by then ("a/").
    const std::string prefix = directory.substr(0, end);
    if (::mkdir(prefix.c_str(), S_IRWXU) != 0) {
      // Saved before stat, which may overwrite errno; the message must give the reason mkdir
      // failed.
      const int err = errno;
      struct stat st {};
      if (err != EEXIST && !(::stat(prefix.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        return Status::FromErrno(StatusCode::kIoError, what + " could not be created", err);
      }
    }
    if (end == std::string::npos) break;
  }
  // The only step that changes the current directory, and the last one, so an earlier failure
  // leaves it alone. Directories created before a failure stay.
  if (::chdir(directory.c_str()) != 0) {
    return Status::FromErrno(StatusCode::kIoError, what + " could not be entered", errno);
  }
  return Status::Ok();
}

}  // namespace fragtally
