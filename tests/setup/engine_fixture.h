// A process over the host stand-in for tests of the runner, the run steps and
// their helpers: install folder C:\Games\X, a language with the progress and
// failure strings, every progress control present, the install log
// collapsing paths as the program does.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host_system.h"
#include "package_file.h"
#include "path_variables.h"
#include "setup_process.h"
#include "temp_dir.h"

// The host stand-in with two more seams: a look at every write as it happens
// and files that refuse deletion like files in use.
class TTestSystem : public THostSystem {
 public:
  using THostSystem::THostSystem;
  std::function<void(const std::string& path, size_t count)> OnWrite;
  std::function<bool(const std::string& path)> InUse;

  std::unique_ptr<TStream> OpenFile(const std::string& path, FileMode mode) override {
    auto stream = THostSystem::OpenFile(path, mode);
    if (!stream || !OnWrite || mode == FileMode::ReadShared) return stream;
    return std::make_unique<TWatchedStream>(std::move(stream), path, OnWrite);
  }
  bool DeleteFile(const std::string& path) override {
    return !(InUse && InUse(path)) && THostSystem::DeleteFile(path);
  }

 private:
  class TWatchedStream : public TStream {
   public:
    TWatchedStream(std::unique_ptr<TStream> inner, std::string path,
                   std::function<void(const std::string&, size_t)> watch)
        : inner_(std::move(inner)), path_(std::move(path)), watch_(std::move(watch)) {}
    size_t Read(void* dest, size_t count) override { return inner_->Read(dest, count); }
    size_t Write(const void* src, size_t count) override {
      watch_(path_, count);
      return inner_->Write(src, count);
    }
    bool Seek(int64_t position) override { return inner_->Seek(position); }
    int64_t Position() override { return inner_->Position(); }
    int64_t Size() override { return inner_->Size(); }
    bool Truncate(int64_t size) override { return inner_->Truncate(size); }
    bool Flush() override { return inner_->Flush(); }

   private:
    std::unique_ptr<TStream> inner_;
    std::string path_;
    std::function<void(const std::string&, size_t)> watch_;
  };
};

class EngineTest : public ::testing::Test {
 protected:
  TempDir dir;
  TTestSystem system{dir.Path()};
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
  // process's package. Returns the package's host path.
  std::string UsePackage(const std::vector<TEntry>& entries) {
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
    return path;
  }

  std::u16string StatusText() {
    TLock hold(process.Mailbox.Lock);
    return process.Mailbox.StatusText;
  }
};
