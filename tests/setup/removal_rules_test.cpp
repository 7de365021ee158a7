// What an uninstall may remove, decided from the logged names alone: tables
// of crafted entries against one install folder and its shortcut folders.
#include <gtest/gtest.h>

#include <string>

#include "removal_rules.h"

namespace {

TRemovalScope Scope(const std::string& installFolder = "C:\\Games\\X") {
  // The scope takes the install folder, the start-menu programs and desktop shortcut folders, the
  // folders an install folder must stay clear of, and the Windows folder.
  return MakeRemovalScope(installFolder, {"C:\\Users\\me\\Start Menu\\Programs\\", "C:\\Users\\me\\Desktop\\"},
                          {"C:\\Program Files\\", "C:\\Users\\me", "C:\\Users\\me\\Temp\\", "C:\\Windows"},
                          "C:\\Windows");
}

struct TPathCase {
  const char* Path;
  bool Allowed;
  // Within is given without a trailing backslash and in the scope's spelling, whatever case or
  // slashes the path used.
  const char* Within;  // the folder the removal is confined to, when allowed
};

TEST(RemovalRules, FilesOnlyInsideTheInstallFolderAndTheShortcutFolders) {
  // "C:\Games\Xtra" starts with the install folder's text but is not below it, so the match is by
  // whole folder. Refused as well: "..", ".", network and device paths, relative and
  // drive-relative paths, a scope folder itself, a stream suffix, doubled backslashes, wildcards,
  // device names such as NUL, and parts ending in a dot or space.
  const TPathCase cases[] = {
      {"C:\\Games\\X\\a.txt", true, "C:\\Games\\X"},
      {"c:\\games\\x\\Sub\\b.dat", true, "C:\\Games\\X"},
      {"C:/Games/X/data/c.pak", true, "C:\\Games\\X"},
      {"C:\\Users\\me\\Desktop\\Game.lnk", true, "C:\\Users\\me\\Desktop"},
      {"C:\\Users\\me\\Start Menu\\Programs\\Game\\Game.lnk", true, "C:\\Users\\me\\Start Menu\\Programs"},
      // outside
      {"C:\\Windows\\victim.ini", false, ""},
      {"C:\\Games\\Xtra\\a.txt", false, ""},
      {"C:\\Games\\a.txt", false, ""},
      {"C:\\Users\\me\\Documents\\letter.doc", false, ""},
      // leading back out, or not a local path at all
      {"C:\\Games\\X\\..\\..\\Windows\\victim.ini", false, ""},
      {"C:\\Games\\X\\sub\\..\\a.txt", false, ""},
      {"C:\\Games\\X\\.\\a.txt", false, ""},
      {"\\\\server\\share\\Games\\X\\a.txt", false, ""},
      {"\\\\?\\C:\\Games\\X\\a.txt", false, ""},
      {"\\\\.\\C:\\Games\\X\\a.txt", false, ""},
      {"\\\\.\\PhysicalDrive0", false, ""},
      {"Games\\X\\a.txt", false, ""},
      {"C:Games\\X\\a.txt", false, ""},
      {"C:\\", false, ""},
      {"C:\\Games\\X", false, ""},
      {"C:\\Users\\me\\Desktop", false, ""},
      {"C:\\Games\\X\\a.txt:hidden", false, ""},
      {"C:\\Games\\X\\\\a.txt", false, ""},
      {"C:\\Games\\X\\*.txt", false, ""},
      // names Windows does not take as written
      {"C:\\Games\\X\\NUL.txt", false, ""},
      {"C:\\Games\\X\\sub.\\a.txt", false, ""},
      {"C:\\Games\\X\\sub \\a.txt", false, ""},
  };
  const TRemovalScope scope = Scope();
  for (const TPathCase& c : cases) {
    SCOPED_TRACE(c.Path);
    const TRemovalCheck check = CheckFileRemoval(scope, c.Path);
    EXPECT_EQ(check.Allowed, c.Allowed) << check.Reason;
    if (c.Allowed) {
      EXPECT_EQ(check.Within, c.Within);
    }
    // Every refusal must carry a reason text.
    if (!c.Allowed) {
      EXPECT_FALSE(check.Reason.empty());
    }
  }
}

TEST(RemovalRules, FoldersInsideTheScopeTheInstallFolderAndTheFoldersAboveIt) {
  // Below the install folder or a shortcut folder any folder may go, with or without trailing
  // backslash. A folder above the install folder, such as C:\Games, is allowed on its own, but not
  // a drive root or the shortcut folders themselves.
  const TPathCase cases[] = {
      {"C:\\Games\\X", true, "C:\\Games\\X"},
      {"C:\\Games\\X\\", true, "C:\\Games\\X"},
      {"C:\\Games\\X\\data\\maps\\", true, "C:\\Games\\X"},
      {"C:\\Users\\me\\Start Menu\\Programs\\Game\\", true, "C:\\Users\\me\\Start Menu\\Programs"},
      // made on the way to the install folder: only the folder itself (empty) goes
      {"C:\\Games\\", true, "C:\\Games"},
      {"C:\\", false, ""},
      {"C:\\Windows\\Temp\\Empty", false, ""},
      {"C:\\Games\\Other", false, ""},
      {"C:\\Users\\me\\Desktop", false, ""},
      {"C:\\Users\\me\\Start Menu\\Programs", false, ""},
      {"C:\\Games\\X\\..\\Other", false, ""},
      {"\\\\server\\share\\X", false, ""},
  };
  const TRemovalScope scope = Scope();
  for (const TPathCase& c : cases) {
    SCOPED_TRACE(c.Path);
    const TRemovalCheck check = CheckFolderRemoval(scope, c.Path);
    EXPECT_EQ(check.Allowed, c.Allowed) << check.Reason;
    if (c.Allowed) {
      EXPECT_EQ(check.Within, c.Within);
    }
  }
}

// An install folder that is a system folder, holds one or lies in the
// Windows folder allows nothing through it: its log could otherwise remove
// the system's own files.
TEST(RemovalRules, AnInstallFolderOfTheSystemAllowsNothing) {
  struct TCase {
    const char* InstallFolder;
    bool Usable;
  };
  // Usable means the scope keeps the install folder (not empty) and a file directly in it can be
  // removed. Refused: a listed system folder, a folder holding one (C:\Users holds C:\Users\me),
  // anything inside the Windows folder, relative and network paths, "..", and empty.
  const TCase cases[] = {{"C:\\Games\\X", true},
                         {"C:\\Program Files\\Game", true},
                         {"D:\\Game", true},
                         {"C:\\", false},
                         {"C:\\Program Files", false},
                         {"C:\\Users", false},
                         {"C:\\Users\\me", false},
                         {"C:\\Users\\me\\Temp", false},
                         {"C:\\Windows", false},
                         {"C:\\Windows\\System32\\Game", false},
                         {"game", false},
                         {"\\\\server\\share\\Game", false},
                         {"C:\\Games\\..\\Windows", false},
                         {"", false}};
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.InstallFolder);
    const TRemovalScope scope = Scope(c.InstallFolder);
    EXPECT_EQ(!scope.InstallFolder.empty(), c.Usable) << scope.InstallFolderProblem;
    const TRemovalCheck check = CheckFileRemoval(scope, std::string(c.InstallFolder) + "\\file.txt");
    EXPECT_EQ(check.Allowed, c.Usable) << check.Reason;
  }
  // The desktop gives no install folder (its files stay removable as shortcuts).
  EXPECT_TRUE(Scope("C:\\Users\\me\\Desktop").InstallFolder.empty());
  // Program Files itself is never removed, even as a folder above the install folder.
  EXPECT_FALSE(CheckFolderRemoval(Scope("C:\\Program Files\\Game"), "C:\\Program Files\\").Allowed);
  // The install folder is removable even though the Program Files above it is not.
  EXPECT_TRUE(CheckFolderRemoval(Scope("C:\\Program Files\\Game"), "C:\\Program Files\\Game\\").Allowed);
}

