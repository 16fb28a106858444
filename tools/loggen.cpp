// fragtally-loggen: writes a realistic qconsole.log of any size, the same
// bytes for the same seed. Used by the benchmarks, the fuzz corpora and the
// fault tests.
//
//   fragtally-loggen [--seed S] [--games N | --bytes B] [--crlf] [--profile P] > qconsole.log
//
// Profiles: "game" (the default) is mostly the game's own messages, nearly
// every line with "^7"; "client" is closer to a real client's log, where
// about half the lines are the engine's (start-up, loading, network and
// server messages) and hold no "^7".

#include <CLI/CLI.hpp>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

// Builds a console log game by game in memory and streams it to standard output. main reads the
// options, has one Generator write the fixed opening once, then appends whole games to a shared
// buffer until the count or the size is reached, emptying the buffer as it grows. The tables
// supply the phrases; a kill phrase is split into the text before and after the killer's name.
// Choices come from one random engine whose state carries over from game to game, so a draw added,
// removed or moved changes the output that follows for the same seed.
struct KillText {
  const char* prefix;
  const char* suffix;
};

// What the game prints for a kill, a capture and a death of one's own.
constexpr KillText kKills[] = {
    {" was caught by ", ""},
    {" was pummeled by ", ""},
    {" was machinegunned by ", ""},
    {" was gunned down by ", ""},
    {" ate ", "'s grenade"},
    {" was shredded by ", "'s shrapnel"},
    {" ate ", "'s rocket"},
    {" almost dodged ", "'s rocket"},
    {" was electrocuted by ", ""},
    {" was railed by ", ""},
    {" was melted by ", "'s plasmagun"},
    {" was blasted by ", "'s BFG"},
    {" tried to invade ", "'s personal space"},
    {" was killed by ", ""},
};
// Rough weights: rockets, rails and machine guns dominate real games.
constexpr int kKillWeights[] = {1, 3, 14, 8, 5, 2, 20, 6, 6, 16, 8, 2, 1, 3};

// Each text starts with a space because Game puts it straight after the victim's name and "^7".
constexpr const char* kDeaths[] = {
    " tripped on his own grenade.",
    " blew himself up.",
    " melted himself.",
    " should have used a smaller gun.",
    " cratered.",
    " does a back flip into the lava.",
    " was in the wrong place.",
    " killed himself.",
    " suicides.",
    " was squished.",
    " sank like a rock.",
    " melted.",
    " saw the light.",
    " died.",
};

// Some names hold spaces, brackets, digits or colour codes of their own, so a reader of the log
// cannot take a name to be one plain word.
constexpr const char* kBaseNames[] = {
    "Visor",    "Sarge",      "Ranger",     "Klesk",       "Xaero",        "Anarki",
    "Hunter",   "Doom",       "Major",      "Orbb",        "Bitterman",    "Crash",
    "Daemia",   "Grunt",      "Hossman",    "Keel",        "Lucy",         "Mynx",
    "Patriot",  "Phobos",     "Razor",      "Slash",       "Sorlag",       "Stripe",
    "Tankjr",   "Uriel",      "Wrack",      "Bones",       "Cadavre",      "Gorre",
    "Angel",    "Biker",      "Fragmaster", "Q3Champ",     "ShaftMeister", "xX_RailGod_Xx",
    "[LAN]Bob", "Mr. Nobody", "Player",     "^1Red^7Baron"};

constexpr const char* kMaps[] = {"q3dm1", "q3dm6", "q3dm17", "q3tourney2", "q3ctf1", "q3ctf4"};

// Some of these use the words of the kill messages, such as "was railed by". In the log only the
// colon after the speaker's "^7" sets them apart from an obituary.
constexpr const char* kChat[] = {
    "gg",       "nice shot",         "lag!", "I was railed by a camper",
    "rematch?", "who ate my rocket", "brb",  "lol"};

