// The file systems of the tests: one held in memory and one that makes
// writes fail or ends the process. They live beside the tests, never in the
// shipped libraries.

#include "support/test_file_systems.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <utility>

namespace fragtally {

// ---- The memory file system --------------------------------------------

struct MemoryFileSystem::State {
  // Folders and open files share a node through shared_ptr, so removing or replacing a name leaves
  // the bytes readable through files already open, as on a POSIX file system.
  struct Node {
    std::string bytes;
    // Given once, when the node is made, and kept through renames and rewrites.
    std::uint64_t inode = 0;
    std::int64_t modified = 0;
    // A rename moves only this time; a write or truncation moves both.
    std::int64_t changed = 0;
  };
  using Folder = std::map<std::string, std::shared_ptr<Node>>;
  // Keyed by the path exactly as given, with no normalising: "/data" and "/data/" are two folders.
  std::map<std::string, Folder> folders;
  std::uint64_t nextInode = 1;
  std::int64_t clock = 1;

  // Every change gets a new time, as a fine-grained clock would give it.
  std::int64_t Tick() { return ++clock; }

  // The device is the same for every node, so within one memory file system the inode alone tells
  // files apart.
  static FileInfo InfoOf(const Node& node) {
    FileInfo info;
    info.device = 1;
    info.inode = node.inode;
    info.size = node.bytes.size();
    info.modifiedS = node.modified;
    info.changedS = node.changed;
    return info;
  }
};

namespace {

using MemoryState = MemoryFileSystem::State;

class MemoryFile final : public File {
 public:
  MemoryFile(std::shared_ptr<MemoryState> state, std::shared_ptr<MemoryState::Node> node,
             std::string what, bool writable)
      : File(std::move(what)),
        state_(std::move(state)),
        node_(std::move(node)),
        writable_(writable) {}

  // Reading past the end is no error but a short count: of 10 bytes, asking for 8 at offset 6
  // gives 4, and at offset 10 gives 0.
  Result<std::size_t> ReadAt(void* data, std::size_t size, std::uint64_t offset,
                             StatusCode) override {
    const std::string& bytes = node_->bytes;
    // Must come before the subtraction below, which is unsigned and would wrap for an offset past
    // the end.
    if (offset >= bytes.size()) return std::size_t{0};
    const std::size_t n = std::min<std::size_t>(size, bytes.size() - offset);
    std::memcpy(data, bytes.data() + offset, n);
    return n;
  }

  // Only this call moves position_; ReadAt and WriteAt leave it alone, so they can be mixed with
  // sequential reading.
  Result<std::size_t> Read(void* data, std::size_t size, StatusCode onError) override {
    Result<std::size_t> n = ReadAt(data, size, position_, onError);
    if (n.ok()) position_ += *n;
    return n;
  }

  Status WriteAt(const void* data, std::size_t size, std::uint64_t offset,
                 StatusCode onError) override {
    if (!writable_) return Status::FromErrno(onError, what(), EBADF);
    std::string& bytes = node_->bytes;
    // A write past the end fills the gap with zeros: 3 bytes at offset 6 of a 4-byte file make it
    // 9 bytes long, with bytes 4 and 5 zero. A write inside the file keeps its length.
    if (bytes.size() < offset + size) bytes.resize(offset + size, '\0');
    // memcpy may not be given a null pointer even for zero bytes, so an empty write skips it.
    if (size > 0) std::memcpy(bytes.data() + offset, data, size);
    node_->modified = node_->changed = state_->Tick();
    return Status::Ok();
  }

  Status Sync(StatusCode) override { return Status::Ok(); }

  // Works both ways: a larger size extends the file with zeros.
  Status Truncate(std::uint64_t size, StatusCode onError) override {
    if (!writable_) return Status::FromErrno(onError, what(), EBADF);
    node_->bytes.resize(size, '\0');
    node_->modified = node_->changed = state_->Tick();
    return Status::Ok();
  }

  Result<FileInfo> Info(StatusCode) override { return MemoryState::InfoOf(*node_); }
  Status Close(StatusCode) override { return Status::Ok(); }

