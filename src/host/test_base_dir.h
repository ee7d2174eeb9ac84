// For tests of code that reads the icon files: a fresh BASE_DIR of the
// test's own, removed after it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "host/folders.h"

namespace velmora::host::testing {

class BaseDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = std::filesystem::temp_directory_path() /
            ("velmora_base_" +
             std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::filesystem::remove_all(base_);
    std::filesystem::create_directories(base_);
    Folders f;
    f.base_dir = base_;
    set_folders(f);
  }
  void TearDown() override { std::filesystem::remove_all(base_); }

  // Writes the file `name` into BASE_DIR.
  void Put(const std::string& name, const std::string& bytes = "x") {
    std::ofstream(base_ / name, std::ios::binary) << bytes;
  }

  std::filesystem::path base_;
};

}  // namespace velmora::host::testing
