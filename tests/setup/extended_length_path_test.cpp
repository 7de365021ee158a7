// The extended-length form of long paths that the Windows layer hands to the
// file API: which paths get it, and that it names the same file the usual
// form names.
#include "extended_length_path.h"

#include <gtest/gtest.h>

namespace {

TEST(ExtendedLengthPath, LongAbsolutePathsGetThePrefixShortAndRelativeOnesStay) {
  const std::string deep = "C:\\Program Files (x86)\\Tarn\\" + std::string(240, 'd');  // 268 characters
  const std::string name(240, 'n');
  const struct {
    std::string In, Out;
  } cases[] = {
      {"C:\\Games\\Tarn\\game.exe", "C:\\Games\\Tarn\\game.exe"},  // short: as it is
      {deep, "\\\\?\\" + deep},
      {deep + "\\", "\\\\?\\" + deep + "\\"},
      {"d:/Games/" + name, "\\\\?\\d:\\Games\\" + name},
      {"C:\\Games\\\\Tarn\\.\\" + name, "\\\\?\\C:\\Games\\Tarn\\" + name},
      {"C:\\Games\\Old\\..\\" + name, "\\\\?\\C:\\Games\\" + name},
      {"C:\\..\\..\\" + name, "\\\\?\\C:\\" + name},  // never above the drive
      {"C:\\Games\\Tarn. \\" + name + " .", "\\\\?\\C:\\Games\\Tarn\\" + name},
      {"\\\\server\\share\\" + name, "\\\\?\\UNC\\server\\share\\" + name},
      {"\\\\server\\share\\..\\..\\" + name, "\\\\?\\UNC\\server\\share\\" + name},  // never above the share
      {"\\\\?\\C:\\" + name, "\\\\?\\C:\\" + name},  // already extended
      {"\\\\.\\C:\\" + name, "\\\\.\\C:\\" + name},
      {"Games\\" + name, "Games\\" + name},  // relative
      {"C:" + name, "C:" + name},            // drive-relative
      {"\\" + name, "\\" + name},            // rooted without a drive
  };
  for (const auto& c : cases) EXPECT_EQ(ExtendedLengthPath(c.In), c.Out) << c.In.substr(0, 40);
}

TEST(ExtendedLengthPath, TheLimitFallsBetweenAFoldersLongestUsualPathAndTheNext) {
  const std::string base = "C:\\";
  const std::string under = base + std::string(kLongPathLength - 1 - base.size(), 'a');
  const std::string at = under + "b";
  EXPECT_EQ(ExtendedLengthPath(under), under);
  EXPECT_EQ(ExtendedLengthPath(at), "\\\\?\\" + at);
}

TEST(ExtendedLengthPath, AWildcardPatternKeepsItsStar) {
  const std::string folder = "C:\\Games\\" + std::string(250, 'f');
  EXPECT_EQ(ExtendedLengthPath(folder + "\\*"), "\\\\?\\" + folder + "\\*");
}

}  // namespace
