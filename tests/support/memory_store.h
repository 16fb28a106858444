#pragma once
// A store whose data files live in memory, for one test: reached through the
// file-system seam, never through the current directory. Its writes can be
// made to fail, or its directory to refuse every change.

#include <stdexcept>
#include <string>
#include <string_view>

#include "common/file_system.h"
#include "support/test_file_systems.h"
#include "files/store.h"
#include "support/temp_dir.h"

namespace fragtally::testing {

class MemoryStore {
 public:
  static constexpr const char* kDirectory = "/data";

  MemoryStore() : faults_(files_), store_(OpenStore(faults_)) {}

  Store& store() { return store_; }
  MemoryFileSystem& files() { return files_; }
  // The file system the store writes through: faults set here reach it.
  FaultyFileSystem& faults() { return faults_; }

  bool Has(const std::string& name) const { return files_.Has(kDirectory, name); }
  std::string Bytes(const std::string& name) const { return files_.Bytes(kDirectory, name); }
  void SetBytes(const std::string& name, std::string_view bytes) {
    files_.SetBytes(kDirectory, name, bytes);
  }

 private:
  static Store OpenStore(FileSystem& files) {
    Result<Store> store = Store::Open(kDirectory, files);
    if (!store.ok()) throw std::runtime_error(store.status().ToString());
    return std::move(*store);
  }

  MemoryFileSystem files_;
  FaultyFileSystem faults_;
  Store store_;
};

}  // namespace fragtally::testing

namespace fragtally::testing {

// The same over a fresh directory on disk, for what only a real file system
// shows (a directory where a file should be, permission bits, other processes).
class DiskStore {
 public:
  DiskStore() : faults_(RealFileSystem()), store_(OpenStore(dir_.path().string(), faults_)) {}

  Store& store() { return store_; }
  FaultyFileSystem& faults() { return faults_; }
  const std::filesystem::path& path() const { return dir_.path(); }

  bool Has(const std::string& name) const { return std::filesystem::exists(dir_ / name); }
  std::string Bytes(const std::string& name) const { return ReadFileBytes(dir_ / name); }
  void SetBytes(const std::string& name, std::string_view bytes) {
    WriteFileBytes(dir_ / name, bytes);
  }

 private:
  static Store OpenStore(const std::string& path, FileSystem& files) {
    Result<Store> store = Store::Open(path, files);
    if (!store.ok()) throw std::runtime_error(store.status().ToString());
    return std::move(*store);
  }

  TempDir dir_;
  FaultyFileSystem faults_;
  Store store_;
};

}  // namespace fragtally::testing
