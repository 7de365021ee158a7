// The 32 script commands. Each class is named after its keyword and derives
// directly from TCommandClass; their rows in CommandTable give keyword,
// group kind, definition flag and minimum parameter count.
//
// The classes carry what a run needs. Their compile steps are the compiler's
// own table (compile_steps), reached through TCommandClass::Compile, so the
// setup program does not carry the compiler. Run steps belong to the setup
// program: a command that acts at run time hands its line to the
// TCommandRuntime the program installed. Without one, such a run step raises
// ENoRunStep rather than doing nothing, so a program that forgot to install
// its runtime fails loudly instead of "installing" silently.
#pragma once

#include <memory>

#include "command_list.h"
#include "tarn_error.h"

class ENoRunStep : public ETarnError {
 public:
  using ETarnError::ETarnError;
};

// What the setup program supplies: one run step per command that acts when
// the script runs, each given the line's stored LineIndex in the running
// script. Definition commands and the language commands have no run step.
class TCommandRuntime {
 public:
  virtual ~TCommandRuntime() = default;
  virtual void RunGoto(int32_t line) = 0;
  virtual void RunIfFileExists(int32_t line) = 0;
  virtual void RunFile(int32_t line) = 0;
  virtual void RunDelete(int32_t line) = 0;
  virtual void RunWriteRegStr(int32_t line) = 0;
  virtual void RunTNPUpdate(int32_t line) = 0;
  virtual void RunRMDir(int32_t line) = 0;
  virtual void RunCreateDirectory(int32_t line) = 0;
  virtual void RunCreateShortCut(int32_t line) = 0;
  virtual void RunMessage(int32_t line) = 0;
  virtual void RunMessageBox(int32_t line) = 0;
  virtual void RunCopyFile(int32_t line) = 0;
  virtual void RunFailure(int32_t line) = 0;
  virtual void RunUninstallLogLoad(int32_t line) = 0;
  virtual void RunUninstallLogSave(int32_t line) = 0;
  virtual void RunTNPOfficial(int32_t line) = 0;
  virtual void RunDuplicateEntry(int32_t line) = 0;
  virtual void RunWriteRegStrURL(int32_t line) = 0;
  virtual void RunVFSUpdate(int32_t line) = 0;
  virtual void RunRename(int32_t line) = 0;
  virtual void RunExecute(int32_t line) = 0;
};

// Installs the run steps for every command object of the process (not owned;
// nullptr removes them). Call before the first line runs.
void SetCommandRuntime(TCommandRuntime* runtime);
TCommandRuntime* CommandRuntime();

class TGotoCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
  void SFXProcess(int32_t line) override;
};

class TNameCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
};

class TOutFileCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
};

class TInstallDirCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
};

class TInstallDirRegKeyCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
};

class TIfFileExistsCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
  void SFXProcess(int32_t line) override;
};

class TFileCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
  void SFXProcess(int32_t line) override;
  uint8_t GroupKind() const override;
};

class TDeleteCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
  void SFXProcess(int32_t line) override;
};

class TWriteRegStrCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
  void SFXProcess(int32_t line) override;
};

class TChangelogCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
};

class TTNPUpdateCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
  void SFXProcess(int32_t line) override;
  uint8_t GroupKind() const override;
};

class TRMDirCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
  void SFXProcess(int32_t line) override;
};

class TCreateDirectoryCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
  void SFXProcess(int32_t line) override;
};

class TCreateShortCutCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
  void SFXProcess(int32_t line) override;
};

class TMessageCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
  void SFXProcess(int32_t line) override;
};

class TMessageBoxCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
  void SFXProcess(int32_t line) override;
};

class TCopyFileCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
  void SFXProcess(int32_t line) override;
};

class TLanguageCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
};

class TFailureCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
  void SFXProcess(int32_t line) override;
};

class TPagesCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
};

class TShortNameCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
};

class TUninstallPagesCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
};

class TUninstallLanguageCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
};

class TUninstallPrefixCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
};

class TUninstallLogLoadCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
  void SFXProcess(int32_t line) override;
};

class TUninstallLogSaveCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
  void SFXProcess(int32_t line) override;
};

class TTNPOfficialCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
  void SFXProcess(int32_t line) override;
};

class TDuplicateEntryCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
  void SFXProcess(int32_t line) override;
};

class TWriteRegStr_URLCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
  void SFXProcess(int32_t line) override;
};

class TVFSUpdateCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
  void SFXProcess(int32_t line) override;
  uint8_t GroupKind() const override;
};

class TRenameCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
  void SFXProcess(int32_t line) override;
};

class TExecuteCommand : public TCommandClass {
 public:
  using TCommandClass::TCommandClass;
  void SFXProcess(int32_t line) override;
};

