/*
 * Turns a SiteManifest into lines of text and back. Formatting writes each list as a count
 * followed by that many lines, then the state as raw bytes behind its length, then a hash of all
 * that precedes it. Parsing goes the other way round: it checks the hash on the last line first,
 * then walks the lines in the order they were written, and gives up with nullopt at the first one
 * that does not fit. The two functions must change together.
 */
#include "web/site_manifest.h"

#include <fmt/format.h>

#include <charconv>
#include <iterator>

#include "web/site_files.h"

namespace fragtally::web {
namespace {

// The words of one line, read in order; any word that is not what was asked
// for fails the line.
class Line {
 public:
  explicit Line(std::string_view text) : text_(text) {}

  // Reads a word even when it does not match, so a failed line cannot be tried again from the same
  // place. Past the end the word is empty and matches no expected word.
  bool Word(std::string_view expected) {
    const std::string_view word = Next();
    return word == expected;
  }
  template <typename T>
  bool Number(T& value, int base = 10) {
    const std::string_view word = Next();
    if (word.empty()) return false;
    // One spelling of each number: no sign, lower-case digits.
    for (const char ch : word) {
      if (!((ch >= '0' && ch <= '9') || (base == 16 && ch >= 'a' && ch <= 'f'))) return false;
    }
    // A number too large for T comes back as an error here, so an overflowing count or hash fails
    // the line rather than wrapping.
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value, base);
    return error == std::errc() && end == word.data() + word.size();
  }
  bool Done() const { return at_ >= text_.size(); }

 private:
  std::string_view Next() {
    if (at_ >= text_.size()) return {};
    const std::size_t space = text_.find(' ', at_);
    const std::size_t end = space == std::string_view::npos ? text_.size() : space;
    const std::string_view word = text_.substr(at_, end - at_);
    // Steps over exactly one space, so two spaces in a row yield an empty word, which fails both
    // Word and Number.
    at_ = space == std::string_view::npos ? text_.size() : space + 1;
    return word;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::string FormatManifest(const SiteManifest& manifest) {
  std::string out;
  using Out = std::back_insert_iterator<std::string>;
  // The 2 is compared as a word by ParseManifest, so a text with another number there is refused
  // whole.
  fmt::format_to(Out(out), "fragtally-report 2\nmade-from {:016x}\ngames {} {}\n",
                 manifest.madeFrom, manifest.games, manifest.fingerprints.size());
  for (const auto& [n, hash] : manifest.fingerprints)
    fmt::format_to(Out(out), "g {} {:016x}\n", n, hash);
  fmt::format_to(Out(out), "maps {}\n", manifest.mapGames.size());
  for (const std::int32_t games : manifest.mapGames) fmt::format_to(Out(out), "m {}\n", games);
  fmt::format_to(Out(out), "players {}\n", manifest.players.size());
  for (const SiteManifest::Player& p : manifest.players) {
    fmt::format_to(Out(out), "p {:016x} {:016x} {}\n", p.identity, p.figures, p.gamePages);
  }
  // The state may hold newlines or text that looks like other lines, so its length in bytes goes
  // ahead of it.
  fmt::format_to(Out(out), "state {}\n", manifest.state.size());
  out += manifest.state;
  out += '\n';
  // The hash is computed before the line is appended, so it covers everything up to and including
  // the newline after the state.
  fmt::format_to(Out(out), "end {:016x}\n", HashBytes(out));
  return out;
}

std::optional<SiteManifest> ParseManifest(std::string_view text) {
  // Searching from the back finds the closing line even when the state itself contains "end ",
  // since only hex digits follow the real one.
  const std::size_t endAt = text.rfind("end ");
  if (text.empty() || text.back() != '\n' || endAt == std::string_view::npos ||
      (endAt > 0 && text[endAt - 1] != '\n')) {
    return std::nullopt;
  }
  {
    Line end(text.substr(endAt, text.size() - endAt - 1));
    std::uint64_t hash = 0;
    if (!end.Word("end") || !end.Number(hash, 16) || !end.Done() ||
        hash != HashBytes(text.substr(0, endAt))) {
      return std::nullopt;
    }
  }
  std::string_view rest = text.substr(0, endAt);
  // The next line, or an empty one past the end (which no word matches).
  const auto next = [&] {
    const std::size_t newline = rest.find('\n');
    const std::string_view line = rest.substr(0, newline);
    rest.remove_prefix(newline == std::string_view::npos ? rest.size() : newline + 1);
    return Line(line);
  };
  // A count of lines to follow: never more than the lines left.
  const auto counted = [&](std::size_t n) { return n <= rest.size() / 2; };

  SiteManifest manifest;
  std::size_t n = 0;
  if (Line first = next(); !first.Word("fragtally-report") || !first.Word("2") || !first.Done()) {
    return std::nullopt;
  }
  if (Line made = next();
      !made.Word("made-from") || !made.Number(manifest.madeFrom, 16) || !made.Done()) {
    return std::nullopt;
  }
  // Reading the line has already moved rest past it, so counted measures only what follows the
  // header.
  if (Line games = next(); !games.Word("games") || !games.Number(manifest.games) ||
                           manifest.games < 0 || !games.Number(n) || !games.Done() || !counted(n)) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < n; ++i) {
    std::int32_t number = 0;
    std::uint64_t hash = 0;
    if (Line g = next(); !g.Word("g") || !g.Number(number) || !g.Number(hash, 16) || !g.Done()) {
      return std::nullopt;
    }
    manifest.fingerprints.emplace_back(number, hash);
  }
  if (Line maps = next(); !maps.Word("maps") || !maps.Number(n) || !maps.Done() || !counted(n)) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < n; ++i) {
    std::int32_t games = 0;
    if (Line m = next(); !m.Word("m") || !m.Number(games) || games < 0 || !m.Done()) {
      return std::nullopt;
    }
    manifest.mapGames.push_back(games);
  }
  if (Line players = next();
      !players.Word("players") || !players.Number(n) || !players.Done() || !counted(n)) {
    return std::nullopt;
  }
  for (std::size_t i = 0; i < n; ++i) {
    SiteManifest::Player player;
    if (Line p = next(); !p.Word("p") || !p.Number(player.identity, 16) ||
                         !p.Number(player.figures, 16) || !p.Number(player.gamePages) ||
                         player.gamePages < 0 || !p.Done()) {
      return std::nullopt;
    }
    manifest.players.push_back(player);
  }
  // Testing n against the size first keeps rest[n] in range. The state and one newline must use up
  // the rest exactly: a state of 5 bytes needs 6 left, an empty one needs 1.
  if (Line state = next(); !state.Word("state") || !state.Number(n) || !state.Done() ||
                           n >= rest.size() || rest[n] != '\n' || rest.size() != n + 1) {
    return std::nullopt;
  }
  manifest.state = std::string(rest.substr(0, n));
  return manifest;
}

}  // namespace fragtally::web
