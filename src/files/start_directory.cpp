#include "files/start_directory.h"

#include "common/file_system.h"

namespace fragtally {

namespace {

std::string& SavedStartDirectory() {
  static std::string directory;
  return directory;
}

}  // namespace

void SaveStartDirectory() { SavedStartDirectory() = CurrentDirectory(); }

Status RestoreStartDirectory() {
  const std::string& directory = SavedStartDirectory();
  if (directory.empty()) return Status::Ok();
  return ChangeCurrentDirectory(directory);
}

const std::string& StartDirectory() { return SavedStartDirectory(); }

std::string StartDirectoryOrCurrent() {
  const std::string& start = StartDirectory();
  return start.empty() ? std::string(".") : start;
}

}  // namespace fragtally
