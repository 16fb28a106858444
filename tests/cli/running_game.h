#pragma once
// What the tests of a parse beside a running game share: the log a first
// parse stored, the log the game still writes, and the check that a parse
// the running game turned away left every file as it was.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

#include "support/temp_dir.h"

namespace fragtally::testing {

inline const std::string kInit = "----- finished R_Init -----\n";
// One game: Ann rails Bob.
inline const std::string kFirstLog = "logfile opened\n\n" + kInit + "Bob^7 was railed by Ann^7\n";
// Two games: Ann eats Cy's rocket; Cy falls.
inline const std::string kRunningLog =
    "logfile opened\n\n" + kInit + "Ann^7 ate Cy^7's rocket\n" + kInit + "Cy^7 cratered.\n";

// The data folder's archive and totals, and the log folder's qconsole.log,
// as they are when it is made; Expect checks that they still are, and that
// no log was set aside.
class UnchangedFiles {
 public:
  UnchangedFiles(std::filesystem::path data, std::filesystem::path logFolder)
      : data_(std::move(data)),
        logFolder_(std::move(logFolder)),
        games_(ReadFileBytes(data_ / "games.dat")),
        totals_(ReadFileBytes(data_ / "totals.dat")),
        log_(ReadFileBytes(logFolder_ / "qconsole.log")) {}

  void Expect() const {
    EXPECT_EQ(ReadFileBytes(data_ / "games.dat"), games_);
    EXPECT_EQ(ReadFileBytes(data_ / "totals.dat"), totals_);
    EXPECT_EQ(ReadFileBytes(logFolder_ / "qconsole.log"), log_);
    EXPECT_FALSE(std::filesystem::exists(logFolder_ / "qconsole001.log"));
  }

 private:
  std::filesystem::path data_;
  std::filesystem::path logFolder_;
  std::string games_;
  std::string totals_;
  std::string log_;
};

}  // namespace fragtally::testing
