#include "files/server_log_positions.h"

#include <charconv>
#include <system_error>
#include <utility>

namespace fragtally {
namespace {

constexpr std::string_view kServerHeader = "fragtally server logs\n";
constexpr std::string_view kClientHeader = "fragtally client logs\n";

std::string_view HeaderOf(LogBook book) {
  return book == LogBook::kServer ? kServerHeader : kClientHeader;
}
const char* FileOf(LogBook book) {
  return book == LogBook::kServer ? kServerLogsFile : kClientLogsFile;
}
constexpr std::size_t kPrintSpan = 4096;  // log bytes before a position that its fingerprint covers

// 64-bit FNV-1a.
class Fnv1a {
 public:
  void Add(const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      hash_ ^= bytes[i];
      hash_ *= 1099511628211ULL;
    }
  }
  void AddInt32(std::int32_t value) { AddLittleEndian(static_cast<std::uint32_t>(value), 4); }
  void AddUint64(std::uint64_t value) { AddLittleEndian(value, 8); }
  std::uint64_t value() const { return hash_; }

 private:
  void AddLittleEndian(std::uint64_t value, int bytes) {
    unsigned char out[8];
    for (int i = 0; i < bytes; ++i) out[i] = static_cast<unsigned char>(value >> (8 * i));
    Add(out, static_cast<std::size_t>(bytes));
  }
  std::uint64_t hash_ = 14695981039346656037ULL;
};

// The parts of a game block, in the order games.dat stores them.
class BlockPrint {
 public:
  explicit BlockPrint(std::int32_t players) { hash_.AddInt32(players); }
  void AddPlayer(std::string_view name, const KillTally& kills, const SuicideTally& suicides) {
    char field[kNameField];
    SetFieldName(field, name);
    hash_.Add(field, sizeof field);
    for (std::int32_t v : kills) hash_.AddInt32(v);
    for (std::int32_t v : suicides) hash_.AddInt32(v);
  }
  void AddVictim(std::int32_t count, const KillTally& byWeapon) {
    hash_.AddInt32(count);
    for (std::int32_t v : byWeapon) hash_.AddInt32(v);
  }
  std::uint64_t value() const { return hash_.value(); }

 private:
  Fnv1a hash_;
};

}  // namespace

std::uint64_t GamePrint(const PlayerRecord* roster, std::int32_t playerCount) {
  BlockPrint print(playerCount);
  WalkInOrder(roster, [&](const PlayerRecord& player) {
    print.AddPlayer(FieldName(player.name), player.kills, player.suicides);
    WalkInOrder(player.victims,
                [&](const VictimRecord& victim) { print.AddVictim(victim.count, victim.byWeapon); });
  });
  return print.value();
}

std::uint64_t GamePrint(const GameFigures& game) {
  BlockPrint print(static_cast<std::int32_t>(game.players.size()));
  for (const PlayerFigures& player : game.players) {
    print.AddPlayer(player.name, player.kills, player.suicides);
    for (const VictimFigures& victim : player.victims) print.AddVictim(victim.count, victim.byWeapon);
  }
  return print.value();
}

std::uint64_t NoGamePrint() { return Fnv1a().value(); }

Result<std::optional<std::uint64_t>> LogPrint(File& log, std::uint64_t offset) {
  const std::size_t span = offset < kPrintSpan ? static_cast<std::size_t>(offset) : kPrintSpan;
  std::vector<unsigned char> bytes(span);
  const Result<std::size_t> got =
      log.ReadAt(bytes.data(), span, offset - span, StatusCode::kLogNotReadable);
  if (!got.ok()) return got.status();
  if (*got != span) return std::optional<std::uint64_t>();
  Fnv1a hash;
  hash.Add(bytes.data(), bytes.size());
  hash.AddUint64(offset);
  return std::optional<std::uint64_t>(hash.value());
}

// A header line, then one line per position,
// "<offset> <log print> <games> <game print> <path length> <path>", the
// prints as 16 hexadecimal digits.
Result<std::vector<StateEntry>> ParseState(std::string_view text, LogBook book) {
  const auto damaged = [book](const std::string& why) {
    return Status::Error(StatusCode::kArchiveDamaged,
                         std::string(FileOf(book)) + " is damaged (" + why +
                             "); nothing was added. Removing it makes every " +
                             (book == LogBook::kServer ? "server" : "client") +
                             " log read from its beginning, storing its games again");
  };
  const std::string_view header = HeaderOf(book);
  if (!text.starts_with(header)) return damaged("no header line");
  text.remove_prefix(header.size());
  std::vector<StateEntry> entries;
  while (!text.empty()) {
    StateEntry entry;
    const auto number = [&](auto& value, int base) {
      const auto [end, error] =
          std::from_chars(text.data(), text.data() + text.size(), value, base);
      if (error != std::errc() || end == text.data() || end == text.data() + text.size() ||
          *end != ' ') {
        return false;
      }
      text.remove_prefix(static_cast<std::size_t>(end - text.data()) + 1);
      return true;
    };
    std::size_t length = 0;
    if (!number(entry.position.offset, 10) || !number(entry.position.logPrint, 16) ||
        !number(entry.position.games, 10) || !number(entry.position.gamePrint, 16) ||
        !number(length, 10) || entry.position.games < 0) {
      return damaged("a line does not read as a position");
    }
    if (text.size() <= length || text[length] != '\n') return damaged("a path is cut short");
    entry.log = std::string(text.substr(0, length));
    text.remove_prefix(length + 1);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::string FormatState(const std::vector<StateEntry>& entries, LogBook book) {
  std::string text(HeaderOf(book));
  for (const StateEntry& entry : entries) {
    char hex[17];
    const auto put = [&](std::uint64_t value) {
      for (int i = 15; i >= 0; --i) {
        hex[i] = "0123456789abcdef"[value & 0xf];
        value >>= 4;
      }
      hex[16] = ' ';
      text.append(hex, 17);
    };
    text += std::to_string(entry.position.offset) + ' ';
    put(entry.position.logPrint);
    text += std::to_string(entry.position.games) + ' ';
    put(entry.position.gamePrint);
    text += std::to_string(entry.log.size()) + ' ' + entry.log + '\n';
  }
  return text;
}

Result<std::vector<StateEntry>> ReadServerLogPositions(Directory& directory, LogBook book) {
  const char* const name = FileOf(book);
  if (!directory.Exists(name)) return std::vector<StateEntry>();
  const Result<std::string> text =
      ReadWholeFile(directory, name, StatusCode::kArchiveNotReadable, name);
  if (!text.ok()) return text.status();
  return ParseState(*text, book);
}

Status WriteServerLogPositions(Directory& directory, const std::vector<StateEntry>& entries,
                               LogBook book) {
  const char* const name = FileOf(book);
  return ReplaceFileAtomically(directory, name, FormatState(entries, book),
                               StatusCode::kArchiveNotWritable, name);
}

TrimmedPositions TrimPositions(const std::vector<StateEntry>& entries, std::int32_t keep) {
  TrimmedPositions trimmed;
  for (const StateEntry& entry : entries) {
    if (entry.position.games <= keep) {
      trimmed.kept.push_back(entry);
      continue;
    }
    bool named = false;
    for (const std::string& log : trimmed.logsWithDropped) named = named || log == entry.log;
    if (!named) trimmed.logsWithDropped.push_back(entry.log);
  }
  return trimmed;
}

}  // namespace fragtally
