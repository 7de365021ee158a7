// The compile steps of the script commands: what each command's line does
// to the compiler's objects (labels resolved to line positions, the setup
// information filled, files listed by group, update passwords encoded). Only
// the compiler links this table; the setup program's command classes reach it
// through TCommandClass::Compile and the compiler object.
#include <string>

#include "ansi_text.h"
#include "build_settings.h"
#include "digit_key_cipher.h"
#include "registry_roots.h"
#include "script_commands.h"
#include "script_compiler.h"
#include "text_encoding.h"

namespace {
TCompLine& LineAt(TCompiler& compiler, int32_t line) { return compiler.CompLines.Lines.at(static_cast<size_t>(line)); }

// Group-owning lines take the next group number, carry it as their last
// parameter and add their source under it. Start-up's group table assumes
// numbers in line order, which CompileLines guarantees.
uint16_t TakeGroup(TCompiler& compiler, TCompLine& line) {
  if (compiler.FileList.GroupCount == 0xFFFF)
    Raise(EFormatLimit("a package holds at most 65535 file groups"));
  const uint16_t group = ++compiler.FileList.GroupCount;
  line.AddParam(std::to_string(group));
  return group;
}

void ResolveParam(TCompiler& compiler, TCompLine& line, int32_t n) {
  std::string& p = line.Params[static_cast<size_t>(n - 1)];
  p = compiler.ResolveLabel(p, line.LineIndex);
}

void CompileGoto(TCompiler& compiler, int32_t line) {
  TCompLine& l = LineAt(compiler, line);
  std::string& target = l.Params[0];
  // The first label of that name wins here, the last one in ResolveLabel:
  // both rules are part of how compiled scripts behave.
  for (const TCompLine& other : compiler.CompLines.Lines) {
    if (other.CommandIndex == 0 && !other.Params.empty() && TextSameText(other.Params[0], target)) {
      target = std::to_string(&other - compiler.CompLines.Lines.data());
      break;
    }
  }
  if (!IsDecimalNumber(target)) compiler.SetError("Label not found - " + target, l.LineIndex);
}

void CompileIfFileExists(TCompiler& compiler, int32_t line) {
  TCompLine& l = LineAt(compiler, line);
  ResolveParam(compiler, l, 2);
  ResolveParam(compiler, l, 3);
}

void CompileMessageBox(TCompiler& compiler, int32_t line) {
  TCompLine& l = LineAt(compiler, line);
  ResolveParam(compiler, l, 3);
  ResolveParam(compiler, l, 4);
}

void CompileName(TCompiler& compiler, int32_t line) {
  TSetupInfo& info = compiler.SetupInfo.Info;
  info.SetupName = LineAt(compiler, line).Param(1);
  info.SetupShortName = info.SetupName;
}

void CompileShortName(TCompiler& compiler, int32_t line) {
  compiler.SetupInfo.Info.SetupShortName = LineAt(compiler, line).Param(1);
}

void CompileOutFile(TCompiler& compiler, int32_t line) {
  compiler.SetupInfo.Info.SetupExeName = LineAt(compiler, line).Param(1);
}

void CompileInstallDir(TCompiler& compiler, int32_t line) {
  compiler.SetupInfo.Info.InstallDir = LineAt(compiler, line).Param(1);
}

void CompileInstallDirRegKey(TCompiler& compiler, int32_t line) {
  const TCompLine& l = LineAt(compiler, line);
  uint16_t& slot = compiler.FileList.RegKeyCount;
  TREGKEY& entry = compiler.SetupInfo.Info.InstallDirRegKey[slot];
  entry.HKEY = RegRootIndex(l.Param(1));
  entry.Path = l.Param(2);
  entry.Key = l.Param(3);
  // Five slots: a sixth and later line keeps overwriting the last one.
  if (++slot > 4) slot = 4;
}

void CompileChangelog(TCompiler& compiler, int32_t line) {
  const std::string& path = LineAt(compiler, line).Param(1);
  // The pages look the change log up as a package entry by this value, so it
  // is the entry's name, never a path of the compiling machine: a package
  // must not depend on the folder it was built in.
  compiler.ChangelogSource = compiler.SourcePath(path);
  compiler.SetupInfo.Info.Changelog = CompilerPath::FileName(path);
}

void CompilePages(TCompiler& compiler, int32_t line) {
  compiler.SetupInfo.Info.Pages = LineAt(compiler, line).Param(1);
}

void CompileUninstallPages(TCompiler& compiler, int32_t line) {
  TSetupInfo& info = compiler.SetupInfo.Info;
  info.UninstallPages = LineAt(compiler, line).Param(1);
  info.UninstallerEnabled = 1;
}

void CompileUninstallPrefix(TCompiler& compiler, int32_t line) {
  TSetupInfo& info = compiler.SetupInfo.Info;
  const std::string& prefix = LineAt(compiler, line).Param(1);
  info.UninstallPrefix = prefix + "_";
  info.UninstallExeName = prefix + "_Uninstall.exe";
}

void CompileLanguage(TCompiler& compiler, int32_t line) {
  const std::string& name = LineAt(compiler, line).Param(1);
  const std::string source = compiler.LanguageSource(name);
  if (!CompilerPath::IsFile(source)) compiler.MissingSource("Language file not found - " + CompilerPath::Native(source));
  compiler.FileList.AddPackFile(source, "LANGUAGE-" + name, "", 0);
}

void CompileUninstallLanguage(TCompiler& compiler, int32_t line) {
  const std::string& name = LineAt(compiler, line).Param(1);
  const std::string source = compiler.LanguageSource(name);
  if (!CompilerPath::IsFile(source)) compiler.MissingSource("Language file not found - " + CompilerPath::Native(source));
  compiler.FileList.AddPackFile(source, "UNINSTALL_LANGUAGE-" + name, "", 0);
}

void CompileFile(TCompiler& compiler, int32_t line) {
  TCompLine& l = LineAt(compiler, line);
  const uint16_t group = TakeGroup(compiler, l);
  const size_t errors = compiler.Errors.size(), warnings = compiler.WarningCount;
  compiler.FileList.AddPath(compiler.SourcePath(l.Param(1)), group, "", true, "");
  // A line that installs nothing is a mistake (an empty folder, everything
  // below it left out); one whose source was reported already is not
  // reported twice.
  if (compiler.FileList.Groups[group].GroupFiles.empty() && compiler.Errors.size() == errors &&
      compiler.WarningCount == warnings)
    compiler.SetError("\"file\" packs no file - " + CompilerPath::Native(compiler.SourcePath(l.Param(1))),
                      l.LineIndex);
}

// The pak's password (or access word) never travels in the clear. The pak
// holds it as Windows-1252 text: the cipher works on those bytes, and the
// line keeps the result as the text whose code page form they are.
void EncipherArchiveSecret(TCompiler& compiler, TCompLine& l) {
  std::string secret;
  if (!Utf8ToCodePage(l.Param(2), secret))
    compiler.SetError("The pak password holds a character outside the Windows-1252 code page", l.LineIndex);
  l.Params[1] = CodePageToUtf8(DigitKeyEncode(BuildSettings::UpdateParamKey, secret));
}

void CompileTNPUpdate(TCompiler& compiler, int32_t line) {
  TCompLine& l = LineAt(compiler, line);
  const uint16_t group = TakeGroup(compiler, l);
  compiler.FileList.AddPath(compiler.SourcePath(l.Param(1)), group, "", true, TextLowerCase(l.Param(3)));
  EncipherArchiveSecret(compiler, l);
}

void CompileTNPOfficial(TCompiler& compiler, int32_t line) { EncipherArchiveSecret(compiler, LineAt(compiler, line)); }

void CompileVFSUpdate(TCompiler& compiler, int32_t line) {
  TCompLine& l = LineAt(compiler, line);
  const uint16_t group = TakeGroup(compiler, l);
  compiler.FileList.AddPath(compiler.SourcePath(l.Param(1)), group, "", true, TextLowerCase(l.Param(2)));
}
}  // namespace