// What a client prints while it loads a map: none of it names a player.
constexpr const char* kLoading[] = {
    "----- Server Initialization -----",
    "Server: q3dm6",
    "Hunk_Clear: reset the hunk ok",
    "----- Server Shutdown (Server map changed) -----",
    "=== ShutdownGame ===",
    "AAS shutdown.",
    "---------------------------",
    "CM_LoadMap: maps/q3dm6.bsp",
    "------- Game Initialization -------",
    "gamename: baseq3",
    "gamedate: Nov 14 2005",
    "Loading 56 jump table targets",
    "VM file vm/qagame.qvm compiled to 1234567 bytes of code",
    "qagame.qvm loaded in 2734304 bytes on the hunk",
    "-----------------------------------",
    "Hunk_Clear: reset the hunk ok",
    "CL_InitCGame: 0.42 seconds",
    "Sound memory manager started",
    "Loading sound file: sound/weapons/rocket/rocklx1a.wav",
    "RE_LoadWorldMap: maps/q3dm6.bsp",
    "WARNING: Could not find sound/player/footsteps/boot1.wav",
    "Com_TouchMemory: 12 msec",
    "Sys_LoadDll(vm/cgame.qvm)... ok",
    "S_StopAllSounds",
    "RE_RegisterModel: models/mapobjects/teleporter/widget.md3",
};
// What a client prints while a game runs, besides the game's messages.
constexpr const char* kClientNoise[] = {
    "CL_PacketEvent: 127.0.0.1:27960 dropped 3 packets at 15321",
    "Hitch warning: 1023 msec frame time",
    "snd_restart",
    "Server: timelimit changed to 20",
    "broadcast: print \"Server: Match starts in 3\\n\"",
    "Warning: cvar \"cl_maxpackets\" not found",
    "Com_TouchMemory: 0 msec",
    "RE_RegisterSkin( models/players/sarge/lower_default.skin )",
    "Item: 3 weapon_rocketlauncher",
    "ClientUserinfoChanged: 2 n\\Sarge\\t\\0",
    "score: 17  ping: 48  client: 3",
    "Fight!",
    "Three frags left!",
    "serverTime went backwards",
};

class Generator {
 public:
  // crlf changes no draw, so a seed gives the same text with either line ending. client does
  // change the draws, so the two profiles give different games for one seed.
  Generator(std::uint64_t seed, bool crlf, bool client)
      : rng_(seed), eol_(crlf ? "\r\n" : "\n"), client_(client) {}

  // Makes no draws and uses a fixed date, so the opening is the same for every seed.
  void Head(std::string& out) {
    out += "logfile opened on Tue Dec 15 05:09:46 2026" + eol_ + eol_;
    out += "Q3 1.32c linux-i386 Nov 14 2005" + eol_;
    out += "----- FS_Startup -----" + eol_;
    out += "Current search path:" + eol_ + "/home/player/.q3a/baseq3" + eol_;
    out += "----- Client Initialization -----" + eol_;
    out += "----- R_Init -----" + eol_;
    out += "GL_VENDOR: Mesa" + eol_;
  }

  void Game(std::string& out) {
    out += Pick(2) == 0 ? "----- finished R_Init -----" : "------------ Map Loading ------------";
    out += eol_;
    out += "Loading vm file vm/qagame.qvm..." + eol_;
    out += std::string("map: ") + kMaps[Pick(std::size(kMaps))] + eol_;
    if (client_) {
      for (const char* line : kLoading) out += std::string(line) + eol_;
    }
    const int players = 2 + static_cast<int>(Pick(15));
    std::vector<std::string> names;
    // Names are drawn independently, so two players of a game can share one.
    for (int i = 0; i < players; ++i) names.push_back(Name());
    for (const auto& name : names) out += name + "^7 entered the game" + eol_;
    // Drawn apart from the map, so captures can appear on any of the maps.
    const bool ctf = Pick(4) == 0;
    const int events = 40 + static_cast<int>(Pick(400));
    for (int e = 0; e < events; ++e) {
      // One roll from 0 to 99 selects the event: 80% kills, 8% deaths, 3% captures, 4% chat and 5%
      // items. Without ctf the capture share falls through to chat: a roll of 89 fails the capture
      // test but is below 95, so chat gets 7%.
      const auto roll = Pick(100);
      const std::string& a = names[Pick(names.size())];
      // May be the same player as a, in which case a kill line names one player as both victim and
      // killer.
      const std::string& b = names[Pick(names.size())];
      if (roll < 80) {
        const KillText& k = kKills[WeightedKill()];
        // The victim comes first: with a = "Visor", b = "Sarge" and the phrase " ate " / "'s
        // rocket", the line is "Visor^7 ate Sarge^7's rocket".
        out += Cut(a) + "^7" + k.prefix + Cut(b) + "^7" + k.suffix + eol_;
      } else if (roll < 88) {
        out += Cut(a) + "^7" + kDeaths[Pick(std::size(kDeaths))] + eol_;
      } else if (roll < 91 && ctf) {
        out += a + "^7" + (Pick(2) == 0 ? " captured the BLUE flag!" : " captured the RED flag!") +
               eol_;
      } else if (roll < 95) {
        out += a + "^7: " + kChat[Pick(std::size(kChat))] + eol_;
      } else {
        out += "Item: " + std::to_string(Pick(16)) + " " + std::to_string(Pick(40)) + eol_;
      }
      if (client_) {
        // Pick runs once, when the loop starts, and gives 0, 1 or 2 lines. That averages one
        // engine line per event, which is what brings the client profile to about half.
        for (std::size_t n = Pick(3); n > 0; --n) {
          out += std::string(kClientNoise[Pick(std::size(kClientNoise))]) + eol_;
        }
      }
    }
    out += "Exit: Fraglimit hit." + eol_;
    out += "ShutdownGame:" + eol_;
  }

