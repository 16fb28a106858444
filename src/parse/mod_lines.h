#pragma once
// The lines of the popular mods read as the base game's: each reading turns a
// line that a mod writes in its own form into the line that the base game
// would have written for the same event, and the base reading (the client
// log's classifier and roster, the server log's reader) does the rest. A line
// that shows none of a mod's marks is left as it is; the checks that tell are
// a byte or two on every line.
//
// Client log (qconsole.log), Excessive Plus: a clock "^1[^7HH^1:^7MM^1]^7 "
// in front of every message, "^7^s" behind a name, a "." behind a kill, a
// taunt behind a death, and its own capture message.
// Server log (games.log), OSP and CPMA: a clock of seconds and one more
// character ("66.6 ", "103./ "), and a number behind the means of death.
// Server log, Excessive Plus: "Flag_Capture: <client> <seconds>" in place of
// the capture's broadcast.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace fragtally {

// Whether a client log's line begins with Excessive Plus's clock
// "^1[^7HH^1:^7MM^1]^7 " (two digits each).
bool IsExcessivePlusLine(std::string_view line);

// A client log's line of Excessive Plus (without its line break) as the base
// game prints it; a line without the clock is returned as it is.
std::string ExcessivePlusClientLine(std::string_view line);

// For the client log's scan: a piece as the scan hands it (its last character
// is the line break, or the last byte of a cut piece, and is never read).
// When it is a mod's line, out becomes the base game's piece and the result
// is out; otherwise the result is piece itself. Every mod's line opens with
// a colour code, so most lines are turned away by their first bytes here,
// without a call.
inline std::string_view BaseClientPiece(std::string_view piece, std::string& out);

// BaseClientPiece for a piece that opens with "^".
std::string_view ModClientPiece(std::string_view piece, std::string& out);

inline std::string_view BaseClientPiece(std::string_view piece, std::string& out) {
  // Excessive Plus's lines open with its clock, "^1[" first: a name's colour
  // code ("^1Red") is turned away here too.
  if (piece.size() < 20 || piece[0] != '^' || piece[1] != '1' || piece[2] != '[') return piece;
  return ModClientPiece(piece, out);
}

// The size of the base game's clock at the front of a server log's line
// (games.log writes "%3i:%i%i " in front of every line): spaces, digits,
// ':', two digits and one space; 0 where the line does not begin so.
std::size_t MinutesClockSize(std::string_view line);

// A server log's line (without its line break) as the base game writes it.
// names: the current name of each client number (empty where the game named
// none), for the Excessive Plus capture. When the line is a mod's, out
// becomes the base line and the result is out; otherwise the result is line
// itself. An Excessive Plus capture of a client without a name is left as it
// is (the reader ignores it).
std::string_view BaseServerLine(std::string_view line,
                                std::span<const std::optional<std::string>> names,
                                std::string& out);

}  // namespace fragtally
