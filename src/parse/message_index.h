#pragma once
// The index through which ClassifyLine finds the obituary catalogue's message
// texts in a line.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "parse/obituary.h"

namespace fragtally {

// Every distinct message text of the catalogue, found in one pass over a
// line. Only positions whose byte opens some text, and whose next two bytes
// are those of some text behind its opening byte, are looked at. There the
// eight bytes from the position, taken as one word, pick one slot of a table
// of the texts of eight bytes or more: Build chooses the hash's multiplier so
// that no two of the texts' first eight bytes share a slot, so a position
// costs one lookup, and only texts whose first eight bytes are those of the
// line are compared further (a few at most: the catalogue's texts differ
// early), a word at a time. Texts shorter than eight bytes are compared as
// masked words. Where a text of eight bytes or more is found, the places
// inside it at which no text can begin are passed over. At most 64 distinct
// texts are indexed (the catalogue has 43); with more, ClassifyLine falls
// back to the ordered searches.
class MessageIndex {
 public:
  static constexpr int kNoText = -1;

  // Indexes the texts of the two tables, laid out as KillerMessages and
  // DeathMessages are. The index keeps views into the texts: they must
  // outlive it, or the next Build.
  void Build(const std::array<std::string_view, 2 * kKillerEntries>& killerMessages,
             const std::array<std::string_view, kDeathEntries>& deathMessages);

  // Whether the last Build indexed every text; if not, the caller searches
  // the tables in order.
  bool usable() const { return usable_; }

  // Sets bit t of the result for every text t that occurs in line, and
  // first[t] to the 1-based position of its first occurrence.
  std::uint64_t Find(std::string_view line, std::array<std::ptrdiff_t, 64>& first) const;

  // What the texts of a line decide, as FirstKillerEntry and FirstDeathEntry
  // over Find's texts decide it: result kNothing, 1 (killer entry `entry`) or
  // 2 (death entry `entry`); `at` is where the entry's text (its prefix)
  // first occurs, counted from 0, and `place` the line's first opening byte.
  struct Answer {
    static constexpr std::size_t kNoPlace = static_cast<std::size_t>(-1);
    int result = 0;
    int entry = -1;
    std::size_t at = 0;
    std::size_t place = kNoPlace;
  };
  // The answer where the line's first text tells it. The opening places are
  // tried in order until a text stands at one (the first place without the
  // filters, as a text nearly always stands there; the later ones turned
  // away by the two bytes behind them where those tell): one text must stand
  // there; inside it, the places at which another text could begin must be
  // followed by two bytes that follow no text's opening byte; behind it the
  // line must hold no opening byte, or none before one of the suffixes of
  // the killer entries that the text opens, which ends the line. No text can
  // begin at a byte that opens none, so every text of such a line is known,
  // and the answer was worked out when the index was built; a line with no
  // text at any place is answered too (kNothing). False for any other line
  // (then the caller asks Find), and for lines shorter than 16 or longer
  // than 64 bytes; place is set even then once the line's first opening
  // byte is known (kNoPlace where it is not).
  bool AnswerFromFirstText(std::string_view line, Answer& answer) const;
  // Whether AnswerFromFirstText can answer at all: the texts open with two
  // distinct bytes, none of them "^", "7" or ":" (so that no chat mark
  // "^7: " can end inside a text's first two bytes), and none is longer
  // than 63 bytes.
  bool fast() const { return fast_; }

  int KillerText(int element) const { return killerText_[static_cast<std::size_t>(element)]; }
  int DeathText(int entry) const { return deathText_[static_cast<std::size_t>(entry)]; }
  // The bits of the texts that killer entry i needs (its prefix, and its
  // suffix when it has one), or of death entry i's text; 0 for an entry whose
  // prefix or text is empty, which never matches.
  std::uint64_t KillerNeeds(int i) const { return killerNeeds_[static_cast<std::size_t>(i)]; }
  std::uint64_t DeathNeeds(int i) const { return deathNeeds_[static_cast<std::size_t>(i)]; }

  // For the texts found in a line: the first killer entry in table order
  // whose texts all occur, or the first death entry whose text occurs; -1
  // when there is none.
  int FirstKillerEntry(std::uint64_t found) const;
  int FirstDeathEntry(std::uint64_t found) const;

 private:
  struct ShortText {  // fewer than eight bytes
    std::uint64_t head;
    std::uint64_t mask;
    std::size_t length;
    unsigned text;
  };
  struct LongText {  // eight bytes or more
    std::uint64_t head;
    const unsigned char* bytes;
    std::size_t length;
    unsigned text;
    std::uint64_t inside = 0;  // see Inside
  };
  struct Slot {  // the long texts of one head: long_[begin, begin + count)
    std::uint64_t head = 0;
    std::uint32_t begin = 0;
    std::uint32_t count = 0;
  };

