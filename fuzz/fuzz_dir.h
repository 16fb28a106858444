#pragma once
// One scratch directory per fuzzing process, made current at first use, under
// $TMPDIR (else /tmp), and removed when the process ends normally.

#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace fragtally::fuzz {

inline void EnterScratchDirectory() {
  static const bool entered = [] {
    static std::string path;
    const char* base = std::getenv("TMPDIR");
    path = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/fragtally-fuzz-XXXXXX";
    if (mkdtemp(path.data()) == nullptr || chdir(path.c_str()) != 0) __builtin_trap();
    std::atexit([] {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    });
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
