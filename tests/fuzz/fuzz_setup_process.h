// A setup process for the fuzz targets of the setup engine: the host
// stand-in of the system in a temporary folder, seen through a layer that
// answers every message box at once without keeping it (a fuzzer shows
// millions), and the demo's page sets, pictures, change log and languages as
// a package in memory.
//
// While Planning is set, every file, folder and registry key exists and what
// would be removed is recorded instead: the removals an operation plans, as
// data, with nothing removed.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "host_system.h"
#include "logging_system.h"
#include "setup_process.h"
#include "temp_dir.h"

class TFuzzSystem : public TLoggingSystem {
 public:
  explicit TFuzzSystem(TSystem& inner) : TLoggingSystem(inner, nullptr, false) {}
  MessageAnswer MessageBox(const std::u16string& text, const std::u16string& caption, MessageButtons buttons,
                           MessageIcon icon) override;
  size_t Boxes = 0;

  bool FileExists(const std::string& path) override { return Planning || TLoggingSystem::FileExists(path); }
  bool FolderExists(const std::string& path) override { return Planning || TLoggingSystem::FolderExists(path); }
  bool RegKeyExists(RegRoot root, const std::string& key) override {
    return Planning || TLoggingSystem::RegKeyExists(root, key);
  }
  bool DeleteFile(const std::string& path) override;
  bool RemoveFolder(const std::string& path) override;
  bool RegDeleteValue(RegRoot root, const std::string& key, const std::string& name) override;
  bool RegDeleteKey(RegRoot root, const std::string& key) override;
  bool IsLink(const std::string& path) override { return !Planning && TLoggingSystem::IsLink(path); }
  // While planning, the confined removal runs over this layer's own calls,
  // so what it removes is recorded like every other removal.
  RemoveOutcome RemoveContained(const std::string& path, const std::string& within, bool folder) override {
    return Planning ? TSystem::RemoveContained(path, within, folder)
                    : TLoggingSystem::RemoveContained(path, within, folder);
  }

  struct TRegistryItem {
    RegRoot Root;
    std::string Key, Name;
    bool operator==(const TRegistryItem& o) const { return Root == o.Root && Key == o.Key && Name == o.Name; }
  };
  bool Planning = false;
  std::vector<std::string> DeletedFiles, RemovedFolders;
  std::vector<TRegistryItem> DeletedValues, DeletedKeys;
  void ClearPlan();
};

struct TFuzzSetup {
  // Prepared as start-up prepares the program (folders, environment), with
  // the demo package read and its first language current.
  TFuzzSetup();
  TempDir Dir;
  THostSystem Host{Dir.Path()};
  TFuzzSystem System{Host};
  TSetupProcess Process{System};
};

// One set-up for the whole fuzzing process, made on first use.
TFuzzSetup& FuzzSetup();

// The demo's folder (examples/demo/) in the source tree.
std::string DemoFolder();
