// fragtally-serverloggen: writes a dedicated server's log, the same bytes for
// the same seed: games.log (every line after a clock) or the server's
// qconsole.log (no clock, flag captures as "broadcast: print" lines). With
// --client FILE it also writes the console log that a client watching the
// same games would have written: a marker line per game and the obituary and
// capture lines that the game's client prints, so that the two logs can be
// parsed and their archives compared. With --teams the players of team games
// (capture the flag, team deathmatch) are on the red and the blue team, and
// every game but those of a server gone down ends by its limit and tells the
// team score and each client's score.
//
//   fragtally-serverloggen [--seed S] [--games N] [--console] [--open-end]
//                          [--client FILE] [--teams] > games.log

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <random>
#include <string>
#include <vector>

namespace {

// The means of death as the base game numbers them, and what its client
// prints for each (cg_event.c, CG_Obituary): a message whoever killed, one
// for a player who killed himself, and one naming the killer.
struct Means {
  const char* name;
  const char* single;  // "" when none
  const char* self;    // "" for "killed himself."
  const char* before;  // the message naming the killer
  const char* after;
};
constexpr Means kMeans[] = {
    {"MOD_UNKNOWN", "", "", "was killed by", ""},
    {"MOD_SHOTGUN", "", "", "was gunned down by", ""},
    {"MOD_GAUNTLET", "", "", "was pummeled by", ""},
    {"MOD_MACHINEGUN", "", "", "was machinegunned by", ""},
    {"MOD_GRENADE", "", "", "ate", "'s grenade"},
    {"MOD_GRENADE_SPLASH", "", "tripped on his own grenade.", "was shredded by", "'s shrapnel"},
    {"MOD_ROCKET", "", "", "ate", "'s rocket"},
    {"MOD_ROCKET_SPLASH", "", "blew himself up.", "almost dodged", "'s rocket"},
    {"MOD_PLASMA", "", "", "was melted by", "'s plasmagun"},
    {"MOD_PLASMA_SPLASH", "", "melted himself.", "was melted by", "'s plasmagun"},
    {"MOD_RAILGUN", "", "", "was railed by", ""},
    {"MOD_LIGHTNING", "", "", "was electrocuted by", ""},
    {"MOD_BFG", "", "", "was blasted by", "'s BFG"},
    {"MOD_BFG_SPLASH", "", "should have used a smaller gun.", "was blasted by", "'s BFG"},
    {"MOD_WATER", "sank like a rock.", "", "", ""},
    {"MOD_SLIME", "melted.", "", "", ""},
    {"MOD_LAVA", "does a back flip into the lava.", "", "", ""},
    {"MOD_CRUSH", "was squished.", "", "", ""},
    {"MOD_TELEFRAG", "", "", "tried to invade", "'s personal space"},
    {"MOD_FALLING", "cratered.", "", "", ""},
    {"MOD_SUICIDE", "suicides.", "", "", ""},
    {"MOD_TARGET_LASER", "saw the light.", "", "", ""},
    {"MOD_TRIGGER_HURT", "was in the wrong place.", "", "", ""},
    {"MOD_NAIL", "", "", "was killed by", ""},
    {"MOD_CHAINGUN", "", "", "was killed by", ""},
    {"MOD_PROXIMITY_MINE", "", "", "was killed by", ""},
    {"MOD_KAMIKAZE", "", "", "was killed by", ""},
    {"MOD_JUICED", "", "", "was killed by", ""},
    {"MOD_GRAPPLE", "", "", "was caught by", ""},
};
constexpr int kWorld = 1022;

constexpr const char* kNames[] = {
    "Visor",
    "Sarge",
    "^1Red^7Baron",
    "Klesk",
    "Xaero",
    "Anarki",
    "[LAN]Bob",
    "Mr. Nobody",
    "Player",
    "Orbb",
    "Doom",
    "Hunter",
    "Lucy",
    "Major",
    // Longer than the 29 bytes the client keeps in an obituary.
    "^4The^5Longest^6Name^7On^1The^2Server",
    "xX_ShaftMeister_of_q3dm17_Xx",
};
// Names that hold the words a Kill line's text is cut at.
constexpr const char* kTrickyNames[] = {"Joe killed by Mo", "Al by Bo", "killed"};

constexpr const char* kMaps[] = {"q3dm17", "q3dm6", "q3tourney2", "q3ctf1", "q3ctf4"};

class Generator {
 public:
  Generator(std::uint64_t seed, bool console, bool teams)
      : rng_(seed), console_(console), teams_(teams) {}

