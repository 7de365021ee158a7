// TWin32System under Wine: what the portable code relies on, checked against
// the real API.
#include <gtest/gtest.h>

#include "win32_text.h"  // first: the API headers, without their renaming macros

#include <objbase.h>
// The shell declares a function named like the system interface's drive type.
#define DriveType ShellDriveType
#include <aclapi.h>
#include <sddl.h>
#include <shlobj.h>
#undef DriveType
#include <shobjidl.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "file_retry.h"
#include "file_stream.h"
#include "text_encoding.h"
#include "win32_system.h"

namespace {

std::string ProgramFolder(TWin32System& system) {
  std::string path = system.ProgramPath();
  return path.substr(0, path.find_last_of('\\') + 1);
}

class Win32SystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = system_.TempFolder() + "tarn-win32-" + std::to_string(GetCurrentProcessId()) + "-" +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_TRUE(system_.CreateFolder(folder_)) << system_.LastErrorText();
    folder_ += "\\";
  }
  void TearDown() override { RemoveTree(folder_.substr(0, folder_.size() - 1)); }

  void RemoveTree(const std::string& path) {
    std::vector<TFolderItem> items;
    if (system_.ListFolder(path, items)) {
      for (const TFolderItem& item : items) {
        const std::string inner = path + "\\" + item.Name;
        system_.ClearReadOnly(inner);
        if (item.IsFolder) RemoveTree(inner);
        else system_.DeleteFile(inner);
      }
    }
    system_.RemoveFolder(path);
  }

  void WriteFile(const std::string& path, const std::string& bytes) {
    auto stream = system_.OpenFile(path, FileMode::Create);
    ASSERT_TRUE(stream) << system_.LastErrorText();
    ASSERT_TRUE(stream->WriteExact(bytes.data(), bytes.size()));
  }
  std::string ReadFile(const std::string& path) {
    auto stream = system_.OpenFile(path, FileMode::ReadShared);
    if (!stream) return "<missing>";
    std::string bytes(static_cast<size_t>(stream->Size()), '\0');
    stream->ReadExact(&bytes[0], bytes.size());
    return bytes;
  }
  // The name as the file system spells it.
  std::string StoredName(const std::string& path) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(Wide(path).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return std::string();
    FindClose(search);
    return Narrow(found.cFileName);
  }

  TWin32System system_;
  std::string folder_;
};

TEST_F(Win32SystemTest, FoldersAndFiles) {
  const std::string sub = folder_ + "Caf\xC3\xA9";  // UTF-8, as every name inside the program
  EXPECT_TRUE(system_.CreateFolder(sub));
  EXPECT_FALSE(system_.CreateFolder(sub)) << "a folder that exists is not created again";
  EXPECT_FALSE(system_.LastErrorText().empty());
  EXPECT_TRUE(system_.FolderExists(sub));
  EXPECT_FALSE(system_.FileExists(sub));
  EXPECT_EQ(StoredName(sub), "Caf\xC3\xA9");
  // Names no code page holds reach the file system exactly.
  const std::string unicode = sub + "\\\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 \xD0\x98 \xCE\xA9 \xF0\x9F\x8E\xAE";  // テスト И Ω 🎮
  EXPECT_TRUE(system_.CreateFolder(unicode));
  EXPECT_NE(GetFileAttributesW((Wide(sub) + L"\\\x30C6\x30B9\x30C8 \x0418 \x03A9 \xD83C\xDFAE").c_str()),
            INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(StoredName(unicode), "\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88 \xD0\x98 \xCE\xA9 \xF0\x9F\x8E\xAE");
  EXPECT_TRUE(system_.RemoveFolder(unicode));

  WriteFile(sub + "\\a.txt", "alpha");
  EXPECT_TRUE(system_.FileExists(sub + "\\A.TXT")) << "names match without regard to case";
  EXPECT_FALSE(system_.RemoveFolder(sub)) << "only empty folders are removed";

  std::vector<TFolderItem> items;
  ASSERT_TRUE(system_.ListFolder(sub, items));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Name, "a.txt");
  EXPECT_FALSE(items[0].IsFolder);

  // Copy overwrites; move refuses an existing target unless asked to replace.
  WriteFile(sub + "\\b.txt", "beta");
  EXPECT_TRUE(system_.CopyFile(sub + "\\a.txt", sub + "\\b.txt"));
  EXPECT_EQ(ReadFile(sub + "\\b.txt"), "alpha");
  WriteFile(sub + "\\c.txt", "gamma");
  EXPECT_FALSE(system_.MoveFile(sub + "\\c.txt", sub + "\\b.txt", false));
  EXPECT_EQ(ReadFile(sub + "\\b.txt"), "alpha");
  EXPECT_TRUE(system_.MoveFile(sub + "\\c.txt", sub + "\\b.txt", true));
  EXPECT_EQ(ReadFile(sub + "\\b.txt"), "gamma");
  EXPECT_FALSE(system_.FileExists(sub + "\\c.txt"));

  // A new file only: an existing name of any spelling or a folder is refused
  // and left as it was.
  EXPECT_EQ(system_.OpenFile(sub + "\\B.TXT", FileMode::CreateNew), nullptr);
  EXPECT_EQ(ReadFile(sub + "\\b.txt"), "gamma");
  EXPECT_EQ(system_.OpenFile(sub, FileMode::CreateNew), nullptr);
  EXPECT_TRUE(system_.FolderExists(sub));
  {
    std::unique_ptr<TStream> fresh = system_.OpenFile(sub + "\\d.txt", FileMode::CreateNew);
    ASSERT_NE(fresh, nullptr);
    EXPECT_TRUE(fresh->WriteExact("delta", 5));
  }
  EXPECT_EQ(ReadFile(sub + "\\d.txt"), "delta");
  EXPECT_TRUE(system_.DeleteFile(sub + "\\d.txt"));

  // A new spelling of the same name.
  EXPECT_TRUE(system_.MoveFile(sub + "\\a.txt", sub + "\\A.Txt", false));
  EXPECT_EQ(StoredName(sub + "\\a.txt"), "A.Txt");
  EXPECT_EQ(ReadFile(sub + "\\A.Txt"), "alpha");
}

