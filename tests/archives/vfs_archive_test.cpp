// The VFS archive engine against the independent checker and the edge cases
// of the format.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "archive_fixtures.h"
#include "archive_io.h"
#include "independent_checker.h"
#include "vfs_archive.h"

namespace {

// A fixed date given to every archive the fixture opens, so what the engine gets as today is the
// same on every run.
const uint32_t kToday = DosDate(2026, 12, 15);

// Each test builds an empty archive with the independent checker, opens it with the engine and
// changes it through the tree; SaveAndCheck then hands the saved bytes back to the checker, so the
// engine's view and the checker's parsed view can be compared.
class VfsTest : public ::testing::Test {
 protected:
  TempDir dir;
  std::string path;
  std::unique_ptr<TVFSFile> vfs;

  // Overwrites the archive at the same path on each call, so the looping tests start every case
  // from an empty archive; Reopen then opens it.
  void Create(uint32_t blockSize, int32_t blocks, uint32_t roots, const std::string& extra = "") {
    path = dir.File("data.vfs");
    WriteAll(path, checker::MakeEmptyVfs(blockSize, blocks, roots, extra));
    Reopen();
  }
  // A fresh object on every call, so nothing the previous one kept in memory survives; the second
  // argument true reads the folder tree that Add and NodeEntry go through.
  void Reopen() {
    vfs = std::make_unique<TVFSFile>();
    vfs->Today = [] { return kToday; };
    ASSERT_TRUE(vfs->Open(path, true));
  }
  // Empty content is passed as a null pointer with size 0 rather than the data pointer of an empty
  // string.
  int32_t Add(const std::string& name, const std::string& content) {
    return vfs->Tree->AddFile(name, content.empty() ? nullptr : reinterpret_cast<const uint8_t*>(content.data()),
                              content.size());
  }
  // Absent when the hash table file cannot be read, as after saving an archive that holds no
  // files.
  std::optional<std::string> HashFile() {
    std::string h;
    if (!ReadWholeFile(VFSHashFileName(path), h)) return std::nullopt;
    return h;
  }
  // Save(false) writes the digest; every problem the checker finds becomes a non-fatal failure,
  // and the parsed archive is returned so the test can compare files and entries. A missing hash
  // table file is passed to the checker as an empty one.
  checker::Vfs SaveAndCheck() {
    EXPECT_TRUE(vfs->Save(false));
    checker::Vfs v;
    std::optional<std::string> h = HashFile();
    std::vector<std::string> problems = checker::CheckVfs(ReadAll(path), h ? h : std::optional<std::string>(""), &v);
    for (const auto& p : problems) ADD_FAILURE() << p;
    return v;
  }
  // Searches the checker's parsed entries by full path and returns nullptr when no entry has it.
  const checker::VfsEntry* Entry(const checker::Vfs& v, const std::string& p) {
    for (const auto& e : v.entries)
      if (e.path == p) return &e;
    return nullptr;
  }
  // Reads the engine's in-memory entry, not the saved file, so it shows block numbers and sizes as
  // they stand before Save.
  TVFSEntry& NodeEntry(const std::string& p) {
    int32_t n = vfs->Tree->FindByPath(p);
    EXPECT_GE(n, 0) << p;
    return *vfs->Tree->Nodes[n].Entry;
  }
};

// A single character hashes to its byte value, 97 for a. The hash file name replaces only the last
// extension with .ht, and appends .ht when the last dot lies in a folder name, as in the second
// path.
TEST(VfsHash, WorkedValues) {
  EXPECT_EQ(VFSHash("a"), 97u);
  EXPECT_EQ(VFSHash("ab"), 6363201u);
  EXPECT_EQ(VFSHash("Maps\\Desert/map.dat"), 3209098992u);
  EXPECT_EQ(VFSHashFileName("C:\\Game\\data.vfs"), "C:\\Game\\data.ht");
  EXPECT_EQ(VFSHashFileName("C:\\Ga.me\\data"), "C:\\Ga.me\\data.ht");
  EXPECT_EQ(VFSHashFileName("a.b.c"), "a.b.ht");
}

TEST_F(VfsTest, NewFolderBelowAnExistingOneTravelsUpOnlyWhileContentsChangeLength) {
  // 512-byte blocks, 64 blocks, 8 root slots. Blocks are numbered from 1, so the folder Maps,
  // written first, takes block 1 and a.txt takes block 2.
  Create(512, 64, 8);
  Add("Maps\\a.txt", "hello");
  EXPECT_EQ(NodeEntry("Maps").FirstBlock, 1);
  EXPECT_EQ(NodeEntry("Maps\\a.txt").FirstBlock, 2);
  Add("Maps\\Desert\\map.dat", "map");
  // Desert took block 3; Maps grew to 176 bytes and was reallocated (block 1
  // again, the lowest free); map.dat took block 4; Desert grew from 0 to 88
  // and was reallocated to block 3; Maps then kept its length and was
  // rewritten in place.
  EXPECT_EQ(NodeEntry("Maps").FirstBlock, 1);
  // 176 bytes is two entries of 88, Desert and a.txt; Desert, with its one child, holds 88.
  EXPECT_EQ(NodeEntry("Maps").StoredSize, 176);
  EXPECT_EQ(NodeEntry("Maps\\Desert").FirstBlock, 3);
  EXPECT_EQ(NodeEntry("Maps\\Desert").StoredSize, 88);
  EXPECT_EQ(NodeEntry("Maps\\Desert\\map.dat").FirstBlock, 4);
  checker::Vfs v = SaveAndCheck();
  // Blocks 1 to 4 hold Maps, a.txt, Desert and map.dat, and each of them fits in one 512-byte
  // block.
  EXPECT_EQ(v.usedBlocks, 4);
  EXPECT_EQ(v.files["Maps\\Desert\\map.dat"], "map");
  // Maps holds the first root slot.
  EXPECT_EQ(Entry(v, "Maps")->rootSlot, 0);
}

TEST_F(VfsTest, PathRulesForFoldersAndNames) {
  Create(256, 64, 8);
  Add("Maps\\a.dat", "a");
  // Folder names match without regard to case, so x.dat joins Maps.
  Add("maps\\x.dat", "x");    // into Maps, no second folder
  Add("Docs\\README", "r");   // no dot anywhere: stored in the root
  Add("root.txt", "t");
  checker::Vfs v = SaveAndCheck();
  int roots = 0;
  for (const auto& e : v.entries) roots += e.rootSlot >= 0 ? 1 : 0;
  EXPECT_EQ(roots, 3);  // Maps, README, root.txt
  EXPECT_EQ(v.files["Maps\\x.dat"], "x");
  EXPECT_EQ(v.files["README"], "r");
  // The folder part Docs is dropped, so neither a Docs folder nor Docs\README exists.
  EXPECT_EQ(v.files.count("Docs\\README"), 0u);
}

TEST_F(VfsTest, ReplacingARootFileUsesAnotherSlotAndZeroesTheOldOneOnDisk) {
  Create(256, 64, 4);
  Add("one.txt", "first version");
  // The second Add takes slot 1 because slot 0 is zeroed on disk but stays taken in memory until
  // the archive is reopened.
  Add("one.txt", "second version");
  checker::Vfs v = SaveAndCheck();
  ASSERT_EQ(v.files.size(), 1u);
  EXPECT_EQ(v.files["one.txt"], "second version");
  EXPECT_EQ(Entry(v, "one.txt")->rootSlot, 1);
  EXPECT_EQ(Entry(v, "one.txt")->first, 1);  // the freed block is the lowest again
  // After reopening, slot 0 is free again.
  vfs->Close();
  // Reopening reads slot 0 as empty, so the next root file lands there.
  Reopen();
  Add("two.txt", "2");
  checker::Vfs w = SaveAndCheck();
  EXPECT_EQ(Entry(w, "two.txt")->rootSlot, 0);
}

TEST_F(VfsTest, ReplacingANestedFileFreesItsChainAndReusesItsPlace) {
  // With 128-byte blocks the first a.bin needs 8 blocks and b.bin 3; the new a.bin needs 2.
  Create(128, 256, 4);
  Add("Dir\\a.bin", RandomBytes(1000, 1));
  Add("Dir\\b.bin", RandomBytes(300, 2));
  Add("Dir\\a.bin", RandomBytes(200, 3));
  checker::Vfs v = SaveAndCheck();
  EXPECT_EQ(v.files["Dir\\a.bin"], RandomBytes(200, 3));
  EXPECT_EQ(v.files["Dir\\b.bin"], RandomBytes(300, 2));
  // Still two entries of 88 bytes: the replacement takes over a.bin's entry instead of adding a
  // third.
  EXPECT_EQ(NodeEntry("Dir").StoredSize, 176);
}

TEST_F(VfsTest, CompressionInChunksOrRawWhenItDoesNotPay) {
  Create(1024, 512, 8);
  std::string text;
  // Fifty distinct lines repeated compress well; resizing to exactly 120000 bytes gives chunks of
  // 50000, 50000 and 20000.
  for (int i = 0; text.size() < 120000; ++i) text += "line " + std::to_string(i % 50) + "\n";
  text.resize(120000);
  Add("Data\\text.txt", text);
  std::string noise = RandomBytes(120000, 8);
  Add("Data\\noise.bin", noise);
  Add("Data\\empty.bin", "");
  checker::Vfs v = SaveAndCheck();
  const checker::VfsEntry* t = Entry(v, "Data\\text.txt");
  ASSERT_TRUE(t);
  // Flags 9 for the compressed file against 1 for the raw ones below; unpacked holds the original
  // length.
  EXPECT_EQ(t->flags, 9u);
  EXPECT_EQ(t->unpacked, 120000);
  EXPECT_EQ(v.files["Data\\text.txt"], text);
  // Three chunks: 50000, 50000, 20000.
  TVFSEntry& te = NodeEntry("Data\\text.txt");
  std::unique_ptr<TVFSFileBuffer> stored = vfs->ReadChain(te);
  int chunks = 0;
  // Each stored chunk starts with a 4-byte length, so the walk jumps 4 plus that length until it
  // reaches the chain's size.
  for (size_t pos = 0; pos < stored->Size; ++chunks) pos += 4 + LoadU32(stored->Data.data() + pos);
  EXPECT_EQ(chunks, 3);
  const checker::VfsEntry* n = Entry(v, "Data\\noise.bin");
  // Random bytes do not shrink, so they are stored raw: stored is the full 120000 and unpacked
  // stays 0.
  EXPECT_EQ(n->flags, 1u);
  EXPECT_EQ(n->unpacked, 0);
  EXPECT_EQ(n->stored, 120000);
  const checker::VfsEntry* e = Entry(v, "Data\\empty.bin");
  EXPECT_EQ(e->flags, 1u);
  EXPECT_EQ(e->stored, 0);
  // An empty file still gets a first block, though it stores nothing.
  EXPECT_GT(e->first, 0);
}

TEST_F(VfsTest, HashCollisionsAndTheZeroHash) {
  // The first two names hash alike and the third hashes to 0; the rest of the test relies on these
  // facts.
  ASSERT_EQ(VFSHash("ixyxizolr"), VFSHash("kqyzgpgih"));
  ASSERT_EQ(VFSHash("aabhyhtwx"), 0u);
  Create(256, 64, 8);
  Add("ixyxizolr", "first");
  Add("kqyzgpgih", "second");
  Add("aabhyhtwx", "zero");
  Add("plain.txt", "p");
  SaveAndCheck();
  std::string h = *HashFile();
  // The first word of the hash table file is the row count. Four names give two rows, because the
  // colliding pair shares one row and the name whose hash is 0 gets none.
  ASSERT_EQ(LoadU32(reinterpret_cast<const uint8_t*>(h.data())), 2u);
  // The row of the colliding pair is the earlier file's, marked not unique.
  const uint8_t* rows = reinterpret_cast<const uint8_t*>(h.data()) + 4;
  for (int r = 0; r < 2; ++r) {
    // Each row is 21 bytes: the hash at offset 0, the first block at 16 and a unique flag at 20.
    const uint8_t* row = rows + 21 * r;
    if (LoadU32(row) == VFSHash("ixyxizolr")) {
      // The shared row points at ixyxizolr, the file added first, and its flag 0 marks the hash as
      // not unique.
      EXPECT_EQ(int32_t(LoadU32(row + 16)), NodeEntry("ixyxizolr").FirstBlock);
      EXPECT_EQ(row[20], 0);
    } else {
      EXPECT_EQ(LoadU32(row), VFSHash("plain.txt"));
      EXPECT_EQ(row[20], 1);
    }
  }
}

TEST_F(VfsTest, AnArchiveWithoutFilesHasNoHashTableFile) {
  Create(256, 16, 4);
  // A stale hash table file, which Save must remove because the archive holds no files.
  WriteAll(VFSHashFileName(path), "stale");
  EXPECT_TRUE(vfs->Save(false));
  EXPECT_FALSE(HashFile().has_value());
  // With no hash table file given, the checker finds nothing wrong.
  EXPECT_TRUE(checker::CheckVfs(ReadAll(path), std::nullopt).empty());
}

TEST_F(VfsTest, HeaderTextAndExtraBytesGoBackAsRead) {
  // Eight extra bytes follow the header text and must come back unchanged.
  Create(256, 16, 4, std::string("\x01\x02\x03\x04\x05\x06\x07\x08", 8));
  std::string before = ReadAll(path);
  Add("a.txt", "a");
  SaveAndCheck();
  std::string after = ReadAll(path);
  EXPECT_EQ(after.substr(0, 28), before.substr(0, 28));        // signature, sizes, reserved
  // From offset 44: the 4-byte text size, the 256-byte text and the 8 extra bytes, 268 bytes in
  // all. The range ends just before the used-block count, which Add changes. Bytes 28 to 43 hold
  // the digest and are left out.
  EXPECT_EQ(after.substr(44, 268), before.substr(44, 268));    // text size, text and extra
}

TEST_F(VfsTest, NoDigestWritesZeros) {
  Create(256, 16, 4);
  Add("a.txt", "a");
  ASSERT_TRUE(vfs->Save(true));
  // Save(true) writes 16 zero bytes where Save(false) writes the digest.
  EXPECT_EQ(ReadAll(path).substr(28, 16), std::string(16, '\0'));
}

TEST_F(VfsTest, FullArchiveRefusesTheFileAndStaysAsBefore) {
  // 128-byte blocks, 12 in all: Dir takes 1 and a.bin 5, which leaves 6 free, or 768 bytes.
  Create(128, 12, 8);
  Add("Dir\\a.bin", RandomBytes(600, 1));  // Dir 1 block, a.bin 5 blocks
  std::string before = ReadAll(path);
  struct Case {
    const char* what;
    std::string name;
    size_t size;
  } cases[] = {{"new file", "Dir\\big.bin", 800},
               {"replacement larger than the room", "Dir\\a.bin", 1500},
               {"new folders", "New\\Deeper\\x.bin", 600}};
  // 800 bytes need 7 blocks. 1500 bytes need 12, while freeing a.bin gives only 11. The new
  // folders New and Deeper take a block each, which leaves 4 for x.bin's 5. Each case throws
  // EVFSError and leaves every byte of the file as it was.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_THROW(Add(c.name, RandomBytes(c.size, 2)), EVFSError);
    EXPECT_EQ(ReadAll(path), before);
  }
  // What still fits is stored; the archive stays consistent.
  Add("Dir\\a.bin", RandomBytes(1000, 3));  // 8 blocks once the old 5 are freed
  checker::Vfs v = SaveAndCheck();
  EXPECT_EQ(v.files["Dir\\a.bin"], RandomBytes(1000, 3));
}

