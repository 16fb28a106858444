#pragma once
// A parse's progress on standard error, as "fragtally-cli: reading LOG: 42%",
// rewritten in place; shown only when standard error is a terminal, so that
// scripts and logs never see it.

#include <cstdint>
#include <string>

namespace fragtally::cli {

class TerminalProgress {
 public:
  // what names the log in the line.
  explicit TerminalProgress(std::string what);
  ~TerminalProgress();  // clears the line it drew
  TerminalProgress(const TerminalProgress&) = delete;
  TerminalProgress& operator=(const TerminalProgress&) = delete;

  // Redraws the line when the share read has changed; always true (a
  // terminal parse is not cancelled from here).
  bool Report(std::uint64_t done, std::uint64_t total);

 private:
  std::string what_;
  bool shown_;
  int percent_ = -1;
};

}  // namespace fragtally::cli
