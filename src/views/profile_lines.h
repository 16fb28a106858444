#pragma once
// The lifetime profile as lines of words: what the window's Progress page
// shows in its strip and what fragtally-cli profile prints, from one place.

#include <string>
#include <string_view>
#include <vector>

#include "stats/insights.h"
#include "views/figure_text.h"

namespace fragtally {

// One line: its label ("Best game") and its value ("game 4 (104 kills)").
// Where the value starts with a player's name, name holds it (bytes, colour
// codes kept) and text what follows it, so that a display can draw the name
// in its colours; otherwise name is empty and text is the whole value.
struct ProfileLine {
  std::string label;
  std::string name;
  std::string text;

  std::string Value() const { return name + text; }
  bool operator==(const ProfileLine&) const = default;
};

// Games, Kills, Deaths, Suicides, Captures, K/D, Favourite weapon, Best game,
// Nemesis, Favourite victim, in this order. A value that does not exist reads
// kNoRatioText; counts read "1 kill", "2 kills".
std::vector<ProfileLine> ProfileLines(const Profile& profile, char decimalSeparator);

}  // namespace fragtally
