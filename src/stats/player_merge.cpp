/*
 * Groups the archive's entries into players with a union-find over numbered nodes, one for each
 * distinct name and one for each distinct key. The constructor joins the names of each aliases
 * line, See counts entries at their nodes without joining any, and Finish makes the joins that
 * need the whole archive, then works out what each player is shown by. Counts stay at their own
 * nodes, so Finish can run again after more games. A player's number is its root node, which a
 * later join can change.
 */
#include "stats/player_merge.h"

#include <algorithm>
#include <functional>
#include <tuple>
#include <utility>

#include "common/colour_codes.h"
#include "parse/roster.h"

namespace fragtally {
PlayerMerge::PlayerMerge(const std::vector<AliasLine>& aliases, bool plainNames)
    : plainNames_(plainNames), aliases_(aliases) {
  for (std::size_t line = 0; line < aliases_.size(); ++line) {
    const std::size_t shown = NameNode(aliases_[line].shown);
    // Lines are taken in rising order, so the first to reach a root is the lowest and is kept;
    // Join then carries it to whichever root remains.
    if (!nodes_[Root(shown)].aliasLine) nodes_[Root(shown)].aliasLine = line;
    for (const std::string& other : aliases_[line].others) Join(shown, NameNode(other));
  }
}

// Assigns a newly built object over this one, dropping whatever See has gathered, so it belongs
// before the first See. A failed read leaves the object as it was.
Status PlayerMerge::ReadAliasesOf(Store& store) {
  Result<std::vector<AliasLine>> aliases = ReadAliases(store.directory());
  if (!aliases.ok()) return aliases.status();
  *this = PlayerMerge(*aliases, plainNames_);
  return Status::Ok();
}

Status MergeStore(Store& store, PlayerMerge& merge, const std::function<bool()>& cancelled) {
  if (Status read = merge.ReadAliasesOf(store); !read.ok()) return read;
  Status walked = store.ForEachGameWithFacts([&](const GameFigures& game, const GameFacts& facts) {
    merge.See(game, facts);
    return !cancelled || !cancelled();
  });
  if (!walked.ok()) return walked;
  merge.Finish();
  return Status::Ok();
}

std::string PlayerMerge::NameKey(const std::string& name) const {
  return plainNames_ ? StripColourCodes(name) : name;
}

std::size_t PlayerMerge::NameNode(const std::string& name) {
  const auto [found, added] = nameNodes_.try_emplace(NameKey(name), nodes_.size());
  if (added) nodes_.push_back(Node{nodes_.size(), {}, {}, {}, false, {}});
  return found->second;
}

std::size_t PlayerMerge::KeyNode(const std::string& key) {
  const auto [found, added] = keyNodes_.try_emplace(key, nodes_.size());
  if (added) nodes_.push_back(Node{nodes_.size(), {}, {}, {}, false, {}});
  return found->second;
}

std::size_t PlayerMerge::Root(std::size_t node) const {
  while (nodes_[node].parent != node) node = nodes_[node].parent;
  return node;
}

void PlayerMerge::Join(std::size_t a, std::size_t b) {
  a = Root(a);
  b = Root(b);
  if (a == b) return;
  // The lower number stays root: joining 5 with 2 sets node 5's parent to 2. A group's root is
  // thus its lowest node, whatever order the joins come in.
  if (b < a) std::swap(a, b);
  nodes_[b].parent = a;
  // The earlier aliases line stays the one the player is shown by.
  if (!nodes_[a].aliasLine ||
      (nodes_[b].aliasLine && *nodes_[b].aliasLine < *nodes_[a].aliasLine)) {
    nodes_[a].aliasLine = nodes_[b].aliasLine;
  }
}

void PlayerMerge::See(const GameFigures& game, const GameFacts& facts) {
  const bool known = facts.players.size() == game.players.size();
  for (std::size_t i = 0; i < game.players.size(); ++i) {
    const std::string& name = game.players[i].name;
    const std::size_t nameNode = NameNode(name);
    std::size_t node = nameNode;
    if (known && facts.players[i].key) {
      const std::size_t keyNode = KeyNode(*facts.players[i].key);
      // Taken only after KeyNode, which may grow nodes_ and move its elements; an earlier
      // reference would dangle.
      Node& n = nodes_[nameNode];
      if (!n.firstKey) {
        n.firstKey = keyNode;
      } else if (*n.firstKey != keyNode) {
        n.severalKeys = true;
      }
      Use& key = nodes_[keyNode].keys[*facts.players[i].key];
      key.games += 1;
      key.lastGame = game.number;
      node = keyNode;
    }
    // Counted at the key's node when the entry has a key, else at the name's own. A name used with
    // two keys and also without one has its uses spread over three nodes.
    Use& use = nodes_[node].names[name];
    use.games += 1;
    // Overwritten, not compared, so games must be seen in rising order for this to be the latest.
    use.lastGame = game.number;
  }
}

void PlayerMerge::Finish() {
  for (const auto& [name, node] : nameNodes_) {
    // Only after every game is it known that no second key turned up: a name seen with one key
    // joins it, one seen with two joins neither.
    if (nodes_[node].firstKey && !nodes_[node].severalKeys) Join(node, *nodes_[node].firstKey);
  }
  // Each player's uses, gathered at its root.
  std::unordered_map<std::size_t, std::pair<std::map<std::string, Use>, std::map<std::string, Use>>>
      uses;
  for (std::size_t node = 0; node < nodes_.size(); ++node) {
    auto& [names, keys] = uses[Root(node)];
    for (const auto& [name, use] : nodes_[node].names) {
      Use& sum = names[name];
      sum.games += use.games;
      sum.lastGame = std::max(sum.lastGame, use.lastGame);
    }
    // A name may be counted at several nodes and needs summing, but See counts a key only at its
    // own node, so a copy is enough.
    for (const auto& [key, use] : nodes_[node].keys) keys[key] = use;
  }
  // The most used, then the latest; among equals the first in order.
  const auto best = [](const std::map<std::string, Use>& used, auto less) {
    // Stays null for an empty map. Of two names with 3 games each, last used in games 40 and 52,
    // the second wins; less decides only when both numbers are equal.
    const std::pair<const std::string, Use>* chosen = nullptr;
    for (const auto& entry : used) {
      if (chosen == nullptr ||
          std::tie(entry.second.games, entry.second.lastGame) >
              std::tie(chosen->second.games, chosen->second.lastGame) ||
          (std::tie(entry.second.games, entry.second.lastGame) ==
               std::tie(chosen->second.games, chosen->second.lastGame) &&
           less(entry.first, chosen->first))) {
        chosen = &entry;
      }
    }
    return chosen;
  };
  shown_.clear();
  for (auto& [root, use] : uses) {
    Shown& shown = shown_[root];
    const auto byName = [](const std::string& a, const std::string& b) {
      return CompareNames(a, b) < 0;
    };
    for (const auto& entry : use.first) shown.names.push_back(entry.first);
    std::sort(shown.names.begin(), shown.names.end(), byName);
    if (nodes_[root].aliasLine) {
      shown.name = aliases_[*nodes_[root].aliasLine].shown;
    } else if (const auto* name = best(use.first, byName)) {
      shown.name = name->first;
    }
    if (const auto* key = best(use.second, std::less<std::string>())) shown.key = key->first;
  }
}

// The key decides when there is one; the name then serves only to show a player the merge doesn't
// know. Call it after Finish, which clears the entries added here.
std::size_t PlayerMerge::PlayerOf(const std::string& name, const std::optional<std::string>& key) {
  std::size_t node = 0;
  if (key) {
    node = KeyNode(*key);
  } else {
    node = NameNode(name);
  }
  const std::size_t root = Root(node);
  if (!shown_.contains(root)) {
    Shown& shown = shown_[root];
    shown.name = name;
    shown.names = {name};
    shown.key = key;
  }
  return root;
}

const PlayerMerge::Shown& PlayerMerge::ShownOf(std::size_t player) const {
  return shown_.at(player);
}

const std::string& PlayerMerge::ShownName(std::size_t player) const { return ShownOf(player).name; }

std::vector<std::string> PlayerMerge::NamesOf(std::size_t player) const {
  return ShownOf(player).names;
}

std::optional<std::string> PlayerMerge::KeyOf(std::size_t player) const {
  return ShownOf(player).key;
}

bool PlayerMerge::IsPlayer(std::size_t player) const {
  return player < nodes_.size() && nodes_[player].parent == player && shown_.contains(player);
}

std::size_t PlayerMerge::NamesOfSeveralKeys() const {
  std::size_t n = 0;
  for (const auto& [name, node] : nameNodes_) {
    if (nodes_[node].severalKeys) ++n;
  }
  return n;
}

namespace {

void SaveUses(StateWriter& out, const std::map<std::string, PlayerMerge::Use>& uses) {
  out.U64(uses.size());
  for (const auto& [text, use] : uses) {
    out.Text(text);
    out.I64(use.games);
    out.I64(use.lastGame);
  }
}

bool LoadUses(StateReader& in, std::map<std::string, PlayerMerge::Use>& uses) {
  // A use takes at least 3 bytes: the text's length and two numbers. A count that the remaining
  // bytes can't hold fails before the loop.
  const std::size_t n = in.Count(3);
  for (std::size_t i = 0; i < n && in.ok(); ++i) {
    std::string text = in.Text();
    PlayerMerge::Use use;
    use.games = in.I64();
    use.lastGame = static_cast<std::int32_t>(in.I64());
    uses.emplace(std::move(text), use);
  }
  return in.ok();
}

void SaveNodeMap(StateWriter& out, const std::unordered_map<std::string, std::size_t>& map) {
  out.U64(map.size());
  for (const auto& [text, node] : map) {
    out.Text(text);
    out.U64(node);
  }
}

bool LoadNodeMap(StateReader& in, std::size_t nodes,
                 std::unordered_map<std::string, std::size_t>& map) {
  const std::size_t n = in.Count(2);
  for (std::size_t i = 0; i < n && in.ok(); ++i) {
    // Read in a statement of its own, because the order of evaluating a call's arguments isn't
    // fixed and the text precedes the number.
    std::string text = in.Text();
    map.emplace(std::move(text), in.Index(nodes));
  }
  return in.ok();
}

}  // namespace

// shown_ is left out, as Finish rebuilds it from the nodes. LoadState must read the fields in this
// same order.
void PlayerMerge::SaveState(StateWriter& out) const {
  out.Bool(plainNames_);
  out.U64(aliases_.size());
  out.U64(nodes_.size());
  for (const Node& node : nodes_) {
    out.U64(node.parent);
    SaveUses(out, node.names);
    SaveUses(out, node.keys);
    out.Optional(node.firstKey);
    out.Bool(node.severalKeys);
    out.Optional(node.aliasLine);
  }
  SaveNodeMap(out, nameNodes_);
  SaveNodeMap(out, keyNodes_);
}

// Reads into locals and moves them in at the end, so a failure leaves this object unchanged.
// Finish must follow before players are asked for.
bool PlayerMerge::LoadState(StateReader& in) {
  if (in.Bool() != plainNames_ || in.U64() != aliases_.size()) return false;
  // A node takes at least 6 bytes: its parent, two map counts, two flags for absent optionals, and
  // severalKeys.
  const std::size_t n = in.Count(6);
  std::vector<Node> nodes(n);
  for (Node& node : nodes) {
    node.parent = in.Index(n);
    if (!LoadUses(in, node.names) || !LoadUses(in, node.keys)) return false;
    node.firstKey = in.Optional<std::size_t>();
    node.severalKeys = in.Bool();
    node.aliasLine = in.Optional<std::size_t>();
    // Optional checks no range, unlike Index, so both numbers are checked here before anything
    // indexes with them.
    if ((node.firstKey && *node.firstKey >= n) ||
        (node.aliasLine && *node.aliasLine >= aliases_.size())) {
      return false;
    }
  }
  std::unordered_map<std::string, std::size_t> nameNodes;
  std::unordered_map<std::string, std::size_t> keyNodes;
  if (!in.ok() || !LoadNodeMap(in, n, nameNodes) || !LoadNodeMap(in, n, keyNodes)) return false;
  // Every parent nearer the root (Join makes the lower number the root), so
  // that Root ends.
  for (std::size_t i = 0; i < n; ++i) {
    if (nodes[i].parent > i) return false;
  }
  nodes_ = std::move(nodes);
  nameNodes_ = std::move(nameNodes);
  keyNodes_ = std::move(keyNodes);
  shown_.clear();
  return true;
}

}  // namespace fragtally
