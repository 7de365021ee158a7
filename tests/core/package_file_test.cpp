#include <gtest/gtest.h>

#include <random>

#include "crc32.h"
#include "package_file.h"
#include "temp_dir.h"
#include "ui_hooks.h"

namespace {
std::string Text(size_t n, unsigned seed) {
  static const char* words[] = {"setup ", "game ", "archive ", "level ", "texture ", "\r\n", "sound "};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) s += words[rng() % 7];
  s.resize(n);
  return s;
}
std::string Noise(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = char(rng());
  return s;
}

struct Entry {
  std::string name;
  uint16_t group;
  std::string content;
};

// Writes a package onto a host file (empty host for a stand-alone package).
void WritePackage(const std::string& path, const std::string& host, const std::vector<Entry>& entries) {
  ASSERT_TRUE(WriteWholeFile(path, host.data(), host.size()));
  TPak pak(path, /*append=*/true, /*create=*/false);
  ASSERT_TRUE(pak.IsOpen());
  EXPECT_EQ(pak.Header.HostSize, host.size());
  for (const Entry& e : entries) {
    int i = pak.AddEntry(e.name, "", e.group);
    if (e.content.empty())
      pak.Files[i].Offset = static_cast<uint32_t>(pak.FileSize());
    else
      ASSERT_TRUE(pak.WriteEntryFromBuffer(i, e.content.data(), e.content.size()));
  }
  ASSERT_TRUE(pak.WriteDirectory());
  pak.Close();
}

std::string Str(const TBytes& b) { return std::string(b.begin(), b.end()); }

// A stand-alone package of one entry whose stored bytes are given as they are
// (deflated or not), with a CRC that matches them.
void WriteStoredEntry(const std::string& path, const std::string& name, uint16_t group, const TBytes& stored,
                      uint32_t originalSize) {
  ASSERT_TRUE(WriteWholeFile(path, "", 0));
  TPak pak(path, true, false);
  int i = pak.AddEntry(name, "", group);
  pak.Files[i].OriginalSize = originalSize;
  pak.Files[i].StoredSize = uint32_t(stored.size());
  pak.Files[i].CRC = CRC32Of(stored.data(), stored.size());
  ASSERT_TRUE(pak.WritePackedEntry(i, stored));
  ASSERT_TRUE(pak.WriteDirectory());
}

class RecordMessages {
 public:
  RecordMessages() {
    previous_ = SetMessageHandler([this](const std::string& t, const std::string& c, MessageButtons) {
      texts.push_back(c + "|" + t);
      return MessageAnswer::Ok;
    });
  }
  ~RecordMessages() { SetMessageHandler(previous_); }
  std::vector<std::string> texts;

 private:
  MessageHandler previous_;
};

class PakFileTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path = dir.File("setup.exe");
  std::vector<Entry> entries = {
      {"SetupInfo", 0, Text(300, 1)},     {"CompiledLines", 0, Text(5000, 2)},
      {"bin\\game.exe", 1, Noise(4000, 3)}, {"readme.txt", 1, Text(20000, 4)},
      {"data\\level1.dat", 2, Text(70000, 5)}, {"empty.txt", 2, ""},
      {"setupinfo", 3, "other group"},
  };
};
}  // namespace

