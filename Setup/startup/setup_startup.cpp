#include "setup_startup.h"

#include <algorithm>
#include <cstdlib>

#include "ansi_text.h"
#include "error_report.h"
#include "exit_codes.h"
#include "number_format.h"
#include "path_variables.h"
#include "registry_roots.h"
#include "repaint_limiter.h"
#include "system_files.h"
#include "tarn_error.h"
#include "text_encoding.h"
#include "ui_hooks.h"

namespace {

// The fixed English messages of start-up.
constexpr const char* kInvalidHeader = "Invalid Setup Header. No Contents or Corrupted Contents.";
constexpr const char* kVerificationFailed = "Error: Verification Failed. Setup is corrupt.";
constexpr const char* kSetupInfoMissing = "Error: Setup Information Missing. Setup is corrupt";
const std::string kSignedWithOtherPackage =
    "Error: this setup is signed and installs only the package it carries, not ";
const std::string kInstallFolderNotFull =
    "Error: the install folder must be a full path, such as C:\\Games\\Tarn, not ";
constexpr const char* kInstallLogMissing = "Error: install log is missing";
constexpr const char* kInstallLogTooLarge = "Error: install log is damaged (larger than any install log)";
constexpr const char* kCompiledLinesMissing = "Error: Compiled Lines Missing. Setup is corrupt";
constexpr const char* kRegistryKeyNotFound = "Error: Registry Key Not Found. Please Install Software";

// The verification window keeps showing its final count this long.
constexpr uint64_t kVerifyLingerMs = 500;
// How often the window's messages are handled while it lingers.
constexpr uint64_t kVerifyPumpMs = 20;

[[noreturn]] void Fail(TSetupProcess& process, const std::string& text, const std::string& caption,
                       TExitCode code) {
  process.System.MessageBox(Utf8ToUtf16(text), Utf8ToUtf16(caption), MessageButtons::Ok, MessageIcon::None);
  process.System.ExitProcess(code);
  std::abort();  // ExitProcess never returns
}

void Log(TSetupProcess& process, const std::string& ansi) { process.System.LogLine(ansi); }

std::u16string VerifyStatus(size_t done, size_t count) {
  return Utf8ToUtf16("Status: " + std::to_string(done) + " out of " + std::to_string(count) +
                     " files verifyed");
}

bool StartsWithUpper(const std::string& text, const char* prefix) {
  const std::string head = text.substr(0, std::char_traits<char>::length(prefix));
  return AsciiUpperCase(head) == prefix;
}

void ComputeFreeSpace(TSetupProcess& process) {
  const std::string& folder = process.SetupInfoFile.Info.InstallDir;
  if (folder.empty()) return;
  const char letter = static_cast<char>(AsciiUpperCase(folder.substr(0, 1))[0]);
  if (letter < 'A' || letter > 'Z') return;  // a network path: unknown
  process.FreeBytes = process.System.FreeBytes(folder);
  process.FreeBytesKnown = true;
  process.SpaceAvailableText = SizeText(process.FreeBytes);
}

std::string InstallFolderFromRegistry(TSetupProcess& process) {
  for (const TREGKEY& entry : process.SetupInfoFile.Info.InstallDirRegKey) {
    if (entry.Key.empty()) continue;
    if (entry.HKEY > 4) continue;  // no such root: nothing to open
    std::string value;
    const RegReadResult result =
        process.System.RegReadString(static_cast<RegRoot>(entry.HKEY), entry.Path, entry.Key, value);
    if (result == RegReadResult::NotAString)
      Raise(ETarnError("Invalid data type for '" + entry.Key + "'"));
    if (result == RegReadResult::Ok && !value.empty()) return value;
  }
  return std::string();
}

void ReadFolders(TSetupProcess& process) {
  TSystem& system = process.System;
  process.TempFolder = AddTrailingBackslash(system.TempFolder());
  process.ProgramFilesDir = AddTrailingBackslash(system.ShellFolderPath(ShellFolder::ProgramFiles));
  process.StartMenuProgramsDir = AddTrailingBackslash(system.ShellFolderPath(ShellFolder::StartMenuPrograms));
  process.DesktopDir = AddTrailingBackslash(system.ShellFolderPath(ShellFolder::Desktop));
  process.CommonStartMenuProgramsDir =
      AddTrailingBackslash(system.ShellFolderPath(ShellFolder::CommonStartMenuPrograms));
  process.CommonDesktopDir = AddTrailingBackslash(system.ShellFolderPath(ShellFolder::CommonDesktop));
  process.CDDriveRoot.clear();
  for (const std::string& root : system.LogicalDriveRoots()) {
    if (system.GetDriveType(root) == DriveType::CDRom) {
      process.CDDriveRoot = root;
      break;
    }
  }
}

// The volumes of a large package lie beside the package's file. Each is
// opened and checked before anything else is read; one that is missing,
// incomplete or of another build is named in a Retry/Cancel box, and Cancel
// (the answer when boxes are suppressed) ends the setup.
void OpenVolumes(TSetupProcess& process, const std::string& file) {
  TPak& package = *process.Package;
  const std::string folder = FolderPart(file);
  for (uint32_t k = 1; k <= package.VolumeSizes.size(); ++k) {
    const std::string name = package.VolumeFileName(k);
    const std::string path = JoinSystemPath(folder, name);
    for (;;) {
      std::unique_ptr<TStream> stream = process.System.OpenFile(path, FileMode::ReadShared);
      const bool missing = !stream && !process.System.FileExists(path);
      const std::string problem = missing ? "is missing" : package.AttachVolume(k, std::move(stream));
      if (problem.empty()) {
        Log(process, "Volume " + std::to_string(k) + " of " + std::to_string(package.VolumeSizes.size()) + ": " +
                         path);
        break;
      }
      Log(process, "The setup volume " + path + " " + problem);
      const std::u16string text =
          Utf8ToUtf16("The setup volume " + name + " " + problem + ".\r\rThe setup needs it beside the setup program, in " +
                      FolderWithoutTrailingBackslash(folder) +
                      ": put the right file there and press Retry, or press Cancel to stop the setup.");
      if (process.System.MessageBox(text, u"Setup", MessageButtons::RetryCancel, MessageIcon::Warning) !=
          MessageAnswer::Retry) {
        process.System.ExitProcess(ExitCancelled);
        std::abort();  // ExitProcess never returns
      }
    }
  }
}

// The volume a position of the package lies in, as the log and the
// verification window name it ("" for the setup file itself).
std::string VolumeLabel(TPak& package, uint64_t position) {
  const uint32_t k = package.VolumeAt(position);
  return k == 0 ? std::string() : package.VolumeFileName(k);
}

}  // namespace

