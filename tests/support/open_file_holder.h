#pragma once
// A child process that holds a file open until the object goes, as the running
// game holds qconsole.log open.

#include <fcntl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>
#include <string>

namespace fragtally::testing {

class OpenFileHolder {
 public:
  // Forks a child that opens path for appending (as the game's log is open)
  // and waits; returns once the file is open.
  explicit OpenFileHolder(const std::string& path) {
    int ready[2];
    int release[2];
    // Not inherited by a program a test starts meanwhile: one that outlives
    // the holder would keep the release pipe open and the child waiting.
    if (::pipe2(ready, O_CLOEXEC) != 0 || ::pipe2(release, O_CLOEXEC) != 0) {
      throw std::runtime_error("pipe failed");
    }
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      ::close(ready[0]);
      ::close(release[1]);
      const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
      const char state = fd >= 0 ? 'y' : 'n';
      if (::write(ready[1], &state, 1) != 1) ::_exit(2);
      char ignored;
      while (::read(release[0], &ignored, 1) > 0) {
      }
      ::_exit(0);
    }
    ::close(ready[1]);
    ::close(release[0]);
    release_ = release[1];
    char state = 'n';
    const bool answered = ::read(ready[0], &state, 1) == 1;
    ::close(ready[0]);
    if (!answered || state != 'y') {
      Stop();
      throw std::runtime_error("the child could not open " + path);
    }
  }
  OpenFileHolder(const OpenFileHolder&) = delete;
  OpenFileHolder& operator=(const OpenFileHolder&) = delete;
  ~OpenFileHolder() { Stop(); }

  pid_t pid() const { return pid_; }

  // Closes the file: the child ends.
  void Stop() {
    if (release_ >= 0) ::close(release_);
    release_ = -1;
    if (pid_ > 0) {
      int status = 0;
      while (::waitpid(pid_, &status, 0) < 0) {
      }
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
  int release_ = -1;
};

}  // namespace fragtally::testing