TEST_F(PakFileTest, WritesAndReadsBackOnAHost) {
  const std::string host = "MZ" + Noise(1000, 9);
  WritePackage(path, host, entries);
  TPak pak(path);
  ASSERT_TRUE(pak.Header.HasMagic());
  EXPECT_EQ(pak.Header.Version, 1);
  EXPECT_EQ(pak.Header.HostSize, host.size());
  ASSERT_EQ(pak.Files.size(), entries.size());
  EXPECT_EQ(pak.Files[0].Offset, host.size());  // the first entry starts right after the host
  for (size_t i = 0; i < entries.size(); ++i) {
    const TPakFile& f = pak.Files[i];
    EXPECT_EQ(f.Name, entries[i].name);
    EXPECT_EQ(f.Group, entries[i].group);
    EXPECT_EQ(f.OriginalSize, entries[i].content.size());
    TBytes data;
    if (entries[i].content.empty()) {
      EXPECT_FALSE(pak.ReadEntryData(int(i), data));  // size 0 reads as nothing
      EXPECT_FALSE(pak.VerifyEntry(int(i)));
    } else {
      ASSERT_TRUE(pak.ReadEntryData(int(i), data)) << f.Name;
      EXPECT_EQ(Str(data), entries[i].content);
      EXPECT_TRUE(pak.VerifyEntry(int(i)));
    }
  }
  // Noise does not compress: stored as it is, CRC over the content.
  EXPECT_EQ(pak.Files[2].StoredSize, 0u);
  EXPECT_EQ(pak.Files[2].CRC, CRC32Of(entries[2].content.data(), 4000));
  EXPECT_GT(pak.Files[3].StoredSize, 0u);
  EXPECT_LT(pak.Files[3].StoredSize, 20000u);
  EXPECT_EQ(pak.CountGroupedEntries(), 5);
  EXPECT_EQ(pak.CountEntriesInGroup(2), 2);
  EXPECT_FALSE(pak.VerifyEntry(-1));
  EXPECT_FALSE(pak.VerifyEntry(int(entries.size())));
}

TEST_F(PakFileTest, ReadFileByNameIgnoresCaseButNotGroup) {
  entries.push_back({"SETUPINFO", 0, "second"});
  WritePackage(path, "", entries);
  TPak pak(path);
  TBytes data;
  uint32_t size = 99;
  ASSERT_TRUE(pak.ReadFileByName("setupinfo", 0, data, size));
  EXPECT_EQ(Str(data), entries[0].content);  // the first in table order wins
  EXPECT_EQ(size, 300u);
  ASSERT_TRUE(pak.ReadFileByName("SetupInfo", 3, data, size));
  EXPECT_EQ(Str(data), "other group");
  EXPECT_FALSE(pak.ReadFileByName("SetupInfo", 7, data, size));
  EXPECT_EQ(size, 0u);
  // Size is reported even when the content is nothing.
  EXPECT_FALSE(pak.ReadFileByName("EMPTY.TXT", 2, data, size));
  EXPECT_EQ(size, 0u);
}

TEST_F(PakFileTest, GroupWalks) {
  WritePackage(path, "", entries);
  TPak pak(path);
  uint32_t size;
  std::string name;
  TBytes data;
  std::vector<std::string> seen;
  bool got = pak.FindFirstInGroup(1, size, true, name, data);
  while (!name.empty()) {
    EXPECT_TRUE(got);
    seen.push_back(name);
    got = pak.FindNextInGroup(1, size, true, name, data);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"bin\\game.exe", "readme.txt"}));
  int cursor = pak.Cursor;
  EXPECT_FALSE(pak.FindNextInGroup(1, size, true, name, data));  // the end again
  EXPECT_EQ(name, "");
  EXPECT_EQ(pak.Cursor, cursor);

  // Without loading: names and sizes only.
  EXPECT_FALSE(pak.FindFirstInGroup(2, size, false, name, data));
  EXPECT_EQ(name, "data\\level1.dat");
  EXPECT_EQ(size, 70000u);

  int index = -1;
  std::vector<int> indexes;
  for (bool ok = pak.FirstIndexInGroup(2, index); ok; ok = pak.NextIndexInGroup(2, index)) indexes.push_back(index);
  EXPECT_EQ(indexes, (std::vector<int>{4, 5}));
  indexes.clear();
  pak.ForEachInGroup(0, [&](int i) { indexes.push_back(i); });
  EXPECT_EQ(indexes, (std::vector<int>{0, 1}));
  pak.ForEachInGroup(0, nullptr);
}

