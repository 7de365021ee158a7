// An independent reader of what mksetup writes: the package trailer and
// table, each entry's data, the "CompiledLines" and "SetupInfo" records.
// Written from the format descriptions alone, sharing no code with the
// compiler or the core library, so the tests compare two readings.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace independent {

struct Entry {
  std::string Name;
  uint32_t Crc = 0, Offset = 0, Stored = 0, Original = 0;
  uint16_t Group = 0;
  std::string Data;  // unpacked
};

struct Package {
  uint32_t HostSize = 0;
  std::vector<Entry> Entries;
  const Entry* Find(const std::string& name, uint16_t group) const;
};

// Throws std::runtime_error on anything malformed.
Package ReadPackage(const std::string& path);

struct Line {
  int32_t Command = 0;
  int32_t Index = 0;
  std::vector<std::string> Params;
};
std::vector<Line> ReadCompiledLines(const std::string& data);

struct RegKey {
  uint8_t Root = 0;
  std::string Path, Value;
};
struct SetupInfo {
  std::string Name, ShortName, ExeName, UninstallExe, UninstallPrefix, InstallDir, Changelog;
  RegKey Keys[5];
  std::string Pages, UninstallPages;
  uint8_t IsUninstaller = 0, UninstallerEnabled = 0;
};
SetupInfo ReadSetupInfo(const std::string& data);

std::string ReadFile(const std::string& path);

}  // namespace independent
