#pragma once
// totals.dat: one player's kill and death totals over the whole archive,
// 96 bytes, always recomputed, never incremented.

#include <string_view>

#include "common/status.h"
#include "parse/roster.h"

namespace fragtally {

// Recomputes totals.dat for playerName (exact, case-sensitive match) from
// every whole game of games.dat, and replaces the file atomically.
Status RebuildTotals(std::string_view playerName);

// Fills kills and deaths from totals.dat; missing bytes read as zero, and an
// unreadable file as all zero.
void ReadTotals(KillTally& kills, SuicideTally& deaths);

}  // namespace fragtally
