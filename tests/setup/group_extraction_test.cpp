// Extracting a file group: where files go, what the install log and the
// progress mailbox see, the chunked copy of large entries, and what happens
// when a file cannot be read or written completely.
#include "group_extraction.h"

#include <random>

#include "engine_fixture.h"
#include "folder_helpers.h"
#include "text_encoding.h"

namespace {

// statusAtWrites collects the status label text seen at each file write. Tests can then check that
// the label named a file before that file's bytes went out.
class GroupExtractionTest : public EngineTest {
 protected:
  // Texts of the status label at each file write, in order.
  std::vector<std::string> statusAtWrites;
  // Installs a write hook on the test system that turns the UTF-16 status text into UTF-8 at the
  // moment of each write. It must be called before ExtractGroup, or the writes pass unrecorded.
  void WatchWrites() {
    system.OnWrite = [this](const std::string&, size_t) { statusAtWrites.push_back(Utf16ToUtf8(StatusText())); };
  }
};

// Fills size bytes from a Mersenne Twister seeded with seed, so a given seed always gives the same
// content. The random bytes keep an entry from shrinking when packed, so it takes its full size
// both in the package and on disk.
std::string Incompressible(size_t size, unsigned seed) {
  std::mt19937 random(seed);
  std::string bytes(size, '\0');
  // Masking with 0xFF keeps only the low byte of each 32-bit draw.
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

TEST_F(GroupExtractionTest, WritesTheGroupBelowTheFolderAndRecordsEachFile) {
  UsePackage({{"SetupInfo", "info", 0},
              {"readme.txt", "hello", 1},
              {"other.txt", "not mine", 2},
              {"maps\\level1.map", std::string(5000, 'm'), 1},
              {"empty.dat", "", 1}});
  ExtractGroup(process, "C:\\Games\\X\\", 1);
  EXPECT_EQ(Read("C:\\Games\\X\\readme.txt"), "hello");
  EXPECT_EQ(Read("C:\\Games\\X\\maps\\level1.map"), std::string(5000, 'm'));
  EXPECT_EQ(Read("C:\\Games\\X\\empty.dat"), "");
  EXPECT_FALSE(system.FileExists("C:\\Games\\X\\other.txt"));
  EXPECT_EQ(process.InstallLog.Files, (std::vector<std::string>{"$INSTDIR\\readme.txt", "$INSTDIR\\maps\\level1.map",
                                                                "$INSTDIR\\empty.dat"}));
  EXPECT_EQ(process.InstallLog.Folders,
            (std::vector<std::string>{"C:\\Games\\", "C:\\Games\\X\\", "C:\\Games\\X\\maps\\"}));
  // Three files give three progress posts, and the zero-length empty.dat counts like the others.
  EXPECT_EQ(process.Mailbox.ProgressCount, 3);
  // The walk's last search result (the end) is shown too.
  EXPECT_EQ(StatusText(), u"Extracting ");
}

// Group 4 has no entries, yet the status still shows "Extracting " with an empty name and no step
// is counted. The target folder here has no trailing backslash, and extraction accepts it.
TEST_F(GroupExtractionTest, EmptyGroupShowsOneTextAndStepsNothing) {
  UsePackage({{"a.txt", "a", 1}});
  ExtractGroup(process, "C:\\Games\\X", 4);
  EXPECT_EQ(StatusText(), u"Extracting ");
  EXPECT_TRUE(process.InstallLog.Files.empty());
  EXPECT_EQ(process.StepCounter, 0);
}

TEST_F(GroupExtractionTest, EachFileIsShownThenWritten) {
  UsePackage({{"a.txt", "a", 1}, {"b.txt", "b", 1}});
  WatchWrites();
  ExtractGroup(process, "C:\\Games\\X", 1);
  // Each text is captured while its file is being written, so the label names each file before any
  // of its bytes reach the disk.
  EXPECT_EQ(statusAtWrites, (std::vector<std::string>{"Extracting a.txt", "Extracting b.txt"}));
}

// Every name here must be rejected twice: by IsContainedEntryName, and by ExtractGroup, which
// throws ESetupFileError before logging any file. The list covers parent steps, absolute and
// drive-relative paths, forward slashes, alternate streams, and dots or spaces around a component.
// It also covers reserved device names with or without an extension.
TEST_F(GroupExtractionTest, RefusesNamesThatLeaveTheFolder) {
  const char* names[] = {"..\\evil.exe", "sub\\..\\..\\evil.exe", "C:\\evil.exe", "\\evil.exe",
                         "/evil.exe", "sub/../../evil.exe", "file.txt:stream", "..", "D:evil.exe", "...\\evil.exe", "sub\\. .\\evil.exe", ".. \\evil.exe",
                         // devices and names Windows shortens
                         "NUL.txt", "aux", "docs\\con", "COM1.log", "lpt9", "sub\\CONOUT$", "nul .txt",
                         "trailing.", "trailing ", "dir.\\a.txt"};
  for (const char* name : names) {
    EXPECT_FALSE(IsContainedEntryName(name)) << name;
    // UsePackage replaces the package on each pass, so each bad name is tried on its own.
    UsePackage({{name, "payload", 1}});
    EXPECT_THROW(ExtractGroup(process, "C:\\Games\\X\\data", 1), ESetupFileError) << name;
    EXPECT_TRUE(process.InstallLog.Files.empty()) << name;
  }
  // Nothing reached the folder above the target or the drive root.
  EXPECT_FALSE(system.FileExists("C:\\Games\\X\\evil.exe"));
  EXPECT_FALSE(system.FileExists("C:\\evil.exe"));
  // The accepted names show that the checks work on whole components. Examples are "..a",
  // "a..b.txt", a lone ".", a doubled backslash, and names that only begin with a device word
  // (console, nullify, COM10, COM0, lpt).
  for (const char* name : {"a.txt", "sub\\a.txt", "a..b.txt", "..a", ".\\a.txt", "sub\\\\a.txt", "console.txt",
                           "nullify", "COM10", "lpt", "aux_sound.wav", "con-fig.ini", "COM0"})
    EXPECT_TRUE(IsContainedEntryName(name)) << name;
}

TEST_F(GroupExtractionTest, DamagedEntryStopsWithTheFileNamedAndKeepsTheOldFile) {
  // The folder and an older copy of the file are made first, so the test can show that the old
  // file survives a failed extraction.
  ForceDirectoriesLogged(process, "C:\\Games\\X");
  ASSERT_TRUE(Write("C:\\Games\\X\\data.bin", "old"));
  const std::string path = UsePackage({{"data.bin", std::string(3000, 'd'), 1}});
  // Flip one stored byte.
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(path, bytes));
  // Offset is where the entry's stored bytes start in the package file. XOR with 0x40 flips one
  // bit of the sixth stored byte. The package is then reopened so that the damaged bytes are the
  // ones read.
  bytes[process.Package->Files[0].Offset + 5] ^= 0x40;
  ASSERT_TRUE(WriteWholeFile(path, bytes.data(), bytes.size()));
  process.Package = std::make_unique<TPak>(path);
  try {
    ExtractGroup(process, "C:\\Games\\X", 1);
    FAIL() << "no error";
  } catch (const ESetupFileError& e) {
    // The message must quote the full target path in double quotes and contain the word "damaged".
    EXPECT_NE(std::string(e.what()).find("\"C:\\Games\\X\\data.bin\""), std::string::npos) << e.what();
    EXPECT_NE(std::string(e.what()).find("damaged"), std::string::npos) << e.what();
  }
  // Recorded before it was written, as every extracted file.
  EXPECT_EQ(process.InstallLog.Files, std::vector<std::string>{"$INSTDIR\\data.bin"});
  // The old content is still there, so the damaged data never replaced it.
  EXPECT_EQ(Read("C:\\Games\\X\\data.bin"), "old");
}

// A capacity of 10000 bytes lets small.txt through but cuts the 20000-byte big.bin. Extraction
// stops at big.bin, so after.txt is never created and the error names big.bin with the system's
// disk-full text.
TEST_F(GroupExtractionTest, DiskFullStopsTheInstallationAndKeepsTheOldFile) {
  ForceDirectoriesLogged(process, "C:\\Games\\X");
  ASSERT_TRUE(Write("C:\\Games\\X\\big.bin", "old big"));
  UsePackage({{"small.txt", "s", 1}, {"big.bin", Incompressible(20000, 1), 1}, {"after.txt", "a", 1}});
  system.SetWriteCapacity(10000);
  try {
    ExtractGroup(process, "C:\\Games\\X", 1);
    FAIL() << "no error";
  } catch (const ESetupFileError& e) {
    EXPECT_EQ(std::string(e.what()),
              "Could not write the file \"C:\\Games\\X\\big.bin\": There is not enough space on the disk.");
  }
  // -1 lifts the limit again, so the checks below can read and list normally.
  system.SetWriteCapacity(-1);
  EXPECT_EQ(Read("C:\\Games\\X\\big.bin"), "old big");
  EXPECT_EQ(Read("C:\\Games\\X\\small.txt"), "s");
  EXPECT_FALSE(system.FileExists("C:\\Games\\X\\after.txt"));
  std::vector<TFolderItem> items;
  system.ListFolder("C:\\Games\\X", items);
  EXPECT_EQ(items.size(), 2u);  // no partial file left
}

// CopyLargeEntryToFile is called directly, and the writes show its last argument, 1000, acting as
// the chunk size. 2500 bytes go out as 1000, 1000 and 500. Before each chunk the status shows the
// bytes done so far over the total. 2500/1024 = 2.44 KB and 2000/1024 = 1.95 KB, while 1000 stays
// in Bytes because it is below 1024.
TEST_F(GroupExtractionTest, ChunkedCopyWritesWholeChunksAndShowsTheCount) {
  const std::string content = Incompressible(2500, 2);
  UsePackage({{"raw.bin", content, 1}});
  ASSERT_EQ(process.Package->Files[0].StoredSize, 0u);  // stored as it is
  std::vector<size_t> writes;
  system.OnWrite = [&](const std::string&, size_t count) {
    writes.push_back(count);
    statusAtWrites.push_back(Utf16ToUtf8(StatusText()));
  };
  CopyLargeEntryToFile(process, "C:\\Games\\X\\raw.bin", "raw.bin", 2500, 0, 1000);
  EXPECT_EQ(Read("C:\\Games\\X\\raw.bin"), content);
  EXPECT_EQ(writes, (std::vector<size_t>{1000, 1000, 500}));
  EXPECT_EQ(statusAtWrites, (std::vector<std::string>{"Extracting raw.bin - 0.00 Bytes / 2.44 KB",
                                                      "Extracting raw.bin - 1000.00 Bytes / 2.44 KB",
                                                      "Extracting raw.bin - 1.95 KB / 2.44 KB"}));
  writes.clear();
  // 2000 bytes is an exact multiple of the chunk size, and the copy ends without an empty third
  // write.
  CopyLargeEntryToFile(process, "C:\\Games\\X\\even.bin", "even.bin", 2000, 0, 1000);
  EXPECT_EQ(writes, (std::vector<size_t>{1000, 1000}));
}

// The size passed is 10 bytes more than the package holds after the entry's offset. The copy must
// throw, and the total written must never exceed what could be read. The earlier file must stay as
// it was, with nothing else added to the folder.
TEST_F(GroupExtractionTest, PackageEndingEarlyStopsWithoutWritingBeyondWhatWasRead) {
  UsePackage({{"raw.bin", Incompressible(2500, 3), 1}});
  ForceDirectoriesLogged(process, "C:\\Games\\X");
  ASSERT_TRUE(Write("C:\\Games\\X\\raw.bin", "previous"));
  // available is the number of bytes from the entry's offset to the end of the package file.
  const int64_t available = process.Package->FileSize() - process.Package->Files[0].Offset;
  std::vector<size_t> writes;
  system.OnWrite = [&](const std::string&, size_t count) { writes.push_back(count); };
  EXPECT_THROW(CopyLargeEntryToFile(process, "C:\\Games\\X\\raw.bin", "raw.bin",
                                    static_cast<uint32_t>(available + 10), 0, 1000),
               ESetupFileError);
  size_t written = 0;
  for (size_t w : writes) written += w;
  EXPECT_LE(static_cast<int64_t>(written), available);
  EXPECT_EQ(Read("C:\\Games\\X\\raw.bin"), "previous");
  std::vector<TFolderItem> items;
  system.ListFolder("C:\\Games\\X", items);
  EXPECT_EQ(items.size(), 1u);
}

// Real sizes, once: an 80 MiB entry goes as 25, 25, 25 and 5 MiB.
TEST_F(GroupExtractionTest, EightyMegabyteEntryIsCopiedInFourChunks) {
  // 80 << 20 is 83886080 bytes. One marker byte per 4096-byte page holds the page index cut to a
  // char, so a chunk written in the wrong place changes the comparison below.
  std::string content(80u << 20, '\0');
  for (size_t i = 0; i < content.size(); i += 4096) content[i] = static_cast<char>(i >> 12);
  UsePackage({{"huge.bin", content, 1}});
  std::vector<size_t> writes;
  system.OnWrite = [&](const std::string&, size_t count) {
    writes.push_back(count);
    statusAtWrites.push_back(Utf16ToUtf8(StatusText()));
  };
  ExtractGroup(process, "C:\\Games\\X", 1);
  const size_t mib = 1u << 20;
  // With 25 MiB chunks, 25 + 25 + 25 + 5 = 80. The status captured at each write shows 0, 25, 50
  // and 75 MB done.
  EXPECT_EQ(writes, (std::vector<size_t>{25 * mib, 25 * mib, 25 * mib, 5 * mib}));
  EXPECT_EQ(statusAtWrites,
            (std::vector<std::string>{"Extracting huge.bin - 0.00 Bytes / 80.00 MB",
                                      "Extracting huge.bin - 25.00 MB / 80.00 MB",
                                      "Extracting huge.bin - 50.00 MB / 80.00 MB",
                                      "Extracting huge.bin - 75.00 MB / 80.00 MB"}));
  std::string written;
  ASSERT_TRUE(ReadWholeFile(system.HostPath("C:\\Games\\X\\huge.bin"), written));
  // Comparing with == inside EXPECT_TRUE keeps a failure from printing both 80 MiB strings.
  EXPECT_TRUE(written == content);
  EXPECT_EQ(process.InstallLog.Files, std::vector<std::string>{"$INSTDIR\\huge.bin"});
  // One file counts as one step, however many chunks it took.
  EXPECT_EQ(process.StepCounter, 1);
}

// The boundary itself: an entry of exactly 70 MiB is a large entry, copied
// in chunks (25, 25 and 20 MiB) rather than unpacked whole in memory.
TEST_F(GroupExtractionTest, SeventyMegabyteEntryIsCopiedInChunks) {
  // 73400320 is 70 × 1048576, which pins the boundary this test depends on.
  ASSERT_EQ(LargeEntrySize, 73400320u);
  std::string content(LargeEntrySize, '\0');
  for (size_t i = 0; i < content.size(); i += 4096) content[i] = static_cast<char>(i >> 12);
  UsePackage({{"exact.bin", content, 1}});
  std::vector<size_t> writes;
  system.OnWrite = [&](const std::string&, size_t count) {
    writes.push_back(count);
    statusAtWrites.push_back(Utf16ToUtf8(StatusText()));
  };
  ExtractGroup(process, "C:\\Games\\X", 1);
  const size_t mib = 1u << 20;
  // 25 + 25 + 20 = 70 MiB. An entry of exactly the boundary size is chunked like a larger one.
  EXPECT_EQ(writes, (std::vector<size_t>{25 * mib, 25 * mib, 20 * mib}));
  EXPECT_EQ(statusAtWrites, (std::vector<std::string>{"Extracting exact.bin - 0.00 Bytes / 70.00 MB",
                                                      "Extracting exact.bin - 25.00 MB / 70.00 MB",
                                                      "Extracting exact.bin - 50.00 MB / 70.00 MB"}));
  std::string written;
  ASSERT_TRUE(ReadWholeFile(system.HostPath("C:\\Games\\X\\exact.bin"), written));
  EXPECT_TRUE(written == content);
}

}  // namespace
