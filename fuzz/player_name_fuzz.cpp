// The game config's reader of detect on an arbitrary q3config.cfg, and the
// name's way to the form the log shows.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "detect/player_name.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace fragtally;
  const std::string_view config(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> name = ConfiguredName(config);
  // The name is the config's, never longer than the file.
  if (name && name->size() > size) __builtin_trap();
  // Any bytes, as a name: the server's cleaning and the obituary's cut hold.
  const std::string cleaned = CleanClientName(config);
  if (cleaned.empty() || cleaned.size() > kServerNameLength) __builtin_trap();
  const std::string shown = ObituaryName(name.value_or(std::string(config)));
  if (shown.empty() || shown.size() > kObituaryNameLength) __builtin_trap();
  return 0;
}
