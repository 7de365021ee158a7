// Parallel packing gives the bytes of a single-threaded run; failures leave
// nothing behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include <zlib.h>

#include "entry_packer.h"
#include "file_stream.h"
#include "package_builder.h"
#include "package_file.h"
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

// Entries are zlib streams the setup program's inflate reads, or the bytes as
// they are when deflating does not make them smaller; a packer reused for
// many entries gives what a fresh one gives.
TEST(PackageBuilder, EntryPackerStoresOrDeflates) {
  std::mt19937 random(7);
  std::string noise(70000, '\0'), text;
  for (char& c : noise) c = static_cast<char>(random());
  for (int i = 0; i < 3000; ++i) text += "texture origin " + std::to_string(i % 97) + "\r\n";
  struct Case {
    const char* what;
    std::string data;
    bool stored;
  };
  const Case cases[] = {
      {"noise", noise, true}, {"text", text, false}, {"one byte", "x", true}, {"empty", "", true}};
  TEntryPacker reused;
  TBytes warmup;
  TPakFile scratch;
  reused.Pack(noise.data(), noise.size(), scratch, warmup);  // leaves its buffers full of noise
  for (const Case& c : cases) {
    TEntryPacker fresh;
    TPakFile a, b;
    TBytes pa, pb;
    fresh.Pack(c.data.data(), c.data.size(), a, pa);
    reused.Pack(c.data.data(), c.data.size(), b, pb);
    EXPECT_EQ(pa, pb) << c.what;
    EXPECT_EQ(a.CRC, b.CRC) << c.what;
    EXPECT_EQ(a.OriginalSize, c.data.size()) << c.what;
    EXPECT_EQ(a.StoredSize == 0, c.stored) << c.what;
    if (c.stored) {
      EXPECT_EQ(std::string(pa.begin(), pa.end()), c.data) << c.what;
    } else {
      EXPECT_LT(pa.size(), c.data.size() / 10) << c.what;
      uLongf length = static_cast<uLongf>(c.data.size());
      std::string back(c.data.size(), '\0');
      ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(back.data()), &length, pa.data(), pa.size()), Z_OK) << c.what;
      EXPECT_EQ(back, c.data) << c.what;
    }
  }
}
