#pragma once
// fragtally.ini: the 32-character first line, CR LF and the raw 320-byte
// Settings record (layout in docs/file-formats.md).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "common/file_system.h"
#include "common/status.h"

namespace fragtally {

inline constexpr std::size_t kLogDirectoryField = 256;
inline constexpr std::size_t kPlayerNameField = 64;
inline constexpr std::size_t kSettingsRecordSize = kLogDirectoryField + kPlayerNameField;
inline constexpr std::string_view kSettingsFirstLine = "//machine generated, do not edit";
inline constexpr std::size_t kSettingsFileSize =
    kSettingsFirstLine.size() + 2 + kSettingsRecordSize;
inline constexpr const char* kSettingsFileName = "fragtally.ini";
inline constexpr std::string_view kDefaultPlayerName = "Player";

struct Settings {
  char logDirectory[kLogDirectoryField] = {};
  char playerName[kPlayerNameField] = {};
};
static_assert(sizeof(Settings) == kSettingsRecordSize);

// The field texts: the bytes up to the first NUL, at most the width minus one.
std::string_view LogDirectoryOf(const Settings& settings);
std::string_view PlayerNameOf(const Settings& settings);
// kPathTooLong, with the field unchanged, when directory has more than 255 bytes.
Status SetLogDirectory(Settings& settings, std::string_view directory);
// Keeps at most 63 bytes (the field's width minus its NUL).
void SetPlayerName(Settings& settings, std::string_view name);

// The file's 354 bytes for a record (every byte after a field's NUL is zero).
std::string EncodeSettingsFile(const Settings& settings);
// The record from a file's bytes: the first line is skipped up to its LF (at
// most 511 bytes), missing bytes read as empty, a field without NUL is cut.
Settings DecodeSettingsFile(std::string_view bytes);

// The settings path and the three operations on it; the setup dialog owns one.
class SettingsFile {
 public:
  // The file at path, written through files (a test may hand in its own).
  explicit SettingsFile(std::string path, FileSystem& files = RealFileSystem())
      : path_(std::move(path)), files_(&files) {}
  // The current directory, the separator, "fragtally.ini".
  static SettingsFile InCurrentDirectory();
  const std::string& path() const { return path_; }

  // True when the file exists. Otherwise fills settings with the defaults
  // (defaultDirectory and "Player"), writes them to a new file and returns false.
  Result<bool> SettingsExist(Settings& settings, std::string_view defaultDirectory) const;
  // Fills settings from the file, writing the defaults first when it is missing.
  Status LoadSettings(Settings& settings, std::string_view defaultDirectory) const;
  // Replaces the file atomically with this record.
  Status SaveSettings(Settings settings) const;
  // Reads the file without ever creating it: nullopt when it is missing.
  Result<std::optional<Settings>> ReadIfPresent() const;

 private:
  std::string path_;
  FileSystem* files_;
};

}  // namespace fragtally