void PrepareSetupProcess(TSetupProcess& process) {
  process.SystemLanguageID = process.System.SystemDefaultLangID();
  ReadFolders(process);
  LoadEnvironmentTable(process);
  process.InstallLog.CollapsePath = [&process](const std::string& path) {
    return CollapsePathVariables(process, path);
  };
  // The core's own messages (an entry that unpacks to the wrong size) are
  // message boxes of this process, logged and answered like every other.
  TSystem* system = &process.System;
  SetMessageHandler([system](const std::string& text, const std::string& caption, MessageButtons buttons) {
    return system->MessageBox(Utf8ToUtf16(text), Utf8ToUtf16(caption), buttons, MessageIcon::None);
  });
}

void OpenPackage(TSetupProcess& process) {
  const std::string& file = process.CommandLine.PackageFile;
  Log(process, "Package: " + file);
  // The program file behind a package from elsewhere is held from here on,
  // for the uninstaller (see TSetupProcess::ProgramFile). A signed program
  // vouches for its own package only: another one would run under the
  // publisher's name.
  const std::string program = process.System.ProgramPath();
  if (file != program) {
    std::unique_ptr<TStream> own = process.System.OpenFile(program, FileMode::ReadShared);
    uint32_t offset = 0, length = 0;
    if (own && CertificateTable(*own, offset, length)) Fail(process, kSignedWithOtherPackage + file, "Error", ExitCannotStart);
    if (own) process.ProgramFile = std::make_unique<TPak>(std::move(own), true);
  }
  std::unique_ptr<TStream> stream = process.System.OpenFile(file, FileMode::ReadShared);
  if (stream) {
    process.Package = std::make_unique<TPak>(std::move(stream), true);
  } else {
    process.Package = std::make_unique<TPak>(std::make_unique<TMemoryStream>(), true);
  }
  if (!process.Package->Header.HasMagic()) Fail(process, kInvalidHeader, "Error", ExitCannotStart);
  OpenVolumes(process, file);
}

