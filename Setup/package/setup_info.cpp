/*
 * Converts a TSetupInfo to and from its stored byte form. LoadFromBuffer reads the fixed fields in
 * order and then hands the remaining bytes to ReadExtension. SaveToBuffer writes the fields in the
 * same order and appends the extension only when an optional field is non-empty. Reader and writer
 * share the ExtensionFields table, which ties each tag to a TSetupInfo member, so both use one tag
 * list. Tag 5 is always stored as UTF-8; every other text uses the caller's form.
 */
#include "setup_info.h"

#include <cstring>

bool TSetupInfo::operator==(const TSetupInfo& o) const {
  return SetupName == o.SetupName && SetupShortName == o.SetupShortName && SetupExeName == o.SetupExeName &&
         UninstallExeName == o.UninstallExeName && UninstallPrefix == o.UninstallPrefix &&
         InstallDir == o.InstallDir && Changelog == o.Changelog && InstallDirRegKey == o.InstallDirRegKey &&
         Pages == o.Pages && UninstallPages == o.UninstallPages && IsUninstaller == o.IsUninstaller &&
         UninstallerEnabled == o.UninstallerEnabled && DisplayVersion == o.DisplayVersion &&
         Publisher == o.Publisher && DisplayIcon == o.DisplayIcon && Website == o.Website &&
         InstallLanguage == o.InstallLanguage;
}

namespace {
// The optional fields by their tags in the extension. A tag keeps its
// meaning for good; new fields take new tags.
struct TExtensionField {
  uint8_t Tag;
  // A member pointer, used as info.*Field to reach the string the tag names.
  std::string TSetupInfo::*Field;
};
constexpr TExtensionField ExtensionFields[] = {{1, &TSetupInfo::DisplayVersion},
                                               {2, &TSetupInfo::Publisher},
                                               {3, &TSetupInfo::DisplayIcon},
                                               {4, &TSetupInfo::Website},
                                               {5, &TSetupInfo::InstallLanguage}};

bool ReadExtension(TBufferManager& b, TSetupInfo& info, TStoredText form) {
  // No magic, including fewer than 4 bytes left, means a record without an extension; that is
  // valid and leaves the optional fields empty.
  if (b.Remaining() < 4 || std::memcmp(b.Data + b.Position, SetupInfoExtensionMagic, 4) != 0) return true;
  b.Seek(b.Position + 4);
  for (;;) {
    uint8_t tag = 0;
    std::string value;
    // A missing tag byte means the closing tag 0 never came, so the record counts as corrupt.
    if (!b.ReadUInt8(tag)) return false;
    if (tag == 0) return true;
    // The language's name is UTF-8 in either form.
    if (!b.ReadText(value, tag == 5 ? TStoredText::Utf8 : form)) return false;
    // A tag matching no entry has its value read and dropped. A repeated tag overwrites the
    // earlier value.
    for (const TExtensionField& f : ExtensionFields)
      if (f.Tag == tag) info.*f.Field = std::move(value);
  }
}
}  // namespace

std::vector<std::string> TSetupInfo::Texts() const {
  std::vector<std::string> texts = {SetupName, SetupShortName, SetupExeName, UninstallExeName, UninstallPrefix,
                                    InstallDir, Changelog, Pages, UninstallPages, DisplayVersion, Publisher,
                                    DisplayIcon, Website};
  // Each of the 5 registry keys adds Path and Key, giving 13 + 10 = 23 texts; HKEY and
  // InstallLanguage are left out.
  for (const TREGKEY& k : InstallDirRegKey) texts.insert(texts.end(), {k.Path, k.Key});
  return texts;
}

bool TSetupInfoFile::LoadFromBuffer(const void* data, int32_t size, TStoredText form) {
  // Resetting first is what leaves the fields after a failed read empty.
  Info = TSetupInfo();
  TBufferManager b(data, size);
  TSetupInfo& i = Info;
  const auto text = [&b, form](std::string& value) { return b.ReadText(value, form); };
  // The && chain stops at the first failed read, so no later field is attempted once the buffer
  // runs short.
  bool ok = text(i.SetupName) && text(i.SetupShortName) && text(i.SetupExeName) && text(i.UninstallExeName) &&
            text(i.UninstallPrefix) && text(i.InstallDir) && text(i.Changelog);
  for (TREGKEY& k : i.InstallDirRegKey) ok = ok && b.ReadUInt8(k.HKEY) && text(k.Path) && text(k.Key);
  ok = ok && text(i.Pages) && text(i.UninstallPages) && b.ReadUInt8(i.IsUninstaller) &&
       b.ReadUInt8(i.UninstallerEnabled);
  return ok && ReadExtension(b, i, form);
}

TBytes TSetupInfoFile::SaveToBuffer(TStoredText form) const {
  TBytes out;
  const TSetupInfo& i = Info;
  for (const std::string* s : {&i.SetupName, &i.SetupShortName, &i.SetupExeName, &i.UninstallExeName,
                               &i.UninstallPrefix, &i.InstallDir, &i.Changelog})
    PutStoredText(out, *s, form);
  for (const TREGKEY& k : i.InstallDirRegKey) {
    PutU8(out, k.HKEY);
    PutStoredText(out, k.Path, form);
    PutStoredText(out, k.Key, form);
  }
  PutStoredText(out, i.Pages, form);
  PutStoredText(out, i.UninstallPages, form);
  PutU8(out, i.IsUninstaller);
  PutU8(out, i.UninstallerEnabled);
  bool any = false;
  // With every optional field empty, the output ends here and matches a record without an
  // extension byte for byte.
  for (const TExtensionField& f : ExtensionFields) any = any || !(i.*f.Field).empty();
  if (!any) return out;
  PutBytes(out, SetupInfoExtensionMagic, 4);
  for (const TExtensionField& f : ExtensionFields) {
    // Empty fields are omitted, and the reader leaves an absent tag empty, so a round trip keeps
    // them.
    if ((i.*f.Field).empty()) continue;
    PutU8(out, f.Tag);
    PutStoredText(out, i.*f.Field, f.Tag == 5 ? TStoredText::Utf8 : form);
  }
  PutU8(out, 0);
  return out;
}

bool TSetupInfoFile::SaveToFile(const std::string& path, TStoredText form) const {
  TBytes bytes = SaveToBuffer(form);
  return WriteWholeFile(path, bytes.data(), bytes.size());
}
