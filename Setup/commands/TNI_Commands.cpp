/*
 * Holds the table of script commands, their run steps and their compile steps. Each table row
 * pairs an id, keyword and class name with a factory made by Make<T>. At run time, each SFXProcess
 * passes its line to the TCommandRuntime installed with SetCommandRuntime, and raises ENoRunStep
 * while none is installed. At compile time, each Compile first checks the minimum parameters. It
 * then resolves labels to line positions, fills the setup settings, numbers file groups and queues
 * package sources, rewriting parameters of the compiled line in place.
 */
#include "TNI_Commands.h"

#include "TNI_CompilerThread.h"
#include "TNI_Global.h"
#include "ansi_text.h"
#include "build_settings.h"
#include "text_encoding.h"

namespace {
// Factory stored in each table row: builds command class T from its own row.
template <typename T>
std::unique_ptr<TCommandClass> Make(const TCommandInfo& info) {
  return std::make_unique<T>(info);
}

// Not owned here; null until SetCommandRuntime is called, and every run step throws while it is
// null.
TCommandRuntime* g_runtime = nullptr;

TCommandRuntime& Runtime(const TCommandClass& command) {
  if (!g_runtime)
    throw ENoRunStep("\"" + command.Keyword + "\": this program has no run steps for script commands");
  return *g_runtime;
}
}  // namespace

// Stores the pointer as given, so the runtime must outlive the commands run through it; passing
// nullptr turns run steps off again.
void SetCommandRuntime(TCommandRuntime* runtime) { g_runtime = runtime; }
TCommandRuntime* CommandRuntime() { return g_runtime; }

