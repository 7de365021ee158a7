// The archive engines' host in the setup program: the package, the install
// folder, the current language's strings, the progress mailbox, message
// boxes and the two ways an engine ends the process.
//
// The engines work in UTF-8 and open files through the C runtime; the setup
// program's paths are ANSI text of the system interface. FilePath turns one
// into the other (the Windows build: UTF-8 of the same path; tests map it
// into their own folder).
#pragma once

#include <functional>
#include <string>

#include "patch_host.h"

struct TSetupProcess;

class TSetupPatchHost : public TPatchHost {
 public:
  using TFilePathMap = std::function<std::string(const std::string& systemPath)>;

  TSetupPatchHost(TSetupProcess& process, TFilePathMap filePath);

  TPak& Package() override;
  std::string InstallDir() override;
  std::string GetString(int number) override;
  void SetStatusText(const std::string& text) override;
  void StepProgress(bool notify) override;
  void SetFinishText(const std::string& text) override;
  void RequestStop() override;
  MessageAnswer Ask(const std::string& text, const std::string& caption, MessageButtons buttons,
                    MessageIcon icon) override;
  // Both save the install log first, so what was installed can still be
  // removed: FatalExit ends with ExitFatalArchive, Terminate (Cancel in a
  // Retry/Cancel box) with ExitCancelled.
  void FatalExit(const std::string& text) override;
  void Terminate(int exitCode) override;

  // The default map: UTF-8 of the ANSI path.
  static std::string Utf8FilePath(const std::string& systemPath);

 private:
  TSetupProcess& process_;
  TFilePathMap filePath_;
};
