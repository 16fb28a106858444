// The writer's lock of a data folder: one holder at a time, who is named to
// the one that finds it taken, and free again once the holder lets go.

#include "files/data_lock.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <utility>

#include "support/temp_dir.h"

namespace fragtally {
namespace {

TEST(DataLockTest, OneHolderAtATimeNamedToTheNext) {
  const testing::TempDir dir;
  const std::string folder = dir.path().string();
  Result<DataLock> first = TryLockDataFolder(folder, nullptr);
  ASSERT_TRUE(first.ok()) << first.status().ToString();

  LockHolder holder;
  const Result<DataLock> second = TryLockDataFolder(folder, &holder);
  ASSERT_FALSE(second.ok());
  EXPECT_EQ(second.status().code(), StatusCode::kDataFolderBusy);
  EXPECT_EQ(holder.pid, static_cast<long>(::getpid()));
  EXPECT_FALSE(holder.program.empty());
  EXPECT_NE(
      second.status().message().find("another fragtally (process " + std::to_string(::getpid())),
      std::string::npos)
      << second.status().message();

  // Moved, it is still held; destroyed, it is free.
  DataLock moved = std::move(*first);
  EXPECT_FALSE(TryLockDataFolder(folder, nullptr).ok());
  { const DataLock released = std::move(moved); }
  EXPECT_TRUE(TryLockDataFolder(folder, nullptr).ok());
}

TEST(DataLockTest, AFolderThatCannotHoldTheLockFileIsNotWritable) {
  const testing::TempDir dir;
  const Result<DataLock> lock = TryLockDataFolder((dir / "missing").string(), nullptr);
  ASSERT_FALSE(lock.ok());
  EXPECT_EQ(lock.status().code(), StatusCode::kArchiveNotWritable);
}

}  // namespace
}  // namespace fragtally