// The order is the file format: append new commands at the end only.
const std::array<TCommandInfo, CommandCount> CommandTable = {{
    {ciGoto, "goto", "TGotoCommand", 0, false, 1, "label", &Make<TGotoCommand>},
    {ciName, "name", "TNameCommand", 0, true, 1, "title", &Make<TNameCommand>},
    {ciOutFile, "outfile", "TOutFileCommand", 0, true, 1, "file-name", &Make<TOutFileCommand>},
    {ciInstallDir, "installdir", "TInstallDirCommand", 0, true, 1, "folder", &Make<TInstallDirCommand>},
    {ciInstallDirRegKey, "installdirregkey", "TInstallDirRegKeyCommand", 0, true, 3, "root key-path value-name", &Make<TInstallDirRegKeyCommand>},
    {ciIfFileExists, "iffileexists", "TIfFileExistsCommand", 0, false, 3, "file label-if-exists label-if-missing", &Make<TIfFileExistsCommand>},
    {ciFile, "file", "TFileCommand", 1, false, 1, "source [destination [root key-path value-name expected-value condition]]", &Make<TFileCommand>},
    {ciDelete, "delete", "TDeleteCommand", 0, false, 1, "file", &Make<TDeleteCommand>},
    {ciWriteRegStr, "writeregstr", "TWriteRegStrCommand", 0, false, 4, "root key-path value-name value", &Make<TWriteRegStrCommand>},
    {ciChangelog, "changelog", "TChangelogCommand", 0, true, 1, "file", &Make<TChangelogCommand>},
    {ciTNPUpdate, "tnpupdate", "TTNPUpdateCommand", 2, false, 3, "source password pak-file", &Make<TTNPUpdateCommand>},
    {ciRMDir, "rmdir", "TRMDirCommand", 0, false, 1, "folder [1]", &Make<TRMDirCommand>},
    {ciCreateDirectory, "createdirectory", "TCreateDirectoryCommand", 0, false, 1, "folder", &Make<TCreateDirectoryCommand>},
    {ciCreateShortCut, "createshortcut", "TCreateShortCutCommand", 0, false, 3, "shortcut target arguments [icon]", &Make<TCreateShortCutCommand>},
    {ciMessage, "message", "TMessageCommand", 0, false, 1, "text", &Make<TMessageCommand>},
    {ciMessageBox, "messagebox", "TMessageBoxCommand", 0, false, 4, "text caption label-if-ok label-if-cancel", &Make<TMessageBoxCommand>},
    {ciCopyFile, "copyfile", "TCopyFileCommand", 0, false, 2, "source destination", &Make<TCopyFileCommand>},
    {ciLanguage, "language", "TLanguageCommand", 0, false, 1, "language-name", &Make<TLanguageCommand>},
    {ciFailure, "failure", "TFailureCommand", 0, false, 0, "", &Make<TFailureCommand>},
    {ciPages, "pages", "TPagesCommand", 0, true, 1, "page-set", &Make<TPagesCommand>},
    {ciShortName, "shortname", "TShortNameCommand", 0, true, 1, "short-title", &Make<TShortNameCommand>},
    {ciUninstallPages, "uninstallpages", "TUninstallPagesCommand", 0, true, 1, "page-set", &Make<TUninstallPagesCommand>},
    {ciUninstallLanguage, "uninstalllanguage", "TUninstallLanguageCommand", 0, false, 1, "language-name", &Make<TUninstallLanguageCommand>},
    {ciUninstallPrefix, "prefix", "TUninstallPrefixCommand", 0, true, 1, "prefix", &Make<TUninstallPrefixCommand>},
    {ciUninstallLogLoad, "uninstalllogload", "TUninstallLogLoadCommand", 0, false, 1, "folder [prefix]", &Make<TUninstallLogLoadCommand>},
    {ciUninstallLogSave, "uninstalllogsave", "TUninstallLogSaveCommand", 0, false, 1, "folder [prefix]", &Make<TUninstallLogSaveCommand>},
    {ciTNPOfficial, "tnpofficial", "TTNPOfficialCommand", 0, false, 3, "pak-file access-word flag", &Make<TTNPOfficialCommand>},
    {ciDuplicateEntry, "duplicateentry", "TDuplicateEntryCommand", 0, false, 3, "pak-file entry new-entry", &Make<TDuplicateEntryCommand>},
    {ciWriteRegStr_URL, "writeregstr_url", "TWriteRegStr_URLCommand", 0, false, 3, "protocol icon program [arguments...]", &Make<TWriteRegStr_URLCommand>},
    {ciVFSUpdate, "vfsupdate", "TVFSUpdateCommand", 2, false, 2, "source archive [finish]", &Make<TVFSUpdateCommand>},
    {ciRename, "rename", "TRenameCommand", 0, false, 2, "file new-name", &Make<TRenameCommand>},
    {ciExecute, "execute", "TExecuteCommand", 0, false, 1, "program [parameters]", &Make<TExecuteCommand>},
}};

// Each run step passes its line index unchanged to the runtime method of the same name.
void TGotoCommand::SFXProcess(int32_t line) { Runtime(*this).RunGoto(line); }
void TIfFileExistsCommand::SFXProcess(int32_t line) { Runtime(*this).RunIfFileExists(line); }
void TFileCommand::SFXProcess(int32_t line) { Runtime(*this).RunFile(line); }
void TDeleteCommand::SFXProcess(int32_t line) { Runtime(*this).RunDelete(line); }
void TWriteRegStrCommand::SFXProcess(int32_t line) { Runtime(*this).RunWriteRegStr(line); }
void TTNPUpdateCommand::SFXProcess(int32_t line) { Runtime(*this).RunTNPUpdate(line); }
void TRMDirCommand::SFXProcess(int32_t line) { Runtime(*this).RunRMDir(line); }
void TCreateDirectoryCommand::SFXProcess(int32_t line) { Runtime(*this).RunCreateDirectory(line); }
void TCreateShortCutCommand::SFXProcess(int32_t line) { Runtime(*this).RunCreateShortCut(line); }
void TMessageCommand::SFXProcess(int32_t line) { Runtime(*this).RunMessage(line); }
void TMessageBoxCommand::SFXProcess(int32_t line) { Runtime(*this).RunMessageBox(line); }
void TCopyFileCommand::SFXProcess(int32_t line) { Runtime(*this).RunCopyFile(line); }
void TFailureCommand::SFXProcess(int32_t line) { Runtime(*this).RunFailure(line); }
void TUninstallLogLoadCommand::SFXProcess(int32_t line) { Runtime(*this).RunUninstallLogLoad(line); }
void TUninstallLogSaveCommand::SFXProcess(int32_t line) { Runtime(*this).RunUninstallLogSave(line); }
void TTNPOfficialCommand::SFXProcess(int32_t line) { Runtime(*this).RunTNPOfficial(line); }
void TDuplicateEntryCommand::SFXProcess(int32_t line) { Runtime(*this).RunDuplicateEntry(line); }
void TWriteRegStr_URLCommand::SFXProcess(int32_t line) { Runtime(*this).RunWriteRegStrURL(line); }
void TVFSUpdateCommand::SFXProcess(int32_t line) { Runtime(*this).RunVFSUpdate(line); }
void TRenameCommand::SFXProcess(int32_t line) { Runtime(*this).RunRename(line); }
void TExecuteCommand::SFXProcess(int32_t line) { Runtime(*this).RunExecute(line); }

