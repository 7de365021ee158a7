/*
 * Answers a drive query by reading the drive type first. Only for a usable type does it measure
 * the free space of SpaceFolder and find the deepest existing folder of TreePath, each only when
 * asked for.
 */
#include "drive_queries.h"

bool UsableDriveType(DriveType type) {
  return type != DriveType::Unknown && type != DriveType::NoRootDir && type != DriveType::CDRom &&
         type != DriveType::RamDisk;
}

TDriveAnswer MeasureDrive(TSystem& system, const TDriveQuery& query) {
  TDriveAnswer answer;
  answer.Ticket = query.Ticket;
  answer.Type = system.GetDriveType(query.Root);
  // An unusable drive returns with FreeBytes still -1 and an empty TreeFolder.
  if (!UsableDriveType(answer.Type)) return answer;
  if (!query.SpaceFolder.empty()) {
    answer.FreeBytes = system.FreeBytes(query.SpaceFolder);
    answer.SpaceMeasured = true;
  }
  if (!query.TreePath.empty()) answer.TreeFolder = DeepestExistingFolder(system, query.TreePath);
  return answer;
}

std::string DeepestExistingFolder(TSystem& system, const std::string& path) {
  std::string folder = path;
  if (!folder.empty() && folder.back() == '\\') folder.pop_back();
  while (!folder.empty() && !system.FolderExists(folder)) {
    const size_t slash = folder.rfind('\\');
    // Cutting at the last backslash walks upward: "C:\A\B" becomes "C:\A", then "C:". Below three
    // characters the loop stops and the check after it decides.
    folder = slash == std::string::npos ? std::string() : folder.substr(0, slash);
    if (folder.size() < 3) break;
  }
  if (folder.empty() || !system.FolderExists(folder)) return std::string();
  return folder;
}
