#pragma once
// The one result type for operations that can fail: a reason code plus the
// system's own words (errno text, path). Ordinary outcomes never use it.

#include <optional>
#include <string>
#include <utility>

namespace fragtally {

enum class StatusCode {
  kOk,
  kNoLogFile,            // the log directory holds no qconsole.log
  kLogNotReadable,       // qconsole.log exists but cannot be opened or read
  kArchiveNotWritable,   // games.dat or totals.dat could not be created or written
  kArchiveNotReadable,   // games.dat or totals.dat could not be opened or read
  kArchiveDamaged,       // games.dat claims games it does not hold whole; nothing is appended
  kNoFreeRotatedName,    // qconsole000.log .. qconsole999.log all exist
  kRenameRefused,        // the log could not be renamed to its rotated name
  kSettingsNotReadable,  // fragtally.ini exists but cannot be read
  kSettingsNotWritable,  // fragtally.ini could not be written
  kPathTooLong,          // a path does not fit its fixed-size field
  kIoError,              // anything else the system reported
  kCancelled,            // the user stopped the work before anything was changed
  kDataFolderBusy,       // another process holds the data folder's writer's lock
  kNoArchive,            // the folder holds no games.dat to read
  kServerLogGiven,  // a client parse was given a dedicated server's log; nothing stored, log left in place
};

class [[nodiscard]] Status {
 public:
  Status() = default;
  static Status Ok() { return {}; }
  static Status Error(StatusCode code, std::string message) {
    return Status(code, std::move(message));
  }
  // message: "<what>: <strerror(err)>"
  static Status FromErrno(StatusCode code, const std::string& what, int err);

  bool ok() const { return code_ == StatusCode::kOk; }
  StatusCode code() const { return code_; }
  const std::string& message() const { return message_; }
  // The code's name and the message, for logs and tests.
  std::string ToString() const;

 private:
  Status(StatusCode code, std::string message) : code_(code), message_(std::move(message)) {}
  StatusCode code_ = StatusCode::kOk;
  std::string message_;
};

const char* StatusCodeName(StatusCode code);

// A value or the Status that explains why there is none.
template <typename T>
class [[nodiscard]] Result {
 public:
  Result(T value) : value_(std::move(value)) {}          // NOLINT: implicit by design
  Result(Status status) : status_(std::move(status)) {}  // NOLINT: implicit by design

  bool ok() const { return status_.ok(); }
  const Status& status() const { return status_; }
  T& value() { return *value_; }
  const T& value() const { return *value_; }
  T* operator->() { return &*value_; }
  const T* operator->() const { return &*value_; }
  T& operator*() { return *value_; }
  const T& operator*() const { return *value_; }

 private:
  std::optional<T> value_;
  Status status_;
};

}  // namespace fragtally
