#pragma once
// Benchmark data, made by the project's own generators (fragtally-loggen,
// fragtally-archgen) from a fixed seed and kept between runs in a data
// directory: $FRAGTALLY_BENCH_DATA, else bench-data in the build directory.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace fragtally::bench {

inline constexpr std::uint64_t kSeed = 1;
inline constexpr const char* kPlayer = "Player";

inline std::filesystem::path DataDirectory() {
  const char* chosen = std::getenv("FRAGTALLY_BENCH_DATA");
  std::filesystem::path dir = chosen != nullptr && *chosen != '\0'
                                  ? std::filesystem::path(chosen)
                                  : std::filesystem::path(FRAGTALLY_BENCH_DATA_DEFAULT);
  std::filesystem::create_directories(dir);
  return std::filesystem::absolute(dir);
}

inline void Run(const std::string& command) {
  if (std::system(command.c_str()) != 0) throw std::runtime_error("failed: " + command);
}

// A directory holding games.dat (and totals.dat) of `games` generated games.
// Made once; the archive's times are moved back so that it counts as written
// in an earlier session, as a player's archive is.
inline std::filesystem::path ArchiveDirectory(std::int64_t games) {
  const std::filesystem::path dir = DataDirectory() / ("archive-" + std::to_string(games));
  if (!std::filesystem::exists(dir / "done")) {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    Run("cd '" + dir.string() + "' && '" FRAGTALLY_ARCHGEN "' --seed " + std::to_string(kSeed) +
        " --games " + std::to_string(games) + " --player " + kPlayer +
        " && touch -d '-1 hour' games.dat && touch done");
  }
  return dir;
}

// A generated qconsole.log of about `bytes` bytes.
inline std::filesystem::path LogFile(std::int64_t bytes) {
  const std::filesystem::path file = DataDirectory() / ("log-" + std::to_string(bytes) + ".log");
  if (!std::filesystem::exists(file)) {
    const std::filesystem::path part = file.string() + ".part";
    Run("'" FRAGTALLY_LOGGEN "' --seed " + std::to_string(kSeed) + " --bytes " +
        std::to_string(bytes) + " > '" + part.string() + "'");
    std::filesystem::rename(part, file);
  }
  return file;
}

// Makes dir the current directory for its lifetime.
class InDirectory {
 public:
  explicit InDirectory(const std::filesystem::path& dir)
      : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(dir);
  }
  ~InDirectory() { std::filesystem::current_path(previous_); }
  InDirectory(const InDirectory&) = delete;
  InDirectory& operator=(const InDirectory&) = delete;

 private:
  std::filesystem::path previous_;
};

}  // namespace fragtally::bench
