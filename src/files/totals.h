#pragma once
// totals.dat: one player's kill and death totals over the whole archive,
// 96 bytes, always recomputed, never incremented. These entry points open the
// store in the start directory (OpenStartStore) and delegate to it; everything
// else goes through a Store (files/store.h).

#include <string_view>

#include "common/status.h"
#include "files/store.h"
#include "parse/roster.h"

namespace fragtally {

// Recomputes totals.dat for playerName (exact, case-sensitive match) from
// every whole game of games.dat, and replaces the file atomically. Takes the
// start directory's lock in one attempt: kDataFolderBusy when another process
// holds it.
Status RebuildTotals(std::string_view playerName);

// Fills kills and deaths from totals.dat; missing bytes read as zero, and an
// unreadable file as all zero.
void ReadTotals(KillTally& kills, SuicideTally& deaths);

}  // namespace fragtally