  std::size_t SlotOf(std::uint64_t word) const {
    return static_cast<std::size_t>((word * multiplier_) >> shift_);
  }
  // The (up to) eight bytes at p as one little-endian word, zero-filled.
  static std::uint64_t LoadWord(const unsigned char* p, std::size_t available);

  // Whether some text of three bytes or more has as its second and third
  // bytes the pair (second | third << 8) (always, when some text is shorter).
  bool FollowsPair(std::size_t pair) const { return (follows_[pair / 64] >> (pair % 64) & 1) != 0; }
  // The same for the texts of fewer than eight bytes alone.
  bool FollowsShortPair(std::size_t pair) const {
    return (followsShort_[pair / 64] >> (pair % 64) & 1) != 0;
  }
  // The texts of fewer than eight bytes at p, where available (less than
  // eight) bytes are left.
  template <typename Note>
  void ProbeShort(const unsigned char* p, std::size_t available, std::size_t at, Note& note) const {
    const std::uint64_t word = LoadWord(p, available);
    for (const ShortText& t : short_[p[0]]) {
      if (available >= t.length && (word & t.mask) == t.head) note(t.text, at);
    }
  }

  // The texts found at place i (note(text, i) for each), and the places
  // behind i that a long text found there passes over (Find's probe).
  template <typename Note>
  std::uint64_t Probe(const unsigned char* bytes, std::size_t n, std::size_t i, Note& note) const;

  // A killer entry's suffix as AnswerFromFirstText expects it at a line's end,
  // with the texts that occur in it, each at its first place.
  struct Tail {
    const unsigned char* bytes;
    std::size_t length;
    std::uint64_t word;  // the first eight bytes, or all of a shorter suffix
    std::array<std::uint8_t, 4> text{};
    std::array<std::uint8_t, 4> at{};
    std::size_t count = 0;
  };
  static constexpr std::size_t kMaxTails = 4;
  // What a line's texts decide where they are a text at its first place
  // and perhaps a suffix at its end.
  struct Decision {
    std::int8_t result = 0;
    std::int8_t entry = -1;
    bool inTail = false;  // the entry's text is the suffix's, not the first place's
    std::uint8_t at = 0;  // where in the suffix
  };
  struct FastText {
    std::uint64_t inner = 0;  // bit k: a text could begin k bytes into this one
    std::size_t length = 0;
    bool shortPrefix = false;                     // a text of fewer than eight bytes opens this one
    std::array<std::uint8_t, kMaxTails> tails{};  // indexes into tails_
    std::size_t tailCount = 0;
    Decision alone;                            // no opening byte behind the text
    std::array<Decision, kMaxTails> withTail;  // suffix tails[k] ends the line
  };
  // The decision for a line whose texts are text x at its first place and,
  // where t is not null, the texts of suffix t at the line's end.
  Decision Decide(std::size_t x, const Tail* t) const;
  // Sets fast_, fastTexts_ and tails_ once the texts are indexed.
  void BuildFast();

  // The id of text (shared by equal texts); kNoText for the empty text, which
  // never occurs, and for a text of one byte, which this index does not hold.
  int Add(std::string_view text);

  // Groups the long texts by head and gives each group a slot of its own.
  void BuildTable();
  // The places inside a text found in a line where no text can begin, bit k
  // for k bytes into it: a message's words behind its first are not looked
  // at again.
  std::uint64_t Inside(std::string_view text) const;

  // Places inside a found text are passed over up to this far into it: a
  // place is at most fifteen bytes into its sixteen-byte step, so the marks
  // stay within one word.
  static constexpr std::size_t kMaxInside = 48;

  // Up to this many distinct opening bytes are looked for sixteen at a time.
  static constexpr std::size_t kMaxVectorOpens = 4;

