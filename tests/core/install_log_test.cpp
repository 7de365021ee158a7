#include <gtest/gtest.h>

#include <cstring>

#include "buffer_type.h"
#include "build_settings.h"
#include "digit_key_cipher.h"
#include "fixture_keys.h"
#include "install_log.h"
#include "temp_dir.h"
#include "text_replace.h"

namespace {
// Stands in for the setup program's path collapsing.
std::string CollapseGameFolder(const std::string& path) {
  return ReplaceAll(path, "C:\\Games\\X", "$INSTDIR");
}
}  // namespace

TEST(InstallLog, FilesAreCollapsedAndUniqueIgnoringCase) {
  TUninstallList log;
  log.CollapsePath = CollapseGameFolder;
  log.AddFile("C:\\Games\\X\\a.txt");
  log.AddFile("c:\\games\\x\\A.TXT");
  log.AddFile("D:\\other.txt");
  EXPECT_EQ(log.Files, (std::vector<std::string>{"$INSTDIR\\a.txt", "D:\\other.txt"}));
  log.AddRegistryValue("\"HKCU\",\"Software\\X\",\"Path\",\"1\"");
  log.AddRegistryValue("\"hkcu\",\"software\\x\",\"path\",\"1\"");
  EXPECT_EQ(log.RegistryValues.size(), 1u);
  log.AddFolder("C:\\Games\\");
  log.AddFolder("C:\\Games\\");
  EXPECT_EQ(log.Folders.size(), 2u);  // folders keep duplicates
}

TEST(InstallLog, SavesEncipheredAndLoadsBack) {
  TempDir dir;
  TUninstallList log;
  log.AddFile("$INSTDIR\\bin\\game.exe");
  log.AddFile("");
  log.AddRegistryValue("\"HKLM\",\"SOFTWARE\\Tarn\",\"Path\",\"C:\\Games\\Tarn\"");
  log.AddFolder("C:\\Games\\");
  log.AddFolder("C:\\Games\\Tarn");
  ASSERT_TRUE(log.SaveToFile(dir.Path(), "Tarn_"));

  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(dir.Path() + "/Tarn_install.log", bytes));
  ASSERT_GE(bytes.size(), 8u);
  EXPECT_EQ(bytes.substr(0, 6), std::string("\x02\x00\x01\x00\x02\x00", 6));
  const std::string first = "$INSTDIR\\bin\\game.exe";
  EXPECT_EQ(bytes.substr(6, 2), std::string("\x15\x00", 2));
  EXPECT_EQ(bytes.substr(8, first.size()), DigitKeyEncode(BuildSettings::InstallLogKey, first));
  EXPECT_EQ(bytes.substr(8 + first.size(), 2), std::string("\x00\x00", 2));  // empty entry: count 0

  TUninstallList loaded;
  loaded.AddFile("stale entry");
  ASSERT_TRUE(loaded.LoadFromFile(dir.Path(), "Tarn_"));
  EXPECT_EQ(loaded.Files, log.Files);
  EXPECT_EQ(loaded.RegistryValues, log.RegistryValues);
  EXPECT_EQ(loaded.Folders, log.Folders);
  // Loaded entries take part in the duplicate check.
  loaded.AddFile("$INSTDIR\\BIN\\GAME.EXE");
  EXPECT_EQ(loaded.Files.size(), 2u);
}

TEST(InstallLog, EmptyListsAndMissingFile) {
  TempDir dir;
  TUninstallList log;
  ASSERT_TRUE(log.SaveToFile(dir.Path(), ""));
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(dir.Path() + "/install.log", bytes));
  EXPECT_EQ(bytes, std::string(6, '\0'));

  TUninstallList kept;
  kept.AddFolder("C:\\kept");
  EXPECT_TRUE(kept.LoadFromFile(dir.Path(), "nothing_"));
  EXPECT_EQ(kept.Folders, (std::vector<std::string>{"C:\\kept"}));
}

