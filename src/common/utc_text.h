#pragma once
// A moment as the calendar's UTC text, the same on every machine: no time
// zone, no C library's locale.

#include <cstdint>
#include <string>

namespace fragtally {

// "2026-12-17T22:06:05Z" for seconds since 1970-01-01 00:00 UTC.
std::string UtcText(std::int64_t seconds);

}  // namespace fragtally
