// The uninstaller: the running program's own bytes (without any package),
// the setup package's "UNINSTALL_" entries under their short names and a copy
// of the setup information marked as uninstaller.
#include "uninstaller.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "ansi_text.h"
#include "folder_helpers.h"
#include "path_variables.h"
#include "setup_process.h"
#include "system_files.h"
#include "text_encoding.h"

namespace {
const std::string UninstallEntryPrefix = "UNINSTALL_";
const std::string UninstallIconEntry = "UNINSTALL_ICON.ICO";

// Each step returns false when building the uninstaller has to stop, with
// the reason in failure; CreateUninstaller reports it once.
bool Stop(std::string& failure, std::string reason) {
  failure = std::move(reason);
  return false;
}

// A failed system call: what was being done and the system's reason.
bool Fail(TSystem& system, std::string& failure, const std::string& what) {
  std::string reason = system.LastErrorText();
  return Stop(failure, reason.empty() ? what : what + " (" + reason + ")");
}

std::string InstallFolder(const TSetupProcess& process) {
  return FolderWithoutTrailingBackslash(process.SetupInfoFile.Info.InstallDir);
}

// The running program's file as start-up opened (and, holding the package,
// verified) it: the package's own file, or the program file start-up opened
// beside a package from elsewhere. Never opened again by name.
TPak* RunningProgram(TSetupProcess& process) {
  if (process.ProgramFile) return process.ProgramFile.get();
  const std::string& packageFile = process.CommandLine.PackageFile;
  if (packageFile.empty() || packageFile == process.System.ProgramPath()) return process.Package.get();
  return nullptr;
}

// How many leading bytes of the running program are the program itself. The
// program's own package says where it begins; a program without one (the
// package came from a separate file) is all program.
bool ProgramBytes(TPak& own, const std::string& programPath, int64_t& programBytes, std::string& failure) {
  const int64_t size = own.Stream() ? own.Stream()->Size() : -1;
  if (size <= 0) return Stop(failure, "the setup program " + programPath + " cannot be read");
  programBytes = size;
  if (!own.Header.HasMagic()) return true;
  // A large package says where its host ends; in a small one the first
  // entry follows the program.
  programBytes = static_cast<int64_t>(own.Large() || own.Files.empty() ? own.Header.HostSize : own.Files.front().Offset);
  if (programBytes <= 0 || programBytes > size)
    return Stop(failure, "the package of the setup program " + programPath + " is damaged");
  return true;
}

// A signed setup's header points at its certificate table, which follows the
// package; the copy ends before it, so the pointer would lead into the
// uninstaller's own package. The copy is unsigned: drop the pointer.
void DropCertificatePointer(std::vector<uint8_t>& head, size_t size, int64_t count) {
  if (size < 0x40 || head[0] != 'M' || head[1] != 'Z') return;
  const uint32_t pe = LoadU32(&head[0x3C]);
  if (pe >= size) return;
  const long entry = SecurityEntryOffset(&head[pe], size - pe);
  if (entry < 0) return;
  const size_t security = pe + static_cast<size_t>(entry);
  const uint32_t offset = LoadU32(&head[security]), length = LoadU32(&head[security + 4]);
  if ((offset == 0 && length == 0) || uint64_t{offset} + length <= uint64_t(count)) return;
  std::memset(&head[security], 0, 8);
}

bool CopyProgram(TSystem& system, TStream& from, const std::string& programPath, int64_t count,
                 const std::string& target, std::string& failure) {
  if (!from.Seek(0)) return Fail(system, failure, "the setup program " + programPath + " cannot be read");
  std::unique_ptr<TStream> to = system.OpenFile(target, FileMode::Create);
  if (!to) return Fail(system, failure, target + " cannot be created");
  std::vector<uint8_t> slice(1 << 20);
  int64_t left = count;
  while (left > 0) {
    size_t n = from.Read(slice.data(), static_cast<size_t>(std::min<int64_t>(left, slice.size())));
    if (n == 0) return Fail(system, failure, "the setup program " + programPath + " cannot be read");
    if (left == count) DropCertificatePointer(slice, n, count);
    if (!to->WriteExact(slice.data(), n)) return Fail(system, failure, target + " cannot be written");
    left -= static_cast<int64_t>(n);
  }
  if (!to->Flush()) return Fail(system, failure, target + " cannot be written");
  return true;
}

// An icon file whose directory names a first image that lies inside it.
bool LooksLikeIcon(const TBytes& data) {
  if (data.size() < 22) return false;
  if (LoadU16(&data[0]) != 0 || LoadU16(&data[2]) != 1 || LoadU16(&data[4]) == 0) return false;
  uint64_t size = LoadU32(&data[14]), offset = LoadU32(&data[18]);
  return size > 0 && offset >= 22 && offset + size <= data.size();
}

bool ApplyIcon(TSetupProcess& process, const std::string& exe, std::string& failure) {
  TPak& package = *process.Package;
  for (size_t i = 0; i < package.Files.size(); ++i) {
    const TPakFile& entry = package.Files[i];
    if (entry.Group != 0 || AsciiUpperCase(entry.Name) != UninstallIconEntry) continue;
    TBytes icon;
    // A damaged icon would be stored as the program's icon image; the setup
    // program's own icon is the better choice then.
    std::string problem;
    if (!package.ReadEntryData(static_cast<int>(i), icon, &problem)) {
      if (!problem.empty()) return Stop(failure, problem);
      continue;
    }
    if (!LooksLikeIcon(icon)) continue;
    // The icon file goes into a private folder made for it: never a name in
    // the user's temporary folder that someone else could have taken or
    // linked elsewhere.
    const std::string temp = process.TempFolder.empty() ? process.System.TempFolder() : process.TempFolder;
    const std::string folder = MakePrivateFolder(process.System, temp, "TarnIcon-",
                                                 process.System.TickCount() ^ (reinterpret_cast<uintptr_t>(&icon) << 16));
    if (folder.empty()) continue;
    const std::string iconFile = JoinSystemPath(folder, "icon.ico");
    std::unique_ptr<TStream> file = process.System.OpenFile(iconFile, FileMode::CreateNew);
    const bool written = file && file->WriteExact(icon.data(), icon.size()) && file->Flush();
    file.reset();
    if (written) process.System.ReplaceExeIcon(iconFile, exe);
    process.System.DeleteFile(iconFile);
    process.System.RemoveFolder(folder);
  }
  return true;
}

bool AppendPackage(TSetupProcess& process, const std::string& exe, std::string& failure) {
  std::unique_ptr<TStream> stream = process.System.OpenFile(exe, FileMode::ReadWrite);
  if (!stream) return Fail(process.System, failure, exe + " cannot be opened for writing");
  TPak uninstaller(std::move(stream), false);
  TPak& package = *process.Package;
  for (size_t i = 0; i < package.Files.size(); ++i) {
    const TPakFile& entry = package.Files[i];
    std::string upper = AsciiUpperCase(entry.Name);
    if (entry.Group != 0 || upper.compare(0, UninstallEntryPrefix.size(), UninstallEntryPrefix) != 0 ||
        upper == UninstallIconEntry)
      continue;
    TBytes data;
    std::string problem;
    if (!package.ReadEntryData(static_cast<int>(i), data, &problem) && entry.OriginalSize != 0)
      return Stop(failure, problem.empty() ? "the entry " + entry.Name + " of the setup package cannot be read"
                                           : problem);
    int index = uninstaller.AddEntry(entry.Name.substr(UninstallEntryPrefix.size()), "", 0);
    static const uint8_t none = 0;
    if (!uninstaller.WriteEntryFromBuffer(index, data.empty() ? &none : data.data(), data.size()))
      return Fail(process.System, failure, exe + " cannot be written");
  }
  // The uninstaller's own record; the running installer keeps its own mode.
  TSetupInfoFile record = process.SetupInfoFile;
  record.Info.IsUninstaller = 1;
  // The uninstaller opens in the language the installation ran in.
  const TLanguages& languages = process.Languages;
  if (languages.Current >= 0 && static_cast<size_t>(languages.Current) < languages.Items.size())
    record.Info.InstallLanguage = Utf16ToUtf8(languages.Items[static_cast<size_t>(languages.Current)]->Name);
  // The code page when it holds every name and text (the install folder may
  // not fit it where the installing package's texts did).
  std::vector<std::string> texts = record.Info.Texts();
  for (const TPakFile& entry : uninstaller.Files) texts.push_back(entry.Name);
  uninstaller.TextForm = StoredFormFor(texts);
  TBytes stored = record.SaveToBuffer(uninstaller.TextForm);
  int index = uninstaller.AddEntry("SetupInfo", "", 0);
  if (!uninstaller.WriteEntryFromBuffer(index, stored.data(), stored.size()) || !uninstaller.WriteDirectory())
    return Fail(process.System, failure, exe + " cannot be written");
  uninstaller.Close();
  return true;
}

bool Register(TSetupProcess& process, const std::string& exe, std::string& failure) {
  const std::vector<TUninstallValue> values = UninstallRegistrationValues(process, exe);
  std::string key = UninstallRegistrationKey(process.SetupInfoFile.Info.SetupShortName);
  for (const TUninstallValue& v : values) {
    const bool written = v.IsNumber ? process.System.RegWriteDWord(RegRoot::LocalMachine, key, v.Name, v.Number)
                                    : process.System.RegWriteString(RegRoot::LocalMachine, key, v.Name, v.Text);
    if (written) continue;
    std::string reason = process.System.LastErrorText();
    RemoveUninstallRegistration(process);  // no half registration
    return Stop(failure, "the uninstall registration " + key + " cannot be written" +
                             (reason.empty() ? "" : " (" + reason + ")"));
  }
  return true;
}

bool BuildUninstaller(TSetupProcess& process, std::string& failure) {
  const TSetupInfo& info = process.SetupInfoFile.Info;
  if (info.UninstallExeName.empty()) return Stop(failure, "the setup names no uninstaller file");
  if (!process.Package || process.Package->Files.empty()) return Stop(failure, "the setup package holds no entries");
  const std::string folder = InstallFolder(process);
  const std::string exe = JoinSystemPath(folder, info.UninstallExeName);
  const std::string temporary = TemporarySibling(process.System, exe);
  const std::string program = process.System.ProgramPath();
  TPak* running = RunningProgram(process);
  if (!running || !running->Stream()) return Stop(failure, "the setup program " + program + " cannot be read");
  int64_t programBytes = 0;
  if (!ProgramBytes(*running, program, programBytes, failure)) return false;
  ForceDirectoriesLogged(process, folder);
  // The half-made file goes, whether a step fails or an error is raised.
  TOnFailure removeTemporary([&] { process.System.DeleteFile(temporary); });
  // The resource update rewrites the program file, so it comes before the
  // package is appended.
  const bool made = CopyProgram(process.System, *running->Stream(), program, programBytes, temporary, failure) &&
                    ApplyIcon(process, temporary, failure) && AppendPackage(process, temporary, failure) &&
                    (process.System.MoveFile(temporary, exe, true) ||
                     Fail(process.System, failure, exe + " cannot be replaced"));
  if (!made) {
    process.System.DeleteFile(temporary);
    return false;
  }
  return Register(process, exe, failure);
}
}  // namespace

