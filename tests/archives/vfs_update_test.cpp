// vfs_update: archives kept open across lines, status texts, the missing-archive
// box and errors while adding.
#include <gtest/gtest.h>

#include "archive_fixtures.h"
#include "archive_io.h"
#include "independent_checker.h"
#include "vfs_update.h"

namespace {

// Each test gets a fresh host that records statuses, steps, asked boxes, the finish text and stop
// requests, along with an updater working in the install folder.
class VfsUpdateTest : public ::testing::Test {
 protected:
  TempDir dir;
  FakeHost host;
  std::unique_ptr<TVFSUpdate> update;

  void SetUp() override {
    host.installDir = dir.Path();
    update = std::make_unique<TVFSUpdate>(host);
    update->Today = [] { return DosDate(2026, 12, 15); };
  }
  // Disarms any write fault a test armed, so it cannot reach the next test.
  void TearDown() override { FileFaults::Disarm(); }
  // Archives have 256-byte blocks and 8 root slots, and 256 blocks unless a test asks otherwise.
  std::string Archive(const std::string& name, int32_t blocks = 256) {
    std::string p = dir.Path() + "\\" + name;
    WriteAll(p, checker::MakeEmptyVfs(256, blocks, 8));
    return p;
  }
  std::vector<std::string> Check(const std::string& p, checker::Vfs* v = nullptr) {
    std::string ht;
    std::optional<std::string> h;
    // The hash table file is handed to the checker only when it can be read.
    if (ReadWholeFile(VFSHashFileName(p), ht)) h = ht;
    return checker::CheckVfs(ReadAll(p), h ? h : std::optional<std::string>(""), v);
  }
};

TEST_F(VfsUpdateTest, StatusTextsOfAFinishingLine) {
  std::string a = Archive("a.vfs");
  host.package = MakePackage(dir.File("s.pkg"), {{1, "x\\1.txt", "1"}, {1, "x\\2.txt", "2"}, {1, "3.txt", "3"}});
  update->UpdateArchive(1, "a.vfs", true);
  // The opening text comes first, then a progress text per file counted from 0 (0/3 twice, then
  // 1/3 and 2/3), then the finish text, each naming the archive.
  EXPECT_EQ(host.statuses, (std::vector<std::string>{"S29 a.vfs", "S19 a.vfs 0/3", "S19 a.vfs 0/3", "S19 a.vfs 1/3",
                                                     "S19 a.vfs 2/3", "S20 a.vfs"}));
  EXPECT_EQ(host.steps, (std::vector<bool>{false, true, true}));
  // A line with finish set closes the archive when it ends.
  EXPECT_FALSE(update->OpenArchive);
  checker::Vfs v;
  EXPECT_TRUE(Check(a, &v).empty());
  EXPECT_EQ(v.files.size(), 3u);
}

TEST_F(VfsUpdateTest, ALineThatDoesNotFinishLeavesItsArchiveOpenUntilTheNextLine) {
  std::string a = Archive("a.vfs"), b = Archive("b.vfs");
  std::string staleA = ReadAll(a);
  host.package = MakePackage(dir.File("s.pkg"), {{1, "one.txt", "1"}, {2, "two.txt", "2"}});
  update->UpdateArchive(1, "a.vfs", false);
  ASSERT_TRUE(update->OpenArchive);
  // Before finishing, no hash table file exists and digest bytes 28 to 43 are still the empty
  // archive's.
  EXPECT_FALSE(FileExists(VFSHashFileName(a)));
  EXPECT_EQ(ReadAll(a).substr(28, 16), staleA.substr(28, 16));  // digest not yet written
  host.statuses.clear();
  update->UpdateArchive(2, "b.vfs", true);
  // The next line first finishes the archive left open and then opens its own.
  EXPECT_EQ(host.statuses.front(), "S20 a.vfs");
  EXPECT_EQ(host.statuses[1], "S29 b.vfs");
  EXPECT_EQ(host.statuses.back(), "S20 b.vfs");
  EXPECT_TRUE(Check(a).empty());
  EXPECT_TRUE(Check(b).empty());
  EXPECT_TRUE(FileExists(VFSHashFileName(a)));
}

TEST_F(VfsUpdateTest, AnEmptyGroupDoesNothingNotEvenFinish) {
  Archive("a.vfs");
  host.package = MakePackage(dir.File("s.pkg"), {{1, "one.txt", "1"}});
  update->UpdateArchive(1, "a.vfs", false);
  host.statuses.clear();
  // Group 5 has no files, so the call changes nothing: no status text appears and a.vfs stays open
  // until FinishArchive.
  update->UpdateArchive(5, "a.vfs", true);
  EXPECT_TRUE(update->OpenArchive);
  EXPECT_TRUE(host.statuses.empty());
  update->FinishArchive();
}

TEST_F(VfsUpdateTest, AMissingArchiveShowsTheBoxAndStopsTheScript) {
  host.package = MakePackage(dir.File("s.pkg"), {{1, "one.txt", "1"}});
  update->UpdateArchive(1, "Data\\missing.vfs", true);
  ASSERT_EQ(host.asked.size(), 1u);
  // One box with caption and text; the line then fails and the script is asked to stop.
  EXPECT_EQ(host.asked[0], "VFS Error|Error: Unable to find <Data\\missing.vfs>");
  EXPECT_EQ(host.finishText, "S23 failed");
  EXPECT_TRUE(host.stopRequested);
}

TEST_F(VfsUpdateTest, ReadOnlyArchiveIsMadeWritable) {
  std::string a = Archive("a.vfs");
  ASSERT_TRUE(SetReadOnly(a));
  host.package = MakePackage(dir.File("s.pkg"), {{1, "one.txt", "1"}});
  update->UpdateArchive(1, "a.vfs", true);
  // The read-only flag is cleared before writing, and the result is a valid archive.
  EXPECT_FALSE(IsFileReadOnly(a));
  EXPECT_TRUE(Check(a).empty());
}

TEST_F(VfsUpdateTest, NoRoomForAFileRaisesAnErrorAndStillFinishesAConsistentArchive) {
  // 12 blocks of 256 bytes: d and small.bin take 3, so big.bin's 20 blocks do not fit and
  // after.bin is never reached.
  std::string a = Archive("a.vfs", 12);
  host.package = MakePackage(dir.File("s.pkg"),
                             {{1, "d\\small.bin", RandomBytes(500, 1)}, {1, "d\\big.bin", RandomBytes(5000, 2)},
                              {1, "d\\after.bin", RandomBytes(10, 3)}});
  EXPECT_THROW(update->UpdateArchive(1, "a.vfs", true), EVFSError);
  // Even after the error the archive is finished and closed, holding only what went in before it.
  EXPECT_FALSE(update->OpenArchive);
  checker::Vfs v;
  EXPECT_TRUE(Check(a, &v).empty());
  EXPECT_EQ(v.files.size(), 1u);
  EXPECT_EQ(v.files["d\\small.bin"], RandomBytes(500, 1));
}

TEST_F(VfsUpdateTest, AFailingWriteIsReportedNotHidden) {
  Archive("a.vfs");
  host.package = MakePackage(dir.File("s.pkg"), {{1, "one.txt", "1"}});
  // The armed write failure comes out as EPatchError.
  FileFaults::FailWriteAt(1, 0);
  EXPECT_THROW(update->UpdateArchive(1, "a.vfs", true), EPatchError);
}

TEST_F(VfsUpdateTest, AnArchiveThatIsNotOneIsReported) {
  WriteAll(dir.Path() + "\\a.vfs", "not an archive");
  host.package = MakePackage(dir.File("s.pkg"), {{1, "one.txt", "1"}});
  // A file that is not an archive is also reported as EPatchError.
  EXPECT_THROW(update->UpdateArchive(1, "a.vfs", true), EPatchError);
}

TEST(VfsLine, FinishFlagOfACompiledLine) {
  // Parameter 3 finishes the line only when it is absent or exactly "1"; "0", "true" and " 1" do
  // not.
  EXPECT_TRUE(VFSLineFinishes({"src\\", "data.vfs", "12"}));  // no parameter 3: finish
  EXPECT_TRUE(VFSLineFinishes({"src\\", "data.vfs", "1", "12"}));
  EXPECT_FALSE(VFSLineFinishes({"src\\", "data.vfs", "0", "12"}));
  EXPECT_FALSE(VFSLineFinishes({"src\\", "data.vfs", "true", "12"}));
  EXPECT_FALSE(VFSLineFinishes({"src\\", "data.vfs", " 1", "12"}));
}

}  // namespace

// The archive holds Windows-1252 names: a package name outside the code page
// is refused before the archive changes; code page names go in as its bytes.
TEST_F(VfsUpdateTest, NamesOutsideTheCodePageAreRefusedWithNothingWritten) {
  // Group 1 mixes a name that has no Windows-1252 form with ok.txt; the whole group is refused, so
  // not even ok.txt is written.
  const std::string path = Archive("world.vfs");
  host.package = MakePackage(dir.File("setup.pkg"), {{1, "maps\\\xE3\x83\x86.map", "jp"}, {1, "ok.txt", "ok"},
                                                      {2, "Caf\xC3\xA9.txt", "coffee"}});
  const std::string before = ReadAll(path);
  EXPECT_THROW(update->UpdateArchive(1, "world.vfs", true), EPatchError);
  EXPECT_EQ(ReadAll(path), before);
  update->UpdateArchive(2, "world.vfs", true);
  checker::Vfs vfs;
  EXPECT_TRUE(Check(path, &vfs).empty());
  // Group 2's name is stored as its code page bytes, not in the package's multibyte form.
  EXPECT_NE(ReadAll(path).find("Caf\xE9.txt"), std::string::npos);
}
