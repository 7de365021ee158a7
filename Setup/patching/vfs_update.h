// The "vfsupdate" engine: copies package groups into the game's VFS archives
// and keeps the archive of the last line open across lines until a line
// finishes it (header, digest and hash table file written) or opens another.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "patch_host.h"
#include "vfs_archive.h"

// The finish flag of a compiled "vfsupdate" line (its parameters, the
// compiler's group number last): parameter 3 exactly "1" when the line holds
// at least 4 parameters, otherwise true.
bool VFSLineFinishes(const std::vector<std::string>& params);

class TVFSUpdate {
 public:
  explicit TVFSUpdate(TPatchHost& host) : host_(host) {}
  ~TVFSUpdate() = default;

  // Adds every file of the group to archiveName (relative to the install
  // folder) and finishes the archive when finish is set, also after an error.
  // An empty group does nothing at all. A missing archive shows the
  // "VFS Error" box and stops the script the way "failure" does.
  void UpdateArchive(uint16_t group, const std::string& archiveName, bool finish);
  // Finishes what is open (if anything), then opens archiveName.
  void OpenArchiveFile(const std::string& archiveName);
  // Writes the open archive's header, digest and hash table file and closes
  // it. Raises EPatchError when a write failed (after closing).
  void FinishArchive();

  // Module state, process-wide in the setup program.
  std::unique_ptr<TVFSFile> OpenArchive;
  std::string ArchiveName;
  uint32_t Done = 0;
  uint32_t Total = 0;
  int32_t LastPercent = 0;

  // Today's date for the archives' entries (tests fix it).
  std::function<uint32_t()> Today;

 private:
  void PublishStatus(int number, const std::string& name);
  std::string ArchivePath(const std::string& archiveName);

  TPatchHost& host_;
};
