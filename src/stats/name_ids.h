#pragma once
// Dense ids for the names met in a walk of the archive: 0 for the first name
// seen, 1 for the next new one, and so on. A walk over 100,000 games asks for
// the ids of a million names, nearly all of them already known, so the table
// is made for the lookup of a short name that it holds: one cheap hash of the
// name's bytes, open addressing, the names' bytes side by side.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace fragtally {

class NameIds {
 public:
  NameIds();

  // The id of name (compared as exact bytes), a new one when it is new.
  std::uint32_t IdOf(std::string_view name) {
    const std::uint64_t hash = Hash(name) & 0xFFFF'FFFF'0000'0000U;
    for (std::uint64_t at = hash >> 32;; ++at) {
      const std::uint64_t slot = slots_[at & mask_];
      if (slot == kEmpty) return Insert(name, hash, at & mask_);
      if ((slot & 0xFFFF'FFFF'0000'0000U) == hash) {
        const auto id = static_cast<std::uint32_t>(slot);
        if (NameOf(id) == name) return id;
      }
    }
  }
  // The names known, by id.
  std::size_t size() const { return starts_.size() - 1; }
  std::string_view NameOf(std::uint32_t id) const {
    return std::string_view(bytes_).substr(starts_[id], starts_[id + 1] - starts_[id]);
  }

 private:
  // Any mix of all the bytes serves: equal hashes are told apart by the
  // bytes. Names are mostly under 16 bytes: two loads, two multiplies.
  static std::uint64_t Hash(std::string_view name) {
    const char* p = name.data();
    const std::size_t n = name.size();
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    if (n >= 8) {
      for (std::size_t i = 0; i + 8 < n; i += 8) a = (a ^ Load(p + i, 8)) * kMultiplier1;
      b = Load(p + n - 8, 8);
    } else if (n >= 4) {
      a = Load(p, 4);
      b = Load(p + n - 4, 4);
    } else if (n > 0) {
      a = static_cast<unsigned char>(p[0]) |
          std::uint64_t{static_cast<unsigned char>(p[n / 2])} << 8;
      b = static_cast<unsigned char>(p[n - 1]);
    }
    std::uint64_t h = (a ^ n) * kMultiplier1 ^ (b * kMultiplier2);
    h ^= h >> 29;
    return h * kMultiplier3 ^ (h >> 32);
  }
  static std::uint64_t Load(const char* p, std::size_t bytes) {
    std::uint64_t v = 0;
    std::memcpy(&v, p, bytes);
    return v;
  }
  std::uint32_t Insert(std::string_view name, std::uint64_t hash, std::uint64_t at);
  void Grow();

  static constexpr std::uint64_t kMultiplier1 = 0x9E37'79B9'7F4A'7C15U;
  static constexpr std::uint64_t kMultiplier2 = 0xC2B2'AE3D'27D4'EB4FU;
  static constexpr std::uint64_t kMultiplier3 = 0xFF51'AFD7'ED55'8CCDU;

  // Each slot holds a name's hash in its high 32 bits and its id in the low
  // 32, or kEmpty.
  static constexpr std::uint64_t kEmpty = ~std::uint64_t{0};
  std::vector<std::uint64_t> slots_;
  std::uint64_t mask_ = 0;
  std::string bytes_;
  std::vector<std::uint32_t> starts_;  // name i is bytes_[starts_[i], starts_[i + 1])
};

}  // namespace fragtally
