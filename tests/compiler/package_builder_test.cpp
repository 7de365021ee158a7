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
// Reads a whole file. A failed read marks the test failed without aborting it, and whatever was
// read is returned.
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
    // Sizes spread between 1 and 50000. i=1 gives 7920; i=7 gives 55433 % 50000 + 1 = 5434. Each
    // third file (i % 3 == 0) is random and hard to compress; the rest cycle 'a' to 'g'.
    const size_t size = 1 + (i * 7919) % 50000;
    for (size_t k = 0; k < size; ++k) data.push_back(static_cast<char>(i % 3 == 0 ? random() : 'a' + k % 7));
    const std::string path = dir.File("f" + std::to_string(i));
    WriteWholeFile(path, data.data(), data.size());
    // Groups 0 to 3, assigned by i % 4.
    builder.AddFile("entry" + std::to_string(i), static_cast<uint16_t>(i % 4), path);
  }
  builder.AddData("SetupInfo", 0, TBytes(45, 0));
  std::string reference;
  // The first run, with one thread, sets the reference that every later count, 0 included, must
  // match.
  for (unsigned threads : {1u, 2u, 3u, 8u, 0u}) {
    std::string error;
    const std::string out = dir.File("out" + std::to_string(threads));
    ASSERT_TRUE(builder.Write("", out, threads, error)) << error;
    const std::string bytes = Read(out);
    if (reference.empty()) reference = bytes;
    EXPECT_EQ(bytes, reference) << threads << " threads";
  }
  TPak pak(dir.File("out1"));
  // 40 files plus SetupInfo.
  ASSERT_EQ(pak.Files.size(), 41u);
  for (int i = 0; i < 41; ++i) EXPECT_TRUE(pak.VerifyEntry(i)) << i;
  TBytes data;
  ASSERT_TRUE(pak.ReadEntryData(5, data));
  // Entry 5 must decode to exactly f5's bytes.
  EXPECT_EQ(std::string(data.begin(), data.end()), Read(dir.File("f5")));
}

