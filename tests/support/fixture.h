#pragma once
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/engine.h"
#include "platform/save/file_io.h"
#include "platform/services/data_folder.h"
#include "platform/services/headless.h"

namespace sf::test {

// Removes a data folder once the saves handed to the save thread are written (else one may
// land in it as it goes).
inline void removeFolder(const std::string& path) {
  save::finishWrites();
  std::filesystem::remove_all(path);
}

// A fresh data folder per test, removed afterwards (once the saves handed over are written).
struct TempFolder {
  std::string path;
  TempFolder() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path = (std::filesystem::temp_directory_path() /
            ("sf-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" + std::to_string(::getpid())))
               .string();
    std::filesystem::remove_all(path);
    std::filesystem::create_directories(path);
  }
  ~TempFolder() { removeFolder(path); }
  std::string file(const std::string& savePath) const { return path + savePath; }
};

// An engine with headless services over a data folder.
inline std::unique_ptr<Engine> makeEngine(const std::string& folder, uint64_t seed = 1) {
  auto e = std::make_unique<Engine>();
  e->random().setSeed(seed);
  installHeadlessServices(*e, std::make_shared<DataFolder>(folder));
  return e;
}

}  // namespace sf::test
