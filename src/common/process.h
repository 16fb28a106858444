#pragma once
// What the program asks of the system about itself, implemented with the
// file-system seam for each system (file_system_posix.cpp,
// file_system_win32.cpp).

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "common/status.h"

namespace fragtally {

// This process's id.
long CurrentProcessId();

// The file name of this program ("fragtally-cli"), "" when the system does not tell.
std::string ProgramFileName();

// The folder where programs keep this user's data: $XDG_DATA_HOME, by default
// ~/.local/share, on Linux; %LOCALAPPDATA% on Windows. "" when nothing gives a place.
std::string UserDataHome();

// The UTC calendar time of seconds since 1970 (thread-safe); false when the
// system cannot express it.
bool UtcCalendar(std::int64_t seconds, std::tm* parts);

// Whether standard error is a terminal (or a console on Windows).
bool StandardErrorIsTerminal();

// The program's arguments in UTF-8: argv as given on POSIX systems; on
// Windows read from the wide command line, whatever the code page.
std::vector<std::string> ProgramArguments(int argc, const char* const* argv);

// The environment variable that names a program to open pages with instead of
// the system's default browser: it is run with the page's path as its one
// argument, and waited for. For tests, and for a user who wants another browser.
inline constexpr const char* kOpenerVariable = "FRAGTALLY_OPENER";

// Opens the file at path (a page of the web report) in the user's default
// browser: xdg-open on Linux, ShellExecuteW on Windows; or with the program
// that kOpenerVariable names. An error when the opener could not be started
// or said it failed.
Status OpenInDefaultBrowser(const std::string& path);

// Makes the console show the program's UTF-8 output as text (Windows); nothing elsewhere.
void PrepareConsole();

}  // namespace fragtally
