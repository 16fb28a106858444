#include "parse/obituary.h"

#include <bit>
#include <cstddef>
#include <cstring>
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

// Every distinct message text of the catalogue, found in one pass over a
// line. Texts are bucketed by their first two bytes; at each position whose
// two bytes open a bucket, each candidate's first eight bytes are compared as
// one masked word and the rest, if any, with memcmp. At most 64 distinct
// texts are indexed (the catalogue has 43); with more, ClassifyLine falls
// back to the ordered searches.
class MessageIndex {
 public:
  static constexpr int kNoText = -1;

  void Build() {
    texts_.clear();
    for (auto& b : bucket_of_first_) b = 0;
    second_.assign(1, {});
    buckets_.assign(1, {});
    usable_ = true;
    for (int i = 0; i < 2 * kKillerEntries; ++i) {
      killer_text_[static_cast<std::size_t>(i)] = Add(KillerMessages[static_cast<std::size_t>(i)]);
    }
    for (int i = 0; i < kDeathEntries; ++i) {
      death_text_[static_cast<std::size_t>(i)] = Add(DeathMessages[static_cast<std::size_t>(i)]);
    }
    usable_ = usable_ && texts_.size() <= 64;
  }

  bool usable() const { return usable_; }

  // Sets bit t of the result for every text t that occurs in line, and
  // first[t] to the 1-based position of its first occurrence.
  std::uint64_t Find(std::string_view line, std::array<std::ptrdiff_t, 64>& first) const {
    std::uint64_t found = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t n = line.size();
    if (n < 2) return 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
      const std::uint8_t table = bucket_of_first_[bytes[i]];
      if (table == 0) continue;
      const std::uint8_t bucket = second_[table][bytes[i + 1]];
      if (bucket == 0) continue;
      const std::uint64_t word = LoadWord(bytes + i, n - i);
      for (const Candidate& c : buckets_[bucket]) {
        if ((word & c.mask) != c.head) continue;
        if (c.length > 8 &&
            (n - i < c.length || std::memcmp(bytes + i + 8, c.tail, c.length - 8) != 0)) {
          continue;
        }
        const std::uint64_t bit = std::uint64_t{1} << c.text;
        if ((found & bit) == 0) {
          found |= bit;
          first[c.text] = static_cast<std::ptrdiff_t>(i) + 1;
        }
      }
    }
    return found;
  }

  int KillerText(int element) const { return killer_text_[static_cast<std::size_t>(element)]; }
  int DeathText(int entry) const { return death_text_[static_cast<std::size_t>(entry)]; }

 private:
  struct Candidate {
    std::uint64_t head;  // the first up to eight bytes, little-endian
    std::uint64_t mask;
    const unsigned char* tail;  // the bytes after the eighth
    std::size_t length;
    unsigned text;
  };

  static std::uint64_t LoadWord(const unsigned char* p, std::size_t available) {
    std::uint64_t word = 0;
    if (available >= 8) {
      std::memcpy(&word, p, 8);
      if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
      return word;
    }
    for (std::size_t k = 0; k < available; ++k) word |= std::uint64_t{p[k]} << (8 * k);
    return word;
  }

  // The id of text (shared by equal texts); kNoText for the empty text, which
  // never occurs, and for a text of one byte, which this index cannot hold.
  int Add(std::string_view text) {
    if (text.empty()) return kNoText;
    if (text.size() < 2) {
      usable_ = false;
      return kNoText;
    }
    for (std::size_t t = 0; t < texts_.size(); ++t) {
      if (texts_[t] == text) return static_cast<int>(t);
    }
    const auto id = static_cast<unsigned>(texts_.size());
    texts_.push_back(text);
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    std::uint8_t& table = bucket_of_first_[bytes[0]];
    if (table == 0) {
      table = static_cast<std::uint8_t>(second_.size());
      second_.emplace_back();
    }
    std::uint8_t& bucket = second_[table][bytes[1]];
    if (bucket == 0) {
      bucket = static_cast<std::uint8_t>(buckets_.size());
      buckets_.emplace_back();
    }
    Candidate c{};
    c.length = text.size();
    c.head = LoadWord(bytes, text.size());
    c.mask = text.size() >= 8 ? ~std::uint64_t{0} : (std::uint64_t{1} << (8 * text.size())) - 1;
    c.tail = bytes + 8;
    c.text = id;
    buckets_[bucket].push_back(c);
    if (buckets_.size() > 255 || second_.size() > 255) usable_ = false;
    return static_cast<int>(id);
  }

  std::vector<std::string_view> texts_;
  std::array<std::uint8_t, 256> bucket_of_first_{};
  std::vector<std::array<std::uint8_t, 256>> second_ = std::vector<std::array<std::uint8_t, 256>>(1);
  std::vector<std::vector<Candidate>> buckets_ = std::vector<std::vector<Candidate>>(1);
  std::array<int, 2 * kKillerEntries> killer_text_{};
  std::array<int, kDeathEntries> death_text_{};
  bool usable_ = false;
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
  if (!g_index.usable()) return ClassifyLineByTables(line, index, name, victim);
  std::array<std::ptrdiff_t, 64> first;  // valid where the bit in found is set
  const std::uint64_t found = g_index.Find(line, first);
  if (found == 0) return kNothing;
  const auto at = [&](int text) -> std::ptrdiff_t {
    if (text < 0 || (found & (std::uint64_t{1} << text)) == 0) return 0;
    return first[static_cast<std::size_t>(text)];
  };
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