// A file that needs exactly the free blocks fits; one byte more does not.
TEST_F(VfsTest, AFileThatExactlyFillsTheFreeBlocksFits) {
  struct Case {
    const char* name;
    size_t folderBlocks;  // blocks the new folders take
  } cases[] = {{"a.bin", 0}, {"Dir\\a.bin", 1}, {"Dir\\Deeper\\a.bin", 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Create(128, 12, 4);
    // Each new folder takes BlocksFor(VFSEntrySize) blocks, one here. That leaves room for 1536,
    // 1408 and 1280 bytes with no, one and two new folders.
    const size_t folderBlocks = c.folderBlocks * vfs->BlocksFor(VFSEntrySize);
    ASSERT_LT(folderBlocks, 12u);
    const size_t room = (12 - folderBlocks) * 128;
    std::string before = ReadAll(path);
    // Random data is stored raw, so room plus one byte needs a block more than is free.
    EXPECT_THROW(Add(c.name, RandomBytes(room + 1, 4)), EVFSError);
    EXPECT_EQ(ReadAll(path), before);
    Add(c.name, RandomBytes(room, 4));
    // Nothing is left free once the file fits exactly.
    EXPECT_EQ(vfs->FreeBlockCount(), 0u);
    checker::Vfs v = SaveAndCheck();
    EXPECT_EQ(v.files[c.name], RandomBytes(room, 4));
  }
}

TEST_F(VfsTest, FullRootTableIsAnAssertionNamingTheModuleAndChangesNothing) {
  // Only two root slots, and a.txt and b.txt take both of them.
  Create(128, 32, 2);
  Add("a.txt", "a");
  Add("b.txt", "b");
  std::string before = ReadAll(path);
  try {
    Add("a.txt", "again");  // the old slot is only freed on disk
    FAIL();
  } catch (const EVFSAssertion& e) {
    EXPECT_STREQ(e.what(), "Assertion failed: CreateNewFileDir: ROOT Result = Cardinal(-1) (Global\\VFS_Unit)");
  }
  // The assertion comes before anything is written, and a.txt keeps its first content.
  EXPECT_EQ(ReadAll(path), before);
  checker::Vfs v = SaveAndCheck();
  EXPECT_EQ(v.files["a.txt"], "a");
}

TEST_F(VfsTest, WriteChainRefusesDataOfLengthZero) {
  Create(128, 8, 2);
  TVFSEntry e;
  uint8_t byte = 0;
  // A real pointer with length 0: the length alone triggers the assertion.
  EXPECT_THROW(vfs->WriteChain(e, &byte, 0), EVFSAssertion);
}

TEST_F(VfsTest, AFileInTheWayOfAFolderIsAnErrorNotACorruption) {
  Create(128, 32, 4);
  // The name has no dot, so it lands in the root as Sub.
  Add("Docs\\Sub", "a file without a dot, stored in the root as Sub");
  std::string before = ReadAll(path);
  // Sub would have to be a folder but is a file, so the add throws an error and leaves the bytes
  // as they were.
  EXPECT_THROW(Add("Sub\\x.dat", "x"), EVFSError);
  EXPECT_EQ(ReadAll(path), before);
  checker::Vfs v = SaveAndCheck();
  EXPECT_EQ(v.files["Sub"], "a file without a dot, stored in the root as Sub");
}

TEST_F(VfsTest, OpenRefusesWhatIsNotAnArchive) {
  path = dir.File("bad.vfs");
  std::string good = checker::MakeEmptyVfs(128, 8, 4);
  std::string zeroBlock = good;
  // Each bad input changes one field of a good archive (offset 4, 12 or 44), cuts it to 400 bytes,
  // or is only four bytes long. Open returns false for each of them and for a file that does not
  // exist.
  zeroBlock.replace(4, 4, std::string(4, '\0'));
  std::string manyRoots = good;
  manyRoots.replace(12, 4, std::string("\x2c\x01\0\0", 4));
  std::string smallText = good;
  smallText.replace(44, 4, std::string("\x10\0\0\0", 4));
  for (const std::string& bytes : {zeroBlock, manyRoots, smallText, good.substr(0, 400), std::string("tiny")}) {
    WriteAll(path, bytes);
    TVFSFile f;
    EXPECT_FALSE(f.Open(path, true));
  }
  TVFSFile missing;
  EXPECT_FALSE(missing.Open(dir.File("none.vfs"), true));
}

TEST_F(VfsTest, RandomWorkloadMatchesAModelAndSurvivesReopening) {
  // Six folders with 60 names each make replacements common across 300 adds.
  Create(200, 30000, 16);
  std::mt19937 rng(1234);
  std::map<std::string, std::string> model;
  const char* folders[] = {"A", "A\\B", "A\\B\\C", "D", "D\\E", "F"};
  for (int i = 0; i < 300; ++i) {
    std::string name = std::string(folders[rng() % 6]) + "\\f" + std::to_string(rng() % 60) + ".dat";
    // About a third of the files run up to 30000 bytes and the rest stay under 900. Content is
    // either random or one repeated letter, so both raw and compressed storage are exercised.
    size_t size = rng() % 3 == 0 ? rng() % 30000 : rng() % 900;
    std::string content = rng() % 2 ? RandomBytes(size, rng()) : std::string(size, char('a' + rng() % 26));
    Add(name, content);
    // The model keeps only the last content for each name, which is what the archive must hold.
    model[name] = content;
    if (i == 150) {
      // Saving, closing and reopening halfway makes the second half change an archive read back
      // from disk.
      ASSERT_TRUE(vfs->Save(false));
      vfs->Close();
      Reopen();
    }
  }
  checker::Vfs v = SaveAndCheck();
  EXPECT_EQ(v.files, model);
  vfs->Close();
  Reopen();
  // A second reopen and save must leave every file's content as it was.
  checker::Vfs again = SaveAndCheck();
  EXPECT_EQ(again.files, model);
}

TEST_F(VfsTest, HashFileCarriedOverWhenOpenedWithoutATree) {
  Create(256, 32, 4);
  Add("x\\a.txt", "a");
  SaveAndCheck();
  std::string ht = *HashFile();
  vfs->Close();
  TVFSFile plain;
  // With false the archive opens without the tree; the hash table rows are read from the file and
  // written back unchanged on Save.
  ASSERT_TRUE(plain.Open(path, false));
  EXPECT_TRUE(plain.HashFile->Loaded);
  EXPECT_EQ(plain.HashFile->Rows.size(), 1u);
  ASSERT_TRUE(plain.Save(false));
  EXPECT_EQ(*HashFile(), ht);
}

}  // namespace

