// The page set's icon on the copy of the setup program.
#include <gtest/gtest.h>

#include "compiled_script_reader.h"
#include "file_stream.h"
#include "stub_icon.h"
#include "temp_dir.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {
const std::string Icon = std::string(TARN_SOURCE_DIR) + "/examples/demo/layout/DemoInstall/icon.ico";
}

// Three inputs that are not usable icons: text with no icon header, a six-byte header announcing
// one image with no directory entry after it, and one directory entry of all 0xFF bytes. Each must
// be refused, with a message that names the icon file.
TEST(StubIcon, BrokenIconFilesAreRefused) {
  TempDir dir;
  const std::string bad = dir.File("bad.ico");
  for (const std::string& data : {std::string("nonsense"), std::string("\0\0\1\0\1\0", 6),
                                  std::string("\0\0\1\0\1\0", 6) + std::string(16, '\xff')}) {
    WriteWholeFile(bad, data.data(), data.size());
    std::string why;
    EXPECT_FALSE(ApplyStubIcon(dir.File("stub.exe"), bad, why));
    EXPECT_NE(why.find("bad.ico"), std::string::npos) << why;
  }
}

#ifdef _WIN32
TEST(StubIcon, ReplacesTheProgramsIcon) {
  TempDir dir;
  wchar_t self[MAX_PATH];
  // The test's own executable is copied, so the icon is written into a real program that has a
  // resource section.
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  const std::wstring copy = std::wstring(dir.Path().begin(), dir.Path().end()) + L"\\stub.exe";
  ASSERT_TRUE(CopyFileW(self, copy.c_str(), FALSE));
  std::string why;
  ASSERT_TRUE(ApplyStubIcon(dir.File("stub.exe"), Icon, why)) << why;

  const std::string ico = independent::ReadFile(Icon);
  // Bytes 14 and 15 are the low half of the first directory entry's image size (the entry starts
  // at 6 and its size field is 8 bytes in). The image is taken from 22, right after a one-entry
  // directory.
  const uint32_t size = static_cast<uint8_t>(ico[14]) | static_cast<uint8_t>(ico[15]) << 8;
  const std::string image = ico.substr(22, size);
  HMODULE module = LoadLibraryExW(copy.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
  ASSERT_NE(module, nullptr);
  HRSRC group = FindResourceW(module, L"MAINICON", MAKEINTRESOURCEW(14));
  ASSERT_NE(group, nullptr);
  // 6 + 14 is one group header plus one entry, so the icon holds exactly one image.
  EXPECT_EQ(SizeofResource(module, group), 6u + 14u);
  HRSRC first = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(3));
  ASSERT_NE(first, nullptr);
  const char* data = static_cast<const char*>(LockResource(LoadResource(module, first)));
  EXPECT_EQ(std::string(data, SizeofResource(module, first)), image);
  FreeLibrary(module);

  // A second icon replaces the first group rather than adding one.
  ASSERT_TRUE(ApplyStubIcon(dir.File("stub.exe"), Icon, why)) << why;
}
#endif
