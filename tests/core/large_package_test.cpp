// The large form of the package: 64-bit positions, chunked entries, volumes.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "crc32.h"
#include "file_stream.h"
#include "package_file.h"
#include "temp_dir.h"

namespace {
// Gives the same random bytes for the same seed, so the written content and the expected content
// come out equal. Such bytes do not compress, which the raw-chunk check relies on.
std::string Noise(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(rng());
  return s;
}
// Repeated words, which compress well, cut to exactly n bytes.
std::string Text(size_t n, unsigned seed) {
  static const char* words[] = {"level ", "texture ", "sound ", "model ", "\r\n"};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) s += words[rng() % 5];
  s.resize(n);
  return s;
}

// The set identity written into every volume; volumes of a build with another identity are
// reported as belonging to another build.
const uint8_t kSetId[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};

// Appends content as a chunked entry of chunks of chunkSize bytes.
void AddChunked(TPak& pak, int index, const std::string& content, size_t chunkSize) {
  // BeginChunks opens the entry for chunks before any is appended, and the content is cut into
  // chunkSize pieces with a shorter last one. PackChunk fills stored with the bytes to write, and
  // AppendChunk takes them straight after, so stored is reused for each chunk.
  ASSERT_TRUE(pak.BeginChunks(index));
  TBytes stored;
  for (size_t at = 0; at < content.size(); at += chunkSize) {
    const size_t n = std::min(chunkSize, content.size() - at);
    const TPakChunk chunk = TPak::PackChunk(content.data() + at, n, stored);
    ASSERT_TRUE(pak.AppendChunk(index, chunk, stored.data()));
  }
}

std::string Content(TPak& pak, int index) {
  std::string out, problem;
  // Every piece the stream hands on is appended, and the callback returns true after each one.
  EXPECT_TRUE(pak.StreamEntry(index, [&out](const uint8_t* d, size_t n) {
    out.append(reinterpret_cast<const char*>(d), n);
    return true;
  }, problem)) << problem;
  return out;
}

int IndexOf(const TPak& pak, const std::string& name) {
  // Linear search by name; gives -1 when the name is absent.
  for (size_t i = 0; i < pak.Files.size(); ++i)
    if (pak.Files[i].Name == name) return static_cast<int>(i);
  return -1;
}

struct Entry {
  std::string Name;
  std::string Content;
  size_t ChunkSize;  // 0: an ordinary entry
};

// A setup file of a host and a large package; with volumeSize, its data in
// volumes "<dir>/setup-K.bin" of that size.
class LargePackage : public ::testing::Test {
 protected:
  TempDir dir;
  std::string exe = dir.File("setup.exe");
  std::string Volume(uint32_t k) const { return dir.File("setup-" + std::to_string(k) + ".bin"); }

  // The host is 15 bytes, which the reader later reports as HostSize. The package is appended
  // after it; with a volume size, its data go to volume files created on demand.
  // WriteLargeDirectory comes after all entries.
  void Write(const std::vector<Entry>& entries, uint64_t volumeSize) {
    const std::string host = "MZ host program";
    ASSERT_TRUE(WriteWholeFile(exe, host.data(), host.size()));
    TPak pak(exe, /*append=*/true);
    ASSERT_TRUE(pak.IsOpen());
    pak.UseLargeForm("setup", kSetId);
    if (volumeSize)
      pak.WriteToVolumes(volumeSize, [this](uint32_t k) -> std::unique_ptr<TStream> {
        return TFileStream::Open(Volume(k), FileMode::Create);
      });
    for (const Entry& e : entries) {
      const int i = pak.AddEntry(e.Name, "", 1);
      if (e.ChunkSize)
        AddChunked(pak, i, e.Content, e.ChunkSize);
      else
        ASSERT_TRUE(pak.WriteEntryFromBuffer(i, e.Content.data(), e.Content.size()));
    }
    ASSERT_TRUE(pak.WriteLargeDirectory());
  }