  std::vector<std::string_view> texts_;
  std::array<bool, 256> opens_{};
  std::array<std::uint64_t, 65536 / 64> follows_{};       // see FollowsPair
  std::array<std::uint64_t, 65536 / 64> followsShort_{};  // see FollowsShortPair
  bool shortestIs3_ = true;
  // Each opening byte sixteen times, as the sixteen-byte steps compare them.
  alignas(16) std::array<std::array<unsigned char, 16>, kMaxVectorOpens> openRows_{};
  std::size_t vectorOpens_ = 0;  // 0: byte by byte
  std::array<std::vector<ShortText>, 256> short_;
  std::vector<LongText> long_;
  std::vector<Slot> table_;  // empty when there is no long text
  std::uint64_t multiplier_ = 0;
  unsigned shift_ = 63;
  std::array<int, 2 * kKillerEntries> killerText_{};
  std::array<int, kDeathEntries> deathText_{};
  std::array<std::uint64_t, kKillerEntries> killerNeeds_{};
  std::array<std::uint64_t, kDeathEntries> deathNeeds_{};
  // For every text, the entries (one bit each) that it opens as a killer
  // entry's prefix, or that it is the text of as a death entry.
  std::array<std::uint32_t, 64> killerEntriesOf_{};
  std::array<std::uint32_t, 64> deathEntriesOf_{};
  std::uint64_t prefixTexts_ = 0;  // texts that are some killer entry's prefix
  std::uint64_t deathTexts_ = 0;
  bool usable_ = false;
  bool fast_ = false;
  std::array<FastText, 64> fastTexts_{};
  std::vector<Tail> tails_;
};

inline int MessageIndex::FirstKillerEntry(std::uint64_t found) const {
  std::uint32_t candidates = 0;
  for (std::uint64_t prefixes = found & prefixTexts_; prefixes != 0; prefixes &= prefixes - 1) {
    candidates |= killerEntriesOf_[static_cast<std::size_t>(std::countr_zero(prefixes))];
  }
  for (; candidates != 0; candidates &= candidates - 1) {
    const int i = std::countr_zero(candidates);
    const std::uint64_t needs = killerNeeds_[static_cast<std::size_t>(i)];
    if ((found & needs) == needs) return i;
  }
  return -1;
}

inline int MessageIndex::FirstDeathEntry(std::uint64_t found) const {
  std::uint32_t entries = 0;
  for (std::uint64_t texts = found & deathTexts_; texts != 0; texts &= texts - 1) {
    entries |= deathEntriesOf_[static_cast<std::size_t>(std::countr_zero(texts))];
  }
  return entries == 0 ? -1 : std::countr_zero(entries);
}

// The definitions that every classified line runs, here so that
// ClassifyLine's definition (parse/classify_line.h) takes them inline.

namespace detail {
// The eight bytes at p as one little-endian word.
inline std::uint64_t Load8(const unsigned char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
  return word;
}

// Whether the length bytes at a and b, length at least eight, are the same,
// given that their first eight are: a word at a time, the last word
// overlapping the one before it.
inline bool SameAfterHead(const unsigned char* a, const unsigned char* b, std::size_t length) {
  std::size_t at = 8;
  for (; at + 8 <= length; at += 8) {
    if (Load8(a + at) != Load8(b + at)) return false;
  }
  return at == length || Load8(a + length - 8) == Load8(b + length - 8);
}
}  // namespace detail

inline std::uint64_t MessageIndex::LoadWord(const unsigned char* p, std::size_t available) {
  std::uint64_t word = 0;
  if (available >= 8) {
    std::memcpy(&word, p, 8);
    if constexpr (std::endian::native == std::endian::big) word = __builtin_bswap64(word);
    return word;
  }
  for (std::size_t k = 0; k < available; ++k) word |= std::uint64_t{p[k]} << (8 * k);
  return word;
}

template <typename Note>
[[gnu::always_inline]] inline std::uint64_t MessageIndex::Probe(const unsigned char* bytes,
                                                                std::size_t n, std::size_t i,
                                                                Note& note) const {
  const std::size_t available = n - i;
  // Most places that open no text are turned away by the two bytes that
  // follow.
  if (available < 3) {
    if (!shortestIs3_ && available == 2) ProbeShort(bytes + i, available, i, note);
    return 0;
  }
  // The two bytes behind the place, as one 16-bit load (second | third << 8).
  std::uint16_t pairBytes;
  std::memcpy(&pairBytes, bytes + i + 1, 2);
  if constexpr (std::endian::native == std::endian::big) pairBytes = __builtin_bswap16(pairBytes);
  const std::size_t pair = pairBytes;
  if (!FollowsPair(pair)) return 0;
  if (available < 8) {
    ProbeShort(bytes + i, available, i, note);
    return 0;
  }
  const std::uint64_t word = detail::Load8(bytes + i);
  if (FollowsShortPair(pair)) {
    for (const ShortText& t : short_[bytes[i]]) {
      if ((word & t.mask) == t.head) note(t.text, i);
    }
  }
  if (table_.empty()) return 0;
  const Slot& s = table_[SlotOf(word)];
  if (s.head != word) return 0;
  std::uint64_t passed = 0;
  for (std::uint32_t k = s.begin; k < s.begin + s.count; ++k) {
    const LongText& t = long_[k];
    if (available >= t.length && detail::SameAfterHead(bytes + i, t.bytes, t.length)) {
      note(t.text, i);
      passed |= t.inside;
    }
  }
  return passed;
}

[[gnu::always_inline]] inline bool MessageIndex::AnswerFromFirstText(std::string_view line,
                                                                     Answer& answer) const {
#if defined(__SSE2__)
  const std::size_t n = line.size();
  if (!fast_ || n < 16 || n > 64) return false;
  const auto* bytes = reinterpret_cast<const unsigned char*>(line.data());
  const __m128i opensA = _mm_load_si128(reinterpret_cast<const __m128i*>(openRows_[0].data()));
  const __m128i opensB = _mm_load_si128(reinterpret_cast<const __m128i*>(openRows_[1].data()));
  const auto opening = [&](std::size_t at) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
    return static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(block, opensA), _mm_cmpeq_epi8(block, opensB))));
  };
  // The line's opening places, bit k for byte k.
  std::uint64_t places = 0;
  std::size_t i = 0;
  for (; i + 16 <= n; i += 16) places |= std::uint64_t{opening(i)} << i;
  if (i < n) places |= std::uint64_t{opening(n - 16) >> (i - (n - 16))} << i;
  if (places == 0) {  // no text can begin anywhere
    answer.result = 0;
    return true;
  }
  auto q = static_cast<std::size_t>(std::countr_zero(places));
  answer.place = q;
  // The text at the first place: a long one through the table, without the
  // filters of Probe; else a short one. A long text that a short one opens
  // is not looked at here.
  const std::size_t available = n - q;
  int text = kNoText;
  std::uint64_t found = 0;  // the short texts there
  const auto note = [&](unsigned id, std::size_t) { found |= std::uint64_t{1} << id; };
  if (available >= 8) {
    const std::uint64_t word = detail::Load8(bytes + q);
    const Slot& s = table_[SlotOf(word)];
    if (s.head == word) {
      for (std::uint32_t k = s.begin; k < s.begin + s.count; ++k) {
        const LongText& t = long_[k];
        if (available >= t.length && detail::SameAfterHead(bytes + q, t.bytes, t.length)) {
          if (text != kNoText) return false;  // two texts: Find decides
          text = static_cast<int>(t.text);
        }
      }
    }
    if (text == kNoText) {
      for (const ShortText& t : short_[bytes[q]]) {
        if ((word & t.mask) == t.head) note(t.text, q);
      }
    }
  } else {
    ProbeShort(bytes + q, available, q, note);
  }
  if (found == 0 && text == kNoText) {
    // None at the first place: the text is the first found at a later
    // place, each turned away by the bytes behind it where they can tell.
    // With none anywhere, nothing is credited.
    for (std::uint64_t later = places & (places - 1); found == 0; later &= later - 1) {
      if (later == 0) {
        answer.result = 0;
        return true;
      }
      q = static_cast<std::size_t>(std::countr_zero(later));
      Probe(bytes, n, q, note);
    }
  }
  if (text == kNoText) {
    // One text there (two, of which one opens the other: Find decides).
    if ((found & (found - 1)) != 0) return false;
    text = std::countr_zero(found);
  }
  const FastText& f = fastTexts_[static_cast<std::size_t>(text)];
  if (f.shortPrefix) return false;
  // Inside the text, a place where another text could begin is left to Find
  // unless the two bytes behind it follow no text's opening byte.
  for (std::uint64_t inner = f.inner; inner != 0; inner &= inner - 1) {
    const std::size_t place = q + static_cast<std::size_t>(std::countr_zero(inner));
    if (n - place < 3) {
      if (!shortestIs3_ && n - place == 2) return false;
      continue;
    }
    std::uint16_t pairBytes;
    std::memcpy(&pairBytes, bytes + place + 1, 2);
    if constexpr (std::endian::native == std::endian::big) pairBytes = __builtin_bswap16(pairBytes);
    if (FollowsPair(pairBytes)) return false;
  }
  const std::size_t behind = q + f.length;
  const std::uint64_t rest = behind >= 64 ? 0 : places >> behind;
  const Decision* d = &f.alone;
  std::size_t from = 0;
  if (rest != 0) {
    // The first opening byte behind the text must open a suffix that ends
    // the line: then the suffix's own bytes are the line's last places.
    from = behind + static_cast<std::size_t>(std::countr_zero(rest));
    std::size_t k = 0;
    for (; k < f.tailCount; ++k) {
      const Tail& t = tails_[f.tails[k]];
      if (from + t.length != n) continue;
      const bool same = t.length >= 8
                            ? detail::Load8(bytes + from) == t.word &&
                                  detail::SameAfterHead(bytes + from, t.bytes, t.length)
                            : detail::Load8(bytes + n - 8) >> (8 * (8 - t.length)) == t.word;
      if (same) break;
    }
    if (k == f.tailCount) return false;
    d = &f.withTail[k];
  }
  answer.result = d->result;
  answer.entry = d->entry;
  answer.at = d->inTail ? from + d->at : q;
  return true;
#else
  (void)line;
  (void)answer;
  return false;
#endif
}

}  // namespace fragtally