TEST_F(PakFileTest, FlippingAnyByteFailsExactlyThatEntry) {
  WritePackage(path, "HOST", entries);
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  TPak clean(path);
  const std::vector<TPakFile> files = clean.Files;
  clean.Close();
  std::mt19937 rng(42);
  for (size_t target = 0; target < files.size(); ++target) {
    const TPakFile& f = files[target];
    uint32_t n = f.StoredSize ? f.StoredSize : f.OriginalSize;
    if (n == 0) continue;
    for (int trial = 0; trial < 8; ++trial) {
      std::string damaged = bytes;
      size_t pos = f.Offset + rng() % n;
      damaged[pos] = char(damaged[pos] ^ (1 + rng() % 255));
      ASSERT_TRUE(WriteWholeFile(path, damaged.data(), damaged.size()));
      RecordMessages quiet;
      TPak pak(path);
      for (size_t i = 0; i < files.size(); ++i) {
        if (files[i].OriginalSize == 0) continue;
        EXPECT_EQ(pak.VerifyEntry(int(i)), i != target) << "flipped byte " << pos << " of " << f.Name;
      }
    }
  }
}

// Every byte of every entry, flipped on its own, fails exactly that entry.
TEST(PakFlip, EveryByteOfEveryEntry) {
  auto mem = std::make_unique<TMemoryStream>("HOST");
  TPak writer(std::move(mem), false);
  const std::vector<std::string> contents = {Text(900, 1), Noise(150, 2), Text(2000, 3), "x"};
  for (size_t i = 0; i < contents.size(); ++i) {
    int at = writer.AddEntry("e" + std::to_string(i), "", uint16_t(i));
    ASSERT_TRUE(writer.WriteEntryFromBuffer(at, contents[i].data(), contents[i].size()));
  }
  ASSERT_TRUE(writer.WriteDirectory());
  const std::string bytes = static_cast<TMemoryStream*>(writer.Stream())->Bytes();
  const std::vector<TPakFile> files = writer.Files;
  RecordMessages quiet;
  size_t flips = 0;
  for (size_t target = 0; target < files.size(); ++target) {
    const TPakFile& f = files[target];
    const uint32_t n = f.StoredSize ? f.StoredSize : f.OriginalSize;
    for (uint32_t k = 0; k < n; ++k) {
      std::string damaged = bytes;
      damaged[f.Offset + k] = char(~damaged[f.Offset + k]);
      TPak pak(std::make_unique<TMemoryStream>(std::move(damaged)), true);
      ASSERT_EQ(pak.Files.size(), files.size());
      for (size_t i = 0; i < files.size(); ++i) {
        bool ok = false;
        try {
          ok = pak.VerifyEntry(int(i));
        } catch (const EPakError&) {
        }
        ASSERT_EQ(ok, i != target) << "byte " << k << " of entry " << target;
      }
      ++flips;
    }
  }
  EXPECT_GT(flips, 600u);  // every stored byte of the four entries
}

TEST_F(PakFileTest, ForeignAndDamagedFilesGiveAnEmptyTable) {
  WritePackage(path, "", entries);
  std::string good;
  ASSERT_TRUE(ReadWholeFile(path, good));
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"not a package", Text(5000, 7)},
      {"shorter than a header", "TNPF"},
      {"empty", ""},
      {"table cut short", good.substr(0, good.size() - 40) + good.substr(good.size() - 16)},
      {"table offset past the end", [&] {
         std::string s = good;
         s[s.size() - 1] = char(0x7F);
         return s;
       }()},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(WriteWholeFile(path, c.bytes.data(), c.bytes.size()));
    TPak pak(path);
    EXPECT_FALSE(pak.Header.HasMagic()) << c.what;
    EXPECT_TRUE(pak.Files.empty()) << c.what;
  }
  TPak missing(dir.File("no-such-file"));
  EXPECT_FALSE(missing.IsOpen());
  EXPECT_TRUE(missing.Files.empty());
}

TEST_F(PakFileTest, EntriesPointingOutsideTheFileFail) {
  WritePackage(path, "", entries);
  TPak pak(path);
  pak.Files[3].Offset = 0xFFFFFF00u;
  pak.Files[4].StoredSize = 0xFFFFFFF0u;
  EXPECT_FALSE(pak.VerifyEntry(3));
  EXPECT_FALSE(pak.VerifyEntry(4));
  EXPECT_TRUE(pak.VerifyEntry(1));
}

