/*
 * Turns a lifetime profile into a fixed sequence of labelled lines, so the line count stays the
 * same however little is known. Missing values get the dash of kNoRatioText, and names stay apart
 * from the words after them.
 */
#include "views/profile_lines.h"

#include <cstddef>
#include <cstdint>

#include "common/plural.h"
#include "views/figure_text.h"
#include "views/main_grids.h"

namespace fragtally {

std::vector<ProfileLine> ProfileLines(const Profile& p, char decimalSeparator) {
  const std::string none(kNoRatioText);
  const auto count = [](std::int64_t n, std::string_view what) { return Plural(n, what); };
  // The name goes into its own field and the text starts with the space before the bracket, so
  // Value() joins them without further work, as in a name followed by " (3 deaths)". Without a
  // player the name is empty and the dash is the whole value.
  const auto player = [&](std::string label, const std::optional<Profile::Player>& who,
                          std::string_view what) {
    return who ? ProfileLine{std::move(label), who->name, " (" + count(who->count, what) + ")"}
               : ProfileLine{std::move(label), "", none};
  };
  std::vector<ProfileLine> lines{
      {"Games", "", CountText(p.games)},       {"Kills", "", CountText(p.kills)},
      {"Deaths", "", CountText(p.deaths)},     {"Suicides", "", CountText(p.suicides)},
      {"Captures", "", CountText(p.captures)}, {"K/D", "", KdText(p.kd, decimalSeparator)},
  };
  // The slot is a KillTally slot, so WeaponName supplies the same word as the grid headings.
  lines.push_back({"Favourite weapon", "",
                   p.favouriteWeapon ? std::string(WeaponName(p.favouriteWeapon->slot)) + " (" +
                                           count(p.favouriteWeapon->kills, "kill") + ")"
                                     : none});
  lines.push_back({"Best game", "",
                   p.bestGame ? "game " + CountText(p.bestGame->game) + " (" +
                                    count(p.bestGame->kills, "kill") + ")"
                              : none});
  // The nemesis is counted in deaths, the favourite victim in kills.
  lines.push_back(player("Nemesis", p.nemesis, "death"));
  lines.push_back(player("Favourite victim", p.favouriteVictim, "kill"));
  return lines;
}

}  // namespace fragtally
