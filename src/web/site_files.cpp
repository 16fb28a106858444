#include "web/site_files.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sstream>

#include "common/file_system.h"

namespace fragtally::web {
namespace {

std::string Hex(std::uint64_t value) {
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(value));
  return buffer;
}

std::uint64_t HashOf(std::string_view bytes) { return HashBytes(bytes); }

}  // namespace

std::uint64_t HashBytes(std::string_view bytes, std::uint64_t hash) {
  for (const char ch : bytes) {
    hash ^= static_cast<unsigned char>(ch);
    hash *= 1099511628211ull;
  }
  return hash;
}

Result<SiteWriter> SiteWriter::Open(const std::string& dir, std::string_view stamp) {
  if (Status made = CreateDirectories(dir, StatusCode::kIoError); !made.ok()) {
    return Status::Error(StatusCode::kIoError, "cannot create " + made.message());
  }
  SiteWriter writer;
  writer.dir_ = dir;
  writer.stamp_ = Hex(HashOf(stamp));
  const Result<std::string> manifest = ReadWholeFile(dir + "/" + kManifestFile, StatusCode::kIoError);
  std::istringstream in(manifest.ok() ? *manifest : std::string());
  std::string line;
  if (manifest.ok() && std::getline(in, line) && line == "fragtally-report 1 " + writer.stamp_) {
    while (std::getline(in, line)) {
      if (line.size() < 18 || line[16] != ' ') continue;
      std::uint64_t hash = 0;
      if (std::sscanf(line.c_str(), "%16llx", reinterpret_cast<unsigned long long*>(&hash)) != 1) {
        continue;
      }
      writer.previous_[line.substr(17)] = hash;
    }
  }
  writer.manifest_ = "fragtally-report 1 " + writer.stamp_ + "\n";
  return writer;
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

Status SiteWriter::Emit(const std::string& path, std::string_view content) {
  const std::uint64_t hash = HashOf(content);
  const auto found = previous_.find(path);
  const auto same = [&] {
    if (found == previous_.end() || found->second != hash) return false;
    const Result<FileInfo> info = InfoOfPath(dir_ + "/" + path, StatusCode::kIoError);
    return info.ok() && info->size == content.size();
  }();
  return Record(path, hash, content, same);
}

Status SiteWriter::EmitMadeFrom(const std::string& path, std::uint64_t madeFrom,
                                const std::function<std::string()>& make) {
  const auto found = previous_.find(path);
  if (found != previous_.end() && found->second == madeFrom &&
      InfoOfPath(dir_ + "/" + path, StatusCode::kIoError).ok()) {
    return Record(path, madeFrom, {}, true);
  }
  return Record(path, madeFrom, make(), false);
}

Status SiteWriter::Record(const std::string& path, std::uint64_t hash, std::string_view content,
                          bool same) {
  manifest_ += Hex(hash);
  manifest_ += ' ';
  manifest_ += path;
  manifest_ += '\n';
  if (same) {
    ++kept_;
    return Status::Ok();
  }
  if (Status status = WriteAtomically(path, content); !status.ok()) return status;
  ++written_;
  writtenPaths_.push_back(path);
  return Status::Ok();
}

Status SiteWriter::Finish() { return WriteAtomically(kManifestFile, manifest_); }

}  // namespace fragtally::web
