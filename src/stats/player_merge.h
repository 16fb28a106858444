#pragma once
// Which entries of the archive's games are one player, for the leaderboard
// and the report (the window's own figures and totals.dat stay by exact
// name). Entries are joined
//   - by the player's key (files/facts_file.h) where the log gives one: every
//     entry with the key is the player;
//   - by name: an entry without a key is the player of its name, and a name
//     used with exactly one key in the whole archive is that key's player
//     (a name used with several keys cannot tell which of them it was, so
//     its entries without a key stay a player of their own);
//   - by aliases.txt: the names of one line are one player.
// Names are compared as stored, or, with plainNames, after their colour
// codes are removed (files' lines too).
//
// A player is shown by the first aliases line's shown name among its names;
// else by the name of most of its entries, then the one of the latest game,
// then the lowest in name order. Its key is the key of most of its entries,
// then of the latest game, then the lowest in byte order.
//
// Two passes: See every game, then Finish, then ask PlayerOf.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "files/aliases_file.h"
#include "common/status.h"
#include "files/game_figures.h"
#include "files/store.h"
#include "parse/game_facts.h"
#include "stats/state_bytes.h"

namespace fragtally {

class PlayerMerge {
 public:
  // How often, and up to which game, a name or a key was used.
  struct Use {
    std::int64_t games = 0;
    std::int32_t lastGame = 0;
  };
  explicit PlayerMerge(const std::vector<AliasLine>& aliases = {}, bool plainNames = false);
  // Reads aliases.txt from the store's folder; kept in place (an accumulator
  // may observe this object).
  [[nodiscard]] Status ReadAliasesOf(Store& store);

  // The first pass: a game's names and keys (facts.players empty or one per
  // player of the game).
  void See(const GameFigures& game, const GameFacts& facts);
  // Joins what the games and the aliases say; after every See.
  void Finish();

  // The player of an entry with this name and key: the same number for
  // every entry of one player. An entry never seen is a player of its own.
  std::size_t PlayerOf(const std::string& name, const std::optional<std::string>& key);

  const std::string& ShownName(std::size_t player) const;
  // The exact names of the player's entries, in name order.
  std::vector<std::string> NamesOf(std::size_t player) const;
  std::optional<std::string> KeyOf(std::size_t player) const;
  // Whether player is a player of the finished merge (no other has joined it).
  bool IsPlayer(std::size_t player) const;
  // The names used with more than one key (their entries without a key are
  // a player of their own): a name that gains a second key parts from the
  // player it had joined, which only a merge made anew shows.
  std::size_t NamesOfSeveralKeys() const;

  // What See and Finish have gathered, to go on from in another run (after
  // the constructor with the same aliases and plainNames): the games after
  // those seen are then seen, and Finish called again.
  void SaveState(StateWriter& out) const;
  [[nodiscard]] bool LoadState(StateReader& in);

 private:
  struct Node {
    std::size_t parent = 0;
    std::map<std::string, Use> names;  // exact names of the node's entries
    std::map<std::string, Use> keys;
    std::optional<std::size_t> firstKey;  // a name's node: the first key it was used with
    bool severalKeys = false;
    std::optional<std::size_t> aliasLine;
  };
  struct Shown {
    std::string name;
    std::vector<std::string> names;
    std::optional<std::string> key;
  };

  std::string NameKey(const std::string& name) const;
  std::size_t NameNode(const std::string& name);
  std::size_t KeyNode(const std::string& key);
  std::size_t Root(std::size_t node) const;
  void Join(std::size_t a, std::size_t b);
  const Shown& ShownOf(std::size_t player) const;

  bool plainNames_;
  std::vector<AliasLine> aliases_;
  std::vector<Node> nodes_;
  std::unordered_map<std::string, std::size_t> nameNodes_;
  std::unordered_map<std::string, std::size_t> keyNodes_;
  std::unordered_map<std::size_t, Shown> shown_;  // by root, made by Finish
};

// The merge of a store's players: aliases.txt read beside the archive, every
// game seen in one walk, then Finish. The walk stops early, with success,
// once cancelled (when given) says so.
Status MergeStore(Store& store, PlayerMerge& merge, const std::function<bool()>& cancelled = {});

}  // namespace fragtally
