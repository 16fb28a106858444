#pragma once
// The tests' file systems behind the seam of common/file_system.h: one held
// in memory, and one that makes another's writes fail or end the process.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "common/file_system.h"

namespace fragtally {

// A file system held in memory, for tests: directories spring into being
// when opened, and nothing survives the object.
class MemoryFileSystem : public FileSystem {
 public:
  MemoryFileSystem();
  ~MemoryFileSystem() override;
  Result<std::unique_ptr<Directory>> OpenDirectory(const std::string& path,
                                                   StatusCode onError) override;

  // The files held: whether one exists, its bytes, and new bytes for it.
  bool Has(const std::string& directory, const std::string& name) const;
  std::string Bytes(const std::string& directory, const std::string& name) const;
  void SetBytes(const std::string& directory, const std::string& name, std::string_view bytes);

  struct State;

 private:
  std::shared_ptr<State> state_;
};

// Wraps another file system and stops its writes as a test asks: after a
// budget of written bytes, writes fail (as on a full disk) or end the
// process at once (as if killed); or every change of a directory is refused
// (as in a directory without write rights).
class FaultyFileSystem : public FileSystem {
 public:
  enum class Mode {
    kFail,  // the write that crosses the budget writes what fits, then fails with err
    kExit,  // ... writes what fits, then the process ends at once with _exit(kFaultExitCode)
  };
  static constexpr int kFaultExitCode = 86;

  explicit FaultyFileSystem(FileSystem& inner);
  ~FaultyFileSystem() override;

  // After `bytes` more bytes have been written, writes stop as mode says. A
  // negative budget means no fault.
  void FailWritesAfter(std::int64_t bytes, Mode mode = Mode::kFail, int err = 28 /* ENOSPC */);
  // Refuses creating, opening for writing, renaming and removing, with err.
  void RefuseChanges(int err = 13 /* EACCES */);
  void Clear();

  Result<std::unique_ptr<Directory>> OpenDirectory(const std::string& path,
                                                   StatusCode onError) override;

  struct State;

 private:
  FileSystem& inner_;
  std::shared_ptr<State> state_;
};

}  // namespace fragtally
