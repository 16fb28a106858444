#include "files/archive_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>
#include <utility>

namespace fragtally::files_internal {

namespace {
constexpr std::uint64_t kPageSize = 4096;

// How long ago a file must have been modified before its times are trusted to
// show the next change: above the coarsest time stamps of common file systems
// (2 s) and the kernel's coarse clock.
constexpr std::int64_t kSettledSeconds = 3;

struct KeptIndex {
  std::mutex mutex;
  FileIdentity identity;
  std::shared_ptr<const GameIndex> index;
  std::uint64_t walks = 0;
};

KeptIndex& Kept() {
  static KeptIndex kept;
  return kept;
}
}  // namespace

bool FileIdentity::operator==(const FileIdentity& other) const {
  return device == other.device && inode == other.inode && size == other.size &&
         modified_s == other.modified_s && modified_ns == other.modified_ns &&
         changed_s == other.changed_s && changed_ns == other.changed_ns && stored == other.stored;
}

Result<FileIdentity> IdentityOf(ArchiveReader& reader) {
  struct stat info {};
  if (::fstat(reader.fd(), &info) != 0)
    return Status::FromErrno(reader.on_error(), reader.what(), errno);
  FileIdentity identity;
  identity.device = static_cast<std::uint64_t>(info.st_dev);
  identity.inode = static_cast<std::uint64_t>(info.st_ino);
  identity.size = static_cast<std::uint64_t>(info.st_size);
  identity.modified_s = info.st_mtim.tv_sec;
  identity.modified_ns = info.st_mtim.tv_nsec;
  identity.changed_s = info.st_ctim.tv_sec;
  identity.changed_ns = info.st_ctim.tv_nsec;
  if (identity.size != reader.size()) return reader.ShortRead();
  // The count as the walk reads it: missing bytes read as zero.
  unsigned char count[format::kCounterSize] = {};
  const Result<std::size_t> got = PreadFull(
      reader.fd(), count, sizeof count, format::kGameCountOffset, reader.on_error(), reader.what());
  if (!got.ok()) return got.status();
  identity.stored = format::GetInt32(count);
  struct timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  // Every write moves the modification time to the present, so a settled one
  // cannot survive a change of the bytes.
  identity.settled = identity.modified_s <= now.tv_sec - kSettledSeconds;
  return identity;
}

std::shared_ptr<const GameIndex> CachedGameIndex(const FileIdentity& identity) {
  KeptIndex& kept = Kept();
  const std::lock_guard lock(kept.mutex);
  if (!identity.settled || !kept.index || !(kept.identity == identity)) return nullptr;
  return kept.index;
}

void KeepGameIndex(const FileIdentity& identity, std::shared_ptr<const GameIndex> index) {
  if (!identity.settled) return;
  KeptIndex& kept = Kept();
  const std::lock_guard lock(kept.mutex);
  kept.identity = identity;
  kept.index = std::move(index);
}

void ForgetGameIndex() {
  KeptIndex& kept = Kept();
  const std::lock_guard lock(kept.mutex);
  kept.index.reset();
}

std::uint64_t ArchiveWalks() {
  KeptIndex& kept = Kept();
  const std::lock_guard lock(kept.mutex);
  return kept.walks;
}

void CountArchiveWalk() {
  KeptIndex& kept = Kept();
  const std::lock_guard lock(kept.mutex);
  ++kept.walks;
}

Result<std::shared_ptr<const GameIndex>> IndexOf(ArchiveReader& reader, std::int32_t up_to) {
  const Result<FileIdentity> identity = IdentityOf(reader);
  if (!identity.ok()) return identity.status();
  if (auto kept = CachedGameIndex(*identity)) return kept;
  // A walk for one game stops there; it is kept when that game is the last.
  const bool partial = up_to > 0;
  bool complete = false;
  Result<GameIndex> walked = WalkAndIndex(
      reader, complete, [&](const GameBlock& block) { return !partial || block.number < up_to; });
  if (!walked.ok()) return walked.status();
  auto index = std::make_shared<const GameIndex>(std::move(*walked));
  if (complete) KeepGameIndex(*identity, index);
  return index;
}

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
