#pragma once
// One scratch directory per fuzzing process, made current at first use.

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

namespace fragtally::fuzz {

inline void EnterScratchDirectory() {
  static const bool entered = [] {
    char pattern[] = "/tmp/fragtally-fuzz-XXXXXX";
    if (mkdtemp(pattern) == nullptr || chdir(pattern) != 0) __builtin_trap();
    return true;
  }();
  (void)entered;
}

inline void WriteFile(const char* name, const std::uint8_t* data, std::size_t size) {
  std::FILE* f = std::fopen(name, "wb");
  if (f == nullptr) __builtin_trap();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) __builtin_trap();
  std::fclose(f);
}

}  // namespace fragtally::fuzz