TEST_F(Win32SystemTest, ReadOnlyFilesNeedTheirAttributeCleared) {
  const std::string file = folder_ + "locked.dat";
  WriteFile(file, "x");
  ASSERT_TRUE(SetFileAttributesW(Wide(file).c_str(), FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN));
  std::vector<TFolderItem> items;
  ASSERT_TRUE(system_.ListFolder(folder_, items));
  ASSERT_EQ(items.size(), 1u) << "hidden files are listed";
  EXPECT_TRUE(items[0].ReadOnly);
  EXPECT_FALSE(system_.DeleteFile(file));
  EXPECT_NE(system_.LastErrorText(), "");
  EXPECT_TRUE(system_.ClearReadOnly(file));
  EXPECT_EQ(GetFileAttributesW(Wide(file).c_str()) & FILE_ATTRIBUTE_HIDDEN, DWORD{FILE_ATTRIBUTE_HIDDEN})
      << "only the read-only attribute goes";
  EXPECT_TRUE(system_.DeleteFile(file));
  EXPECT_FALSE(system_.DeleteFile(file));
  EXPECT_FALSE(system_.LastErrorText().empty());
}

// The uninstall run's removals: the opened item is checked, not its name.
TEST_F(Win32SystemTest, ConfinedRemoval) {
  const std::string inside = folder_ + "inside", outside = folder_ + "outside";
  ASSERT_TRUE(system_.CreateFolder(inside));
  ASSERT_TRUE(system_.CreateFolder(outside));
  WriteFile(inside + "\\a.txt", "a");
  WriteFile(outside + "\\victim.txt", "victim");
  ASSERT_TRUE(system_.CreateFolder(inside + "\\full"));
  WriteFile(inside + "\\full\\kept.txt", "kept");
  struct TCase {
    std::string Path;
    bool Folder;
    RemoveOutcome Outcome;
    bool Gone;  // afterwards
  };
  const TCase cases[] = {
      {inside + "\\a.txt", false, RemoveOutcome::Removed, true},
      {inside + "\\missing.txt", false, RemoveOutcome::Missing, true},
      {inside + "\\full", true, RemoveOutcome::Failed, false},
      {inside + "\\full\\kept.txt", true, RemoveOutcome::Missing, false},  // a file where a folder was asked for
      {outside + "\\victim.txt", false, RemoveOutcome::Refused, false},   // not inside at all
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Path);
    EXPECT_EQ(static_cast<int>(system_.RemoveContained(c.Path, inside, c.Folder)), static_cast<int>(c.Outcome));
    EXPECT_EQ(!system_.FileExists(c.Path) && !system_.FolderExists(c.Path), c.Gone);
  }
  EXPECT_EQ(ReadFile(outside + "\\victim.txt"), "victim");
  // The allowed folder itself, emptied, goes.
  ASSERT_TRUE(system_.DeleteFile(inside + "\\full\\kept.txt"));
  EXPECT_EQ(static_cast<int>(system_.RemoveContained(inside + "\\full", inside, true)),
            static_cast<int>(RemoveOutcome::Removed));
  EXPECT_EQ(static_cast<int>(system_.RemoveContained(inside, inside, true)), static_cast<int>(RemoveOutcome::Removed));
  EXPECT_FALSE(system_.FolderExists(inside));
}

// A folder on the way that is a link leading out of the allowed folder: the
// item reached through it is refused. Wine follows links the host made, not
// its own, so the link is made by tests/win32/linked_folder_test.sh, which
// names the prepared folder in TARN_LINKED_FOLDER: it holds "linked", a link
// to a folder outside holding "victim.txt" and "empty".
TEST(Win32ConfinedRemoval, NothingIsRemovedThroughALinkOnTheWay) {
  const char* prepared = std::getenv("TARN_LINKED_FOLDER");
  if (!prepared) GTEST_SKIP() << "run through tests/win32/linked_folder_test.sh";
  TWin32System system;
  const std::string inside = prepared;
  ASSERT_TRUE(system.FileExists(inside + "\\linked\\victim.txt"));
  EXPECT_EQ(static_cast<int>(system.RemoveContained(inside + "\\linked\\victim.txt", inside, false)),
            static_cast<int>(RemoveOutcome::Refused));
  EXPECT_EQ(static_cast<int>(system.RemoveContained(inside + "\\linked\\empty", inside, true)),
            static_cast<int>(RemoveOutcome::Refused));
  // The link itself is not removed either (it is not what the log names).
  EXPECT_EQ(static_cast<int>(system.RemoveContained(inside + "\\linked", inside, true)),
            static_cast<int>(RemoveOutcome::Refused));
  EXPECT_TRUE(system.FileExists(inside + "\\linked\\victim.txt"));
  EXPECT_TRUE(system.FolderExists(inside + "\\linked\\empty"));
}

