// A TPatchHost for command-line programs: the package is a file the program
// wrote, status texts are dropped, questions are answered "Cancel" after
// printing them, and the fatal exit is turned into an EPatchAborted error
// that the program reports.
#pragma once

#include <memory>
#include <string>

#include "patch_host.h"

class TToolHost : public TPatchHost {
 public:
  TToolHost(std::unique_ptr<TPak> package, std::string installDir)
      : package_(std::move(package)), installDir_(std::move(installDir)) {}

  TPak& Package() override { return *package_; }
  std::string InstallDir() override { return installDir_; }
  std::string GetString(int number) override;
  void SetStatusText(const std::string&) override {}
  void StepProgress(bool) override {}
  void SetFinishText(const std::string&) override {}
  void RequestStop() override { stopRequested = true; }
  MessageAnswer Ask(const std::string& text, const std::string& caption, MessageButtons buttons,
                    MessageIcon icon) override;
  void FatalExit(const std::string&) override {}
  void Terminate(int) override {}

  bool stopRequested = false;

 private:
  std::unique_ptr<TPak> package_;
  std::string installDir_;
};