TEST_F(PakFileTest, WrongOriginalSizeShowsDecompSizeMessage) {
  WritePackage(path, "", entries);
  TPak pak(path);
  pak.Files[3].OriginalSize = 19999;  // one short of what the stream holds
  pak.Files[1].OriginalSize = 6000;   // more than the stream holds
  RecordMessages messages;
  TBytes data;
  EXPECT_FALSE(pak.ReadEntryData(3, data));
  EXPECT_FALSE(pak.VerifyEntry(1));
  ASSERT_EQ(messages.texts.size(), 2u);
  EXPECT_EQ(messages.texts[0], "Error|readme.txt\r\rError: DecompSize - 20000 OrigSize - 19999");
  EXPECT_EQ(messages.texts[1], "Error|CompiledLines\r\rError: DecompSize - 5000 OrigSize - 6000");
  // A record announcing far more than its stream can hold is refused
  // without allocating what it announces.
  pak.Files[3].OriginalSize = 4000000000u;
  EXPECT_FALSE(pak.ReadEntryData(3, data));
  EXPECT_TRUE(data.empty());
  ASSERT_EQ(messages.texts.size(), 3u);
  EXPECT_EQ(messages.texts[2], "Error|readme.txt\r\rError: DecompSize - 20000 OrigSize - 4000000000");
}

TEST_F(PakFileTest, ReadsInAnyOrderGiveEachEntrysOwnContent) {
  WritePackage(path, "", entries);
  TPak pak(path);
  // Largest first, then smaller ones: the reused buffers must not leak the
  // larger entry's tail into a smaller one's size or content.
  for (int i : {4, 3, 0, 2, 4, 1}) {
    size_t size = 0;
    const uint8_t* data = pak.EntryContent(i, size);
    ASSERT_NE(data, nullptr) << i;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), size), entries[size_t(i)].content) << i;
  }
  size_t size = 1;
  EXPECT_EQ(pak.EntryContent(5, size), nullptr);  // size 0
  EXPECT_EQ(size, 0u);
}

TEST_F(PakFileTest, TruncatedStreamReportsHowFarItGot) {
  WritePackage(path, "", entries);
  TBytes stored;
  {
    TPak pak(path);
    ASSERT_TRUE(pak.ReadStoredData(3, stored));
  }
  // The same record over the first half of its stream, with a CRC that matches.
  WriteStoredEntry(path, "readme.txt", 1, TBytes(stored.begin(), stored.begin() + stored.size() / 2), 20000);
  TPak pak(path);
  RecordMessages messages;
  EXPECT_FALSE(pak.VerifyEntry(0));
  ASSERT_EQ(messages.texts.size(), 1u);
  const std::string prefix = "Error|readme.txt\r\rError: DecompSize - ";
  ASSERT_EQ(messages.texts[0].rfind(prefix, 0), 0u) << messages.texts[0];
  const long got = std::stol(messages.texts[0].substr(prefix.size()));
  EXPECT_GT(got, 0);
  EXPECT_LT(got, 20000);
}

TEST_F(PakFileTest, RejectedStreamWithMatchingCrcRaises) {
  WriteStoredEntry(path, "bad", 0, {0x78, 0xDA, 0xFF, 0xFF, 0xFF, 0x00, 0x11}, 100);
  TPak pak(path);
  EXPECT_THROW(pak.VerifyEntry(0), EPakError);
}

