/*
 * Gathers the files a setup package will hold and runs the compile pass over script lines.
 * CompilerPath turns backslash script paths into host paths and lists folders in name order, so
 * the package does not depend on the host's listing order. TCompilerFileList walks each source
 * into entries of numbered groups, merging groups that share a name, and reports unusable names or
 * sources through its owning TCompiler. CompileLines calls each line's command in turn with
 * CurrentLine set, so every error or warning raised meanwhile carries that line; Errors collects
 * them all and decides success.
 */
#include "script_compiler.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <deque>
#include <filesystem>
#include <system_error>

#include "ansi_text.h"
#include "compile_warnings.h"
#include "file_stream.h"
#include "text_encoding.h"
#include "windows_names.h"

namespace fs = std::filesystem;

// ---- Paths ---------------------------------------------------------------

namespace CompilerPath {

// On other hosts "src\a.txt" becomes "src/a.txt"; on Windows the path is passed on unchanged.
std::string Native(const std::string& path) {
#ifdef _WIN32
  return path;
#else
  std::string out = path;
  std::replace(out.begin(), out.end(), '\\', '/');
  return out;
#endif
}

namespace {
fs::path FsPath(const std::string& path) { return fs::u8path(Native(path)); }
}  // namespace

// A drive letter needs a separator after the colon: "C:\x" is absolute and the drive-relative
// "C:x" is not, while "\\srv\x" and "/x" are.
bool IsAbsolute(const std::string& path) {
  if (path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
      (path[2] == '\\' || path[2] == '/'))
    return true;
  if (!path.empty() && (path[0] == '\\' || path[0] == '/')) return true;
  return false;
}

bool IsFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(FsPath(path), ec);
}

bool IsFile(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_regular_file(FsPath(path), ec);
}

std::string FileName(const std::string& path) {
  const size_t p = path.find_last_of("\\/");
  return p == std::string::npos ? path : path.substr(p + 1);
}

std::vector<Entry> List(const std::string& folder) {
  std::vector<Entry> out;
  std::error_code ec;
  fs::directory_iterator it(FsPath(folder), ec);
  // A folder that cannot be opened gives an empty list.
  if (ec) return out;
  for (const fs::directory_entry& e : it) {
    Entry entry;
    entry.Name = e.path().filename().u8string();
    std::error_code sec;
    // A link to a folder counts as a file, so the walk does not enter it, and Unreadable reports
    // it.
    entry.Folder = e.is_directory(sec) && !e.is_symlink(sec);
    out.push_back(std::move(entry));
  }
  // The file system's own order differs between hosts and copies; the package
  // must not.
  std::sort(out.begin(), out.end(), [](const Entry& a, const Entry& b) { return a.Name < b.Name; });
  return out;
}

bool Unreadable(const std::string& path, std::string& why) {
  std::error_code ec;
  const fs::file_status link = fs::symlink_status(FsPath(path), ec);
  // symlink_status sees a link to nothing as present; a path that is not there at all returns
  // false and is left to the caller's not-found message.
  if (ec || !fs::exists(link)) return false;
  const fs::file_status target = fs::status(FsPath(path), ec);
  if (fs::is_symlink(link) && (ec || !fs::exists(target))) {
    why = "Link to a file that does not exist";
    return true;
  }
  if (fs::is_directory(target)) {
    // A folder walk lists links to folders as files and does not follow them.
    if (!fs::is_symlink(link)) return false;
    why = "Link to a folder, not followed";
    return true;
  }
  if (!fs::is_regular_file(target)) {
    why = "Not a regular file";
    return true;
  }
  // errno is cleared so that a value left by an earlier call is not reported as the cause.
  errno = 0;
  if (!TFileStream::Open(path, FileMode::ReadShared)) {
    why = std::string("Cannot read file (") + (errno ? std::strerror(errno) : "unknown reason") + ")";
    return true;
  }
  return false;
}

bool SamePath(const std::string& a, const std::string& b) {
  std::error_code ec;
  // Both sides are made absolute and lexically normal, so "res\x\..\icon.ico" matches
  // "res\icon.ico"; links are not resolved.
  const std::string na = fs::absolute(FsPath(a), ec).lexically_normal().generic_u8string();
  const std::string nb = fs::absolute(FsPath(b), ec).lexically_normal().generic_u8string();
  return TextSameText(na, nb);
}

}  // namespace CompilerPath

bool IsDecimalNumber(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  // Empty text, a lone "-" or more than ten digits are refused before the loop, so the value fits
  // in a long long and text[0] exists below.
  if (i == text.size() || text.size() - i > 10) return false;
  long long value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  // The range is that of int32_t: "-2147483648" passes and "2147483648" does not.
  return value <= (text[0] == '-' ? 2147483648LL : 2147483647LL);
}

// ---- File list -----------------------------------------------------------

TCompilerFileList::TCompilerFileList(TCompiler& owner) : owner_(owner) { Clear(); }

void TCompilerFileList::Clear() {
  Groups.assign(1, TGroup());
  FileCount = 0;
  GroupCount = 0;
  RegKeyCount = 0;
}

