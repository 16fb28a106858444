/*
 * Flattens a game's record trees into typed figures: an outer in-order walk adds the players and a
 * nested walk appends each one's victims, so both lists keep the walk's order.
 */
#include "files/game_figures.h"

namespace fragtally {

GameFigures FiguresOf(const PlayerRecord* roster, std::int32_t number) {
  GameFigures game;
  game.number = number;
  WalkInOrder(roster, [&](const PlayerRecord& record) {
    PlayerFigures& player = game.players.emplace_back();
    player.name = std::string(FieldName(record.name));
    player.kills = record.kills;
    player.suicides = record.suicides;
    WalkInOrder(record.victims, [&](const VictimRecord& victim) {
      player.victims.push_back(VictimFigures{victim.count, victim.byWeapon});
    });
  });
  return game;
}

}  // namespace fragtally
