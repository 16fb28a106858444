/*
 * Turns a failed parse or command into the text shown to the user. Each public function picks a
 * fixed sentence by its code, then appends the status's own message after an empty line if there
 * is one. The sentences also say what became of the games, the log or the totals, so they must
 * stay in step with what the failing operation really leaves behind.
 */
#include "views/failure_text.h"

namespace fragtally {
namespace {

// The system's own reason, after an empty line; nothing when it gave none.
std::string Details(const Status& status) {
  return status.message().empty() ? std::string() : "\n\n" + status.message();
}

// The views returned point at string literals, which live as long as the program, so handing them
// out without a copy is sound.
std::string_view ParseFailureWhat(StatusCode code) {
  switch (code) {
    case StatusCode::kLogNotReadable:
      return "The log could not be read, so no game was stored and the log was left where it "
             "was.";
    case StatusCode::kArchiveNotWritable:
      return "The games could not be stored, because the archive could not be written. No game "
             "was stored and the log was left where it was.";
    case StatusCode::kArchiveDamaged:
      return "The games could not be stored, because the archive games.dat is damaged: it counts "
             "games it does not hold whole. No game was stored and the log was left where it was.";
    case StatusCode::kNoFreeRotatedName:
      return "The log was not parsed: qconsole000.log to qconsole999.log all exist beside it, so "
             "it cannot be moved out of the way. No game was stored. Move the old logs elsewhere "
             "and parse again.";
    case StatusCode::kRenameRefused:
      return "The log could not be renamed to its new name, so no game was stored and the log "
             "was left where it was.";
    case StatusCode::kDataFolderBusy:
      return "The log was not parsed, because another fragtally is storing games in this data "
             "folder. No game was stored and the log was left where it was.";
    case StatusCode::kServerLogGiven:
      return "This is a dedicated server's log, not the game's own console log: it holds "
             "\"InitGame:\" and \"Kill:\" lines. No game was stored and the log was left where it "
             "was; parse it with Parse Server Log.";
    // For any code not listed above; it says nothing of where the log now lies, as the other
    // sentences mostly do.
    default: return "The log was not parsed. No game was stored.";
  }
}

std::string_view CommandFailureWhat(CommandFailure failure) {
  switch (failure) {
    case CommandFailure::kSettingsFallback:
      return "The settings file could not be read or written; the defaults are used.";
    case CommandFailure::kSettingsUnreadable: return "The settings file could not be read.";
    // Unlike the parse failures above, this one comes after the games are stored, and the text
    // must say so.
    case CommandFailure::kTotalsAfterParse:
      return "The games were stored, but the lifetime totals could not be rebuilt.";
    case CommandFailure::kStartDirectoryLost:
      return "The start directory could not be made current again, so the lifetime totals were "
             "not rebuilt.";
    case CommandFailure::kTotalsForNewName:
      return "The lifetime totals could not be rebuilt for the new name.";
  }
  // Reached only by a value that matches no case; the text is then just the status's details, or
  // empty without a message.
  return {};
}

}  // namespace

std::string ParseFailureText(const Status& status) {
  // The view is made a std::string first so that + can append the details to it.
  return std::string(ParseFailureWhat(status.code())) + Details(status);
}

std::string CommandFailureText(CommandFailure failure, const Status& status) {
  return std::string(CommandFailureWhat(failure)) + Details(status);
}

}  // namespace fragtally