 private:
  std::shared_ptr<MemoryState> state_;
  std::shared_ptr<MemoryState::Node> node_;
  bool writable_;
  std::uint64_t position_ = 0;
};

// Keeps the path and looks the folder up on each call, so all directories opened on one path see
// each other's changes at once.
class MemoryDirectory final : public Directory {
 public:
  MemoryDirectory(std::shared_ptr<MemoryState> state, std::string path)
      : state_(std::move(state)), path_(std::move(path)) {}

  Result<std::unique_ptr<File>> Open(const std::string& name, OpenMode mode, StatusCode onError,
                                     std::string what) override {
    if (what.empty()) what = name;
    MemoryState::Folder& folder = state_->folders[path_];
    auto it = folder.find(name);
    // Creation is exclusive: a name already there gives EEXIST and its file stays untouched. The
    // other modes need the file to exist and never create it.
    if (mode == OpenMode::kCreateNew) {
      if (it != folder.end()) return Status::FromErrno(onError, what, EEXIST);
      auto node = std::make_shared<MemoryState::Node>();
      // A name removed and created again gets a new inode, so the two files can be told apart.
      node->inode = state_->nextInode++;
      node->modified = node->changed = state_->Tick();
      it = folder.emplace(name, std::move(node)).first;
    } else if (it == folder.end()) {
      return Status::FromErrno(onError, what, ENOENT);
    }
    return std::unique_ptr<File>(
        std::make_unique<MemoryFile>(state_, it->second, std::move(what), mode != OpenMode::kRead));
  }

  bool Exists(const std::string& name) override {
    const MemoryState::Folder& folder = state_->folders[path_];
    return folder.find(name) != folder.end();
  }

  Result<FileInfo> InfoOf(const std::string& name, StatusCode onError) override {
    const MemoryState::Folder& folder = state_->folders[path_];
    const auto it = folder.find(name);
    if (it == folder.end()) return Status::FromErrno(onError, name, ENOENT);
    return MemoryState::InfoOf(*it->second);
  }

  // Takes away the name only; the node lives on while a file is open on it.
  Status Remove(const std::string& name, StatusCode onError) override {
    if (state_->folders[path_].erase(name) == 0) return Status::FromErrno(onError, name, ENOENT);
    return Status::Ok();
  }

  // Behaves like rename(2): a file already called `to` loses its name without an error, while
  // files open on it still see the old bytes.
  Status Replace(const std::string& from, const std::string& to, StatusCode onError,
                 const std::string& what) override {
    MemoryState::Folder& folder = state_->folders[path_];
    const auto it = folder.find(from);
    if (it == folder.end()) return Status::FromErrno(onError, what, ENOENT);
    // This copy keeps the node alive across the erase. Erasing before inserting also makes a
    // rename onto the same name keep the file.
    auto node = it->second;
    folder.erase(it);
    node->changed = state_->Tick();
    folder[to] = std::move(node);
    return Status::Ok();
  }

  // The source is checked first, so when it is missing the answer is ENOENT even if the target
  // exists. Renaming a file to its own name gives EEXIST.
  Status RenameNoReplace(const std::string& from, const std::string& to,
                         const std::string& fromPath, const std::string& toPath) override {
    MemoryState::Folder& folder = state_->folders[path_];
    const auto it = folder.find(from);
    if (it == folder.end()) {
      return Status::FromErrno(StatusCode::kRenameRefused, fromPath + " -> " + toPath, ENOENT);
    }
    if (folder.find(to) != folder.end()) {
      return Status::FromErrno(StatusCode::kRenameRefused, fromPath + " -> " + toPath, EEXIST);
    }
    auto node = it->second;
    folder.erase(it);
    node->changed = state_->Tick();
    folder[to] = std::move(node);
    return Status::Ok();
  }

  void Sync() override {}

