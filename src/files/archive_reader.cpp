#include "files/archive_reader.h"

#include <fcntl.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <utility>

namespace fragtally::files_internal {

namespace {
constexpr std::uint64_t kPageSize = 4096;
}  // namespace

Result<ArchiveReader> ArchiveReader::OfFile(int fd, StatusCode on_error, std::string what) {
  const Result<off_t> size = FileSize(fd, on_error, what);
  if (!size.ok()) return size.status();
  ArchiveReader reader;
  reader.fd_ = fd;
  reader.size_ = static_cast<std::uint64_t>(*size);
  reader.on_error_ = on_error;
  reader.what_ = std::move(what);
  return reader;
}

Result<ArchiveReader> ArchiveReader::OfPath(const std::string& path, StatusCode on_error) {
  Result<UniqueFd> fd = OpenFile(path, O_RDONLY, on_error);
  if (!fd.ok()) return fd.status();
  Result<ArchiveReader> reader = OfFile(fd->get(), on_error, path);
  if (reader.ok()) reader->owned_ = std::move(*fd);
  return reader;
}

Status ArchiveReader::ShortRead() const {
  // The file shrank while it was read.
  return Status::FromErrno(on_error_, what_, EIO);
}

Result<const unsigned char*> ArchiveReader::View(std::uint64_t offset, std::size_t length) {
  if (offset > size_ || length > size_ - offset || length > kMaxView) return ShortRead();
  if (offset >= window_offset_ && offset - window_offset_ + length <= window_length_) {
    return window_.get() + (offset - window_offset_);
  }
  // Refill from the page that holds offset: a window serves the many small
  // views that follow it, and a walk over the archive reads each byte once.
  if (window_capacity_ == 0) {
    // A small archive needs no more than its own size.
    window_capacity_ = static_cast<std::size_t>(std::min<std::uint64_t>(kWindowSize, size_));
    window_ = std::make_unique_for_overwrite<unsigned char[]>(window_capacity_);
  }
  const std::uint64_t start = offset - offset % kPageSize;
  const auto want =
      static_cast<std::size_t>(std::min<std::uint64_t>(window_capacity_, size_ - start));
  window_length_ = 0;
  const Result<std::size_t> got =
      PreadFull(fd_, window_.get(), want, static_cast<off_t>(start), on_error_, what_);
  if (!got.ok()) return got.status();
  window_offset_ = start;
  window_length_ = *got;
  if (offset - start + length > window_length_) return ShortRead();
  return window_.get() + (offset - start);
}

Result<std::vector<unsigned char>> ArchiveReader::Copy(std::uint64_t offset, std::uint64_t length) {
  if (offset > size_ || length > size_ - offset ||
      length > std::numeric_limits<std::size_t>::max()) {
    return ShortRead();
  }
  std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
  const Result<std::size_t> got =
      PreadFull(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset), on_error_, what_);
  if (!got.ok()) return got.status();
  if (*got != bytes.size()) return ShortRead();
  return bytes;
}

std::string_view NameInField(const unsigned char* field) {
  const char* const text = reinterpret_cast<const char*>(field);
  const void* const nul = std::memchr(text, '\0', kMaxNameLength);
  const std::size_t length = nul == nullptr
                                 ? kMaxNameLength
                                 : static_cast<std::size_t>(static_cast<const char*>(nul) - text);
  return {text, length};
}

}  // namespace fragtally::files_internal
