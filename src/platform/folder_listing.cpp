/*
 * Reads one directory, filters its entries by kind and sorts the names. File system errors arrive
 * as error codes, not exceptions: a failed opening gives an empty list, and a failure midway ends
 * the walk.
 */
#include "platform/folder_listing.h"

#include <QString>
#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/path_text.h"

namespace fragtally::platform {

std::vector<std::string> ListEntries(const std::string& directory, EntryKind kind) {
  namespace fs = std::filesystem;
  std::vector<std::string> names;
  std::error_code error;
  fs::directory_iterator it(directory, fs::directory_options::skip_permission_denied, error);
  for (; !error && it != fs::directory_iterator(); it.increment(error)) {
    std::string name = it->path().filename().native();
    std::error_code ignored;
    if (kind == EntryKind::kFolders) {
      if (it->is_directory(ignored)) names.push_back(std::move(name));
    } else if (!name.starts_with('.') && !it->is_directory(ignored)) {
      names.push_back(std::move(name));
    }
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    const int order = QString::compare(PathFromBytes(a), PathFromBytes(b), Qt::CaseInsensitive);
    // Names that differ in case alone are ordered by bytes, "Log" before "log", so the order does
    // not depend on the directory's.
    return order != 0 ? order < 0 : a < b;
  });
  return names;
}

}  // namespace fragtally::platform
