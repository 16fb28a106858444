/*
 * Keeps the alias list, one line of tab-separated names per player with the shown name first, and
 * converts it between the file's text and AliasLine records. Reading and writing go through a
 * Directory; AddAliases and RemoveAlias change only the list in memory, so a caller must call
 * WriteAliases to keep the result. AddAliases refuses a name that another line holds, while
 * ParseAliases removes repeats only within a line.
 */
#include "files/aliases_file.h"

#include <algorithm>

namespace fragtally {
namespace {

// The names of a line, with no tab, carriage return or line feed.
std::string Clean(std::string_view name) {
  // Tabs and line breaks separate names and lines in the file, so a name containing one would be
  // read back as several.
  std::string out;
  for (const char c : name) {
    if (c != '\t' && c != '\r' && c != '\n') out += c;
  }
  return out;
}

bool Holds(const AliasLine& line, const std::string& name) {
  return line.shown == name ||
         std::find(line.others.begin(), line.others.end(), name) != line.others.end();
}

}  // namespace

std::vector<AliasLine> ParseAliases(std::string_view text) {
  std::vector<AliasLine> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    AliasLine parsed;
    // The first field that is not empty becomes the shown name, so a leading tab does no harm:
    // tab, A, tab, B, tab, A gives shown A and others B.
    bool first = true;
    while (true) {
      const std::size_t tab = line.find('\t');
      const std::string_view field = line.substr(0, tab);
      if (!field.empty()) {
        if (first) {
          parsed.shown = std::string(field);
          first = false;
        } else if (field != parsed.shown && std::find(parsed.others.begin(), parsed.others.end(),
                                                      field) == parsed.others.end()) {
          parsed.others.emplace_back(field);
        }
      }
      if (tab == std::string_view::npos) break;
      line.remove_prefix(tab + 1);
    }
    // A line of nothing but tabs has no shown name and adds no entry.
    if (!first) lines.push_back(std::move(parsed));
  }
  return lines;
}

std::string FormatAliases(const std::vector<AliasLine>& lines) {
  std::string text;
  for (const AliasLine& line : lines) {
    const std::string shown = Clean(line.shown);
    // Without a shown name the first of the others would take its place on the next reading, so
    // the whole line is left out.
    if (shown.empty()) continue;
    text += shown;
    for (const std::string& other : line.others) {
      const std::string name = Clean(other);
      if (!name.empty()) text += '\t' + name;
    }
    text += '\n';
  }
  return text;
}

Result<std::vector<AliasLine>> ReadAliases(Directory& directory) {
  // No file yet means no aliases, not an error.
  if (!directory.Exists(kAliasesFile)) return std::vector<AliasLine>();
  const Result<std::string> text =
      ReadWholeFile(directory, kAliasesFile, StatusCode::kArchiveNotReadable, kAliasesFile);
  if (!text.ok()) return text.status();
  return ParseAliases(*text);
}

Status WriteAliases(Directory& directory, const std::vector<AliasLine>& lines) {
  return ReplaceFileAtomically(directory, kAliasesFile, FormatAliases(lines),
                               StatusCode::kArchiveNotWritable, kAliasesFile);
}

Status AddAliases(std::vector<AliasLine>& lines, const std::string& shown,
                  const std::vector<std::string>& others) {
  const auto usable = [](const std::string& name) { return !name.empty() && Clean(name) == name; };
  if (!usable(shown)) return Status::Error(StatusCode::kIoError, "not a name: \"" + shown + "\"");
  auto own = std::find_if(lines.begin(), lines.end(),
                          [&](const AliasLine& line) { return line.shown == shown; });
  const auto elsewhere = [&](const std::string& name) {
    return std::find_if(lines.begin(), lines.end(), [&](const AliasLine& line) {
      // The player's own line is left out of the search, so adding a name it already has is no
      // conflict. While own is end(), every line is searched.
      return &line != (own == lines.end() ? nullptr : &*own) && Holds(line, name);
    });
  };
  for (const std::string& name : others) {
    if (!usable(name)) return Status::Error(StatusCode::kIoError, "not a name: \"" + name + "\"");
  }
  // All checks come before the first change, so lines is untouched when an error is returned.
  for (const std::string& name : others) {
    if (elsewhere(name) != lines.end()) {
      return Status::Error(StatusCode::kIoError, "\"" + name + "\" is already one of \"" +
                                                     elsewhere(name)->shown + "\"'s names");
    }
  }
  if (own == lines.end()) {
    if (elsewhere(shown) != lines.end()) {
      return Status::Error(StatusCode::kIoError, "\"" + shown + "\" is already one of \"" +
                                                     elsewhere(shown)->shown + "\"'s names");
    }
    lines.push_back(AliasLine{shown, {}});
    // push_back may move the elements and invalidates the old end(), so own is set anew.
    own = lines.end() - 1;
  }
  for (const std::string& name : others) {
    // Skips the shown name itself and repeats within others.
    if (!Holds(*own, name)) own->others.push_back(name);
  }
  return Status::Ok();
}

bool RemoveAlias(std::vector<AliasLine>& lines, const std::string& name) {
  for (auto line = lines.begin(); line != lines.end(); ++line) {
    if (line->shown == name) {
      // Removing the shown name removes the player's other names with it. The erase invalidates
      // the iterator, so the function returns at once.
      lines.erase(line);
      return true;
    }
    const auto other = std::find(line->others.begin(), line->others.end(), name);
    if (other != line->others.end()) {
      line->others.erase(other);
      return true;
    }
  }
  return false;
}

}  // namespace fragtally
