#include "parse/obituary.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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
// line. Only positions whose byte opens some text are looked at. There the
// next eight bytes, taken as one word, are looked up in a small hash table of
// the texts of eight bytes or more (the catalogue's texts differ within their
// first eight bytes, so a lookup gives at most a few candidates), and the
// rest of a candidate is compared with memcmp; texts shorter than eight bytes
// are compared as masked words. At most 64 distinct texts are indexed (the
// catalogue has 43); with more, ClassifyLine falls back to the ordered
// searches.
class MessageIndex {
 public:
  static constexpr int kNoText = -1;

  void Build() {
    texts_.clear();
    opens_.fill(false);
    vector_opens_ = 0;
    for (auto& list : short_) list.clear();
    long_.clear();
    usable_ = true;
    for (int i = 0; i < 2 * kKillerEntries; ++i) {
      killer_text_[static_cast<std::size_t>(i)] = Add(KillerMessages[static_cast<std::size_t>(i)]);
    }
    for (int i = 0; i < kDeathEntries; ++i) {
      death_text_[static_cast<std::size_t>(i)] = Add(DeathMessages[static_cast<std::size_t>(i)]);
    }
    usable_ = usable_ && texts_.size() <= 64;
    if (!usable_) return;
    const auto bit = [](int text) { return std::uint64_t{1} << text; };
    for (std::size_t i = 0; i < killer_needs_.size(); ++i) {
      const int prefix = killer_text_[2 * i];
      const int suffix = killer_text_[2 * i + 1];
      killer_needs_[i] = prefix == kNoText ? 0 : bit(prefix) | (suffix == kNoText ? 0 : bit(suffix));
    }
    for (std::size_t i = 0; i < death_needs_.size(); ++i) {
      death_needs_[i] = death_text_[i] == kNoText ? 0 : bit(death_text_[i]);
    }
    BuildTable();
    vector_opens_ = 0;
    std::size_t opening = 0;
    for (std::size_t b = 0; b < opens_.size(); ++b) {
      if (!opens_[b]) continue;
      if (opening < kMaxVectorOpens) open_bytes_[opening] = static_cast<unsigned char>(b);
      ++opening;
    }
    if (opening <= kMaxVectorOpens) vector_opens_ = opening;
  }

  bool usable() const { return usable_; }

  // Sets bit t of the result for every text t that occurs in line, and
  // first[t] to the 1-based position of its first occurrence.
  std::uint64_t Find(std::string_view line, std::array<std::ptrdiff_t, 64>& first) const {
    std::uint64_t found = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
    const std::size_t n = line.size();
    const auto note = [&](unsigned text, std::size_t i) {
      const std::uint64_t bit = std::uint64_t{1} << text;
      if ((found & bit) == 0) {
        found |= bit;
        first[text] = static_cast<std::ptrdiff_t>(i) + 1;
      }
    };
    const auto probe = [&](std::size_t i) {
      const std::size_t available = n - i;
      const std::uint64_t word = LoadWord(bytes + i, available);
      for (const ShortText& t : short_[bytes[i]]) {
        if (available >= t.length && (word & t.mask) == t.head) note(t.text, i);
      }
      if (available < 8 || table_mask_ == 0) return;
      for (std::size_t slot = Hash(word) & table_mask_; table_[slot].count != 0;
           slot = (slot + 1) & table_mask_) {
        const Slot& s = table_[slot];
        if (s.head != word) continue;
        for (std::uint32_t k = s.begin; k < s.begin + s.count; ++k) {
          const LongText& t = long_[k];
          if (available >= t.length &&
              std::memcmp(bytes + i + 8, t.tail, t.length - 8) == 0) {
            note(t.text, i);
          }
        }
        return;
      }
    };
    std::size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes at a time: a mask of the places that hold an opening byte.
    if (vector_opens_ > 0) {
      __m128i wanted[kMaxVectorOpens];
      for (std::size_t k = 0; k < vector_opens_; ++k) {
        wanted[k] = _mm_set1_epi8(static_cast<char>(open_bytes_[k]));
      }
      const auto opening = [&](std::size_t at) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        __m128i hits = _mm_cmpeq_epi8(block, wanted[0]);
        for (std::size_t k = 1; k < vector_opens_; ++k) {
          hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, wanted[k]));
        }
        return static_cast<unsigned>(_mm_movemask_epi8(hits));
      };
      for (; i + 16 <= n; i += 16) {
        for (unsigned mask = opening(i); mask != 0; mask &= mask - 1) {
          probe(i + static_cast<std::size_t>(std::countr_zero(mask)));
        }
      }
      // The last bytes: the sixteen that end the line, less those already seen.
      if (i < n && n >= 16) {
        const std::size_t at = n - 16;
        for (unsigned mask = opening(at) >> (i - at) << (i - at); mask != 0; mask &= mask - 1) {
          probe(at + static_cast<std::size_t>(std::countr_zero(mask)));
        }
        i = n;
      }
    }