// These are the commands whose Compile calls TakeGroup, and the values equal the fourth field of
// their table rows.
uint8_t TFileCommand::GroupKind() const { return 1; }
uint8_t TTNPUpdateCommand::GroupKind() const { return 2; }
uint8_t TVFSUpdateCommand::GroupKind() const { return 2; }

// ---- Compile steps -------------------------------------------------------

namespace {
// Lines.at throws std::out_of_range for an index outside the compiled lines.
TCompLine& LineAt(TCompiler& compiler, int32_t line) { return compiler.CompLines.Lines.at(static_cast<size_t>(line)); }

// Group-owning lines take the next group number, carry it as their last
// parameter and add their source under it. Start-up's group table assumes
// numbers in line order, which CompileLines guarantees.
uint16_t TakeGroup(TCompiler& compiler, TCompLine& line) {
  // Checked before the increment so the counter never wraps; numbering starts at 1, so the first
  // group line gets "1".
  if (compiler.FileList.GroupCount == 0xFFFF)
    throw EFormatLimit("a package holds at most 65535 file groups");
  const uint16_t group = ++compiler.FileList.GroupCount;
  // The group lands after whatever optional parameters the line was written with; a one-parameter
  // File line gets it as parameter 2.
  line.AddParam(std::to_string(group));
  return group;
}

void ResolveParam(TCompiler& compiler, TCompLine& line, int32_t n) {
  // n counts from 1; only the caller's HasMinimumParams check keeps it within Params.
  std::string& p = line.Params[static_cast<size_t>(n - 1)];
  p = compiler.ResolveLabel(p, line.LineIndex);
}
}  // namespace

void TGotoCommand::Compile(TCompiler& compiler, int32_t line) {
  if (!HasMinimumParams(compiler, line)) return;
  TCompLine& l = LineAt(compiler, line);
  std::string& target = l.Params[0];
  // The first label of that name wins here, the last one in ResolveLabel:
  // both rules are part of how compiled scripts behave.
  for (const TCompLine& other : compiler.CompLines.Lines) {
    // Matches lines with CommandIndex 0 whose first parameter equals the target under
    // AnsiSameText, so "Start" finds one written "START".
    if (other.CommandIndex == 0 && !other.Params.empty() && AnsiSameText(other.Params[0], target)) {
      // The target becomes that line's position in Lines as decimal text, e.g. "7" for Lines[7];
      // this is the vector index, not the LineIndex that errors report.
      target = std::to_string(&other - compiler.CompLines.Lines.data());
      break;
    }
  }
  // A target still not decimal matched no line; one written as a number is kept as it is. Params
  // hold code-page text, hence AnsiToUtf8 for the message.
  if (!IsDecimalNumber(target)) compiler.SetError("Label not found - " + AnsiToUtf8(target), l.LineIndex);
}

