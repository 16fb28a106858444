#include "parse/log_scan.h"

#include "common/file_io.h"

namespace fragtally {
namespace {

constexpr std::string_view kLogName = "qconsole.log";

}  // namespace

std::string LogPath(std::string_view directory) {
  std::string path(directory);
  path += kPathSeparator;
  path += kLogName;
  return path;
}

Status RotateLog(const std::string& path, std::string* rotatedTo) {
  // The three digits take the place of the dot of ".log".
  const std::size_t stem = path.size() >= 4 ? path.size() - 4 : 0;
  std::string candidate = path.substr(0, stem) + "000.log";
  // Gaps are filled first. The last number is taken whether it exists or not;
  // the rename, which never replaces a file, then refuses it.
  char* const digits = candidate.data() + stem;
  while (FileExists(candidate) && std::string_view(digits, 3) != "999") {
    // Count up like an odometer: units, then tens, then hundreds.
    for (int place = 2; place >= 0 && ++digits[place] > '9'; --place) digits[place] = '0';
  }
  if (FileExists(candidate)) {
    return Status::Error(StatusCode::kNoFreeRotatedName,
                         "every name from " + path.substr(0, stem) + "000.log to " + candidate +
                             " is taken");
  }
  Status status = RenameNoReplace(path, candidate);
  if (status.ok() && rotatedTo != nullptr) *rotatedTo = candidate;
  return status;
}

}  // namespace fragtally