  // Opens the setup file and attaches every volume found under its name.
  std::unique_ptr<TPak> Open() {
    auto pak = std::make_unique<TPak>(exe);
    // VolumeSizes is filled when the package opens, so its count says which volume files to look
    // for. A file that cannot be opened is skipped, and that volume stays unattached.
    for (uint32_t k = 1; k <= pak->VolumeSizes.size(); ++k) {
      std::unique_ptr<TStream> stream = TFileStream::Open(Volume(k), FileMode::ReadShared);
      if (stream) {
        EXPECT_EQ(pak->AttachVolume(k, std::move(stream)), "") << k;
      }
    }
    return pak;
  }
};

// Bytes of a stream beyond 4 GiB without the disk space: everything before
// Base reads as zeros, what is written at or after it is kept.
class SparseStream : public TStream {
 public:
  // base_ virtual zero bytes come before the stored ones, so Size starts at base_, and a 5 GiB
  // stream costs only what is written after it.
  explicit SparseStream(int64_t base) : base_(base) {}
  size_t Read(void* dest, size_t count) override {
    auto* to = static_cast<uint8_t*>(dest);
    size_t done = 0;
    while (done < count && pos_ < Size()) {
      to[done++] = pos_ < base_ ? 0 : static_cast<uint8_t>(bytes_[static_cast<size_t>(pos_ - base_)]);
      ++pos_;
    }
    return done;
  }
  size_t Write(const void* src, size_t count) override {
    // Writes before base_ are refused with 0 bytes written, since those bytes are not stored.
    if (pos_ < base_) return 0;
    const size_t at = static_cast<size_t>(pos_ - base_);
    // A write past the stored end grows bytes_; any gap is filled with zeros.
    if (bytes_.size() < at + count) bytes_.resize(at + count);
    std::memcpy(&bytes_[at], src, count);
    pos_ += static_cast<int64_t>(count);
    return count;
  }
  bool Seek(int64_t position) override {
    pos_ = position;
    // Any position is accepted; only a negative one reports failure.
    return position >= 0;
  }
  int64_t Position() override { return pos_; }
  int64_t Size() override { return base_ + static_cast<int64_t>(bytes_.size()); }
  bool Truncate(int64_t) override { return false; }
  bool Flush() override { return true; }

 private:
  int64_t base_, pos_ = 0;
  std::string bytes_;
};

// Hands reads and writes on to a stream someone else owns.
class Borrowed : public TStream {
 public:
  // TPak takes its stream by unique_ptr. This wrapper lets it own something while the test keeps
  // the real stream alive to open it again.
  explicit Borrowed(TStream& s) : s_(s) {}
  size_t Read(void* d, size_t n) override { return s_.Read(d, n); }
  size_t Write(const void* d, size_t n) override { return s_.Write(d, n); }
  bool Seek(int64_t p) override { return s_.Seek(p); }
  int64_t Position() override { return s_.Position(); }
  int64_t Size() override { return s_.Size(); }
  bool Truncate(int64_t n) override { return s_.Truncate(n); }
  bool Flush() override { return s_.Flush(); }

 private:
  TStream& s_;
};
}  // namespace

