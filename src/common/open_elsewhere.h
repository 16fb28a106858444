#pragma once
// Whether another process holds a file open. The game keeps qconsole.log open
// while it runs, and goes on writing into the same file after it was renamed:
// a parse must not move a log that is still being written.

#include <string>
#include <vector>

#include "common/status.h"

namespace fragtally {

struct FileHolder {
  long pid = 0;         // 0 where the system does not tell which process
  std::string command;  // the process's name (/proc/<pid>/comm), "" when it cannot be read
};

// The processes other than this one that hold the file at path open, by
// process id. On Linux: every /proc/<pid>/fd/* that leads to the same file
// (device and inode); a process whose descriptors may not be read is passed
// over, so the answer covers what this user may see. An error only when path
// itself cannot be examined; without /proc the answer is empty. On Windows,
// where a process that writes a file can keep others from sharing it for
// writing, one holder with pid 0 when an open that denies writers fails with
// a sharing violation.
Result<std::vector<FileHolder>> ProcessesHoldingOpen(const std::string& path);

}  // namespace fragtally