TEST(InstallLog, DamagedFileKeepsCompleteEntriesOnly) {
  TUninstallList log;
  for (int i = 0; i < 5; ++i) log.AddFile("file" + std::to_string(i));
  log.AddFolder("C:\\X");
  const std::string full = log.Encode();
  for (size_t cut = 0; cut < full.size(); ++cut) {
    std::string part = full.substr(0, cut);
    TUninstallList loaded;
    EXPECT_FALSE(loaded.Decode(part)) << cut;
    EXPECT_LE(loaded.Files.size(), 5u);
    for (size_t i = 0; i < loaded.Files.size(); ++i) EXPECT_EQ(loaded.Files[i], log.Files[i]);
    EXPECT_TRUE(loaded.Folders.empty());
  }
  TUninstallList loaded;
  EXPECT_TRUE(loaded.Decode(full));
  EXPECT_EQ(loaded.Folders, log.Folders);
}

// The counts are 16-bit: a list of exactly 65,535 entries is the largest that
// is written, and it reads back whole.
TEST(InstallLog, ListsOfExactlyTheLimitAreWrittenAndReadBack) {
  for (int list = 0; list < 3; ++list) {
    SCOPED_TRACE(list);
    TUninstallList log;
    for (int i = 0; i < 65535; ++i) {
      const std::string entry = "e" + std::to_string(i);
      if (list == 0) log.AddFile(entry);
      if (list == 1) log.AddRegistryValue(entry);
      if (list == 2) log.AddFolder(entry);
    }
    std::string content, failure;
    ASSERT_TRUE(log.Encode(content, failure)) << failure;
    EXPECT_EQ(content.substr(2 * list, 2), "\xFF\xFF");
    TUninstallList loaded;
    ASSERT_TRUE(loaded.Decode(content));
    EXPECT_EQ(loaded.Files, log.Files);
    EXPECT_EQ(loaded.RegistryValues, log.RegistryValues);
    EXPECT_EQ(loaded.Folders, log.Folders);
  }
}

TEST(InstallLog, ListsBeyondTheFormatAreRefusedBeforeWriting) {
  TempDir dir;
  TUninstallList log;
  for (int i = 0; i < 65536; ++i) log.AddFolder("f");
  ASSERT_TRUE(TUninstallList().SaveToFile(dir.Path(), "p_"));
  EXPECT_THROW(log.SaveToFile(dir.Path(), "p_"), EFormatLimit);
  std::string bytes;
  ASSERT_TRUE(ReadWholeFile(dir.Path() + "/p_install.log", bytes));
  EXPECT_EQ(bytes.size(), 6u);  // the previous log is untouched
}

namespace {
// The lists of the committed log file tests/data/TarnDemo_install.log, which
// was written with the default install log key outside this code base: bytes
// that wrap past 255, an entry longer than the key (the key starts again) and
// an empty entry.
TUninstallList KnownLog() {
  TUninstallList log;
  log.AddFile("$INSTDIR\\TarnClient.exe");
  log.AddFile("$INSTDIR\\maps\\Caf\xC3\xA9 \xC3\xBF\xC3\xBE.map");  // Windows-1252 in the file
  std::string deep = "$INSTDIR\\";
  for (int i = 0; i < 50; ++i) deep += "deep\\";
  log.AddFile(deep + "end.txt");
  log.AddFile("");
  log.AddRegistryValue("\"HKLM\" \"SOFTWARE\\Tarn\\Demo\" \"InstallPath\" \"$INSTDIR\"");
  log.AddFolder("C:\\Games\\");
  log.AddFolder("C:\\Games\\Tarn\\");
  return log;
}
}  // namespace

