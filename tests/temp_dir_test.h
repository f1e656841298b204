#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "file_helpers.h"

// A test that runs in a new empty directory of its own, removed afterwards.
class TempDirTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = makeTempDir();
    }
    void TearDown() override {
        std::filesystem::remove_all(dir_);
    }
    std::string path(const std::string& name) const {
        return dir_ + "/" + name;
    }
    std::string dir_;
};
