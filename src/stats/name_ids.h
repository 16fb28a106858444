#pragma once
// Dense ids for the names met in a walk of the archive: 0 for the first name
// seen, 1 for the next new one, and so on. A walk over 100,000 games asks for
// the ids of a million names, nearly all of them already known, so the table
// is made for the lookup of a short name that it holds: the name's first and
// last bytes as its key, one multiply to place it, open addressing, and no
// look at the names' bytes for a name of up to 16 bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace fragtally {

namespace name_bytes {

inline std::uint64_t Load(const char* p, std::size_t bytes) {
  std::uint64_t v = 0;
  std::memcpy(&v, p, bytes);
  return v;
}

}  // namespace name_bytes

// Whether two names are the same bytes. Names of up to 16 bytes, nearly all
// of them, are compared by two loads from each, which read no byte outside
// the names.
inline bool SameName(std::string_view a, std::string_view b) {
  using name_bytes::Load;
  const std::size_t n = a.size();
  if (n != b.size()) return false;
  const char* x = a.data();
  const char* y = b.data();
  if (n >= 8) {
    if (n > 16) return std::memcmp(x, y, n) == 0;
    return Load(x, 8) == Load(y, 8) && Load(x + n - 8, 8) == Load(y + n - 8, 8);
  }
  if (n >= 4) return Load(x, 4) == Load(y, 4) && Load(x + n - 4, 4) == Load(y + n - 4, 4);
  for (std::size_t i = 0; i < n; ++i) {
    if (x[i] != y[i]) return false;
  }
  return true;
}

class NameIds {
 public:
  NameIds();

  // The id of name (compared as exact bytes), a new one when it is new.
  std::uint32_t IdOf(std::string_view name) {
    const Key key = KeyOf(name);
    for (std::uint64_t at = Hash(key) >> shift_;; ++at) {
      const Slot& slot = slots_[at & mask_];
      if (slot.id == kNone) return Insert(name, key, at & mask_);
      if (slot.a == key.a && slot.b == key.b && slot.size == key.size &&
          (key.size <= kWholeKey || SameName(NameOf(slot.id), name))) {
        return slot.id;
      }
    }
  }
  // The names known, by id.
  std::size_t size() const { return starts_.size() - 1; }
  std::string_view NameOf(std::uint32_t id) const {
    return std::string_view(bytes_.data() + starts_[id], starts_[id + 1] - starts_[id]);
  }

 private:
  // A name of up to kWholeKey bytes is its key's a, b and size, and two
  // names of that length are the same when their keys are: found by one
  // probe, with no look at the names' bytes. A longer one is told from
  // another of the same key by its bytes.
  static constexpr std::size_t kWholeKey = 16;
  struct Key {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::uint32_t size = 0;
  };
  static Key KeyOf(std::string_view name) {
    using name_bytes::Load;
    const char* p = name.data();
    const std::size_t n = name.size();
    Key key;
    key.size = static_cast<std::uint32_t>(n);
    if (n >= 4 && n <= kWholeKey) [[likely]] {
      // Four loads of 4 bytes, the first at 0 and the last at n - 4, none
      // more than 4 past the one before: every byte is in one of them. The
      // same loads whatever the length, so that names of mixed lengths cost
      // the processor no wrong guess.
      const std::size_t step = (n - 2) / 3;  // (n - 4) / 3, rounded up
      key.a = Load(p, 4) | Load(p + step, 4) << 32;
      key.b = Load(p + n - 4 - step, 4) | Load(p + n - 4, 4) << 32;
    } else if (n > kWholeKey) {
      key.a = Load(p, 8);
      // The bytes between the first and last 8 of a long name, mixed in.
      for (std::size_t i = 8; i + 8 < n; i += 8) key.a = (key.a ^ Load(p + i, 8)) * kMultiplier1;
      key.b = Load(p + n - 8, 8);
    } else if (n > 0) {
      key.a = static_cast<unsigned char>(p[0]) |
              std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8 |
              std::uint64_t{static_cast<unsigned char>(p[n - 1])} << 16;
    }
    return key;
  }
  // A slot's place is the hash's top bits, where the multiplies have mixed
  // in every bit of the key (names of one pattern, "^1Bot73", differ in a
  // few low bits).
  static std::uint64_t Hash(const Key& key) {
    return (key.a ^ key.size) * kMultiplier1 ^ key.b * kMultiplier2;
  }
  std::uint32_t Insert(std::string_view name, const Key& key, std::uint64_t at);
  void Grow();

  static constexpr std::uint64_t kMultiplier1 = 0x9E37'79B9'7F4A'7C15U;
  static constexpr std::uint64_t kMultiplier2 = 0xC2B2'AE3D'27D4'EB4FU;
  static constexpr std::uint32_t kNone = ~std::uint32_t{0};
  struct Slot {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    std::uint32_t size = 0;
    std::uint32_t id = kNone;  // kNone: an empty slot
  };
  std::vector<Slot> slots_;  // a power of two of them
  std::uint64_t mask_ = 0;   // slots_.size() - 1
  int shift_ = 0;            // 64 - log2(slots_.size())
  std::string bytes_;
  std::vector<std::uint32_t> starts_;  // name i is bytes_[starts_[i], starts_[i + 1])
};

}  // namespace fragtally
