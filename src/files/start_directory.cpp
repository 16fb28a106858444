#include "files/start_directory.h"

#include <unistd.h>

#include <cerrno>

#include "common/file_io.h"

namespace fragtally {

namespace {

std::string& SavedStartDirectory() {
  static std::string directory;
  return directory;
}

// chdir one component at a time, for a path longer than the system lets one
// call take.
int ChangeDirectoryStepwise(const std::string& path) {
  std::size_t at = 0;
  if (!path.empty() && path[0] == '/') {
    if (::chdir("/") != 0) return -1;
    at = 1;
  }
  while (at < path.size()) {
    std::size_t end = path.find('/', at);
    if (end == std::string::npos) end = path.size();
    if (end > at && ::chdir(path.substr(at, end - at).c_str()) != 0) return -1;
    at = end + 1;
  }
  return 0;
}

}  // namespace

void SaveStartDirectory() { SavedStartDirectory() = CurrentDirectory(); }

Status RestoreStartDirectory() {
  const std::string& directory = SavedStartDirectory();
  if (directory.empty()) return Status::Ok();
  if (::chdir(directory.c_str()) == 0) return Status::Ok();
  if (errno == ENAMETOOLONG && ChangeDirectoryStepwise(directory) == 0) return Status::Ok();
  return Status::FromErrno(StatusCode::kIoError, directory, errno);
}

const std::string& StartDirectory() { return SavedStartDirectory(); }

std::string StartDirectoryOrCurrent() {
  const std::string& start = StartDirectory();
  return start.empty() ? std::string(".") : start;
}

}  // namespace fragtally
