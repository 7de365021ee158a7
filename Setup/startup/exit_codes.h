// Exit codes of the setup program, for deployment tools and scripts. 0 only
// when the installation or uninstallation completed.
#pragma once

enum TExitCode : int {
  ExitSuccess = 0,
  ExitCannotStart = 1,        // invalid header, verification failed, setup information,
                              // compiled lines or install log missing
  ExitInstallFolderNotFound = 2,
  ExitCancelled = 3,          // the user left the wizard or answered Cancel to end it
  ExitScriptFailure = 4,      // the script's "failure" stopped the installation
  ExitErrorReport = 5,        // an unexpected error; an error report was written
  ExitFatalArchive = 6,       // an archive could not be patched (fatal exit)
  ExitNoProgress = 7,         // a silent run whose pages lead to no end
  ExitNoUninstaller = 8,      // installed, but the install log or the uninstaller could
                              // not be written (a message box said why)
  ExitFilesLeft = 9,          // uninstalled, but logged files could not be deleted
};