std::string UninstallRegistrationKey(const std::string& setupShortName) {
  return "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + setupShortName;
}

bool CreateUninstaller(TSetupProcess& process) {
  std::string failure;
  if (BuildUninstaller(process, failure)) return true;
  process.System.MessageBox(u"Unable to create the uninstaller: " + Utf8ToUtf16(failure), u"Setup Error",
                            MessageButtons::Ok, MessageIcon::Error);
  return false;
}

std::vector<TUninstallValue> UninstallRegistrationValues(TSetupProcess& process, const std::string& exe) {
  const TSetupInfo& info = process.SetupInfoFile.Info;
  auto text = [](const char* name, std::string value) {
    TUninstallValue v;
    v.Name = name;
    v.Text = std::move(value);
    return v;
  };
  auto number = [](const char* name, uint32_t value) {
    TUninstallValue v;
    v.Name = name;
    v.IsNumber = true;
    v.Number = value;
    return v;
  };
  // Quoted, so that a folder with blanks is not split into a program and
  // its arguments.
  const std::string quoted = "\"" + exe + "\"";
  std::vector<TUninstallValue> values = {text("DisplayName", info.SetupShortName), text("UninstallString", quoted)};
  // A silent removal must never wait on a box: deployment tools run this.
  values.push_back(text("QuietUninstallString", quoted + " -silent -suppressmsgboxes"));
  values.push_back(text("InstallLocation", FolderWithoutTrailingBackslash(info.InstallDir)));
  const std::string icon = info.DisplayIcon.empty() ? exe : ExpandPathVariables(process, info.DisplayIcon);
  values.push_back(text("DisplayIcon", icon));
  if (!info.DisplayVersion.empty()) values.push_back(text("DisplayVersion", info.DisplayVersion));
  if (!info.Publisher.empty()) values.push_back(text("Publisher", info.Publisher));
  if (!info.Website.empty()) values.push_back(text("URLInfoAbout", info.Website));
  // Kilobytes, as Add/Remove Programs shows them: what the setup's file
  // groups unpack to.
  const int64_t kilobytes = process.RequiredBytes > 0 ? (process.RequiredBytes + 1023) / 1024 : 0;
  values.push_back(number("EstimatedSize", static_cast<uint32_t>(std::min<int64_t>(kilobytes, UINT32_MAX))));
  // The uninstaller offers neither a change nor a repair.
  values.push_back(number("NoModify", 1));
  values.push_back(number("NoRepair", 1));
  return values;
}

bool RemoveUninstallRegistration(TSetupProcess& process) {
  std::string key = UninstallRegistrationKey(process.SetupInfoFile.Info.SetupShortName);
  if (!process.System.RegKeyExists(RegRoot::LocalMachine, key)) return true;
  // The values this setup wrote (the uninstaller carries the same settings),
  // so that the run log shows no value that was never there.
  for (const TUninstallValue& v : UninstallRegistrationValues(process, std::string()))
    process.System.RegDeleteValue(RegRoot::LocalMachine, key, v.Name);
  return process.System.RegDeleteKey(RegRoot::LocalMachine, key);
}