// Logs in the field were written with the default key: what this build writes
// and reads must be those bytes exactly.
TEST(InstallLog, KnownLogFileOfTheDefaultKey) {
  if (!FixtureKeys::InstallLogKeyIsDefault()) GTEST_SKIP() << "built with an install log key of its own";
  std::string fixture;
  ASSERT_TRUE(ReadWholeFile(std::string(TARN_TEST_DATA_DIR) + "/TarnDemo_install.log", fixture));
  ASSERT_EQ(fixture.size(), 409u);
  const TUninstallList known = KnownLog();
  EXPECT_TRUE(known.Encode() == fixture);
  TUninstallList loaded;
  ASSERT_TRUE(loaded.LoadFromFile(TARN_TEST_DATA_DIR, "TarnDemo_"));
  EXPECT_EQ(loaded.Files, known.Files);
  EXPECT_EQ(loaded.RegistryValues, known.RegistryValues);
  EXPECT_EQ(loaded.Folders, known.Folders);
}

// The fixtures stay valid only while the build settings keep the keys they
// were made with: changing a default key makes every log already written
// unreadable to a new uninstaller.
TEST(InstallLog, DefaultKeysAreTheOnesOfTheFixtures) {
  std::string settings;
  ASSERT_TRUE(ReadWholeFile(std::string(TARN_SOURCE_DIR) + "/cmake/BuildSettings.cmake", settings));
  for (const auto& [name, key] : {std::pair{"TARN_INSTALL_LOG_KEY", FixtureKeys::InstallLog},
                                  std::pair{"TARN_UPDATE_PARAM_KEY", FixtureKeys::UpdateParam}}) {
    const size_t at = settings.find(std::string("set(") + name);
    ASSERT_NE(at, std::string::npos) << name;
    const size_t quote = settings.find('"', at);
    ASSERT_NE(quote, std::string::npos) << name;
    EXPECT_EQ(settings.substr(quote + 1, key.size() + 1), std::string(key) + '"') << name;
  }
}

// An entry outside the code page makes the whole log UTF-8, behind the mark
// (the first file entry); the lists read back as they were, and a log of
// code page entries stays free of the mark.
TEST(InstallLog, EntriesOutsideTheCodePageMakeAMarkedUtf8Log) {
  struct Case { const char* what; std::vector<std::string> files, folders; bool utf8; };
  const Case cases[] = {
      {"code page", {"$INSTDIR\\Caf\xC3\xA9.txt"}, {"C:\\Jeux\\"}, false},
      {"Cyrillic folder", {"$INSTDIR\\a.txt"}, {"C:\\\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B\\"}, true},
      {"Japanese file", {"$INSTDIR\\\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88.txt"}, {}, true},
      {"emoji", {"$INSTDIR\\save \xF0\x9F\x8E\xAE.dat"}, {"C:\\Games\\"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TUninstallList log;
    for (const auto& f : c.files) log.AddFile(f);
    log.AddRegistryValue("\"HKCU\" \"Software\\Tarn\" \"Path\" \"$INSTDIR\"");
    for (const auto& f : c.folders) log.AddFolder(f);
    const std::string content = log.Encode();
    uint16_t files = 0;
    std::memcpy(&files, content.data(), 2);
    EXPECT_EQ(files, c.files.size() + (c.utf8 ? 1 : 0));
    const std::string first = content.substr(8, sizeof InstallLogUtf8Mark - 1);
    EXPECT_EQ(DigitKeyDecode(BuildSettings::InstallLogKey, first) == InstallLogUtf8Mark, c.utf8);
    TUninstallList back;
    ASSERT_TRUE(back.Decode(content));
    EXPECT_EQ(back.Files, c.files);
    EXPECT_EQ(back.RegistryValues, log.RegistryValues);
    EXPECT_EQ(back.Folders, c.folders);
  }
}

// A mark this reader does not know may stand for texts it would misread: the
// log is not taken. A code page entry that merely begins like a path is read.
TEST(InstallLog, AnUnknownMarkIsRefused) {
  TUninstallList log;
  log.Files = {"*UTF-32*", "$INSTDIR\\a.txt"};
  log.Folders = {"C:\\Games\\"};
  TUninstallList back;
  back.AddFile("kept?");
  EXPECT_FALSE(back.Decode(log.Encode()));
  EXPECT_TRUE(back.Files.empty());
  EXPECT_TRUE(back.Folders.empty());
}