namespace {

// Writes v little-endian, one byte at a time, into an existing string at offset at.
void Put32At(std::string& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}

// An archive of 128-byte blocks, 8 blocks, 4 root slots, with a root folder
// "Loop" in slot 0 whose one child entry is given.
std::string ArchiveWithRootFolder(int32_t firstBlock, const std::string& childName, int32_t childFirst) {
  // Offsets in an archive without extra bytes: the used count sits at 304 and the block table at
  // 308, at 8 bytes a block. Root slots therefore start at 372, and after four 88-byte slots block
  // 1's data starts at 724.
  std::string a = checker::MakeEmptyVfs(128, 8, 4);
  const size_t table = 52 + 256, roots = table + 8 * 8, data = roots + 88 * 4;
  Put32At(a, 48 + 256, 1);  // used blocks
  // Block 1's pair is 1 and then -1 where a next block would go, so block 1's chain ends there.
  Put32At(a, table, 1);
  Put32At(a, table + 4, uint32_t(-1));
  a.replace(roots, 4, "Loop");
  // Each entry gets 2 at offset 68, its first block at 76 and its stored size at 80; 88 bytes is
  // one entry, the single child.
  Put32At(a, roots + 68, 2);
  Put32At(a, roots + 76, uint32_t(firstBlock));
  Put32At(a, roots + 80, 88);
  // Block 1 holds Loop's one child entry.
  a.replace(data, childName.size(), childName);
  Put32At(a, data + 68, 2);
  Put32At(a, data + 76, uint32_t(childFirst));
  Put32At(a, data + 80, 88);
  return a;
}

TEST(VfsDamaged, AFolderChainThatLeadsBackIsReadOnce) {
  TempDir dir;
  std::string path = dir.File("loop.vfs");
  // Loop and its child Loop both start at block 1, so reading the child leads back to the block
  // just read.
  WriteAll(path, ArchiveWithRootFolder(1, "Loop", 1));
  TVFSFile f;
  ASSERT_TRUE(f.Open(path, true));
  // The root folder and its one child, each read once.
  EXPECT_EQ(f.Tree->LiveNodes(), 2u);
}

// Folders that each start at another block of one chain running through
// every block (a cycle): each would read the whole chain again.
TEST(VfsDamaged, FoldersSharingOneChainAreNotReadOverAndOver) {
  constexpr int32_t kBlocks = 64;
  // Each 88-byte block holds one entry. 64 pairs of 8 bytes after 308 put the single root slot at
  // 820 and block 1's data at 908.
  std::string a = checker::MakeEmptyVfs(88, kBlocks, 1);
  const size_t table = 52 + 256, roots = table + 8 * kBlocks, data = roots + 88;
  Put32At(a, 48 + 256, kBlocks);  // used blocks
  for (int32_t k = 1; k <= kBlocks; ++k) {
    Put32At(a, table + (k - 1) * 8, 1);
    // Block k chains to k+1 and the last block back to 1, so every chain runs through all 64
    // blocks.
    Put32At(a, table + (k - 1) * 8 + 4, uint32_t(k == kBlocks ? 1 : k + 1));
    const size_t entry = data + size_t(k - 1) * 88;
    const std::string name = "F" + std::to_string(k);
    a.replace(entry, name.size(), name);
    Put32At(a, entry + 68, 2);
    Put32At(a, entry + 76, uint32_t(k));
    // Each F k starts at its own block and claims the whole chain's size, 64 entries.
    Put32At(a, entry + 80, 88 * kBlocks);
  }
  a.replace(roots, 3, "Top");
  Put32At(a, roots + 68, 2);
  Put32At(a, roots + 76, 1);
  Put32At(a, roots + 80, 88 * kBlocks);
  TempDir dir;
  std::string path = dir.File("cycle.vfs");
  WriteAll(path, a);
  // Any box Open shows is answered Ok at once; the old handler is restored before asserting.
  MessageHandler old = SetMessageHandler([](const std::string&, const std::string&, MessageButtons) {
    return MessageAnswer::Ok;
  });
  TVFSFile f;
  const bool opened = f.Open(path, true);
  SetMessageHandler(old);
  ASSERT_TRUE(opened);
  // Reading each block once allows at most 130 nodes, against the 64 x 64 that rereading every
  // chain would give.
  EXPECT_LE(f.Tree->LiveNodes(), 2u * (kBlocks + 1));  // read over and over: 64 x 64 entries
}

TEST(VfsDamaged, AChainOutsideTheBlockTableShowsTheErrorBoxAndReadingGoesOn) {
  TempDir dir;
  std::string path = dir.File("bad.vfs");
  // Loop starts at block 0, which lies outside the table because blocks count from 1.
  WriteAll(path, ArchiveWithRootFolder(0, "Child", 1));
  std::vector<std::string> boxes;
  MessageHandler old = SetMessageHandler([&](const std::string& text, const std::string& caption, MessageButtons) {
    boxes.push_back(caption + "|" + text);
    return MessageAnswer::Ok;
  });
  TVFSFile f;
  EXPECT_TRUE(f.Open(path, true));
  SetMessageHandler(old);
  ASSERT_EQ(boxes.size(), 1u);
  // Exactly one box appears, with caption Error, and Open still succeeds.
  EXPECT_EQ(boxes[0], "Error|-1\rLoop");
}

// The header's count of used blocks may be stale or damaged (a fuzzed
// archive held -2147483648, and freeing a block overflowed it): the count is
// taken from the block table, stays right while blocks are taken and freed,
// and is written back right.
TEST_F(VfsTest, UsedBlocksIsCountedFromTheBlockTable) {
  // Header values from both ends of the int32 range and others that are wrong for an archive of 40
  // blocks.
  const int32_t damaged[] = {INT32_MIN, -1, 0, 3, 40, INT32_MAX};
  for (int32_t header : damaged) {
    Create(64, 40, 4);
    Add("keep.txt", std::string(100, 'k'));
    Add("Dir\\gone.txt", std::string(300, 'g'));
    ASSERT_TRUE(vfs->Save(false));
    const int32_t used = vfs->Header.UsedBlocks;
    // After saving, the count equals 40 minus the free blocks.
    ASSERT_EQ(used, 40 - static_cast<int32_t>(vfs->FreeBlockCount()));
    vfs.reset();
    std::string bytes = ReadAll(path);
    // Overwrites the used count at offset 304 with the damaged value.
    for (int i = 0; i < 4; ++i) bytes[48 + 256 + i] = char((uint32_t(header) >> (8 * i)) & 0xFF);
    WriteAll(path, bytes);

    Reopen();
    // UsedBlocksAsRead keeps what the header held, while Header.UsedBlocks is recounted from the
    // block table.
    EXPECT_EQ(vfs->UsedBlocksAsRead, header);
    EXPECT_EQ(vfs->Header.UsedBlocks, used) << header;
    // Freeing the Dir chain and then taking blocks for new.txt must keep the count equal to the
    // blocks in use.
    vfs->Tree->DeletePath("Dir");
    Add("new.txt", std::string(200, 'n'));
    EXPECT_EQ(vfs->Header.UsedBlocks, 40 - static_cast<int32_t>(vfs->FreeBlockCount())) << header;
    const int32_t now = vfs->Header.UsedBlocks;
    ASSERT_TRUE(vfs->Save(false));
    Reopen();
    // The count written back is the recounted one, not the damaged header value.
    EXPECT_EQ(vfs->UsedBlocksAsRead, now) << header;
  }
}

TEST(VfsOpen, ProgressCallbackCountsTablesAndSlots) {
  TempDir dir;
  std::string path = dir.File("p.vfs");
  WriteAll(path, checker::MakeEmptyVfs(128, 5, 3));
  std::vector<std::pair<int64_t, int64_t>> calls;
  TVFSFile f;
  ASSERT_TRUE(f.Open(path, true, [&](int64_t pos, int64_t total) { calls.emplace_back(pos, total); }));
  ASSERT_EQ(calls.size(), 2u + 5u + 3u);
  // The first call reports against 100. The rest report against 8, the 5 block pairs plus the 3
  // root slots.
  EXPECT_EQ(calls[0], std::make_pair(int64_t(0), int64_t(100)));
  EXPECT_EQ(calls[1], std::make_pair(int64_t(0), int64_t(8)));
  // Pairs and slots count from 0: pair i reports i, slot s BlockCount + s.
  for (int64_t i = 0; i < 5; ++i) EXPECT_EQ(calls[size_t(2 + i)], std::make_pair(i, int64_t(8)));
  EXPECT_EQ(calls[7], std::make_pair(int64_t(5), int64_t(8)));
  EXPECT_EQ(calls.back(), std::make_pair(int64_t(7), int64_t(8)));
}

}  // namespace
