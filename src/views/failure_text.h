#pragma once
// The words in which the main window tells the user that a command failed:
// what happened, what it means for the data, and the system's own reason
// after an empty line. Plain bytes (the reason as the system gave it); the
// window turns them into its text with the local 8-bit encoding.

#include <string>
#include <string_view>

#include "common/status.h"

namespace fragtally {

// The warning of a Parse Log without a log in the configured directory.
inline constexpr std::string_view kNoLogFileText = "No log file";

// What a failed parse means for the user: what happened and why.
std::string ParseFailureText(const Status& status);

// The other failures of the window's commands.
enum class CommandFailure {
  kSettingsFallback,    // start-up could neither read nor write the settings file
  kSettingsUnreadable,  // the settings file could not be loaded
  kTotalsAfterParse,    // the games were stored, the totals not rebuilt
  kStartDirectoryLost,  // a new name, but the start directory could not be restored
  kTotalsForNewName,    // a new name, but the totals could not be rebuilt
};
std::string CommandFailureText(CommandFailure failure, const Status& status);

}  // namespace fragtally
