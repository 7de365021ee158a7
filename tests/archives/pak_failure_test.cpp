// A pak whose update cannot be written completely keeps its previous
// directory, footer and trailer and stays readable; the failure is reported.
#include <gtest/gtest.h>

#include <climits>

#include "build_settings.h"
#include "pak_test_support.h"
#include "pak_update.h"

namespace {

// Fixture: the package holds four group-1 files, one of which replaces the pak's old.txt, and the
// pak starts as version 3 with password "pw" and two records, so every update both appends and
// replaces. Each test compares the pak against original.
class PakFailureTest : public ::testing::Test {
 protected:
  TempDir dir;
  FakeHost host;
  std::string pakPath;
  // The pak's bytes before any update; every failing case must leave the file equal to them byte
  // for byte.
  std::string original;

  void SetUp() override {
    host.installDir = dir.Path();
    pakPath = dir.Path() + "\\game.pak";
    host.package = MakePackage(dir.File("setup.pkg"), {{1, "Data\\a.bin", RandomBytes(9000, 1)},
                                                       {1, "Data\\b.txt", std::string(5000, 'b')},
                                                       {1, "Sounds\\c.wav", MakeWave(1, 16, 8000, MakePcm(6000, 2))},
                                                       {1, "old.txt", "replaced"}});
    // Built official and with a password, so a restored trailer shows both the flag and the
    // password surviving.
    original = BuildPak(3, "pw", true, {{"old.txt", "old"}, {"keep.txt", std::string(3000, 'k')}});
    WriteAll(pakPath, original);
  }
  // Disarming here keeps a fault armed by a test that stopped early from reaching the next test.
  void TearDown() override { FileFaults::Disarm(); }

  // A fixed seed keeps the trailer's key bytes the same on every run; OpenStream lets each test
  // wrap the file stream it writes through.
  std::unique_ptr<TPakSystem> System(std::function<std::unique_ptr<TStream>(const std::string&)> open) {
    auto s = std::make_unique<TPakSystem>(host);
    s->SeedKeys(5);
    s->OpenStream = std::move(open);
    return s;
  }
  // Byte equality alone would pass a damaged original, so the independent checker must also accept
  // the file and read back "pw".
  void ExpectOriginalAndReadable() {
    std::string now = ReadAll(pakPath);
    EXPECT_EQ(now, original);
    checker::Pak pak;
    EXPECT_TRUE(checker::CheckPak(now, &pak).empty());
    EXPECT_EQ(pak.password, "pw");
  }
};

// The pak file as if 2 GiB less a little lay before it: an update then
// reaches the format's 2 GiB limit without a 2 GiB file on disk.
class ShiftedStream : public TStream {
 public:
  // Every position the updater sees is shift bytes further on than in the real file, and Size
  // grows by the same amount.
  ShiftedStream(std::unique_ptr<TStream> inner, int64_t shift) : inner_(std::move(inner)), shift_(shift) {}
  size_t Read(void* d, size_t n) override { return inner_->Read(d, n); }
  size_t Write(const void* s, size_t n) override { return inner_->Write(s, n); }
  // Positions below shift have no bytes behind them, so such seeks fail instead of wrapping to a
  // negative inner offset.
  bool Seek(int64_t p) override { return p >= shift_ && inner_->Seek(p - shift_); }
  int64_t Position() override { return inner_->Position() + shift_; }
  int64_t Size() override { return inner_->Size() + shift_; }
  bool Truncate(int64_t s) override { return s >= shift_ && inner_->Truncate(s - shift_); }
  bool Flush() override { return inner_->Flush(); }

