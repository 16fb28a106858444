#include "detect/player_name.h"

#include <cstdlib>
#include <vector>

#include "common/colour_codes.h"

namespace fragtally {
namespace {

// The engine's command buffer cuts a command at 1023 bytes.
constexpr std::size_t kMaxCommandLine = 1023;

// The engine compares chars, which are signed on the machines it runs on: a
// byte of 0x80 or more counts as white space outside quotes.
bool IsSpaceOrControl(char ch) { return static_cast<signed char>(ch) <= ' '; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char ch) {
      return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch;
    };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// The commands of an executed file, cut as the engine's command buffer cuts
// them: at a line break or at a ';' outside quotes and comments; a "/* */"
// comment keeps its lines together.
std::vector<std::string_view> SplitCommands(std::string_view text) {
  std::vector<std::string_view> commands;
  bool inStarComment = false;
  bool inSlashComment = false;
  while (!text.empty()) {
    int quotes = 0;
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
      if (text[i] == '"') ++quotes;
      if (quotes % 2 == 0) {
        if (i + 1 < text.size()) {
          if (!inStarComment && text[i] == '/' && text[i + 1] == '/') {
            inSlashComment = true;
          } else if (!inSlashComment && text[i] == '/' && text[i + 1] == '*') {
            inStarComment = true;
          } else if (inStarComment && text[i] == '*' && text[i + 1] == '/') {
            inStarComment = false;
            ++i;  // the command ends before the closing '/', which is dropped
            break;
          }
        }
        if (!inSlashComment && !inStarComment && text[i] == ';') break;
      }
      if (!inStarComment && (text[i] == '\n' || text[i] == '\r')) {
        inSlashComment = false;
        break;
      }
    }
    commands.push_back(text.substr(0, std::min(i, kMaxCommandLine)));
    text.remove_prefix(i == text.size() ? i : i + 1);
  }
  return commands;
}

// One command's words, as the engine's tokenizer takes them: white space
// apart, "quoted" words kept whole (no escapes), "//" and "/* */" comments out.
std::vector<std::string> Tokenize(std::string_view text) {
  std::vector<std::string> words;
  std::size_t p = 0;
  const auto at = [&](std::size_t k) { return k < text.size() ? text[k] : '\0'; };
  for (;;) {
    for (;;) {
      while (p < text.size() && IsSpaceOrControl(text[p])) ++p;
      if (p >= text.size()) return words;
      if (at(p) == '/' && at(p + 1) == '/') return words;
      if (at(p) == '/' && at(p + 1) == '*') {
        while (p < text.size() && (at(p) != '*' || at(p + 1) != '/')) ++p;
        if (p >= text.size()) return words;
        p += 2;
      } else {
        break;
      }
    }
    std::string word;
    if (at(p) == '"') {
      ++p;
      while (p < text.size() && text[p] != '"') word += text[p++];
      words.push_back(std::move(word));
      if (p >= text.size()) return words;
      ++p;
      continue;
    }
    while (p < text.size() && !IsSpaceOrControl(text[p])) {
      if (at(p) == '"') break;
      if (at(p) == '/' && (at(p + 1) == '/' || at(p + 1) == '*')) break;
      word += text[p++];
    }
    words.push_back(std::move(word));
    if (p >= text.size()) return words;
  }
}

}  // namespace

std::optional<std::string> ConfiguredName(std::string_view configText) {
  return ConfiguredValue(configText, "name");
}

std::optional<bool> ConfiguredLogging(std::string_view configText) {
  const std::optional<std::string> value = ConfiguredValue(configText, "logfile");
  if (!value) return std::nullopt;
  // atoi: optional blanks and sign, then the digits; anything else is 0.
  return std::atoi(value->c_str()) != 0;
}

std::optional<std::string> ConfiguredValue(std::string_view configText, std::string_view variable) {
  // The file is a C string to the engine: it ends at its first NUL.
  configText = configText.substr(0, configText.find('\0'));
  std::optional<std::string> name;
  for (const std::string_view command : SplitCommands(configText)) {
    const std::vector<std::string> words = Tokenize(command);
    if (words.size() < 3) continue;  // "set name" alone only prints the value
    const std::string& verb = words[0];
    if (!EqualsIgnoringCase(verb, "set") && !EqualsIgnoringCase(verb, "seta") &&
        !EqualsIgnoringCase(verb, "sets") && !EqualsIgnoringCase(verb, "setu")) {
      continue;
    }
    if (!EqualsIgnoringCase(words[1], variable)) continue;
    std::string value = words[2];
    for (std::size_t i = 3; i < words.size(); ++i) value += ' ' + words[i];
    name = std::move(value);
  }
  return name;
}

std::string CleanClientName(std::string_view name) {
  // A port of ClientCleanName (code/game/g_client.c) with its buffer of
  // kServerNameLength + 1 bytes; each byte is written, then kept or taken back.
  std::string out(kServerNameLength + 1, '\0');
  std::size_t outPos = 0;
  int colourlessLength = 0;
  int spaces = 0;
  std::size_t in = 0;
  while (in < name.size() && name[in] == ' ') ++in;
  for (; in < name.size() && name[in] != '\0' && outPos < kServerNameLength; ++in) {
    const char ch = name[in];
    out[outPos] = ch;
    if (ch == ' ') {
      if (spaces > 2) continue;  // a fourth space in a row is dropped
      ++spaces;
    } else if (outPos > 0 && out[outPos - 1] == '^') {
      if (IsColourCode(std::string_view(out).substr(outPos - 1, 2), 0)) {
        --colourlessLength;  // the '^' counted as a character; it was a code
        if (ColourOfCode(ch) == 0) {
          --outPos;  // black is not allowed: the whole code goes
          continue;
        }
      } else {
        spaces = 0;
        ++colourlessLength;
      }
    } else {
      spaces = 0;
      ++colourlessLength;
    }
    ++outPos;
  }
  out.resize(outPos);
  if (out.empty() || colourlessLength == 0) return std::string(kUnnamedPlayer);
  return out;
}

std::string ObituaryName(std::string_view configuredName) {
  configuredName = configuredName.substr(0, configuredName.find('\0'));
  // The client leaves a value with one of these out of what it sends; the
  // server then sees no name at all.
  if (configuredName.find_first_of("\\;\"") != std::string_view::npos) configuredName = {};
  std::string name = CleanClientName(configuredName);
  if (name.size() > kObituaryNameLength) name.resize(kObituaryNameLength);
  return name;
}

}  // namespace fragtally
