// The install log: what an installation created, so the uninstaller can
// remove it. Saved as prefix + "install.log" in the install folder:
//   u16 file count F, u16 registry count R, u16 folder count D,
//   F + R + D stored strings, each enciphered with the install-log digit key.
// The entries are Windows-1252 when the code page holds every one of them (the
// log of old, byte for byte); otherwise they are UTF-8 and the first file
// entry is the mark "*UTF-8*" (counted in F), which no path can be: a reader
// of old takes it for a file it cannot find. Inside the program entries are
// UTF-8 either way.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

// The largest install log any reader takes (64 MiB): three full lists of
// paths up to the system's path length fit, a file that claims more is not
// a log and is not read into memory.
inline constexpr int64_t MaxInstallLogBytes = int64_t{64} << 20;
inline constexpr char InstallLogUtf8Mark[] = "*UTF-8*";

class TUninstallList {
 public:
  std::vector<std::string> Files;           // collapsed paths, unique ignoring ASCII case
  std::vector<std::string> RegistryValues;  // four-field quoted texts, unique ignoring ASCII case
  std::vector<std::string> Folders;         // absolute paths in creation order

  // Turns an absolute path into its path-variable form ("$INSTDIR\..."). The
  // setup program installs its own; the default keeps the path as it is.
  std::function<std::string(const std::string&)> CollapsePath;

  void Clear();
  void AddFile(const std::string& path);
  void AddRegistryValue(const std::string& fourFieldText);
  void AddFolder(const std::string& path);

  // folder + "\" + prefix + "install.log" (one backslash when folder ends
  // in one).
  static std::string LogPath(const std::string& folder, const std::string& prefix);

  // The file's content for the current lists. Raises EFormatLimit when a list
  // holds more than 65,535 entries or an entry is longer than 65,535 bytes, so
  // nothing is written that would read back differently.
  std::string Encode() const;
  // The same without raising: false and the limit's text in failure.
  bool Encode(std::string& content, std::string& failure) const;
  // Replaces the lists from a file's content. A file shorter than its counts
  // announce keeps the entries that were complete and returns false; a log
  // with a mark this reader does not know is not taken (empty lists, false).
  bool Decode(const std::string& content);

  // Replaces the file at the path (the old file is removed first). Returns
  // false when it cannot be created or written; raises EFormatLimit as Encode.
  bool SaveToFile(const std::string& folder, const std::string& prefix) const;
  // Without a file at the path nothing changes and the result is true.
  // Otherwise the lists are replaced by the file's content; false when the
  // file is damaged (see Decode) or unreadable.
  bool LoadFromFile(const std::string& folder, const std::string& prefix);

 private:
  void RebuildIndexes();
  std::unordered_set<std::string> fileKeys_, registryKeys_;
};
