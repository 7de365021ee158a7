/*
 * Binds the script commands to the run steps the setup program installs. One process-wide pointer
 * holds the installed TCommandRuntime, and each command that acts at run time hands its line index
 * to the matching Run method through Runtime. Runtime raises ENoRunStep, naming the command's
 * keyword, when no runtime is installed. CommandTable pairs each command's row with a factory that
 * builds the command class from that row. The three commands that override GroupKind return the
 * same group kind their rows give.
 */
#include "script_commands.h"

#include "ansi_text.h"

namespace {
// Each table row stores its own instance of this factory, so a command object is always built from
// the row that names its class.
template <typename T>
std::unique_ptr<TCommandClass> Make(const TCommandInfo& info) {
  return std::make_unique<T>(info);
}

// This pointer is not owned and is shared by every command object. SetCommandRuntime sets it, and
// nullptr removes it. Every run step reads it, so install the runtime before the first line runs.
TCommandRuntime* g_runtime = nullptr;

// The command is used only for its Keyword in the error text. With no runtime, a "goto" line
// raises "\"goto\": this program has no run steps for script commands".
TCommandRuntime& Runtime(const TCommandClass& command) {
  if (!g_runtime)
    Raise(ENoRunStep("\"" + command.Keyword + "\": this program has no run steps for script commands"));
  return *g_runtime;
}
}  // namespace

void SetCommandRuntime(TCommandRuntime* runtime) { g_runtime = runtime; }
// Returns the pointer as it stands, which is nullptr when no runtime is installed.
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

// Each run step passes the line index on unchanged to its Run method, and the method reads the
// line itself. Commands without a line here override no SFXProcess in script_commands.h. This
// gives 21 forwarders, one per pure virtual of TCommandRuntime.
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
// The class name has an underscore but its run step does not: it maps to RunWriteRegStrURL.
void TWriteRegStr_URLCommand::SFXProcess(int32_t line) { Runtime(*this).RunWriteRegStrURL(line); }
// A "vfsupdate" line may leave an archive open. TRunSteps::FinishOpenArchives finishes it among
// the closing steps of the pass.
void TVFSUpdateCommand::SFXProcess(int32_t line) { Runtime(*this).RunVFSUpdate(line); }
void TRenameCommand::SFXProcess(int32_t line) { Runtime(*this).RunRename(line); }
void TExecuteCommand::SFXProcess(int32_t line) { Runtime(*this).RunExecute(line); }

// Returns 1, the same group kind as the "file" row of CommandTable. The "tnpupdate" and
// "vfsupdate" overrides below return their rows' 2.
uint8_t TFileCommand::GroupKind() const { return 1; }
uint8_t TTNPUpdateCommand::GroupKind() const { return 2; }
uint8_t TVFSUpdateCommand::GroupKind() const { return 2; }
