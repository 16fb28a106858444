#pragma once
// One pass over every stored game of games.dat, each handed over as typed
// figures. For whatever needs the whole archive at once (the insights, the
// SQLite export): a single walk reads each byte once, instead of one walk per
// game as ReadGame would need.

#include <functional>

#include "common/status.h"
#include "files/game_figures.h"

namespace fragtally {

// Reads games.dat in the current directory and calls visit with every whole
// game, from game 1 up, in one walk; visit returns false to stop early. The
// figures passed are valid only during the call: the same object, with its
// buffers, carries the next game. A damaged archive yields the whole games
// before the damage, as GameCount counts them; a file that cannot be opened or
// read is an error (kArchiveNotReadable), never a shorter archive.
Status ForEachStoredGame(const std::function<bool(const GameFigures&)>& visit);

}  // namespace fragtally
