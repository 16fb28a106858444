#include "parse/message_index.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fragtally {
namespace {
using detail::Load8;
using detail::SameAfterHead;

static_assert(kKillerEntries <= 32 && kDeathEntries <= 32, "entries are kept as 32-bit masks");

}  // namespace

void MessageIndex::Build(const std::array<std::string_view, 2 * kKillerEntries>& killerMessages,
                         const std::array<std::string_view, kDeathEntries>& deathMessages) {
  texts_.clear();
  opens_.fill(false);
  follows_.fill(0);
  followsShort_.fill(0);
  shortestIs3_ = true;
  vectorOpens_ = 0;
  for (auto& list : short_) list.clear();
  long_.clear();
  usable_ = true;
  fast_ = false;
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
  killerEntriesOf_.fill(0);
  deathEntriesOf_.fill(0);
  prefixTexts_ = deathTexts_ = 0;
  for (std::size_t i = 0; i < killerNeeds_.size(); ++i) {
    if (killerNeeds_[i] == 0) continue;
    const auto prefix = static_cast<std::size_t>(killerText_[2 * i]);
    killerEntriesOf_[prefix] |= std::uint32_t{1} << i;
    prefixTexts_ |= std::uint64_t{1} << prefix;
  }
  for (std::size_t i = 0; i < deathNeeds_.size(); ++i) {
    if (deathNeeds_[i] == 0) continue;
    const auto text = static_cast<std::size_t>(deathText_[i]);
    deathEntriesOf_[text] |= std::uint32_t{1} << i;
    deathTexts_ |= std::uint64_t{1} << text;
  }
  BuildTable();
  for (LongText& t : long_) t.inside = Inside(texts_[t.text]);
  vectorOpens_ = 0;
  std::size_t opening = 0;
  for (std::size_t b = 0; b < opens_.size(); ++b) {
    if (!opens_[b]) continue;
    if (opening < kMaxVectorOpens) openRows_[opening].fill(static_cast<unsigned char>(b));
    ++opening;
  }
  if (opening <= kMaxVectorOpens) vectorOpens_ = opening;
  BuildFast();
}

void MessageIndex::BuildFast() {
  fast_ = vectorOpens_ == 2 && !opens_['^'] && !opens_['7'] && !opens_[':'] && !table_.empty();
  tails_.clear();
  for (std::size_t x = 0; x < texts_.size() && fast_; ++x) {
    const std::string_view text = texts_[x];
    FastText& f = fastTexts_[x];
    f = FastText{};
    f.length = text.size();
    if (text.size() > 63) fast_ = false;
    for (const ShortText& t : short_[static_cast<unsigned char>(text[0])]) {
      f.shortPrefix =
          f.shortPrefix ||
          (text.size() >= 8 && t.length <= text.size() &&
           (LoadWord(reinterpret_cast<const unsigned char*>(text.data()), 8) & t.mask) == t.head);
    }
    // The opening bytes inside the text at which some text agrees with the
    // rest of this one over the bytes they share: one might begin there.
    for (std::size_t k = 1; k < text.size() && k < 64; ++k) {
      if (!opens_[static_cast<unsigned char>(text[k])]) continue;
      const std::string_view rest = text.substr(k);
      for (const std::string_view other : texts_) {
        const std::size_t shared = std::min(other.size(), rest.size());
        if (other.substr(0, shared) == rest.substr(0, shared)) {
          f.inner |= std::uint64_t{1} << k;
          break;
        }
      }
    }
  }
  // The suffixes of the killer entries, under the text that opens each.
  for (std::size_t i = 0; i < killerNeeds_.size() && fast_; ++i) {
    const int prefix = killerText_[2 * i];
    const int suffix = killerText_[2 * i + 1];
    if (prefix == kNoText || suffix == kNoText) continue;
    const std::string_view text = texts_[static_cast<std::size_t>(suffix)];
    std::size_t tail = 0;
    while (tail < tails_.size() &&
           std::string_view(reinterpret_cast<const char*>(tails_[tail].bytes),
                            tails_[tail].length) != text) {
      ++tail;
    }
    if (tail == tails_.size()) {
      Tail t{reinterpret_cast<const unsigned char*>(text.data()), text.size(),
             LoadWord(reinterpret_cast<const unsigned char*>(text.data()), text.size())};
      for (std::size_t y = 0; y < texts_.size(); ++y) {
        const std::size_t at = text.find(texts_[y]);
        if (at == std::string_view::npos) continue;
        if (t.count == t.text.size()) {
          fast_ = false;
          break;
        }
        t.text[t.count] = static_cast<std::uint8_t>(y);
        t.at[t.count] = static_cast<std::uint8_t>(at);
        ++t.count;
      }
      tails_.push_back(t);
    }
    FastText& f = fastTexts_[static_cast<std::size_t>(prefix)];
    bool known = false;
    for (std::size_t k = 0; k < f.tailCount; ++k) known = known || f.tails[k] == tail;
    if (known) continue;
    if (f.tailCount == kMaxTails || tail > 255) {
      fast_ = false;
      break;
    }
    f.tails[f.tailCount++] = static_cast<std::uint8_t>(tail);
  }
  if (!fast_) return;
  for (std::size_t x = 0; x < texts_.size(); ++x) {
    FastText& f = fastTexts_[x];
    f.alone = Decide(x, nullptr);
    for (std::size_t k = 0; k < f.tailCount; ++k) f.withTail[k] = Decide(x, &tails_[f.tails[k]]);
  }
}

