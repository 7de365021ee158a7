/*
 * Checks the setup-info record's byte layout through TSetupInfoFile. SaveToBuffer writes Info
 * field by field, and LoadFromBuffer reads it back into Info, returning false when the bytes end
 * early. The tests pin the empty record's size and the on-disk field order. They also cover round
 * trips through a file and a buffer, the result of every truncation, and the tagged extension that
 * follows the fixed record.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "setup_info.h"
#include "temp_dir.h"

namespace {
// Every field of the fixed record gets a non-default value, so a round trip that dropped or
// swapped any of them would compare unequal.
TSetupInfo FilledRecord() {
  TSetupInfo i;
  i.SetupName = "Tarn Patch 1.2";
  i.SetupShortName = "Tarn";
  i.SetupExeName = "TarnPatch.exe";
  i.UninstallExeName = "Tarn_Uninstall.exe";
  i.UninstallPrefix = "Tarn_";
  i.InstallDir = "C:\\Games\\Tarn";
  i.Changelog = "changes.rtf";
  // The fifth registry entry gets root 9, while the others get their index 0 to 3. The round trip
  // then shows that a root byte outside the usual ones is stored and read back as it is.
  for (int k = 0; k < 5; ++k) i.InstallDirRegKey[k] = {uint8_t(k == 4 ? 9 : k), "SOFTWARE\\Tarn\\" + std::to_string(k), "Path"};
  i.Pages = "default";
  i.UninstallPages = "uninstall";
  i.IsUninstaller = 1;
  i.UninstallerEnabled = 1;
  return i;
}
}  // namespace

TEST(SetupInfo, EmptyRecordIs45Bytes) {
  TSetupInfoFile f;
  TBytes bytes = f.SaveToBuffer();
  // 45 bytes is nine empty strings at two length bytes each (18), plus five registry entries of a
  // root byte and two empty strings (25), plus the two flag bytes (2).
  ASSERT_EQ(bytes.size(), SetupInfoMinimumSize);
  EXPECT_EQ(bytes, TBytes(45, 0));
  TSetupInfoFile g;
  // A stale value shows that loading overwrites every field instead of merging into what Info
  // held.
  g.Info.SetupName = "stale";
  EXPECT_TRUE(g.LoadFromBuffer(bytes.data(), int32_t(bytes.size())));
  EXPECT_EQ(g.Info, TSetupInfo());
  EXPECT_EQ(g.SaveToBuffer(), bytes);
}

TEST(SetupInfo, FilledRecordRoundTripsThroughAFile) {
  TempDir dir;
  TSetupInfoFile f;
  f.Info = FilledRecord();
  ASSERT_TRUE(f.SaveToFile(dir.File("SetupInfo")));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(dir.File("SetupInfo"), bytes));
  // Appended bytes show that the loader stops at the record's end and still reports success.
  bytes += "trailing bytes are ignored";
  TSetupInfoFile g;
  EXPECT_TRUE(g.LoadFromBuffer(bytes.data(), int32_t(bytes.size())));
  EXPECT_EQ(g.Info, f.Info);
  EXPECT_EQ(g.Info.InstallDirRegKey[4].HKEY, 9);  // unknown roots survive unchanged
}

TEST(SetupInfo, FieldOrderOnDisk) {
  TSetupInfoFile f;
  f.Info.SetupName = "A";
  f.Info.Changelog = "C";
  f.Info.InstallDirRegKey[0] = {1, "P", "K"};
  f.Info.UninstallPages = "U";
  f.Info.UninstallerEnabled = 1;
  TBytes b = f.SaveToBuffer();
  // Each string is a two-byte length, low byte first, then its bytes with no terminator. Each
  // registry entry is its root byte followed by two such strings. The final bytes are
  // IsUninstaller (0) and UninstallerEnabled (1).
  const TBytes expected = {1, 0, 'A', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 'C',  // seven strings
                           1, 1, 0, 'P', 1, 0, 'K',                          // first registry entry
                           0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                           0, 0,           // Pages
                           1, 0, 'U',      // UninstallPages
                           0, 1};
  EXPECT_EQ(b, expected);
}

TEST(SetupInfo, TruncatedRecordKeepsWhatWasReadAndNeverOverreads) {
  TSetupInfoFile f;
  f.Info = FilledRecord();
  TBytes full = f.SaveToBuffer();
  // Every proper prefix of a full record, from the empty buffer up to one byte short, must fail to
  // load.
  for (size_t cut = 0; cut < full.size(); ++cut) {
    // Copy into an exactly sized buffer so a sanitizer sees any overread.
    std::vector<uint8_t> part(full.begin(), full.begin() + long(cut));
    TSetupInfoFile g;
    EXPECT_FALSE(g.LoadFromBuffer(part.data(), int32_t(part.size()))) << cut;
  }
  TSetupInfoFile g;
  // Twenty bytes hold SetupName whole (2 length bytes + 14) but only the length and two bytes of
  // SetupShortName. The first field is kept and the half-read second stays empty.
  std::vector<uint8_t> part(full.begin(), full.begin() + 20);
  g.LoadFromBuffer(part.data(), int32_t(part.size()));
  EXPECT_EQ(g.Info.SetupName, "Tarn Patch 1.2");
  EXPECT_EQ(g.Info.SetupShortName, "");
}

// The optional fields travel in an extension after the fixed record, which
// stays as it was: a reader of old stops before it, a record without them
// is the record of old.
TEST(SetupInfo, OptionalFieldsRoundTripBehindTheFixedRecord) {
  TSetupInfoFile plain;
  plain.Info = FilledRecord();
  const TBytes fixed = plain.SaveToBuffer();
  TSetupInfoFile f = plain;
  f.Info.DisplayVersion = "1.2";
  f.Info.Publisher = "Tarn Games";
  f.Info.InstallLanguage = "Deutsch";
  const TBytes bytes = f.SaveToBuffer();
  ASSERT_GT(bytes.size(), fixed.size());
  EXPECT_TRUE(std::equal(fixed.begin(), fixed.end(), bytes.begin()));
  const TBytes extension(bytes.begin() + long(fixed.size()), bytes.end());
  const TBytes expected = {'T', 'S', 'X', '1', 1, 3, 0, '1', '.', '2', 2, 10, 0, 'T', 'a', 'r', 'n', ' ', 'G', 'a',
                           'm', 'e', 's', 5, 7, 0, 'D', 'e', 'u', 't', 's', 'c', 'h', 0};
  EXPECT_EQ(extension, expected);
  TSetupInfoFile g;
  EXPECT_TRUE(g.LoadFromBuffer(bytes.data(), int32_t(bytes.size())));
  EXPECT_EQ(g.Info, f.Info);
  // Every cut inside the extension is a damaged record, never an overread.
  for (size_t cut = fixed.size() + 4; cut < bytes.size(); ++cut) {
    std::vector<uint8_t> part(bytes.begin(), bytes.begin() + long(cut));
    TSetupInfoFile h;
    EXPECT_FALSE(h.LoadFromBuffer(part.data(), int32_t(part.size()))) << cut;
  }
}

TEST(SetupInfo, UnknownExtensionTagsArePassedOver) {
  TSetupInfoFile f;
  TBytes bytes = f.SaveToBuffer();
  // Tag 99 with two bytes is skipped by its length, tag 2 with one byte sets Publisher, and the
  // zero ends the extension.
  const TBytes extension = {'T', 'S', 'X', '1', 99, 2, 0, 'x', 'y', 2, 1, 0, 'P', 0};
  bytes.insert(bytes.end(), extension.begin(), extension.end());
  TSetupInfoFile g;
  EXPECT_TRUE(g.LoadFromBuffer(bytes.data(), int32_t(bytes.size())));
  EXPECT_EQ(g.Info.Publisher, "P");
  EXPECT_EQ(g.Info.DisplayVersion, "");
}
