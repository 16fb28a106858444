/*
 * Serves byte ranges of an archive file to callers, either as short-lived pointers into one
 * buffered window or as separate copies. A reader fixes the file's size when it is made, and later
 * requests are checked against that size before anything is read. Ranges outside it and reads that
 * come back too short end in the same EIO failure, under the status code the reader was made with.
 * The identity check compares that size with the file's current one.
 */
#include "files/archive_reader.h"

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

bool FileIdentity::operator==(const FileIdentity& other) const {
  return file.device == other.file.device && file.inode == other.file.inode &&
         file.size == other.file.size && file.modifiedS == other.file.modifiedS &&
         file.modifiedNs == other.file.modifiedNs && file.changedS == other.file.changedS &&
         file.changedNs == other.file.changedNs && stored == other.stored;
}

Result<FileIdentity> IdentityOf(ArchiveReader& reader) {
  const Result<FileInfo> info = reader.file().Info(reader.onError());
  if (!info.ok()) return info.status();
  FileIdentity identity;
  identity.file = *info;
  if (identity.file.size != reader.size()) return reader.ShortRead();
  // The count as the walk reads it: missing bytes read as zero.
  unsigned char count[format::kCounterSize] = {};
  // Read from the file itself, not through View, whose window may still hold an older count.
  const Result<std::size_t> got =
      reader.file().ReadAt(count, sizeof count, format::kGameCountOffset, reader.onError());
  if (!got.ok()) return got.status();
  identity.stored = format::GetInt32(count);
  return identity;
}

Result<ArchiveReader> ArchiveReader::OfFile(File& file, StatusCode onError) {
  const Result<FileInfo> info = file.Info(onError);
  if (!info.ok()) return info.status();
  ArchiveReader reader;
  reader.file_ = &file;
  reader.size_ = info->size;
  reader.onError_ = onError;
  return reader;
}

Result<ArchiveReader> ArchiveReader::OfName(Directory& directory, const std::string& name,
                                            StatusCode onError) {
  Result<std::unique_ptr<File>> file = directory.Open(name, OpenMode::kRead, onError);
  if (!file.ok()) return file.status();
  Result<ArchiveReader> reader = OfFile(**file, onError);
  // Moving the pointer leaves the File where it is, so the file_ set by OfFile stays valid.
  if (reader.ok()) reader->owned_ = std::move(*file);
  return reader;
}

Status ArchiveReader::ShortRead() const {
  // The file shrank while it was read.
  return Status::FromErrno(onError_, what(), EIO);
}

Result<const unsigned char*> ArchiveReader::View(std::uint64_t offset, std::size_t length) {
  // The order matters: size_ - offset cannot wrap once offset is known not to pass size_.
  if (offset > size_ || length > size_ - offset || length > kMaxView) return ShortRead();
  if (offset >= windowOffset_ && offset - windowOffset_ + length <= windowLength_) {
    return window_.get() + (offset - windowOffset_);
  }
  // Refill from the page that holds offset: a window serves the many small
  // views that follow it, and a walk over the archive reads each byte once.
  if (windowCapacity_ == 0) {
    // A small archive needs no more than its own size.
    windowCapacity_ = static_cast<std::size_t>(std::min<std::uint64_t>(kWindowSize, size_));
    window_ = std::make_unique_for_overwrite<unsigned char[]>(windowCapacity_);
  }
  // With size_ 1000000, a view of 100 bytes at 10000 starts the window at 8192, reads 262144 bytes
  // and returns window_ + 1808. Rounding down adds at most 4095 bytes before offset, so even a
  // kMaxView view fits in a full window.
  const std::uint64_t start = offset - offset % kPageSize;
  const auto want =
      static_cast<std::size_t>(std::min<std::uint64_t>(windowCapacity_, size_ - start));
  // Emptied first: a failed read may have overwritten part of the buffer, and the old range must
  // not match afterwards.
  windowLength_ = 0;
  const Result<std::size_t> got = file_->ReadAt(window_.get(), want, start, onError_);
  if (!got.ok()) return got.status();
  windowOffset_ = start;
  windowLength_ = *got;
  // Fewer bytes than want are accepted as long as they cover this view.
  if (offset - start + length > windowLength_) return ShortRead();
  return window_.get() + (offset - start);
}

Result<std::vector<unsigned char>> ArchiveReader::Copy(std::uint64_t offset, std::uint64_t length) {
  // Checked before the allocation, so a damaged length cannot ask for more memory than the file's
  // size.
  if (offset > size_ || length > size_ - offset ||
      length > std::numeric_limits<std::size_t>::max()) {
    return ShortRead();
  }
  std::vector<unsigned char> bytes(static_cast<std::size_t>(length));
  const Result<std::size_t> got = file_->ReadAt(bytes.data(), bytes.size(), offset, onError_);
  if (!got.ok()) return got.status();
  if (*got != bytes.size()) return ShortRead();
  return bytes;
}

}  // namespace fragtally::files_internal