TEST_F(PakFileTest, LargeEntryBoundary) {
  // 70 MiB is stored raw and never checked; one byte less is compressed and checked.
  std::string big(LargeEntrySize, 'z');
  std::string justBelow(LargeEntrySize - 1, 'z');
  const std::string source = dir.File("big.bin");
  ASSERT_TRUE(WriteWholeFile(source, big.data(), big.size()));
  ASSERT_TRUE(WriteWholeFile(path, "", 0));
  {
    TPak pak(path, true, false);
    ASSERT_TRUE(pak.WriteEntryFromBuffer(pak.AddEntry("below", "", 1), justBelow.data(), justBelow.size()));
    ASSERT_TRUE(pak.WriteEntryFromBuffer(pak.AddEntry("buffer", "", 1), big.data(), big.size()));
    ASSERT_TRUE(pak.WriteEntryFromSource(pak.AddEntry("file", source, 1)));
    ASSERT_TRUE(pak.WriteDirectory());
  }
  big.clear();
  TPak pak(path);
  ASSERT_EQ(pak.Files.size(), 3u);
  EXPECT_GT(pak.Files[0].StoredSize, 0u);
  EXPECT_LT(pak.Files[0].StoredSize, 1000000u);
  EXPECT_EQ(pak.Files[1].StoredSize, 0u);
  EXPECT_EQ(pak.Files[1].OriginalSize, LargeEntrySize);
  EXPECT_EQ(pak.Files[2].StoredSize, 0u);
  EXPECT_EQ(pak.Files[2].CRC, 0u);  // taken from a file: no checksum
  EXPECT_EQ(pak.Files[2].Offset, pak.Files[1].Offset + LargeEntrySize);
  EXPECT_TRUE(pak.VerifyEntry(0));
  EXPECT_TRUE(pak.VerifyEntry(2));
  // Large entries pass even when damaged: they are never read.
  pak.Files[2].Offset = 0xFFFFFFF0u;
  EXPECT_TRUE(pak.VerifyEntry(2));
}

TEST_F(PakFileTest, FailedWritesAreReported) {
  ASSERT_TRUE(WriteWholeFile(path, "host", 4));
  TPak pak(path, true, false);
  const std::string data = Text(10000, 11);
  int i = pak.AddEntry("a", "", 1);
  FileFaults::FailWriteAt(1, 10);
  EXPECT_FALSE(pak.WriteEntryFromBuffer(i, data.data(), data.size()));
  EXPECT_FALSE(pak.WriteDirectory());
  FileFaults::Disarm();
  EXPECT_FALSE(pak.WriteEntryFromBuffer(5, data.data(), data.size()));
  EXPECT_FALSE(pak.WriteEntryFromBuffer(i, nullptr, 0));
  EXPECT_THROW(pak.WriteEntryFromSource(pak.AddEntry("b", dir.File("missing"), 1)), EPakError);
}

TEST(PakPack, SameInputSameBytesAndRawWhenNotSmaller) {
  const std::string text = Text(100000, 3);
  TPakFile a, b;
  EXPECT_EQ(TPak::Pack(text.data(), text.size(), a), TPak::Pack(text.data(), text.size(), b));
  EXPECT_EQ(a.CRC, b.CRC);
  EXPECT_GT(a.StoredSize, 0u);
  const std::string one = "x";  // a zlib stream of one byte is longer than the byte
  TPakFile c;
  TBytes packed = TPak::Pack(one.data(), 1, c);
  EXPECT_EQ(c.StoredSize, 0u);
  EXPECT_EQ(Str(packed), "x");
  TPakFile d;
  EXPECT_TRUE(TPak::Pack(nullptr, 0, d).empty());
  EXPECT_EQ(d.OriginalSize, 0u);
}

