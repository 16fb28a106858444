#pragma once
// A count and the word it counts, the word taking an s unless the count is
// one: "1 game", "0 games", "12 kills". Every count in the system's texts is
// written this way.

#include <cstdint>
#include <string>
#include <string_view>

namespace fragtally {

std::string Plural(std::int64_t count, std::string_view word);

}  // namespace fragtally
