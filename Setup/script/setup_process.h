// Everything the setup program shares between start-up, the script runner,
// the commands and the wizard, created in one place (CreateSetupProcess) and
// kept until the process ends.
//
// The runner thread and the main thread meet only through the atomics and the
// progress mailbox below; the mailbox's lock is held for the copy alone. A
// thread that changes either calls Wake, so the other one can sleep until
// there is something to do instead of polling.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "command_list.h"
#include "compiled_lines.h"
#include "install_log.h"
#include "language_tables.h"
#include "package_file.h"
#include "setup_info.h"
#include "system_services.h"
#include "threading.h"

// What the runner publishes for the wizard: the status label's text, the
// gauge's position and the finish page's text. Read and cleared by the main
// thread's wait loop.
struct TProgressMailbox {
  TMutex Lock;
  std::u16string StatusText;
  bool StatusChanged = false;
  int32_t ProgressCount = 0;
  bool ProgressChanged = false;
  std::u16string FinishText;
  bool FinishChanged = false;
};

struct TSysVar {
  std::string Name;
  std::string Value;
};

// The command line as the program understood it.
struct TCommandLine {
  std::vector<std::string> Arguments;    // without the program name
  bool SilentMode = false;               // "-silent"
  bool SuppressMessageBoxes = false;     // "-suppressmsgboxes"
  std::string CommandLineInstallDir;     // after "-id"
  std::string LogFile;                   // after "-log"
  std::string PackageFile;               // the file holding the package
};

struct TSetupProcess {
  explicit TSetupProcess(TSystem& system) : System(system) {}
  TSetupProcess(const TSetupProcess&) = delete;
  TSetupProcess& operator=(const TSetupProcess&) = delete;

  TSystem& System;
  TCommandLine CommandLine;

  // The package and what start-up read from it.
  std::unique_ptr<TPak> Package;
  // The running program's own file, opened by start-up next to a package
  // named on the command line (with the program's own package, if any, read).
  // Empty when the package is the program's own: Package's file is the
  // program then. The uninstaller is copied from one of the two, never from
  // a file opened again by name, which another program could hold by then.
  std::unique_ptr<TPak> ProgramFile;
  TSetupInfoFile SetupInfoFile;
  TCompLines Script;
  TLanguages Languages;
  TUninstallList InstallLog;
  uint16_t SystemLanguageID = 0;

  // Start-up's figures.
  std::vector<bool> GroupTable;  // element 0 false; one per group-owning line
  int64_t RequiredBytes = 0;
  int64_t FreeBytes = -1;
  bool FreeBytesKnown = false;
  std::string SpaceRequiredText;
  std::string SpaceAvailableText;

  // Folders behind the path variables; each ends in "\" (CDDriveRoot may be
  // empty). TempFolder is the user's temporary folder.
  std::string ProgramFilesDir, StartMenuProgramsDir, DesktopDir, CDDriveRoot, TempFolder;
  // The all-users start menu programs and desktop ("$COMMONSMPROGRAMS",
  // "$COMMONDESKTOP"); each ends in "\".
  std::string CommonStartMenuProgramsDir, CommonDesktopDir;
  std::vector<TSysVar> EnvironmentTable;
  std::string LanguageSelection = "English";

  // Shared with the runner thread.
  std::atomic<int32_t> CurrentLine{-1};
  std::atomic<bool> StopRequested{false};
  std::atomic<bool> RunRequested{false};
  std::atomic<bool> Terminating{false};
  TProgressMailbox Mailbox;
  int32_t StepCounter = 0;  // runner thread only
  // The volume of a split setup the installation last read from (0: none
  // yet, or the setup file itself); runner thread only.
  uint32_t VolumeBeingRead = 0;
  // Which named controls the page set declares; the progress operations do
  // nothing for a control the pages lack.
  std::atomic<bool> HasStatusLabel{false}, HasProgressBar{false}, HasFinishText{false};

  // How the installation ended, for the exit code (see exit_codes.h).
  std::atomic<bool> ScriptFailed{false};
  // The user answered Cancel when a file stayed held (or -suppressmsgboxes
  // did): the run stops, the closing steps save what was installed, and the
  // program ends with ExitCancelled.
  std::atomic<bool> Cancelled{false};
  // The install log or the uninstaller could not be written at the end of
  // the run: the installation stands but cannot be removed by its uninstaller.
  std::atomic<bool> UninstallerFailed{false};
  // Logged files the uninstall run could not delete (in use, access denied).
  std::atomic<int> FilesLeft{0};
  // The error report: 0 none yet, 1 being written, 2 written. Only the first
  // caller writes; a second one waits for it and ends with it.
  std::atomic<int> ErrorReportState{0};

  // Called after RunRequested or Terminating changed: wakes every waiter.
  void Wake() {
    {
      TLock hold(wakeLock_);
      ++wakeCount_;
    }
    wake_.NotifyAll();
  }
  // Called after the mailbox changed: wakes only a thread that waits for
  // news (a silent run's main thread waits for the end of the pass alone and
  // sleeps through the progress of every file).
  void WakeForNews() {
    bool anyone = false;
    {
      TLock hold(wakeLock_);
      ++wakeCount_;
      anyone = newsWaiters_ != 0;
    }
    if (anyone) wake_.NotifyAll();
  }
  // Sleeps until done() holds, at most the given time. With anyNews, a Wake
  // or WakeForNews from another thread also ends the sleep.
  template <class Done>
  void WaitForWake(uint32_t milliseconds, bool anyNews, Done done) {
    TLock hold(wakeLock_);
    const uint64_t seen = wakeCount_;
    if (anyNews) ++newsWaiters_;
    wake_.Wait(hold, [&] { return (anyNews && wakeCount_ != seen) || done(); }, milliseconds);
    if (anyNews) --newsWaiters_;
  }

 private:
  TMutex wakeLock_;
  TCondition wake_;
  uint64_t wakeCount_ = 0;
  int newsWaiters_ = 0;
};
