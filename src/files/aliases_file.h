#pragma once
// aliases.txt beside the archive: the admin's word on which names are one
// player (docs/file-formats.md). One player a line: the name to show, then
// the player's other names, separated by tabs. A line whose first byte is
// '#' is a comment; empty lines and empty fields are passed over, and a
// line's final carriage return is not part of its last name. Names are the
// bytes of the archive's names, as stored.
//
// Reading keeps every line; writing writes the lines back without the
// comments, replacing the file in one rename.

#include <string>
#include <string_view>
#include <vector>

#include "common/file_system.h"
#include "common/status.h"

namespace fragtally {

inline constexpr const char* kAliasesFile = "aliases.txt";

struct AliasLine {
  std::string shown;                // the name the player is shown by
  std::vector<std::string> others;  // the player's other names
  bool operator==(const AliasLine&) const = default;
};

// The lines of an aliases file's bytes, in file order.
std::vector<AliasLine> ParseAliases(std::string_view text);
// The bytes of an aliases file holding lines (tabs and line ends inside a
// name are left out: they cannot be told from the separators).
std::string FormatAliases(const std::vector<AliasLine>& lines);

// aliases.txt in directory: no lines when it does not exist.
Result<std::vector<AliasLine>> ReadAliases(Directory& directory);
Status WriteAliases(Directory& directory, const std::vector<AliasLine>& lines);

// Adds others to the line showing shown (a new line at the end when there is
// none). An empty name, one holding a tab or line end, or a name already on
// another line is refused and nothing changes; a name already on this line
// is passed over.
[[nodiscard]] Status AddAliases(std::vector<AliasLine>& lines, const std::string& shown,
                                const std::vector<std::string>& others);
// Removes name: a shown name takes its whole line with it, another name only
// itself. False when no line holds name.
bool RemoveAlias(std::vector<AliasLine>& lines, const std::string& name);

}  // namespace fragtally
