#pragma once
// Byte layout of games.dat and totals.dat (described in docs/file-formats.md)
// and the little-endian encoding of their counters. The files are shared
// between machines and years of use, so nothing here depends on the host's
// byte order or on how the compiler lays out a struct.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "parse/roster.h"

namespace fragtally::format {

inline constexpr std::size_t kCounterSize = 4;  // every integer: signed 32-bit, little-endian
inline constexpr std::size_t kTallySize = kTallySlots * kCounterSize;  // KillTally or SuicideTally

// games.dat: the game count, then the game blocks.
inline constexpr std::size_t kArchiveHeaderSize = kCounterSize;
inline constexpr std::size_t kGameCountOffset = 0;

// Game block: the player count n, then n player blocks.
inline constexpr std::size_t kGameHeaderSize = kCounterSize;

// Player block: name, kills, suicides, then n victim blocks.
inline constexpr std::size_t kPlayerNameOffset = 0;
inline constexpr std::size_t kPlayerKillsOffset = kPlayerNameOffset + kNameField;
inline constexpr std::size_t kPlayerSuicidesOffset = kPlayerKillsOffset + kTallySize;
inline constexpr std::size_t kPlayerVictimsOffset = kPlayerSuicidesOffset + kTallySize;
inline constexpr std::size_t kPlayerHeaderSize = kPlayerVictimsOffset;

// Victim block: count, then kills by weapon; no name.
inline constexpr std::size_t kVictimCountOffset = 0;
inline constexpr std::size_t kVictimByWeaponOffset = kVictimCountOffset + kCounterSize;
inline constexpr std::size_t kVictimBlockSize = kVictimByWeaponOffset + kTallySize;

// totals.dat: kills, then deaths.
inline constexpr std::size_t kTotalsKillsOffset = 0;
inline constexpr std::size_t kTotalsDeathsOffset = kTotalsKillsOffset + kTallySize;
inline constexpr std::size_t kTotalsSize = kTotalsDeathsOffset + kTallySize;

constexpr std::uint64_t PlayerBlockSize(std::uint64_t players) {
  return kPlayerHeaderSize + kVictimBlockSize * players;
}
constexpr std::uint64_t GameBlockSize(std::uint64_t players) {
  return kGameHeaderSize + players * PlayerBlockSize(players);
}

static_assert(kTallySize == 48);
static_assert(kPlayerHeaderSize == 160);
static_assert(kVictimBlockSize == 52);
static_assert(kTotalsSize == 96);
static_assert(GameBlockSize(1) == 216);
static_assert(GameBlockSize(2) == 532);
static_assert(GameBlockSize(3) == 952);
static_assert(GameBlockSize(4) == 1476);
static_assert(sizeof(KillTally) == kTallySize && sizeof(SuicideTally) == kTallySize);

inline void PutInt32(unsigned char* at, std::int32_t value) {
  const auto bits = static_cast<std::uint32_t>(value);
  at[0] = static_cast<unsigned char>(bits);
  at[1] = static_cast<unsigned char>(bits >> 8);
  at[2] = static_cast<unsigned char>(bits >> 16);
  at[3] = static_cast<unsigned char>(bits >> 24);
}

inline std::int32_t GetInt32(const unsigned char* at) {
  const std::uint32_t bits =
      static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
      static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
  return static_cast<std::int32_t>(bits);
}

// On a little-endian host the file's bytes are the tally's own: one copy.
inline void PutTally(unsigned char* at, const std::array<std::int32_t, kTallySlots>& tally) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(at, tally.data(), kTallySize);
  } else {
    for (std::size_t i = 0; i < tally.size(); ++i) PutInt32(at + i * kCounterSize, tally[i]);
  }
}

inline void GetTally(const unsigned char* at, std::array<std::int32_t, kTallySlots>& tally) {
  if constexpr (std::endian::native == std::endian::little) {
    std::memcpy(tally.data(), at, kTallySize);
  } else {
    for (std::size_t i = 0; i < tally.size(); ++i) tally[i] = GetInt32(at + i * kCounterSize);
  }
}

}  // namespace fragtally::format