TEST_F(LargePackage, OneFileRoundTripWithChunkedAndOrdinaryEntries) {
  const std::vector<Entry> entries = {{"SetupInfo", Text(300, 1), 0},
                                      {"big.pak", Text(50000, 2), 4096},
                                      {"noise.bin", Noise(9000, 3), 1000},
                                      {"empty.txt", "", 0}};
  Write(entries, 0);
  auto pak = Open();
  ASSERT_TRUE(pak->Header.HasMagic());
  ASSERT_TRUE(pak->Large());
  EXPECT_EQ(pak->Header.HostSize, 15u);
  EXPECT_TRUE(pak->VolumeSizes.empty());
  ASSERT_EQ(pak->Files.size(), entries.size());
  for (const Entry& e : entries) {
    const int i = IndexOf(*pak, e.Name);
    ASSERT_GE(i, 0) << e.Name;
    EXPECT_EQ(Content(*pak, i), e.Content) << e.Name;
    // The empty entry is not verified, and its whole read may report false, which the next check
    // allows.
    if (!e.Content.empty()) {
      EXPECT_TRUE(pak->VerifyEntry(i)) << e.Name;
    }
    TBytes whole;
    EXPECT_EQ(pak->ReadEntryData(i, whole) || e.Content.empty(), true) << e.Name;
    EXPECT_EQ(std::string(whole.begin(), whole.end()), e.Content) << e.Name;
  }
  const TPakFile& big = pak->Files[IndexOf(*pak, "big.pak")];
  // 50,000 bytes at 4,096 per chunk give twelve full chunks and one of 848.
  EXPECT_EQ(big.Chunks.size(), 13u);
  // Text compresses, so the stored size is below the original size.
  EXPECT_LT(big.StoredSize, big.OriginalSize);
  // Noise does not shrink: each chunk is kept as it is.
  for (const TPakChunk& c : pak->Files[IndexOf(*pak, "noise.bin")].Chunks) EXPECT_TRUE(c.Raw());
}

TEST_F(LargePackage, EntriesAndChunksSpanVolumes) {
  // Volumes of 4 KiB (4,056 payload bytes): the 10,000-byte entry spans
  // three volumes, and chunks of 1,500 bytes cross the boundaries.
  const std::vector<Entry> entries = {{"SetupInfo", Text(200, 1), 0},
                                      {"spread.bin", Noise(10000, 2), 0},
                                      {"chunked.bin", Noise(7000, 3), 1500},
                                      {"tail.txt", Text(3000, 4), 0}};
  Write(entries, 4096);
  std::string setup;
  ASSERT_TRUE(ReadWholeFile(exe, setup));
  auto pak = Open();
  ASSERT_TRUE(pak->Large());
  ASSERT_GE(pak->VolumeSizes.size(), 5u);
  ASSERT_TRUE(pak->VolumesAttached());
  for (uint32_t k = 1; k <= pak->VolumeSizes.size(); ++k) {
    std::string volume;
    ASSERT_TRUE(ReadWholeFile(Volume(k), volume));
    EXPECT_LE(volume.size(), 4096u);
  }
  const TPakFile& spread = pak->Files[IndexOf(*pak, "spread.bin")];
  // VolumeAt maps a package position to its volume number: spread.bin starts in volume 1, and its
  // last byte lies in volume 3.
  EXPECT_EQ(pak->VolumeAt(spread.Offset), 1u);
  EXPECT_EQ(pak->VolumeAt(spread.Offset + spread.StoredBytes() - 1), 3u);
  for (const Entry& e : entries) EXPECT_EQ(Content(*pak, IndexOf(*pak, e.Name)), e.Content) << e.Name;
}

