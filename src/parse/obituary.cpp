#include "parse/obituary.h"

#include <cstddef>
#include <vector>

namespace fragtally {

std::array<std::string_view, 2 * kKillerEntries> KillerMessages;
std::array<std::string_view, kDeathEntries> DeathMessages;

namespace {

constexpr std::array<std::string_view, 2 * kKillerEntries> kKillerTexts = {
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

constexpr std::array<std::string_view, kDeathEntries> kDeathTexts = {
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

// The cutting operations count positions from 1, as the message layout is
// described; 0 means "not found".
std::ptrdiff_t Find(std::string_view text, std::string_view t) {
  if (t.empty()) return 0;
  const auto at = text.find(t);
  return at == std::string_view::npos ? 0 : static_cast<std::ptrdiff_t>(at) + 1;
}

// The text in front of the two characters that precede position p.
std::string_view Head(std::string_view text, std::ptrdiff_t p) {
  if (p <= 2) return text;
  return text.substr(0, static_cast<std::size_t>(p - 3));
}

// The c characters from position s, never past the end of the text.
std::string_view Mid(std::string_view text, std::ptrdiff_t s, std::ptrdiff_t c) {
  const auto n = static_cast<std::ptrdiff_t>(text.size());
  if (c <= 0 || s < 1 || s > n) return {};
  const auto count = c < n - s + 1 ? c : n - s + 1;
  return text.substr(static_cast<std::size_t>(s - 1), static_cast<std::size_t>(count));
}

// Every distinct message text of the catalogue, in a trie that is walked from
// each position of a line. A node's `text` is the id of the text that ends
// there, or -1.
class MessageIndex {
 public:
  void Build() {
    texts_.clear();
    nodes_.assign(1, Node{});
    for (int i = 0; i < 2 * kKillerEntries; ++i) {
      killer_text_[static_cast<std::size_t>(i)] = Add(KillerMessages[static_cast<std::size_t>(i)]);
    }
    for (int i = 0; i < kDeathEntries; ++i) {
      death_text_[static_cast<std::size_t>(i)] = Add(DeathMessages[static_cast<std::size_t>(i)]);
    }
  }

  // first[t]: 1-based position of the first occurrence of text t, 0 if none.
  void FirstOccurrences(std::string_view line, std::vector<std::ptrdiff_t>& first) const {
    first.assign(texts_.size(), 0);
    if (texts_.empty()) return;
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t n = line.size();
    const Node& root = nodes_[0];
    for (std::size_t start = 0; start < n; ++start) {
      std::int16_t at = root.next[bytes[start]];
      for (std::size_t i = start + 1; at > 0; ++i) {
        const Node& node = nodes_[static_cast<std::size_t>(at)];
        if (node.text >= 0 && first[static_cast<std::size_t>(node.text)] == 0) {
          first[static_cast<std::size_t>(node.text)] = static_cast<std::ptrdiff_t>(start) + 1;
        }
        if (i >= n) break;
        at = node.next[bytes[i]];
      }
    }
  }

  int KillerText(int element) const { return killer_text_[static_cast<std::size_t>(element)]; }
  int DeathText(int entry) const { return death_text_[static_cast<std::size_t>(entry)]; }

 private:
  struct Node {
    std::array<std::int16_t, 256> next{};  // 0: no child (the root is never a child)
    std::int16_t text = -1;
  };

  // The id of text (shared by equal texts), -1 for the empty text, which
  // never occurs.
  int Add(std::string_view text) {
    if (text.empty()) return -1;
    std::size_t at = 0;
    for (const char c : text) {
      const auto byte = static_cast<unsigned char>(c);
      if (nodes_[at].next[byte] == 0) {
        nodes_[at].next[byte] = static_cast<std::int16_t>(nodes_.size());
        nodes_.push_back(Node{});
      }
      at = static_cast<std::size_t>(nodes_[at].next[byte]);
    }
    if (nodes_[at].text < 0) {
      nodes_[at].text = static_cast<std::int16_t>(texts_.size());
      texts_.push_back(text);
    }
    return nodes_[at].text;
  }

  std::vector<std::string_view> texts_;
  std::vector<Node> nodes_ = std::vector<Node>(1);
  std::array<int, 2 * kKillerEntries> killer_text_{};
  std::array<int, kDeathEntries> death_text_{};
};

MessageIndex g_index;

int KillerResult(std::string_view line, int i, std::ptrdiff_t p, std::int32_t& index,
                 std::string_view& name, std::string_view& victim) {
  const auto n = static_cast<std::ptrdiff_t>(line.size());
  const std::string_view prefix = KillerMessages[static_cast<std::size_t>(2 * i)];
  const std::string_view suffix = KillerMessages[static_cast<std::size_t>(2 * i + 1)];
  victim = Head(line, p);
  const std::ptrdiff_t s = p + static_cast<std::ptrdiff_t>(prefix.size());
  name = Mid(line, s, n - s - static_cast<std::ptrdiff_t>(suffix.size()) - 1);
  index = i;
  if (i >= kFirstCaptureEntry) name = victim;
  return kKillerMatch;
}

}  // namespace

void FillCatalogue() {
  KillerMessages = kKillerTexts;
  DeathMessages = kDeathTexts;
  g_index.Build();
}

int ClassifyLine(std::string_view line, std::int32_t& index, std::string_view& name,
                 std::string_view& victim) {
  thread_local std::vector<std::ptrdiff_t> first;
  g_index.FirstOccurrences(line, first);
  if (first.empty()) return kNothing;
  const auto at = [&](int text) { return text < 0 ? 0 : first[static_cast<std::size_t>(text)]; };
  for (int i = 0; i < kKillerEntries; ++i) {
    const std::ptrdiff_t p = at(g_index.KillerText(2 * i));
    if (p == 0) continue;
    const bool has_suffix = !KillerMessages[static_cast<std::size_t>(2 * i + 1)].empty();
    if (has_suffix && at(g_index.KillerText(2 * i + 1)) == 0) continue;
    return KillerResult(line, i, p, index, name, victim);
  }
  for (int i = 0; i < kDeathEntries; ++i) {
    const std::ptrdiff_t p = at(g_index.DeathText(i));
    if (p != 0) {
      name = Head(line, p);
      index = i;
      return kDeathMatch;
    }
  }
  return kNothing;
}

int ClassifyLineByTables(std::string_view line, std::int32_t& index, std::string_view& name,
                         std::string_view& victim) {
  for (int i = 0; i < kKillerEntries; ++i) {
    const std::string_view prefix = KillerMessages[static_cast<std::size_t>(2 * i)];
    const std::string_view suffix = KillerMessages[static_cast<std::size_t>(2 * i + 1)];
    const std::ptrdiff_t p = Find(line, prefix);
    const std::ptrdiff_t q = suffix.empty() ? p : Find(line, suffix);
    if (p == 0 || q == 0) continue;
    return KillerResult(line, i, p, index, name, victim);
  }
  for (int i = 0; i < kDeathEntries; ++i) {
    const std::ptrdiff_t p = Find(line, DeathMessages[static_cast<std::size_t>(i)]);
    if (p != 0) {
      name = Head(line, p);
      index = i;
      return kDeathMatch;
    }
  }
  return kNothing;
}

}  // namespace fragtally
