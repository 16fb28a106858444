#include "stats/name_ids.h"

#include <limits>
#include <stdexcept>

namespace fragtally {

NameIds::NameIds() : slots_(64, kEmpty), mask_(63), starts_{0} {}

std::uint32_t NameIds::Insert(std::string_view name, std::uint64_t hash, std::uint64_t at) {
  if (bytes_.size() + name.size() > std::numeric_limits<std::uint32_t>::max() ||
      size() >= std::numeric_limits<std::uint32_t>::max() / 2) {
    throw std::length_error("too many names");
  }
  const auto id = static_cast<std::uint32_t>(size());
  bytes_.append(name);
  starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
  slots_[at] = hash | id;
  // At most half full, so that a lookup rarely looks past a second slot.
  if (size() * 2 > slots_.size()) Grow();
  return id;
}

void NameIds::Grow() {
  std::vector<std::uint64_t> old(slots_.size() * 2, kEmpty);
  old.swap(slots_);
  mask_ = slots_.size() - 1;
  for (const std::uint64_t slot : old) {
    if (slot == kEmpty) continue;
    std::uint64_t at = slot >> 32;
    while (slots_[at & mask_] != kEmpty) ++at;
    slots_[at & mask_] = slot;
  }
}

}  // namespace fragtally
