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
  std::string TSetupInfo::*Field;
};
constexpr TExtensionField ExtensionFields[] = {{1, &TSetupInfo::DisplayVersion},
                                               {2, &TSetupInfo::Publisher},
                                               {3, &TSetupInfo::DisplayIcon},
                                               {4, &TSetupInfo::Website},
                                               {5, &TSetupInfo::InstallLanguage}};

bool ReadExtension(TBufferManager& b, TSetupInfo& info) {
  if (b.Remaining() < 4 || std::memcmp(b.Data + b.Position, SetupInfoExtensionMagic, 4) != 0) return true;
  b.Seek(b.Position + 4);
  for (;;) {
    uint8_t tag = 0;
    std::string value;
    if (!b.ReadUInt8(tag)) return false;
    if (tag == 0) return true;
    if (!b.ReadString(value)) return false;
    for (const TExtensionField& f : ExtensionFields)
      if (f.Tag == tag) info.*f.Field = std::move(value);
  }
}
}  // namespace

bool TSetupInfoFile::LoadFromBuffer(const void* data, int32_t size) {
  Info = TSetupInfo();
  TBufferManager b(data, size);
  TSetupInfo& i = Info;
  bool ok = b.ReadString(i.SetupName) && b.ReadString(i.SetupShortName) && b.ReadString(i.SetupExeName) &&
            b.ReadString(i.UninstallExeName) && b.ReadString(i.UninstallPrefix) && b.ReadString(i.InstallDir) &&
            b.ReadString(i.Changelog);
  for (TREGKEY& k : i.InstallDirRegKey) ok = ok && b.ReadUInt8(k.HKEY) && b.ReadString(k.Path) && b.ReadString(k.Key);
  ok = ok && b.ReadString(i.Pages) && b.ReadString(i.UninstallPages) && b.ReadUInt8(i.IsUninstaller) &&
       b.ReadUInt8(i.UninstallerEnabled);
  return ok && ReadExtension(b, i);
}

TBytes TSetupInfoFile::SaveToBuffer() const {
  TBytes out;
  const TSetupInfo& i = Info;
  for (const std::string* s : {&i.SetupName, &i.SetupShortName, &i.SetupExeName, &i.UninstallExeName,
                               &i.UninstallPrefix, &i.InstallDir, &i.Changelog})
    PutStoredString(out, *s);
  for (const TREGKEY& k : i.InstallDirRegKey) {
    PutU8(out, k.HKEY);
    PutStoredString(out, k.Path);
    PutStoredString(out, k.Key);
  }
  PutStoredString(out, i.Pages);
  PutStoredString(out, i.UninstallPages);
  PutU8(out, i.IsUninstaller);
  PutU8(out, i.UninstallerEnabled);
  bool any = false;
  for (const TExtensionField& f : ExtensionFields) any = any || !(i.*f.Field).empty();
  if (!any) return out;
  PutBytes(out, SetupInfoExtensionMagic, 4);
  for (const TExtensionField& f : ExtensionFields) {
    if ((i.*f.Field).empty()) continue;
    PutU8(out, f.Tag);
    PutStoredString(out, i.*f.Field);
  }
  PutU8(out, 0);
  return out;
}

bool TSetupInfoFile::SaveToFile(const std::string& path) const {
  TBytes bytes = SaveToBuffer();
  return WriteWholeFile(path, bytes.data(), bytes.size());
}
