#include "import/server_import.h"

#include <cerrno>
#include <charconv>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "common/file_io.h"
#include "common/file_system.h"
#include "files/start_directory.h"
#include "files/store.h"
#include "parse/roster.h"
#include "parse/server_log.h"

namespace fragtally {
namespace {

constexpr std::string_view kStateHeader = "fragtally server logs\n";
constexpr std::size_t kPrintSpan = 4096;  // log bytes before a position that its fingerprint covers
constexpr std::size_t kReadBlock = 256 * 1024;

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

// The fingerprint of a game: FNV-1a of its block as games.dat stores it.
std::uint64_t GamePrint(const PlayerRecord* roster, std::int32_t playerCount) {
  Fnv1a hash;
  hash.AddInt32(playerCount);
  WalkInOrder(roster, [&](const PlayerRecord& player) {
    char field[kNameField];
    SetFieldName(field, FieldName(player.name));
    hash.Add(field, sizeof field);
    for (std::int32_t v : player.kills) hash.AddInt32(v);
    for (std::int32_t v : player.suicides) hash.AddInt32(v);
    WalkInOrder(player.victims, [&](const VictimRecord& victim) {
      hash.AddInt32(victim.count);
      for (std::int32_t v : victim.byWeapon) hash.AddInt32(v);
    });
  });
  return hash.value();
}

// The fingerprint of no game, for an archive of 0 games.
std::uint64_t NoGamePrint() { return Fnv1a().value(); }

// Where a log's stored games end, and what the archive held then.
struct LogPosition {
  std::uint64_t offset = 0;     // where the next parse begins
  std::uint64_t logPrint = 0;   // the log's bytes before offset (LogPrint)
  std::int32_t games = 0;       // the archive's game count this position belongs to
  std::uint64_t gamePrint = 0;  // game number `games` (GamePrint; NoGamePrint for 0)
};

struct StateEntry {
  std::string log;
  LogPosition position;
};

// The log's fingerprint at offset: FNV-1a of the (up to) 4096 bytes before
// it, then of the offset as 8 bytes, least significant first. Empty when the
// log is shorter than offset.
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

// serverlogs.dat: a header line, then one line per position,
// "<offset> <log print> <games> <game print> <path length> <path>", the
// prints as 16 hexadecimal digits. A log's older position comes first.
Result<std::vector<StateEntry>> ParseState(std::string_view text) {
  const auto damaged = [](const std::string& why) {
    return Status::Error(StatusCode::kArchiveDamaged,
                         std::string(kServerLogsFile) + " is damaged (" + why +
                             "); nothing was added. Removing it makes every server log read "
                             "from its beginning, storing its games again");
  };
  if (!text.starts_with(kStateHeader)) return damaged("no header line");
  text.remove_prefix(kStateHeader.size());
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

std::string FormatState(const std::vector<StateEntry>& entries) {
  std::string text(kStateHeader);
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

// What serverlogs.dat and the archive say about one log.
struct Recalled {
  enum Kind {
    kNever,         // no position of this log is remembered
    kNotInArchive,  // positions are, but the archive holds none of them
    kFound,
  } kind = kNever;
  LogPosition position;
};

// Every touch of games.dat, totals.dat and serverlogs.dat during a server
// log's parse, through the store.
class ServerStore {
 public:
  static Result<ServerStore> Open(Store& data) {
    Result<ArchiveAppender> archive = data.BeginAppend();
    if (!archive.ok()) return archive.status();
    ServerStore store(data, std::move(*archive));
    if (data.directory().Exists(kServerLogsFile)) {
      const Result<std::string> text = ReadWholeFile(
          data.directory(), kServerLogsFile, StatusCode::kArchiveNotReadable, kServerLogsFile);
      if (!text.ok()) return text.status();
      Result<std::vector<StateEntry>> entries = ParseState(*text);
      if (!entries.ok()) return entries.status();
      store.entries_ = std::move(*entries);
    }
    const Result<std::uint64_t> last = store.PrintOfGame(store.games());
    if (!last.ok()) return last.status();
    store.lastPrint_ = *last;
    return store;
  }

  // The whole games of the archive, not counting those added here.
  std::int32_t games() const { return archive_.committed(); }

  // The position of log that the archive holds: of the remembered positions
  // whose game count is at most the archive's and whose game at that count is
  // the one remembered, the newest. A position newer than the archive's count
  // is one whose games never got counted; one whose game at its count is
  // another is one whose games never got counted either, while other games
  // (of the client's log) took their numbers.
  Result<Recalled> Recall(const std::string& log) {
    Recalled recalled;
    for (const StateEntry& entry : entries_) {
      if (entry.log != log) continue;
      if (recalled.kind == Recalled::kNever) recalled.kind = Recalled::kNotInArchive;
      if (entry.position.games > games()) continue;
      const Result<std::uint64_t> print = PrintOfGame(entry.position.games);
      if (!print.ok()) return print.status();
      if (*print != entry.position.gamePrint) continue;
      recalled.kind = Recalled::kFound;
      recalled.position = entry.position;
    }
    return recalled;
  }

  // A position of the log that belongs to the archive as it will be once the
  // games added so far are counted.
  LogPosition At(std::uint64_t offset, std::uint64_t logPrint) const {
    return {offset, logPrint, games() + archive_.pending(), lastPrint_};
  }

  Status Add(const PlayerRecord* roster, std::int32_t playerCount) {
    if (archive_.pending() == 0) {
      // The totals are rebuilt after the parse: where they cannot be, no
      // game is stored.
      if (Status totals = data_->CheckTotalsReplaceable(); !totals.ok()) return totals;
    }
    Status status = archive_.Add(roster, playerCount);
    if (status.ok()) lastPrint_ = GamePrint(roster, playerCount);
    return status;
  }

  std::int32_t pending() const { return archive_.pending(); }

  // Remembers both positions of log, then counts the added games. Whichever
  // moment the process ends at, the archive's count then picks the position
  // that matches it (Recall).
  Status Commit(const std::string& log, const LogPosition& from, const LogPosition& to) {
    std::vector<StateEntry> entries;
    for (StateEntry& entry : entries_) {
      if (entry.log != log) entries.push_back(std::move(entry));
    }
    entries.push_back({log, from});
    entries.push_back({log, to});
    entries_ = std::move(entries);
    Status status = ReplaceFileAtomically(data_->directory(), kServerLogsFile,
                                          FormatState(entries_), StatusCode::kArchiveNotWritable,
                                          kServerLogsFile);
    if (!status.ok()) return status;
    return archive_.Commit();
  }

  void Abandon() { archive_.Abandon(); }

  Status RebuildTotalsFor(std::string_view playerName) {
    return data_->RebuildTotals(StoredName(playerName));
  }
  std::int32_t StoredGames() { return data_->GameCount(); }

 private:
  ServerStore(Store& data, ArchiveAppender archive) : data_(&data), archive_(std::move(archive)) {}

  Result<std::uint64_t> PrintOfGame(std::int32_t number) {
    if (number == 0) return NoGamePrint();
    if (const auto known = prints_.find(number); known != prints_.end()) return known->second;
    GameRoster game;
    if (!data_->ReadGame(number, game)) {
      return Status::Error(StatusCode::kArchiveNotReadable,
                           std::string(kGamesFile) + ": game " + std::to_string(number) +
                               " cannot be read");
    }
    std::int32_t players = 0;
    WalkInOrder(game.root, [&](const PlayerRecord&) { ++players; });
    const std::uint64_t print = GamePrint(game.root, players);
    prints_[number] = print;
    return print;
  }

  Store* data_;
  ArchiveAppender archive_;
  std::vector<StateEntry> entries_;
  std::map<std::int32_t, std::uint64_t> prints_;
  std::uint64_t lastPrint_ = 0;  // the newest game's, counted or added
};

Result<std::string> AbsoluteLogPath(const std::string& path) {
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::canonical(path, error);
  if (error) {
    return Status::Error(StatusCode::kLogNotReadable, path + ": " + error.message());
  }
  return absolute.string();
}

// Feeds the log from offset to its end into parser.
Status ReadLog(File& log, std::uint64_t offset, std::uint64_t total, ServerLogParser& parser,
               const ServerParseProgress& progress, const ServerParseCancel& cancelled) {
  std::unique_ptr<char[]> buffer(new char[kReadBlock]);
  for (;;) {
    const Result<std::size_t> n =
        log.ReadAt(buffer.get(), kReadBlock, offset, StatusCode::kLogNotReadable);
    if (!n.ok()) return n.status();
    if (*n == 0) return Status::Ok();
    offset += *n;
    Status status = parser.Feed(std::string_view(buffer.get(), *n));
    if (!status.ok()) return status;
    if (progress) progress(offset, total);
    if (cancelled && cancelled()) return Status::Error(StatusCode::kCancelled, "cancelled");
  }
}

// A note on game `number` when more than half of its kills are by means
// of death that this game does not know (another game's log, such as Urban
// Terror's UT_MOD_* names): they count, but hardly as they were meant.
void MostlyUnknown(const ServerGameReading& game, std::int32_t number,
                   std::vector<std::string>& notes) {
  if (game.unknownKills * 2 <= game.kills) return;
  std::string note = "game " + std::to_string(number) + ": " +
                     std::to_string(game.unknownKills) + " of its " +
                     std::to_string(game.kills) +
                     " kills are by a means of death this game does not know";
  if (!game.firstUnknownMeans.empty()) note += " (such as " + game.firstUnknownMeans + ")";
  note += "; they count as Machine Gun kills, or as suicides where no player killed. Is it "
          "another game's log?";
  notes.push_back(std::move(note));
}

}  // namespace

Status ParseServerLog(const std::string& path, std::string_view playerName,
                      ServerParseReport* report, const ServerParseProgress& progress) {
  if (report != nullptr) *report = ServerParseReport{};
  // A relative path is taken from the start directory.
  if (Status status = RestoreStartDirectory(); !status.ok()) return status;
  Result<DataLock> lock = TryLockDataFolder(StartDirectoryOrCurrent(), nullptr);
  if (!lock.ok()) return lock.status();
  Result<Store> data = OpenStartStore();
  if (!data.ok()) return Status::Error(StatusCode::kArchiveNotWritable, data.status().message());
  return ParseServerLog(*data, *lock, RealFileSystem(), path, playerName, report, progress);
}

Status ParseServerLog(Store& data, const DataLock& /*lock*/, FileSystem& files,
                      const std::string& path, std::string_view playerName,
                      ServerParseReport* report, const ServerParseProgress& progress,
                      const ServerParseCancel& cancelled) {
  ServerParseReport local;
  ServerParseReport& out = report != nullptr ? *report : local;
  out = ServerParseReport{};
  // Another process may have written since this store last looked.
  data.Refresh();
  const std::size_t slash = path.rfind(kPathSeparator);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  Result<std::unique_ptr<Directory>> logDirectory =
      files.OpenDirectory(DirectoryOf(path), StatusCode::kNoLogFile);
  if (!logDirectory.ok() || name.empty() || !(*logDirectory)->Exists(name)) {
    return Status::Error(StatusCode::kNoLogFile, path);
  }
  Result<std::unique_ptr<File>> log =
      (*logDirectory)->Open(name, OpenMode::kRead, StatusCode::kLogNotReadable, path);
  if (!log.ok()) return log.status();
  // Only a regular file is read: a pipe or a device may never end.
  const Result<FileInfo> info = (*log)->Info(StatusCode::kLogNotReadable);
  if (!info.ok() || !info->regular) {
    return Status::Error(StatusCode::kLogNotReadable, path + ": not a regular file");
  }
  const Result<std::string> key = AbsoluteLogPath(path);
  if (!key.ok()) return key.status();

  Result<ServerStore> store = ServerStore::Open(data);
  if (!store.ok()) return store.status();
  const Result<Recalled> recalled = store->Recall(*key);
  if (!recalled.ok()) return recalled.status();

  // Where this parse begins, as a position of the archive as it stands.
  LogPosition from = store->At(0, 0);
  bool resumed = false;
  if (recalled->kind == Recalled::kFound) {
    const Result<std::optional<std::uint64_t>> print =
        LogPrint(**log, recalled->position.offset);
    if (!print.ok()) return print.status();
    if (*print == recalled->position.logPrint) {
      from = recalled->position;
      resumed = true;
    } else {
      out.readFromStartBecause = "the log was replaced or emptied since it was last parsed";
    }
  } else if (recalled->kind == Recalled::kNotInArchive) {
    out.readFromStartBecause = std::string(kGamesFile) +
                               " holds none of the games stored from this log before";
  }
  if (from.offset == 0) {
    const Result<std::optional<std::uint64_t>> print = LogPrint(**log, 0);
    if (!print.ok()) return print.status();
    from.logPrint = print->value_or(0);
  }

  const ServerLogParser* reading = nullptr;
  std::vector<std::string> notes;
  ServerLogParser parser(
      from.offset, [&](const PlayerRecord* roster, std::int32_t players, std::uint64_t) {
        Status added = store->Add(roster, players);
        if (added.ok()) MostlyUnknown(reading->game(), store->games() + store->pending(), notes);
        return added;
      });
  reading = &parser;
  Status status = ReadLog(**log, from.offset, info->size, parser, progress, cancelled);
  LogPosition to;
  if (status.ok()) {
    const Result<std::optional<std::uint64_t>> print =
        LogPrint(**log, parser.resumeOffset());
    if (!print.ok()) {
      status = print.status();
    } else if (!print->has_value()) {
      status = Status::Error(StatusCode::kLogNotReadable,
                             path + ": the log shrank while it was read");
    } else {
      to = store->At(parser.resumeOffset(), **print);
    }
  }
  if (!status.ok()) {
    store->Abandon();
    return status;
  }

  const std::int32_t added = store->pending();
  if (added > 0 || to.offset != from.offset || !resumed) {
    status = store->Commit(*key, from, to);
    if (!status.ok()) {
      store->Abandon();
      return Status::Error(status.code(),
                           status.message() +
                               "; the next parse of this log stores each of its games once");
    }
  }
  out.gamesAdded = added;
  out.notes = std::move(notes);
  // A log read from its beginning that gave nothing says why.
  if (added == 0 && from.offset == 0 && info->size > 0 && !parser.gameOpen()) {
    if (!parser.sawGameStart()) {
      out.notes.push_back("no game starts in " + path +
                          ": none of its lines is an \"InitGame:\" line, so no game was stored");
    } else if (!parser.sawKillOrCapture()) {
      out.notes.push_back("no line of " + path +
                          " is a kill or a flag capture in a game, so no game was stored");
    }
  }
  out.readFrom = from.offset;
  out.nextFrom = to.offset;
  out.gameLeftOpen = parser.gameOpen();

  status = store->RebuildTotalsFor(playerName);
  out.gamesInArchive = store->StoredGames();
  if (!status.ok()) {
    return Status::Error(status.code(),
                         status.message() + " (" + std::to_string(added) +
                             (added == 1 ? " game" : " games") +
                             " added, but totals.dat was not rebuilt)");
  }
  return Status::Ok();
}

}  // namespace fragtally