TEST_F(LargePackage, WrongVolumesAreNamedBeforeAnythingIsRead) {
  Write({{"a.bin", Noise(6000, 1), 0}, {"b.bin", Noise(6000, 2), 1000}}, 4096);
  std::string second, third;
  // Volume 2 is a full 4,096 bytes, as the truncated case below shows with 4095 of 4096.
  ASSERT_TRUE(ReadWholeFile(Volume(2), second));
  ASSERT_TRUE(ReadWholeFile(Volume(3), third));
  // The same setup built again: the same layout, another set.
  TempDir other;
  {
    const std::string otherExe = other.File("setup.exe");
    ASSERT_TRUE(WriteWholeFile(otherExe, "MZ host program", 15));
    TPak pak(otherExe, true);
    // The same layout and the same first entry, but a set identity that differs in its first byte.
    uint8_t id[16] = {};
    id[0] = 99;
    pak.UseLargeForm("setup", id);
    pak.WriteToVolumes(4096, [&](uint32_t k) -> std::unique_ptr<TStream> {
      return TFileStream::Open(other.File("setup-" + std::to_string(k) + ".bin"), FileMode::Create);
    });
    ASSERT_TRUE(pak.WriteEntryFromBuffer(pak.AddEntry("a.bin", "", 1), Noise(6000, 1).data(), 6000));
    ASSERT_TRUE(pak.WriteLargeDirectory());
  }
  TPak pak(exe);
  ASSERT_TRUE(pak.Large());
  // Volume names come from the name given to UseLargeForm and the volume number.
  ASSERT_EQ(pak.VolumeFileName(2), "setup-2.bin");
  struct Case {
    const char* What;
    std::string Bytes;
    const char* Problem;
  } cases[] = {
      {"swapped", third, "is volume 3, not volume 2"},
      {"truncated", second.substr(0, second.size() - 1), "is incomplete: 4095 of 4096 bytes"},
      {"another build", [&] {
         std::string b;
         EXPECT_TRUE(ReadWholeFile(other.File("setup-2.bin"), b));
         return b;
       }(), "belongs to another build of the setup"},
      {"not a volume", "MZ something else entirely, long enough for a header", "is not a volume of a setup"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pak.AttachVolume(2, std::make_unique<TMemoryStream>(c.Bytes)), c.Problem) << c.What;
  // A null stream stands for a volume file that could not be opened.
  EXPECT_EQ(pak.AttachVolume(2, nullptr), "cannot be opened");
  // There is no volume 9, whatever its bytes.
  EXPECT_EQ(pak.AttachVolume(9, std::make_unique<TMemoryStream>(second)), "is not a volume of this setup");
  // A missing volume: nothing that lies in it can be read.
  EXPECT_FALSE(pak.VolumesAttached());
  // a.bin holds 6,000 bytes, but volume 1 carries only 4,056 payload bytes. Entry 0 therefore
  // reaches into volume 2 and cannot be verified.
  EXPECT_FALSE(pak.VerifyEntry(0));
  // Only after every refusal does the right volume 2 attach, with an empty message.
  EXPECT_EQ(pak.AttachVolume(2, std::make_unique<TMemoryStream>(second)), "");
}

TEST_F(LargePackage, AFlippedByteInTheThirdChunkIsNamed) {
  const std::string content = Text(30000, 7);
  // 30,000 bytes at 4,096 per chunk make eight chunks, the last one of 1,328 bytes.
  Write({{"SetupInfo", "info", 0}, {"levels.pak", content, 4096}}, 0);
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(exe, bytes));
  uint64_t third = 0;
  {
    // Scoped so that this reader closes the file before it is rewritten.
    TPak pak(exe);
    const TPakFile& f = pak.Files[1];
    // Skipping the stored sizes of chunks 1 and 2 puts the flipped byte 5 bytes into the stored
    // data of chunk 3.
    third = f.Offset + f.Chunks[0].StoredSize + f.Chunks[1].StoredSize + 5;
  }
  bytes[third] = static_cast<char>(bytes[third] ^ 0x20);
  ASSERT_TRUE(WriteWholeFile(exe, bytes.data(), bytes.size()));
  TPak pak(exe);
  std::string problem;
  EXPECT_FALSE(pak.VerifyEntry(1, &problem));
  EXPECT_EQ(problem, "the data of levels.pak in the setup package is damaged (chunk 3 of 8)");
  // What streaming hands on before the damage is the first two chunks only.
  size_t handed = 0;
  EXPECT_FALSE(pak.StreamEntry(1, [&](const uint8_t*, size_t n) {
    handed += n;
    return true;
  }, problem));
  // Streaming stops at the damaged chunk, after the two chunks of 4,096 original bytes that come
  // before it.
  EXPECT_EQ(handed, 2u * 4096);
  // The damage stays within levels.pak: entry 0 still verifies.
  EXPECT_TRUE(pak.VerifyEntry(0));
}

