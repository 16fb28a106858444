#pragma once
// The sentences an import report holds for the player, where its kind of
// report carries them.

#include <string>
#include <vector>

namespace fragtally {

template <typename Report>
std::vector<std::string> ReportNotes(const Report& report) {
  if constexpr (requires { report.notes; }) {
    return std::vector<std::string>(report.notes.begin(), report.notes.end());
  } else {
    return {};
  }
}

}  // namespace fragtally