  // One game; the client's view of it goes to client. A game left open at
  // the end (open) has no ShutdownGame and no client view.
  void Game(std::string& out, std::string& client, bool open) {
    std::string view = "----- finished R_Init -----\n";
    if (console_) Line(out, "------- Game Initialization -------");
    bool ctf = false;
    bool teamGame = false;
    // With teams, half the other games are team deathmatch. (Picked within
    // the line's expression, as before there were teams: the same bytes.)
    const auto gametype = [&] {
      ctf = Pick(4) == 0;
      teamGame = teams_ && (ctf || Pick(2) == 0);
      return ctf ? "4" : (teamGame ? "3" : "0");
    };
    std::string init = std::string("InitGame: \\sv_floodProtect\\1\\sv_maxPing\\0\\sv_hostname\\") +
                       "fragtally test server\\g_gametype\\" + gametype() +
                       "\\sv_maxclients\\16\\mapname\\" + kMaps[Pick(std::size(kMaps))] +
                       "\\version\\ioq3 1.36 linux-x86_64\\protocol\\68";
    if (Pick(3) == 0) init += "\\sv_motd\\" + std::string(600, 'm');  // longer than 511 bytes
    Line(out, init);

    const int players = static_cast<int>(Pick(7));  // 0 to 6: some games have none
    const bool tricky = Pick(4) == 0;
    std::vector<int> clients;
    std::vector<std::string> names;
    std::vector<bool> named;
    std::vector<int> team;   // 1 red, 2 blue, 0 free
    std::vector<int> score;  // as the server counts it
    int teamScore[3] = {0, 0, 0};
    for (int i = 0; i < players; ++i) {
      int number = 0;
      do number = static_cast<int>(Pick(64));
      while (std::find(clients.begin(), clients.end(), number) != clients.end());
      clients.push_back(number);
      names.push_back(tricky && i < 3 ? kTrickyNames[i] : kNames[Pick(std::size(kNames))]);
      // In a game without tricky names, a client may stay unnamed: the
      // Kill lines' text then gives its name.
      named.push_back(tricky || Pick(5) != 0);
      team.push_back(teamGame ? 1 + i % 2 : 0);
      score.push_back(0);
      Line(out, "ClientConnect: " + std::to_string(number));
      if (named.back()) Userinfo(out, number, names.back(), team.back());
    }
    const int events = players == 0 ? 3 : 10 + static_cast<int>(Pick(40));
    for (int e = 0; e < events; ++e) {
      const auto roll = Pick(100);
      if (players == 0 || roll < 5) {
        Line(out, "Item: " + std::to_string(Pick(64)) + " weapon_rocketlauncher");
        continue;
      }
      const std::size_t v = Pick(names.size());
      const std::size_t k = Pick(names.size());
      if (roll < 8 && !tricky) {  // a new name for the rest of the game
        names[v] = std::string(kNames[Pick(std::size(kNames))]) + std::to_string(Pick(10));
        named[v] = true;
        Userinfo(out, clients[v], names[v], team[v]);
      } else if (roll < 12) {
        Line(out, "say: " + names[v] + ": Kill: 1 2 10: a killed b by MOD_RAILGUN");
      } else if (roll < 16) {
        if (!console_) continue;  // games.log shows no capture
        if (teams_ && !ctf) continue;
        // A team's player captures the other team's flag.
        const bool red = teamGame ? team[v] == 2 : Pick(2) == 0;
        const std::string text = names[v] + "^7 captured the " + (red ? "RED" : "BLUE") + " flag!";
        score[v] += 5;
        ++teamScore[team[v]];
        Line(out, "broadcast: print \"" + text + "\\n\"");
        view += text + "\n";
      } else if (roll < 18 && console_) {
        Line(out, "broadcast: print \"" + names[v] + "^7 entered the game\\n\"");
      } else {
        const int means = static_cast<int>(Pick(std::size(kMeans)));
        const int killer = roll < 30 ? kWorld : (roll < 38 ? clients[v] : clients[k]);
        const std::string killerName =
            killer == kWorld ? "<world>" : names[killer == clients[v] ? v : k];
        if (killer == kWorld || killer == clients[v]) {
          --score[v];
        } else if (teamGame && team[k] == team[v]) {
          --score[k];
          if (!ctf) --teamScore[team[k]];
        } else {
          ++score[k];
          if (!ctf) ++teamScore[team[k]];
        }
        Line(out, "Kill: " + std::to_string(killer) + " " + std::to_string(clients[v]) + " " +
                      std::to_string(means) + ": " + killerName + " killed " + names[v] + " by " +
                      kMeans[means].name);
        view += Obituary(killer, clients[v], kMeans[means], killerName, names[v]) + "\n";
      }
    }
    if (open) return;
    const std::size_t end = Pick(6);
    if (end == 0) {
      // The server went down: the next InitGame ends the game.
    } else if (end == 1 || teams_) {
      // With teams, every game but those of a server gone down ends by its
      // limit, with the scores.
      Line(out, end == 1 ? "Exit: Timelimit hit."
                         : (ctf ? "Exit: Capturelimit hit." : "Exit: Fraglimit hit."));
      if (teams_) {
        if (teamGame) {
          Line(out,
               "red:" + std::to_string(teamScore[1]) + "  blue:" + std::to_string(teamScore[2]));
        }
        for (std::size_t i = 0; i < clients.size(); ++i) {
          Line(out, "score: " + std::to_string(score[i]) +
                        "  ping: " + std::to_string(20 + Pick(80)) +
                        "  client: " + std::to_string(clients[i]) + " " + names[i]);
        }
      }
    }
    if (end != 0) {
      Line(out, "ShutdownGame:");
      Line(out, "------------------------------------------------------------");
    }
    client += view;
  }

