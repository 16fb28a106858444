#pragma once
// RosterBuilder::CreditLine's definition, for the places that run it once per
// line: the scans' loops (log_reader.cpp's ScanGames) and
// RosterBuilder::Credit, which the other callers call. Inlined into the
// loop, a line is credited without a call, and without its saved registers.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "parse/classify_line.h"
#include "parse/obituary.h"
#include "parse/roster_builder.h"

namespace fragtally {

// The words of players' names, as the table of names compares them.
namespace roster_names {

inline std::uint64_t Load64(const char* p) {
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  return word;
}

inline std::uint32_t Load32(const char* p) {
  std::uint32_t word;
  std::memcpy(&word, p, 4);
  return word;
}

// The last (up to) eight bytes of a name, as a word that, with the name's
// words before them, tells names of one length apart: for fewer than eight
// bytes two overlapping loads of four, or of single bytes, cover them all.
// Only bytes of the name are read.
inline std::uint64_t LastWord(const char* p, std::size_t n) {
  if (n >= 8) return Load64(p + n - 8);
  if (n >= 4) return std::uint64_t{Load32(p)} << 32 | Load32(p + n - 4);
  if (n == 0) return 0;
  const auto byte = [&](std::size_t at) {
    return std::uint64_t{static_cast<unsigned char>(p[at])};
  };
  return byte(0) << 16 | byte(n / 2) << 8 | byte(n - 1);
}

// The first and last (up to) eight bytes of a name as words, which with its
// length tell apart every two names of up to 16 bytes (most are), and a hash
// of all its bytes, for the longer ones.
struct NameWords {
  std::uint64_t head;
  std::uint64_t tail;
  std::uint64_t hash;
};

inline NameWords WordsOf(std::string_view name) {
  const char* const p = name.data();
  const std::size_t n = name.size();
  NameWords words;
  if (n > 8) {
    words.head = Load64(p);
    words.tail = Load64(p + n - 8);
  } else {
    words.head = LastWord(p, n);
    words.tail = 0;
  }
  std::uint64_t hash = (words.head ^ n) * 0x9E3779B97F4A7C15ull;
  // The words between head and tail, for a name of more than 16 bytes.
  for (std::size_t at = 8; at + 8 < n; at += 8) {
    hash = (hash ^ Load64(p + at)) * 0xBF58476D1CE4E5B9ull;
    hash ^= hash >> 29;
  }
  hash = (hash ^ words.tail) * 0x94D049BB133111EBull;
  words.hash = hash ^ (hash >> 32);
  return words;
}

// Head and tail cover every byte of a name of up to this many; a longer one
// whose words and hash agree is compared whole.
inline constexpr std::size_t kWordsTellApart = 16;

// Whether a name field holds name, whose length is that of the field's name.
inline bool SameName(const char (&field)[kNameField], std::string_view name) {
  const std::size_t n = name.size();
  for (std::size_t at = 0; at + 8 < n; at += 8) {
    if (Load64(field + at) != Load64(name.data() + at)) return false;
  }
  return LastWord(field, n) == LastWord(name.data(), n);
}

}  // namespace roster_names

[[gnu::always_inline]] inline RosterBuilder::Found RosterBuilder::FindOrAddPlayer(
    std::string_view name) {
  const roster_names::NameWords words = roster_names::WordsOf(name);
  const std::size_t mask = nameMask_;
  for (std::size_t slot = words.hash & mask;; slot = (slot + 1) & mask) {
    const NameSlot& held = names_[slot];
    if (held.record == nullptr) return AddPlayer(name, words.hash, words.head, words.tail, slot);
    if (held.head == words.head && held.tail == words.tail && held.length == name.size() &&
        (name.size() <= roster_names::kWordsTellApart ||
         roster_names::SameName(held.record->name, name))) {
      return {held.record, held.id};
    }
  }
}

[[gnu::always_inline]] inline void RosterBuilder::CreditLine(std::string_view line) {
  line.remove_suffix(1);
  const classify::Classified c = classify::Classify(line);
  const std::int32_t index = c.index;
  switch (c.result) {
    case kKillerMatch: {
      const auto slot = static_cast<std::size_t>(kKillerSlot[static_cast<std::size_t>(index)]);
      const Found killer = FindOrAddPlayer(ClippedName(c.name));
      killer.record->kills[slot] += 1;
      const PlayerId dead = FindOrAddPlayer(ClippedName(c.victim)).id;
      if (index < kFirstCaptureEntry) {
        Pair& pair = pairs_[killer.id * side_ + dead];
        pair.count += 1;
        pair.byWeapon[slot] += 1;
      }
      break;
    }
    case kDeathMatch: {
      const auto slot = static_cast<std::size_t>(kDeathSlot[static_cast<std::size_t>(index)]);
      FindOrAddPlayer(ClippedName(c.name)).record->suicides[slot] += 1;
      break;
    }
    default: break;
  }
}

}  // namespace fragtally
