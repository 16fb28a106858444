#include "parse/message_index.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fragtally {

void MessageIndex::Build(const std::array<std::string_view, 2 * kKillerEntries>& killerMessages,
                         const std::array<std::string_view, kDeathEntries>& deathMessages) {
  texts_.clear();
  opens_.fill(false);
  vectorOpens_ = 0;
  for (auto& list : short_) list.clear();
  long_.clear();
  usable_ = true;
  for (int i = 0; i < 2 * kKillerEntries; ++i) {
    killerText_[static_cast<std::size_t>(i)] = Add(killerMessages[static_cast<std::size_t>(i)]);
  }
  for (int i = 0; i < kDeathEntries; ++i) {
    deathText_[static_cast<std::size_t>(i)] = Add(deathMessages[static_cast<std::size_t>(i)]);
  }
  usable_ = usable_ && texts_.size() <= 64;
  if (!usable_) return;
  const auto bit = [](int text) { return std::uint64_t{1} << text; };
  for (std::size_t i = 0; i < killerNeeds_.size(); ++i) {
    const int prefix = killerText_[2 * i];
    const int suffix = killerText_[2 * i + 1];
    killerNeeds_[i] = prefix == kNoText ? 0 : bit(prefix) | (suffix == kNoText ? 0 : bit(suffix));
  }
  for (std::size_t i = 0; i < deathNeeds_.size(); ++i) {
    deathNeeds_[i] = deathText_[i] == kNoText ? 0 : bit(deathText_[i]);
  }
  BuildTable();
  vectorOpens_ = 0;
  std::size_t opening = 0;
  for (std::size_t b = 0; b < opens_.size(); ++b) {
    if (!opens_[b]) continue;
    if (opening < kMaxVectorOpens) openBytes_[opening] = static_cast<unsigned char>(b);
    ++opening;
  }
  if (opening <= kMaxVectorOpens) vectorOpens_ = opening;
}

std::uint64_t MessageIndex::Find(std::string_view line,
                                 std::array<std::ptrdiff_t, 64>& first) const {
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
    if (available < 8 || tableMask_ == 0) return;
    for (std::size_t slot = Hash(word) & tableMask_; table_[slot].count != 0;
         slot = (slot + 1) & tableMask_) {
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
  if (vectorOpens_ > 0) {
    __m128i wanted[kMaxVectorOpens];
    for (std::size_t k = 0; k < vectorOpens_; ++k) {
      wanted[k] = _mm_set1_epi8(static_cast<char>(openBytes_[k]));
    }
    const auto opening = [&](std::size_t at) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
      __m128i hits = _mm_cmpeq_epi8(block, wanted[0]);
      for (std::size_t k = 1; k < vectorOpens_; ++k) {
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

std::size_t MessageIndex::Hash(std::uint64_t word) {
  return static_cast<std::size_t>((word * 0x9E3779B97F4A7C15ull) >> 40);
}

std::uint64_t MessageIndex::LoadWord(const unsigned char* p, std::size_t available) {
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
int MessageIndex::Add(std::string_view text) {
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
void MessageIndex::BuildTable() {
  std::stable_sort(long_.begin(), long_.end(),
                   [](const LongText& a, const LongText& b) { return a.head < b.head; });
  std::size_t size = 16;
  while (size < 4 * long_.size()) size *= 2;
  table_.assign(size, Slot{});
  tableMask_ = long_.empty() ? 0 : size - 1;
  for (std::size_t k = 0; k < long_.size();) {
    std::size_t end = k;
    while (end < long_.size() && long_[end].head == long_[k].head) ++end;
    std::size_t slot = Hash(long_[k].head) & tableMask_;
    while (table_[slot].count != 0) slot = (slot + 1) & tableMask_;
    table_[slot] = {long_[k].head, static_cast<std::uint32_t>(k),
                    static_cast<std::uint32_t>(end - k)};
    k = end;
  }
}

}  // namespace fragtally
