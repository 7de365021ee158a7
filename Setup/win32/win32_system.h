// TWin32System: the setup program's system services over the Win32 API.
//
// Paths, registry names and values arrive as ANSI text and are widened at
// this boundary; every call uses the wide-character API. Failures keep the
// system's own reason for LastErrorText, per thread. The implementation is
// split by area: files and drives, registry, shell and user, machine.
#pragma once

#include <string>

#include "system_services.h"

class TWin32System : public TSystem {
 public:
  bool FileExists(const std::string& path) override;
  bool FolderExists(const std::string& path) override;
  bool CreateFolder(const std::string& path) override;
  bool CreatePrivateFolder(const std::string& path) override;
  bool RemoveFolder(const std::string& path) override;
  bool DeleteFile(const std::string& path) override;
  bool MoveFile(const std::string& from, const std::string& to, bool replace) override;
  bool CopyFile(const std::string& from, const std::string& to) override;
  std::unique_ptr<TStream> OpenFile(const std::string& path, FileMode mode) override;
  bool ListFolder(const std::string& path, std::vector<TFolderItem>& items) override;
  bool ClearReadOnly(const std::string& path) override;
  bool IsLink(const std::string& path) override;
  RemoveOutcome RemoveContained(const std::string& path, const std::string& within, bool folder) override;
  std::string LastErrorText() override;
  FileFailure LastFileFailure() override;

  DriveType GetDriveType(const std::string& root) override;
  int64_t FreeBytes(const std::string& root) override;
  std::vector<std::string> LogicalDriveRoots() override;

  std::string TempFolder() override;
  std::string ShellFolderPath(ShellFolder folder) override;
  std::string ProgramPath() override;
  std::vector<std::string> EnvironmentBlock() override;

  RegReadResult RegReadString(RegRoot root, const std::string& key, const std::string& name,
                              std::string& value) override;
  bool RegWriteString(RegRoot root, const std::string& key, const std::string& name,
                      const std::string& value) override;
  bool RegWriteDWord(RegRoot root, const std::string& key, const std::string& name, uint32_t value) override;
  bool RegCreateKey(RegRoot root, const std::string& key) override;
  bool RegKeyExists(RegRoot root, const std::string& key) override;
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

  uint16_t SystemDefaultLangID() override;
  TOSVersion OSVersion() override;
  uint64_t PhysicalMemoryBytes() override;
  uint32_t CPUSpeedMHz() override;
  uint64_t TickCount() override;
  void Sleep(uint32_t milliseconds) override;
};

// The security of a private folder for this process, in the system's
// descriptor language: the access list (the token's user, the system, the
// administrators; nothing inherited) and the integrity label (no writes from
// below this process's level; empty where the system has no levels). Both
// empty when the token cannot be read.
struct TPrivateFolderSecurity {
  WideString Access;
  WideString Label;
};
TPrivateFolderSecurity PrivateFolderSecurity();