// In CommandTable order; nullptr: the command acts at run time only.
const std::array<TCompileStep, CommandCount> CompileSteps = {{
    /* ciGoto */ &CompileGoto,
    /* ciName */ &CompileName,
    /* ciOutFile */ &CompileOutFile,
    /* ciInstallDir */ &CompileInstallDir,
    /* ciInstallDirRegKey */ &CompileInstallDirRegKey,
    /* ciIfFileExists */ &CompileIfFileExists,
    /* ciFile */ &CompileFile,
    /* ciDelete */ nullptr,
    /* ciWriteRegStr */ nullptr,
    /* ciChangelog */ &CompileChangelog,
    /* ciTNPUpdate */ &CompileTNPUpdate,
    /* ciRMDir */ nullptr,
    /* ciCreateDirectory */ nullptr,
    /* ciCreateShortCut */ nullptr,
    /* ciMessage */ nullptr,
    /* ciMessageBox */ &CompileMessageBox,
    /* ciCopyFile */ nullptr,
    /* ciLanguage */ &CompileLanguage,
    /* ciFailure */ nullptr,
    /* ciPages */ &CompilePages,
    /* ciShortName */ &CompileShortName,
    /* ciUninstallPages */ &CompileUninstallPages,
    /* ciUninstallLanguage */ &CompileUninstallLanguage,
    /* ciUninstallPrefix */ &CompileUninstallPrefix,
    /* ciUninstallLogLoad */ nullptr,
    /* ciUninstallLogSave */ nullptr,
    /* ciTNPOfficial */ &CompileTNPOfficial,
    /* ciDuplicateEntry */ nullptr,
    /* ciWriteRegStr_URL */ nullptr,
    /* ciVFSUpdate */ &CompileVFSUpdate,
    /* ciRename */ nullptr,
    /* ciExecute */ nullptr,
}};