 private:
  std::shared_ptr<MemoryState> state_;
  std::string path_;
};

}  // namespace

MemoryFileSystem::MemoryFileSystem() : state_(std::make_shared<State>()) {}
MemoryFileSystem::~MemoryFileSystem() = default;

Result<std::unique_ptr<Directory>> MemoryFileSystem::OpenDirectory(const std::string& path,
                                                                   StatusCode) {
  // The bare subscript creates an empty folder for a new path and leaves an existing one as it is,
  // so opening a directory again finds its files.
  state_->folders[path];
  return std::unique_ptr<Directory>(std::make_unique<MemoryDirectory>(state_, path));
}

// Uses find, not the subscript, so that asking about a folder does not create it.
bool MemoryFileSystem::Has(const std::string& directory, const std::string& name) const {
  const auto folder = state_->folders.find(directory);
  return folder != state_->folders.end() && folder->second.count(name) > 0;
}

// A missing folder, a missing file and an empty file all give an empty string; Has tells them
// apart.
std::string MemoryFileSystem::Bytes(const std::string& directory, const std::string& name) const {
  const auto folder = state_->folders.find(directory);
  if (folder == state_->folders.end()) return {};
  const auto file = folder->second.find(name);
  return file == folder->second.end() ? std::string() : file->second->bytes;
}

// An existing file is rewritten in place under the same inode, so files open on it see the new
// bytes.
void MemoryFileSystem::SetBytes(const std::string& directory, const std::string& name,
                                std::string_view bytes) {
  auto& node = state_->folders[directory][name];
  // The subscript leaves a null pointer under a new name; it must be filled before anything looks
  // at it.
  if (!node) {
    node = std::make_shared<State::Node>();
    node->inode = state_->nextInode++;
  }
  node->bytes = std::string(bytes);
  node->modified = node->changed = state_->Tick();
}

// ---- The faulty file system --------------------------------------------

struct FaultyFileSystem::State {
  // Negative means no limit. The count is shared by every file opened through the same
  // FaultyFileSystem.
  std::int64_t budget = -1;
  Mode mode = Mode::kFail;
  int err = ENOSPC;
  int refuseErr = 0;  // 0: changes allowed

  // How many of size bytes may be written now; -1 when all of them.
  std::int64_t Allowed(std::size_t size) {
    if (budget < 0) return -1;
    // A write that fits exactly passes whole. With a budget of 10, a write of 6 leaves 4; a second
    // write of 6 is then allowed 4 and ends the budget.
    if (static_cast<std::uint64_t>(budget) >= size) {
      budget -= static_cast<std::int64_t>(size);
      return -1;
    }
    const std::int64_t allowed = budget;
    // Zero, not negative: later non-empty writes are allowed nothing until the budget is set again
    // or cleared.
    budget = 0;
    return allowed;
  }
};

namespace {

using FaultState = FaultyFileSystem::State;

// Only WriteAt meets the budget; reading, truncating and syncing go straight to the inner file.
class FaultyFile final : public File {
 public:
  // The base class is initialised before the members, so inner->what() is read before inner is
  // moved away.
  FaultyFile(std::unique_ptr<File> inner, std::shared_ptr<FaultState> state)
      : File(inner->what()), inner_(std::move(inner)), state_(std::move(state)) {}

  Result<std::size_t> ReadAt(void* data, std::size_t size, std::uint64_t offset,
                             StatusCode onError) override {
    return inner_->ReadAt(data, size, offset, onError);
  }
  Result<std::size_t> Read(void* data, std::size_t size, StatusCode onError) override {
    return inner_->Read(data, size, onError);
  }
  Status WriteAt(const void* data, std::size_t size, std::uint64_t offset,
                 StatusCode onError) override {
    const std::int64_t allowed = state_->Allowed(size);
    if (allowed < 0) return inner_->WriteAt(data, size, offset, onError);
    // The part that fits is really written, so the file is left with a torn write, as on a full
    // disk. An error of the inner file goes before the planned fault.
    Status wrote = inner_->WriteAt(data, static_cast<std::size_t>(allowed), offset, onError);
    if (!wrote.ok()) return wrote;
    // _exit runs no destructors or atexit handlers, so nothing gets to tidy up after the torn
    // write.
    if (state_->mode == FaultyFileSystem::Mode::kExit) _exit(FaultyFileSystem::kFaultExitCode);
    return Status::FromErrno(onError, what(), state_->err);
  }
  Status Sync(StatusCode onError) override { return inner_->Sync(onError); }
  Status Truncate(std::uint64_t size, StatusCode onError) override {
    return inner_->Truncate(size, onError);
  }
  Result<FileInfo> Info(StatusCode onError) override { return inner_->Info(onError); }
  Status Close(StatusCode onError) override { return inner_->Close(onError); }
  void StartWriteOut(std::uint64_t offset, std::uint64_t size) override {
    inner_->StartWriteOut(offset, size);
  }
  void AdviseSequential() override { inner_->AdviseSequential(); }

