#pragma once
// The ground of the import tests: a fresh current directory, remembered as
// the start directory, so that log paths read as a player gives them; the
// folder the test's log goes in; and the store on it, reached through a file
// system whose writes a test can make fail.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "common/file_system.h"
#include "files/start_directory.h"
#include "files/store.h"
#include "support/temp_dir.h"
#include "support/test_file_systems.h"

namespace fragtally::testing {

class StoreTest : public ::testing::Test {
 protected:
  explicit StoreTest(std::string logFolder) : logFolder_(std::move(logFolder)) {}

  void SetUp() override {
    SaveStartDirectory();
    std::filesystem::create_directory(logFolder_);
    Result<Store> opened = Store::Open(".", faults_);
    ASSERT_TRUE(opened.ok());
    store_.emplace(std::move(*opened));
  }

  Store& store() { return *store_; }

  std::string logFolder_;
  ScopedTempDir dir_;
  FaultyFileSystem faults_{RealFileSystem()};  // the store's
  std::optional<Store> store_;
};

}  // namespace fragtally::testing
