/*
 * Turns failures into text: FromErrno builds the message from an error number, and ToString puts
 * the code's fixed name before it. The error number arrives as an argument, so callers must take
 * errno before another call can change it.
 */
#include "common/status.h"

#include <cstring>

namespace fragtally {

Status Status::FromErrno(StatusCode code, const std::string& what, int err) {
  return Status(code, what + ": " + std::strerror(err));
}

std::string Status::ToString() const {
  // Any message is dropped here, even one given to Error together with kOk.
  if (ok()) return "ok";
  return std::string(StatusCodeName(code_)) + ": " + message_;
}

const char* StatusCodeName(StatusCode code) {
  // Without a default case, compilers that check enum switches can warn when a new code has no
  // name here.
  switch (code) {
    case StatusCode::kOk: return "ok";
    case StatusCode::kNoLogFile: return "no log file";
    case StatusCode::kLogNotReadable: return "log not readable";
    case StatusCode::kArchiveNotWritable: return "archive not writable";
    case StatusCode::kArchiveNotReadable: return "archive not readable";
    case StatusCode::kArchiveDamaged: return "archive damaged";
    case StatusCode::kNoFreeRotatedName: return "no free rotated name";
    case StatusCode::kRenameRefused: return "rename refused";
    case StatusCode::kSettingsNotReadable: return "settings not readable";
    case StatusCode::kSettingsNotWritable: return "settings not writable";
    case StatusCode::kPathTooLong: return "path too long";
    case StatusCode::kIoError: return "i/o error";
    case StatusCode::kCancelled: return "cancelled";
    case StatusCode::kDataFolderBusy: return "data folder busy";
    case StatusCode::kNoArchive: return "no archive";
    case StatusCode::kServerLogGiven: return "server log given";
  }
  return "unknown";
}

}  // namespace fragtally
