// Store::ForEachGame: one walk handing over every whole game as typed figures.

#include "files/store.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "files/archive.h"
#include "files/archive_reader.h"
#include "files/formats.h"
#include "files/store_state.h"

namespace fragtally {

using files_internal::ArchiveReader;
using files_internal::GameBlock;

namespace {

// On a little-endian host a run of victim blocks has the bytes of a
// std::vector<VictimFigures>'s elements: count, then the 12 counters, no gaps.
constexpr bool kVictimsAsStored =
    std::endian::native == std::endian::little && std::is_trivially_copyable_v<VictimFigures> &&
    std::is_standard_layout_v<VictimFigures> && sizeof(VictimFigures) == format::kVictimBlockSize &&
    offsetof(VictimFigures, count) == format::kVictimCountOffset &&
    offsetof(VictimFigures, byWeapon) == format::kVictimByWeaponOffset;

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
    return game_;
  }

  // Room for a game whose block does not fit in one view of the reader: its
  // figures view this copy until the next game.
  std::vector<unsigned char>& large() { return large_; }

 private:
  GameFigures game_;
  std::vector<unsigned char> large_;
  std::vector<PlayerFigures> spare_;
};

// Decodes the block of a whole game as ReadGame does. The walk has checked
// that the block lies inside the file. A game of up to 33 players (nearly
// every game) is read in place through the reader's window; a larger one is
// copied out first. Where the host's layout of VictimFigures is the file's,
// each player's victims view their blocks where they lie, valid until the
// reader's next view: victim blocks make up nearly all of an archive.
Status DecodeGame(ArchiveReader& reader, const GameBlock& block, FiguresBuffer& buffer,
                  GameFigures*& decoded) {
  const auto players = static_cast<std::uint64_t>(block.players);
  const std::uint64_t size = format::GameBlockSize(players);
  const unsigned char* at = nullptr;
  if (size <= ArchiveReader::kMaxView) {
    Result<const unsigned char*> view = reader.View(block.offset, static_cast<std::size_t>(size));
    if (!view.ok()) return view.status();
    at = *view;
  } else {
    Result<std::vector<unsigned char>> copied = reader.Copy(block.offset, size);
    if (!copied.ok()) return copied.status();
    buffer.large() = std::move(*copied);
    at = buffer.large().data();
  }
  at += format::kGameHeaderSize;
  GameFigures& game = buffer.Resize(block.number, static_cast<std::size_t>(players));
  const std::size_t victims = game.players.size();
  for (PlayerFigures& player : game.players) {
    player.name.assign(files_internal::NameInField(at + format::kPlayerNameOffset));
    format::GetTally(at + format::kPlayerKillsOffset, player.kills);
    format::GetTally(at + format::kPlayerSuicidesOffset, player.suicides);
    at += format::kPlayerHeaderSize;
    if (kVictimsAsStored && reinterpret_cast<std::uintptr_t>(at) % alignof(VictimFigures) == 0) {
      // The read buffer's bytes are VictimFigures' own: an array of bytes
      // provides storage for objects of implicit lifetime such as these.
      player.victims.View(reinterpret_cast<const VictimFigures*>(at), victims);
      at += victims * format::kVictimBlockSize;
    } else {
      player.victims.clear();  // forgets a view into an earlier buffer
      player.victims.resize(victims);
      for (VictimFigures& victim : player.victims) {
        victim.count = format::GetInt32(at + format::kVictimCountOffset);
        format::GetTally(at + format::kVictimByWeaponOffset, victim.byWeapon);
        at += format::kVictimBlockSize;
      }
    }
  }
  decoded = &game;
  return Status::Ok();
}

}  // namespace

Status Store::ForEachGame(const std::function<bool(const GameFigures&)>& visit) {
  Result<ArchiveReader> reader =
      ArchiveReader::OfName(*state_->directory, kGamesFile, StatusCode::kArchiveNotReadable);
  if (!reader.ok()) return reader.status();
  const Result<files_internal::FileIdentity> identity = files_internal::IdentityOf(*reader);
  if (!identity.ok()) return identity.status();
  FiguresBuffer buffer;
  Status failed;
  bool complete = false;
  ++state_->walks;
  Result<files_internal::GameIndex> walked =
      files_internal::WalkAndIndex(*reader, complete, [&](const GameBlock& block) {
        GameFigures* game = nullptr;
        failed = DecodeGame(*reader, block, buffer, game);
        if (!failed.ok()) return false;
        return visit(*game);
      });
  if (!failed.ok()) return failed;
  if (!walked.ok()) return walked.status();
  // The walk found the places of every game: browsing afterwards reads one.
  if (complete) {
    state_->KeepWalked(*identity,
                       std::make_shared<const files_internal::GameIndex>(std::move(*walked)), true);
  }
  return Status::Ok();
}

}  // namespace fragtally
