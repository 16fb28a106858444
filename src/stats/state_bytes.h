#pragma once
// The bytes of an accumulator's state, kept between two runs (the web
// report's manifest): whole numbers in 7-bit groups, least significant first,
// the high bit set on all but the last (signed ones zigzagged first, so that
// small negatives stay short); doubles as their 8 bytes; texts as their length
// and bytes. A reader that runs past the end, or finds a length longer than
// what is left, fails and reads zeros from then on.

#include <bit>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

namespace fragtally {

class StateWriter {
 public:
  void U64(std::uint64_t v) {
    while (v >= 0x80) {
      bytes_.push_back(static_cast<char>((v & 0x7f) | 0x80));
      v >>= 7;
    }
    bytes_.push_back(static_cast<char>(v));
  }
  void I64(std::int64_t v) {
    const auto u = static_cast<std::uint64_t>(v);
    U64((u << 1) ^ (v < 0 ? ~std::uint64_t{0} : 0));
  }
  void F64(double v) {
    const auto u = std::bit_cast<std::uint64_t>(v);
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<char>((u >> (8 * i)) & 0xff));
  }
  void Bool(bool v) { U64(v ? 1 : 0); }
  void Text(std::string_view text) {
    U64(text.size());
    bytes_.append(text);
  }
  template <typename T>
  void Optional(const std::optional<T>& v) {
    Bool(v.has_value());
    if (v) I64(static_cast<std::int64_t>(*v));
  }
  const std::string& bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

class StateReader {
 public:
  explicit StateReader(std::string_view bytes) : bytes_(bytes) {}

  std::uint64_t U64() {
    std::uint64_t v = 0;
    for (int shift = 0; !failed_; shift += 7) {
      if (at_ >= bytes_.size() || shift > 63) break;
      const auto byte = static_cast<unsigned char>(bytes_[at_++]);
      v |= static_cast<std::uint64_t>(byte & 0x7f) << shift;
      if ((byte & 0x80) == 0) return v;
    }
    failed_ = true;
    return 0;
  }
  std::int64_t I64() {
    const std::uint64_t u = U64();
    return static_cast<std::int64_t>((u >> 1) ^ (~(u & 1) + 1));
  }
  double F64() {
    if (failed_ || bytes_.size() - at_ < 8) {
      failed_ = true;
      return 0;
    }
    std::uint64_t u = 0;
    for (int i = 0; i < 8; ++i) {
      u |= static_cast<std::uint64_t>(
               static_cast<unsigned char>(bytes_[at_ + static_cast<std::size_t>(i)]))
           << (8 * i);
    }
    at_ += 8;
    return std::bit_cast<double>(u);
  }
  bool Bool() {
    const std::uint64_t v = U64();
    if (v > 1) failed_ = true;
    return v == 1;
  }
  std::string Text() {
    const std::uint64_t size = U64();
    if (failed_ || size > bytes_.size() - at_) {
      failed_ = true;
      return {};
    }
    std::string text(bytes_.substr(at_, size));
    at_ += size;
    return text;
  }
  // A count of items of at least itemBytes bytes each that are still to come
  // (a number takes at least 1 byte, a double 8).
  std::size_t Count(std::size_t itemBytes) {
    const std::uint64_t n = U64();
    if (failed_ || n > (bytes_.size() - at_) / (itemBytes == 0 ? 1 : itemBytes)) {
      failed_ = true;
      return 0;
    }
    return static_cast<std::size_t>(n);
  }
  template <typename T>
  std::optional<T> Optional() {
    if (!Bool()) return std::nullopt;
    return static_cast<T>(I64());
  }
  // A number below limit.
  std::size_t Index(std::size_t limit) {
    const std::uint64_t v = U64();
    if (v >= limit) failed_ = true;
    return failed_ ? 0 : static_cast<std::size_t>(v);
  }
  bool ok() const { return !failed_; }
  bool done() const { return !failed_ && at_ == bytes_.size(); }
  void Fail() { failed_ = true; }

 private:
  std::string_view bytes_;
  std::size_t at_ = 0;
  bool failed_ = false;
};

}  // namespace fragtally
