#include "stats/name_ids.h"

#include <limits>
#include <stdexcept>

namespace fragtally {

NameIds::NameIds() : slots_(64), mask_(63), shift_(64 - 6), starts_{0} {}

std::uint32_t NameIds::Insert(std::string_view name, const Key& key, std::uint64_t at) {
  if (bytes_.size() + name.size() > std::numeric_limits<std::uint32_t>::max() ||
      size() >= std::numeric_limits<std::uint32_t>::max() / 4) {
    throw std::length_error("too many names");
  }
  const auto id = static_cast<std::uint32_t>(size());
  bytes_.append(name);
  starts_.push_back(static_cast<std::uint32_t>(bytes_.size()));
  slots_[at] = Slot{key.a, key.b, key.size, id};
  // At most a quarter full: a lookup that looks past its first slot is one
  // that the processor guessed wrong, as every name is looked up in turn.
  if (size() * 4 > slots_.size()) Grow();
  return id;
}

void NameIds::Grow() {
  std::vector<Slot> old(slots_.size() * 2);
  old.swap(slots_);
  mask_ = slots_.size() - 1;
  --shift_;
  for (const Slot& slot : old) {
    if (slot.id == kNone) continue;
    std::uint64_t at = Hash(Key{slot.a, slot.b, slot.size}) >> shift_;
    while (slots_[at & mask_].id != kNone) ++at;
    slots_[at & mask_] = slot;
  }
}

}  // namespace fragtally