void VerifyPackage(TSetupProcess& process, TVerifyView* view) {
  TPak& package = *process.Package;
  const size_t count = package.Files.size();
  if (view) {
    view->SetStatus(VerifyStatus(0, count));
    view->SetBar(0, static_cast<int32_t>(count));
  }
  TRepaintLimiter frames;
  std::string volume;
  for (size_t i = 0; i < count; ++i) {
    const TPakFile& entry = package.Files[i];
    if (!package.VolumeSizes.empty() && entry.StoredBytes() > 0) {
      const std::string now = VolumeLabel(package, entry.Offset);
      if (now != volume && !now.empty()) Log(process, "Reading " + now);
      if (!now.empty()) volume = now;
    }
    bool sound = true;
    std::string problem;
    if (entry.Chunked()) {
      // A large entry takes a while: the window keeps answering between
      // its chunks, and a move to the next volume is logged.
      uint64_t position = entry.Offset;
      size_t chunk = 0;
      sound = package.StreamEntry(static_cast<int>(i), [&](const uint8_t*, size_t) {
        position += entry.Chunks[chunk++].StoredSize;
        if (chunk < entry.Chunks.size() && !package.VolumeSizes.empty()) {
          const std::string now = VolumeLabel(package, position);
          if (now != volume && !now.empty()) {
            Log(process, "Reading " + now);
            volume = now;
          }
        }
        if (view && frames.Due(process.System.TickCount())) view->PumpMessages();
        return true;
      }, problem);
    } else if (entry.OriginalSize > 0) {
      sound = package.VerifyEntry(static_cast<int>(i));
    }
    if (!sound) {
      if (!problem.empty()) Log(process, problem);
      Fail(process,
           std::string(kVerificationFailed) + "\rID: " + std::to_string(i) + " Filename: " + entry.Name,
           "Verification Error", ExitCannotStart);
    }
    // The count at a steady rate, and always the last one.
    if (view && (i + 1 == count || frames.Due(process.System.TickCount()))) {
      view->SetStatus(VerifyStatus(i + 1, count) + (volume.empty() ? u"" : u" (" + Utf8ToUtf16(volume) + u")"));
      view->SetBar(static_cast<int32_t>(i + 1), static_cast<int32_t>(count));
      view->PumpMessages();
    }
  }
  Log(process, "Verified " + std::to_string(count) + " entries");
  // Let the user read the final count; a silent run has nothing to show.
  if (view) {
    const uint64_t start = process.System.TickCount();
    for (uint64_t now = start; now - start < kVerifyLingerMs; now = process.System.TickCount()) {
      view->PumpMessages();
      process.System.Sleep(static_cast<uint32_t>(std::min<uint64_t>(kVerifyPumpMs, kVerifyLingerMs - (now - start))));
    }
  }
}

void ReadSetupRecord(TSetupProcess& process) {
  TBytes bytes;
  uint32_t size = 0;
  if (!process.Package->ReadFileByName("SetupInfo", 0, bytes, size))
    Fail(process, kSetupInfoMissing, "Verification Error", ExitCannotStart);
  process.SetupInfoFile.LoadFromBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), process.Package->TextForm);
  const TSetupInfo& info = process.SetupInfoFile.Info;
  Log(process, std::string(info.IsUninstaller == 1 ? "Uninstaller" : "Installer") + ": " + info.SetupName);
}

