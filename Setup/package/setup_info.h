// The setup information record ("SetupInfo" entry): names, install folder,
// registry lookups for the install folder, uninstaller names and mode flags.
// Stored form, field by field, no header or padding:
//   7 stored strings (SetupName .. Changelog),
//   5 x (u8 HKEY, stored string Path, stored string Key),
//   stored strings Pages, UninstallPages, u8 IsUninstaller, u8 UninstallerEnabled.
// Then, only when one of the optional fields is set, an extension: the four
// bytes "TSX1" and (u8 tag, stored string value) pairs ended by tag 0. A
// record without optional fields is byte for byte the record of old; readers
// of old stop before the extension (extra bytes are ignored), and this reader
// passes over tags it does not know. The texts are in the package's form
// (code page or UTF-8, see package_file.h); the language's name (tag 5) is
// UTF-8 in either.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "buffer_type.h"

struct TREGKEY {
  uint8_t HKEY = 0;
  std::string Path;
  std::string Key;  // empty: unused
  bool operator==(const TREGKEY& o) const { return HKEY == o.HKEY && Path == o.Path && Key == o.Key; }
};

struct TSetupInfo {
  std::string SetupName;
  std::string SetupShortName;
  std::string SetupExeName;
  std::string UninstallExeName;
  std::string UninstallPrefix;
  std::string InstallDir;
  std::string Changelog;
  std::array<TREGKEY, 5> InstallDirRegKey;
  std::string Pages;
  std::string UninstallPages;
  uint8_t IsUninstaller = 0;
  uint8_t UninstallerEnabled = 0;
  // Optional fields (the extension). The first four fill the Windows
  // uninstall entry ("version", "publisher", "displayicon", "website" lines
  // of the script); InstallLanguage is the display name of the language the
  // installation ran in (UTF-8), kept in the uninstaller's copy so that it opens in
  // the same language.
  std::string DisplayVersion;
  std::string Publisher;
  std::string DisplayIcon;
  std::string Website;
  std::string InstallLanguage;
  bool operator==(const TSetupInfo& o) const;
  // Every text the record stores in the package's form (all but the
  // language's name, which is UTF-8 in either form).
  std::vector<std::string> Texts() const;
};

inline constexpr size_t SetupInfoMinimumSize = 45;
inline constexpr char SetupInfoExtensionMagic[4] = {'T', 'S', 'X', '1'};

class TSetupInfoFile {
 public:
  TSetupInfo Info;

  // Replaces every field from the stored form. A record that ends before its
  // last field is corrupt: the fields read so far are kept, the rest are left
  // empty, and false is returned. Extra bytes after the last field are ignored.
  // form: how the package holds its texts (TPak::TextForm).
  bool LoadFromBuffer(const void* data, int32_t size, TStoredText form = TStoredText::CodePage);
  // Raises EFormatLimit when a text does not fit the form.
  TBytes SaveToBuffer(TStoredText form = TStoredText::CodePage) const;
  // Creates or truncates the file and writes the stored form; false when the
  // file cannot be created or a write fails.
  bool SaveToFile(const std::string& path, TStoredText form = TStoredText::CodePage) const;
};