// Another program holds a file open without sharing it for a while: the
// replace and the delete wait for it; a file held longer than the retries
// last is reported as held (the installation then asks the user).
class HeldFileTest : public Win32SystemTest {
 protected:
  // Starts the child that holds path for the given time and waits (at most
  // 30 s) until it has the file open.
  void Hold(const std::string& path, int milliseconds) {
    const std::string child = ProgramFolder(system_) + TARN_CHILD_PROGRAM;
    WideString line = Wide("\"" + child + "\" hold \"" + path + "\" " + std::to_string(milliseconds));
    STARTUPINFOW start = {};
    start.cb = sizeof start;
    ASSERT_TRUE(CreateProcessW(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &start, &holder_));
    CloseHandle(holder_.hThread);
    for (int i = 0; i < 3000 && !system_.FileExists(path + ".held"); ++i) {
      DWORD code = 0;
      if (GetExitCodeProcess(holder_.hProcess, &code) && code != STILL_ACTIVE) FAIL() << "the holder ended: " << code;
      Sleep(10);
    }
    ASSERT_TRUE(system_.FileExists(path + ".held")) << "the holder did not open the file in time";
  }
  void TearDown() override {
    if (holder_.hProcess) {
      TerminateProcess(holder_.hProcess, 1);
      WaitForSingleObject(holder_.hProcess, 30000);
      CloseHandle(holder_.hProcess);
    }
    Win32SystemTest::TearDown();
  }
  PROCESS_INFORMATION holder_ = {};
};

TEST_F(HeldFileTest, AFileHeldForAMomentIsReplacedAndDeletedOnceFree) {
  const std::string target = folder_ + "game.exe", fresh = folder_ + "game.exe.~partial";
  WriteFile(target, "old");
  WriteFile(fresh, "new");
  Hold(target, 1500);
  EXPECT_FALSE(system_.MoveFile(fresh, target, true)) << "Wine lets a held file be replaced";
  EXPECT_TRUE(MayPassWithTime(system_.LastFileFailure())) << system_.LastErrorText();
  EXPECT_TRUE(ReplaceFileRetrying(system_, fresh, target)) << system_.LastErrorText();
  EXPECT_EQ(ReadFile(target), "new");
  WaitForSingleObject(holder_.hProcess, 30000);
  CloseHandle(holder_.hProcess);
  holder_.hProcess = nullptr;

  // Windows refuses to delete a file held without delete sharing; Wine
  // deletes it at once. Either way it is gone in the end.
  Hold(target, 1500);
  if (!system_.DeleteFile(target)) {
    EXPECT_TRUE(MayPassWithTime(system_.LastFileFailure())) << system_.LastErrorText();
    EXPECT_TRUE(DeleteFileRetrying(system_, target)) << system_.LastErrorText();
  }
  EXPECT_FALSE(system_.FileExists(target));
}

TEST_F(HeldFileTest, AFileHeldLongerIsReportedAsHeld) {
  const std::string target = folder_ + "game.exe", fresh = folder_ + "game.exe.~partial";
  WriteFile(target, "old");
  WriteFile(fresh, "new");
  Hold(target, 60000);
  EXPECT_FALSE(ReplaceFileRetrying(system_, fresh, target));
  EXPECT_TRUE(MayPassWithTime(system_.LastFileFailure())) << system_.LastErrorText();
  EXPECT_EQ(ReadFile(fresh), "new");
}