MessageIndex::Decision MessageIndex::Decide(std::size_t x, const Tail* t) const {
  std::uint64_t found = std::uint64_t{1} << x;
  for (std::size_t m = 0; t != nullptr && m < t->count; ++m) {
    found |= std::uint64_t{1} << t->text[m];
  }
  Decision d;
  int text = kNoText;
  if (const int i = FirstKillerEntry(found); i >= 0) {
    d.result = 1;
    d.entry = static_cast<std::int8_t>(i);
    text = killerText_[static_cast<std::size_t>(2 * i)];
  } else if (const int j = FirstDeathEntry(found); j >= 0) {
    d.result = 2;
    d.entry = static_cast<std::int8_t>(j);
    text = deathText_[static_cast<std::size_t>(j)];
  } else {
    return d;
  }
  // The first place's text comes first; any other stands in the suffix.
  if (static_cast<std::size_t>(text) == x || t == nullptr) return d;
  for (std::size_t m = 0; m < t->count; ++m) {
    if (t->text[m] == text) {
      d.inTail = true;
      d.at = t->at[m];
    }
  }
  return d;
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
  // Returns the places after i, bit k for i + k, where no text can begin
  // because of a long text found at i (0 when none was found).
  const auto probe = [&](std::size_t i) -> std::uint64_t { return Probe(bytes, n, i, note); };
  std::size_t i = 0;
#if defined(__SSE2__)
  // Sixteen bytes at a time: a mask of the places that hold an opening byte,
  // from one compare per distinct opening byte.
  const auto scan = [&]<std::size_t kOpens>() {
    __m128i wanted[kOpens];
    for (std::size_t k = 0; k < kOpens; ++k) {
      wanted[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(openRows_[k].data()));
    }
    const auto opening = [&](std::size_t at) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
      __m128i hits = _mm_cmpeq_epi8(block, wanted[0]);
      for (std::size_t k = 1; k < kOpens; ++k) {
        hits = _mm_or_si128(hits, _mm_cmpeq_epi8(block, wanted[k]));
      }
      return static_cast<unsigned>(_mm_movemask_epi8(hits));
    };
    // The places from `at` on that a text found before passes over, bit k
    // for at + k.
    std::uint64_t passed = 0;
    const auto visit = [&](std::size_t at, unsigned mask) {
      for (mask &= ~static_cast<unsigned>(passed); mask != 0;) {
        const auto k = static_cast<unsigned>(std::countr_zero(mask));
        mask &= mask - 1;
        if (const std::uint64_t inside = probe(at + k); inside != 0) {
          passed |= inside << k;
          mask &= ~static_cast<unsigned>(passed);
        }
      }
    };
    // A line of up to 64 bytes (most are): its places as one mask, walked
    // once.
    if (n >= 16 && n <= 64) {
      std::uint64_t places = 0;
      for (; i + 16 <= n; i += 16) places |= std::uint64_t{opening(i)} << i;
      if (i < n) places |= std::uint64_t{opening(n - 16) >> (i - (n - 16))} << i;
      i = n;
      while (places != 0) {
        const auto k = static_cast<unsigned>(std::countr_zero(places));
        places &= places - 1;
        // Bits past the line's end are shifted out, and no place lies there.
        if (const std::uint64_t inside = probe(k); inside != 0) places &= ~(inside << k);
      }
      return;
    }
    for (; i + 16 <= n; i += 16) {
      visit(i, opening(i));
      passed >>= 16;
    }
    // The last bytes: the sixteen that end the line, less those already seen.
    if (i < n && n >= 16) {
      const std::size_t at = n - 16;
      passed <<= i - at;
      visit(at, opening(at) >> (i - at) << (i - at));
      i = n;
    }
  };
  switch (vectorOpens_) {
    case 1: scan.template operator()<1>(); break;
    case 2: scan.template operator()<2>(); break;
    case 3: scan.template operator()<3>(); break;
    case 4: scan.template operator()<4>(); break;
    default: break;
  }
