#pragma once
// Whether another process holds a file open. The game keeps qconsole.log open
// while it runs, and goes on writing into the same file after it was renamed:
// a parse must not move a log that is still being written.

#include <sys/types.h>

#include <string>
#include <vector>

#include "common/status.h"

namespace fragtally {

struct FileHolder {
  pid_t pid = 0;
  std::string command;  // the process's name (/proc/<pid>/comm), "" when it cannot be read
};

// The processes other than this one that hold the file at path open, by
// process id. On Linux: every /proc/<pid>/fd/* that leads to the same file
// (device and inode); a process whose descriptors may not be read is passed
// over, so the answer covers what this user may see. An error only when path
// itself cannot be examined; without /proc the answer is empty.
Result<std::vector<FileHolder>> ProcessesHoldingOpen(const std::string& path);

}  // namespace fragtally
