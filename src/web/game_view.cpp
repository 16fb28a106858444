/*
 * Joins a game's scoreboard to its facts and derives who won and how each player fared. GameViewOf
 * builds the seats, settles on one kind of score for all of them, sorts, then finds the winning
 * team or the single winner. PlayerGameOf condenses one seat of that view into a small record, and
 * ResultText turns the record into words without needing the view again.
 */
#include "web/game_view.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace fragtally::web {

std::uint8_t TeamCode(const std::optional<Team>& team) {
  return team ? static_cast<std::uint8_t>(*team) : kTeamUnknown;
}

std::string_view TeamCodeName(std::uint8_t code) {
  return code == kTeamUnknown ? std::string_view("unknown") : TeamName(static_cast<Team>(code));
}

// An unknown or negative game type gives false, so this is not simply the opposite of
// IsTeamGametype.
bool GametypeWithoutTeams(const std::optional<std::int32_t>& gametype) {
  return gametype && *gametype >= 0 && !IsTeamGametype(gametype);
}

std::string Ordinal(std::int64_t n) {
  const std::int64_t tens = n % 100;
  const char* suffix = "th";
  // 11 to 13 keep "th" in every hundred: 111 leaves 11 and gives "111th", while 121 leaves 21 and
  // gives "121st".
  if (tens < 11 || tens > 13) {
    if (n % 10 == 1) suffix = "st";
    if (n % 10 == 2) suffix = "nd";
    if (n % 10 == 3) suffix = "rd";
  }
  return fmt::format("{}{}", n, suffix);
}

std::size_t GameView::Playing() const {
  // An unknown team is an empty optional, which differs from kSpectator, so such a player counts
  // as playing.
  return static_cast<std::size_t>(std::count_if(
      seats.begin(), seats.end(), [](const Seat& s) { return s.facts.team != Team::kSpectator; }));
}

std::int64_t GameView::PlaceOf(const Seat& seat) const {
  // Equal scores share a place: 20, 15, 15, 10 give places 1, 2, 2 and 4.
  return 1 + std::count_if(seats.begin(), seats.end(), [&](const Seat& s) {
           return s.facts.team != Team::kSpectator && s.score > seat.score;
         });
}

GameView GameViewOf(const GameFigures& game, GameFacts facts,
                    const std::function<std::int64_t(const std::string&)>& idOf) {
  GameView view;
  view.facts = std::move(facts);
  // The facts' players are in the archive's order, one per player, or none.
  const bool perPlayer = view.facts.players.size() == game.players.size();
  view.gameScores = perPlayer;
  for (ScoreboardRow& row : ScoreboardOf(game)) {
    Seat& seat = view.seats.emplace_back();
    seat.id = idOf(row.name);
    if (perPlayer) seat.facts = view.facts.players[row.entry];
    // One missing score puts the whole game back on the scoreboard's score, so two kinds are never
    // ranked together. The scores are therefore filled in a second loop, once this is settled.
    if (!seat.facts.score) view.gameScores = false;
    seat.row = std::move(row);
  }
  for (Seat& seat : view.seats) {
    seat.score = view.gameScores ? *seat.facts.score : seat.row.score;
  }
  if (view.gameScores) {
    std::stable_sort(view.seats.begin(), view.seats.end(),
                     [](const Seat& a, const Seat& b) { return a.score > b.score; });
  }
  view.teamGame = view.facts.redScore.has_value() && view.facts.blueScore.has_value();
  view.teams = std::any_of(view.seats.begin(), view.seats.end(), [](const Seat& seat) {
    return seat.facts.team == Team::kRed || seat.facts.team == Team::kBlue;
  });
  if (view.teamGame) {
    if (*view.facts.redScore != *view.facts.blueScore) {
      view.winningTeam = *view.facts.redScore > *view.facts.blueScore ? Team::kRed : Team::kBlue;
    }
  } else if (!view.teams) {
    std::optional<std::size_t> top;
    bool alone = false;
    for (std::size_t i = 0; i < view.seats.size(); ++i) {
      if (view.seats[i].facts.team == Team::kSpectator) continue;
      if (!top) {
        // The seats run from the highest score down, so the first one not a spectator is the top;
        // a later equal score means no winner.
        top = i;
        alone = true;
      } else if (view.seats[i].score == view.seats[*top].score) {
        alone = false;
      }
    }
    if (top && alone) view.winner = top;
  }
  return view;
}

PlayerGame PlayerGameOf(const GameView& view, const Seat& seat, std::int32_t number) {
  PlayerGame g;
  g.game = number;
  g.map = view.map;
  g.score = seat.score;
  g.team = TeamCode(seat.facts.team);
  g.teamGame = view.teamGame;
  g.teams = view.teams;
  // outcome stays 0 for a draw but also for an unknown team, so ResultText checks team and
  // teamGame before reading it.
  if (view.teamGame && seat.facts.team && view.winningTeam) {
    g.outcome = *seat.facts.team == *view.winningTeam ? 1 : -1;
  }
  g.place = static_cast<std::int32_t>(view.PlaceOf(seat));
  g.of = static_cast<std::int32_t>(view.Playing());
  return g;
}

std::string ResultText(const PlayerGame& g) {
  if (g.team == static_cast<std::uint8_t>(Team::kSpectator)) return "spectator";
  if (g.team == static_cast<std::uint8_t>(Team::kRed) ||
      g.team == static_cast<std::uint8_t>(Team::kBlue)) {
    if (!g.teamGame) return "unknown";
    return g.outcome > 0 ? "won" : g.outcome < 0 ? "lost" : "draw";
  }
  if (g.teams) return "unknown";
  return fmt::format("{} of {}", Ordinal(g.place), g.of);
}

}  // namespace fragtally::web