TEST_F(LargePackage, DamagedTablesAreNoPackage) {
  Write({{"a.txt", Text(500, 1), 0}, {"b.bin", Text(9000, 2), 2048}}, 0);
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(exe, bytes));
  uint64_t tableOffset = 0;
  // The last 8 bytes hold the table's position, copied in host byte order.
  std::memcpy(&tableOffset, &bytes[bytes.size() - 8], 8);
  // Every byte of the table and of the header's position.
  for (size_t at = static_cast<size_t>(tableOffset); at < bytes.size(); ++at) {
    if (at >= bytes.size() - 16 && at < bytes.size() - 8) continue;  // magic and version: covered elsewhere
    std::string damaged = bytes;
    // One bit is flipped at each position; every damaged copy must give no magic and no entries.
    damaged[at] = static_cast<char>(damaged[at] ^ 0x01);
    TPak pak(std::make_unique<TMemoryStream>(damaged), true);
    EXPECT_FALSE(pak.Header.HasMagic()) << at;
    EXPECT_TRUE(pak.Files.empty()) << at;
  }
}

TEST(LargePackageBeyond4GiB, PositionsBeyond4GiBRoundTripAndTheSmallFormRefusesThem) {
  // 5 GiB plus 123 bytes of host, so even the first entry starts beyond 4 GiB.
  const int64_t host = (int64_t(5) << 30) + 123;  // a 5 GiB setup program
  SparseStream file(host);
  file.Seek(0);
  const std::string a = Text(5000, 1), b = Noise(3000, 2);
  {
    // Borrowed lets the package own a wrapper while file outlives it, so the second TPak reads
    // what the first one wrote.
    TPak pak(std::make_unique<Borrowed>(file), false);
    // The host size is the stream's size when the package opens: the whole sparse prefix.
    EXPECT_EQ(pak.Header.HostSize, uint64_t(host));
    pak.UseLargeForm("setup", kSetId);
    ASSERT_TRUE(pak.WriteEntryFromBuffer(pak.AddEntry("a.txt", "", 1), a.data(), a.size()));
    const int i = pak.AddEntry("b.bin", "", 1);
    AddChunked(pak, i, b, 1024);
    ASSERT_TRUE(pak.WriteLargeDirectory());
  }
  TPak pak(std::make_unique<Borrowed>(file), true);
  ASSERT_TRUE(pak.Large());
  EXPECT_EQ(pak.Header.HostSize, uint64_t(host));
  ASSERT_EQ(pak.Files.size(), 2u);
  EXPECT_EQ(pak.Files[0].Offset, uint64_t(host));
  EXPECT_GT(pak.Files[1].Offset, uint64_t(UINT32_MAX));
  EXPECT_EQ(Content(pak, 0), a);
  EXPECT_EQ(Content(pak, 1), b);

  // The small form cannot point there: the write is refused, not wrapped.
  SparseStream small(host);
  // A fresh sparse stream with the same host size, written in the small form.
  TPak old(std::make_unique<Borrowed>(small), false);
  EXPECT_FALSE(old.WriteEntryFromBuffer(old.AddEntry("a.txt", "", 1), a.data(), a.size()));
  EXPECT_THROW(old.WriteDirectory(), EPakError);
}

TEST(LargePackageForm, TheSmallFormRefusesWhatItCannotHold) {
  // raw keeps a view of the stream after it moves into the package, so the test can check that
  // nothing was written.
  TMemoryStream* raw = nullptr;
  auto stream = std::make_unique<TMemoryStream>();
  raw = stream.get();
  TPak pak(std::move(stream), false);
  const int i = pak.AddEntry("chunked.bin", "", 1);
  // A chunk added by hand; the small form has no place for chunks.
  pak.Files[i].Chunks.push_back(TPakChunk{1, 1, 0});
  EXPECT_THROW(pak.WriteDirectory(), EPakError);
  EXPECT_EQ(raw->Size(), 0);
}

TEST_F(LargePackage, TheSmallFormsWriterRefusesALargePackage) {
  // A large-form package has to be written with WriteLargeDirectory; the small form's
  // WriteDirectory throws for it.
  ASSERT_TRUE(WriteWholeFile(exe, "MZ", 2));
  TPak pak(exe, true);
  pak.UseLargeForm("setup", kSetId);
  ASSERT_TRUE(pak.WriteEntryFromBuffer(pak.AddEntry("a.txt", "", 1), "abc", 3));
  EXPECT_THROW(pak.WriteDirectory(), EPakError);
}
