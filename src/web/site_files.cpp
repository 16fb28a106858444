#include "web/site_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace fragtally::web {
namespace {

std::string Hex(std::uint64_t value) {
  char buffer[17];
  std::snprintf(buffer, sizeof buffer, "%016llx", static_cast<unsigned long long>(value));
  return buffer;
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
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
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error) {
    return Status::Error(StatusCode::kIoError, "cannot create " + dir + ": " + error.message());
  }
  SiteWriter writer;
  writer.dir_ = dir;
  writer.stamp_ = Hex(HashOf(stamp));
  std::ifstream in(dir + "/" + kManifestFile);
  std::string line;
  if (in && std::getline(in, line) && line == "fragtally-report 1 " + writer.stamp_) {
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
  const std::string folder = std::filesystem::path(target).parent_path().string();
  if (std::find(madeDirs_.begin(), madeDirs_.end(), folder) == madeDirs_.end()) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) {
      return Status::Error(StatusCode::kIoError, "cannot create " + folder + ": " + error.message());
    }
    madeDirs_.push_back(folder);
  }
  const std::string temporary = target + ".tmp";
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return Status::FromErrno(StatusCode::kIoError, "cannot write " + temporary, errno);
  const bool wrote = WriteAll(fd, content);
  const int writeError = errno;
  if (::close(fd) != 0 || !wrote) {
    const int err = wrote ? errno : writeError;
    ::unlink(temporary.c_str());
    return Status::FromErrno(StatusCode::kIoError, "cannot write " + temporary, err);
  }
  if (::rename(temporary.c_str(), target.c_str()) != 0) {
    const int err = errno;
    ::unlink(temporary.c_str());
    return Status::FromErrno(StatusCode::kIoError, "cannot replace " + target, err);
  }
  return Status::Ok();
}

Status SiteWriter::Emit(const std::string& path, std::string_view content) {
  const std::uint64_t hash = HashOf(content);
  const auto found = previous_.find(path);
  struct stat info {};
  const bool same = found != previous_.end() && found->second == hash &&
                    ::stat((dir_ + "/" + path).c_str(), &info) == 0 &&
                    static_cast<std::size_t>(info.st_size) == content.size();
  return Record(path, hash, content, same);
}

Status SiteWriter::EmitMadeFrom(const std::string& path, std::uint64_t madeFrom,
                                const std::function<std::string()>& make) {
  const auto found = previous_.find(path);
  struct stat info {};
  if (found != previous_.end() && found->second == madeFrom &&
      ::stat((dir_ + "/" + path).c_str(), &info) == 0) {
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
