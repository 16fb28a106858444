/*
 * Gives readers a file's whole content as one read-only byte range, and decodes the stored count
 * and the names in it. OfPath opens a file and hands its descriptor to OfFile, which maps it or,
 * failing that, reads it into copy_. Either way data_ and size_ describe the bytes, and a non-null
 * mapping_ marks those that Release must unmap.
 */
#include "files/archive_bytes.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "common/file_io.h"

namespace fragtally::files_internal {

Result<ArchiveBytes> ArchiveBytes::OfFile(int fd, Access access, StatusCode on_error,
                                          const std::string& what) {
  const Result<off_t> file_size = FileSize(fd, on_error, what);
  if (!file_size.ok()) return file_size.status();
  ArchiveBytes bytes;
  const auto size = static_cast<std::uint64_t>(*file_size);
  // mmap refuses a length of zero, so an empty file gives a null data_ and size 0.
  if (size == 0) return bytes;
  if (size > std::numeric_limits<std::size_t>::max()) {
    return Status::FromErrno(on_error, what, EFBIG);
  }
  const auto length = static_cast<std::size_t>(size);
  void* const mapping = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
  if (mapping != MAP_FAILED) {
    // Only a hint: a refusal changes nothing but speed.
    ::madvise(mapping, length, access == Access::kEverything ? MADV_SEQUENTIAL : MADV_NORMAL);
    bytes.mapping_ = mapping;
    bytes.data_ = static_cast<const unsigned char*>(mapping);
    bytes.size_ = size;
    return bytes;
  }
  // Some file systems cannot map files: read the whole file instead.
  bytes.copy_.resize(length);
  const Result<std::size_t> got = PreadFull(fd, bytes.copy_.data(), length, 0, on_error, what);
  if (!got.ok()) return got.status();
  // The size follows the bytes got, not the length asked for, so the zeros from the first resize
  // never pass for file content.
  bytes.copy_.resize(*got);
  bytes.data_ = bytes.copy_.data();
  bytes.size_ = *got;
  return bytes;
}

Result<ArchiveBytes> ArchiveBytes::OfPath(const std::string& path, Access access,
                                          StatusCode on_error) {
  Result<UniqueFd> fd = OpenFile(path, O_RDONLY, on_error);
  if (!fd.ok()) return fd.status();
  // The mapping stays valid after the descriptor is closed.
  return OfFile(fd->get(), access, on_error, path);
}

// Moving a vector keeps its buffer, so data_ stays right even when it points into copy_. The
// emptied source has nothing left to unmap.
ArchiveBytes::ArchiveBytes(ArchiveBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      mapping_(std::exchange(other.mapping_, nullptr)),
      copy_(std::move(other.copy_)) {
  other.copy_.clear();
}

ArchiveBytes& ArchiveBytes::operator=(ArchiveBytes&& other) noexcept {
  if (this != &other) {
    Release();
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    mapping_ = std::exchange(other.mapping_, nullptr);
    copy_ = std::move(other.copy_);
    other.copy_.clear();
  }
  return *this;
}

ArchiveBytes::~ArchiveBytes() { Release(); }

void ArchiveBytes::Release() {
  // Needs size_ as it was mapped, so this comes before the reset.
  if (mapping_ != nullptr) ::munmap(mapping_, static_cast<std::size_t>(size_));
  mapping_ = nullptr;
  data_ = nullptr;
  size_ = 0;
  copy_.clear();
}

std::int32_t StoredGameCount(const unsigned char* data, std::uint64_t size) {
  unsigned char count[format::kCounterSize] = {};
  // An empty file may come with null data, which memcpy must not get. A file of only the two bytes
  // 5 and 1 gives 5 + 256 = 261.
  if (size > 0) {
    std::memcpy(count, data + format::kGameCountOffset,
                static_cast<std::size_t>(std::min<std::uint64_t>(size, sizeof count)));
  }
  return format::GetInt32(count);
}

// The view points into field itself and lasts only as long as those bytes.
std::string_view NameInField(const unsigned char* field) {
  const char* const text = reinterpret_cast<const char*>(field);
  const void* const nul = std::memchr(text, '\0', kMaxNameLength);
  const std::size_t length =
      nul == nullptr ? kMaxNameLength
                     : static_cast<std::size_t>(static_cast<const char*>(nul) - text);
  return {text, length};
}

}  // namespace fragtally::files_internal
