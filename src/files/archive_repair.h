#pragma once
// Mending a damaged archive: games.dat keeps every whole game before the
// first damage, its count says exactly those, and games.idx and totals.dat
// are made anew from them. The damaged files are first copied aside, byte
// for byte, as "<name>.damaged-<UTC time>" (never over an existing file),
// so that nothing the player had is lost. All or nothing, as a parse: a
// failure before the new games.dat is in place leaves the archive as it was.

#include <cstdint>
#include <string>
#include <vector>

#include "common/status.h"
#include "files/data_lock.h"
#include "files/store.h"

namespace fragtally {

struct RepairReport {
  std::int32_t gamesKept = 0;
  std::int32_t gamesDropped = 0;      // the games the count claimed beyond those kept
  std::vector<std::string> setAside;  // the names of the copies made, in the data folder
  // The logs that held dropped games, to be parsed again to get them back:
  // server logs by their absolute path (their stored positions now end at
  // their last kept game), client logs by the path they were moved to
  // (qconsoleNNN.log). Each in the order the archive first met it.
  std::vector<std::string> serverLogsToParse;
  std::vector<std::string> clientLogsToParse;
};

// Repairs the archive of store, whose folder the caller has locked. Totals
// are rebuilt for playerName. An archive found whole is left as it is (no
// copy made) and reported with its game count.
Status RepairArchive(Store& store, const DataLock& lock, RepairReport* report,
                     std::string_view playerName = {});

}  // namespace fragtally
