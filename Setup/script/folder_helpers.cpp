#include "folder_helpers.h"

#include <cctype>
#include <vector>

#include "ansi_text.h"
#include "file_retry.h"
#include "path_variables.h"
#include "setup_process.h"
#include "system_files.h"

namespace {

bool IsDriveForm(const std::string& path) {
  return path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         path[2] == '\\';
}

std::string WithoutTrailingBackslash(std::string path) {
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

std::vector<std::string> SplitParts(const std::string& text) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t next = text.find('\\', start);
    parts.push_back(text.substr(start, next == std::string::npos ? std::string::npos : next - start));
    if (next == std::string::npos) return parts;
    start = next + 1;
  }
}

// A folder the tree removal may touch: below a drive root or a network share,
// with no "." or ".." part that could lead back up to a root.
bool IsRemovableFolder(const std::string& folder) {
  std::string rest;
  if (IsDriveForm(folder)) {
    rest = folder.substr(3);
  } else if (folder.size() > 2 && folder[0] == '\\' && folder[1] == '\\') {
    std::vector<std::string> parts = SplitParts(folder.substr(2));
    // server and share name the root; at least one folder must follow.
    if (parts.size() < 3 || parts[0].empty() || parts[1].empty()) return false;
    rest = folder.substr(2 + parts[0].size() + 1 + parts[1].size() + 1);
  } else {
    return false;
  }
  bool any = false;
  for (const std::string& part : SplitParts(rest)) {
    if (part == "." || part == ".." || part.find_first_of(":/") != std::string::npos) return false;
    if (!part.empty()) any = true;
  }
  return any;
}

std::string FileError(const std::string& doing, const std::string& path, const std::string& reason) {
  std::string message = doing + " \"" + path + "\"";
  if (!reason.empty()) message += ": " + reason;
  return message;
}

}  // namespace

void ForceDirectoriesLogged(TSetupProcess& process, const std::string& path) {
  if (path.size() < 4 || path[1] != ':' || path[2] != '\\') return;
  // Most calls name a folder made for an earlier file: one question then.
  if (process.System.FolderExists(WithoutTrailingBackslash(path))) return;
  std::string current = path.substr(0, 3);
  std::string rest = path.substr(3);
  while (!rest.empty()) {
    size_t slash = rest.find('\\');
    size_t cut = slash == std::string::npos ? rest.size() : slash + 1;
    current += rest.substr(0, cut);
    rest.erase(0, cut);
    const std::string folder = WithoutTrailingBackslash(current);
    if (!process.System.FolderExists(folder) && process.System.CreateFolder(folder))
      process.InstallLog.AddFolder(current);
  }
}

namespace {
bool TryFreeTemporaryName(TSetupProcess& process, const std::string& path, std::string& name, std::string& failure) {
  name = FreeSystemName(process.System, path + ".~partial", "");
  if (!name.empty()) return true;
  failure = FileError("Could not find a free temporary name beside", path, "");
  return false;
}

// With ask, a file still held after the retries is asked about; Cancel
// stops the run.
bool TryReplaceWithTemporary(TSetupProcess& process, const std::string& temporary, const std::string& path,
                             std::string& failure, bool ask) {
  TSystem& system = process.System;
  for (;;) {
    if (ReplaceFileRetrying(system, temporary, path)) return true;
    const bool held = ask && MayPassWithTime(system.LastFileFailure());
    const std::string reason = system.LastErrorText();
    if (!held || !AskAboutHeldFile(system, "replace", path, reason)) {
      system.DeleteFile(temporary);
      failure = FileError("Could not replace the file", path, reason);
      if (held) CancelRun(process);
      return false;
    }
  }
}
}  // namespace

void CancelRun(TSetupProcess& process) {
  process.Cancelled = true;
  process.StopRequested = true;
}

std::string FreeTemporaryName(TSetupProcess& process, const std::string& path) {
  std::string name, failure;
  if (!TryFreeTemporaryName(process, path, name, failure)) Raise(ESetupFileError(failure));
  return name;
}

bool ReplaceWithTemporary(TSetupProcess& process, const std::string& temporary, const std::string& path) {
  std::string failure;
  if (TryReplaceWithTemporary(process, temporary, path, failure, true)) return true;
  if (!process.Cancelled) Raise(ESetupFileError(failure));
  return false;
}

