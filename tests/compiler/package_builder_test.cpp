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

// Identical content is stored once: duplicates point at the first copy's
// bytes, every entry still reads back whole, and a package without
// duplicates is what it always was.
TEST(PackageBuilder, IdenticalContentIsStoredOnce) {
  TempDir dir;
  std::mt19937 random(7);
  auto file = [&](const std::string& name, const std::string& data) {
    WriteWholeFile(dir.File(name), data.data(), data.size());
    return dir.File(name);
  };
  std::string texture, sound, other;
  for (int k = 0; k < 30000; ++k) texture.push_back(static_cast<char>(random()));
  for (int k = 0; k < 20000; ++k) sound.push_back(static_cast<char>('a' + k % 11));
  other = sound;
  other[12345] ^= 1;  // same sizes, different content
  struct Entry {
    const char* Name;
    uint16_t Group;
    std::string Source;
  };
  const std::vector<Entry> entries = {
      {"level1\\texture.dds", 1, file("t1", texture)}, {"level1\\sound.wav", 1, file("s1", sound)},
      {"level2\\texture.dds", 2, file("t2", texture)}, {"level2\\sound.wav", 2, file("s2", other)},
      {"level3\\sound.wav", 3, file("s3", sound)},     {"empty1", 3, file("e1", "")},
      {"empty2", 3, file("e2", "")},
  };
  TPackageBuilder shared, separate;
  for (const Entry& e : entries) shared.AddFile(e.Name, e.Group, e.Source);
  for (size_t i : {0u, 1u, 3u}) separate.AddFile(entries[i].Name, entries[i].Group, entries[i].Source);
  std::string error;
  TPackStats stats;
  ASSERT_TRUE(shared.Write("", dir.File("shared"), 2, error, &stats)) << error;
  EXPECT_EQ(stats.SharedEntries, 2u);

  TPak pak(dir.File("shared"));
  ASSERT_EQ(pak.Files.size(), entries.size());
  EXPECT_EQ(pak.Files[2].Offset, pak.Files[0].Offset);
  EXPECT_EQ(pak.Files[4].Offset, pak.Files[1].Offset);
  EXPECT_NE(pak.Files[3].Offset, pak.Files[1].Offset);
  for (int i = 0; i < 5; ++i) {
    TBytes data;
    EXPECT_TRUE(pak.VerifyEntry(i)) << i;
    ASSERT_TRUE(pak.ReadEntryData(i, data)) << i;
    EXPECT_EQ(std::string(data.begin(), data.end()), Read(entries[size_t(i)].Source)) << i;
  }
  // Empty entries have no bytes to share.
  EXPECT_EQ(pak.Files[5].OriginalSize + pak.Files[6].OriginalSize, 0u);
  // The duplicates cost their table records alone.
  ASSERT_TRUE(separate.Write("", dir.File("separate"), 1, error)) << error;
  const int64_t records = int64_t(std::string("level2\\texture.dds").size() + 20) +
                          int64_t(std::string("level3\\sound.wav").size() + 20) + 2 * (6 + 20);
  EXPECT_EQ(int64_t(Read(dir.File("shared")).size()), int64_t(Read(dir.File("separate")).size()) + records);
}