void ReadInstallLog(TSetupProcess& process) {
  const TSetupInfo& info = process.SetupInfoFile.Info;
  const std::string path = TUninstallList::LogPath(info.InstallDir, info.UninstallPrefix);
  std::unique_ptr<TStream> stream;
  if (process.System.FileExists(path)) stream = process.System.OpenFile(path, FileMode::ReadShared);
  if (!stream) Fail(process, kInstallLogMissing, "Setup Error", ExitCannotStart);
  std::string content;
  const int64_t size = stream->Size();
  // Not read into memory: no log is that large.
  if (size > MaxInstallLogBytes) Fail(process, kInstallLogTooLarge, "Setup Error", ExitCannotStart);
  if (size > 0) {
    content.resize(static_cast<size_t>(size));
    content.resize(stream->Read(content.data(), content.size()));
  }
  if (!process.InstallLog.Decode(content))
    Log(process, "Install log damaged, read " + std::to_string(process.InstallLog.Files.size()) + " files");
  Log(process, "Install log: " + path);
}

std::vector<bool> BuildGroupTable(const TCompLines& script, const TCommandList& commands) {
  std::vector<bool> table{false};
  for (const TCompLine& line : script.Lines) {
    if (line.CommandIndex <= 0) continue;
    const TCommandClass* command = commands.ByIndex(line.CommandIndex);
    const uint8_t kind = command ? command->GroupKind() : 0;
    if (kind == 1) table.push_back(false);
    if (kind == 2) table.push_back(true);
  }
  return table;
}

int64_t ComputeRequiredBytes(const TPak& package, const std::vector<bool>& groupTable) {
  int64_t total = 0;
  for (const TPakFile& entry : package.Files) {
    if (entry.Group == 0 || entry.Group >= groupTable.size()) continue;
    if (!groupTable[entry.Group])
      total += entry.OriginalSize;
    else
      total += entry.StoredSize != 0 ? entry.StoredSize : entry.OriginalSize;
  }
  return total;
}

void ReadScript(TSetupProcess& process) {
  TBytes bytes;
  uint32_t size = 0;
  if (!process.Package->ReadFileByName("CompiledLines", 0, bytes, size))
    Fail(process, kCompiledLinesMissing, "Verification Error", ExitCannotStart);
  if (!process.Script.LoadFromBuffer(bytes.data(), static_cast<int32_t>(bytes.size()), process.Package->TextForm))
    Log(process, "Compiled lines damaged; " + std::to_string(process.Script.Lines.size()) + " lines read");
  RegisterCommands(CommandRegistry);
  process.GroupTable = BuildGroupTable(process.Script, CommandRegistry);
  process.RequiredBytes = ComputeRequiredBytes(*process.Package, process.GroupTable);
}

void LoadLanguages(TSetupProcess& process) {
  // Every language table of group 0 in table order. An entry that gives no
  // data (an empty page-set file, say) is passed over: it must not hide the
  // languages after it.
  TPak& package = *process.Package;
  int index = -1;
  for (bool more = package.FirstIndexInGroup(0, index); more; more = package.NextIndexInGroup(0, index)) {
    const TPakFile& entry = package.Files[static_cast<size_t>(index)];
    if (entry.Name.empty()) break;  // the end of the group
    if (!StartsWithUpper(entry.Name, "LANGUAGE-")) continue;
    size_t size = 0;
    if (const uint8_t* data = package.EntryContent(index, size)) process.Languages.AddLanguage(data, size);
  }
  int32_t found = process.Languages.FindByLangID(process.SystemLanguageID);
  // An uninstaller speaks the language its installation ran in, when it
  // carries that language.
  const std::string& installed = process.SetupInfoFile.Info.InstallLanguage;
  if (process.SetupInfoFile.Info.IsUninstaller == 1 && !installed.empty())
    for (size_t i = 0; i < process.Languages.Items.size(); ++i)
      if (Utf16ToUtf8(process.Languages.Items[i]->Name) == installed) {
        found = static_cast<int32_t>(i);
        break;
      }
  process.Languages.Current = found == -1 ? 0 : found;
  Log(process, "Languages: " + std::to_string(process.Languages.Items.size()));
}