namespace {
bool WriteBuffer(TSetupProcess& process, const std::string& path, const void* data, size_t count,
                 std::string& failure, bool ask) {
  ForceDirectoriesLogged(process, FolderPart(path));
  // A new file is written in place (a failed write removes it again); an
  // existing one is replaced only once its new content is complete. Asking
  // for a new file answers both questions in one look-up.
  TSystem& system = process.System;
  std::string written = path;
  std::unique_ptr<TStream> file = system.OpenFile(path, FileMode::CreateNew);
  const bool replacing = !file && system.FileExists(path);
  if (replacing) {
    if (!TryFreeTemporaryName(process, path, written, failure)) return false;
    file = system.OpenFile(written, FileMode::Create);
  }
  if (!file) {
    failure = FileError("Could not create the file", path, system.LastErrorText());
    return false;
  }
  bool complete = !data || count == 0 || file->WriteExact(data, count);
  complete = complete && file->Flush();
  if (!complete) {
    std::string reason = system.LastErrorText();
    file.reset();
    system.DeleteFile(written);
    failure = FileError("Could not write the file", path, reason);
    return false;
  }
  file.reset();
  return !replacing || TryReplaceWithTemporary(process, written, path, failure, ask);
}
}  // namespace

bool TryWriteBufferToFile(TSetupProcess& process, const std::string& path, const void* data, size_t count,
                          std::string& failure) {
  return WriteBuffer(process, path, data, count, failure, false);
}

bool WriteBufferToFile(TSetupProcess& process, const std::string& path, const void* data, size_t count) {
  std::string failure;
  if (WriteBuffer(process, path, data, count, failure, true)) return true;
  if (!process.Cancelled) Raise(ESetupFileError(failure));
  return false;
}

bool DeleteFolderTree(TSetupProcess& process, const std::string& folder) {
  TSystem& system = process.System;
  const std::string root = WithoutTrailingBackslash(folder);
  if (!IsRemovableFolder(root)) return false;
  if (!system.FolderExists(root)) return true;

  struct TPending {
    std::string Path;
    bool ReadOnly;
    bool Listed;
  };
  // The folder itself may be a link, whatever the spelling it is named by:
  // then only the link goes.
  if (system.IsLink(root)) {
    system.RemoveFolder(root);
    return !system.FolderExists(root);
  }
  std::vector<TFolderItem> siblings;
  const std::string rootName = FileNamePart(root);
  bool rootReadOnly = false;
  if (system.ListFolder(WithoutTrailingBackslash(FolderPart(root)), siblings)) {
    for (const TFolderItem& item : siblings)
      if (TextSameText(item.Name, rootName)) rootReadOnly = item.ReadOnly;
  }

  // Depth first: a folder is listed once, its files deleted and its
  // subfolders queued; once they have had their turn it is removed. Each item
  // gets one attempt, so an item in use cannot stall the walk.
  std::vector<TPending> pending{{root, rootReadOnly, false}};
  while (!pending.empty()) {
    TPending& top = pending.back();
    if (top.Listed) {
      if (top.ReadOnly) system.ClearReadOnly(top.Path);
      system.RemoveFolder(top.Path);
      pending.pop_back();
      continue;
    }
    top.Listed = true;
    const std::string folderPath = top.Path;
    std::vector<TFolderItem> items;
    if (!system.ListFolder(folderPath, items)) continue;
    for (const TFolderItem& item : items) {
      const std::string itemPath = folderPath + "\\" + item.Name;
      if (item.IsLink) {
        // Removing a link removes the link alone, never what it points at.
        if (item.IsFolder)
          system.RemoveFolder(itemPath);
        else
          system.DeleteFile(itemPath);
      } else if (item.IsFolder) {
        pending.push_back({itemPath, item.ReadOnly, false});
      } else {
        if (item.ReadOnly) system.ClearReadOnly(itemPath);
        system.DeleteFile(itemPath);
      }
    }
  }
  return !system.FolderExists(root);
}

void CreateShortcutWithIcon(TSetupProcess& process, const std::string& link, const std::string& target,
                            const std::string& arguments, const std::string& iconFile) {
  ForceDirectoriesLogged(process, FolderPart(link));
  TShortcut shortcut;
  shortcut.LinkPath = link;
  shortcut.Target = target;
  shortcut.Arguments = arguments;
  shortcut.WorkingFolder = FolderPart(target);
  shortcut.ShowCommand = 1;
  // An icon file equal to the target (exactly) leaves the target's own icon.
  if (iconFile != target) shortcut.IconFile = iconFile;
  shortcut.IconIndex = 0;
  process.System.CreateShortcut(shortcut);
}

void CreateShortcutSimple(TSetupProcess& process, const std::string& link, const std::string& target,
                          const std::string& arguments) {
  CreateShortcutWithIcon(process, link, target, arguments, target);
}
