/*
 * Decides from names alone which logged files, folders and registry values an uninstall may
 * remove. MakeRemovalScope, fed by RemovalScopeOf, fixes the install, shortcut and system folders
 * once. CheckFileRemoval, CheckFolderRemoval and RegistryRemovalProblem then judge single items
 * against that scope, and InstallLogProblems runs all three over a log. Every path is first put in
 * one form by Normalised and must pass LocalPathProblem. An install folder that fails its own
 * checks is left empty in the scope, so only the shortcut folders can still allow anything.
 */
#include "removal_rules.h"

#include <cctype>

#include "ansi_text.h"
#include "install_log.h"
#include "path_variables.h"
#include "registry_entries.h"
#include "registry_roots.h"
#include "setup_process.h"
#include "windows_names.h"

namespace {

// Keeps empty parts: "a\\b" gives a, an empty part and b, and an empty text gives one empty part,
// which the callers refuse.
std::vector<std::string> SplitAt(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    const size_t next = text.find(separator, start);
    parts.push_back(text.substr(start, next == std::string::npos ? std::string::npos : next - start));
    if (next == std::string::npos) return parts;
    start = next + 1;
  }
}

// "/" as Windows reads it, and no trailing "\" (a drive root keeps its own).
std::string Normalised(std::string path) {
  // "C:/App/" becomes "C:\App"; "C:\" keeps its backslash because only text longer than three
  // characters loses a trailing one.
  for (char& c : path)
    if (c == '/') c = '\\';
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

bool IsDriveRoot(const std::string& path) { return path.size() <= 3; }

// Case is compared as ASCII: two names that differ only beyond ASCII count
// as different, so a comparison can refuse too much but never allow too much.
bool SameFolder(const std::string& a, const std::string& b) { return AsciiSameText(a, b); }

// True only with at least one character after the separator: "C:\App\x" lies in "C:\App", but
// "C:\Apple" does not. An empty folder contains nothing, so an empty install folder allows no
// file.
bool StrictlyInside(const std::string& path, const std::string& folder) {
  return !folder.empty() && path.size() > folder.size() + 1 && path[folder.size()] == '\\' &&
         AsciiSameText(std::string_view(path).substr(0, folder.size()), folder);
}

bool InsideOrSame(const std::string& path, const std::string& folder) {
  return SameFolder(path, folder) || StrictlyInside(path, folder);
}

bool StartsWithParts(const std::vector<std::string>& parts, size_t from, const std::vector<const char*>& prefix) {
  if (parts.size() - from < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (!AsciiSameText(parts[from + i], prefix[i])) return false;
  return true;
}

}  // namespace

// Normalising first means "/" is judged as "\". A path not starting with a letter, a colon and a
// backslash is refused, with its own reason when it starts with two backslashes ("\\server\share",
// "\\?\...").
std::string LocalPathProblem(const std::string& raw) {
  const std::string path = Normalised(raw);
  if (path.size() < 3 || !std::isalpha(static_cast<unsigned char>(path[0])) || path[1] != ':' || path[2] != '\\')
    return path.compare(0, 2, "\\\\") == 0 ? "is a network or device path" : "is not a full path on a local drive";
  if (IsDriveRoot(path)) return "is a drive root";
  // The parts below the drive root are checked in order, and the first problem is returned;
  // "C:\App\\x" fails on its empty part.
  for (const std::string& part : SplitAt(path.substr(3), '\\')) {
    if (part.empty()) return "has an empty part";
    if (part == "." || part == "..") return "has a \".\" or \"..\" part";
    for (unsigned char c : part)
      if (c < 32 || std::string_view(":*?\"<>|").find(static_cast<char>(c)) != std::string_view::npos)
        return "has a character Windows does not allow in a name";
    const std::string special = SpecialNameProblem(part);
    if (!special.empty()) return "has a part \"" + part + "\" that " + special;
  }
  return std::string();
}

TRemovalScope MakeRemovalScope(const std::string& installFolder, const std::vector<std::string>& shortcutFolders,
                               const std::vector<std::string>& systemFolders, const std::string& windowsFolder) {
  TRemovalScope scope;
  // System and shortcut folders that are empty or fail LocalPathProblem, drive roots among them,
  // are dropped without a message and take part in no later check.
  for (const std::string& folder : systemFolders)
    if (!folder.empty() && LocalPathProblem(folder).empty()) scope.SystemFolders.push_back(Normalised(folder));
  if (!windowsFolder.empty() && LocalPathProblem(windowsFolder).empty()) scope.WindowsFolder = Normalised(windowsFolder);
  for (const std::string& folder : shortcutFolders)
    if (!folder.empty() && LocalPathProblem(folder).empty()) scope.ShortcutFolders.push_back(Normalised(folder));

  const std::string install = Normalised(installFolder);
  std::string problem = LocalPathProblem(install);
  // Each check runs only while no problem has been found, so the message names the first one.
  // Example: install "C:\Users" with the system folder "C:\Users\me\Desktop" is refused as holding
  // it.
  if (problem.empty() && !scope.WindowsFolder.empty() && InsideOrSame(install, scope.WindowsFolder))
    problem = "is the Windows folder or lies inside it";
  for (const std::string& system : scope.SystemFolders)
    if (problem.empty() && InsideOrSame(system, install)) problem = "is or holds the system folder " + system;
  for (const std::string& shortcuts : scope.ShortcutFolders)
    if (problem.empty() && InsideOrSame(shortcuts, install)) problem = "is or holds the shell folder " + shortcuts;
  if (problem.empty()) {
    scope.InstallFolder = install;
  } else {
    scope.InstallFolderProblem = "the install folder " + installFolder + " " + problem;
  }
  return scope;
}

TRemovalScope RemovalScopeOf(TSetupProcess& process) {
  std::vector<std::string> system = {process.ProgramFilesDir, process.StartMenuProgramsDir, process.DesktopDir,
                                     process.TempFolder};
  std::string windows;
  // The Windows folder is the first SYSTEMROOT or WINDIR in table order; names are compared
  // upper-cased, so their case in the table does not matter.
  for (const TSysVar& var : process.EnvironmentTable) {
    const std::string name = AsciiUpperCase(var.Name);
    if (name == "SYSTEMROOT" || name == "WINDIR") {
      system.push_back(var.Value);
      if (windows.empty()) windows = var.Value;
    }
    if (name == "USERPROFILE" || name == "PROGRAMFILES" || name == "PROGRAMFILES(X86)" || name == "PROGRAMW6432" ||
        name == "PROGRAMDATA" || name == "ALLUSERSPROFILE" || name == "APPDATA" || name == "LOCALAPPDATA" ||
        name == "COMMONPROGRAMFILES" || name == "PUBLIC" || name == "TEMP" || name == "TMP")
      system.push_back(var.Value);
  }
  // The start menu programs folder and the desktop are passed both as shortcut folders and as
  // system folders. Files may therefore go from inside them, while the install folder may not be
  // or hold them.
  return MakeRemovalScope(process.SetupInfoFile.Info.InstallDir, {process.StartMenuProgramsDir, process.DesktopDir},
                          system, windows);
}

TRemovalCheck CheckFileRemoval(const TRemovalScope& scope, const std::string& path) {
  TRemovalCheck check;
  check.Path = Normalised(path);
  check.Reason = LocalPathProblem(check.Path);
  if (!check.Reason.empty()) return check;
  // A file must lie strictly below the install folder. Only when it does not are the shortcut
  // folders tried, and the last one that holds it becomes Within.
  if (StrictlyInside(check.Path, scope.InstallFolder)) {
    check.Within = scope.InstallFolder;
  } else {
    for (const std::string& folder : scope.ShortcutFolders)
      if (StrictlyInside(check.Path, folder)) check.Within = folder;
  }
  if (check.Within.empty()) {
    check.Reason = "lies outside the install folder and the shortcut folders";
    // When the install folder was refused, its reason is added, because that refusal is why
    // nothing inside it passes.
    if (!scope.InstallFolderProblem.empty()) check.Reason += " (" + scope.InstallFolderProblem + ")";
    return check;
  }
  check.Allowed = true;
  return check;
}

TRemovalCheck CheckFolderRemoval(const TRemovalScope& scope, const std::string& path) {
  TRemovalCheck check;
  check.Path = Normalised(path);
  check.Reason = LocalPathProblem(check.Path);
  if (!check.Reason.empty()) return check;
  if (InsideOrSame(check.Path, scope.InstallFolder)) {
    check.Within = scope.InstallFolder;
  } else if (StrictlyInside(scope.InstallFolder, check.Path)) {
    // A folder the installation may have made on the way to its own; only
    // an empty one is ever removed. Never a folder of the system.
    bool system = false;
    // Example: install "D:\Tools\App" lets "D:\Tools" through unless a system folder is it or lies
    // in it. "C:\Program Files" above "C:\Program Files\App" is refused because it is a system
    // folder.
    for (const std::string& folder : scope.SystemFolders) system = system || InsideOrSame(folder, check.Path);
    if (!system) check.Within = check.Path;
  } else {
    for (const std::string& folder : scope.ShortcutFolders)
      if (StrictlyInside(check.Path, folder)) check.Within = folder;
  }
  if (check.Within.empty()) {
    check.Reason = "lies outside the install folder and the shortcut folders";
    if (!scope.InstallFolderProblem.empty()) check.Reason += " (" + scope.InstallFolderProblem + ")";
    return check;
  }
  check.Allowed = true;
  return check;
}

std::string RegistryRemovalProblem(const std::string& entry) {
  const std::vector<std::string> tokens = SplitRegistryEntry(entry);
  if (tokens.size() < 3) return "is not a registry entry of the install log's form";
  const uint8_t root = RegRootIndex(tokens[0]);
  const std::string key = RegistryKeyPath(tokens[1]);
  // RegistryKeyPath drops trailing backslashes, so a key of only "\" becomes empty. An inner empty
  // part, as in "Software\\Foo", is refused just below.
  if (key.empty()) return "names no key";
  const std::vector<std::string> parts = SplitAt(key, '\\');
  for (const std::string& part : parts)
    if (part.empty()) return "has an empty key part";

  // Where the classes keys begin (HKCR itself, or Software\Classes), and
  // where below Software the software keys begin.
  size_t classes = std::string::npos, software = std::string::npos;
  // Root index 2 starts the classes keys at the first part, so that part is already a class.
  // Indices 0 and 1 need Software with at least one key below it, and every other root is refused.
  if (root == 2) {
    classes = 0;
  } else if (root == 0 || root == 1) {
    if (!AsciiSameText(parts[0], "Software") || parts.size() < 2) return "lies outside the software and classes keys";
    // Example: "Software\Wow6432Node\Classes\.exe" gives software 2 and classes 3, so ".exe" is
    // the class checked and the value is refused. "Software\Wow6432Node" alone leaves software
    // equal to the part count and is refused below.
    software = AsciiSameText(parts[1], "Wow6432Node") ? 2 : 1;
    if (software < parts.size() && AsciiSameText(parts[software], "Classes")) classes = software + 1;
  } else {
    return "lies outside the software and classes keys";
  }

  if (classes != std::string::npos) {
    // Only the first part below the classes key is compared: "CLSID\{...}\InprocServer32" is
    // refused through CLSID, while "MyApp.Document\shell" passes.
    if (classes >= parts.size()) return "is a value of the classes key itself";
    // Classes the system starts programs and opens files, folders and
    // components through.
    static const char* const system[] = {"*", "AllFilesystemObjects", "AppID", "CLSID", "Directory", "Drive",
                                         "Folder", "Interface", "TypeLib", "Unknown", "exefile", "comfile",
                                         "batfile", "cmdfile", "piffile", "scrfile", "lnkfile", "regfile",
                                         "Msi.Package", "http", "https", "file", ".exe", ".com", ".bat", ".cmd",
                                         ".pif", ".scr", ".lnk", ".reg", ".msi", ".dll"};
    for (const char* name : system)
      if (AsciiSameText(parts[classes], name)) return "lies below the system's class " + std::string(name);
    return std::string();
  }
  if (software >= parts.size()) return "is a value of the Software key itself";
  // Keys the system starts programs from, or reads its logon, policies and
  // shell folders from.
  static const std::vector<std::vector<const char*>> guarded = {
      {"Microsoft", "Windows", "CurrentVersion", "Run"},
      {"Microsoft", "Windows", "CurrentVersion", "RunOnce"},
      {"Microsoft", "Windows", "CurrentVersion", "RunOnceEx"},
      {"Microsoft", "Windows", "CurrentVersion", "RunServices"},
      {"Microsoft", "Windows", "CurrentVersion", "RunServicesOnce"},
      {"Microsoft", "Windows", "CurrentVersion", "Policies"},
      {"Microsoft", "Windows", "CurrentVersion", "Explorer", "Shell Folders"},
      {"Microsoft", "Windows", "CurrentVersion", "Explorer", "User Shell Folders"},
      {"Microsoft", "Windows NT", "CurrentVersion", "Winlogon"},
      {"Microsoft", "Windows NT", "CurrentVersion", "Windows"},
      {"Microsoft", "Windows NT", "CurrentVersion", "Image File Execution Options"},
      {"Policies"}};
  // Parts are compared whole, as ASCII without case, so "Run" does not match "RunOnce" and each
  // form needs its own entry; {"Policies"} covers Software\Policies.
  for (const auto& prefix : guarded)
    if (StartsWithParts(parts, software, prefix)) return "lies below a key the system starts programs or reads policies from";
  return std::string();
}

std::vector<std::string> InstallLogProblems(TSetupProcess& process, const TRemovalScope& scope,
                                            const TUninstallList& log) {
  std::vector<std::string> problems;
  // Only file entries get path variables expanded; folders and registry values are checked as
  // logged.
  for (const std::string& file : log.Files) {
    const TRemovalCheck check = CheckFileRemoval(scope, ExpandPathVariables(process, file));
    if (!check.Allowed) problems.push_back("file " + check.Path + ": " + check.Reason);
  }
  for (const std::string& folder : log.Folders) {
    const TRemovalCheck check = CheckFolderRemoval(scope, folder);
    if (!check.Allowed) problems.push_back("folder " + check.Path + ": " + check.Reason);
  }
  for (const std::string& value : log.RegistryValues) {
    const std::string problem = RegistryRemovalProblem(value);
    if (!problem.empty()) problems.push_back("registry value " + value + ": " + problem);
  }
  return problems;
}
