#include "setup_info.h"

bool TSetupInfo::operator==(const TSetupInfo& o) const {
  return SetupName == o.SetupName && SetupShortName == o.SetupShortName && SetupExeName == o.SetupExeName &&
         UninstallExeName == o.UninstallExeName && UninstallPrefix == o.UninstallPrefix &&
         InstallDir == o.InstallDir && Changelog == o.Changelog && InstallDirRegKey == o.InstallDirRegKey &&
         Pages == o.Pages && UninstallPages == o.UninstallPages && IsUninstaller == o.IsUninstaller &&
         UninstallerEnabled == o.UninstallerEnabled;
}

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
  return ok;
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
  return out;
}

bool TSetupInfoFile::SaveToFile(const std::string& path) const {
  TBytes bytes = SaveToBuffer();
  return WriteWholeFile(path, bytes.data(), bytes.size());
}
