// ClassifyLine, HandleObituaryLine, RosterBuilder and the mods' readings of a
// line on arbitrary bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "parse/mod_lines.h"
#include "parse/obituary.h"
#include "parse/roster.h"
#include "parse/roster_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fragtally;
  FillCatalogue();
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);

  std::int32_t index = -1;
  std::string_view name;
  std::string_view victim;
  const int result = ClassifyLine(bytes, index, name, victim);
  if (result != kNothing) {
    // Every name is a piece of the line itself.
    const auto inside = [&](std::string_view piece) {
      return piece.empty() || (piece.data() >= bytes.data() &&
                               piece.data() + piece.size() <= bytes.data() + bytes.size());
    };
    if (!inside(name) || !inside(victim)) __builtin_trap();
  }
  // The one-pass search gives exactly what the ordered searches give.
  std::int32_t plain_index = -1;
  std::string_view plain_name;
  std::string_view plain_victim;
  if (ClassifyLineByTables(bytes, plain_index, plain_name, plain_victim) != result ||
      (result != kNothing && (plain_index != index || plain_name != name)) ||
      (result == kKillerMatch && plain_victim != victim)) {
    __builtin_trap();
  }

  // The same inside the shapes of the game's own lines, where ClassifyLine
  // answers from the line's first text and must fall back to the
  // whole search wherever that text cannot tell (names holding spaces,
  // message texts or suffixes, a suffix that does not end the line).
  {
    const std::string input(bytes);
    for (const std::string& framed :
         {"V^7 was railed by " + input + "^7", "V^7 ate " + input + "^7's rocket",
          input + "^7 ate Killer^7's grenade", "Victim^7" + input, input + "^7's rocket",
          "V^7 tried to invade " + input}) {
      std::int32_t framedIndex = -1;
      std::int32_t plainIndex = -1;
      std::string_view framedName, framedVictim, plainName, plainVictim;
      const int got = ClassifyLine(framed, framedIndex, framedName, framedVictim);
      if (ClassifyLineByTables(framed, plainIndex, plainName, plainVictim) != got ||
          (got != kNothing && (plainIndex != framedIndex || plainName != framedName)) ||
          (got == kKillerMatch && plainVictim != framedVictim)) {
        __builtin_trap();
      }
    }
  }

  // Behind a chat mark, whatever a player types credits nobody: no message
  // text can begin in front of the mark's space.
  {
    const std::string chat = "X^7: " + std::string(bytes);
    std::int32_t chat_index = -1;
    std::string_view chat_name;
    std::string_view chat_victim;
    if (ClassifyLine(chat, chat_index, chat_name, chat_victim) != kNothing) __builtin_trap();
  }

  // A mod's line becomes a shorter base line; any other line stays as it is.
  const std::string base = ExcessivePlusClientLine(bytes);
  if (IsExcessivePlusLine(bytes) ? base.size() >= bytes.size() : base != bytes) __builtin_trap();
  std::string out;
  const std::string_view piece = BaseClientPiece(bytes, out);
  if (!bytes.empty() && (piece.empty() || piece.back() != bytes.back())) __builtin_trap();

  // Each line of the input credited to one roster, then completed and freed;
  // the scan's RosterBuilder, given the same lines cut at their first NUL,
  // builds the same game record for record.
  GameRoster roster;
  RosterBuilder builder;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\n', start);
    end = end == std::string_view::npos ? bytes.size() : end + 1;
    const std::string_view line = bytes.substr(start, end - start);
    HandleObituaryLine(roster.root, line);
    builder.Credit(line.substr(0, line.find('\0')));
    start = end;
  }
  const std::int32_t players = CompleteRoster(roster.root);
  std::int32_t built = 0;
  const GameRoster game = builder.Finish(built);
  if (built != players) __builtin_trap();
  const auto same = [](const auto& a, const auto& b) {
    return std::memcmp(a.name, b.name, kNameField) == 0 && a.kills == b.kills &&
           a.suicides == b.suicides;
  };
  const PlayerRecord* other = game.root;
  WalkInOrder(roster.root, [&](PlayerRecord& p) {
    if (other == nullptr || !same(p, *other)) __builtin_trap();
    const VictimRecord* otherVictim = other->victims;
    WalkInOrder(p.victims, [&](VictimRecord& v) {
      if (otherVictim == nullptr || std::memcmp(v.name, otherVictim->name, kNameField) != 0 ||
          v.count != otherVictim->count || v.byWeapon != otherVictim->byWeapon) {
        __builtin_trap();
      }
      otherVictim = otherVictim->right;
    });
    if (otherVictim != nullptr) __builtin_trap();
    other = other->right;
  });
  if (other != nullptr) __builtin_trap();
  std::int32_t walked = 0;
  WalkInOrder(roster.root, [&](PlayerRecord& p) {
    ++walked;
    std::int32_t victims = 0;
    WalkInOrder(p.victims, [&](VictimRecord&) { ++victims; });
    if (victims < players) __builtin_trap();
  });
  if (walked != players) __builtin_trap();
  FreeRoster(roster);
  return 0;
}