#endif
    for (; i < n; ++i) {
      if (opens_[bytes[i]]) probe(i);
    }
    return found;
  }

  int KillerText(int element) const { return killer_text_[static_cast<std::size_t>(element)]; }
  int DeathText(int entry) const { return death_text_[static_cast<std::size_t>(entry)]; }
  // The bits of the texts that killer entry i needs (its prefix, and its
  // suffix when it has one), or of death entry i's text; 0 for an entry whose
  // prefix or text is empty, which never matches.
  std::uint64_t KillerNeeds(int i) const { return killer_needs_[static_cast<std::size_t>(i)]; }
  std::uint64_t DeathNeeds(int i) const { return death_needs_[static_cast<std::size_t>(i)]; }

 private:
  struct ShortText {  // fewer than eight bytes
    std::uint64_t head;
    std::uint64_t mask;
    std::size_t length;
    unsigned text;
  };
  struct LongText {  // eight bytes or more
    std::uint64_t head;
    const unsigned char* tail;  // the bytes after the eighth
    std::size_t length;
    unsigned text;
  };
  struct Slot {  // the long texts of one head: long_[begin, begin + count)
    std::uint64_t head = 0;
    std::uint32_t begin = 0;
    std::uint32_t count = 0;
  };

  static std::size_t Hash(std::uint64_t word) {
    return static_cast<std::size_t>((word * 0x9E3779B97F4A7C15ull) >> 40);
  }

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
  // never occurs, and for a text of one byte, which this index does not hold.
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
    opens_[bytes[0]] = true;
    const std::uint64_t head = LoadWord(bytes, text.size());
    if (text.size() < 8) {
      const std::uint64_t mask = (std::uint64_t{1} << (8 * text.size())) - 1;
      short_[bytes[0]].push_back({head, mask, text.size(), id});
    } else {
      long_.push_back({head, bytes + 8, text.size(), id});
    }
    return static_cast<int>(id);
  }

  // Groups the long texts by head and places each group in an open-addressing
  // table at most a quarter full, so that a miss ends at the first empty slot.
  void BuildTable() {
    std::stable_sort(long_.begin(), long_.end(),
                     [](const LongText& a, const LongText& b) { return a.head < b.head; });
    std::size_t size = 16;
    while (size < 4 * long_.size()) size *= 2;
    table_.assign(size, Slot{});
    table_mask_ = long_.empty() ? 0 : size - 1;
    for (std::size_t k = 0; k < long_.size();) {
      std::size_t end = k;
      while (end < long_.size() && long_[end].head == long_[k].head) ++end;
      std::size_t slot = Hash(long_[k].head) & table_mask_;
      while (table_[slot].count != 0) slot = (slot + 1) & table_mask_;
      table_[slot] = {long_[k].head, static_cast<std::uint32_t>(k),
                      static_cast<std::uint32_t>(end - k)};
      k = end;
    }
  }

  // Up to this many distinct opening bytes are looked for sixteen at a time.
  static constexpr std::size_t kMaxVectorOpens = 4;

  std::vector<std::string_view> texts_;
  std::array<bool, 256> opens_{};
  std::array<unsigned char, kMaxVectorOpens> open_bytes_{};
  std::size_t vector_opens_ = 0;  // 0: byte by byte
  std::array<std::vector<ShortText>, 256> short_;
  std::vector<LongText> long_;
  std::vector<Slot> table_;
  std::size_t table_mask_ = 0;
  std::array<int, 2 * kKillerEntries> killer_text_{};
  std::array<int, kDeathEntries> death_text_{};
  std::array<std::uint64_t, kKillerEntries> killer_needs_{};
  std::array<std::uint64_t, kDeathEntries> death_needs_{};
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
  // The first entry in table order whose texts all occur.
  for (int i = 0; i < kKillerEntries; ++i) {
    const std::uint64_t needs = g_index.KillerNeeds(i);
    if (needs == 0 || (found & needs) != needs) continue;
    const auto p = first[static_cast<std::size_t>(g_index.KillerText(2 * i))];
    return KillerResult(line, i, p, index, name, victim);
  }
  for (int i = 0; i < kDeathEntries; ++i) {
    const std::uint64_t needs = g_index.DeathNeeds(i);
    if (needs == 0 || (found & needs) == 0) continue;
    name = Head(line, first[static_cast<std::size_t>(g_index.DeathText(i))]);
    index = i;
    return kDeathMatch;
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
