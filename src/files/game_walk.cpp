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
// that the block lies inside the file; it is read a player block at a time
// (or a victim block at a time for a player block beyond the reader's view),
// through the reader's window.
Status DecodeGame(ArchiveReader& reader, const GameBlock& block, FiguresBuffer& buffer,
                  GameFigures*& decoded) {
  const auto n = static_cast<std::uint64_t>(block.players);
  GameFigures& game = buffer.Resize(block.number, static_cast<std::size_t>(n));
  std::uint64_t at = block.offset + format::kGameHeaderSize;
  const std::uint64_t player_size = format::PlayerBlockSize(n);
  const bool whole_player_view = player_size <= ArchiveReader::kMaxView;
  for (PlayerFigures& player : game.players) {
    const std::size_t header_length =
        whole_player_view ? static_cast<std::size_t>(player_size) : format::kPlayerHeaderSize;
    Result<const unsigned char*> header = reader.View(at, header_length);
    if (!header.ok()) return header.status();
    const unsigned char* bytes = *header;
    player.name.assign(files_internal::NameInField(bytes + format::kPlayerNameOffset));
    format::GetTally(bytes + format::kPlayerKillsOffset, player.kills);
    format::GetTally(bytes + format::kPlayerSuicidesOffset, player.suicides);
    std::uint64_t victim_at = at + format::kPlayerHeaderSize;
    const unsigned char* victim_bytes = bytes + format::kPlayerHeaderSize;
    for (VictimFigures& victim : player.victims) {
      if (!whole_player_view) {
        Result<const unsigned char*> view = reader.View(victim_at, format::kVictimBlockSize);
        if (!view.ok()) return view.status();
        victim_bytes = *view;
      }
      victim.count = format::GetInt32(victim_bytes + format::kVictimCountOffset);
      format::GetTally(victim_bytes + format::kVictimByWeaponOffset, victim.byWeapon);
      victim_at += format::kVictimBlockSize;
      victim_bytes += format::kVictimBlockSize;
    }
    at += player_size;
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
