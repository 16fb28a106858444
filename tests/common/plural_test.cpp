// The counted words of every text: the s goes on every count but one.
#include "common/plural.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace fragtally {
namespace {

TEST(Plural, EveryCountButOneTakesAnS) {
  struct Case {
    std::int64_t count;
    const char* word;
    const char* text;
  };
  const Case cases[] = {
      {0, "game", "0 games"},
      {1, "game", "1 game"},
      {2, "game", "2 games"},
      {-1, "kill", "-1 kills"},
      {1, "whole game", "1 whole game"},
      {std::numeric_limits<std::int64_t>::max(), "game", "9223372036854775807 games"},
  };
  for (const Case& c : cases) EXPECT_EQ(Plural(c.count, c.word), c.text) << c.count;
}

}  // namespace
}  // namespace fragtally
