#include "files/game_walk.h"

#include <cstdint>
#include <utility>
#include <vector>

#include "files/archive.h"
#include "files/archive_reader.h"
#include "files/formats.h"

namespace fragtally {

using files_internal::ArchiveReader;
using files_internal::GameBlock;

namespace {

// Keeps the players of earlier games aside, so that their names and victim
// vectors serve later games again: a walk over 100,000 games allocates only
// while the largest game so far grows.
class FiguresBuffer {
 public:
  GameFigures& Resize(std::int32_t number, std::size_t players) {
    game_.number = number;
    while (game_.players.size() > players) {
      spare_.push_back(std::move(game_.players.back()));
      game_.players.pop_back();
    }
    while (game_.players.size() < players) {
      if (spare_.empty()) {
        game_.players.emplace_back();
      } else {
        game_.players.push_back(std::move(spare_.back()));
        spare_.pop_back();
      }
    }
    for (PlayerFigures& player : game_.players) player.victims.resize(players);
    return game_;
  }

 private:
  GameFigures game_;
  std::vector<PlayerFigures> spare_;
};

// Decodes the block of a whole game as ReadGame does. The walk has checked
// that the block lies inside the file; it is read through the reader's window
// a player header and a victim block at a time, so that a game of any size
// needs no copy of its own.
Status DecodeGame(ArchiveReader& reader, const GameBlock& block, FiguresBuffer& buffer,
                  GameFigures*& decoded) {
  GameFigures& game = buffer.Resize(block.number, static_cast<std::size_t>(block.players));
  std::uint64_t at = block.offset + format::kGameHeaderSize;
  for (PlayerFigures& player : game.players) {
    Result<const unsigned char*> header = reader.View(at, format::kPlayerHeaderSize);
    if (!header.ok()) return header.status();
    player.name.assign(files_internal::NameInField(*header + format::kPlayerNameOffset));
    format::GetTally(*header + format::kPlayerKillsOffset, player.kills);
    format::GetTally(*header + format::kPlayerSuicidesOffset, player.suicides);
    at += format::kPlayerHeaderSize;
    for (VictimFigures& victim : player.victims) {
      Result<const unsigned char*> entry = reader.View(at, format::kVictimBlockSize);
      if (!entry.ok()) return entry.status();
      victim.count = format::GetInt32(*entry + format::kVictimCountOffset);
      format::GetTally(*entry + format::kVictimByWeaponOffset, victim.byWeapon);
      at += format::kVictimBlockSize;
    }
  }
  decoded = &game;
  return Status::Ok();
}

}  // namespace

Status ForEachStoredGame(const std::function<bool(const GameFigures&)>& visit) {
  Result<ArchiveReader> reader = ArchiveReader::OfPath(kGamesFile, StatusCode::kArchiveNotReadable);
  if (!reader.ok()) return reader.status();
  FiguresBuffer buffer;
  Status failed;
  const Result<files_internal::WholeGames> whole =
      files_internal::WalkWholeGames(*reader, [&](const GameBlock& block) {
        GameFigures* game = nullptr;
        failed = DecodeGame(*reader, block, buffer, game);
        if (!failed.ok()) return false;
        return visit(*game);
      });
  if (!failed.ok()) return failed;
  return whole.ok() ? Status::Ok() : whole.status();
}

}  // namespace fragtally
