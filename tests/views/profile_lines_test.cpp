// The profile's lines, the words the window's strip and fragtally-cli profile share.

#include "views/profile_lines.h"

#include <gtest/gtest.h>

#include <vector>

namespace fragtally {
namespace {

// The name stands apart from the words after it, so that its colour codes or commas need no
// parsing; the text then begins with the space that joins them. A count of 1 takes the singular,
// and a K/D of 268 hundredths uses the given separator.
TEST(ProfileLinesTest, EveryLineWithItsCountsAndNames) {
  Profile p;
  p.games = 4;
  p.kills = 107;
  p.deaths = 40;
  p.suicides = 1;
  p.captures = 0;
  p.kd = 268;
  p.favouriteWeapon = Profile::Weapon{7, 106};
  p.bestGame = Profile::Game{12, 1};
  p.nemesis = Profile::Player{"^1Xa^7ero", 1};
  p.favouriteVictim = Profile::Player{"a,b", 29};
  const std::vector<ProfileLine> expected{
      {"Games", "", "4"},
      {"Kills", "", "107"},
      {"Deaths", "", "40"},
      {"Suicides", "", "1"},
      {"Captures", "", "0"},
      {"K/D", "", "2,68"},
      {"Favourite weapon", "", "Railgun (106 kills)"},
      {"Best game", "", "game 12 (1 kill)"},
      {"Nemesis", "^1Xa^7ero", " (1 death)"},
      {"Favourite victim", "a,b", " (29 kills)"},
  };
  EXPECT_EQ(ProfileLines(p, ','), expected);
  // Value puts name and text together without adding anything between them.
  EXPECT_EQ(expected[8].Value(), "^1Xa^7ero (1 death)");
}

TEST(ProfileLinesTest, WhatDoesNotExistReadsADash) {
  const std::vector<ProfileLine> lines = ProfileLines(Profile{}, '.');
  ASSERT_EQ(lines.size(), 10u);
  for (std::size_t i = 5; i < lines.size(); ++i) {
    EXPECT_EQ(lines[i].name, "") << lines[i].label;
    EXPECT_EQ(lines[i].text, kNoRatioText) << lines[i].label;
  }
  EXPECT_EQ(lines[0].text, "0");
}

}  // namespace
}  // namespace fragtally
