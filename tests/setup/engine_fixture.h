// A process over the host stand-in for tests of the runner, the run steps and
// their helpers: install folder C:\Games\X, a language with the progress and
// failure strings, every progress control present, the install log
// collapsing paths as the program does.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TNI_PakFile.h"
#include "host_system.h"
#include "path_variables.h"
#include "setup_process.h"
#include "temp_dir.h"

class EngineTest : public ::testing::Test {
 protected:
  TempDir dir;
  THostSystem system{dir.Path()};
  TSetupProcess process{system};

  EngineTest() {
    process.SetupInfoFile.Info.InstallDir = "C:\\Games\\X";
    process.InstallLog.CollapsePath = [this](const std::string& path) {
      return CollapsePathVariables(process, path);
    };
    process.HasStatusLabel = true;
    process.HasProgressBar = true;
    process.HasFinishText = true;
    LoadLanguage(u"Test\r\n0409\r\n17 Copying <%FILENAME%>\r\n18 Extracting <%FILENAME%>\r\n"
                 u"23 The installation has failed.\r\n");
  }

  void LoadLanguage(const std::u16string& text) {
    std::string bytes("\xFF\xFE", 2);
    for (char16_t c : text) {
      bytes.push_back(static_cast<char>(c & 0xFF));
      bytes.push_back(static_cast<char>(c >> 8));
    }
    process.Languages.AddLanguage(bytes.data(), bytes.size());
    process.Languages.Current = 0;
  }

  // Whole files through the system, as the program sees them.
  bool Write(const std::string& path, const std::string& bytes) {
    auto file = system.OpenFile(path, FileMode::Create);
    return file && file->WriteExact(bytes.data(), bytes.size());
  }
  std::string Read(const std::string& path) {
    auto file = system.OpenFile(path, FileMode::ReadShared);
    if (!file) return "<none>";
    std::string bytes(static_cast<size_t>(file->Size()), '\0');
    if (!bytes.empty()) file->ReadExact(bytes.data(), bytes.size());
    return bytes;
  }

  struct TEntry {
    std::string Name;
    std::string Content;
    uint16_t Group;
  };
  // Writes a package with the entries (in this order) and opens it as the
  // process's package.
  void UsePackage(const std::vector<TEntry>& entries) {
    const std::string path = dir.File("package.bin");
    {
      TPak writer(path, false, true);
      for (const TEntry& entry : entries) {
        int index = writer.AddEntry(entry.Name, "", entry.Group);
        writer.WriteEntryFromBuffer(index, entry.Content.data(), entry.Content.size());
      }
      writer.WriteDirectory();
      writer.Close();
    }
    process.Package = std::make_unique<TPak>(path);
  }

  std::u16string StatusText() {
    std::lock_guard<std::mutex> hold(process.Mailbox.Lock);
    return process.Mailbox.StatusText;
  }
};
