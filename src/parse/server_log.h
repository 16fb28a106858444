#pragma once
// Reading a dedicated server's log: games.log (every line after a clock such
// as "  1:23 ") or the server's qconsole.log (the same lines without the
// clock, plus "broadcast: print" lines). Every death is credited exactly as
// the game's client credits the obituary line that it prints for that death:
// a Kill line becomes that line, byte for byte, and is credited through the
// same RosterBuilder as the client log's lines, so a server's games count as
// a player's own console counts them.
//
// Pure: the bytes come in through Feed, games go out through a callback, and
// no file is opened here.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include <map>

#include "common/status.h"
#include "parse/game_facts.h"
#include "parse/roster.h"
#include "parse/roster_builder.h"

namespace fragtally {

// The client numbers a game can have (0 to 63); any other killer number, such
// as 1022 for the world, means that no player did it.
inline constexpr std::uint32_t kMaxClients = 64;

// The means of death by their names in a Kill line. The numbers in the line
// differ between game builds; the names do not.
enum class MeansOfDeath {
  kUnknown,
  kShotgun,
  kGauntlet,
  kMachinegun,
  kGrenade,
  kGrenadeSplash,
  kRocket,
  kRocketSplash,
  kPlasma,
  kPlasmaSplash,
  kRailgun,
  kLightning,
  kBfg,
  kBfgSplash,
  kWater,
  kSlime,
  kLava,
  kCrush,
  kTelefrag,
  kFalling,
  kSuicide,
  kTargetLaser,
  kTriggerHurt,
  kGrapple,
  kNail,
  kChaingun,
  kProximityMine,
  kKamikaze,
  kJuiced,
};

// "MOD_RAILGUN" gives kRailgun; a name not in the list gives kUnknown.
MeansOfDeath MeansOfDeathByName(std::string_view name);

// The line without its leading clock: spaces, digits, ':', two digits and
// one space; a line that does not begin so is returned whole.
std::string_view StripClock(std::string_view line);

// The obituary line (without its line break) that the client prints when
// client `killer` kills client `victim`: the victim's name cut to 29 bytes,
// "^7", a space and the message; in a message that names the killer, the
// killer's name cut to 29 bytes and "^7".
std::string ClientObituary(std::uint32_t killer, std::uint32_t victim, MeansOfDeath means,
                           std::string_view killerName, std::string_view victimName);

// What the reading of one game met besides its roster.
struct ServerGameReading {
  std::int32_t kills = 0;         // Kill lines credited
  std::int32_t unknownKills = 0;  // of them, by a means of death this game does not know
  std::string firstUnknownMeans;  // the first such means as the line names it (may be empty)
};

// Called for every game that closes with players: the completed roster
// (players in name order, each with playerCount victim entries) and the log
// offset at which the next parse may start once this game is stored.
using StoreServerGame =
    std::function<Status(const PlayerRecord* roster, std::int32_t playerCount, std::uint64_t end)>;

// Cuts a server log into games. Lines end at LF and are taken whole, whatever
// their length; every CR byte is dropped; a last line without LF is held back
// until its LF comes, and is never handled otherwise. "InitGame:" opens a
// game (closing one still open, as a server that went down writes no
// "ShutdownGame:"), "ShutdownGame:" closes it; lines outside a game are
// ignored, and a game without players is not handed to store.
class ServerLogParser {
 public:
  // start: the log offset of the first byte that Feed will be given.
  ServerLogParser(std::uint64_t start, StoreServerGame store);

  // Handles the whole lines in the next bytes of the log. Stops at the first
  // failure of store and returns it; every later Feed returns it again.
  Status Feed(std::string_view bytes);

  // Where the next parse of the log starts, once the games handed to store
  // are stored: the "InitGame:" line of the game still open, or else the end
  // of the last whole line fed.
  std::uint64_t resumeOffset() const { return open_ ? openStart_ : consumed_; }
  // Whether a game is open (it is not stored: the next parse reads it again).
  bool gameOpen() const { return open_; }
  // Whether an "InitGame:" line was fed, and whether a kill or a flag capture
  // was credited to a game.
  bool sawGameStart() const { return sawGameStart_; }
  bool sawKillOrCapture() const { return creditedAny_; }
  // The game being read; while store runs, the game handed to it.
  const ServerGameReading& game() const { return game_; }
  // While store runs, the facts of the game handed to it: map, game type,
  // server name, "Exit:" text, team score, and each player's team, bot flag,
  // key, score and team kills, in the roster's order. Where it came from and
  // when it was stored are the import's to say.
  const GameFacts& facts() const { return facts_; }

 private:
  Status HandleLine(std::string_view line, std::uint64_t start, std::uint64_t end);
  Status CloseGame(std::uint64_t end);
  void HandleKill(std::string_view rest);
  void HandleUserinfo(std::string_view rest);
  void HandleBroadcast(std::string_view rest);
  void HandleConnect(std::string_view rest);
  void HandleClientUserinfo(std::string_view rest);
  void HandleScore(std::string_view rest);
  void HandleTeamScore(std::string_view rest);
  void FillPlayerFacts(const PlayerRecord* roster);
  // Credits an obituary line and its line break, read as a C string.
  void CreditObituary(std::string_view line);

  // What the last ClientUserinfoChanged line carrying a name said.
  struct NameFacts {
    std::optional<Team> team;
    bool bot = false;
    std::optional<std::string> key;
  };

  StoreServerGame store_;
  Status failed_;
  std::uint64_t consumed_;  // offset just past the last whole line
  std::string partial_;     // the bytes of a line whose LF has not come yet
  std::string clean_;       // scratch: a line without its CRs
  bool open_ = false;
  std::uint64_t openStart_ = 0;  // offset of the open game's "InitGame:" line
  RosterBuilder roster_;
  std::array<std::optional<std::string>, kMaxClients> names_;
  std::string obituary_;  // scratch: the obituary line credited
  std::string modLine_;   // scratch: a mod's line as the base game writes it
  bool sawGameStart_ = false;
  bool creditedAny_ = false;
  ServerGameReading game_;
  GameFacts facts_;
  std::string serverTime_;  // a "ServerTime:" line met outside a game, for the next one
  std::array<std::optional<Team>, kMaxClients> teams_;
  std::array<std::optional<std::string>, kMaxClients> keys_;  // from connect lines
  std::map<std::string, NameFacts, std::less<>> byName_;
  std::map<std::string, std::int32_t, std::less<>> scores_;     // by the client's name
  std::map<std::string, std::int32_t, std::less<>> teamKills_;  // by the obituary's name
};

}  // namespace fragtally