#endif
  for (; i < n; ++i) {
    if (opens_[bytes[i]]) probe(i);
  }
  return found;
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
  if (text.size() >= 3) {
    const std::size_t pair = bytes[1] | std::size_t{bytes[2]} << 8;
    follows_[pair / 64] |= std::uint64_t{1} << (pair % 64);
    if (text.size() < 8) followsShort_[pair / 64] |= std::uint64_t{1} << (pair % 64);
  } else {
    shortestIs3_ = false;
    follows_.fill(~std::uint64_t{0});  // a text of two bytes: no filter
    followsShort_.fill(~std::uint64_t{0});
  }
  const std::uint64_t head = LoadWord(bytes, text.size());
  if (text.size() < 8) {
    const std::uint64_t mask = (std::uint64_t{1} << (8 * text.size())) - 1;
    short_[bytes[0]].push_back({head, mask, text.size(), id});
  } else {
    long_.push_back({head, bytes, text.size(), id, 0});
  }
  return static_cast<int>(id);
}

// The places k bytes into text (0 < k < kMaxInside) where no indexed text can
// begin: no text agrees with text's bytes from k on over the length they
// share (one that runs past text's end might still begin there).
std::uint64_t MessageIndex::Inside(std::string_view text) const {
  std::uint64_t inside = 0;
  for (std::size_t k = 1; k < text.size() && k < kMaxInside; ++k) {
    const std::string_view rest = text.substr(k);
    const bool opens = std::any_of(texts_.begin(), texts_.end(), [&](std::string_view other) {
      const std::size_t shared = std::min(other.size(), rest.size());
      return other.substr(0, shared) == rest.substr(0, shared);
    });
    if (!opens) inside |= std::uint64_t{1} << k;
  }
  return inside;
}

// Groups the long texts by head and gives each group a slot of its own: the
// table grows and the multiplier changes until no two heads share a slot.
void MessageIndex::BuildTable() {
  std::stable_sort(long_.begin(), long_.end(),
                   [](const LongText& a, const LongText& b) { return a.head < b.head; });
  table_.clear();
  if (long_.empty()) return;
  std::vector<std::size_t> groups;  // where each head's texts begin in long_
  for (std::size_t k = 0; k < long_.size(); ++k) {
    if (k == 0 || long_[k].head != long_[k - 1].head) groups.push_back(k);
  }
  // A fixed sequence of odd multipliers, so that every build chooses alike.
  std::uint64_t seed = 0x9E3779B97F4A7C15ull;
  const auto nextMultiplier = [&] {
    seed += 0x9E3779B97F4A7C15ull;
    std::uint64_t z = seed;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return (z ^ (z >> 31)) | 1;
  };
  unsigned bits = 6;
  while ((std::size_t{1} << bits) < 4 * groups.size()) ++bits;
  for (int attempt = 0;; ++attempt) {
    if (attempt > 0 && attempt % 1000 == 0) ++bits;  // crowded: a larger table
    multiplier_ = nextMultiplier();
    shift_ = 64 - bits;
    table_.assign(std::size_t{1} << bits, Slot{});
    bool placed = true;
    for (std::size_t g = 0; g < groups.size() && placed; ++g) {
      const std::size_t begin = groups[g];
      const std::size_t end = g + 1 < groups.size() ? groups[g + 1] : long_.size();
      Slot& slot = table_[SlotOf(long_[begin].head)];
      placed = slot.count == 0;
      slot = {long_[begin].head, static_cast<std::uint32_t>(begin),
              static_cast<std::uint32_t>(end - begin)};
    }
    if (placed) return;
  }
}

}  // namespace fragtally