 private:
  std::unique_ptr<TStream> inner_;
  int64_t shift_;
};

TEST_F(PakFailureTest, APakThatWouldPassTwoGigabytesIsLeftAsItWas) {
  // The pak appears to end 4000 bytes below INT32_MAX, which is all the room an update has before
  // the format's 2 GiB limit.
  const int64_t shift = INT32_MAX - int64_t(original.size()) - 4000;  // room for the first new entry only
  auto sys = System([shift](const std::string& path) -> std::unique_ptr<TStream> {
    auto inner = TFileStream::Open(path, FileMode::ReadWrite);
    if (!inner) return nullptr;
    return std::make_unique<ShiftedStream>(std::move(inner), shift);
  });
  EXPECT_THROW(sys->UpdateFromGroup(1, "game.pak", "pw"), EPatchAborted);
  EXPECT_NE(host.fatal.find("cannot grow beyond 2 GB, it was not changed"), std::string::npos) << host.fatal;
  ExpectOriginalAndReadable();
}

// The probe run on a copy shows how long a successful update makes the file; each capacity between
// the old and that size must either succeed or restore the pak.
TEST_F(PakFailureTest, DiskFullAtAnyPointLeavesThePakAsItWas) {
  // Learn the size a successful update reaches, then give the disk less.
  WriteAll(dir.File("probe.pak"), original);
  System([](const std::string& p) -> std::unique_ptr<TStream> { return TFileStream::Open(p, FileMode::ReadWrite); })
      ->UpdateFromGroup(1, "probe.pak", "pw");
  int64_t full = int64_t(ReadAll(dir.File("probe.pak")).size());
  int64_t start = int64_t(original.size());  // the disk held the pak as it was
  int failures = 0;
  // A step of 97 bytes puts the point where the disk runs out at many different places in the
  // entries and the directory.
  for (int64_t capacity = start; capacity < full; capacity += 97) {
    SCOPED_TRACE(capacity);
    WriteAll(pakPath, original);
    host.fatal.clear();
    auto sys = System([capacity](const std::string& path) -> std::unique_ptr<TStream> {
      auto inner = TFileStream::Open(path, FileMode::ReadWrite);
      if (!inner) return nullptr;
      return std::make_unique<DiskFullStream>(std::move(inner), capacity);
    });
    bool threw = false;
    try {
      sys->UpdateFromGroup(1, "game.pak", "pw");
    } catch (const EPatchAborted&) {
      threw = true;
    }
    // Data reused from dead space can make the update fit in less than the probe's full size.
    if (!threw) continue;  // enough room after all (dead space is reused)
    ++failures;
    EXPECT_NE(host.fatal.find("was not changed"), std::string::npos) << host.fatal;
    ExpectOriginalAndReadable();
  }
  // More than 10 aborted runs show the sweep really hit the disk-full path and did not pass by
  // skipping every capacity.
  EXPECT_GT(failures, 10);
}

// Each run makes write call number call fail; the loop stops at the first call number past every
// write the update makes, which is when it succeeds.
TEST_F(PakFailureTest, ShortWriteAtEveryCallIsUndoneWhenCuttingFreesSpace) {
  bool succeeded = false;
  int failures = 0;
  for (long call = 1; call < 40 && !succeeded; ++call) {
    SCOPED_TRACE(call);
    WriteAll(pakPath, original);
    host.fatal.clear();
    auto sys = System([call](const std::string& path) -> std::unique_ptr<TStream> {
      auto inner = TFileStream::Open(path, FileMode::ReadWrite);
      if (!inner) return nullptr;
      auto s = std::make_unique<DiskFullStream>(std::move(inner), INT64_MAX);
      s->faultCall = call;
      return s;
    });
    FileFaults::FailWriteAt(call, 3);
    try {
      sys->UpdateFromGroup(1, "game.pak", "pw");
      succeeded = true;
    } catch (const EPatchAborted&) {
      ++failures;
      EXPECT_NE(host.fatal.find("was not changed"), std::string::npos) << host.fatal;
      FileFaults::Disarm();
      ExpectOriginalAndReadable();
    }
    FileFaults::Disarm();
  }
  ASSERT_TRUE(succeeded);
  // With no failure seen the test would prove nothing about undoing writes.
  EXPECT_GE(failures, 4);  // one per file written and one for the directory
  checker::Pak pak;
  EXPECT_TRUE(checker::CheckPak(ReadAll(pakPath), &pak).empty());
  // The 5 records are keep.txt and old.txt from before plus a.bin, b.txt and c.wav; old.txt is
  // replaced, not added a second time.
  EXPECT_EQ(pak.records.size(), 5u);
}

// The stream is not wrapped in a DiskFullStream here, and the host is told the pak is lost instead
// of being told it was not changed.
TEST_F(PakFailureTest, WhenNothingCanBeWrittenAnyMoreTheLossIsReportedNotHidden) {
  FileFaults::FailWriteAt(2, 1);
  EXPECT_THROW(System([](const std::string& p) -> std::unique_ptr<TStream> {
                 return TFileStream::Open(p, FileMode::ReadWrite);
               })->UpdateFromGroup(1, "game.pak", "pw"),
               EPatchAborted);
  EXPECT_EQ(host.fatal, "Disk full, " + pakPath + " is lost. Restore it from backup and try again. ");
}

// Both operations rewrite only the directory and trailer; op 0 clears the official flag that the
// fixture set, op 1 adds a record.
TEST_F(PakFailureTest, DirectoryWriteFailureOfSetOfficialAndDuplicateEntryIsUndone) {
  for (int op = 0; op < 2; ++op) {
    SCOPED_TRACE(op);
    WriteAll(pakPath, original);
    host.fatal.clear();
    auto sys = System([](const std::string& path) -> std::unique_ptr<TStream> {
      auto inner = TFileStream::Open(path, FileMode::ReadWrite);
      if (!inner) return nullptr;
      auto s = std::make_unique<DiskFullStream>(std::move(inner), INT64_MAX);
      s->faultCall = 1;
      return s;
    });
    FileFaults::FailWriteAt(1, 10);
    if (op == 0) EXPECT_THROW(sys->SetOfficial("game.pak", BuildSettings::PakAccessWord, "0"), EPatchAborted);
    else EXPECT_THROW(sys->DuplicateEntry("game.pak", "keep.txt", "copy.txt"), EPatchAborted);
    FileFaults::Disarm();
    EXPECT_NE(host.fatal.find("was not changed"), std::string::npos) << host.fatal;
    ExpectOriginalAndReadable();
  }
}

}  // namespace
