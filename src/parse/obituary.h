#pragma once
// The obituary catalogue: the fixed message texts of the game's kill, death
// and flag-capture lines, and ClassifyLine, which recognises one log line.

#include <array>
#include <cstdint>
#include <string_view>

namespace fragtally {

inline constexpr int kKillerEntries = 16;
inline constexpr int kDeathEntries = 22;
inline constexpr int kFirstCaptureEntry = 14;  // entries 14 and 15 are flag captures

// Entry i's prefix at element 2i, its suffix (empty where it has none) at 2i + 1.
// Every prefix and every death text begins with a space, part of the text.
inline constexpr std::array<std::string_view, 2 * kKillerEntries> KillerMessages = {
    " was caught by ",          "",
    " was pummeled by ",        "",
    " was machinegunned by ",   "",
    " was gunned down by ",     "",
    " ate ",                    "'s grenade",
    " was shredded by ",        "'s shrapnel",
    " ate ",                    "'s rocket",
    " almost dodged ",          "'s rocket",
    " was electrocuted by ",    "",
    " was railed by ",          "",
    " was melted by ",          "'s plasmagun",
    " was blasted by ",         "'s BFG",
    " tried to invade ",        "'s personal space",
    " was killed by ",          "",
    " captured the BLUE flag!", "",
    " captured the RED flag!",  "",
};
inline constexpr std::array<std::string_view, kDeathEntries> DeathMessages = {
    " tripped on his own grenade.",
    " tripped on her own grenade.",
    " tripped on its own grenade.",
    " blew himself up.",
    " blew herself up.",
    " blew itself up.",
    " melted himself.",
    " melted herself.",
    " melted itself.",
    " should have used a smaller gun.",
    " cratered.",
    " does a back flip into the lava.",
    " was in the wrong place.",
    " killed himself.",
    " killed herself.",
    " killed itself.",
    " suicides.",
    " was squished.",
    " sank like a rock.",
    " melted.",
    " saw the light.",
    " died.",
};

// The KillTally slot that a match of KillerMessages entry i credits.
inline constexpr std::array<int, kKillerEntries> kKillerSlot = {0, 1, 2, 3, 4, 4,  5,  5,
                                                                6, 7, 8, 9, 10, 2, 11, 11};
// The SuicideTally slot that a match of DeathMessages entry i credits.
inline constexpr std::array<int, kDeathEntries> kDeathSlot = {
    0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 4, 9, 10, 11, 11, 11, 11, 5, 7, 8, 6, 11};

// The catalogue is fixed when the program is built, and the index through
// which ClassifyLine finds its texts is built when the program starts:
// there is nothing to fill. Kept as the entry point that each parse calls;
// it does nothing.
void FillCatalogue();

enum ClassifyResult : int { kNothing = 0, kKillerMatch = 1, kDeathMatch = 2 };

// Classifies one log line (without its line break). On result 1, index is the
// KillerMessages entry, name the killer (the capturer for a capture) and victim
// the victim (the capturer again for a capture); on result 2, index is the
// DeathMessages entry and name the player who died (victim untouched); on
// result 0 no output is written. name and victim are views into line.
//
// A chat line is never a message: when the chat mark "^7: " begins in front
// of the message text that decided the result, the result is 0. (A player
// whose own name holds "^7: " loses such lines.)
//
// The tables are searched in one pass over the line: where the line's first
// text leaves no room for another but a suffix at its end, the answer for
// that text (and suffix) is known from the index; otherwise every position
// is tried against all message texts at once, which yields each text's first
// occurrence, and the table order then decides as if each text had been
// searched for in turn.
int ClassifyLine(std::string_view line, std::int32_t& index, std::string_view& name,
                 std::string_view& victim);

// The same result, found the plain way: one substring search per table entry
// in table order. The definition that ClassifyLine is checked against.
int ClassifyLineByTables(std::string_view line, std::int32_t& index, std::string_view& name,
                         std::string_view& victim);

}  // namespace fragtally
