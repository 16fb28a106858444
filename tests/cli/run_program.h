#pragma once
// Runs a program in the current directory and collects what it wrote and how
// it ended; or starts it and leaves the ending to the test.

#include <fcntl.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "support/temp_dir.h"

namespace fragtally::testing {

struct ProgramRun {
  int exitCode = -1;  // -1 when a signal ended it
  int signal = 0;
  std::string out;
  std::string err;
};

// Starts program with args, stdout and stderr going to the given files, and
// extra "NAME=value" entries added to its environment. A traced program
// stops before it starts, for the caller to trace it. beforeExec runs in the
// child just before the program replaces it (limits, another user); it may
// only make async-signal-safe calls, and returns false to give up (exit 125).
inline pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                          const std::string& outFile, const std::string& errFile,
                          const std::vector<std::string>& environment = {}, bool traced = false,
                          const std::function<bool()>& beforeExec = {}) {
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  // The program never sees the home of whoever runs the tests: a data folder
  // or a game found there would change what it does. A test that wants a home
  // names one in environment, which comes after these.
  const std::string noHome = (std::filesystem::current_path() / ".no-home").string();
  std::string isolatedHome = "HOME=" + noHome;
  const pid_t pid = ::fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (out < 0 || err < 0) ::_exit(127);
    ::dup2(out, 1);
    ::dup2(err, 2);
    ::unsetenv("XDG_DATA_HOME");
    ::unsetenv("XDG_CONFIG_HOME");
    ::putenv(isolatedHome.data());
    for (const auto& entry : environment) ::putenv(const_cast<char*>(entry.c_str()));
    if (beforeExec && !beforeExec()) ::_exit(125);
    if (traced) {
      if (::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr) != 0) ::_exit(126);
      ::raise(SIGSTOP);
    }
    ::execv(program.c_str(), argv.data());
    ::_exit(127);
  }
  return pid;
}

inline ProgramRun WaitForProgram(pid_t pid, const std::string& outFile,
                                 const std::string& errFile) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  ProgramRun run;
  if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) run.signal = WTERMSIG(status);
  run.out = ReadFileBytes(outFile);
  run.err = ReadFileBytes(errFile);
  ::unlink(outFile.c_str());
  ::unlink(errFile.c_str());
  return run;
}

// The captured output goes to files beside the current directory's content,
// under names no test uses for anything else.
inline ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                             const std::vector<std::string>& environment = {},
                             const std::function<bool()>& beforeExec = {}) {
  const std::string out = ".program.out";
  const std::string err = ".program.err";
  return WaitForProgram(StartProgram(program, args, out, err, environment, false, beforeExec), out,
                        err);
}

// Runs program under ptrace and kills it with SIGKILL just before its system
// call number stopAt (counted from 0 after it started) would run; a negative
// stopAt lets it run to its end. beforeCall, if given, sees every call's
// number while the program waits in front of it. Returns how many system
// calls it entered, or -1 when tracing is not possible here.
inline long RunUntilSystemCall(const std::string& program, const std::vector<std::string>& args,
                               long stopAt, const std::string& outFile, const std::string& errFile,
                               const std::function<void(long)>& beforeCall = {}) {
  const pid_t pid = StartProgram(program, args, outFile, errFile, {}, true);
  int status = 0;
  if (::waitpid(pid, &status, 0) != pid || !WIFSTOPPED(status)) return -1;
  const long options = PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL;
  if (::ptrace(PTRACE_SETOPTIONS, pid, nullptr, options) != 0) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
    return -1;
  }
  bool started = false;  // past the exec
  bool inCall = false;
  long calls = 0;
  int signal = 0;
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, pid, nullptr, signal) != 0) break;
    signal = 0;
    if (::waitpid(pid, &status, 0) != pid || WIFEXITED(status) || WIFSIGNALED(status)) break;
    const int stop = WSTOPSIG(status);
    if (stop == (SIGTRAP | 0x80)) {
      if (!started) continue;
      inCall = !inCall;
      if (!inCall) continue;
      if (beforeCall) beforeCall(calls);
      if (calls++ == stopAt) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        break;
      }
    } else if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXEC << 8))) {
      started = true;
      inCall = true;  // the exec's own return comes next
    } else if (stop != SIGSTOP || started) {
      signal = stop;
    }
  }
  return calls;
}

}  // namespace fragtally::testing