 private:
  std::unique_ptr<File> inner_;
  std::shared_ptr<FaultState> state_;
};

class FaultyDirectory final : public Directory {
 public:
  FaultyDirectory(std::unique_ptr<Directory> inner, std::shared_ptr<FaultState> state)
      : inner_(std::move(inner)), state_(std::move(state)) {}

  Result<std::unique_ptr<File>> Open(const std::string& name, OpenMode mode, StatusCode onError,
                                     std::string what) override {
    if (what.empty()) what = name;
    // Reading stays possible. The refusal is checked only here, when opening, so a file already
    // open for writing can still be written.
    if (mode != OpenMode::kRead && state_->refuseErr != 0) {
      return Status::FromErrno(onError, what, state_->refuseErr);
    }
    Result<std::unique_ptr<File>> file = inner_->Open(name, mode, onError, std::move(what));
    if (!file.ok()) return file.status();
    return std::unique_ptr<File>(std::make_unique<FaultyFile>(std::move(*file), state_));
  }
  bool Exists(const std::string& name) override { return inner_->Exists(name); }
  Result<FileInfo> InfoOf(const std::string& name, StatusCode onError) override {
    return inner_->InfoOf(name, onError);
  }
  Status Remove(const std::string& name, StatusCode onError) override {
    if (state_->refuseErr != 0) return Status::FromErrno(onError, name, state_->refuseErr);
    return inner_->Remove(name, onError);
  }
  Status Replace(const std::string& from, const std::string& to, StatusCode onError,
                 const std::string& what) override {
    if (state_->refuseErr != 0) return Status::FromErrno(onError, what, state_->refuseErr);
    return inner_->Replace(from, to, onError, what);
  }
  Status RenameNoReplace(const std::string& from, const std::string& to,
                         const std::string& fromPath, const std::string& toPath) override {
    // Refused before the inner directory is asked, so this error wins over a missing source or an
    // existing target.
    if (state_->refuseErr != 0) {
      return Status::FromErrno(StatusCode::kRenameRefused, fromPath + " -> " + toPath,
                               state_->refuseErr);
    }
    return inner_->RenameNoReplace(from, to, fromPath, toPath);
  }
  void Sync() override { inner_->Sync(); }

 private:
  std::unique_ptr<Directory> inner_;
  std::shared_ptr<FaultState> state_;
};

}  // namespace

// The inner file system is held by reference and must outlive this object's use of it.
FaultyFileSystem::FaultyFileSystem(FileSystem& inner)
    : inner_(inner), state_(std::make_shared<State>()) {}
FaultyFileSystem::~FaultyFileSystem() = default;

// The budget counts from this call and replaces what was left of an earlier one. It also reaches
// files already open, since they share the state.
void FaultyFileSystem::FailWritesAfter(std::int64_t bytes, Mode mode, int err) {
  state_->budget = bytes;
  state_->mode = mode;
  state_->err = err;
}

// Independent of the write budget, so both can be in force together; an err of 0 allows changes
// again.
void FaultyFileSystem::RefuseChanges(int err) { state_->refuseErr = err; }

// Assigns into the shared state instead of making a new one, so open files and directories lose
// their faults too.
void FaultyFileSystem::Clear() { *state_ = State{}; }

Result<std::unique_ptr<Directory>> FaultyFileSystem::OpenDirectory(const std::string& path,
                                                                   StatusCode onError) {
  Result<std::unique_ptr<Directory>> inner = inner_.OpenDirectory(path, onError);
  if (!inner.ok()) return inner.status();
  return std::unique_ptr<Directory>(std::make_unique<FaultyDirectory>(std::move(*inner), state_));
}

}  // namespace fragtally
