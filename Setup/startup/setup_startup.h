// The program's start-up, from the command line to the wizard: package open,
// header check, verification of every entry, the setup information, the
// script or the install log, the group table and the space the installation
// needs, the folders, the languages and the install folder.
//
// Every expected failure shows its fixed message (through TSystem) and ends
// the process with its exit code (exit_codes.h); any other error ends in the
// error report. The windows are reached through small hooks, so the same
// code runs in the program and in native tests.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "setup_process.h"

// The verification window: shown while every entry is checked. Its count
// is repainted at a steady rate (TRepaintLimiter), always with the last
// count, and its messages are handled meanwhile so that it keeps answering.
class TVerifyView {
 public:
  virtual ~TVerifyView() = default;
  // The status line; shown at once.
  virtual void SetStatus(const std::u16string& text) = 0;
  virtual void SetBar(int32_t position, int32_t maximum) = 0;
  // Handles the window messages that are waiting, without blocking.
  virtual void PumpMessages() {}
};

struct TStartupHooks {
  // Shows the verification window (interactive runs only); closing it is
  // destroying the object. Empty: no window.
  std::function<std::unique_ptr<TVerifyView>()> ShowVerifyView;
  // Hands the prepared process to the wizard. A silent run never returns from
  // it; an interactive one returns the exit code when the window closed.
  std::function<int(TSetupProcess&)> RunWizard;
};

// Reads once what later steps take from the machine: the temporary folder,
// the shell folders behind the path variables, the first CD-ROM drive, the
// environment table, the system language. Routes the core's messages
// (ShowMessage) to the process's message boxes.
void PrepareSetupProcess(TSetupProcess& process);

// The whole start-up and the hand-over; ends the process in every case.
[[noreturn]] void RunSetup(TSetupProcess& process, const TStartupHooks& hooks);

// The steps, in the order RunSetup takes them (each may end the process).
void OpenPackage(TSetupProcess& process);
void VerifyPackage(TSetupProcess& process, TVerifyView* view);
void ReadSetupRecord(TSetupProcess& process);
void ReadInstallLog(TSetupProcess& process);  // uninstall mode
void ReadScript(TSetupProcess& process);      // install mode: lines, commands, groups, space
void LoadLanguages(TSetupProcess& process);
void SettleInstallFolder(TSetupProcess& process);

// Bytes the installation needs: plain-file groups count unpacked sizes,
// update groups their stored sizes.
int64_t ComputeRequiredBytes(const TPak& package, const std::vector<bool>& groupTable);
// GroupTable from the compiled lines and the registered commands.
std::vector<bool> BuildGroupTable(const TCompLines& script, const TCommandList& commands);

// The Debug view's lines: header, entries, setup information.
std::vector<std::string> DebugViewLines(const TSetupProcess& process);