 private:
  // The distribution includes both of its bounds, hence n - 1. n must be at least 1, since 0 would
  // wrap the upper bound round to the largest size_t.
  std::size_t Pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }

  // Returns an index into kKills, so the weights must stay in the same order and number as the
  // phrases. The weights add up to 95 and need not reach 100: index 6, a direct rocket hit, has 20
  // and comes up in about 21% of kills.
  std::size_t WeightedKill() {
    std::discrete_distribution<std::size_t> d(std::begin(kKillWeights), std::end(kKillWeights));
    return d(rng_);
  }

  std::string Name() {
    std::string name = kBaseNames[Pick(std::size(kBaseNames))];
    // The code goes in front of any the name already has: "^1Red^7Baron" can become
    // "^3^1Red^7Baron". With a number added as well, the longest result is 17 bytes, from
    // "xX_RailGod_Xx".
    if (Pick(3) == 0) name = "^" + std::to_string(Pick(8)) + name;
    if (Pick(4) == 0) name += std::to_string(Pick(100));
    return name;
  }

  // The game cuts names in obituaries to 29 bytes.
  static std::string Cut(const std::string& name) { return name.substr(0, 29); }

  std::mt19937_64 rng_;
  std::string eol_;
  bool client_;
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Writes a realistic qconsole.log to standard output"};
  std::uint64_t seed = 1;
  // A negative value stands for an option that was not given, for both games and bytes.
  long long games = -1;
  long long bytes = -1;
  bool crlf = false;
  app.add_option("--seed", seed, "seed of the random choices");
  auto* g = app.add_option("--games", games, "number of games");
  app.add_option("--bytes", bytes, "stop after the game that passes this size")->excludes(g);
  app.add_flag("--crlf", crlf, "end lines in CR LF");
  std::string profile = "game";
  app.add_option("--profile", profile,
                 "game: nearly every line holds \"^7\"; client: about half the lines are "
                 "the engine's own")
      ->check(CLI::IsMember({"game", "client"}));
  CLI11_PARSE(app, argc, argv);
  // Ensures that the loop below has a limit, since a negative count alone would let it run on
  // without end.
  if (games < 0 && bytes < 0) games = 10;

  Generator gen(seed, crlf, profile == "client");
  std::string out;
  gen.Head(out);
  long long written = 0;
  // With --bytes the count stays negative and only the size check at the bottom ends the loop.
  // That check follows a whole game, so the log never stops in the middle of one, and --bytes 0
  // still gives one game.
  for (long long i = 0; games < 0 || i < games; ++i) {
    gen.Game(out);
    // Keeps memory bounded for large logs by writing out once the buffer passes 1 MiB. The size
    // must be added to written before the buffer is cleared, because the check below counts
    // flushed and waiting bytes together.
    if (out.size() > (1u << 20)) {
      std::fwrite(out.data(), 1, out.size(), stdout);
      written += static_cast<long long>(out.size());
      out.clear();
    }
    if (bytes >= 0 && written + static_cast<long long>(out.size()) >= bytes) break;
  }
  // Writes what is left since the last flush; with --games 0 that is the opening alone.
  std::fwrite(out.data(), 1, out.size(), stdout);
  return 0;
}
