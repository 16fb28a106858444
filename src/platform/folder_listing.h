#pragma once
// The entries of one directory as bytes, for the directory and file lists.
// Names keep their bytes (the screen text of a name that is not valid in the
// file system's encoding is lossy; the bytes stay right).

#include <string>
#include <vector>

namespace fragtally::platform {

enum class EntryKind { kFolders, kFiles };

// The names of the sub-folders (following links, hidden ones included) or of
// the plain files (hidden ones left out) of directory, sorted without regard
// to letter case, then by bytes. An unreadable directory gives none.
std::vector<std::string> ListEntries(const std::string& directory, EntryKind kind);

}  // namespace fragtally::platform
