#include "parse/server_log.h"

#include <charconv>
#include <utility>

#include "parse/mod_lines.h"
#include "parse/obituary.h"

namespace fragtally {
namespace {

constexpr std::string_view kInitGame = "InitGame:";
constexpr std::string_view kShutdownGame = "ShutdownGame:";
constexpr std::string_view kUserinfo = "ClientUserinfoChanged: ";
constexpr std::string_view kKill = "Kill: ";
constexpr std::string_view kBroadcast = "broadcast: print \"";
constexpr std::string_view kBroadcastEnd = "\\n\"";  // a backslash, an n and the quote
constexpr std::string_view kConnect = "ClientConnect: ";
constexpr std::string_view kClientUserinfo = "ClientUserinfo: ";  // Urban Terror
constexpr std::string_view kExit = "Exit: ";
constexpr std::string_view kScore = "score: ";
constexpr std::string_view kRedScore = "red:";
constexpr std::string_view kServerTime = "ServerTime:";  // OSP

// The client keeps a name in 32 bytes: 29 of the name, then "^7" and the NUL.
constexpr std::size_t kObituaryName = 29;

struct NamedMeans {
  std::string_view name;
  MeansOfDeath means;
};
constexpr NamedMeans kMeansNames[] = {
    {"MOD_UNKNOWN", MeansOfDeath::kUnknown},
    {"MOD_SHOTGUN", MeansOfDeath::kShotgun},
    {"MOD_GAUNTLET", MeansOfDeath::kGauntlet},
    {"MOD_MACHINEGUN", MeansOfDeath::kMachinegun},
    {"MOD_GRENADE", MeansOfDeath::kGrenade},
    {"MOD_GRENADE_SPLASH", MeansOfDeath::kGrenadeSplash},
    {"MOD_ROCKET", MeansOfDeath::kRocket},
    {"MOD_ROCKET_SPLASH", MeansOfDeath::kRocketSplash},
    {"MOD_PLASMA", MeansOfDeath::kPlasma},
    {"MOD_PLASMA_SPLASH", MeansOfDeath::kPlasmaSplash},
    {"MOD_RAILGUN", MeansOfDeath::kRailgun},
    {"MOD_LIGHTNING", MeansOfDeath::kLightning},
    {"MOD_BFG", MeansOfDeath::kBfg},
    {"MOD_BFG_SPLASH", MeansOfDeath::kBfgSplash},
    {"MOD_WATER", MeansOfDeath::kWater},
    {"MOD_SLIME", MeansOfDeath::kSlime},
    {"MOD_LAVA", MeansOfDeath::kLava},
    {"MOD_CRUSH", MeansOfDeath::kCrush},
    {"MOD_TELEFRAG", MeansOfDeath::kTelefrag},
    {"MOD_FALLING", MeansOfDeath::kFalling},
    {"MOD_SUICIDE", MeansOfDeath::kSuicide},
    {"MOD_TARGET_LASER", MeansOfDeath::kTargetLaser},
    {"MOD_TRIGGER_HURT", MeansOfDeath::kTriggerHurt},
    {"MOD_GRAPPLE", MeansOfDeath::kGrapple},
    {"MOD_NAIL", MeansOfDeath::kNail},
    {"MOD_CHAINGUN", MeansOfDeath::kChaingun},
    {"MOD_PROXIMITY_MINE", MeansOfDeath::kProximityMine},
    {"MOD_KAMIKAZE", MeansOfDeath::kKamikaze},
    {"MOD_JUICED", MeansOfDeath::kJuiced},
};

// The client's messages are the catalogue's texts (parse/obituary.h); these
// pick the entry that it prints for a means of death.
constexpr int kNoEntry = -1;

// The death entry of the message that names only the victim, whoever the
// killer is; kNoEntry for a means that names a killer.
int SingleMessage(MeansOfDeath means) {
  switch (means) {
    case MeansOfDeath::kSuicide: return 16;      // " suicides."
    case MeansOfDeath::kFalling: return 10;      // " cratered."
    case MeansOfDeath::kCrush: return 17;        // " was squished."
    case MeansOfDeath::kWater: return 18;        // " sank like a rock."
    case MeansOfDeath::kSlime: return 19;        // " melted."
    case MeansOfDeath::kLava: return 11;         // " does a back flip into the lava."
    case MeansOfDeath::kTargetLaser: return 20;  // " saw the light."
    case MeansOfDeath::kTriggerHurt: return 12;  // " was in the wrong place."
    default: return kNoEntry;
  }
}

// The death entry of a player who killed himself; it takes the place of the one above.
int SelfKillMessage(MeansOfDeath means) {
  switch (means) {
    case MeansOfDeath::kGrenadeSplash: return 0;  // " tripped on his own grenade."
    case MeansOfDeath::kRocketSplash: return 3;   // " blew himself up."
    case MeansOfDeath::kPlasmaSplash: return 6;   // " melted himself."
    case MeansOfDeath::kBfgSplash: return 9;      // " should have used a smaller gun."
    default: return 13;                           // " killed himself."
  }
}

// The death entry of a death that no client caused.
constexpr int kDiedEntry = 21;  // " died."

// The killer entry of a message that names the killer. The base game's
// client knows no message of the expansion's weapons: they fall to "was
// killed by".
int TwoPlayer(MeansOfDeath means) {
  switch (means) {
    case MeansOfDeath::kGrapple: return 0;
    case MeansOfDeath::kGauntlet: return 1;
    case MeansOfDeath::kMachinegun: return 2;
    case MeansOfDeath::kShotgun: return 3;
    case MeansOfDeath::kGrenade: return 4;
    case MeansOfDeath::kGrenadeSplash: return 5;
    case MeansOfDeath::kRocket: return 6;
    case MeansOfDeath::kRocketSplash: return 7;
    case MeansOfDeath::kPlasma:
    case MeansOfDeath::kPlasmaSplash: return 10;
    case MeansOfDeath::kRailgun: return 9;
    case MeansOfDeath::kLightning: return 8;
    case MeansOfDeath::kBfg:
    case MeansOfDeath::kBfgSplash: return 11;
    case MeansOfDeath::kTelefrag: return 12;
    default: return 13;
  }
}

// Reads an unsigned decimal number at the front of text and removes it.
std::optional<std::uint32_t> TakeNumber(std::string_view& text) {
  std::uint32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

// A signed decimal number at the front of text, removed.
std::optional<std::int32_t> TakeSigned(std::string_view& text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  text.remove_prefix(static_cast<std::size_t>(end - text.data()));
  return value;
}

void SkipSpaces(std::string_view& text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
}

bool TakePrefix(std::string_view& text, std::string_view prefix) {
  if (!text.starts_with(prefix)) return false;
  text.remove_prefix(prefix.size());
  return true;
}

// The value of key in an info string ("\key\value\key\value", the leading
// backslash optional), as the game looks it up; empty when the key is missing.
std::string_view InfoValue(std::string_view info, std::string_view key) {
  if (!info.empty() && info.front() == '\\') info.remove_prefix(1);
  while (!info.empty()) {
    const std::size_t keyEnd = info.find('\\');
    if (keyEnd == std::string_view::npos) return {};
    const std::string_view thisKey = info.substr(0, keyEnd);
    info.remove_prefix(keyEnd + 1);
    const std::size_t valueEnd = info.find('\\');
    const std::string_view value = info.substr(0, valueEnd);
    if (thisKey == key) return value;
    if (valueEnd == std::string_view::npos) return {};
    info.remove_prefix(valueEnd + 1);
  }
  return {};
}

// The player key a line's info string gives: OpenArena's "id", else
// "cl_guid", else Excessive Plus's "guid"; empty when none.
std::string_view KeyOf(std::string_view info) {
  for (const std::string_view name : {"id", "cl_guid", "guid"}) {
    const std::string_view key = InfoValue(info, name);
    if (!key.empty()) return key;
  }
  return {};
}

bool HasKey(std::string_view info, std::string_view key) {
  if (!info.empty() && info.front() == '\\') info.remove_prefix(1);
  while (!info.empty()) {
    const std::size_t keyEnd = info.find('\\');
    if (info.substr(0, keyEnd) == key) return keyEnd != std::string_view::npos;
    if (keyEnd == std::string_view::npos) return false;
    info.remove_prefix(keyEnd + 1);
    const std::size_t valueEnd = info.find('\\');
    if (valueEnd == std::string_view::npos) return false;
    info.remove_prefix(valueEnd + 1);
  }
  return false;
}

std::optional<std::int32_t> NumberOf(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const std::optional<std::int32_t> value = TakeSigned(text);
  if (!value || !text.empty()) return std::nullopt;
  return value;
}

// The entry of names for a roster's name: its own, else the one name whose
// first 29 bytes it is (an obituary's cut name).
template <typename Map>
const typename Map::mapped_type* FindForRoster(const Map& names, std::string_view name) {
  if (const auto exact = names.find(name); exact != names.end()) return &exact->second;
  if (name.size() < kObituaryName) return nullptr;
  const typename Map::mapped_type* found = nullptr;
  for (auto it = names.lower_bound(name); it != names.end() && it->first.starts_with(name); ++it) {
    if (std::string_view(it->first).substr(0, kObituaryName) != name) continue;
    if (found != nullptr) return nullptr;  // two names cut alike: neither is sure
    found = &it->second;
  }
  return found;
}

}  // namespace

MeansOfDeath MeansOfDeathByName(std::string_view name) {
  for (const NamedMeans& entry : kMeansNames) {
    if (entry.name == name) return entry.means;
  }
  return MeansOfDeath::kUnknown;
}

std::string_view StripClock(std::string_view line) { return line.substr(MinutesClockSize(line)); }

std::string ClientObituary(std::uint32_t killer, std::uint32_t victim, MeansOfDeath means,
                           std::string_view killerName, std::string_view victimName) {
  std::string line(victimName.substr(0, kObituaryName));
  line += "^7";
  int death = SingleMessage(means);
  if (killer == victim) death = SelfKillMessage(means);
  if (death != kNoEntry) {
    line += DeathMessages[static_cast<std::size_t>(death)];
  } else if (killer < kMaxClients) {
    const auto entry = static_cast<std::size_t>(TwoPlayer(means));
    line += KillerMessages[2 * entry];
    line += killerName.substr(0, kObituaryName);
    line += "^7";
    line += KillerMessages[2 * entry + 1];
  } else {
    line += DeathMessages[kDiedEntry];
  }
  return line;
}

ServerLogParser::ServerLogParser(std::uint64_t start, StoreServerGame store)
    : store_(std::move(store)), consumed_(start) {}

Status ServerLogParser::Feed(std::string_view bytes) {
  while (failed_.ok() && !bytes.empty()) {
    const std::size_t lf = bytes.find('\n');
    if (lf == std::string_view::npos) {
      partial_.append(bytes);
      return failed_;
    }
    std::string_view line = bytes.substr(0, lf);
    bytes.remove_prefix(lf + 1);
    if (!partial_.empty()) {
      partial_.append(line);
      line = partial_;
    }
    const std::uint64_t start = consumed_;
    const std::uint64_t end = start + line.size() + 1;
    if (line.find('\r') != std::string_view::npos) {
      clean_.clear();
      for (const char c : line) {
        if (c != '\r') clean_ += c;
      }
      line = clean_;
    }
    failed_ = HandleLine(line, start, end);
    consumed_ = end;
    partial_.clear();
  }
  return failed_;
}

Status ServerLogParser::HandleLine(std::string_view line, std::uint64_t start, std::uint64_t end) {
  // A mod's line is read as the base game's.
  line = BaseServerLine(line, names_, modLine_);
  std::string_view rest = StripClock(line);
  if (rest.starts_with(kInitGame)) {
    Status status = open_ ? CloseGame(start) : Status::Ok();
    open_ = true;
    openStart_ = start;
    sawGameStart_ = true;
    game_ = ServerGameReading{};
    for (auto& name : names_) name.reset();
    facts_ = GameFacts{};
    std::string_view info = rest.substr(kInitGame.size());
    SkipSpaces(info);
    facts_.map = std::string(InfoValue(info, "mapname"));
    facts_.hostname = std::string(InfoValue(info, "sv_hostname"));
    facts_.gametype = NumberOf(InfoValue(info, "g_gametype"));
    facts_.playedAt = std::move(serverTime_);
    serverTime_.clear();
    teams_.fill(std::nullopt);
    keys_.fill(std::nullopt);
    byName_.clear();
    scores_.clear();
    teamKills_.clear();
    return status;
  }
  if (rest.starts_with(kShutdownGame)) {
    Status status = open_ ? CloseGame(end) : Status::Ok();
    open_ = false;
    return status;
  }
  if (TakePrefix(rest, kServerTime)) {
    // OSP writes it at a game's start; met between games, it is the next one's.
    (open_ ? facts_.playedAt : serverTime_) = PlayedAtFromServerTime(rest);
    return Status::Ok();
  }
  if (!open_) return Status::Ok();
  if (TakePrefix(rest, kKill)) {
    HandleKill(rest);
  } else if (TakePrefix(rest, kUserinfo)) {
    HandleUserinfo(rest);
  } else if (TakePrefix(rest, kBroadcast)) {
    HandleBroadcast(rest);
  } else if (TakePrefix(rest, kConnect)) {
    HandleConnect(rest);
  } else if (TakePrefix(rest, kClientUserinfo)) {
    HandleClientUserinfo(rest);
  } else if (TakePrefix(rest, kExit)) {
    facts_.exit = std::string(rest);
  } else if (TakePrefix(rest, kScore)) {
    HandleScore(rest);
  } else if (TakePrefix(rest, kRedScore)) {
    HandleTeamScore(rest);
  }
  return Status::Ok();
}

Status ServerLogParser::CloseGame(std::uint64_t end) {
  std::int32_t players = 0;
  const GameRoster game = roster_.Finish(players);
  FillPlayerFacts(game.root);
  return players > 0 ? store_(game.root, players, end) : Status::Ok();
}

// "Kill: <k> <v> <n>: <killer> killed <victim> by <MOD_NAME>". A line cut
// short behind its numbers (torn by another write) still names killer and
// victim by their client numbers; its means of death is an unknown one.
void ServerLogParser::HandleKill(std::string_view rest) {
  const std::optional<std::uint32_t> killer = TakeNumber(rest);
  if (!killer || !TakePrefix(rest, " ")) return;
  const std::optional<std::uint32_t> victim = TakeNumber(rest);
  if (!victim || !TakePrefix(rest, " ")) return;
  if (!TakeNumber(rest)) return;
  if (rest == ":") rest = {};
  if (!rest.empty() && !TakePrefix(rest, ": ")) return;
  // The client prints nothing for a victim that is no client.
  if (*victim >= kMaxClients) return;
  const std::size_t by = rest.rfind(" by ");
  const std::string_view meansName =
      by == std::string_view::npos ? std::string_view() : rest.substr(by + 4);
  const MeansOfDeath means = MeansOfDeathByName(meansName);
  ++game_.kills;
  if (means == MeansOfDeath::kUnknown && meansName != "MOD_UNKNOWN") {
    if (game_.unknownKills++ == 0) game_.firstUnknownMeans = std::string(meansName);
  }
  creditedAny_ = true;

  // Names the game gave the clients come first; the line's text only stands
  // in for a client not named in this game.
  const std::string_view text = by == std::string_view::npos ? rest : rest.substr(0, by);
  const std::size_t killed = text.find(" killed ");
  std::string_view killerName = killed == std::string_view::npos ? text : text.substr(0, killed);
  std::string_view victimName =
      killed == std::string_view::npos ? std::string_view() : text.substr(killed + 8);
  if (*killer < kMaxClients && names_[*killer]) killerName = *names_[*killer];
  if (names_[*victim]) victimName = *names_[*victim];

  // A kill of a team mate: both on red or both on blue as the kill happens,
  // in a team game.
  if (*killer < kMaxClients && *killer != *victim && IsTeamGametype(facts_.gametype) &&
      teams_[*killer] && teams_[*killer] == teams_[*victim] &&
      (*teams_[*killer] == Team::kRed || *teams_[*killer] == Team::kBlue)) {
    ++teamKills_[std::string(killerName.substr(0, kObituaryName))];
  }

  obituary_ = ClientObituary(*killer, *victim, means, killerName, victimName);
  obituary_ += '\n';
  CreditObituary(obituary_);
}

void ServerLogParser::CreditObituary(std::string_view line) {
  roster_.Credit(line.substr(0, line.find('\0')));
}

// "ClientUserinfoChanged: <n> n\<name>\t\..."
void ServerLogParser::HandleUserinfo(std::string_view rest) {
  const std::optional<std::uint32_t> client = TakeNumber(rest);
  if (!client || *client >= kMaxClients || !TakePrefix(rest, " ")) return;
  const std::string_view name = InfoValue(rest, "n");
  names_[*client] = std::string(name);
  NameFacts& facts = byName_[std::string(name)];
  facts = NameFacts{};
  const std::optional<std::int32_t> team = NumberOf(InfoValue(rest, "t"));
  if (team && *team >= 0 && *team <= 3) facts.team = static_cast<Team>(*team);
  teams_[*client] = facts.team;
  facts.bot = HasKey(rest, "skill");
  const std::string_view key = KeyOf(rest);
  if (!key.empty()) {
    facts.key = std::string(key);
  } else {
    facts.key = keys_[*client];
  }
}

// "ClientConnect: <n>", which Excessive Plus follows with the client's info
// string (its key under "guid").
void ServerLogParser::HandleConnect(std::string_view rest) {
  const std::optional<std::uint32_t> client = TakeNumber(rest);
  if (!client || *client >= kMaxClients) return;
  // A new client in this slot: nothing of the one before holds.
  teams_[*client].reset();
  keys_[*client].reset();
  SkipSpaces(rest);
  const std::string_view key = KeyOf(rest);
  if (!key.empty()) keys_[*client] = std::string(key);
}

// Urban Terror's "ClientUserinfo: <n> \ip\...\name\<name>\...\cl_guid\<key>".
void ServerLogParser::HandleClientUserinfo(std::string_view rest) {
  const std::optional<std::uint32_t> client = TakeNumber(rest);
  if (!client || *client >= kMaxClients) return;
  SkipSpaces(rest);
  const std::string_view key = KeyOf(rest);
  if (!key.empty()) keys_[*client] = std::string(key);
}

// "score: <score>  ping: <ping>  client: <n> <name>", one per client at the
// game's end; the client's name in the game counts before the line's own.
void ServerLogParser::HandleScore(std::string_view rest) {
  const std::optional<std::int32_t> score = TakeSigned(rest);
  if (!score) return;
  const std::size_t at = rest.find("client: ");
  if (at == std::string_view::npos) return;
  rest.remove_prefix(at + 8);
  const std::optional<std::uint32_t> client = TakeNumber(rest);
  if (!client || *client >= kMaxClients) return;
  TakePrefix(rest, " ");
  const std::string name = names_[*client] ? *names_[*client] : std::string(rest);
  scores_[name] = *score;
}

// "red:<score>  blue:<score>"
void ServerLogParser::HandleTeamScore(std::string_view rest) {
  const std::optional<std::int32_t> red = TakeSigned(rest);
  SkipSpaces(rest);
  if (!red || !TakePrefix(rest, "blue:")) return;
  const std::optional<std::int32_t> blue = TakeSigned(rest);
  if (!blue) return;
  facts_.redScore = red;
  facts_.blueScore = blue;
}

void ServerLogParser::FillPlayerFacts(const PlayerRecord* roster) {
  facts_.players.clear();
  const bool gametypeKnown = facts_.gametype.has_value();
  WalkInOrder(roster, [&](const PlayerRecord& player) {
    const std::string_view name = FieldName(player.name);
    PlayerFacts facts;
    if (const NameFacts* named = FindForRoster(byName_, name)) {
      facts.team = named->team;
      facts.bot = named->bot;
      facts.key = named->key;
    }
    if (const std::int32_t* score = FindForRoster(scores_, name)) facts.score = *score;
    if (gametypeKnown) {
      const auto kills = teamKills_.find(name);
      facts.teamKills = kills == teamKills_.end() ? 0 : kills->second;
    }
    facts_.players.push_back(std::move(facts));
  });
}

// "broadcast: print "<text>\n"": only a flag capture counts, as the client
// prints the text as a line of its own.
void ServerLogParser::HandleBroadcast(std::string_view rest) {
  if (!rest.ends_with(kBroadcastEnd)) return;
  std::string_view text = rest.substr(0, rest.size() - kBroadcastEnd.size());
  // The line is read as a C string.
  text = text.substr(0, text.find('\0'));
  std::int32_t index = 0;
  std::string_view name;
  std::string_view victim;
  if (ClassifyLine(text, index, name, victim) != kKillerMatch || index < kFirstCaptureEntry) {
    return;
  }
  obituary_.assign(text);
  obituary_ += '\n';
  roster_.Credit(obituary_);
  creditedAny_ = true;
}

}  // namespace fragtally
