/*
 * Finds the other processes that have a given file open by comparing device and inode numbers, so
 * a renamed file still matches. The file is examined once, then the numeric /proc entries are
 * tried in a single pass: descriptors are compared first, and the command name is read only on a
 * match. Nothing is locked, so the answer is a snapshot that may be out of date on return.
 */
#include "common/open_elsewhere.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <memory>
#include <string_view>

#include "common/file_io.h"

namespace fragtally {
namespace {

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};
using UniqueDir = std::unique_ptr<DIR, DirCloser>;

// The number a /proc entry is named by; nothing for other entries.
bool ParsePid(std::string_view name, pid_t* pid) {
  if (name.empty()) return false;
  // from_chars stops at the first non-digit without failing, so the end check is what rejects
  // "12ab"; a number too large for pid_t comes back as an error.
  const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), *pid);
  return error == std::errc() && end == name.data() + name.size() && *pid > 0;
}

std::string CommandOf(const std::string& procEntry) {
  const Result<std::string> comm = ReadWholeFile(procEntry + "/comm", StatusCode::kIoError);
  // The process may end between the descriptor match and this read; it is then still listed, with
  // an empty name.
  if (!comm.ok()) return {};
  std::string name = *comm;
  if (!name.empty() && name.back() == '\n') name.pop_back();
  return name;
}

bool HoldsOpen(const std::string& procEntry, const struct stat& file) {
  const std::string fdFolder = procEntry + "/fd";
  const UniqueDir fds(::opendir(fdFolder.c_str()));
  if (!fds) return false;  // another user's process, or one that has ended
  while (const dirent* entry = ::readdir(fds.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == "..") continue;
    struct stat target {};
    // stat follows the link to the open file itself, whatever its name now.
    if (::stat((fdFolder + "/" + std::string(name)).c_str(), &target) != 0) continue;
    // Inode numbers are unique only within one device, so both must match.
    if (target.st_dev == file.st_dev && target.st_ino == file.st_ino) return true;
  }
  return false;
}

}  // namespace

Result<std::vector<FileHolder>> ProcessesHoldingOpen(const std::string& path) {
  struct stat file {};
  if (::stat(path.c_str(), &file) != 0) {
    return Status::FromErrno(StatusCode::kIoError, path, errno);
  }
  std::vector<FileHolder> holders;
  const UniqueDir proc(::opendir("/proc"));
  if (!proc) return holders;
  const pid_t self = ::getpid();
  while (const dirent* entry = ::readdir(proc.get())) {
    pid_t pid = 0;
    if (!ParsePid(entry->d_name, &pid) || pid == self) continue;
    const std::string procEntry = "/proc/" + std::string(entry->d_name);
    if (HoldsOpen(procEntry, file)) holders.push_back({pid, CommandOf(procEntry)});
  }
  std::sort(holders.begin(), holders.end(),
            [](const FileHolder& a, const FileHolder& b) { return a.pid < b.pid; });
  return holders;
}

}  // namespace fragtally
