// LoadSettings on an arbitrary fragtally.ini.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "fuzz_dir.h"
#include "settings/settings.h"

// Feeds the same arbitrary bytes to the settings reader by two routes, through a file on disk and
// straight from memory, and traps when loading fails, a field lacks its terminator or the two
// results differ.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fragtally;
  fuzz::EnterScratchDirectory();
  fuzz::WriteFile(kSettingsFileName, data, size);

  const SettingsFile file(kSettingsFileName);
  Settings settings;
  if (!file.LoadSettings(settings, "/default").ok()) __builtin_trap();
  // Both fields come back NUL-terminated within their widths.
  if (std::memchr(settings.logDirectory, 0, sizeof settings.logDirectory) == nullptr)
    __builtin_trap();
  if (std::memchr(settings.playerName, 0, sizeof settings.playerName) == nullptr) __builtin_trap();
  const Settings decoded =
      DecodeSettingsFile(std::string_view(reinterpret_cast<const char*>(data), size));
  // Only LoadSettings is given "/default", so this also traps if that argument alters the result
  // for a file that exists, even an empty one.
  if (LogDirectoryOf(decoded) != LogDirectoryOf(settings) ||
      PlayerNameOf(decoded) != PlayerNameOf(settings)) {
    __builtin_trap();
  }
  return 0;
}