void TCompilerFileList::EnsureGroup(uint16_t group, std::string_view name) {
  // Only a newly created group gets a name; an existing group keeps its own, and groups created on
  // the way stay unnamed. With one group, EnsureGroup(3, "Docs") names only group 3.
  if (group < Groups.size()) return;
  Groups.resize(static_cast<size_t>(group) + 1);
  Groups[group].GroupName = TextLowerCase(name);
}

bool TCompilerFileList::IsPageSetIcon(const std::string& path) const {
  // Without a page set the name has an empty folder in it and names no file.
  if (owner_.SetupInfo.Info.Pages.empty()) return false;
  const std::string icon =
      owner_.ResourceFolder + "\\layout\\" + owner_.SetupInfo.Info.Pages + "\\icon.ico";
  return CompilerPath::SamePath(path, icon);
}

void TCompilerFileList::AddPath(const std::string& path, uint16_t group, const std::string& prefix, bool absolute,
                                std::string_view groupName) {
  EnsureGroup(group, groupName);
  // The absolute flag or an absolute path bypasses BaseFolder; otherwise "a.txt" under BaseFolder
  // "C:\src" becomes "C:\src\a.txt".
  const std::string full = (absolute || owner_.BaseFolder.empty() || CompilerPath::IsAbsolute(path))
                               ? path
                               : owner_.BaseFolder + "\\" + path;
  // Entry names are the host's names, UTF-8 text (a name of other bytes
  // could not be given to Windows).
  auto entryName = [this](const std::string& hostName, const std::string& file, std::string& name) {
    name = hostName;
    if (!IsValidUtf8(hostName)) {
      owner_.SetError("File name is not UTF-8 text - " + CompilerPath::Native(ValidUtf8(file)), owner_.CurrentLine);
      return false;
    }
    // The setup would refuse to install it: Windows takes a device name
    // ("NUL.txt", "aux") as the device, and drops a trailing dot or blank.
    for (size_t start = 0;;) {
      // Each part between "\" or "/" is checked on its own, as EntryNameProblem does when the
      // setup extracts it.
      const size_t next = name.find_first_of("\\/", start);
      const std::string part = name.substr(start, next == std::string::npos ? std::string::npos : next - start);
      const std::string problem = SpecialNameProblem(part);
      if (!problem.empty()) {
        owner_.SetError("File name Windows does not take as written - " + CompilerPath::Native(file) + " (\"" +
                            part + "\" " + problem + ")",
                        owner_.CurrentLine);
        return false;
      }
      if (next == std::string::npos) return true;
      start = next + 1;
    }
  };
  // A source that is there but cannot be packed (a link to nothing, a file
  // without read rights) would be missing from the setup: an error naming it.
  auto readable = [this](const std::string& file) {
    std::string why;
    if (CompilerPath::Unreadable(file, why)) {
      owner_.MissingSource(why + " - " + CompilerPath::Native(file));
      return false;
    }
    return true;
  };
  if (!CompilerPath::IsFolder(full)) {
    std::string name;
    // A missing path passes readable, since Unreadable reports only things that exist, and is
    // reported as not found; a link to nothing is reported once, by readable.
    if (!CompilerPath::IsFile(full)) {
      if (readable(full)) owner_.MissingSource("File not found - " + CompilerPath::Native(full));
    } else if (readable(full) && entryName(CompilerPath::FileName(full), full, name)) {
      AddPackFile(full, name, prefix, group);
    }
    return;
  }
  const char last = full.empty() ? '\0' : full.back();
  if (last != '\\' && last != '/') {
    // Entry names are cut relative to the path as written; without the
    // separator they would start with one. Such a line would pack nothing.
    owner_.SetError("Folder without a trailing backslash packs no file - " + CompilerPath::Native(full) +
                        " (write it with a backslash at the end to pack the files below it)",
                    owner_.CurrentLine);
    return;
  }
  // The walk is breadth first, so all files of a folder, in name order, come before those of its
  // subfolders; subfolders are queued with a trailing backslash, so folder plus name forms the
  // path.
  std::deque<std::string> queue{full};
  while (!queue.empty()) {
    const std::string folder = queue.front();
    queue.pop_front();
    for (const CompilerPath::Entry& e : CompilerPath::List(folder)) {
      if (e.Name == "." || e.Name == "..") continue;
      if (e.Folder) {
        queue.push_back(folder + e.Name + "\\");
        continue;
      }
      const std::string file = folder + e.Name;
      if (IsPageSetIcon(file)) continue;
      std::string name;
      // The entry name is the path below full: with full "src\", "src\sub\a.txt" becomes
      // "sub\a.txt".
      if (readable(file) && entryName(file.substr(full.size()), file, name)) AddPackFile(file, name, prefix, group);
    }
  }
}

