// TLoggingSystem: a TSystem that passes every call on to another one and
// writes what changed the machine into the run log: each file, folder,
// registry value and shortcut written or removed (and each that could not
// be, with the system's reason), each program started with its result, each
// message box with its answer, the fatal exit text and the exit code.
// Reads and queries are passed on without a line.
//
// With suppressMessageBoxes no box is ever shown: each one is logged and
// answered with SuppressedAnswer (message_defaults.h), and FatalExit logs its
// text and ends the process without the system's fatal-exit box. Either part
// works without the other: a null log writes nothing.
#pragma once

#include <memory>

#include "run_log.h"
#include "system_services.h"

class TLoggingSystem : public TSystem {
 public:
  TLoggingSystem(TSystem& inner, std::shared_ptr<TRunLog> log, bool suppressMessageBoxes);

  bool FileExists(const std::string& path) override { return inner_.FileExists(path); }
  bool FolderExists(const std::string& path) override { return inner_.FolderExists(path); }
  bool CreateFolder(const std::string& path) override;
  bool CreatePrivateFolder(const std::string& path) override;
  bool RemoveFolder(const std::string& path) override;
  bool DeleteFile(const std::string& path) override;
  bool MoveFile(const std::string& from, const std::string& to, bool replace) override;
  bool CopyFile(const std::string& from, const std::string& to) override;
  std::unique_ptr<TStream> OpenFile(const std::string& path, FileMode mode) override;
  bool ListFolder(const std::string& path, std::vector<TFolderItem>& items) override {
    return inner_.ListFolder(path, items);
  }
  bool ClearReadOnly(const std::string& path) override;
  bool IsLink(const std::string& path) override { return inner_.IsLink(path); }
  RemoveOutcome RemoveContained(const std::string& path, const std::string& within, bool folder) override;
  std::string LastErrorText() override { return inner_.LastErrorText(); }
  FileFailure LastFileFailure() override { return inner_.LastFileFailure(); }

  DriveType GetDriveType(const std::string& root) override { return inner_.GetDriveType(root); }
  int64_t FreeBytes(const std::string& root) override { return inner_.FreeBytes(root); }
  std::vector<std::string> LogicalDriveRoots() override { return inner_.LogicalDriveRoots(); }

  std::string TempFolder() override { return inner_.TempFolder(); }
  std::string ShellFolderPath(ShellFolder folder) override { return inner_.ShellFolderPath(folder); }
  std::string ProgramPath() override { return inner_.ProgramPath(); }
  std::vector<std::string> EnvironmentBlock() override { return inner_.EnvironmentBlock(); }

  RegReadResult RegReadString(RegRoot root, const std::string& key, const std::string& name,
                              std::string& value) override {
    return inner_.RegReadString(root, key, name, value);
  }
  bool RegWriteString(RegRoot root, const std::string& key, const std::string& name,
                      const std::string& value) override;
  bool RegWriteDWord(RegRoot root, const std::string& key, const std::string& name, uint32_t value) override;
  bool RegCreateKey(RegRoot root, const std::string& key) override;
  bool RegKeyExists(RegRoot root, const std::string& key) override { return inner_.RegKeyExists(root, key); }
  bool RegDeleteValue(RegRoot root, const std::string& key, const std::string& name) override;
  bool RegDeleteKey(RegRoot root, const std::string& key) override;

  bool CreateShortcut(const TShortcut& link) override;
  bool StartVerifiedProgram(const std::string& file, const std::string& parameters, const uint8_t* content,
                            size_t size) override;
  bool OpenAsUser(const std::string& file, const std::string& parameters) override;
  TProcessResult ShellStart(const std::string& file, const std::string& parameters, bool wait,
                            const std::atomic<bool>* stop) override;
  bool ReplaceExeIcon(const std::string& iconFile, const std::string& exeFile) override;

  MessageAnswer MessageBox(const std::u16string& text, const std::u16string& caption, MessageButtons buttons,
                           MessageIcon icon) override;
  [[noreturn]] void ExitProcess(int exitCode) override;
  [[noreturn]] void FatalExit(const std::u16string& text, int exitCode) override;

  uint16_t SystemDefaultLangID() override { return inner_.SystemDefaultLangID(); }
  TOSVersion OSVersion() override { return inner_.OSVersion(); }
  uint64_t PhysicalMemoryBytes() override { return inner_.PhysicalMemoryBytes(); }
  uint32_t CPUSpeedMHz() override { return inner_.CPUSpeedMHz(); }
  uint64_t TickCount() override { return inner_.TickCount(); }
  void Sleep(uint32_t milliseconds) override { inner_.Sleep(milliseconds); }

  void LogLine(const std::string& utf8) override { Log(utf8); }
  void LogSecret(const std::string& text) override;

  void Log(const std::string& utf8);

 private:
  // "<what>: <subject>" on success, "<failed>: <subject> (<reason>)" otherwise.
  bool Outcome(bool ok, const char* what, const char* failed, const std::string& subject);

  TSystem& inner_;
  std::shared_ptr<TRunLog> log_;
  bool suppress_;
};
