// The engine fixture set up for the install log and uninstaller tests:
// prefix "Game", short name "Game", an uninstaller enabled, and a setup
// program C:\Setup\setup.exe whose package the tests choose.
#pragma once

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "setup_startup.h"

class UninstallTest : public EngineTest {
 protected:
  static constexpr const char* ProgramFile = "C:\\Setup\\setup.exe";
  static constexpr const char* InstallFolder = "C:\\Games\\X";
  static constexpr const char* LogFile = "C:\\Games\\X\\Game_install.log";
  static constexpr const char* UninstallerFile = "C:\\Games\\X\\Game_Uninstall.exe";
  static constexpr const char* RegistrationKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Game";

  UninstallTest() {
    TSetupInfo& info = process.SetupInfoFile.Info;
    info.SetupName = "The Game";
    info.SetupShortName = "Game";
    info.InstallDir = InstallFolder;
    info.UninstallPrefix = "Game_";
    info.UninstallExeName = "Game_Uninstall.exe";
    info.UninstallPages = "UninstallPages";
    info.UninstallerEnabled = 1;
    system.SetProgramPath(ProgramFile);
    system.CreateFolder("C:\\Setup");
    system.CreateFolder("C:\\Games");
  }

  struct TEntry {
    std::string Name;
    std::string Content;
    uint16_t Group = 0;
  };
  // Writes host bytes followed by a package of the entries (none: no
  // package at all) to the Windows path.
  void WriteProgram(const std::string& path, const std::string& hostBytes, const std::vector<TEntry>& entries) {
    ASSERT_TRUE(Write(path, hostBytes));
    if (entries.empty()) return;
    TPak writer(system.HostPath(path), true);
    for (const TEntry& entry : entries) {
      int index = writer.AddEntry(entry.Name, "", entry.Group);
      ASSERT_TRUE(writer.WriteEntryFromBuffer(index, entry.Content.data(), entry.Content.size()));
    }
    ASSERT_TRUE(writer.WriteDirectory());
  }
  // The process reads its package from the file: start-up's own opening, as
  // for a package named on the command line when path is not the program.
  void UsePackageOf(const std::string& path) {
    process.CommandLine.PackageFile = path;
    OpenPackage(process);
  }

  std::vector<std::u16string> BoxTexts() {
    std::vector<std::u16string> texts;
    for (const TMessageRecord& box : system.Boxes()) texts.push_back(box.Text);
    return texts;
  }
};