void TCompilerFileList::AddPackFile(const std::string& source, const std::string& entryName, const std::string& prefix,
                                    uint16_t group) {
  if (!CompilerPath::IsFile(source)) return;
  EnsureGroup(group, "");
  if (owner_.OnVerbose)
    owner_.OnVerbose("Adding To List " + entryName + " Current Count: " + std::to_string(FileCount));
  const std::string name = prefix + entryName;
  const std::string& groupName = Groups[group].GroupName;
  // Group 0 and unnamed groups never merge. A name already held in another group of the same name
  // is taken over: its source and line change, it stays in that group, and FileCount does not
  // grow. Only other groups are searched, so a repeat within this group is added again.
  if (group != 0 && !groupName.empty()) {
    for (size_t g = 0; g < Groups.size(); ++g) {
      if (g == group || !TextSameText(Groups[g].GroupName, groupName)) continue;
      for (TFile& f : Groups[g].GroupFiles) {
        if (TextSameText(f.EntryName, name)) {
          f.Source = source;
          f.EntryName = name;
          f.Line = owner_.CurrentLine;
          if (owner_.OnMessage) owner_.OnMessage("Replacing Previous Instance of " + entryName);
          return;
        }
      }
    }
  }
  uint16_t target = group;
  // Otherwise the file goes to the lowest-numbered group from 1 with the same name, so with groups
  // 2 and 5 both named "docs", every file of either goes into group 2's list.
  if (group != 0 && !groupName.empty()) {
    for (size_t g = 1; g < Groups.size(); ++g) {
      if (g != group && TextSameText(Groups[g].GroupName, groupName)) {
        target = static_cast<uint16_t>(g);
        break;
      }
    }
  }
  TFile file;
  file.Source = source;
  file.EntryName = name;
  file.Group = target;
  file.Line = owner_.CurrentLine;
  Groups[target].GroupFiles.push_back(std::move(file));
  ++FileCount;
}

// ---- Compiler ------------------------------------------------------------

TCompiler::TCompiler() : Steps(CompileSteps.data()), FileList(*this) {}

void TCompiler::Clear() {
  SetupInfo = TSetupInfoFile();
  CompLines.Lines.clear();
  FileList.Clear();
  ChangelogSource.clear();
  LastError = TCompilerError();
  Errors.clear();
  WarningCount = 0;
  CurrentLine = -1;
}

bool TCompiler::CompileLines(const TCommandList& commands) {
  // The page set's icon is left out of every folder walk, also of walks on
  // lines before the "pages" line; the last "pages" line names the set.
  for (const TCompLine& line : CompLines.Lines)
    if (line.CommandIndex == ciPages && !line.Params.empty()) SetupInfo.Info.Pages = line.Params[0];
  for (size_t i = 0; i < CompLines.Lines.size(); ++i) {
    const TCompLine& line = CompLines.Lines[i];
    // Lines with command index 0, which ResolveLabel reads as labels, and any lower index compile
    // to nothing.
    if (line.CommandIndex < 1) continue;
    TCommandClass* command = commands.ByIndex(line.CommandIndex);
    if (!command) {
      SetError("Unknown command number " + std::to_string(line.CommandIndex), line.LineIndex);
      // An unknown command is recorded and the pass goes on, so one run reports every error.
      continue;
    }
    CurrentLine = line.LineIndex;
    // The command gets the line's position in CompLines, not its source line.
    command->Compile(*this, static_cast<int32_t>(i));
  }
  CurrentLine = -1;
  return Errors.empty();
}

std::string TCompiler::ResolveLabel(const std::string& label, int32_t line) {
  if (label == "0") return "-1";
  std::string result = label;
  // Every line is scanned and the last label of that name wins. The result is that line's position
  // in CompLines: "start" on the fifth line gives "4". An unmatched label that is a decimal number
  // passes as it is; any other is an error.
  for (size_t i = 0; i < CompLines.Lines.size(); ++i) {
    const TCompLine& l = CompLines.Lines[i];
    if (l.CommandIndex == 0 && !l.Params.empty() && TextSameText(l.Params[0], label)) result = std::to_string(i);
  }
  if (!IsDecimalNumber(result)) SetError("Label not found - " + label, line);
  return result;
}

void TCompiler::SetError(const std::string& message, int32_t line) {
  LastError.Message = message;
  LastError.Line = line;
  Errors.push_back(LastError);
}

void TCompiler::Warn(const std::string& code, const std::string& message) {
  ++WarningCount;
  if (OnWarning) OnWarning(code, message, CurrentLine);
}

void TCompiler::MissingSource(const std::string& message) {
  if (AllowMissingSources)
    Warn(WarnMissingSource, message);
  else
    SetError(message + " (give --allow-missing to build without it)", CurrentLine);
}

std::string TCompiler::SourcePath(const std::string& path) const {
  const std::string host = path;
  if (BaseFolder.empty() || CompilerPath::IsAbsolute(host)) return host;
  // Joined as AddPath does, so both name the same file.
  return BaseFolder + "\\" + host;
}

std::string TCompiler::LanguageSource(const std::string& name) const {
  return ResourceFolder + "\\languages\\" + name + ".wri";
}
