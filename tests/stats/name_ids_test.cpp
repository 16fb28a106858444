// The ids of names met in a walk: one per distinct run of bytes, the same at
// every later lookup, kept as the table grows.

#include "stats/name_ids.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fragtally {
namespace {

// Every length a stored name can have (0 to 63 bytes), and for each, the name
// with one byte changed at each position: names that differ in a single byte
// anywhere, Latin-1 and colour codes among them.
std::vector<std::string> NamesOneByteApart() {
  std::vector<std::string> names;
  for (std::size_t length = 0; length <= 63; ++length) {
    std::string base;
    for (std::size_t i = 0; i < length; ++i) base += "^1Bot\xE9"[i % 6];
    names.push_back(base);
    for (std::size_t i = 0; i < length; ++i) {
      std::string changed = base;
      changed[i] = static_cast<char>(changed[i] ^ 0x01);
      names.push_back(changed);
      changed[i] = '\xFF';
      names.push_back(changed);
    }
  }
  return names;
}

TEST(NameIdsTest, EachDistinctNameHasItsOwnIdForGood) {
  std::vector<std::string> names = NamesOneByteApart();
  // Some names come twice in the list; they must share their id.
  names.push_back(names[5]);
  names.push_back(names[1000]);
  NameIds ids;
  std::vector<std::uint32_t> first;
  for (const std::string& name : names) first.push_back(ids.IdOf(name));

  std::vector<std::string> byId;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (first[i] == byId.size()) {
      byId.push_back(names[i]);  // a new name takes the next id
    } else {
      ASSERT_LT(first[i], byId.size()) << i;
      EXPECT_EQ(byId[first[i]], names[i]) << "two names share id " << first[i];
    }
  }
  EXPECT_EQ(byId.size(), names.size() - 2) << "only the repeated names share";
  ASSERT_EQ(ids.size(), byId.size());
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(ids.IdOf(names[i]), first[i]) << "after the table grew, " << i;
    EXPECT_EQ(ids.NameOf(first[i]), names[i]);
  }
  EXPECT_EQ(ids.size(), byId.size()) << "lookups of known names add none";
}

}  // namespace
}  // namespace fragtally