TEST_F(Win32SystemTest, ReadOnlyTargetsAreReplacedAndDeleted) {
  const std::string target = folder_ + "from-disc.dat", fresh = folder_ + "from-disc.dat.~partial";
  WriteFile(target, "old");
  WriteFile(fresh, "new");
  // Windows refuses to replace a read-only file (access denied); Wine
  // replaces it. Either way the new file is there in the end.
  ASSERT_TRUE(SetFileAttributesW(Wide(target).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(ReplaceFileRetrying(system_, fresh, target)) << system_.LastErrorText();
  EXPECT_EQ(ReadFile(target), "new");
  // Deleting one is refused by both: the attribute is cleared.
  ASSERT_TRUE(SetFileAttributesW(Wide(target).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(system_.DeleteFile(target));
  EXPECT_EQ(system_.LastFileFailure(), FileFailure::AccessDenied) << system_.LastErrorText();
  EXPECT_TRUE(DeleteFileRetrying(system_, target)) << system_.LastErrorText();
  EXPECT_FALSE(system_.FileExists(target));
}

// A game tree deeper than 260 characters: folders made, a file written,
// listed, replaced, read-only cleared and deleted, the folders removed.
TEST_F(Win32SystemTest, PathsBeyond260Characters) {
  std::string folder = folder_.substr(0, folder_.size() - 1);
  std::vector<std::string> made;
  while (folder.size() < 290) {
    folder += "\\" + std::string(50, static_cast<char>('a' + made.size()));
    ASSERT_TRUE(system_.CreateFolder(folder)) << folder.size() << ": " << system_.LastErrorText();
    made.push_back(folder);
  }
  EXPECT_TRUE(system_.FolderExists(folder));
  const std::string file = folder + "\\game.exe";
  ASSERT_GE(file.size(), 300u);
  WriteFile(file, "old");
  EXPECT_TRUE(system_.FileExists(file));
  WriteFile(file + ".~partial", "new");
  EXPECT_TRUE(ReplaceFileRetrying(system_, file + ".~partial", file)) << system_.LastErrorText();
  EXPECT_EQ(ReadFile(file), "new");
  std::vector<TFolderItem> items;
  ASSERT_TRUE(system_.ListFolder(folder, items)) << system_.LastErrorText();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].Name, "game.exe");
  ASSERT_TRUE(system_.CopyFile(file, file + ".copy")) << system_.LastErrorText();
  EXPECT_TRUE(system_.DeleteFile(file + ".copy"));
  // The same file through the C runtime, as the archive engines open theirs.
  {
    std::unique_ptr<TFileStream> stream = TFileStream::Open(file, FileMode::ReadShared);
    ASSERT_TRUE(stream) << "the archive engines' streams take long paths too";
    EXPECT_EQ(stream->Size(), 3);
  }
  ASSERT_TRUE(SetFileAttributesW(Wide("\\\\?\\" + file).c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_TRUE(DeleteFileRetrying(system_, file)) << system_.LastErrorText();
  EXPECT_FALSE(system_.FileExists(file));
  for (auto at = made.rbegin(); at != made.rend(); ++at) EXPECT_TRUE(system_.RemoveFolder(*at)) << at->size();
}

// A symbolic link is a link by its reparse tag in its folder's listing; a
// plain folder is none.
TEST_F(Win32SystemTest, SymbolicLinksAreLinksByTheirReparseTag) {
  const std::string target = folder_ + "real", link = folder_ + "link";
  ASSERT_TRUE(system_.CreateFolder(target));
  if (!CreateSymbolicLinkW(Wide(link).c_str(), Wide(target).c_str(), SYMBOLIC_LINK_FLAG_DIRECTORY))
    GTEST_SKIP() << "no symbolic links here";
  // Wine shows the reparse point in folder listings only, not in the
  // attributes of the path itself (Windows shows it in both).
  EXPECT_FALSE(system_.IsLink(target));
  std::vector<TFolderItem> items;
  ASSERT_TRUE(system_.ListFolder(folder_, items));
  for (const TFolderItem& item : items) EXPECT_EQ(item.IsLink, item.Name == "link") << item.Name;
  system_.RemoveFolder(link);
}

TEST_F(Win32SystemTest, StreamsKeepTheirPositionAcrossBufferedReadsAndWrites) {
  const std::string file = folder_ + "stream.bin";
  std::string bytes(100000, '\0');
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
  WriteFile(file, bytes);
  auto stream = system_.OpenFile(file, FileMode::ReadWrite);
  ASSERT_TRUE(stream);
  char small[10];
  ASSERT_TRUE(stream->ReadExact(small, sizeof small));
  EXPECT_EQ(std::memcmp(small, bytes.data(), sizeof small), 0);
  EXPECT_EQ(stream->Position(), 10);
  // A write after a buffered read lands where the reader stopped.
  ASSERT_TRUE(stream->WriteExact("WXYZ", 4));
  EXPECT_EQ(stream->Position(), 14);
  ASSERT_TRUE(stream->ReadExact(small, 2));
  EXPECT_EQ(std::memcmp(small, bytes.data() + 14, 2), 0);
  // Large reads bypass the buffer and continue from the right place.
  std::string rest(50000, '\0');
  ASSERT_TRUE(stream->ReadExact(&rest[0], rest.size()));
  EXPECT_EQ(rest, bytes.substr(16, 50000));
  ASSERT_TRUE(stream->Seek(5));
  ASSERT_TRUE(stream->ReadExact(small, 10));
  EXPECT_EQ(std::string(small, 10), bytes.substr(5, 5) + "WXYZ" + bytes.substr(14, 1));
  ASSERT_TRUE(stream->Truncate(12));
  EXPECT_EQ(stream->Size(), 12);
  EXPECT_EQ(stream->Position(), 12);
  stream.reset();
  EXPECT_EQ(ReadFile(file), bytes.substr(0, 10) + "WX");
  EXPECT_EQ(system_.OpenFile(folder_ + "missing.bin", FileMode::ReadShared), nullptr);
  EXPECT_FALSE(system_.LastErrorText().empty()) << "the system's reason is kept";
}

TEST_F(Win32SystemTest, Registry) {
  const std::string key = "Software\\TarnWin32Test\\" + std::to_string(GetCurrentProcessId());
  std::string value;
  EXPECT_EQ(system_.RegReadString(RegRoot::CurrentUser, key, "Path", value), RegReadResult::NoKey);
  EXPECT_FALSE(system_.RegKeyExists(RegRoot::CurrentUser, key)) << "a read never creates the key";

  EXPECT_TRUE(system_.RegWriteString(RegRoot::CurrentUser, "\\" + key + "\\\\Sub\\", "Path", "C:\\Caf\xC3\xA9"));
  EXPECT_EQ(system_.RegReadString(RegRoot::CurrentUser, key + "\\Sub", "path", value), RegReadResult::Ok);
  EXPECT_EQ(value, "C:\\Caf\xC3\xA9");
  // Key, value name and value in any language read back exactly, through the
  // system interface and through the API.
  const std::string cyrillic = "\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B";                    // Игры
  const std::string japanese = "C:\\\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0 \xF0\x9F\x8E\xAE";  // ゲーム 🎮
  EXPECT_TRUE(system_.RegWriteString(RegRoot::CurrentUser, key + "\\" + cyrillic, cyrillic, japanese));
  EXPECT_EQ(system_.RegReadString(RegRoot::CurrentUser, key + "\\" + cyrillic, cyrillic, value), RegReadResult::Ok);
  EXPECT_EQ(value, japanese);
  wchar_t raw[64] = {};
  DWORD rawSize = sizeof raw;
  EXPECT_EQ(RegGetValueW(HKEY_CURRENT_USER, Wide(key + "\\" + cyrillic).c_str(), L"\x0418\x0433\x0440\x044B",
                         RRF_RT_REG_SZ, nullptr, raw, &rawSize),
            ERROR_SUCCESS);
  EXPECT_EQ(WideString(raw), WideString(L"C:\\\x30B2\x30FC\x30E0 \xD83C\xDFAE"));
  EXPECT_TRUE(system_.RegDeleteValue(RegRoot::CurrentUser, key + "\\" + cyrillic, cyrillic));
  EXPECT_TRUE(system_.RegDeleteKey(RegRoot::CurrentUser, key + "\\" + cyrillic));
  EXPECT_EQ(system_.RegReadString(RegRoot::CurrentUser, key + "\\Sub", "Other", value), RegReadResult::NoValue);
  const DWORD number = 5;
  ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, Wide(key + "\\Sub").c_str(), L"Number", REG_DWORD, &number,
                            sizeof number),
            ERROR_SUCCESS);
  EXPECT_EQ(system_.RegReadString(RegRoot::CurrentUser, key + "\\Sub", "Number", value), RegReadResult::NotAString);
  EXPECT_TRUE(system_.RegWriteString(RegRoot::CurrentUser, key + "\\Sub", "", "default"));
  EXPECT_EQ(system_.RegReadString(RegRoot::CurrentUser, key + "\\Sub", "", value), RegReadResult::Ok);
  EXPECT_EQ(value, "default");

  EXPECT_FALSE(system_.RegDeleteKey(RegRoot::CurrentUser, key)) << "a key with subkeys stays";
  EXPECT_TRUE(system_.RegDeleteValue(RegRoot::CurrentUser, key + "\\Sub", "Path"));
  EXPECT_FALSE(system_.RegDeleteValue(RegRoot::CurrentUser, key + "\\Sub", "Path"));
  EXPECT_TRUE(system_.RegDeleteKey(RegRoot::CurrentUser, key + "\\Sub"));
  EXPECT_TRUE(system_.RegDeleteKey(RegRoot::CurrentUser, key));
  EXPECT_FALSE(system_.RegKeyExists(RegRoot::CurrentUser, key));
  EXPECT_FALSE(system_.RegDeleteKey(RegRoot::CurrentUser, "\\")) << "never a root";
}

// Each of the five roots a script or an install folder lookup names reaches
// that root of the system's registry, HKCC included: a value written through
// the system interface is read back with the API from the expected root.
TEST_F(Win32SystemTest, EachRegistryRootReachesItsOwnKey) {
  const std::string key = "TarnWin32Roots" + std::to_string(GetCurrentProcessId());
  const struct {
    RegRoot root;
    HKEY expected;
    const char* above;  // where a test key may go below that root
  } roots[] = {{RegRoot::LocalMachine, HKEY_LOCAL_MACHINE, "Software\\"},
               {RegRoot::CurrentUser, HKEY_CURRENT_USER, "Software\\"},
               {RegRoot::ClassesRoot, HKEY_CLASSES_ROOT, ""},
               {RegRoot::Users, HKEY_USERS, ".DEFAULT\\Software\\"},
               {RegRoot::CurrentConfig, HKEY_CURRENT_CONFIG, "Software\\"}};
  for (const auto& r : roots) {
    const std::string path = r.above + key;
    SCOPED_TRACE(path);
    const std::string text = "root " + std::to_string(static_cast<int>(r.root));
    ASSERT_TRUE(system_.RegWriteString(r.root, path, "Path", text)) << system_.LastErrorText();
    wchar_t read[64] = {};
    DWORD size = sizeof read;
    // HKLM and HKCU are used in the 32-bit program's view (see win32_registry.cpp).
    constexpr DWORD kSubkey32 = 0x00020000;  // RRF_SUBKEY_WOW6432KEY, missing in older SDK headers
    const bool view32 = r.root == RegRoot::LocalMachine || r.root == RegRoot::CurrentUser;
    EXPECT_EQ(RegGetValueW(r.expected, Wide(path).c_str(), L"Path", RRF_RT_REG_SZ | (view32 ? kSubkey32 : 0),
                           nullptr, read, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(Narrow(read), text);
    std::string value;
    EXPECT_EQ(system_.RegReadString(r.root, path, "Path", value), RegReadResult::Ok);
    EXPECT_EQ(value, text);
    EXPECT_TRUE(system_.RegDeleteKey(r.root, path));
  }
}

// Both builds see the registry as the 32-bit program does: what the i686
// build writes on 64-bit Windows (its own view, the 32-bit one) is what this
// build reads, and the other way round; the 64-bit view stays untouched.
TEST_F(Win32SystemTest, RegistryIsTheViewOfThe32BitBuild) {
  const std::string key = "SOFTWARE\\TarnViewTest\\" + std::to_string(GetCurrentProcessId());
  const WideString wideKey = Wide(key);
  for (RegRoot root : {RegRoot::LocalMachine, RegRoot::CurrentUser}) {
    SCOPED_TRACE(root == RegRoot::LocalMachine ? "HKLM" : "HKCU");
    const HKEY rootKey = root == RegRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
    // Written as the i686 build writes it.
    HKEY written = nullptr;
    ASSERT_EQ(RegCreateKeyExW(rootKey, wideKey.c_str(), 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr,
                              &written, nullptr),
              ERROR_SUCCESS);
    const wchar_t folder[] = L"C:\\Games\\Tarn";
    ASSERT_EQ(RegSetValueExW(written, L"InstallPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder), sizeof folder),
              ERROR_SUCCESS);
    RegCloseKey(written);
    std::string value;
    EXPECT_EQ(system_.RegReadString(root, key, "InstallPath", value), RegReadResult::Ok);
    EXPECT_EQ(value, "C:\\Games\\Tarn");

    // Written by this build: found in the 32-bit view.
    ASSERT_TRUE(system_.RegWriteString(root, key, "Version", "1.1"));
    wchar_t data[16] = {};
    DWORD size = sizeof data - sizeof data[0];
    HKEY view32 = nullptr;
    ASSERT_EQ(RegOpenKeyExW(rootKey, wideKey.c_str(), 0, KEY_READ | KEY_WOW64_32KEY, &view32), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(view32, L"Version", nullptr, nullptr, reinterpret_cast<BYTE*>(data), &size),
              ERROR_SUCCESS);
    RegCloseKey(view32);
    EXPECT_EQ(WideString(data), L"1.1");
    if (root == RegRoot::LocalMachine) {
      HKEY native = nullptr;
      EXPECT_NE(RegOpenKeyExW(rootKey, wideKey.c_str(), 0, KEY_READ | KEY_WOW64_64KEY, &native), ERROR_SUCCESS)
          << "HKLM\\SOFTWARE of the 64-bit view stays untouched";
      if (native) RegCloseKey(native);
    }
    EXPECT_TRUE(system_.RegDeleteValue(root, key, "Version"));
    EXPECT_TRUE(system_.RegDeleteKey(root, key));
    EXPECT_FALSE(system_.RegKeyExists(root, key));
    RegDeleteKeyExW(rootKey, L"SOFTWARE\\TarnViewTest", KEY_WOW64_32KEY, 0);
  }
#ifdef _WIN64
  wchar_t programFiles[MAX_PATH];
  ASSERT_TRUE(SUCCEEDED(SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILESX86, nullptr, SHGFP_TYPE_CURRENT, programFiles)));
  EXPECT_EQ(system_.ShellFolderPath(ShellFolder::ProgramFiles), Narrow(programFiles))
      << "$PROGRAMFILES is the folder a 32-bit program is given";
#endif
}

TEST_F(Win32SystemTest, ShortcutsPointAtTheirTargets) {
  CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  // Shortcuts point at installed files: the targets exist.
  struct TCase { const char* name; const char* folder; };
  const TCase cases[] = {
      {"Game.lnk", "Games\\Tarn"},
      {"\xD0\x98\xD0\xB3\xD1\x80\xD0\xB0.lnk", "\xD0\x98\xD0\xB3\xD1\x80\xD1\x8B\\\xE3\x83\x86\xE3\x82\xB9\xE3\x83\x88"},  // Игра, Игры\テスト
      {"\xCE\x95.lnk", "\xCE\x95\xCE\xBB\xCE\xBB\xCE\xB7\xCE\xBD\xCE\xB9\xCE\xBA\xCE\xAC \xF0\x9F\x8E\xAE"},  // Ελληνικά 🎮
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string folder = folder_ + c.folder;
    const size_t slash = std::string(c.folder).find('\\');
    if (slash != std::string::npos) system_.CreateFolder(folder_ + std::string(c.folder).substr(0, slash));
    system_.CreateFolder(folder);
    WriteFile(folder + "\\TarnClient.exe", "MZ");
    TShortcut link;
    link.LinkPath = folder_ + c.name;
    link.Target = folder + "\\TarnClient.exe";
    link.Arguments = "+connect \"" + folder + "\"";
    link.WorkingFolder = folder;
    link.IconFile = folder + "\\game.ico";
    ASSERT_TRUE(system_.CreateShortcut(link)) << system_.LastErrorText();

    IShellLinkW* loaded = nullptr;
    ASSERT_TRUE(SUCCEEDED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                           reinterpret_cast<void**>(&loaded))));
    IPersistFile* file = nullptr;
    ASSERT_TRUE(SUCCEEDED(loaded->QueryInterface(IID_IPersistFile, reinterpret_cast<void**>(&file))));
    ASSERT_TRUE(SUCCEEDED(file->Load(Wide(link.LinkPath).c_str(), STGM_READ)));
    wchar_t text[MAX_PATH];
    int index = -1;
    // The target as the shell resolves it, from the link's item list (Wine
    // keeps the path text of a link in the code page only).
    PIDLIST_ABSOLUTE items = nullptr;
    ASSERT_TRUE(SUCCEEDED(loaded->GetIDList(&items)) && items);
    ASSERT_TRUE(SHGetPathFromIDListW(items, text));
    CoTaskMemFree(items);
    EXPECT_EQ(Narrow(text), link.Target);
    loaded->GetArguments(text, MAX_PATH);
    EXPECT_EQ(Narrow(text), link.Arguments);
    loaded->GetWorkingDirectory(text, MAX_PATH);
    EXPECT_EQ(Narrow(text), link.WorkingFolder);
    loaded->GetIconLocation(text, MAX_PATH, &index);
    EXPECT_EQ(Narrow(text), link.IconFile);
    file->Release();
    loaded->Release();
  }
  CoUninitialize();
}

TEST_F(Win32SystemTest, ShellStartWaitsForTheExitCodeOrTheStop) {
  const std::string child = ProgramFolder(system_) + TARN_CHILD_PROGRAM;
  TProcessResult done = system_.ShellStart(child, "50 7", true, nullptr);
  EXPECT_TRUE(done.Started);
  EXPECT_TRUE(done.Waited);
  EXPECT_EQ(done.ExitCode, 7u);

  std::atomic<bool> stop{true};
  TProcessResult stopped = system_.ShellStart(child, "3000 1", true, &stop);
  EXPECT_TRUE(stopped.Started);
  EXPECT_TRUE(stopped.StoppedEarly);

  TProcessResult missing = system_.ShellStart(folder_ + "missing.exe", "", true, nullptr);
  EXPECT_FALSE(missing.Started) << "a failed start shows no box and waits for nothing";
  EXPECT_FALSE(missing.Waited);
}

// An icon file of one 16 x 16 32-bit image.
std::string IconFile(uint8_t shade) {
  std::string image(40 + 16 * 16 * 4 + 16 * 4, '\0');
  const uint32_t header[] = {40, 16, 32};
  std::memcpy(&image[0], header, sizeof header);
  image[12] = 1;   // planes
  image[14] = 32;  // bits per pixel
  for (size_t i = 40; i < 40 + 16 * 16 * 4; ++i) image[i] = static_cast<char>(shade);
  std::string file(6 + 16, '\0');
  file[2] = 1;
  file[4] = 1;
  file[6] = 16;
  file[7] = 16;
  file[10] = 1;
  file[12] = 32;
  const uint32_t size = static_cast<uint32_t>(image.size()), offset = 22;
  std::memcpy(&file[14], &size, 4);
  std::memcpy(&file[18], &offset, 4);
  return file + image;
}

TEST_F(Win32SystemTest, ReplaceExeIconKeepsTheGroupInLineWithTheImage) {
  const std::string exe = folder_ + "copy.exe";
  ASSERT_TRUE(system_.CopyFile(ProgramFolder(system_) + TARN_CHILD_PROGRAM, exe));
  WriteFile(folder_ + "icon.ico", IconFile(0x40));
  ASSERT_TRUE(system_.ReplaceExeIcon(folder_ + "icon.ico", exe)) << system_.LastErrorText();

  HMODULE module = LoadLibraryExW(Wide(exe).c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_TRUE(module);
  HRSRC group = FindResourceW(module, L"MAINICON", RT_GROUP_ICON);
  ASSERT_TRUE(group);
  const auto* groupData = static_cast<const uint8_t*>(LockResource(LoadResource(module, group)));
  ASSERT_EQ(SizeofResource(module, group), 20u);
  EXPECT_EQ(groupData[4], 1) << "one image";
  EXPECT_EQ(groupData[6], 16) << "its width";
  uint32_t bytes = 0;
  uint16_t id = 0;
  std::memcpy(&bytes, groupData + 14, 4);
  std::memcpy(&id, groupData + 18, 2);
  EXPECT_EQ(id, 1);
  HRSRC image = FindResourceW(module, MAKEINTRESOURCEW(1), RT_ICON);
  ASSERT_TRUE(image);
  EXPECT_EQ(SizeofResource(module, image), bytes);
  FreeLibrary(module);

  // A file that is no icon changes nothing.
  WriteFile(folder_ + "bad.ico", "MZ this is no icon at all, only some bytes");
  const std::string before = ReadFile(exe);
  EXPECT_FALSE(system_.ReplaceExeIcon(folder_ + "bad.ico", exe));
  EXPECT_EQ(ReadFile(exe), before);
  EXPECT_FALSE(system_.ReplaceExeIcon(folder_ + "none.ico", exe));
}

TEST_F(Win32SystemTest, MachineFolders) {
  EXPECT_EQ(system_.TempFolder().back(), '\\');
  EXPECT_FALSE(system_.ShellFolderPath(ShellFolder::ProgramFiles).empty());
  EXPECT_FALSE(system_.ShellFolderPath(ShellFolder::Desktop).empty());
  EXPECT_EQ(system_.GetDriveType("C:\\"), DriveType::Fixed);
  EXPECT_GT(system_.FreeBytes("C:\\"), 0);
  bool hasC = false;
  for (const std::string& root : system_.LogicalDriveRoots()) hasC |= root == "C:\\";
  EXPECT_TRUE(hasC);
  bool hasPath = false;
  for (const std::string& entry : system_.EnvironmentBlock()) hasPath |= _strnicmp(entry.c_str(), "PATH=", 5) == 0;
  EXPECT_TRUE(hasPath);
  EXPECT_GT(system_.OSVersion().Major, 4u);
  EXPECT_GT(system_.PhysicalMemoryBytes(), 0u);
}

// A user whose folders hold characters outside the code page (a Cyrillic
// user name): the system's paths name the real folders, exactly.
TEST_F(Win32SystemTest, SystemPathsOutsideTheCodePageStillNameTheirFolders) {
  const WideString user = Wide(folder_) + L"\x0414\x043C\x0438\x0442\x0440\x0438\x0439";  // Dmitriy in Cyrillic
  ASSERT_TRUE(CreateDirectoryW(user.c_str(), nullptr));
  wchar_t previous[MAX_PATH + 1];
  const DWORD kept = GetEnvironmentVariableW(L"TMP", previous, MAX_PATH + 1);
  ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", (user + L"\\").c_str()));
  const std::string temp = system_.TempFolder();
  SetEnvironmentVariableW(L"TMP", kept > 0 && kept <= MAX_PATH ? previous : nullptr);

  EXPECT_EQ(temp, Narrow(user + L"\\")) << temp;
  ASSERT_TRUE(system_.FolderExists(temp)) << temp;
  WriteFile(temp + "probe.txt", "here");
  EXPECT_NE(GetFileAttributesW((user + L"\\probe.txt").c_str()), INVALID_FILE_ATTRIBUTES);
  DeleteFileW((user + L"\\probe.txt").c_str());
  RemoveDirectoryW(user.c_str());
  EXPECT_EQ(Narrow(L"C:\\Games\\Caf\x00E9"), "C:\\Games\\Caf\xC3\xA9");
}

// Working files of an elevated program: a private folder open to the creating
// user, the system and the administrators alone, nothing inherited; a
// program in it starts only when it holds exactly the bytes written.
TEST_F(Win32SystemTest, PrivateFoldersAndVerifiedStarts) {
  const std::string folder = folder_ + "private";
  ASSERT_TRUE(system_.CreatePrivateFolder(folder)) << system_.LastErrorText();
  EXPECT_FALSE(system_.CreatePrivateFolder(folder)) << "a folder that exists is never taken";

  // What the folder is made with (Wine keeps no access list of its own on
  // files, so the descriptor is checked as the system takes it).
  const TPrivateFolderSecurity security = PrivateFolderSecurity();
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  ASSERT_TRUE(ConvertStringSecurityDescriptorToSecurityDescriptorW((security.Access + security.Label).c_str(),
                                                                   SDDL_REVISION_1, &descriptor, nullptr));
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  GetSecurityDescriptorControl(descriptor, &control, &revision);
  EXPECT_TRUE(control & SE_DACL_PROTECTED) << "nothing inherited from the temporary folder";
  BOOL present = FALSE, defaulted = FALSE;
  PACL dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted) && present && dacl);
  EXPECT_EQ(dacl->AceCount, 3);
  HANDLE token = nullptr;
  ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
  uint8_t user[256];
  DWORD size = sizeof user;
  ASSERT_TRUE(GetTokenInformation(token, TokenUser, user, size, &size));
  CloseHandle(token);
  void* first = nullptr;
  ASSERT_TRUE(GetAce(dacl, 0, &first));
  EXPECT_TRUE(EqualSid(&static_cast<ACCESS_ALLOWED_ACE*>(first)->SidStart, reinterpret_cast<TOKEN_USER*>(user)->User.Sid))
      << "the first entry is the creating user";
  const std::string text = Narrow(security.Access);
  EXPECT_NE(text.find("(A;OICI;FA;;;SY)"), std::string::npos) << text;
  EXPECT_NE(text.find("(A;OICI;FA;;;BA)"), std::string::npos) << text;
  if (!security.Label.empty()) {
    EXPECT_EQ(Narrow(security.Label).rfind("S:(ML;OICI;NW;;;S-1-16-", 0), 0u);
  }
  LocalFree(descriptor);

  // The child program, written into the folder, started with "hold TARGET 0":
  // it makes TARGET.held once it runs.
  std::string child;
  ASSERT_TRUE(ReadWholeFile(ProgramFolder(system_) + TARN_CHILD_PROGRAM, child));
  const std::string program = folder + "\\child.exe", target = folder + "\\target.txt";
  WriteFile(program, child);
  WriteFile(target, "t");
  const auto* bytes = reinterpret_cast<const uint8_t*>(child.data());
  std::string other = child;
  other[other.size() / 2] ^= 0x55;
  EXPECT_FALSE(system_.StartVerifiedProgram(program, "hold \"" + target + "\" 0",
                                            reinterpret_cast<const uint8_t*>(other.data()), other.size()));
  EXPECT_FALSE(system_.StartVerifiedProgram(program, "hold \"" + target + "\" 0", bytes, child.size() - 1));
  Sleep(500);
  EXPECT_FALSE(system_.FileExists(target + ".held")) << "a program that differs from what was written never starts";
  ASSERT_TRUE(system_.StartVerifiedProgram(program, "hold \"" + target + "\" 0", bytes, child.size()))
      << system_.LastErrorText();
  for (int i = 0; i < 1000 && !system_.FileExists(target + ".held"); ++i) Sleep(10);
  EXPECT_TRUE(system_.FileExists(target + ".held"));
}

// Free space is asked of the nearest folder that exists, so a volume mounted
// in a folder counts as itself (Wine mounts none: the answer is the drive's).
TEST_F(Win32SystemTest, FreeSpaceOfAFolderNotYetMadeIsThatOfItsVolume) {
  const int64_t drive = system_.FreeBytes(folder_.substr(0, 3));
  const int64_t deep = system_.FreeBytes(folder_ + "not\\made\\yet\\");
  ASSERT_GT(drive, 0);
  EXPECT_NEAR(static_cast<double>(deep), static_cast<double>(drive), 64.0 * 1024 * 1024);
  EXPECT_EQ(system_.FreeBytes("Q:\\nowhere"), -1);
}

}  // namespace
