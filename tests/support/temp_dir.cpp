/*
 * Makes a uniquely named folder under the system temporary folder on construction and deletes it
 * with all its contents on destruction, ignoring removal errors.
 */
#include "temp_dir.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

namespace fs = std::filesystem;

TempDir::TempDir() {
  static std::atomic<unsigned> counter{0};
  auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  // The clock reading and the shared counter together keep two folders made within the same clock
  // tick apart.
  fs::path p = fs::temp_directory_path() /
               ("tarn-test-" + std::to_string(stamp) + "-" + std::to_string(counter++));
  fs::create_directories(p);
  path_ = p.generic_string();
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}