// A setup signed after it was built: the certificate table follows the
// package, after zero padding, and the PE headers' security directory points
// at it. The package is found just before the table.
TEST_F(PakFileTest, SignedProgramsKeepTheirPackageBeforeTheCertificateTable) {
  // A host with the PE headers the lookup reads (PE32+, 16 directories).
  std::string host = "MZ" + std::string(0x7E, '\0') + std::string("PE\0\0", 4) + std::string(0x200, '\0');
  auto put32 = [](std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
  };
  put32(host, 0x3C, 0x80);
  host[0x80 + 20] = static_cast<char>(0xF0);  // optional header size
  host[0x98] = 0x0B;
  host[0x99] = 0x02;                          // PE32+
  host[0x98 + 108] = 16;                      // directories
  const size_t securityEntry = 0x98 + 112 + 8 * 4;

  struct TCase {
    const char* Name;
    std::string Padding;  // between the package and the certificate table
    std::string After;    // after the certificate table
    bool Found;
  };
  const std::vector<TCase> cases = {
      {"no padding", "", "", true},
      {"padded with zeros", std::string(5, '\0'), "", true},
      {"seven zeros, the most a signer adds", std::string(7, '\0'), "", true},
      {"eight zeros", std::string(8, '\0'), "", false},
      {"padding that is not zeros", "xyz", "", false},
      // Whatever follows the table is not looked at: the package is still
      // the one before it.
      {"table not at the end", "", "tail", true},
  };
  const std::string certificates = std::string("\x10\x00\x00\x00\x00\x02\x02\x00", 8) + Noise(800, 11);
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    WritePackage(path, host, entries);
    std::string file;
    ASSERT_TRUE(ReadWholeFile(path, file));
    file += c.Padding;
    put32(file, securityEntry, static_cast<uint32_t>(file.size()));
    put32(file, securityEntry + 4, static_cast<uint32_t>(certificates.size()));
    file += certificates + c.After;
    ASSERT_TRUE(WriteWholeFile(path, file.data(), file.size()));

    TPak pak(path);
    EXPECT_EQ(pak.Header.HasMagic(), c.Found);
    if (!c.Found) {
      EXPECT_TRUE(pak.Files.empty());
      continue;
    }
    ASSERT_EQ(pak.Files.size(), entries.size());
    EXPECT_EQ(pak.PackageEnd(),
              static_cast<int64_t>(file.size() - c.After.size() - certificates.size() - c.Padding.size()));
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].content.empty()) continue;
      TBytes data;
      ASSERT_TRUE(pak.ReadEntryData(static_cast<int>(i), data)) << entries[i].name;
      EXPECT_EQ(Str(data), entries[i].content);
    }
  }
}

// The signature does not cover the certificate table itself: a package
// stuffed into an enlarged table of a signed program, or appended after the
// table, keeps the signature valid and must never be read.
TEST_F(PakFileTest, NothingInOrAfterTheCertificateTableIsTakenForAPackage) {
  std::string host = "MZ" + std::string(0x7E, '\0') + std::string("PE\0\0", 4) + std::string(0x200, '\0');
  auto put32 = [](std::string& s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>(v >> (8 * i));
  };
  put32(host, 0x3C, 0x80);
  host[0x80 + 20] = static_cast<char>(0xF0);
  host[0x98] = 0x0B;
  host[0x99] = 0x02;
  host[0x98 + 108] = 16;
  const size_t securityEntry = 0x98 + 112 + 8 * 4;
  // A stand-alone package, its offsets made for where it will lie.
  const std::string certificates = std::string("\x10\x00\x00\x00\x00\x02\x02\x00", 8) + Noise(800, 11);
  struct TCase {
    const char* Name;
    bool InsideTable;  // the package is part of the table (its length covers it), or follows it
  };
  for (const TCase& c : {TCase{"inside an enlarged table", true}, TCase{"after the table", false}}) {
    SCOPED_TRACE(c.Name);
    const size_t packageAt = host.size() + certificates.size();
    WritePackage(path, std::string(packageAt, 'x'), entries);  // offsets as they will be
    std::string package;
    ASSERT_TRUE(ReadWholeFile(path, package));
    package.erase(0, packageAt);
    std::string file = host;
    put32(file, securityEntry, static_cast<uint32_t>(host.size()));
    put32(file, securityEntry + 4,
          static_cast<uint32_t>(certificates.size() + (c.InsideTable ? package.size() : 0)));
    file += certificates + package;
    ASSERT_TRUE(WriteWholeFile(path, file.data(), file.size()));
    TPak pak(path);
    EXPECT_FALSE(pak.Header.HasMagic());
    EXPECT_TRUE(pak.Files.empty());
  }
}
