/*
 * Draws a percentage over itself on one terminal line, writing only when the whole percent
 * changes.
 */
#include "cli/terminal_progress.h"

#include <algorithm>
#include <iostream>
#include <utility>

#include "common/process.h"

namespace fragtally::cli {

TerminalProgress::TerminalProgress(std::string what)
    : what_(std::move(what)), shown_(StandardErrorIsTerminal()) {}

TerminalProgress::~TerminalProgress() {
  // percent_ is -1 until something is drawn, so an unused object clears nothing.
  if (shown_ && percent_ >= 0) std::cerr << "\r\033[K" << std::flush;
}

bool TerminalProgress::Report(std::uint64_t done, std::uint64_t total) {
  if (!shown_) return true;
  // The cap holds a log that outgrew total at 100; 3 of 8 gives 37.
  const int percent =
      total == 0 ? 100 : static_cast<int>(std::min<std::uint64_t>(done, total) * 100 / total);
  if (percent != percent_) {
    percent_ = percent;
    std::cerr << "\rfragtally-cli: reading " << what_ << ": " << percent << '%' << std::flush;
  }
  return true;
}

}  // namespace fragtally::cli
