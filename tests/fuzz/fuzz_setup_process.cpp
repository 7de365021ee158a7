/*
 * Provides the shared fuzz set-up. TFuzzSystem passes removals to the logging layer, but while
 * Planning is set it only records them in four lists that ClearPlan empties. It also answers
 * message boxes without showing them. TFuzzSetup prepares the process, builds an in-memory package
 * of the demo's languages, layout files and change log, and then loads the languages from that
 * package. FuzzSetup returns one instance to every run, so Process and System state carry over
 * between runs unless a target resets it.
 */
#include "fuzz_setup_process.h"

#include <algorithm>
#include <filesystem>

#include "file_stream.h"
#include "message_defaults.h"
#include "package_file.h"
#include "setup_startup.h"

MessageAnswer TFuzzSystem::MessageBox(const std::u16string&, const std::u16string&, MessageButtons buttons,
                                      MessageIcon) {
  // Counted so a target can see how many boxes were raised; the answer comes from SuppressedAnswer
  // for the given buttons, not from a user.
  ++Boxes;
  return SuppressedAnswer(buttons);
}

bool TFuzzSystem::DeleteFile(const std::string& path) {
  // Outside planning the removal really happens; while planning the path is only recorded and
  // success is reported, so the caller carries on as if it were gone.
  if (!Planning) return TLoggingSystem::DeleteFile(path);
  DeletedFiles.push_back(path);
  return true;
}

bool TFuzzSystem::RemoveFolder(const std::string& path) {
  if (!Planning) return TLoggingSystem::RemoveFolder(path);
  RemovedFolders.push_back(path);
  return true;
}

bool TFuzzSystem::RegDeleteValue(RegRoot root, const std::string& key, const std::string& name) {
  if (!Planning) return TLoggingSystem::RegDeleteValue(root, key, name);
  DeletedValues.push_back({root, key, name});
  return true;
}

bool TFuzzSystem::RegDeleteKey(RegRoot root, const std::string& key) {
  if (!Planning) return TLoggingSystem::RegDeleteKey(root, key);
  // A key is stored as a registry item with an empty name, so values and keys share one comparable
  // type.
  DeletedKeys.push_back({root, key, ""});
  return true;
}

// Empties only the recorded removals; Planning and Boxes are left as they are.
void TFuzzSystem::ClearPlan() {
  DeletedFiles.clear();
  RemovedFolders.clear();
  DeletedValues.clear();
  DeletedKeys.clear();
}

std::string DemoFolder() { return std::string(TARN_SOURCE_DIR) + "/examples/demo/"; }

TFuzzSetup::TFuzzSetup() {
  PrepareSetupProcess(Process);
  TSetupInfo& info = Process.SetupInfoFile.Info;
  info.SetupName = "Tarn Demo 1.0";
  info.SetupShortName = "Tarn Demo";
  info.InstallDir = "C:\\Games\\Tarn\\";
  info.UninstallPrefix = "TarnDemo_";
  info.Changelog = "changes.rtf";

  // Entries in a fixed order (folder listings are sorted), so a finding
  // reproduces on every machine.
  auto pak = std::make_unique<TPak>(std::make_unique<TMemoryStream>(), false);
  // Each file becomes an entry under the given name with its bytes written whole, in call order:
  // languages first, then each set's sorted layout files, then the change log.
  auto add = [&pak](const std::string& name, const std::string& file) {
    std::string bytes;
    ReadWholeFile(file, bytes);
    const int index = pak->AddEntry(name, "", 0);
    pak->WriteEntryFromBuffer(index, bytes.data(), bytes.size());
  };
  for (const char* language : {"English", "Deutsch"})
    add(std::string("LANGUAGE-") + language, DemoFolder() + "languages/" + language + ".wri");
  for (const char* set : {"DemoInstall", "DemoUninstall"}) {
    std::vector<std::filesystem::path> files;
    for (const auto& file : std::filesystem::directory_iterator(DemoFolder() + "layout/" + set))
      files.push_back(file.path());
    // directory_iterator gives no set order, so sorting keeps entry indexes the same on every
    // machine.
    std::sort(files.begin(), files.end());
    for (const auto& file : files) add(file.filename().string(), file.string());
  }
  add("changes.rtf", DemoFolder() + "changes.rtf");
  // The directory is written once, after every entry is added, and only then does the process take
  // the package and load its languages.
  pak->WriteDirectory();
  Process.Package = std::move(pak);
  LoadLanguages(Process);
}

TFuzzSetup& FuzzSetup() {
  // Destroyed when the fuzzer ends, which removes its folder.
  static TFuzzSetup setup;
  return setup;
}
