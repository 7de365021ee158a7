// Registry entries of the install log: what the uninstall run reads back is
// exactly the root, key and value name that were written.
#include "registry_entries.h"

#include <gtest/gtest.h>

namespace {

TEST(RegistryEntries, FieldsComeBackAsWritten) {
  struct TCase {
    const char* Root;
    const char* Key;
    const char* Name;
    const char* Value;
  };
  const TCase cases[] = {
      {"HKCU", "Software\\Game", "", "$INSTDIR"},
      {"HKLM", "Software\\My Game\\Settings", "Install Path", "C:\\Program Files\\My Game"},
      {"HKCR", "game\\shell\\open\\command\\", "", ""},
      {"hkcu", "Software\\Tabs\there", "  padded  ", "v"},
      // The value text is never read back; a double quote in it is harmless.
      {"HKCR", "game", "cmd", "\"C:\\Game\\game.exe\" \"%1\""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Key);
    std::optional<std::string> entry = FormatRegistryEntry(c.Root, c.Key, c.Name, c.Value);
    ASSERT_TRUE(entry);
    std::vector<std::string> fields = SplitRegistryEntry(*entry);
    ASSERT_GE(fields.size(), 3u);
    EXPECT_EQ(fields[0], c.Root);
    EXPECT_EQ(fields[1], c.Key);
    EXPECT_EQ(fields[2], c.Name);
  }
  EXPECT_EQ(*FormatRegistryEntry("HKCU", "Software\\Game", "", "$INSTDIR"),
            "\"HKCU\" \"Software\\Game\" \"\" \"$INSTDIR\"");
}

TEST(RegistryEntries, AQuoteInRootKeyOrNameIsRefused) {
  EXPECT_FALSE(FormatRegistryEntry("HK\"CU", "Software", "", ""));
  EXPECT_FALSE(FormatRegistryEntry("HKCU", "Software\\\"Game\"", "", ""));
  EXPECT_FALSE(FormatRegistryEntry("HKCU", "Software", "a\" \"b", ""));
}

TEST(RegistryEntries, KeyPathsLoseTheirTrailingBackslash) {
  EXPECT_EQ(RegistryKeyPath("game\\DefaultIcon\\"), "game\\DefaultIcon");
  EXPECT_EQ(RegistryKeyPath("Software\\Game"), "Software\\Game");
}

}  // namespace
