// The setup program's run steps: what each script command does when the
// script runs. One object per process, installed with SetCommandRuntime; its
// methods are spread over modules by kind (file_commands, flow_commands,
// system_commands, log_commands, patch_commands).
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "folder_helpers.h"
#include "script_commands.h"

struct TSetupProcess;
class TPakSystem;
class TVFSUpdate;
class TSetupPatchHost;

// Whether "execute" names a document (anything but a program: .exe, .com,
// .bat, .cmd, .msi, .pif, .scr, or a file without an extension) or a web
// address; an elevated setup has the user's shell open documents.
bool IsDocumentFile(const std::string& file);

class TRunSteps : public TCommandRuntime {
 public:
  explicit TRunSteps(TSetupProcess& process);
  ~TRunSteps() override;

  // flow_commands.cpp
  void RunGoto(int32_t line) override;
  void RunIfFileExists(int32_t line) override;
  void RunMessageBox(int32_t line) override;
  void RunFailure(int32_t line) override;
  // file_commands.cpp
  void RunFile(int32_t line) override;
  void RunDelete(int32_t line) override;
  void RunRename(int32_t line) override;
  void RunRMDir(int32_t line) override;
  void RunCreateDirectory(int32_t line) override;
  void RunCopyFile(int32_t line) override;
  void RunDuplicateEntry(int32_t line) override;
  // system_commands.cpp
  void RunWriteRegStr(int32_t line) override;
  void RunWriteRegStrURL(int32_t line) override;
  void RunCreateShortCut(int32_t line) override;
  void RunExecute(int32_t line) override;
  void RunMessage(int32_t line) override;
  // log_commands.cpp
  void RunUninstallLogLoad(int32_t line) override;
  void RunUninstallLogSave(int32_t line) override;
  // patch_commands.cpp
  void RunTNPUpdate(int32_t line) override;
  void RunTNPOfficial(int32_t line) override;
  void RunVFSUpdate(int32_t line) override;

  // Closing steps of a pass: finishes an archive a last "vfsupdate" left open.
  void FinishOpenArchives();

  // How the archive engines, which open files through the C runtime, name a
  // path of the system interface. Empty: UTF-8 of the same path (the Windows
  // build); tests map paths into their own folder. Set before the first
  // archive line runs.
  std::function<std::string(const std::string& systemPath)> ArchiveFilePath;

  TSetupProcess& Process() { return process_; }

 private:
  TSetupProcess& process_;
  // The archive engines and their host, made on first use (patch_commands.cpp).
  std::unique_ptr<TSetupPatchHost> patchHost_;
  std::unique_ptr<TPakSystem> pakSystem_;
  std::unique_ptr<TVFSUpdate> vfsUpdate_;
  void EnsureArchiveEngines();
};
