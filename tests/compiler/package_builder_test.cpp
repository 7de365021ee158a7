// Parallel packing gives the bytes of a single-threaded run; failures leave
// nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "TNI_PakFile.h"
#include "file_stream.h"
#include "package_builder.h"
#include "temp_dir.h"

namespace {
std::string Read(const std::string& path) {
  std::string out;
  EXPECT_TRUE(ReadWholeFile(path, out));
  return out;
}
}  // namespace

TEST(PackageBuilder, SameBytesForEveryThreadCount) {
  TempDir dir;
  std::mt19937 random(42);
  TPackageBuilder builder;
  for (int i = 0; i < 40; ++i) {
    std::string data;
    const size_t size = 1 + (i * 7919) % 50000;
    for (size_t k = 0; k < size; ++k) data.push_back(static_cast<char>(i % 3 == 0 ? random() : 'a' + k % 7));
    const std::string path = dir.File("f" + std::to_string(i));
    WriteWholeFile(path, data.data(), data.size());
    builder.AddFile("entry" + std::to_string(i), static_cast<uint16_t>(i % 4), path);
  }
  builder.AddData("SetupInfo", 0, TBytes(45, 0));
  std::string reference;
  for (unsigned threads : {1u, 2u, 3u, 8u, 0u}) {
    std::string error;
    const std::string out = dir.File("out" + std::to_string(threads));
    ASSERT_TRUE(builder.Write("", out, threads, error)) << error;
    const std::string bytes = Read(out);
    if (reference.empty()) reference = bytes;
    EXPECT_EQ(bytes, reference) << threads << " threads";
  }
  TPak pak(dir.File("out1"));
  ASSERT_EQ(pak.Files.size(), 41u);
  for (int i = 0; i < 41; ++i) EXPECT_TRUE(pak.VerifyEntry(i)) << i;
  TBytes data;
  ASSERT_TRUE(pak.ReadEntryData(5, data));
  EXPECT_EQ(std::string(data.begin(), data.end()), Read(dir.File("f5")));
}

TEST(PackageBuilder, MissingSourceLeavesNoFile) {
  TempDir dir;
  TPackageBuilder builder;
  builder.AddData("a", 0, TBytes(10, 1));
  builder.AddFile("b", 1, dir.File("not-there"));
  std::string error;
  EXPECT_FALSE(builder.Write("", dir.File("out"), 2, error));
  EXPECT_NE(error.find("not-there"), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_empty(dir.Path()));
}
