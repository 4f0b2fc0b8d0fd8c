// Temporary files for tests: a folder per run (VORN_TEST_TMPDIR, set by CTest,
// else the system's temporary folder) and self-removing unique paths in it.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace vorn_test {

inline std::filesystem::path TestTempDir() {
  const char* env = std::getenv("VORN_TEST_TMPDIR");
  std::filesystem::path dir = (env != nullptr && *env != '\0')
                                  ? std::filesystem::path(env)
                                  : std::filesystem::temp_directory_path() / "vorn_tests";
  std::filesystem::create_directories(dir);
  return dir;
}

// A path unique to this process, test and call; the file is removed when the
// object dies.
class TempFile {
 public:
  explicit TempFile(const std::string& prefix = "tmp", const std::string& suffix = ".bin") {
    static std::atomic<int> counter{0};
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = prefix + "_" + (info != nullptr ? info->name() : "x") + "_" +
                       std::to_string(::getpid()) + "_" + std::to_string(counter++) + suffix;
    for (char& c : name)
      if (c == '/') c = '_';
    path_ = (TestTempDir() / name).string();
  }
  ~TempFile() {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace vorn_test