 private:
  std::size_t Pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }

  void Line(std::string& out, const std::string& text) {
    if (!console_) {
      // "%3i:%i%i " as the game writes its clock
      const int minutes = seconds_ / 60;
      std::string clock = std::to_string(minutes);
      if (clock.size() < 3) clock.insert(0, 3 - clock.size(), ' ');
      out += clock + ":" + std::to_string(seconds_ % 60 / 10) + std::to_string(seconds_ % 10) + " ";
      seconds_ += static_cast<int>(Pick(7));
    }
    out += text + "\n";
  }

  void Userinfo(std::string& out, int client, const std::string& name, int team) {
    Line(out, "ClientUserinfoChanged: " + std::to_string(client) + " n\\" + name + "\\t\\" +
                  std::to_string(team) +
                  "\\model\\sarge\\hmodel\\sarge\\g_redteam\\\\g_blueteam\\\\c1\\4\\c2\\5"
                  "\\hc\\100\\w\\0\\l\\0\\tt\\0\\tl\\0");
  }

  static std::string Obituary(int killer, int victim, const Means& means,
                              const std::string& killerName, const std::string& victimName) {
    const std::string target = victimName.substr(0, 29) + "^7";
    std::string message = means.single;
    if (killer == victim) message = *means.self != '\0' ? means.self : "killed himself.";
    if (!message.empty()) return target + " " + message;
    if (killer != kWorld) {
      return target + " " + means.before + " " + killerName.substr(0, 29) + "^7" + means.after;
    }
    return target + " died.";
  }

  std::mt19937_64 rng_;
  bool console_;
  bool teams_;
  int seconds_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Writes a dedicated server's games.log (or qconsole.log) to standard output"};
  std::uint64_t seed = 1;
  int games = 10;
  bool console = false;
  bool openEnd = false;
  bool teams = false;
  std::string clientFile;
  app.add_option("--seed", seed, "seed of the random choices");
  app.add_option("--games", games, "number of games");
  app.add_flag("--console", console, "the server's qconsole.log instead of games.log");
  app.add_flag("--open-end", openEnd, "leave one more game open at the end");
  app.add_option("--client", clientFile, "also write the client's console log of the same games");
  app.add_flag("--teams", teams, "red and blue teams in team games, and the scores at their end");
  CLI11_PARSE(app, argc, argv);

  Generator gen(seed, console, teams);
  std::string out;
  std::string client = "logfile opened on Tue Dec 15 05:09:46 2026\n\n";
  if (console) out += "logfile opened on Tue Dec 15 05:09:46 2026\n\nioq3 1.36 linux-x86_64\n";
  for (int i = 0; i < games; ++i) gen.Game(out, client, false);
  if (openEnd) gen.Game(out, client, true);
  std::fwrite(out.data(), 1, out.size(), stdout);
  if (!clientFile.empty()) {
    std::ofstream file(clientFile, std::ios::binary);
    file << client;
    if (!file) return 1;
  }
  return 0;
}
