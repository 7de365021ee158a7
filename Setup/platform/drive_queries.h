// What the install-folder page asks about the drive of a folder, and the
// measuring itself. A network share or an optical drive may take seconds
// to answer, so a window asks a worker thread (wizard_view.h,
// TWizardView::MeasureDriveLater) and the answer comes back later; a silent
// run measures at once. The ticket tells an answer to an older question
// from the answer to the newest.
#pragma once

#include <cstdint>
#include <string>

#include "system_services.h"

struct TDriveQuery {
  uint64_t Ticket = 0;      // the asker's number for it; its answer carries it back
  std::string Root;         // "X:\" (the first three characters of the folder)
  std::string SpaceFolder;  // whose volume's free space is wanted; empty: none
  std::string TreePath;     // whose deepest existing folder is wanted; empty: none
  bool FromTree = false;    // a folder chosen in the folder tree, not typed
};

struct TDriveAnswer {
  uint64_t Ticket = 0;
  DriveType Type = DriveType::Unknown;
  bool SpaceMeasured = false;
  int64_t FreeBytes = -1;   // -1: unknown
  std::string TreeFolder;   // the deepest existing folder of TreePath; empty: none
};

// Drives an installation can never go to: unknown type, no such root, a
// CD-ROM or a RAM disk.
bool UsableDriveType(DriveType type);
// The drive's type and, on a usable drive only, the free space and the
// deepest existing folder asked for.
TDriveAnswer MeasureDrive(TSystem& system, const TDriveQuery& query);
// The deepest folder of path that exists, path itself included, without a
// trailing "\"; empty when not even its drive does.
std::string DeepestExistingFolder(TSystem& system, const std::string& path);
