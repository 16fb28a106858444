#pragma once
// ClassifyLine's definition, for the two places that run it: obituary.cpp,
// which defines ClassifyLine through it, and RosterBuilder::Credit, which
// every line of a scan passes through and into which it is inlined (a call
// less per line). Everything else calls ClassifyLine (parse/obituary.h).

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "parse/message_index.h"
#include "parse/obituary.h"

namespace fragtally::classify {

// The index of the catalogue's texts, built when the program starts (no line
// is classified while statics are initialised), so that a classification
// asks no guard. Defined in obituary.cpp.
extern const MessageIndex catalogueIndex;

// The cutting operations count positions from 1, as the message layout is
// described; 0 means "not found".

// The text in front of the two characters that precede position p.
inline std::string_view Head(std::string_view text, std::ptrdiff_t p) {
  if (p <= 2) return text;
  return text.substr(0, static_cast<std::size_t>(p - 3));
}

// The game's client prints a chat line as the speaker's name, "^7: " and a
// colour code ("Bob^7: ^2text", "(Bob^7)^7: ^5text", "[Bob^7]^7: ^6text"),
// so anything a player types follows that mark. A message text found behind
// it is typed, never printed by the game: such a line credits nobody.
inline constexpr std::string_view kChatMark = "^7: ";

// ChatBeforeBySearch's answer, found faster. Its ':' is looked for sixteen
// bytes at a time; an obituary holds none, so the rest of the mark is rarely
// compared.
[[gnu::always_inline]] inline bool ChatBefore(std::string_view line, std::ptrdiff_t p) {
  if (p < 2) return false;
  const std::size_t end = static_cast<std::size_t>(p) + 2;
  const std::size_t limit = end < line.size() ? end : line.size();
  if (limit < kChatMark.size()) return false;
  const char* const bytes = line.data();
  // The mark at m holds its ':' at m + 2, for 0 <= m <= limit - 4.
  const auto markAt = [&](std::size_t colon) {
    return bytes[colon - 2] == '^' && bytes[colon - 1] == '7' && bytes[colon + 1] == ' ';
  };
  const std::size_t last = limit - 2;  // the last place of the mark's ':'
#if defined(__SSE2__)
  if (line.size() >= 16) {
    const __m128i colon = _mm_set1_epi8(':');
    // Sixteen bytes from each step; the last step ends at the line's end
    // or at 16 bytes, so nothing beyond the line is read.
    for (std::size_t at = 0;; at += 16) {
      const std::size_t from = at + 16 <= line.size() ? at : line.size() - 16;
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from));
      auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, colon)));
      for (; hits != 0; hits &= hits - 1) {
        const std::size_t c = from + static_cast<std::size_t>(std::countr_zero(hits));
        if (c > last) return false;
        if (c >= 2 && markAt(c)) return true;
      }
      if (from + 16 > last) return false;
    }
  }
#endif
  for (std::size_t c = 2; c <= last; ++c) {
    if (bytes[c] == ':' && markAt(c)) return true;
  }
  return false;
}

// Whether the chat mark's last byte, its space, is the line's byte at place.
[[gnu::always_inline]] inline bool MarkEndsAt(std::string_view line, std::size_t place) {
  if (place < kChatMark.size() - 1) return false;
  std::uint32_t bytes;
  std::memcpy(&bytes, line.data() + place - (kChatMark.size() - 1), 4);
  std::uint32_t mark;
  std::memcpy(&mark, kChatMark.data(), 4);
  return bytes == mark;
}

// The sizes of each killer entry's prefix and suffix.
inline constexpr std::array<std::uint8_t, kKillerEntries> kPrefixSize = [] {
  std::array<std::uint8_t, kKillerEntries> sizes{};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    sizes[i] = static_cast<std::uint8_t>(KillerMessages[2 * i].size());
  }
  return sizes;
}();
inline constexpr std::array<std::uint8_t, kKillerEntries> kSuffixSize = [] {
  std::array<std::uint8_t, kKillerEntries> sizes{};
  for (std::size_t i = 0; i < sizes.size(); ++i) {
    sizes[i] = static_cast<std::uint8_t>(KillerMessages[2 * i + 1].size());
  }
  return sizes;
}();

// Killer entry i's prefix found at position p: the victim is the text in
// front of the two characters before p, the killer the c characters from
// position s, the prefix's end, where c leaves out the suffix and one more
// character at the line's end (none when c is not positive; c never reaches
// past the line's end). Inlined into ClassifyLine, where nearly every line
// of a game ends.
[[gnu::always_inline]] inline int KillerResult(std::string_view line, int i, std::ptrdiff_t p,
                                               std::int32_t& index, std::string_view& name,
                                               std::string_view& victim) {
  const auto n = static_cast<std::ptrdiff_t>(line.size());
  victim = Head(line, p);
  const std::ptrdiff_t s = p + kPrefixSize[static_cast<std::size_t>(i)];
  const std::ptrdiff_t c = n - s - kSuffixSize[static_cast<std::size_t>(i)] - 1;
  name = c > 0 ? line.substr(static_cast<std::size_t>(s - 1), static_cast<std::size_t>(c))
               : std::string_view();
  index = i;
  if (i >= kFirstCaptureEntry) name = victim;
  return kKillerMatch;
}

// A line's classification: ClassifyLine's result and what it sets.
struct Classified {
  int result = kNothing;
  std::int32_t index = 0;
  std::string_view name;
  std::string_view victim;
};

// The classification of a line whose first text does not tell its answer
// (place: the line's first opening byte, or Answer::kNoPlace): every text
// found in one pass and the table order. Out of line, so that the few lines
// that take it leave the inlined answer its registers and a small frame.
// Defined in obituary.cpp.
[[gnu::noinline]] Classified ClassifyByFind(std::string_view line, std::size_t place);

// ClassifyLine's answer (parse/obituary.h), returned whole, so that where it
// is inlined nothing is set that the answer does not need: the answer from
// the line's first text where it tells, else ClassifyByFind.
[[gnu::always_inline]] inline Classified Classify(std::string_view line) {
  MessageIndex::Answer answer;
  Classified c;
  if (catalogueIndex.AnswerFromFirstText(line, answer)) {
    if (answer.result == kNothing) return c;
    const auto p = static_cast<std::ptrdiff_t>(answer.at) + 1;
    // A chat mark in front of a text at the line's first opening byte would
    // hold its space before it, where the line has no opening byte, or ":"
    // or "7" at the text's first two bytes, which no text holds: it can only
    // end just in front of the text. Behind a later place, the search.
    const std::size_t place = answer.place;
    if (answer.at != place ? ChatBefore(line, p) : MarkEndsAt(line, place)) {
      return c;
    }
    if (answer.result == kKillerMatch) {
      c.result = KillerResult(line, answer.entry, p, c.index, c.name, c.victim);
      return c;
    }
    c.result = kDeathMatch;
    c.name = Head(line, p);
    c.index = answer.entry;
    return c;
  }
  return ClassifyByFind(line, answer.place);
}

}  // namespace fragtally::classify
