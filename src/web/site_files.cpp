#include "web/site_files.h"

#include <algorithm>

#include "common/file_system.h"

namespace fragtally::web {

std::uint64_t HashBytes(std::string_view bytes, std::uint64_t hash) {
  for (const char ch : bytes) {
    hash ^= static_cast<unsigned char>(ch);
    hash *= 1099511628211ull;
  }
  return hash;
}

Result<SiteWriter> SiteWriter::Open(const std::string& dir) {
  if (Status made = CreateDirectories(dir, StatusCode::kIoError); !made.ok()) {
    return Status::Error(StatusCode::kIoError, "cannot create " + made.message());
  }
  SiteWriter writer;
  writer.dir_ = dir;
  return writer;
}

std::string SiteWriter::ReadManifest() const {
  Result<std::string> manifest = ReadWholeFile(dir_ + "/" + kManifestFile, StatusCode::kIoError);
  return manifest.ok() ? std::move(*manifest) : std::string();
}

Status SiteWriter::RemoveManifest() {
  const std::string path = dir_ + "/" + kManifestFile;
  RemovePath(path);
  if (FileExists(path)) {
    return Status::Error(StatusCode::kIoError, "cannot remove " + path);
  }
  SyncDirectoryOf(path);
  return Status::Ok();
}

Status SiteWriter::WriteManifest(std::string_view content) {
  return WriteAtomically(kManifestFile, content);
}

Status SiteWriter::WriteAtomically(const std::string& path, std::string_view content) {
  const std::string target = dir_ + "/" + path;
  const std::string folder = DirectoryOf(target);
  if (std::find(madeDirs_.begin(), madeDirs_.end(), folder) == madeDirs_.end()) {
    if (Status made = CreateDirectories(folder, StatusCode::kIoError); !made.ok()) {
      return Status::Error(StatusCode::kIoError, "cannot create " + made.message());
    }
    madeDirs_.push_back(folder);
  }
  if (Status written = ReplaceFileAtomically(target, content, StatusCode::kIoError);
      !written.ok()) {
    return Status::Error(StatusCode::kIoError, "cannot write " + written.message());
  }
  return Status::Ok();
}

Status SiteWriter::Write(const std::string& path, std::string_view content) {
  if (Status status = WriteAtomically(path, content); !status.ok()) return status;
  writtenPaths_.push_back(path);
  return Status::Ok();
}

bool SiteWriter::Has(const std::string& path) const { return FileExists(dir_ + "/" + path); }

}  // namespace fragtally::web
