#pragma once
// The figures of the store as typed values: one stored game, and one
// player's lifetime totals. Everything that shows or reports figures (the
// window's grids, fragtally-cli's outputs, the insights) formats them from
// here; nothing turns text back into numbers.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "parse/roster.h"

namespace fragtally {

// What one player did to one other player (or to itself) in a game.
struct VictimFigures {
  std::int32_t count = 0;   // kills of that player
  KillTally byWeapon = {};  // the same kills by weapon (slot 11, captures, stays 0)

  bool operator==(const VictimFigures&) const = default;
};

// A player's victim figures, with the interface of a std::vector. It holds
// its own elements, or views elements that lie elsewhere: the walk over the
// archive shows each game's victim blocks where the read buffer holds them,
// valid while the game is visited. A copy always holds its own elements, so
// figures kept beyond a visit stay whole; anything that changes a viewing list
// (or asks for its elements to change) copies them in first.
class VictimList {
 public:
  using value_type = VictimFigures;
  using size_type = std::size_t;
  using difference_type = std::ptrdiff_t;
  using reference = VictimFigures&;
  using const_reference = const VictimFigures&;
  using pointer = VictimFigures*;
  using const_pointer = const VictimFigures*;
  using iterator = VictimFigures*;
  using const_iterator = const VictimFigures*;

  VictimList() = default;
  VictimList(std::initializer_list<VictimFigures> victims) : owned_(victims) {}
  VictimList(const VictimList& other) : owned_(other.begin(), other.end()) {}
  VictimList(VictimList&& other) noexcept
      : owned_(std::move(other.owned_)),
        view_(other.view_),
        viewSize_(other.viewSize_),
        viewing_(other.viewing_) {
    other.viewing_ = false;
  }
  VictimList& operator=(const VictimList& other) {
    if (this != &other) {
      owned_.assign(other.begin(), other.end());
      viewing_ = false;
    }
    return *this;
  }
  VictimList& operator=(VictimList&& other) noexcept {
    if (this != &other) {
      owned_ = std::move(other.owned_);
      view_ = other.view_;
      viewSize_ = other.viewSize_;
      viewing_ = other.viewing_;
      other.viewing_ = false;
    }
    return *this;
  }
  ~VictimList() = default;

  // Views size elements at victims, which must outlive every use of this
  // list's elements (copies excepted). The list keeps its own room for later.
  void View(const VictimFigures* victims, std::size_t size) {
    view_ = victims;
    viewSize_ = size;
    viewing_ = true;
  }
  bool viewing() const { return viewing_; }

  std::size_t size() const { return viewing_ ? viewSize_ : owned_.size(); }
  bool empty() const { return size() == 0; }
  const VictimFigures* data() const { return viewing_ ? view_ : owned_.data(); }
  const VictimFigures* begin() const { return data(); }
  const VictimFigures* end() const { return data() + size(); }
  const VictimFigures* cbegin() const { return begin(); }
  const VictimFigures* cend() const { return end(); }
  const VictimFigures& operator[](std::size_t i) const { return data()[i]; }
  const VictimFigures& at(std::size_t i) const {
    if (i >= size()) throw std::out_of_range("VictimList::at");
    return data()[i];
  }
  const VictimFigures& front() const { return data()[0]; }
  const VictimFigures& back() const { return data()[size() - 1]; }

  VictimFigures* data() { return Own().data(); }
  VictimFigures* begin() { return data(); }
  VictimFigures* end() {
    VictimFigures* const first = data();
    return first + owned_.size();
  }
  VictimFigures& operator[](std::size_t i) { return Own()[i]; }
  VictimFigures& at(std::size_t i) { return Own().at(i); }
  VictimFigures& front() { return Own().front(); }
  VictimFigures& back() { return Own().back(); }
  void resize(std::size_t size) { Own().resize(size); }
  void reserve(std::size_t size) { Own().reserve(size); }
  void clear() {
    owned_.clear();
    viewing_ = false;
  }
  void push_back(const VictimFigures& victim) { Own().push_back(victim); }
  template <typename... Args>
  VictimFigures& emplace_back(Args&&... args) {
    return Own().emplace_back(std::forward<Args>(args)...);
  }

  friend bool operator==(const VictimList& a, const VictimList& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end());
  }

 private:
  std::vector<VictimFigures>& Own() {
    if (viewing_) {
      owned_.assign(view_, view_ + viewSize_);
      viewing_ = false;
    }
    return owned_;
  }

  std::vector<VictimFigures> owned_;
  const VictimFigures* view_ = nullptr;
  std::size_t viewSize_ = 0;
  bool viewing_ = false;
};

// One player of a stored game.
struct PlayerFigures {
  std::string name;            // the name's bytes, at most 63, as stored
  KillTally kills = {};        // kills by weapon; slot kCaptureSlot counts flag captures
  SuicideTally suicides = {};  // deaths no other player caused, storage order
  // victims[i]: this player's kills of the game's player i (players' order,
  // this player included).
  VictimList victims;

  bool operator==(const PlayerFigures&) const = default;
};

// One stored game: its number in the archive (from 1) and its players in
// name order, as the archive holds them.
struct GameFigures {
  std::int32_t number = 0;
  std::vector<PlayerFigures> players;

  bool operator==(const GameFigures&) const = default;
};

// One player's lifetime sums, as totals.dat holds them.
struct TotalsFigures {
  KillTally kills = {};
  SuicideTally deaths = {};

  bool operator==(const TotalsFigures&) const = default;
};

// The figures of a roster (a tree or a chain), players in name order.
GameFigures FiguresOf(const PlayerRecord* roster, std::int32_t number);

}  // namespace fragtally
