// Run steps that put files on disk or change existing files and folders:
// "file", "copyfile", "delete", "rename", "rmdir", "createdirectory" and
// "duplicateentry". What they create is recorded in the install log.
//
// Expanded parameters are kept in locals: the loaded script keeps its text,
// so a line reached again through a jump sees the same parameters.
#include <cctype>
#include <charconv>

#include "ansi_text.h"
#include "folder_helpers.h"
#include "group_extraction.h"
#include "pak_update.h"
#include "path_variables.h"
#include "progress.h"
#include "registry_roots.h"
#include "run_steps.h"
#include "script_lines.h"
#include "setup_process.h"
#include "tarn_error.h"
#include "text_encoding.h"
#include "text_replace.h"

namespace {

constexpr uint16_t kCopyingString = 17;

// Longer than a drive root: a letter, ":" and "\" followed by a folder.
bool IsAbsoluteFolder(const std::string& path) {
  return path.size() > 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
         path[2] == '\\';
}

uint16_t GroupNumber(const std::string& text) {
  int value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 || value > 0xFFFF)
    Raise(ETarnError("'" + text + "' is not a valid group number"));
  return static_cast<uint16_t>(value);
}

bool IsFalseFlag(const std::string& flag) {
  return flag == "0" || AsciiSameText(flag, "false") || AsciiSameText(flag, "f");
}

// The condition of the eight-parameter "file": a registry string compared
// with an expected text. The key is opened with creation, so a missing key
// is created empty.
bool RegistryConditionHolds(TSetupProcess& process, const TCompLine& compiled) {
  const RegRoot root = static_cast<RegRoot>(RegRootIndex(compiled.Param(3)));
  const std::string& key = compiled.Param(4);
  bool equal = false;
  if (process.System.RegCreateKey(root, key)) {
    std::string value;
    // A missing value, or one that is no string, reads as empty.
    if (process.System.RegReadString(root, key, compiled.Param(5), value) != RegReadResult::Ok) value.clear();
    equal = value == compiled.Param(6);
  }
  return IsFalseFlag(compiled.Param(7)) ? !equal : equal;
}

}  // namespace

void TRunSteps::RunFile(int32_t line) {
  const TCompLine& compiled = ScriptLine(process_, line);
  const size_t count = compiled.Params.size();
  const std::string& installDir = process_.SetupInfoFile.Info.InstallDir;
  // Without a group number there is nothing to extract.
  if (count < 2) return;
  std::string destination;
  if (count == 2) {
    destination = installDir;
  } else if (count == 3) {
    const std::string folder = ExpandPathVariables(process_, compiled.Param(2));
    destination = IsAbsoluteFolder(folder) ? AddTrailingBackslash(folder)
                                           : AddTrailingBackslash(installDir) + AddTrailingBackslash(folder);
  } else if (count == 8) {
    if (!RegistryConditionHolds(process_, compiled)) return;
    destination = AddTrailingBackslash(installDir) + AddTrailingBackslash(compiled.Param(2));
  } else {
    process_.System.MessageBox(u"TFileCommand.SFXProcess - Param Count Invalid!!!", u"Error", MessageButtons::Ok,
                               MessageIcon::None);
    return;
  }
  ExtractGroup(process_, destination, GroupNumber(compiled.Params.back()));
}

void TRunSteps::RunCopyFile(int32_t line) {
  const TCompLine& compiled = ScriptLine(process_, line);
  const std::string source = ExpandPathVariables(process_, ResolveCDDrive(process_, compiled.Param(1)));
  const std::string destination = ExpandPathVariables(process_, compiled.Param(2));
  ForceDirectoriesLogged(process_, FolderPart(destination));
  SetStatusText(process_, ReplaceAll(process_.Languages.GetString(kCopyingString), u"<%FILENAME%>",
                                     Utf8ToUtf16(FileNamePart(source))));
  // Recorded only when written: a file of the user's that stands at the
  // destination of a failed copy is not the installation's to remove.
  if (process_.System.CopyFile(source, destination)) process_.InstallLog.AddFile(destination);
}

void TRunSteps::RunDelete(int32_t line) {
  const std::string path = ExpandPathVariables(process_, ScriptLine(process_, line).Param(1));
  if (process_.System.FileExists(path)) process_.System.DeleteFile(path);
}

void TRunSteps::RunRename(int32_t line) {
  const TCompLine& compiled = ScriptLine(process_, line);
  const std::string from = ExpandPathVariables(process_, compiled.Param(1));
  const std::string to = ExpandPathVariables(process_, compiled.Param(2));
  if (process_.System.FileExists(from)) process_.System.MoveFile(from, to, false);
}

void TRunSteps::RunRMDir(int32_t line) {
  // Parameter 2 has no effect: the whole tree goes either way.
  const std::string folder = ExpandPathVariables(process_, ScriptLine(process_, line).Param(1));
  if (process_.System.FolderExists(folder)) DeleteFolderTree(process_, folder);
}

void TRunSteps::RunCreateDirectory(int32_t line) {
  const std::string folder = ExpandPathVariables(process_, ScriptLine(process_, line).Param(1));
  ForceDirectoriesLogged(process_, folder);
  // Recorded also when it existed before, so the uninstaller removes it
  // once it is empty.
  process_.InstallLog.AddFolder(folder);
}

void TRunSteps::RunDuplicateEntry(int32_t line) {
  const TCompLine& compiled = ScriptLine(process_, line);
  EnsureArchiveEngines();
  // The archive engines take file names in UTF-8; entry names stay 8-bit.
  pakSystem_->DuplicateEntry(compiled.Param(1), compiled.Param(2), compiled.Param(3));
}
