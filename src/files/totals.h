#pragma once
// totals.dat: one player's kill and death totals over the whole archive,
// 96 bytes, always recomputed, never incremented. These functions work on the
// store in the start directory (see files/store.h).

#include <string_view>

#include "common/status.h"
#include "files/data_lock.h"
#include "files/store.h"
#include "parse/roster.h"

namespace fragtally {

// Recomputes totals.dat for playerName (exact, case-sensitive match) from
// every whole game of games.dat, and replaces the file atomically. Takes the
// start directory's lock in one attempt: kDataFolderBusy when another process
// holds it.
Status RebuildTotals(std::string_view playerName);

// The rebuild after a change of the player's name, in store, whose folder's
// lock the caller holds: reads the archive afresh, then rebuilds.
Status RebuildTotalsForName(Store& store, const DataLock& lock, std::string_view playerName);

// Whether totals.dat can be replaced, which takes a new file beside it. A
// parse asks before it stores any game, so that a directory that refuses new
// files stops it before the archive grows, rather than leave the new games
// without their totals. Leaves no file behind.
Status CheckTotalsReplaceable();

// Fills kills and deaths from totals.dat; missing bytes read as zero, and an
// unreadable file as all zero.
void ReadTotals(KillTally& kills, SuicideTally& deaths);

}  // namespace fragtally
