#pragma once
// The system's texts as the window shows them: a count and the word it
// counts, "1 game", "2 games" (common/plural.h's rule, as every other text of
// the system), and the texts the core gives as bytes (failures, notes), whose
// reasons come from the system in its own encoding.

#include <QString>
#include <cstdint>
#include <string>
#include <string_view>

#include "common/plural.h"

namespace fragtally {

inline QString CountText(std::int64_t count, std::string_view word) {
  return QString::fromStdString(Plural(count, word));
}

inline QString SystemText(const std::string& text) { return QString::fromLocal8Bit(text.c_str()); }

}  // namespace fragtally
