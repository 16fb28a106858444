#pragma once
// games.dat, the archive of every stored game (layout in docs/file-formats.md),
// through its entry points by their own names. Each opens the store in the
// start directory (OpenStartStore) and delegates to it; files/store.h holds
// the contracts. Everything else reaches the archive through a Store.

#include <cstdint>

#include "common/status.h"
#include "files/store.h"
#include "parse/roster.h"

namespace fragtally {

// Creates whichever of games.dat (count 0) and totals.dat (96 zero bytes) is
// missing; existing files are not opened.
Status EnsureDataFiles();

// The number of games that can be shown: the stored count, or fewer when the
// archive is damaged (only whole games count). 0 when the archive cannot be read.
std::int32_t GameCount();

// Appends one completed game (players in name order, each with playerCount
// victim entries). A playerCount of 0 stores nothing and touches no file.
Status AppendGame(const PlayerRecord* roster, std::int32_t playerCount);

// Reads game n (from 1) as chains through `right`, victim names empty.
// False, with roster left empty, when n is 0, beyond the games that GameCount
// reports, or the archive cannot be read.
bool ReadGame(std::int32_t n, GameRoster& roster);

}  // namespace fragtally