void SettleInstallFolder(TSetupProcess& process) {
  TSetupInfo& info = process.SetupInfoFile.Info;
  if (!process.CommandLine.CommandLineInstallDir.empty()) {
    // Relative to the (elevated) program's working folder it would name a
    // folder nobody chose.
    if (!IsFullPath(process.CommandLine.CommandLineInstallDir))
      Fail(process, kInstallFolderNotFull + process.CommandLine.CommandLineInstallDir, "Error",
           ExitInstallFolderNotFound);
    info.InstallDir = process.CommandLine.CommandLineInstallDir;
    // The install log names files as "$INSTDIR" + the name below the folder
    // the installation used, which ended in a backslash: the folder given to
    // an uninstaller must end in one as well, or no logged file is found.
    if (info.IsUninstaller == 1) info.InstallDir = AddTrailingBackslash(info.InstallDir);
  } else if (info.IsUninstaller == 1) {
    return;  // the recorded folder; free space stays unknown
  } else {
    const std::string fromRegistry = InstallFolderFromRegistry(process);
    if (!fromRegistry.empty()) info.InstallDir = fromRegistry;
    if (info.InstallDir.empty()) Fail(process, kRegistryKeyNotFound, "Error", ExitInstallFolderNotFound);
  }
  ComputeFreeSpace(process);
  // As the run will use it: the script's folder may still hold a path
  // variable here ("$PROGRAMFILES\Game"); the wizard expands it the same way.
  Log(process, "Install folder: " + ExpandPathVariables(process, info.InstallDir));
}

void RunSetup(TSetupProcess& process, const TStartupHooks& hooks) {
  ReportingErrors(process, "", [&] {
    std::string arguments;
    for (const std::string& argument : process.CommandLine.Arguments) arguments += " " + argument;
    Log(process, "Command line:" + arguments);
    std::unique_ptr<TVerifyView> view;
    if (!process.CommandLine.SilentMode && hooks.ShowVerifyView) view = hooks.ShowVerifyView();
    if (view) {
      view->SetStatus(u"Loading Header");
      view->SetBar(0, 100);
    }
    OpenPackage(process);
    ReportingErrors(process, "Verification Stage", [&] { VerifyPackage(process, view.get()); });
    view.reset();

    ReadSetupRecord(process);
    TSetupInfo& info = process.SetupInfoFile.Info;
    if (info.IsUninstaller == 1) {
      // The log of the folder the uninstall works on: with "-id" that folder,
      // so the log and "$INSTDIR" name the same installation.
      if (!process.CommandLine.CommandLineInstallDir.empty())
        info.InstallDir = process.CommandLine.CommandLineInstallDir;
      ReadInstallLog(process);
      process.RequiredBytes = 0;
    } else {
      ReadScript(process);
    }
    process.SpaceRequiredText = SizeText(process.RequiredBytes);
    LoadLanguages(process);
    SettleInstallFolder(process);

    if (!hooks.RunWizard) Raise(ETarnError("No wizard to run"));
    const int exitCode = hooks.RunWizard(process);
    process.Package.reset();
    process.System.ExitProcess(exitCode);
  });
  std::abort();  // every path above ends the process
}

std::vector<std::string> DebugViewLines(const TSetupProcess& process) {
  std::vector<std::string> lines;
  const TPak* package = process.Package.get();
  lines.push_back("Header");
  if (package) {
    lines.push_back("ID: " + std::string(package->Header.ID, 4));
    lines.push_back("Version: " + std::to_string(package->Header.Version));
    lines.push_back("File Count: " + std::to_string(package->Header.FileCount));
  } else {
    lines.insert(lines.end(), {"ID: ", "Version: ", "File Count: "});
  }
  lines.push_back("");
  lines.push_back("Files:");
  if (package)
    for (const TPakFile& entry : package->Files)
      lines.push_back("\"" + entry.Name + "\" Group: " + std::to_string(entry.Group));
  const TSetupInfo& info = process.SetupInfoFile.Info;
  lines.push_back("");
  lines.push_back("SetupInfo:");
  lines.push_back("SetupName: " + info.SetupName);
  lines.push_back("SetupExeName: " + info.SetupExeName);
  lines.push_back("InstallDir: " + info.InstallDir);
  for (const TREGKEY& entry : info.InstallDirRegKey) {
    lines.push_back("InstallDirRegKey.HKEY: " + RegRootName(entry.HKEY));
    lines.push_back("InstallDirRegKey.Path: " + entry.Path);
    lines.push_back("InstallDirRegKey.Key: " + entry.Key);
  }
  lines.push_back("Changelog: " + info.Changelog);
  return lines;
}
