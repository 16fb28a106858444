#include "cli/view_command_support.h"

#include <iostream>
#include <map>

#include "cli/cli.h"
#include "common/file_io.h"
#include "files/archive.h"
#include "parse/roster.h"
#include "settings/settings.h"

namespace fragtally::cli {

CLI::Option* AddFormatOption(CLI::App& command, Format& format) {
  static const std::map<std::string, Format> kFormats = {
      {"text", Format::kText}, {"csv", Format::kCsv}, {"json", Format::kJson}};
  return command
      .add_option("--format", format, "Output format: text, csv or json (default: text)")
      ->transform(CLI::CheckedTransformer(kFormats, CLI::ignore_case));
}

Status RequireArchive() {
  if (FileExists(kGamesFile)) return Status::Ok();
  return Status::Error(StatusCode::kArchiveNotReadable,
                       std::string(kGamesFile) + ": no archive in the current directory");
}

Result<std::string> ConfiguredPlayer(const std::optional<std::string>& option) {
  if (option) return std::string(StoredName(*option));
  const Result<std::optional<Settings>> read = SettingsFile::InCurrentDirectory().ReadIfPresent();
  if (!read.ok()) return read.status();
  if (!read->has_value()) return std::string(kDefaultPlayerName);
  return std::string(PlayerNameOf(**read));
}

int PrintReport(const std::string& report) {
  std::cout << report;
  std::cout.flush();
  if (!std::cout) {
    return Fail(Status::Error(StatusCode::kIoError, "standard output could not be written"));
  }
  return kExitOk;
}

}  // namespace fragtally::cli
