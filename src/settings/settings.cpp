/*
 * Turns a settings record into the bytes of a small file and back, and loads, creates and replaces
 * that file. LoadSettings first runs SettingsExist, which writes the defaults when the file is
 * missing, and otherwise reads through ReadIfPresent and DecodeSettingsFile. SaveSettings encodes
 * the record and hands it to an atomic replace. FillField writes the record fields here, which
 * keeps them NUL-terminated and zero-padded.
 */
#include "settings/settings.h"

#include <algorithm>
#include <cstring>

#include "common/file_system.h"

namespace fragtally {
namespace {

// The reader skips the first line as a 512-byte line buffer would: through the
// first LF, but never more than 511 bytes. A longer first line therefore lets
// the record start inside it.
constexpr std::size_t kFirstLineLimit = 511;
// 511 + 320 = 831 bytes: nothing beyond that can reach the record, wherever the first line ends.
constexpr std::size_t kLongestUsefulFile = kFirstLineLimit + kSettingsRecordSize;

// The result points into field, so it lasts only as long as the record it came from. The search
// leaves out the last byte, so a field without a NUL still ends inside its width.
std::string_view FieldText(const char* field, std::size_t width) {
  const char* end = std::find(field, field + width - 1, '\0');
  return {field, static_cast<std::size_t>(end - field)};
}

// Copies text into a field and zeroes every byte after it, so that the file
// never carries leftovers of an earlier value.
void FillField(char* field, std::size_t width, std::string_view text) {
  // One byte is held back for the NUL, so the memset below clears at least that byte even when the
  // text is cut.
  const std::size_t n = std::min(text.size(), width - 1);
  std::memcpy(field, text.data(), n);
  std::memset(field + n, 0, width - n);
}

}  // namespace

std::string_view LogDirectoryOf(const Settings& settings) {
  return FieldText(settings.logDirectory, kLogDirectoryField);
}

std::string_view PlayerNameOf(const Settings& settings) {
  return FieldText(settings.playerName, kPlayerNameField);
}

Status SetLogDirectory(Settings& settings, std::string_view directory) {
  // A path that is too long is refused, not cut as a player name is, because a shortened path
  // would name another directory.
  if (directory.size() > kLogDirectoryField - 1) {
    return Status::Error(StatusCode::kPathTooLong,
                         "the directory path has " + std::to_string(directory.size()) +
                             " bytes; at most " + std::to_string(kLogDirectoryField - 1) +
                             " fit: " + std::string(directory));
  }
  FillField(settings.logDirectory, kLogDirectoryField, directory);
  return Status::Ok();
}

void SetPlayerName(Settings& settings, std::string_view name) {
  FillField(settings.playerName, kPlayerNameField, name);
}

std::string EncodeSettingsFile(const Settings& settings) {
  // Only the two texts are carried into a zeroed record, so bytes behind a NUL in the caller's
  // record stay out of the file.
  Settings clean;
  FillField(clean.logDirectory, kLogDirectoryField, LogDirectoryOf(settings));
  FillField(clean.playerName, kPlayerNameField, PlayerNameOf(settings));
  std::string bytes;
  bytes.reserve(kSettingsFileSize);
  bytes.append(kSettingsFirstLine);
  bytes.append("\r\n");
  bytes.append(reinterpret_cast<const char*>(&clean), sizeof clean);
  return bytes;
}

Settings DecodeSettingsFile(std::string_view bytes) {
  const std::size_t lineEnd = bytes.find('\n');
  // In a file written by EncodeSettingsFile the LF is at index 33, so 34 bytes are skipped.
  // Without an LF, a 600-byte file skips 511 and leaves 89 for the record. The limit by size keeps
  // substr within range, an empty input included.
  const std::size_t skipped =
      std::min({lineEnd == std::string_view::npos ? bytes.size() : lineEnd + 1, kFirstLineLimit,
                bytes.size()});
  const std::string_view record = bytes.substr(skipped, kSettingsRecordSize);
  // Starts zeroed, so a file that ends early leaves the rest of the record empty.
  char raw[kSettingsRecordSize] = {};
  std::memcpy(raw, record.data(), record.size());
  Settings settings;
  FillField(settings.logDirectory, kLogDirectoryField, FieldText(raw, kLogDirectoryField));
  FillField(settings.playerName, kPlayerNameField,
            FieldText(raw + kLogDirectoryField, kPlayerNameField));
  return settings;
}

SettingsFile SettingsFile::InCurrentDirectory() {
  std::string path = CurrentDirectory();
  // The root already ends in the separator.
  if (path.empty() || !IsPathSeparator(path.back())) path += kPathSeparator;
  path += kSettingsFileName;
  return SettingsFile(std::move(path));
}

Result<bool> SettingsFile::SettingsExist(Settings& settings,
                                         std::string_view defaultDirectory) const {
  // The caller's settings are left untouched when the file exists; the result true means they
  // still have to be read.
  if (FileExists(path_)) return true;
  Settings defaults;
  if (Status status = SetLogDirectory(defaults, defaultDirectory); !status.ok()) return status;
  SetPlayerName(defaults, kDefaultPlayerName);
  if (Status status = SaveSettings(defaults); !status.ok()) return status;
  // Assigned only after the save succeeded, so a failure leaves the caller's record as it was.
  settings = defaults;
  return false;
}

Status SettingsFile::LoadSettings(Settings& settings, std::string_view defaultDirectory) const {
  Result<bool> exists = SettingsExist(settings, defaultDirectory);
  if (!exists.ok()) return exists.status();
  // False means SettingsExist has just filled settings with the defaults and saved them, so there
  // is nothing to read.
  if (!*exists) return Status::Ok();
  Result<std::optional<Settings>> read = ReadIfPresent();
  if (!read.ok()) return read.status();
  // ReadIfPresent checks for the file again, so one removed since the first check ends in an error
  // and settings keeps its old value.
  if (!read->has_value()) {
    return Status::Error(StatusCode::kSettingsNotReadable, path_ + ": vanished while being read");
  }
  settings = **read;
  return Status::Ok();
}

Status SettingsFile::SaveSettings(Settings settings) const {
  const std::string name = FileNameOf(path_);
  Result<std::unique_ptr<Directory>> directory =
      files_->OpenDirectory(DirectoryOf(path_), StatusCode::kSettingsNotWritable);
  if (!directory.ok()) return directory.status();
  return ReplaceFileAtomically(**directory, name, EncodeSettingsFile(settings),
                               StatusCode::kSettingsNotWritable, path_);
}

Result<std::optional<Settings>> SettingsFile::ReadIfPresent() const {
  // A missing file is a success with an empty optional, which callers can tell from a failed read.
  if (!FileExists(path_)) return std::optional<Settings>();
  // Opened for reading without waiting: a FIFO put at the path must not hang the program.
  Result<std::unique_ptr<File>> file =
      OpenFileAt(path_, OpenMode::kRead, StatusCode::kSettingsNotReadable);
  if (!file.ok()) return file.status();
  std::string bytes(kLongestUsefulFile, '\0');
  Result<std::size_t> got =
      (*file)->ReadAt(bytes.data(), bytes.size(), 0, StatusCode::kSettingsNotReadable);
  if (!got.ok()) return got.status();
  // Cuts the buffer to the bytes read, since DecodeSettingsFile takes the size as the end of the
  // file when it looks for the first line.
  bytes.resize(*got);
  return std::optional<Settings>(DecodeSettingsFile(bytes));
}

}  // namespace fragtally
