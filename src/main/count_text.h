#pragma once
// A count and the word it counts as the window shows it, "1 game",
// "2 games": common/plural.h's rule, as every other text of the system.

#include <QString>
#include <cstdint>
#include <string_view>

#include "common/plural.h"

namespace fragtally {

inline QString CountText(std::int64_t count, std::string_view word) {
  return QString::fromStdString(Plural(count, word));
}

}  // namespace fragtally
