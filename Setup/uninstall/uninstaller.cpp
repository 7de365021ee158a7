// The uninstaller: the running program's own bytes (without any package),
// the setup package's "UNINSTALL_" entries under their short names and a copy
// of the setup information marked as uninstaller.
#include "uninstaller.h"

#include <cstring>
#include <vector>

#include "ansi_text.h"
#include "folder_helpers.h"
#include "setup_process.h"
#include "system_files.h"
#include "text_encoding.h"

namespace {
const std::string UninstallEntryPrefix = "UNINSTALL_";
const std::string UninstallIconEntry = "UNINSTALL_ICON.ICO";

// Why building the uninstaller stopped; reported once, by CreateUninstaller.
struct EUninstallerFailure {
  std::string Reason;
};

[[noreturn]] void Fail(TSystem& system, const std::string& what) {
  std::string reason = system.LastErrorText();
  throw EUninstallerFailure{reason.empty() ? what : what + " (" + reason + ")"};
}

std::string InstallFolder(const TSetupProcess& process) {
  return FolderWithoutTrailingBackslash(process.SetupInfoFile.Info.InstallDir);
}

// How many leading bytes of the running program are the program itself. The
// program's own package says where it begins; a program without one (the
// package came from a separate file) is all program.
int64_t ProgramBytes(TSystem& system, const std::string& programPath) {
  std::unique_ptr<TStream> stream = system.OpenFile(programPath, FileMode::ReadShared);
  if (!stream) Fail(system, "the setup program " + programPath + " cannot be read");
  int64_t size = stream->Size();
  TPak own(std::move(stream), true);
  if (!own.Header.HasMagic()) return size;
  int64_t programBytes = own.Files.empty() ? own.Header.HostSize : own.Files.front().Offset;
  if (programBytes <= 0 || programBytes > size)
    throw EUninstallerFailure{"the package of the setup program " + programPath + " is damaged"};
  return programBytes;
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

void CopyProgram(TSystem& system, const std::string& programPath, int64_t count, const std::string& target) {
  std::unique_ptr<TStream> from = system.OpenFile(programPath, FileMode::ReadShared);
  if (!from) Fail(system, "the setup program " + programPath + " cannot be read");
  std::unique_ptr<TStream> to = system.OpenFile(target, FileMode::Create);
  if (!to) Fail(system, target + " cannot be created");
  std::vector<uint8_t> slice(1 << 20);
  int64_t left = count;
  while (left > 0) {
    size_t n = from->Read(slice.data(), static_cast<size_t>(std::min<int64_t>(left, slice.size())));
    if (n == 0) Fail(system, "the setup program " + programPath + " cannot be read");
    if (left == count) DropCertificatePointer(slice, n, count);
    if (!to->WriteExact(slice.data(), n)) Fail(system, target + " cannot be written");
    left -= static_cast<int64_t>(n);
  }
  if (!to->Flush()) Fail(system, target + " cannot be written");
}

// An icon file whose directory names a first image that lies inside it.
bool LooksLikeIcon(const TBytes& data) {
  if (data.size() < 22) return false;
  if (LoadU16(&data[0]) != 0 || LoadU16(&data[2]) != 1 || LoadU16(&data[4]) == 0) return false;
  uint64_t size = LoadU32(&data[14]), offset = LoadU32(&data[18]);
  return size > 0 && offset >= 22 && offset + size <= data.size();
}

void ApplyIcon(TSetupProcess& process, const std::string& exe) {
  TPak& package = *process.Package;
  for (size_t i = 0; i < package.Files.size(); ++i) {
    const TPakFile& entry = package.Files[i];
    if (entry.Group != 0 || AsciiUpperCase(entry.Name) != UninstallIconEntry) continue;
    TBytes icon;
    // A damaged icon would be stored as the program's icon image; the setup
    // program's own icon is the better choice then.
    if (!package.ReadEntryData(static_cast<int>(i), icon) || !LooksLikeIcon(icon)) continue;
    std::string temp = process.TempFolder.empty() ? process.System.TempFolder() : process.TempFolder;
    // A file of the user's that holds the name stays untouched.
    std::string iconFile = FreeSystemName(process.System, JoinSystemPath(temp, "icon"), ".ico");
    if (iconFile.empty()) iconFile = JoinSystemPath(temp, "icon.ico");
    std::string reason;
    if (!ReplaceSystemFile(process.System, iconFile, icon.data(), icon.size(), reason)) continue;
    process.System.ReplaceExeIcon(iconFile, exe);
    process.System.DeleteFile(iconFile);
  }
}

void AppendPackage(TSetupProcess& process, const std::string& exe) {
  std::unique_ptr<TStream> stream = process.System.OpenFile(exe, FileMode::ReadWrite);
  if (!stream) Fail(process.System, exe + " cannot be opened for writing");
  TPak uninstaller(std::move(stream), false);
  TPak& package = *process.Package;
  for (size_t i = 0; i < package.Files.size(); ++i) {
    const TPakFile& entry = package.Files[i];
    std::string upper = AsciiUpperCase(entry.Name);
    if (entry.Group != 0 || upper.compare(0, UninstallEntryPrefix.size(), UninstallEntryPrefix) != 0 ||
        upper == UninstallIconEntry)
      continue;
    TBytes data;
    if (!package.ReadEntryData(static_cast<int>(i), data) && entry.OriginalSize != 0)
      throw EUninstallerFailure{"the entry " + entry.Name + " of the setup package cannot be read"};
    int index = uninstaller.AddEntry(entry.Name.substr(UninstallEntryPrefix.size()), "", 0);
    static const uint8_t none = 0;
    if (!uninstaller.WriteEntryFromBuffer(index, data.empty() ? &none : data.data(), data.size()))
      Fail(process.System, exe + " cannot be written");
  }
  // The uninstaller's own record; the running installer keeps its own mode.
  TSetupInfoFile record = process.SetupInfoFile;
  record.Info.IsUninstaller = 1;
  TBytes stored = record.SaveToBuffer();
  int index = uninstaller.AddEntry("SetupInfo", "", 0);
  if (!uninstaller.WriteEntryFromBuffer(index, stored.data(), stored.size()) || !uninstaller.WriteDirectory())
    Fail(process.System, exe + " cannot be written");
  uninstaller.Close();
}

void Register(TSetupProcess& process, const std::string& exe) {
  const TSetupInfo& info = process.SetupInfoFile.Info;
  std::string key = UninstallRegistrationKey(info.SetupShortName);
  // Quoted, so that a folder with blanks is not split into a program and
  // its arguments.
  if (!process.System.RegWriteString(RegRoot::LocalMachine, key, "DisplayName", info.SetupShortName) ||
      !process.System.RegWriteString(RegRoot::LocalMachine, key, "UninstallString", "\"" + exe + "\"")) {
    std::string reason = process.System.LastErrorText();
    RemoveUninstallRegistration(process);  // no half registration
    throw EUninstallerFailure{"the uninstall registration " + key + " cannot be written" +
                              (reason.empty() ? "" : " (" + reason + ")")};
  }
}

void BuildUninstaller(TSetupProcess& process) {
  const TSetupInfo& info = process.SetupInfoFile.Info;
  if (info.UninstallExeName.empty()) throw EUninstallerFailure{"the setup names no uninstaller file"};
  if (!process.Package || process.Package->Files.empty())
    throw EUninstallerFailure{"the setup package holds no entries"};
  const std::string folder = InstallFolder(process);
  const std::string exe = JoinSystemPath(folder, info.UninstallExeName);
  const std::string temporary = TemporarySibling(process.System, exe);
  const std::string program = process.System.ProgramPath();
  int64_t programBytes = ProgramBytes(process.System, program);
  ForceDirectoriesLogged(process, folder);
  try {
    CopyProgram(process.System, program, programBytes, temporary);
    // The resource update rewrites the program file, so it comes before the
    // package is appended.
    ApplyIcon(process, temporary);
    AppendPackage(process, temporary);
    if (!process.System.MoveFile(temporary, exe, true)) Fail(process.System, exe + " cannot be replaced");
  } catch (...) {
    process.System.DeleteFile(temporary);
    throw;
  }
  Register(process, exe);
}
}  // namespace

std::string UninstallRegistrationKey(const std::string& setupShortName) {
  return "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + setupShortName;
}

bool CreateUninstaller(TSetupProcess& process) {
  try {
    BuildUninstaller(process);
    return true;
  } catch (const EUninstallerFailure& failure) {
    process.System.MessageBox(u"Unable to create the uninstaller: " + AnsiToUtf16(failure.Reason),
                              u"Setup Error", MessageButtons::Ok, MessageIcon::Error);
  } catch (const EPakError& e) {
    process.System.MessageBox(u"Unable to create the uninstaller: " + Utf8ToUtf16(e.what()), u"Setup Error",
                              MessageButtons::Ok, MessageIcon::Error);
  }
  return false;
}

bool RemoveUninstallRegistration(TSetupProcess& process) {
  std::string key = UninstallRegistrationKey(process.SetupInfoFile.Info.SetupShortName);
  if (!process.System.RegKeyExists(RegRoot::LocalMachine, key)) return true;
  process.System.RegDeleteValue(RegRoot::LocalMachine, key, "DisplayName");
  process.System.RegDeleteValue(RegRoot::LocalMachine, key, "UninstallString");
  return process.System.RegDeleteKey(RegRoot::LocalMachine, key);
}
