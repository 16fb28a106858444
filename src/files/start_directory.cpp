#include "files/start_directory.h"

#include <unistd.h>

#include <cerrno>

namespace fragtally {
namespace {
std::string& Remembered() {
  static std::string directory;
  return directory;
}
}  // namespace

void SaveStartDirectory() { Remembered() = CurrentDirectory(); }

Status RestoreStartDirectory() {
  const std::string& directory = Remembered();
  if (directory.empty()) return Status::Ok();
  if (::chdir(directory.c_str()) != 0) {
    return Status::FromErrno(StatusCode::kIoError, directory, errno);
  }
  return Status::Ok();
}

const std::string& StartDirectory() { return Remembered(); }

std::string CurrentDirectory() {
  std::string buffer(256, '\0');
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      buffer.resize(buffer.find('\0'));
      return buffer;
    }
    if (errno != ERANGE) return {};
    buffer.resize(buffer.size() * 2);
  }
}

}  // namespace fragtally
