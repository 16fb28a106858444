/*
 * Writes a site's pages and its manifest under one directory, and keeps track of what still has to
 * reach the disk. A page goes through its folder, opened once and kept, into a temporary file that
 * is renamed over the target; its path then joins a list. Writing the manifest first syncs the
 * pages on that list, so the calls go in order: remove the old manifest, write the pages, write
 * the new manifest.
 */
#include "web/site_files.h"

#include <random>

#include "common/file_system.h"

namespace fragtally::web {

// Hashing in pieces gives the hash of the whole: HashBytes(b, HashBytes(a)) equals the hash of a
// followed by b. Empty input returns hash as it was passed.
std::uint64_t HashBytes(std::string_view bytes, std::uint64_t hash) {
  for (const char ch : bytes) {
    // The cast matters for bytes of 0x80 and above: a signed char would widen with its high bits
    // set and change the hash.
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
  // The file's absence decides, not the result of RemovePath, so a manifest that was never there
  // counts as removed.
  if (FileExists(path)) {
    return Status::Error(StatusCode::kIoError, "cannot remove " + path);
  }
  SyncDirectoryOf(path);
  return Status::Ok();
}

Status SiteWriter::WriteManifest(std::string_view content) {
  if (Status synced = SyncPages(); !synced.ok()) return synced;
  if (Status written =
          ReplaceFileAtomically(dir_ + "/" + kManifestFile, content, StatusCode::kIoError);
      !written.ok()) {
    return Status::Error(StatusCode::kIoError, "cannot write " + written.message());
  }
  return Status::Ok();
}

Status SiteWriter::SyncPages() {
  // The page-by-page way below runs only when the one sync of the whole file system reports false.
  if (writtenPaths_.empty() || SyncFileSystemOf(dir_)) return Status::Ok();
  for (const std::string& path : writtenPaths_) {
    const std::string target = dir_ + "/" + path;
    if (Status synced = SyncPath(target, StatusCode::kIoError, target); !synced.ok()) {
      return Status::Error(StatusCode::kIoError, "cannot write " + synced.message());
    }
  }
  // A rename changes the folder's entries, which syncing the page itself need not cover.
  for (const auto& [folder, directory] : folders_) directory->Sync();
  return Status::Ok();
}

Result<Directory*> SiteWriter::FolderOf(const std::string& folder) {
  if (const auto found = folders_.find(folder); found != folders_.end()) return found->second.get();
  if (Status made = CreateDirectories(folder, StatusCode::kIoError); !made.ok()) {
    return Status::Error(StatusCode::kIoError, "cannot create " + made.message());
  }
  Result<std::unique_ptr<Directory>> opened =
      RealFileSystem().OpenDirectory(folder, StatusCode::kIoError);
  if (!opened.ok())
    return Status::Error(StatusCode::kIoError, "cannot create " + opened.status().message());
  // The map keeps ownership; the pointer stays good while other folders are added, as entries are
  // not erased here.
  return folders_.emplace(folder, std::move(*opened)).first->second.get();
}

Status SiteWriter::WritePage(const std::string& path, std::string_view content) {
  const std::string target = dir_ + "/" + path;
  Result<Directory*> folder = FolderOf(DirectoryOf(target));
  if (!folder.ok()) return folder.status();
  Directory& directory = **folder;
  const std::string name = FileNameOf(target);
  // One temporary name for the writer's pages; another when a file has it.
  Result<std::unique_ptr<File>> file =
      Status::Error(StatusCode::kIoError, "cannot write " + target);
  // A suffix that worked is kept for the next page. Only a temporary name already taken draws a
  // new one; any other failure ends the loop at once.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (suffix_.empty()) suffix_ = ".tmp" + std::to_string(std::random_device()() % 1000000u);
    file = directory.Open(name + suffix_, OpenMode::kCreateNew, StatusCode::kIoError, target);
    if (file.ok() || !directory.Exists(name + suffix_)) break;
    suffix_.clear();
  }
  if (!file.ok())
    return Status::Error(StatusCode::kIoError, "cannot write " + file.status().message());
  Status status = (*file)->WriteAt(content.data(), content.size(), 0, StatusCode::kIoError);
  if (status.ok()) status = (*file)->Close(StatusCode::kIoError);
  if (status.ok()) status = directory.Replace(name + suffix_, name, StatusCode::kIoError, target);
  if (!status.ok()) {
    static_cast<void>(directory.Remove(name + suffix_, StatusCode::kIoError));
    return Status::Error(StatusCode::kIoError, "cannot write " + status.message());
  }
  return Status::Ok();
}

Status SiteWriter::Write(const std::string& path, std::string_view content) {
  if (Status status = WritePage(path, content); !status.ok()) return status;
  // Listed only after the rename succeeded, so a sync does not look for a page that failed. A path
  // written twice is listed twice.
  writtenPaths_.push_back(path);
  return Status::Ok();
}

bool SiteWriter::Has(const std::string& path) const { return FileExists(dir_ + "/" + path); }

}  // namespace fragtally::web