void TIfFileExistsCommand::Compile(TCompiler& compiler, int32_t line) {
  if (!HasMinimumParams(compiler, line)) return;
  TCompLine& l = LineAt(compiler, line);
  // Parameters 2 and 3 are labels; the file name in parameter 1 stays as written.
  ResolveParam(compiler, l, 2);
  ResolveParam(compiler, l, 3);
}

void TMessageBoxCommand::Compile(TCompiler& compiler, int32_t line) {
  if (!HasMinimumParams(compiler, line)) return;
  TCompLine& l = LineAt(compiler, line);
  // Only the two labels are resolved; text and caption stay as written.
  ResolveParam(compiler, l, 3);
  ResolveParam(compiler, l, 4);
}

void TNameCommand::Compile(TCompiler& compiler, int32_t line) {
  if (!HasMinimumParams(compiler, line)) return;
  TSetupInfo& info = compiler.SetupInfo.Info;
  // Name also sets the short name, so a ShortName line counts only when it comes after the last
  // Name line.
  info.SetupName = LineAt(compiler, line).Param(1);
  info.SetupShortName = info.SetupName;
}

void TShortNameCommand::Compile(TCompiler& compiler, int32_t line) {
  if (!HasMinimumParams(compiler, line)) return;
  compiler.SetupInfo.Info.SetupShortName = LineAt(compiler, line).Param(1);
}

void TOutFileCommand::Compile(TCompiler& compiler, int32_t line) {
  if (!HasMinimumParams(compiler, line)) return;
  // Setting lines like this one overwrite, so the last such line in the script wins.
  compiler.SetupInfo.Info.SetupExeName = LineAt(compiler, line).Param(1);
}

void TInstallDirCommand::Compile(TCompiler& compiler, int32_t line) {
  if (!HasMinimumParams(compiler, line)) return;
  compiler.SetupInfo.Info.InstallDir = LineAt(compiler, line).Param(1);
}

void TInstallDirRegKeyCommand::Compile(TCompiler& compiler, int32_t line) {
  if (!HasMinimumParams(compiler, line)) return;
  const TCompLine& l = LineAt(compiler, line);
  uint16_t& slot = compiler.FileList.RegKeyCount;
  TREGKEY& entry = compiler.SetupInfo.Info.InstallDirRegKey[slot];
  // RegRootIndex turns the root text into the stored root value. Each line fills the slot
  // RegKeyCount points at, so the first line fills entry 0 and moves the count to 1.
  entry.HKEY = RegRootIndex(l.Param(1));
  entry.Path = l.Param(2);
  entry.Key = l.Param(3);
  // Five slots: a sixth and later line keeps overwriting the last one.
  if (++slot > 4) slot = 4;
}

void TChangelogCommand::Compile(TCompiler& compiler, int32_t line) {
  if (!HasMinimumParams(compiler, line)) return;
  const std::string& path = LineAt(compiler, line).Param(1);
  // The pages look the change log up as a package entry by this value, so it
  // is the entry's name, never a path of the compiling machine: a package
  // must not depend on the folder it was built in.
  compiler.ChangelogSource = compiler.SourcePath(path);
  compiler.SetupInfo.Info.Changelog = CompilerPath::FileName(path);
}

void TPagesCommand::Compile(TCompiler& compiler, int32_t line) {
  if (!HasMinimumParams(compiler, line)) return;
  compiler.SetupInfo.Info.Pages = LineAt(compiler, line).Param(1);
}

void TUninstallPagesCommand::Compile(TCompiler& compiler, int32_t line) {
  if (!HasMinimumParams(compiler, line)) return;
  TSetupInfo& info = compiler.SetupInfo.Info;
  info.UninstallPages = LineAt(compiler, line).Param(1);
  // Setting uninstall pages is what turns the uninstaller on; no other step here sets
  // UninstallerEnabled.
  info.UninstallerEnabled = 1;
}

