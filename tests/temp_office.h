// A temporary data folder for one test: created empty, made the current folder, and
// removed afterwards. Each test runs in its own process (gtest_discover_tests), so
// changing folders does not disturb other tests.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "host/store/record_file.h"
#include "host/store/record_store.h"

namespace testing_support {

class TempOffice : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "zabo-test-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    ASSERT_NE(made, nullptr);
    dir_ = made;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(dir_);
  }
  void TearDown() override {
    for (host::RecordFile* f : host::RecordFile::all()) f->close();
    host::RecordStore::close();
    std::filesystem::current_path(previous_);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  std::string read_file(const std::string& path) const {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::filesystem::path dir_, previous_;
};

}  // namespace testing_support