TEST(RemovalRules, RegistryValuesOnlyBelowSoftwareAndClassesKeysAwayFromTheSystemsOwn) {
  struct TCase {
    const char* Entry;
    bool Allowed;
  };
  // Each entry is checked from the log line's text alone; an empty problem means allowed. Allowed
  // keys lie below Software or the classes keys, WOW6432Node and App Paths included. Refused: run,
  // logon, policy, shell-folder and image-option keys, other roots, bare Software or
  // Software\Classes, an empty key, system classes such as exefile, .exe, CLSID and Directory,
  // doubled backslashes, and entries missing fields.
  const TCase cases[] = {
      {R"("HKLM" "SOFTWARE\Tarn\Demo" "InstallPath" "$INSTDIR")", true},
      {R"("HKCU" "Software\Tarn" "" "x")", true},
      {R"("hkcu" "software\tarn\" "Extras" "1")", true},
      {R"("HKLM" "Software\WOW6432Node\Tarn" "Path" "")", true},
      {R"("HKCR" "tarndemo" "" "")", true},
      {R"("HKCR" "tarndemo" "URL Protocol" "")", true},
      {R"("HKCR" "tarndemo\shell\open\command\" "" "")", true},
      {R"("HKLM" "Software\Classes\tarndemo" "URL Protocol" "")", true},
      {R"("HKLM" "SOFTWARE\Microsoft\Windows\CurrentVersion\App Paths\game.exe" "" "")", true},
      // the system's run keys, logon, policies and shell folders
      {R"("HKLM" "SOFTWARE\Microsoft\Windows\CurrentVersion\Run" "Evil" "")", false},
      {R"("HKCU" "Software\Microsoft\Windows\CurrentVersion\Run\" "Evil" "")", false},
      {R"("HKLM" "Software\Wow6432Node\Microsoft\Windows\CurrentVersion\RunOnce" "x" "")", false},
      {R"("HKLM" "SOFTWARE\Microsoft\Windows\CurrentVersion\RunServices" "x" "")", false},
      {R"("HKLM" "SOFTWARE\Microsoft\Windows\CurrentVersion\Policies\System" "EnableLUA" "")", false},
      {R"("HKLM" "SOFTWARE\Microsoft\Windows NT\CurrentVersion\Winlogon" "Userinit" "")", false},
      {R"("HKLM" "SOFTWARE\Microsoft\Windows NT\CurrentVersion\Image File Execution Options\a.exe" "Debugger" "")", false},
      {R"("HKCU" "Software\Microsoft\Windows\CurrentVersion\Explorer\User Shell Folders" "Desktop" "")", false},
      {R"("HKLM" "SOFTWARE\Policies\Microsoft\Windows" "x" "")", false},
      // outside the software and classes keys
      {R"("HKLM" "SYSTEM\CurrentControlSet\Services\Tcpip" "Start" "")", false},
      {R"("XYZ" "SYSTEM\CurrentControlSet\Services\Tcpip" "Start" "")", false},
      {R"("HKU" ".DEFAULT\Software\Tarn" "x" "")", false},
      {R"("HKCC" "Software\Tarn" "x" "")", false},
      {R"("HKLM" "Software" "x" "")", false},
      {R"("HKLM" "Software\Classes" "x" "")", false},
      {R"("HKCR" "" "x" "")", false},
      // the system's classes
      {R"("HKCR" "exefile\shell\open\command" "" "")", false},
      {R"("HKCR" ".exe" "" "")", false},
      {R"("HKCR" "CLSID\{00000000-0000-0000-0000-000000000000}\InprocServer32" "" "")", false},
      {R"("HKLM" "Software\Classes\Directory\shell" "" "")", false},
      // not of the log's form
      {R"("HKLM" "Software\\Tarn" "x" "")", false},
      {R"("HKLM" "Software\Tarn")", false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Entry);
    const std::string problem = RegistryRemovalProblem(c.Entry);
    EXPECT_EQ(problem.empty(), c.Allowed) << problem;
  }
}

}  // namespace