void TUninstallPrefixCommand::Compile(TCompiler& compiler, int32_t line) {
  if (!HasMinimumParams(compiler, line)) return;
  TSetupInfo& info = compiler.SetupInfo.Info;
  const std::string& prefix = LineAt(compiler, line).Param(1);
  // Prefix "Game" gives "Game_" and the uninstaller name "Game_Uninstall.exe".
  info.UninstallPrefix = prefix + "_";
  info.UninstallExeName = prefix + "_Uninstall.exe";
}

void TLanguageCommand::Compile(TCompiler& compiler, int32_t line) {
  if (!HasMinimumParams(compiler, line)) return;
  const std::string& name = LineAt(compiler, line).Param(1);
  const std::string source = compiler.LanguageSource(name);
  if (!CompilerPath::IsFile(source)) compiler.MissingSource("Language file not found - " + CompilerPath::Native(source));
  // The entry name is "LANGUAGE-" plus the name as written, e.g. "LANGUAGE-English"; the file
  // comes from LanguageSource.
  compiler.FileList.AddPackFile(source, "LANGUAGE-" + name, "", 0);
}

void TUninstallLanguageCommand::Compile(TCompiler& compiler, int32_t line) {
  if (!HasMinimumParams(compiler, line)) return;
  const std::string& name = LineAt(compiler, line).Param(1);
  const std::string source = compiler.LanguageSource(name);
  if (!CompilerPath::IsFile(source)) compiler.MissingSource("Language file not found - " + CompilerPath::Native(source));
  // Same lookup as Language, stored under "UNINSTALL_LANGUAGE-" plus the name.
  compiler.FileList.AddPackFile(source, "UNINSTALL_LANGUAGE-" + name, "", 0);
}

void TFileCommand::Compile(TCompiler& compiler, int32_t line) {
  if (!HasMinimumParams(compiler, line)) return;
  TCompLine& l = LineAt(compiler, line);
  // The group is taken before AddPath so the files found under the source are added under this
  // line's number.
  const uint16_t group = TakeGroup(compiler, l);
  compiler.FileList.AddPath(compiler.SourcePath(l.Param(1)), group, "", true, "");
}

void TTNPUpdateCommand::Compile(TCompiler& compiler, int32_t line) {
  if (!HasMinimumParams(compiler, line)) return;
  TCompLine& l = LineAt(compiler, line);
  const uint16_t group = TakeGroup(compiler, l);
  // The pak-file in parameter 3 is lower-cased only for AddPath; the group lands as parameter 4,
  // and the password in Params[1] is replaced after AddPath has run.
  compiler.FileList.AddPath(compiler.SourcePath(l.Param(1)), group, "", true, AnsiLowerCase(l.Param(3)));
  // The pak password never travels in the clear.
  l.Params[1] = DigitKeyEncode(BuildSettings::UpdateParamKey, l.Params[1]);
}

void TTNPOfficialCommand::Compile(TCompiler& compiler, int32_t line) {
  if (!HasMinimumParams(compiler, line)) return;
  TCompLine& l = LineAt(compiler, line);
  // The access word in parameter 2 is encoded with the same key as TNPUpdate's password; the rest
  // of the line stays as written.
  l.Params[1] = DigitKeyEncode(BuildSettings::UpdateParamKey, l.Params[1]);
}

void TVFSUpdateCommand::Compile(TCompiler& compiler, int32_t line) {
  if (!HasMinimumParams(compiler, line)) return;
  TCompLine& l = LineAt(compiler, line);
  const uint16_t group = TakeGroup(compiler, l);
  // Here the archive, parameter 2, is lower-cased for AddPath; the group becomes parameter 4 when
  // the optional finish is present, otherwise 3.
  compiler.FileList.AddPath(compiler.SourcePath(l.Param(1)), group, "", true, AnsiLowerCase(l.Param(2)));
}
