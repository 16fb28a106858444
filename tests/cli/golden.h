#pragma once
// The companion's golden outputs (tests/cli/golden): what a command must
// print, byte for byte.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/temp_dir.h"

namespace fragtally::testing {

// The golden file's content; with FRAGTALLY_UPDATE_GOLDEN=1, actual is
// written there first.
inline std::string Golden(const std::string& name, const std::string& actual) {
  const std::filesystem::path path = std::filesystem::path(FRAGTALLY_GOLDEN_DIR) / name;
  const char* update = std::getenv("FRAGTALLY_UPDATE_GOLDEN");
  if (update != nullptr && std::string(update) == "1") WriteFileBytes(path, actual);
  EXPECT_TRUE(std::filesystem::exists(path)) << path;
  return ReadFileBytes(path);
}

}  // namespace fragtally::testing
