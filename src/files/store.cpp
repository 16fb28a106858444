/*
 * Answers questions about games.dat through one kept index of where its games lie. A read opens
 * the archive, asks State::IndexOf for the places, copies one block by offset and decodes it into
 * GameFigures, from which ReadGame builds its linked roster. The index comes from memory if the
 * file's identity still matches, else from games.idx, else from a walk of the archive. The totals
 * record travels with that index and is written into games.idx beside it, so whatever replaces the
 * index must also settle the record.
 */
#include "files/store.h"

#include <string>
#include <utility>
#include <vector>

#include "files/archive.h"
#include "files/facts_file.h"
#include "files/formats.h"
#include "files/server_log_positions.h"
#include "files/start_directory.h"
#include "files/store_state.h"

namespace fragtally {

using files_internal::ArchiveReader;
using files_internal::FileIdentity;
using files_internal::GameBlock;
using files_internal::GameIndex;

namespace {

constexpr StatusCode kNotWritable = StatusCode::kArchiveNotWritable;
constexpr StatusCode kNotReadable = StatusCode::kArchiveNotReadable;

// Creates name with bytes unless something of that name exists. A file cut
// short by a crash here is harmless: every reader takes missing bytes as zero.
Status CreateIfMissing(Directory& directory, const std::string& name, std::string_view bytes) {
  if (directory.Exists(name)) return Status::Ok();
  Result<std::unique_ptr<File>> file = directory.Open(name, OpenMode::kCreateNew, kNotWritable);
  if (!file.ok()) {
    // Another process created it in the meantime: it exists, as wanted.
    if (directory.Exists(name)) return Status::Ok();
    return file.status();
  }
  // Each step runs only if the one before succeeded, so status holds the first failure.
  Status status = (*file)->WriteAt(bytes.data(), bytes.size(), 0, kNotWritable);
  if (status.ok()) status = (*file)->Sync(kNotWritable);
  if (status.ok()) status = (*file)->Close(kNotWritable);
  if (!status.ok()) {
    // Leave no half-made file: the next run creates it again.
    static_cast<void>(directory.Remove(name, kNotWritable));
    return status;
  }
  // The file is already written, synced and closed here, so success is reported whatever this step
  // brings.
  directory.Sync();
  return Status::Ok();
}

// The players of one game block (whole, inside the file) as typed figures.
void DecodeGame(const unsigned char* block, std::uint64_t players, GameFigures& game) {
  // Each player header is followed at once by that player's victim blocks, one for every player of
  // the game: 3 players give 3 headers and 9 victim blocks. Nothing here checks bounds, so the
  // caller must have matched the block's size to the player count first.
  const unsigned char* at = block + format::kGameHeaderSize;
  game.players.resize(static_cast<std::size_t>(players));
  for (PlayerFigures& player : game.players) {
    player.name.assign(files_internal::NameInField(at + format::kPlayerNameOffset));
    format::GetTally(at + format::kPlayerKillsOffset, player.kills);
    format::GetTally(at + format::kPlayerSuicidesOffset, player.suicides);
    at += format::kPlayerHeaderSize;
    player.victims.resize(static_cast<std::size_t>(players));
    for (VictimFigures& victim : player.victims) {
      victim.count = format::GetInt32(at + format::kVictimCountOffset);
      format::GetTally(at + format::kVictimByWeaponOffset, victim.byWeapon);
      at += format::kVictimBlockSize;
    }
  }
}

}  // namespace

Result<std::shared_ptr<const GameIndex>> Store::State::IndexOf(ArchiveReader& reader,
                                                               std::int32_t upTo, bool persist) {
  const Result<FileIdentity> fileIdentity = files_internal::IdentityOf(reader);
  if (!fileIdentity.ok()) return fileIdentity.status();
  // A known index is returned as it is, even when upTo asks for less, so whole.count may be larger
  // than upTo.
  if (auto known = KnownIndex(reader, *fileIdentity)) return known;
  // A walk for one game stops there; it is kept when that game is the last.
  const bool partial = upTo > 0;
  bool complete = false;
  // Counted before the outcome is known, so a failed walk counts too. ReadGameFigures compares
  // this number to learn whether its places came from a walk.
  ++walks;
  // With upTo 5 the callback returns true for blocks 1 to 4 and false at block 5, which ends the
  // walk there. With upTo 0 it returns true for every block.
  Result<GameIndex> walked = files_internal::WalkAndIndex(
      reader, complete, [&](const GameBlock& block) { return !partial || block.number < upTo; });
  if (!walked.ok()) return walked.status();
  auto found = std::make_shared<const GameIndex>(std::move(*walked));
  // An index cut short must not be kept: its whole.count would later pass for the size of the
  // whole archive.
  if (complete) KeepWalked(*fileIdentity, found, persist);
  return found;
}

std::shared_ptr<const GameIndex> Store::State::KnownIndex(ArchiveReader& reader,
                                                          const FileIdentity& fileIdentity) {
  // The index is tested first because Forget clears only that pointer and leaves the old identity
  // behind.
  if (index && identity == fileIdentity) return index;
  if (indexUse == IndexUse::kNone || distrustIndexFile) return nullptr;
  files_internal::IndexFileContents contents;
  if (files_internal::ReadIndexFile(*directory, reader, fileIdentity, &contents) !=
      files_internal::IndexFileState::kCurrent) {
    return nullptr;
  }
  Keep(fileIdentity, contents.index);
  totals = std::move(contents.totals);
  return index;
}

void Store::State::Keep(const FileIdentity& fileIdentity,
                        std::shared_ptr<const GameIndex> fileIndex) {
  // The totals record is left alone here; the callers settle it, KnownIndex from games.idx and
  // KeepWalked by clearing it.
  identity = fileIdentity;
  index = std::move(fileIndex);
}

void Store::State::KeepWalked(const FileIdentity& fileIdentity,
                              std::shared_ptr<const GameIndex> fileIndex, bool persist) {
  Keep(fileIdentity, std::move(fileIndex));
  // This has to come before WriteIndex, which would otherwise store the old record beside the new
  // index.
  totals.reset();
  if (persist) WriteIndex();
}

void Store::State::WriteIndex() {
  if (indexUse != IndexUse::kReadWrite || !index) return;
  files_internal::IndexFileContents contents;
  contents.games = identity;
  contents.index = index;
  // The last block runs from its start to whole.end, and its size gives its number of players. An
  // archive without games has no last block, so lastPlayers keeps its default.
  if (index->whole.count > 0) {
    const std::uint64_t start = index->StartOf(index->whole.count);
    contents.lastPlayers = files_internal::PlayersOfBlock(index->whole.end - start);
  }
  contents.totals = totals;
  // Counts attempts: it rises before the write, whose result is dropped.
  ++indexWrites;
  // A cache: a directory that refuses it, or a full disk, only costs the
  // next program a walk.
  static_cast<void>(files_internal::WriteIndexFile(*directory, contents));
}

Store::Store(std::unique_ptr<State> state) : state_(std::move(state)) {}
Store::Store(Store&&) noexcept = default;
Store& Store::operator=(Store&&) noexcept = default;
// Defined here, like the moves above, because the unique_ptr needs State complete to delete it,
// and store.h only declares that type.
Store::~Store() = default;

Result<Store> Store::Open(const std::string& directory, FileSystem& files, IndexUse indexUse) {
  Result<std::unique_ptr<Directory>> opened = files.OpenDirectory(directory, kNotReadable);
  if (!opened.ok()) return opened.status();
  auto state = std::make_unique<State>();
  state->directory = std::move(*opened);
  state->indexUse = indexUse;
  return Store(std::move(state));
}

Directory& Store::directory() { return *state_->directory; }

void Store::Refresh() {
  // Dropping the index is enough to make the next call look at the files again. distrustIndexFile
  // stays set, so a games.idx found not to fit is still not read.
  state_->Forget();
  state_->totals.reset();
}

Status Store::CheckReadable() {
  // Asked first so that a missing archive is told apart from one that exists but cannot be opened.
  if (!state_->directory->Exists(kGamesFile)) {
    return Status::Error(StatusCode::kNoArchive, std::string("no ") + kGamesFile);
  }
  Result<ArchiveReader> reader =
      ArchiveReader::OfName(*state_->directory, kGamesFile, kNotReadable);
  if (!reader.ok()) return reader.status();
  const auto index = state_->IndexOf(*reader);
  if (!index.ok()) return index.status();
  const files_internal::WholeGames& whole = (*index)->whole;
  // A stored count of 12 with 10 whole games is damage, and so is a negative count; 10 stored with
  // 10 whole passes.
  if (whole.stored < 0 || whole.count < whole.stored) {
    return Status::Error(StatusCode::kArchiveDamaged,
                         std::string(kGamesFile) + " is damaged: its game count says " +
                             std::to_string(whole.stored) + " games, but only " +
                             std::to_string(whole.count) + " are whole");
  }
  return Status::Ok();
}

std::uint64_t Store::walks() const { return state_->walks; }

std::uint64_t Store::indexWrites() const { return state_->indexWrites; }

Status Store::EnsureDataFiles() {
  // An all-zero header is a valid archive, since the game count at offset 0 is then 0.
  unsigned char emptyArchive[format::kArchiveHeaderSize] = {};
  const char zeroTotals[format::kTotalsSize] = {};
  Directory& directory = *state_->directory;
  Status status = CreateIfMissing(
      directory, kGamesFile, {reinterpret_cast<const char*>(emptyArchive), sizeof emptyArchive});
  // Tried even when games.dat could not be created; if both fail, the error of games.dat is the
  // one returned.
  const Status totals = CreateIfMissing(directory, kTotalsFile, {zeroTotals, sizeof zeroTotals});
  return status.ok() ? totals : status;
}

std::int32_t Store::GameCount() {
  // A failure here is ignored so that an existing archive can still be counted in a directory that
  // refuses new files.
  if (state_->indexUse != IndexUse::kReadOnly) static_cast<void>(EnsureDataFiles());
  Result<ArchiveReader> reader =
      ArchiveReader::OfName(*state_->directory, kGamesFile, kNotReadable);
  if (!reader.ok()) return 0;
  const auto index = state_->IndexOf(*reader);
  return index.ok() ? (*index)->whole.count : 0;
}

std::optional<GameFigures> Store::ReadGameFigures(std::int32_t n) {
  if (state_->indexUse != IndexUse::kReadOnly) static_cast<void>(EnsureDataFiles());
  if (n < 1) return std::nullopt;
  Result<ArchiveReader> reader =
      ArchiveReader::OfName(*state_->directory, kGamesFile, kNotReadable);
  if (!reader.ok()) return std::nullopt;
  const std::uint64_t walksBefore = state_->walks;
  const auto index = state_->IndexOf(*reader, n);
  if (!index.ok() || n > (*index)->whole.count) return std::nullopt;

  // The walk has checked that the whole block lies inside the file, so the
  // copy holds no more than the file does.
  const std::uint64_t start = (*index)->StartOf(n);
  // ends counts from 0 while games count from 1, so game 3 ends at ends[2].
  const std::uint64_t end = (*index)->ends[static_cast<std::size_t>(n - 1)];
  const Result<std::vector<unsigned char>> block = reader->Copy(start, end - start);
  if (!block.ok()) return std::nullopt;
  // Blocks of whole games never change in place; a block that no longer fits
  // its place means the file was replaced while it was read.
  const std::int32_t storedPlayers = format::GetInt32(block->data());
  // The sign is tested before the cast to unsigned, where a negative count would become a huge
  // one. The exact size match is what keeps DecodeGame inside the copied block.
  if (storedPlayers < 1 ||
      format::GameBlockSize(static_cast<std::uint64_t>(storedPlayers)) != end - start) {
    state_->Forget();
    // Places taken from games.idx that do not fit: the file only looked
    // current. Walk instead, once, which writes it anew.
    if (!state_->distrustIndexFile && state_->walks == walksBefore) {
      // Set before the second call, which therefore cannot try again. With the index forgotten and
      // games.idx barred, that call has to walk.
      state_->distrustIndexFile = true;
      return ReadGameFigures(n);
    }
    return std::nullopt;
  }
  GameFigures game;
  game.number = n;
  DecodeGame(block->data(), static_cast<std::uint64_t>(storedPlayers), game);
  return game;
}

Result<GameFacts> Store::ReadGameFacts(const GameFigures& game) {
  Result<FactsReader> reader = FactsReader::Open(*state_->directory);
  if (!reader.ok()) return reader.status();
  Result<GameFacts> facts = reader->Read(game.number, GamePrint(game));
  // Facts about 4 players cannot be matched to a game of 5, so only the player list is dropped and
  // the other facts stay. An empty list is normal and passes.
  if (facts.ok() && !facts->players.empty() && facts->players.size() != game.players.size()) {
    facts->players.clear();
  }
  return facts;
}

Status Store::ForEachGameWithFacts(
    const std::function<bool(const GameFigures&, const GameFacts&)>& visit) {
  Result<FactsReader> reader = FactsReader::Open(*state_->directory);
  if (!reader.ok()) return reader.status();
  // Carries a facts error out of the callback, whose false looks to ForEachGame like an ordinary
  // stop. When visit itself stops the walk this stays unset, and the walk's own status is
  // returned.
  Status failed;
  const Status walked = ForEachGame([&](const GameFigures& game) {
    Result<GameFacts> facts = reader->Read(game.number, GamePrint(game));
    if (!facts.ok()) {
      failed = facts.status();
      return false;
    }
    if (!facts->players.empty() && facts->players.size() != game.players.size()) {
      facts->players.clear();
    }
    return visit(game, *facts);
  });
  if (!failed.ok()) return failed;
  return walked;
}

bool Store::ReadGame(std::int32_t n, GameRoster& roster) {
  // Emptied before anything can fail, so every false return leaves the roster empty.
  FreeRoster(roster);
  const std::optional<GameFigures> game = ReadGameFigures(n);
  if (!game) return false;
  GameRoster chain;
  // Points at the link to fill next, first the root and then the last player's right, so players
  // keep their stored order and the first needs no special case. Victims are chained the same way
  // below.
  PlayerRecord** nextPlayer = &chain.root;
  for (const PlayerFigures& figures : game->players) {
    auto* const player = new PlayerRecord;
    *nextPlayer = player;
    nextPlayer = &player->right;
    SetFieldName(player->name, figures.name);
    player->kills = figures.kills;
    player->suicides = figures.suicides;
    VictimRecord** nextVictim = &player->victims;
    for (const VictimFigures& figuresOfVictim : figures.victims) {
      auto* const victim = new VictimRecord;
      *nextVictim = victim;
      nextVictim = &victim->right;
      victim->count = figuresOfVictim.count;
      victim->byWeapon = figuresOfVictim.byWeapon;
    }
  }
  // The chain is built aside and handed over only when whole.
  roster = std::move(chain);
  return true;
}

Status Store::AppendGame(const PlayerRecord* roster, std::int32_t playerCount) {
  // Returns before BeginAppend, so an empty game does not even open the archive.
  if (playerCount == 0) return Status::Ok();
  Result<ArchiveAppender> appender = BeginAppend();
  if (!appender.ok()) return appender.status();
  Status status = appender->Add(roster, playerCount);
  // Leaving without Commit lets the appender's destructor abandon the block, and the game count
  // stays as it was.
  if (!status.ok()) return status;
  return appender->Commit();
}

// The defaults of Open apply: the real file system, and IndexUse::kReadWrite, so this store may
// write games.idx.
Result<Store> OpenStartStore() { return Store::Open(StartDirectoryOrCurrent()); }

}  // namespace fragtally