TEST(PackageBuilder, MissingSourceLeavesNoFile) {
  TempDir dir;
  TPackageBuilder builder;
  builder.AddData("a", 0, TBytes(10, 1));
  // Only b's source is missing, and the error must name that path.
  builder.AddFile("b", 1, dir.File("not-there"));
  std::string error;
  EXPECT_FALSE(builder.Write("", dir.File("out"), 2, error));
  EXPECT_NE(error.find("not-there"), std::string::npos);
  // A failed write leaves the folder untouched: no output file, not even a partial one.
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
  // Random noise, one byte and no bytes are expected stored as they are. Repeated text lines are
  // expected deflated.
  const Case cases[] = {
      {"noise", noise, true}, {"text", text, false}, {"one byte", "x", true}, {"empty", "", true}};
  TEntryPacker reused;
  TBytes warmup;
  TPakFile scratch;
  // The warm-up leaves the reused packer holding state from a large incompressible input.
  reused.Pack(noise.data(), noise.size(), scratch, warmup);  // leaves its buffers full of noise
  for (const Case& c : cases) {
    TEntryPacker fresh;
    TPakFile a, b;
    TBytes pa, pb;
    fresh.Pack(c.data.data(), c.data.size(), a, pa);
    reused.Pack(c.data.data(), c.data.size(), b, pb);
    // Bytes and CRC must match between the fresh and the reused packer, so state left by earlier
    // entries cannot reach later ones.
    EXPECT_EQ(pa, pb) << c.what;
    EXPECT_EQ(a.CRC, b.CRC) << c.what;
    EXPECT_EQ(a.OriginalSize, c.data.size()) << c.what;
    // StoredSize 0 marks an entry kept as its original bytes.
    EXPECT_EQ(a.StoredSize == 0, c.stored) << c.what;
    if (c.stored) {
      EXPECT_EQ(std::string(pa.begin(), pa.end()), c.data) << c.what;
    } else {
      // The repetitive text must shrink below a tenth of its size.
      EXPECT_LT(pa.size(), c.data.size() / 10) << c.what;
      // Plain zlib uncompress must accept the packed bytes as a complete stream. The output length
      // starts at the known original size.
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
  // Flipping one bit at 12345 keeps other the same size as sound, so sharing must compare content,
  // not just size.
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
  // separate holds only the first copies and the differing sound: the package without duplicates.
  for (size_t i : {0u, 1u, 3u}) separate.AddFile(entries[i].Name, entries[i].Group, entries[i].Source);
  std::string error;
  TPackStats stats;
  ASSERT_TRUE(shared.Write("", dir.File("shared"), 2, error, &stats)) << error;
  // Two entries share bytes: level2's texture reuses level1's, and level3's sound reuses level1's.
  // Since other differs from sound, it gets its own bytes.
  EXPECT_EQ(stats.SharedEntries, 2u);

  TPak pak(dir.File("shared"));
  ASSERT_EQ(pak.Files.size(), entries.size());
  // A shared entry points at the same offset as the first copy.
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
  // Works out to 18+20 + 16+20 + 2×(6+20) = 126 bytes. These are the table records of the four
  // entries present only in shared, each taken as name length plus 20. Shared and empty entries
  // add no data bytes.
  const int64_t records = int64_t(std::string("level2\\texture.dds").size() + 20) +
                          int64_t(std::string("level3\\sound.wav").size() + 20) + 2 * (6 + 20);
  EXPECT_EQ(int64_t(Read(dir.File("shared")).size()), int64_t(Read(dir.File("separate")).size()) + records);
}

namespace {
// Content shaped like a game's: runs of repeated records with some noise.
std::string GameLike(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string data;
  data.reserve(size);
  // Each round appends one record up to eight times, then one random byte. A record is cut short
  // where it would pass size, and the resize drops a random byte that overshoots.
  while (data.size() < size) {
    const std::string record = "vertex " + std::to_string(random() % 1000) + " uv " + std::to_string(random() % 97);
    for (int k = 0; k < 8 && data.size() < size; ++k) data += record.substr(0, size - data.size());
    data.push_back(static_cast<char>(random()));
  }
  data.resize(size);
  return data;
}

// StreamEntry hands the decoded entry to the callback in pieces, appended in the order given. The
// callback returns true each time. A failure's reason lands in problem.
std::string Content(TPak& pak, int index) {
  std::string out, problem;
  EXPECT_TRUE(pak.StreamEntry(index, [&out](const uint8_t* d, size_t n) {
    out.append(reinterpret_cast<const char*>(d), n);
    return true;
  }, problem)) << problem;
  return out;
}

// Volumes are numbered from 1 up to the count of VolumeSizes. Each is opened under the name the
// pak reports, and an empty string from AttachVolume counts as success.
void AttachVolumes(TPak& pak, const std::string& folder) {
  for (uint32_t k = 1; k <= pak.VolumeSizes.size(); ++k)
    EXPECT_EQ(pak.AttachVolume(k, TFileStream::Open(folder + "/" + pak.VolumeFileName(k), FileMode::ReadShared)), "")
        << k;
}
}  // namespace

// Volumes of a few KiB: every entry reads back across them, the bytes do not
// depend on the thread count, and a later build with fewer volumes leaves
// none of the earlier ones behind.
TEST(PackageBuilder, VolumesSpanEntriesAndDoNotDependOnThreads) {
  TempDir dir;
  std::vector<std::string> contents;
  TPackageBuilder builder;
  builder.AddData("SetupInfo", 0, TBytes(45, 7));
  for (int i = 0; i < 6; ++i) {
    // Even i gives 900 bytes; odd i gives 5500, 10500 and 15500, so some files exceed one
    // 8192-byte volume.
    contents.push_back(GameLike(i % 2 ? 3000 + 2500 * i : 900, static_cast<unsigned>(i)));
    const std::string path = dir.File("f" + std::to_string(i));
    WriteWholeFile(path, contents.back().data(), contents.back().size());
    builder.AddFile("data\\f" + std::to_string(i), 1, path);
  }
  std::mt19937 random(3);
  std::string noise(20000, '\0');
  for (char& c : noise) c = static_cast<char>(random());
  WriteWholeFile(dir.File("noise"), noise.data(), noise.size());
  builder.AddFile("noise.bin", 1, dir.File("noise"));
  builder.VolumeSize = 8192;
  std::vector<std::string> reference;
  for (unsigned threads : {1u, 2u}) {
    std::filesystem::create_directories(dir.File("t" + std::to_string(threads)));
    // Each thread count writes into its own folder, so the two runs' volumes cannot overwrite each
    // other.
    const std::string out = dir.File("t" + std::to_string(threads) + "/Game.exe");
    std::string error;
    ASSERT_TRUE(builder.Write("", out, threads, error)) << error;
    std::vector<std::string> files = {Read(out)};
    for (const std::string& volume : builder.Volumes) files.push_back(Read(volume));
    EXPECT_GE(builder.Volumes.size(), 3u);
    // Every volume after the main file must stay within VolumeSize.
    for (size_t k = 1; k < files.size(); ++k) EXPECT_LE(files[k].size(), 8192u);
    if (reference.empty()) reference = files;
    // The main file and each volume must match byte for byte across thread counts.
    EXPECT_EQ(files, reference) << threads << " threads";
  }
  {
    TPak pak(dir.File("t1/Game.exe"));
    ASSERT_TRUE(pak.Large());
    EXPECT_EQ(pak.VolumeFileName(1), "Game-1.bin");
    AttachVolumes(pak, dir.File("t1"));
    // Index 0 is SetupInfo, f0 to f5 are 1 to 6, and noise.bin is 7.
    EXPECT_EQ(Content(pak, 7), noise);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(Content(pak, i + 1), contents[static_cast<size_t>(i)]) << i;
    const TPakFile& spread = pak.Files[7];
    // The 20000 noise bytes must span at least three volumes: the volume holding the last stored
    // byte lies more than one past the first's.
    EXPECT_GT(pak.VolumeAt(spread.Offset + spread.StoredBytes() - 1), pak.VolumeAt(spread.Offset) + 1);
  }

  // Built again in one file: the earlier volumes go.
  builder.VolumeSize = 1 << 20;
  std::string error;
  // With 1 MiB volumes everything fits in the main file again.
  ASSERT_TRUE(builder.Write("", dir.File("t1/Game.exe"), 2, error)) << error;
  EXPECT_TRUE(builder.Volumes.empty());
  EXPECT_FALSE(std::filesystem::exists(dir.File("t1/Game-1.bin")));
  // Both the first and the fourth earlier volume must be gone, not only the first.
  EXPECT_FALSE(std::filesystem::exists(dir.File("t1/Game-4.bin")));
  TPak single(dir.File("t1/Game.exe"));
  EXPECT_EQ(single.Header.Version, PakVersionCodePage);  // small again: nothing needs the large form
}

// A file of LargeEntrySize bytes or more: the large form, compressed in
// chunks on every core (the same bytes for any thread count), and a flipped
// byte in its third chunk refused with the chunk named.
TEST(PackageBuilder, LargeFilesAreChunkedCompressedAndChecked) {
  TempDir dir;
  // One MiB and five bytes past LargeEntrySize, so the file takes the large form and ends in a
  // partial chunk.
  const std::string content = GameLike(LargeEntrySize + (1 << 20) + 5, 11);
  WriteWholeFile(dir.File("level.pak"), content.data(), content.size());
  TPackageBuilder builder;
  builder.AddData("SetupInfo", 0, TBytes(45, 7));
  builder.AddFile("level.pak", 1, dir.File("level.pak"));
  std::string first;
  for (unsigned threads : {1u, 2u}) {
    std::string error;
    TPackStats stats;
    ASSERT_TRUE(builder.Write("", dir.File("out"), threads, error, &stats)) << error;
    EXPECT_TRUE(stats.LargeForm);
    EXPECT_EQ(stats.VolumeCount, 0u);
    const std::string bytes = Read(dir.File("out"));
    if (first.empty()) first = bytes;
    // Compared with == so that a failure does not print two whole multi-megabyte strings.
    EXPECT_TRUE(bytes == first) << threads << " threads";
  }
  // The repetitive content must compress below half its size.
  EXPECT_LT(first.size(), content.size() / 2);
  uint64_t third = 0;
  {
    TPak pak(dir.File("out"));
    ASSERT_TRUE(pak.Large());
    const TPakFile& f = pak.Files[1];
    // Ceiling division gives one chunk per full PakChunkSize plus one for the remainder.
    ASSERT_EQ(f.Chunks.size(), (content.size() + PakChunkSize - 1) / PakChunkSize);
    EXPECT_EQ(f.OriginalSize, content.size());
    EXPECT_TRUE(pak.VerifyEntry(1));
    EXPECT_TRUE(Content(pak, 1) == content);
    // This assumes the chunks follow Offset in order. Skipping the stored sizes of chunks 1 and 2,
    // plus 100 bytes, lands inside chunk 3's stored bytes.
    third = f.Offset + f.Chunks[0].StoredSize + f.Chunks[1].StoredSize + 100;
  }
  std::string damaged = first;
  // XOR 0x10 flips a single bit.
  damaged[third] = static_cast<char>(damaged[third] ^ 0x10);
  WriteWholeFile(dir.File("out"), damaged.data(), damaged.size());
  TPak pak(dir.File("out"));
  std::string problem;
  EXPECT_FALSE(pak.VerifyEntry(1, &problem));
  EXPECT_NE(problem.find("level.pak"), std::string::npos) << problem;
  // The message counts chunks from 1 and names the entry.
  EXPECT_NE(problem.find("(chunk 3 of 18)"), std::string::npos) << problem;
}
