// What the uninstallation run removes besides files and folders: the logged
// registry values and the Windows uninstall registration.
#pragma once

#include <string>

#include "system_services.h"

struct TLoggedRegistryValue {
  RegRoot Root = RegRoot::LocalMachine;
  std::string Key;
  std::string Name;
};

// Reads root, key path and value name from an install-log registry entry
// ("root" "key" "name" "value", fields quoted or bare, blank separated).
// False when it holds fewer than three fields or a field with a double quote
// inside it: such an entry cannot be split reliably, and a wrong split could
// delete a value the installation never wrote.
bool SplitLoggedRegistryValue(const std::string& entry, TLoggedRegistryValue& value);
// Deletes the value the entry names; the key is never created. Nothing is
// reported.
void DeleteLoggedRegistryValue(TSystem& system, const std::string& entry);
// HKEY_LOCAL_MACHINE\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\
// <shortName>: its "DisplayName" and "UninstallString" values, then the key.
// An empty short name removes nothing.
void RemoveUninstallRegistration(TSystem& system, const std::string& shortName);
