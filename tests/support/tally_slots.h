#pragma once
// The slots of a KillTally and of a SuicideTally by name (parse/roster.h
// gives their order), for writing games in tests.

namespace fragtally::testing::slots {

// KillTally: kills by weapon, and flag captures.
inline constexpr int kGrapple = 0;
inline constexpr int kGauntlet = 1;
inline constexpr int kMachineGun = 2;
inline constexpr int kShotgun = 3;
inline constexpr int kGrenades = 4;
inline constexpr int kRockets = 5;
inline constexpr int kLightening = 6;
inline constexpr int kRailgun = 7;
inline constexpr int kPlasma = 8;
inline constexpr int kBfg = 9;
inline constexpr int kTelefrags = 10;
inline constexpr int kCaptures = 11;

// SuicideTally: deaths no other player caused, in their storage order.
inline constexpr int kOwnGrenade = 0;
inline constexpr int kOwnRocket = 1;
inline constexpr int kOwnPlasma = 2;
inline constexpr int kOwnBfg = 3;
inline constexpr int kFell = 4;
inline constexpr int kCrushed = 5;
inline constexpr int kLaser = 6;
inline constexpr int kDrowned = 7;
inline constexpr int kSlime = 8;
inline constexpr int kLava = 9;
inline constexpr int kFog = 10;
inline constexpr int kSuicide = 11;

}  // namespace fragtally::testing::slots
