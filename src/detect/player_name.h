#pragma once
// The player's name as the game's own files give it: read from q3config.cfg
// and turned into the form in which the log's obituary lines show it, which is
// the form the archive stores (docs/detect.md gives every step and where in
// the engine it comes from).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace fragtally {

// Bytes of a name the server keeps (its netname buffer of 36, less the NUL).
inline constexpr std::size_t kServerNameLength = 35;
// Bytes of a name an obituary line shows before the "^7" behind it.
inline constexpr std::size_t kObituaryNameLength = 29;
// The name the server gives a player whose name is empty or unusable.
inline constexpr std::string_view kUnnamedPlayer = "UnnamedPlayer";

// The value the config's last `set`/`seta`/`sets`/`setu name ...` command
// gives the name variable, read as the engine's command buffer and tokenizer
// read the file; nullopt when no command sets it.
std::optional<std::string> ConfiguredName(std::string_view configText);
// The same for any variable (the engine compares its name without regard to
// letter case).
std::optional<std::string> ConfiguredValue(std::string_view configText, std::string_view variable);
// Whether the config turns the game's log on: its logfile variable, read as
// the engine reads an integer, is not 0. nullopt when no command sets it.
std::optional<bool> ConfiguredLogging(std::string_view configText);

// The server's cleaning of a name a client sends (ioquake3's ClientCleanName):
// leading spaces dropped, at most three spaces in a row, black colour codes
// dropped, at most 35 bytes, and "UnnamedPlayer" for a name that shows no
// character but spaces.
std::string CleanClientName(std::string_view name);

// The name as the log's obituary lines show it: a name the client cannot send
// (one holding a backslash, a semicolon or a quote) becomes "UnnamedPlayer",
// then the server's cleaning, then the first 29 bytes.
std::string ObituaryName(std::string_view configuredName);

}  // namespace fragtally
